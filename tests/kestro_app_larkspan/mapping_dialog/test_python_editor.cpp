// The code editor: Tab as four blanks, the current-line band, the error state, the line
// number bar's width and the colouring once shown.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <string>
#include <vector>

#include "kestro_app_larkspan/mapping_dialog/python_editor.h"
#include "kestro_app_larkspan/mapping_dialog/python_highlighter.h"
#include "kestro_plm_core/core_dialogs_support.h"

namespace mapping_dialog_test {
namespace {

using namespace kestro_app_larkspan;

// Qt allows widgets only once an application object exists, so SetUp asks for it before a test
// body builds its editor.
class PythonEditor : public ::testing::Test {
protected:
    void SetUp() override { core_dialogs_test::coreDialogsApp(); }

    // sendEvent() delivers the key and returns when the widget has handled it, so a check may
    // follow at once without running the event loop. It takes no ownership, which is why the event
    // can live on the stack. Only Tab carries a text here; any other key arrives with an empty
    // one.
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
    // The first call sets both anchor and position to 1, the second moves only the position to 3,
    // so "bc" is selected. Tab then turns "abcdef" into "a", four blanks and "def".
    cursor.setPosition(1);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    // textCursor() hands out a copy, so the selection reaches the editor only when the cursor is
    // set back.
    edit->setTextCursor(cursor);
    press(edit, Qt::Key_Tab);
    EXPECT_EQ(frame.toPlainText(), "a    def");  // the selection replaced

