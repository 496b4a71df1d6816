// The rich-text preview button (its face, its size and the hover preview fetched once) and the
// Yes/No question of the document windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QTemporaryDir>
#include <QImage>
#include <stdexcept>

#include "core_dialogs_support.h"
#include "kestro_plm_core/odoo_interface/gui_elements/common_elements.h"
#include "support.h"

namespace {

namespace ge = kestro_plm_core::odoo_interface::gui_elements;
using common::Value;
using core_dialogs_test::answerNextModal;
using kestro_plm_core::testing::LogCapture;

// Checks a push button that draws rich text on an inner label and gets its hover tooltip from a
// callback, along with a modal Yes/No helper. The suite sets up the application first, because Qt
// widgets cannot be built without one. The hover cases send enter events by hand and then read
// locals that the loader wrote through reference captures, so the fetch has to finish while the
// event is being delivered. The question cases register their answer before asking, because the
// question blocks until its box is closed.
class CommonElements : public ::testing::Test {
protected:
    static void SetUpTestSuite() { core_dialogs_test::coreDialogsApp(); }

    // The pointer enters the button, as Qt delivers it.
    static void enter(QWidget& button) {
        // The event takes local, scene and global positions; the tests depend on the entry itself,
        // so one point serves for the three. sendEvent delivers directly, so the button has
        // handled the entry when this helper returns.
        QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(&button, &event);
    }
};

TEST_F(CommonElements, TheFaceIsRichTextOnTheInnerLabelAndTheHintOnePixelSmaller) {
    ge::RichTextPushButton button(nullptr, "<b>first</b>", 31, 21);
    EXPECT_EQ(button.label->text(), "<b>first</b>");
    EXPECT_EQ(button.label->textFormat(), Qt::RichText);
    EXPECT_TRUE(button.label->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(button.layout(), button.hbox);
    EXPECT_EQ(button.hbox->contentsMargins(), QMargins(1, 1, 1, 1));
    EXPECT_EQ(button.ir_attachment_id, 31);
    EXPECT_EQ(button.product_id, 21);

    // Taken while the short first face is still set, so that the comparison after setText proves
    // the hint follows the label's content.
    const QSize before = button.sizeHint();
    button.setText("<div><img width=\"250\" height=\"150\" src=\"\"/></div>");
    EXPECT_TRUE(button.text().isEmpty()) << "the push button's own text stays empty";
    EXPECT_NE(button.sizeHint(), before);
    // One pixel of margin on each side adds 2 to both dimensions: an inner hint of 250 by 150
    // would give the button 252 by 152.
    const QSize inner = button.label->sizeHint();
    EXPECT_EQ(button.sizeHint(), QSize(inner.width() + 2, inner.height() + 2)) << "the face and the box's margins";
    EXPECT_GE(inner.width(), 250);
    // Fixed to its size hint, as the preview strip fixes it, the button shows its face whole:
    // three lines of text keep their last one.
    button.setText("<div style=\"text-align:center\"><b>BR-001</b><br/>Rev. 2<br/><i>Bracket, bent sheet</i></div>");
    button.setFixedSize(button.sizeHint());
    button.show();
    // Showing and laying out the button work through events; without this call the label might
    // still have its geometry from before the fixed size.
    QApplication::processEvents();
    EXPECT_GE(button.label->height(), button.label->sizeHint().height());
    EXPECT_GE(button.label->width(), button.label->sizeHint().width());

    // Built with no arguments and const, so this also shows that the defaults are enough: no face,
    // and 0 for both ids.
    const ge::RichTextPushButton empty;
    EXPECT_TRUE(empty.label->text().isEmpty());
    EXPECT_EQ(empty.ir_attachment_id, 0);
    EXPECT_EQ(empty.product_id, 0);
}

TEST_F(CommonElements, TheHoverPreviewIsFetchedOnceAtTheFirstEntry) {
    std::vector<Value> asked;
    QString tooltipDuringFetch;
    bool busyDuringFetch = false;
    // The loader needs the button that is still being constructed when the lambda is written, so
    // it reaches it through this pointer, filled in before the first entry.
    ge::RichTextPushButton* target = nullptr;
    QWidget window;  // a window keeps its cursor attribute; a child button does not
    ge::RichTextPushButton button(&window, QString(), 31, 21, [&](const Value& id) {
        asked.push_back(id);
        // Tooltip and cursor are read inside the loader because both states last just as long as
        // the fetch; after enter() returns they have been replaced.
        tooltipDuringFetch = target->toolTip();
        busyDuringFetch = target->cursor().shape() == Qt::BusyCursor;
        return std::string("<div>BR-1 0</div>");
    });
    target = &button;
    EXPECT_TRUE(button.toolTip().isEmpty()) << "nothing is fetched before the pointer comes";
    // Three entries against one expected id: the second and third must find the preview already
    // asked for.
    for (int i = 0; i < 3; ++i) enter(button);
    EXPECT_EQ(asked, std::vector<Value>{31}) << "one fetch, with the button's document";
    EXPECT_EQ(tooltipDuringFetch, ge::RichTextPushButton::LOADING_TOOLTIP);
    EXPECT_TRUE(busyDuringFetch);
    EXPECT_EQ(button.toolTip(), "<div>BR-1 0</div>");
    // Qt sets this attribute when a widget is given a cursor and clears it on unsetCursor, so
    // false means the busy cursor was removed and not merely changed to an arrow.
    EXPECT_FALSE(button.testAttribute(Qt::WA_SetCursor)) << "the button has no cursor of its own afterwards";
}

TEST_F(CommonElements, AFailedOrEmptyFetchLeavesNoTooltipAndIsNotRetried) {
    {
        LogCapture log;
        int calls = 0;
        QWidget window;
        // The exception must stay inside the button's event handling: it becomes one log line with
        // the document id, the exception's type and its text.
        ge::RichTextPushButton button(&window, QString(), 44, 0, [&](const Value&) -> std::string {
            ++calls;
            throw std::runtime_error("the server went away");
        });
        enter(button);
        // The second entry proves that a failure also uses up the one attempt, so calls stays at 1
        // and the log holds one line.
        enter(button);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(button.toolTip().isEmpty());
        EXPECT_FALSE(button.testAttribute(Qt::WA_SetCursor));
        EXPECT_EQ(log.matching("the preview tooltip of 44: runtime_error('the server went away')").size(), 1u);
    }
    // A new capture, so the line logged by the failing loader above cannot be counted against the
    // empty answer.
    LogCapture log;
    ge::RichTextPushButton button(nullptr, QString(), 45, 0, [](const Value&) { return std::string(); });
    enter(button);
    EXPECT_TRUE(button.toolTip().isEmpty());
    EXPECT_TRUE(log.matching("preview tooltip").empty()) << "an empty answer is no error";
}

TEST_F(CommonElements, AButtonWithoutLoaderOrWithAReadyTooltipFetchesNothing) {
    QWidget window;
    // No loader is passed, so entering the button must leave both the given tooltip and the cursor
    // alone.
    ge::RichTextPushButton plain(&window);
    plain.setToolTip("given");
    enter(plain);
    EXPECT_EQ(plain.toolTip(), "given");
    EXPECT_FALSE(plain.testAttribute(Qt::WA_SetCursor));

    int calls = 0;
    ge::RichTextPushButton ready(nullptr, QString(), 31, 21, [&](const Value&) {
        ++calls;
        return std::string("fetched");
    });
    ready.setToolTip("<div>from the strip</div>");
    // Marks the single fetch as already used. The loader is present here, unlike in the case
    // above, so it is this flag that keeps calls at 0.
    ready._tooltip_asked = true;
    enter(ready);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(ready.toolTip(), "<div>from the strip</div>");
}

// The face and the hover preview come from the server: a picture they name (a local file 2000
// pixels wide here) is never loaded, by the label or by the tooltip.
TEST_F(CommonElements, TheFaceAndPreviewLoadNothingTheServerMarkupNames) {
    QTemporaryDir dir;
    QImage wide(2000, 10, QImage::Format_RGB32);
    wide.fill(Qt::red);
    ASSERT_TRUE(wide.save(dir.filePath("wide.png")));
    const std::string picture = "<img src='" + QUrl::fromLocalFile(dir.filePath("wide.png")).toString().toStdString() + "'>";
    ge::RichTextPushButton button(nullptr, QString::fromStdString("<div>face " + picture + "</div>"), 31, 21,
                                  [&](const Value&) { return "<div>preview " + picture + "</div>"; });
    // The limit separates the two outcomes clearly: a loaded picture would push the hint to about
    // 2000 pixels, while the short text alone stays far below 500.
    EXPECT_LT(button.label->sizeHint().width(), 500);
    EXPECT_TRUE(button.label->text().contains("face"));
    enter(button);
    EXPECT_TRUE(button.toolTip().contains("preview"));
    EXPECT_FALSE(button.toolTip().contains("wide.png"));
}

TEST_F(CommonElements, TheSampleButtonShowsAFixedFace) {
    // The function hands back a raw pointer; the unique_ptr takes ownership so that the button is
    // deleted when the test ends.
    std::unique_ptr<ge::RichTextPushButton> sample(ge::getDummyButton());
    EXPECT_EQ(sample->size(), QSize(100, 100));
    EXPECT_TRUE(sample->label->text().contains("Codice:"));
    EXPECT_TRUE(sample->label->text().contains("102003"));
    EXPECT_FALSE(sample->_tooltip_loader);
}

TEST_F(CommonElements, AskYesNoTakesTheMessageFirstAndIsTrueOnlyForYes) {
    struct Case {
        const char* how;
        bool expected;
    };
    QWidget parent;
    for (const Case& c : {Case{"yes", true}, Case{"no", false}, Case{"escape", false}, Case{"enter", false}}) {
        QString title, text;
        // Starts as a non-null pointer on purpose: finding nullptr afterwards proves that the
        // handler ran and saw a box without a parent.
        QWidget* parentSeen = &parent;
        // Registered before askYesNo, which does not return until the box closes. The loop's text
        // is copied into the handler, while title, text and parentSeen are written back by
        // reference.
        answerNextModal([&, how = std::string(c.how)](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            parentSeen = box->parentWidget();
            if (how == "yes") box->button(QMessageBox::Yes)->click();
            if (how == "no") box->button(QMessageBox::No)->click();
            if (how == "escape") {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(box, &press);
            }
            // Clicks whichever button the box has made its default. As false is expected, that
            // default must not be Yes, so a hasty Enter does not confirm.
            if (how == "enter") box->defaultButton()->click();
        });
        EXPECT_EQ(ge::askYesNo(), c.expected) << c.how;
        EXPECT_EQ(title, "Message");
        EXPECT_EQ(text, "No Message");
        EXPECT_EQ(parentSeen, nullptr);
    }
    // The second round passes both arguments, message first and parent second, and checks that
    // each reaches the box.
    answerNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Changes will be lost, continue ?");
        EXPECT_EQ(box->parentWidget(), &parent);
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_TRUE(ge::askYesNo("Changes will be lost, continue ?", &parent));
}

}  // namespace
