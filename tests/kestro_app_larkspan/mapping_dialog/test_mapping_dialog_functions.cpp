// The Mapping dialog's functions and its end: events kept from the editor, the read-only view,
// the checks before a save (which never run the settings' code) and the save itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <filesystem>

#include "kestro_app_larkspan/mapping_dialog/cad_property_list.h"
#include "kestro_app_larkspan/mapping_dialog/mapping_model.h"
#include "kestro_app_larkspan/mapping_dialog/python_editor.h"
#include "kestro_plm_core/client/prompts.h"
#include "mapping_dialog_harness.h"

namespace mapping_dialog_test {
namespace {

using kestro_app_larkspan::CheckWhere;
using kestro_app_larkspan::event_template;

TEST(MappingDialogFunctions, AnEventKeepsAFunctionOnlyWhenItsTextIsNotTheTemplateOrBlank) {
    MappingHarness h;
    auto dialog = h.make();
    // Row 8 is after_save. Nothing is stored for it, so the editor offers the template.
    dialog->event_list->setCurrentRow(8);
    EXPECT_EQ(dialog->event_editor->toPlainText().toStdString(), event_template("after_save"));
    // The row is left with the template untouched, and that must not turn into a stored function,
    // or merely looking at an event would add code to the company's settings.
    dialog->event_list->setCurrentRow(0);
    EXPECT_FALSE(dialog->values()["events"].contains("after_save"));

    // One line more than the template is enough to be kept, and the whole text is kept, template
    // included. Row 0 turns bold to show that it holds a function; row 1, still on its template,
    // does not.
    dialog->event_editor->setPlainText(QString::fromStdString(event_template("before_cad_read") + "x = 1\n"));
    dialog->event_list->setCurrentRow(1);
    EXPECT_EQ(dialog->values()["events"]["before_cad_read"], event_template("before_cad_read") + "x = 1\n");
    EXPECT_TRUE(dialog->event_list->item(0)->font().bold());
    EXPECT_FALSE(dialog->event_list->item(1)->font().bold());

    dialog->event_list->setCurrentRow(0);
    // Spaces and a newline count as blank, so the function kept above is dropped again and the row
    // loses its bold.
    dialog->event_editor->setPlainText("  \n ");
    // Row -1 selects no event. The text of the row just left must still be taken over, although no
    // other event follows it, and currentEvent() then has no value.
    dialog->event_list->setCurrentRow(-1);
    EXPECT_FALSE(dialog->values()["events"].contains("before_cad_read"));
    EXPECT_FALSE(dialog->event_list->item(0)->font().bold());
    EXPECT_EQ(dialog->currentEvent(), std::nullopt);
}

TEST(MappingDialogFunctions, ChecksListEveryFaultInOrderAndPointAtTheFirst) {
    MappingHarness h;
    // Solidedge is written before inventor here and after_save before after_cad_read, while the
    // messages expected below come the other way round: their order does not follow this text.
    const Value settings{
        {"mapping",
         {{"solidedge", Value::array({Value{{"cad", "A"}, {"erp_field", "weight"}, {"to_erp", "def f(v:\n"}}})},
          {"inventor",
           {Value{{"cad", "Mass"}, {"erp_field", "weight"}, {"to_erp", "def weight(v):\n    return v\n"},
                  {"to_cad", "x = 1\n"}},
            Value{{"cad", "Description"}, {"erp_field", "name"}, {"language", "fr_FR"}, {"to_erp", "def f(:\n"},
                  {"to_cad", "  "}},
            Value{{"to_erp", "def broken(:\n"}}}}}},
        {"events", {{"after_save", "pass\n"}, {"after_cad_read", ""}}}};
    auto dialog = h.make(settings);
    std::vector<std::string> messages;
    for (const auto& error : dialog->errors()) messages.push_back(error.message);
    // Six messages come out of four links and two events. "x = 1" and "pass" parse but define no
    // function, and an empty event text counts the same. The blank to_cad of Description gives no
    // message. The third link has neither property nor field and is reported for that alone, its
    // broken function is not listed as well.
    EXPECT_EQ(messages,
              (std::vector<std::string>{
                  "inventor: Mass -> weight to CAD: no function defined (def <name>(value): ...)",
                  "inventor: Description -> name (fr_FR) to ERP: syntax error at line 1: invalid syntax",
                  "inventor: link 3 has no CAD property and no ERP field.",
                  "solidedge: A -> weight to ERP: syntax error at line 1: '(' was never closed",
                  "event after_cad_read: no function defined (def <name>(value): ...)",
                  "event after_save: no function defined (def <name>(value): ...)",
              }));
    // The message counts links from 1, the position from 0: "link 3" is index 2.
    EXPECT_EQ(dialog->errors()[2].where, (CheckWhere{"link", "inventor", 2, std::nullopt}));

    // Starts on the events page, so that the refused save has to bring the links page back to show
    // the first fault.
    dialog->tabs->setCurrentIndex(1);
    EXPECT_FALSE(dialog->saveToErp());
    EXPECT_TRUE(h.saved.empty());
    // One line for each of the six faults, not just the first.
    EXPECT_EQ(dialog->error_label->text().split('\n').size(), 6);
    EXPECT_EQ(dialog->tabs->currentIndex(), 0);
    EXPECT_EQ(dialog->currentField(), "weight");
    // The first fault is the to CAD function of Mass, so weight is selected and that editor is
    // tinted, with the faulty text left in it to be corrected.
    EXPECT_EQ(dialog->to_cad_editor->getTextEdit()->styleSheet(), "QPlainTextEdit {background-color: #ffd6d6}");
    EXPECT_EQ(dialog->to_cad_editor->toPlainText(), "x = 1\n");
}

TEST(MappingDialogFunctions, AnEventErrorIsShownOnTheEventsPage) {
    MappingHarness h;
    // The bracket after return is never closed, so the text does not parse. With no link at fault,
    // this event is the first fault, and its row is 5.
    auto dialog = h.make(Value{{"events", {{"after_bom_write", "def after_bom_write(context):\n    return (\n"}}}});
    EXPECT_FALSE(dialog->saveToErp());
    EXPECT_EQ(dialog->tabs->currentIndex(), 1);
    EXPECT_EQ(dialog->event_list->currentRow(), 5);
    EXPECT_EQ(dialog->event_editor->getTextEdit()->styleSheet(), "QPlainTextEdit {background-color: #ffd6d6}");
    // The tint belongs to the event at fault. Left in place, it would mark the next event's text
    // as wrong.
    dialog->event_list->setCurrentRow(0);
    EXPECT_EQ(dialog->event_editor->getTextEdit()->styleSheet(), "");
}

TEST(MappingDialogFunctions, CheckingNeverRunsTheSettingsCode) {
    QTemporaryDir folder;
    const std::string marker = folder.filePath("ran").toStdString();
    MappingHarness h;
    // The open() call stands at the top level, so running the text in any way would create the
    // marker file, while the function below it satisfies the check that one is defined. Dumping
    // the path as a JSON string quotes and escapes it for use inside the Python text.
    const std::string code = "open(" + common::Value(marker).dump() + ", 'w').write('x')\ndef f(context):\n    pass\n";
    auto dialog = h.make(Value{{"events", {{"after_save", code}}}});
    EXPECT_TRUE(dialog->saveToErp());
    // The save went through and the marker is absent: the code was parsed and handed on as text,
    // never executed.
    EXPECT_FALSE(std::filesystem::exists(marker));
    ASSERT_EQ(h.saved.size(), 1u);
    EXPECT_EQ(h.saved[0]["events"]["after_save"], code);
}

TEST(MappingDialogFunctions, SaveHandsACheckedCopyAndClosesAccepted) {
    MappingHarness h;
    // Set before make(), so that the dialog meets a link stored as writable whose field no longer
    // is. The stored false has to come out as true in what is saved.
    h.fields[2].readonly = true;  // weight: the ERP keeps it read-only now
    auto dialog = h.make(Value{{"mapping", {{"inventor", Value::array({Value{{"cad", "Mass"}, {"erp_field", "weight"}, {"readonly", false}}})}}}});
    // A message left from an earlier attempt must be gone after a save that succeeds.
    dialog->error_label->setText("old");
    // Keeps the address for the comparison at the end. The object may no longer exist once the
    // save has returned, so it must not be read through this pointer.
    Value* received = nullptr;
    h.onSave = [&](const Value& settings) { received = const_cast<Value*>(&settings); };
    EXPECT_TRUE(dialog->saveToErp());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(dialog->error_label->text().isEmpty());
    ASSERT_EQ(h.saved.size(), 1u);
    EXPECT_EQ(h.saved[0], dialog->values());
    EXPECT_EQ(h.saved[0]["mapping"]["inventor"][0]["readonly"], true);
    // Equal in content but another object, so what a save callback does with its settings cannot
    // reach the dialog's own values.
    EXPECT_NE(received, &dialog->values());
}

// The company's mapping is saved by a click on Save alone: Return in a list or a search field
// (where it picks or finds) saves nothing and leaves the dialog open.
TEST(MappingDialogFunctions, ReturnInTheListsSavesNothing) {
    MappingHarness h;
    auto dialog = h.make(Value::object());
    // Without this the dialog would count as not visible from the start, and the check that it
    // stays open would mean nothing.
    dialog->show();
    const std::vector<QWidget*> focused{dialog->erp_table, dialog->cad_list, dialog->erp_search,
                                        dialog->cad_search};
    for (QWidget* widget : focused) {
        widget->setFocus();
        // A key press that a widget ignores travels up to its parents, and a QDialog answers
        // Return by clicking its default button. That is the path by which a save could happen
        // unasked.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(widget, &press);
        EXPECT_TRUE(h.saved.empty()) << widget->metaObject()->className();
        EXPECT_TRUE(dialog->isVisible());
    }
    // The counterpart to the loop: the same dialog does save through its button, so the empty list
    // above was not due to a save that cannot work.
    dialog->save_button->click();
    EXPECT_EQ(h.saved.size(), 1u);
}

TEST(MappingDialogFunctions, AFailedSaveSaysWhyAndStaysOpen) {
    struct Case {
        std::function<void()> failure;
        std::string shown;
    };
    // An ordinary exception means that nothing was stored and gets "Not saved: " in front.
    // MappingSavedWithIssues is shown in its own words, because that prefix would contradict its
    // text. Either way saveToErp() returns false and the dialog is not accepted.
    const Case cases[] = {
        {[] { throw std::runtime_error("Access denied"); }, "Not saved: Access denied"},
        {[] { throw kestro_app_larkspan::MappingSavedWithIssues("Saved, but: event after_save: failed"); },
         "Saved, but: event after_save: failed"},
    };
    for (const auto& c : cases) {
        MappingHarness h;
        h.onSave = [&](const Value&) { c.failure(); };
        auto dialog = h.make();
        EXPECT_FALSE(dialog->saveToErp());
        EXPECT_EQ(text(dialog->error_label), c.shown);
        EXPECT_NE(dialog->result(), QDialog::Accepted);
    }
}

// Questions asked, answered as scripted (No once the answers run out).
class AnsweringPrompts : public kestro_plm_core::client::Prompts {
public:
    // The question is recorded before the answer is chosen, so a test can count questions it did
    // not script. Answers are used up from the front.
    bool askYesNo(QWidget*, const std::string& message) override {
        questions.push_back(message);
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    std::vector<std::string> questions;
    std::vector<bool> answers;
};

// A save that would leave a CAD's mapping reading a part's code or name from no property asks
// before it is saved; declined, nothing is saved and the error line says why. Read from a link
// or from the CAD's defaults, nothing is asked.
TEST(MappingDialogFunctions, ASaveThatLeavesNoCodeOrNameAsksFirst) {
    auto prompts = std::make_shared<AnsweringPrompts>();
    kestro_plm_core::client::setPrompts(prompts);
    // The prompts are shared by the whole process. A failed ASSERT returns from the test early,
    // and the destructor still takes these out, so that later tests do not get their answers from
    // here.
    struct Restore {
        ~Restore() { kestro_plm_core::client::setPrompts(nullptr); }
    } restore;
    MappingHarness h;
    // Inventor's defaults cover the code and leave the name open. Solidedge has an empty list of
    // links below, but its defaults cover both fields, so it must not be named in the question.
    h.defaults["inventor"] = {{"Part Number", "default_code"}};  // no default for the name
    h.defaults["solidedge"] = {{"Subject", "default_code"}, {"Title", "name"}};
    h.identity = {{"default_code", "product code"}, {"name", "name"}};
    const auto dialogWith = [&](const Value& inventorLinks) {
        return h.make(Value{{"mapping", {{"inventor", inventorLinks}, {"solidedge", Value::array()}}}});
    };
    auto dialog = dialogWith(Value::array({{{"cad", "Mass"}, {"erp_field", "weight"}}}));
    // The one link feeds weight. The code still comes from the default Part Number, and nothing
    // feeds the name, so the message speaks of the name alone.
    EXPECT_EQ(dialog->identityLeftUnread(),
              "With this mapping every Inventor part would be saved without its name: no CAD property is linked to name.");
    // No answer is scripted yet, so the question gets No: nothing is saved, and the dialog can be
    // tried again.
    EXPECT_FALSE(dialog->saveToErp());
    ASSERT_EQ(prompts->questions.size(), 1u);
    EXPECT_EQ(prompts->questions[0], dialog->identityLeftUnread() + "\n\nSave the mapping all the same?");
    EXPECT_EQ(text(dialog->error_label), "Not saved: " + dialog->identityLeftUnread());
    EXPECT_TRUE(h.saved.empty());
    // The second attempt on the same dialog asks again and gets Yes, which lets the unchanged
    // mapping through.
    prompts->answers = {true};
    EXPECT_TRUE(dialog->saveToErp()) << "saved when the administrator says so";
    EXPECT_EQ(h.saved.size(), 1u);

    // The next dialog shares the harness and the prompts, so what the first one left would spoil
    // the counts.
    prompts->questions.clear();
    h.saved.clear();
    // The name now comes from a link and the code from the default. A mixture of both sources is
    // complete, and no question is asked.
    dialog = dialogWith(Value::array({{{"cad", "Description"}, {"erp_field", "name"}}}));
    EXPECT_EQ(dialog->identityLeftUnread(), "");
    EXPECT_TRUE(dialog->saveToErp());
    EXPECT_TRUE(prompts->questions.empty());
}

TEST(MappingDialogFunctions, AUserWhoMayNotWriteSeesEverythingReadOnly) {
    MappingHarness h;
    auto dialog = h.make(Value{{"mapping", {{"inventor", Value::array({Value{{"cad", "Mass"}, {"erp_field", "weight"}}})}}}}, false);
    EXPECT_FALSE(dialog->read_only_label->isHidden());
    EXPECT_EQ(text(dialog->read_only_label), "Only the system administrator can change the mapping.");
    EXPECT_FALSE(dialog->save_button->isEnabled());
    // Disabled but still shown, so the user sees that saving exists and the label says why it is
    // not available.
    EXPECT_FALSE(dialog->save_button->isHidden());
    EXPECT_TRUE(dialog->event_editor->isReadOnly());
    for (QPushButton* button : dialog->relation_buttons) EXPECT_FALSE(button->isEnabled());
    dialog->cad_list->setCurrentRow(2);  // Mass: its link is shown
    ASSERT_NE(dialog->currentLink(), nullptr);
    EXPECT_TRUE(dialog->to_erp_editor->isReadOnly());
    EXPECT_TRUE(dialog->to_cad_editor->isReadOnly());
    EXPECT_FALSE(dialog->canDrop("cad", "Description", 0));
    // Called directly, past the disabled button: the method itself has to refuse, since other
    // callers do not go through the button.
    EXPECT_FALSE(dialog->saveToErp());
    EXPECT_TRUE(h.saved.empty());
    EXPECT_EQ(text(dialog->error_label), "Only the system administrator can change the mapping.") << "not saved, and why";
    // Linking as the unattended run does: not linked, and the reason is the read-only one.
    EXPECT_EQ(dialog->mapProperty("Description", "name"), "Only the system administrator can change the mapping.");
    // The refused link left nothing behind; the one from the settings is still the only one.
    EXPECT_EQ(dialog->values()["mapping"]["inventor"].size(), 1u);

    // The counterpart: with the right to write, which is the harness's default, the label stays
    // hidden.
    MappingHarness writer;
    auto other = writer.make();
    EXPECT_TRUE(other->read_only_label->isHidden());
}

TEST(MappingDialogFunctions, ALinkOfAReadOnlyFieldWritesToTheCadOnly) {
    MappingHarness h;
    auto dialog = h.make();
    // The harness marks create_date read-only. The link itself is allowed, as the value can still
    // go from the ERP to the CAD.
    ASSERT_EQ(dialog->mapProperty("Description", "create_date"), "");
    // The direction to the ERP is switched off twice, disabled and read-only, while the editor for
    // the other direction stays open for changes.
    EXPECT_FALSE(dialog->to_erp_editor->isEnabled());
    EXPECT_TRUE(dialog->to_erp_editor->isReadOnly());
    EXPECT_FALSE(dialog->to_cad_editor->isReadOnly());
    EXPECT_EQ(text(dialog->to_erp_label), kestro_app_larkspan::TO_ERP_READONLY_LABEL);
    // Showing no link must undo what the read-only one did to the editor and its label, or the
    // next link would appear locked as well.
    dialog->_showEditors(nullptr);
    EXPECT_TRUE(dialog->to_erp_editor->isEnabled());
    EXPECT_EQ(text(dialog->to_erp_label), kestro_app_larkspan::TO_ERP_LABEL);
}

}  // namespace
}  // namespace mapping_dialog_test