    // Tab with Ctrl held must leave the text as the first Tab made it.
    press(edit, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(frame.toPlainText(), "a    def");

    frame.setReadOnly(true);
    EXPECT_TRUE(frame.isReadOnly());
    press(edit, Qt::Key_Tab);
    EXPECT_EQ(frame.toPlainText(), "a    def");
    // A tab character already in the text is as wide as four blanks of the editor's own font,
    // matching what the Tab key inserts.
    EXPECT_DOUBLE_EQ(edit->tabStopDistance(), edit->fontMetrics().horizontalAdvance(' ') * 4.0);
    EXPECT_EQ(edit->lineWrapMode(), QPlainTextEdit::NoWrap);
}

TEST_F(PythonEditor, CurrentLineBandFollowsReadOnlyAndErrorStateComesAndGoes) {
    PythonCodeEditorN frame;
    PythonCodeEditor* edit = frame.getTextEdit();
    frame.setPlainText("a\nb");
    frame.setReadOnly(false);
    // This has to stop the test on failure, because front() on an empty list is undefined.
    ASSERT_EQ(edit->extraSelections().size(), 1);
    EXPECT_EQ(edit->extraSelections().front().format.background().color().name(), "#e6e6e6");
    EXPECT_TRUE(edit->extraSelections().front().format.property(QTextFormat::FullWidthSelection).toBool());
    frame.setReadOnly(true);
    EXPECT_TRUE(edit->extraSelections().isEmpty());
    frame.setReadOnly(false);
    EXPECT_EQ(edit->extraSelections().size(), 1);

    // The style is kept to prove the way back. Calling setError() twice checks that the second
    // call does not remember the red sheet as the one setNoError() restores.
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
    // The expected widths come from the bar's own font, so the test holds whatever font the
    // platform supplies. The rule is the width of the digits plus 10 pixels.
    const QFontMetrics metrics = frame.number_bar->fontMetrics();
    // An empty document still has one block, so the bar needs room for one digit.
    frame.setPlainText("");
    QApplication::processEvents();
    EXPECT_EQ(frame.number_bar->width(), metrics.horizontalAdvance("9") + 10);
    frame.setPlainText(QString("x\n").repeated(9));  // ten lines
    QApplication::processEvents();
    EXPECT_EQ(frame.number_bar->width(), metrics.horizontalAdvance("10") + 10);
    // Eight line ends make nine lines, since the last one opens an empty line. That is one digit
    // again, so the bar must shrink as well as grow.
    frame.setPlainText(QString("x\n").repeated(8));
    QApplication::processEvents();
    EXPECT_EQ(frame.number_bar->width(), metrics.horizontalAdvance("9") + 10);
}

// Each line's format ranges as text: where, how long, which colour, bold and italic.
std::vector<std::string> formatsOf(const QTextDocument& document) {
    std::vector<std::string> out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
            // A bold black range over the first five characters of the second line reads "1:0+5
            // #000000 bold". As plain strings, two documents can be compared with == and a
            // difference is readable in the failure output.
            out.push_back(QStringLiteral("%1:%2+%3 %4%5%6")
                       .arg(block.blockNumber())
                       .arg(range.start)
                       .arg(range.length)
                       .arg(range.format.foreground().color().name())
                       .arg(range.format.fontWeight() == QFont::Bold ? " bold" : "")
                       .arg(range.format.fontItalic() ? " italic" : "")
                       .toStdString());
        }
    }
    return out;
}

TEST_F(PythonEditor, TheHighlighterIsTheEditorsFromItsConstructionAndColoursOnceShown) {
    PythonCodeEditor editor;
    ASSERT_NE(editor.highlight, nullptr);
    EXPECT_EQ(editor.highlight->document(), nullptr) << "a hidden editor loads no colouring";
    editor.setPlainText("x = 15");
    // Text set while the editor is hidden stays without formats, because the highlighter has no
    // document yet.
    EXPECT_TRUE(editor.document()->firstBlock().layout()->formats().isEmpty());
    editor.show();
    EXPECT_EQ(editor.highlight->document(), editor.document());
    EXPECT_FALSE(editor.document()->firstBlock().layout()->formats().isEmpty());
}

// The editor colours its text once shown, whether the text came before, at or after the
// showing, exactly as the highlighter colours the same text in a document of its own.
TEST_F(PythonEditor, ShownTextIsColouredAsTheHighlighterColoursIt) {
    const QString code = QStringLiteral("# tidy\ndef to_erp(value):\n    return str(value).strip() or None\n");
    QTextDocument reference;
    PythonHighlighter highlighter(&reference);
    reference.setPlainText(code);
    // rehighlight() colours the whole document before it returns, so the reference is complete
    // without handling events.
    highlighter.rehighlight();
    const std::vector<std::string> expected = formatsOf(reference);
    // An empty expectation would let an editor that colours nothing pass the comparisons below.
    ASSERT_FALSE(expected.empty()) << "pygments colours nothing here";

    enum class When { BeforeShow, AfterShow, ChangedWhileShown };
    for (When when : {When::BeforeShow, When::AfterShow, When::ChangedWhileShown}) {
        SCOPED_TRACE(static_cast<int>(when));
        PythonCodeEditorN frame;
        frame.resize(400, 300);
        if (when == When::BeforeShow) frame.setPlainText(code);
        // The editor is shown with other text first, so the code arrives as a change to an already
        // coloured document.
        if (when == When::ChangedWhileShown) frame.setPlainText("x = 1");
        frame.show();
        if (when == When::AfterShow) frame.setPlainText(code);
        if (when == When::ChangedWhileShown) {
            // Inserting over the full selection edits the existing document in place, a different
            // path from setPlainText(), which replaces the content as a whole.
            frame.getTextEdit()->selectAll();
            frame.getTextEdit()->insertPlainText(code);
        }
        // Coloured before any event is handled: the first paint shows the colours.
        EXPECT_EQ(formatsOf(*frame.getTextEdit()->document()), expected);
        // The second comparison catches queued work that would clear or change the colours after
        // the first one passed.
        QApplication::processEvents();
        EXPECT_EQ(formatsOf(*frame.getTextEdit()->document()), expected);
        EXPECT_EQ(frame.toPlainText(), code);
    }
}

}  // namespace
}  // namespace mapping_dialog_test
