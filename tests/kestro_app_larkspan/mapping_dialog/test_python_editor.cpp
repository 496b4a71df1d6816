// The code editor: Tab as four blanks, the current-line band, the error state and the line
// number bar's width.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTextBlock>

#include "kestro_app_larkspan/mapping_dialog/python_editor.h"
#include "kestro_plm_core/core_dialogs_support.h"

namespace mapping_dialog_test {
namespace {

using namespace kestro_app_larkspan;

class PythonEditor : public ::testing::Test {
protected:
    void SetUp() override { core_dialogs_test::coreDialogsApp(); }

    static void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, key == Qt::Key_Tab ? QStringLiteral("\t") : QString());
        QApplication::sendEvent(widget, &event);
    }
};

TEST_F(PythonEditor, TabInsertsFourBlanksOnlyWhereItShould) {
    PythonCodeEditorN frame;
    PythonCodeEditor* edit = frame.getTextEdit();
    frame.setPlainText("abcdef");
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(1);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    press(edit, Qt::Key_Tab);
    EXPECT_EQ(frame.toPlainText(), "a    def");  // the selection replaced

    press(edit, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(frame.toPlainText(), "a    def");

    frame.setReadOnly(true);
    EXPECT_TRUE(frame.isReadOnly());
    press(edit, Qt::Key_Tab);
    EXPECT_EQ(frame.toPlainText(), "a    def");
    EXPECT_DOUBLE_EQ(edit->tabStopDistance(), edit->fontMetrics().horizontalAdvance(' ') * 4.0);
    EXPECT_EQ(edit->lineWrapMode(), QPlainTextEdit::NoWrap);
}

TEST_F(PythonEditor, CurrentLineBandFollowsReadOnlyAndErrorStateComesAndGoes) {
    PythonCodeEditorN frame;
    PythonCodeEditor* edit = frame.getTextEdit();
    frame.setPlainText("a\nb");
    frame.setReadOnly(false);
    ASSERT_EQ(edit->extraSelections().size(), 1);
    EXPECT_EQ(edit->extraSelections().front().format.background().color().name(), "#e6e6e6");
    EXPECT_TRUE(edit->extraSelections().front().format.property(QTextFormat::FullWidthSelection).toBool());
    frame.setReadOnly(true);
    EXPECT_TRUE(edit->extraSelections().isEmpty());
    frame.setReadOnly(false);
    EXPECT_EQ(edit->extraSelections().size(), 1);

    const QString before = edit->styleSheet();
    edit->setError();
    edit->setError();
    EXPECT_EQ(edit->styleSheet(), "QPlainTextEdit {background-color: #ffd6d6}");
    edit->setNoError();
    EXPECT_EQ(edit->styleSheet(), before);
}

TEST_F(PythonEditor, NumberBarWidensWithTheDigitsOfTheLineCount) {
    PythonCodeEditorN frame;
    frame.resize(400, 300);
    frame.show();
    const QFontMetrics metrics = frame.number_bar->fontMetrics();
    frame.setPlainText("");
    QApplication::processEvents();
    EXPECT_EQ(frame.number_bar->width(), metrics.horizontalAdvance("9") + 10);
    frame.setPlainText(QString("x\n").repeated(9));  // ten lines
    QApplication::processEvents();
    EXPECT_EQ(frame.number_bar->width(), metrics.horizontalAdvance("10") + 10);
    frame.setPlainText(QString("x\n").repeated(8));
    QApplication::processEvents();
    EXPECT_EQ(frame.number_bar->width(), metrics.horizontalAdvance("9") + 10);
}

}  // namespace
}  // namespace mapping_dialog_test
