// The Mapping dialog's construction, the CAD shown with its state and properties, and the
// ERP's fields with their relations by language.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <tuple>

#include "kestro_app_larkspan/mapping_dialog/cad_property_list.h"
#include "kestro_app_larkspan/mapping_dialog/mapping_model.h"
#include "kestro_app_larkspan/mapping_dialog/python_editor.h"
#include "mapping_dialog_harness.h"

namespace mapping_dialog_test {
namespace {

// The tests drive a MappingDialog built through a MappingHarness, whose members script what the
// ERP and the CAD answer and count or list the calls made to them. Building the dialog already
// reads the ERP's fields and, when the CAD shown allows it, its open file, so a test sets the
// harness before make() unless it is about a later change. The tests then work the widgets or call
// the dialog's methods, and compare widget texts, values() and the harness's records. The two
// helpers turn list and table rows into names, which lets a test tell rows that exist from rows
// that are shown.
std::vector<std::string> listed(const QListWidget* list, bool shownOnly = false) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i) {
        if (!shownOnly || !list->item(i)->isHidden()) out.push_back(list->item(i)->text().toStdString());
    }
    return out;
}

// Column 0 holds the field's name. Rows filtered out stay in the table as hidden rows, so
// rowCount() alone would not tell what the user sees.
std::vector<std::string> shownFields(const QTableWidget* table) {
    std::vector<std::string> out;
    for (int r = 0; r < table->rowCount(); ++r) {
        if (!table->isRowHidden(r)) out.push_back(table->item(r, 0)->text().toStdString());
    }
    return out;
}

// Null settings come out with all five top-level keys, so code reading values() need not test for
// a missing one.
TEST(MappingDialogWindow, EditsACompletedCopyOfTheSettings) {
    MappingHarness h;
    h.fieldsError = "down";  // keep "erp_fields" as given
    h.readError = "no CAD";
    auto empty = h.make(nullptr, true, std::nullopt, {});
    EXPECT_EQ(empty->values(), (Value{{"version", 1}, {"mapping", Value::object()}, {"cad_properties", Value::object()},
                                      {"erp_fields", Value::array()}, {"events", Value::object()}}));

    const Value settings{{"version", 0},
                         {"own", {{"kept", true}}},
                         {"mapping", {{"inventor", Value::array({Value{{"cad", "Mass"}, {"erp_field", "weight"}}})}}}};
    auto dialog = h.make(settings);
    // Completing the settings raises version 0 to 1 but leaves a key the dialog does not know,
    // "own", as it was.
    EXPECT_EQ(dialog->values()["version"], 1);
    EXPECT_EQ(dialog->values()["own"], settings["own"]);
    EXPECT_EQ(dialog->values()["mapping"], settings["mapping"]);
    // Were the settings shared with the dialog instead of copied, this link would make the
    // caller's own list two long.
    dialog->links().push_back(Value{{"cad", "x"}});
    EXPECT_EQ(settings["mapping"]["inventor"].size(), 1u);
}

TEST(MappingDialogWindow, TheConstructorBuildsTheWindowAndReadsTheErpAndTheCad) {
    MappingHarness h;
    // Qt needs a QApplication before the first widget is built. This test calls the constructor
    // itself instead of make(), so this line must stay above it.
    core_dialogs_test::coreDialogsApp();
    MappingDialog dialog(h.args(nullptr, true, std::string("inventor"), {"inventor"}));
    EXPECT_EQ(h.fieldsCalls, 1) << "the ERP's fields are read before the constructor returns";
    // Comparing the whole list also proves that the file was read once: a second read would add a
    // second "inventor".
    EXPECT_EQ(h.reads, std::vector<std::string>{"inventor"});
    ASSERT_NE(dialog.tabs, nullptr);
    EXPECT_EQ(dialog.tabs->count(), 2);
    EXPECT_EQ(dialog.tabs->tabText(0).toStdString(), "Mapping");
    EXPECT_EQ(dialog.tabs->tabText(1).toStdString(), "Events");
    EXPECT_EQ(dialog.cadPropertyNames(), (std::vector<std::string>{"Part Number", "Description", "Mass"}));
}

// The order is checked on Qt's own focus chain, which also holds the controls of the page not
// shown; that is why the Events page's list and editor are expected here too.
TEST(MappingDialogWindow, TabGoesThroughTheControlsInReadingOrder) {
    MappingHarness h;
    auto dialog = h.make();
    QTabBar* pages = dialog->tabs->tabBar();
    // The tab bar gives no access to its scroll buttons, so they are found by the object names Qt
    // sets. If a name did not match, findChild would return null and the comparison below would
    // fail.
    const std::vector<QWidget*> expected{dialog->cad_combo,
                                         dialog->tabs,
                                         pages,
                                         pages->findChild<QToolButton*>("ScrollLeftButton"),
                                         pages->findChild<QToolButton*>("ScrollRightButton"),
                                         dialog->erp_search,
                                         dialog->erp_table,
                                         dialog->readonly_check,
                                         dialog->relational_check,
                                         dialog->cad_search,
                                         dialog->cad_list,
                                         dialog->link_table,
                                         dialog->relation_buttons.at(0),
                                         dialog->relation_buttons.at(1),
                                         dialog->to_erp_editor->edit,
                                         dialog->to_cad_editor->edit,
                                         dialog->event_list,
                                         dialog->event_editor->edit,
                                         dialog->save_button,
                                         dialog->close_button};
    std::vector<QWidget*> chain;
    // The focus chain is a ring: starting after the dialog, the walk ends when it comes round to
    // the dialog again.
    for (QWidget* w = dialog->nextInFocusChain(); w != dialog.get(); w = w->nextInFocusChain()) {
        // TabFocus is one bit of the policy, so StrongFocus and WheelFocus pass as well, while
        // NoFocus and ClickFocus drop labels and plain containers.
        if (w->focusPolicy() & Qt::TabFocus) chain.push_back(w);
        // 20 controls are expected. The limit ends the test if the walk keeps meeting controls
        // without coming back to the dialog.
        ASSERT_LT(chain.size(), 100u);
    }
    EXPECT_EQ(chain, expected);
}

// The four shapes fail at different depths: the settings are a list, a CAD's links are a text, a
// field entry is a number, an event's function is a number.
TEST(MappingDialogWindow, SettingsOfAnotherShapeAreRefusedWithAClearMessage) {
    MappingHarness h;
    for (const Value& bad : {Value::array({1}), Value{{"mapping", {{"inventor", "x"}}}}, Value{{"erp_fields", Value::array({1})}},
                             Value{{"events", {{"after_save", 3}}}}}) {
        try {
            h.make(bad);
            ADD_FAILURE() << "accepted " << bad.dump();
        } catch (const std::invalid_argument& error) {
            // rfind with position 0 can match at the very start alone, so this tests the prefix
            // and leaves the detail after it free. An exception of another type is not caught here
            // and fails the test.
            EXPECT_EQ(std::string(error.what()).rfind("The mapping settings cannot be edited: ", 0), 0u) << error.what();
        }
    }
    // An empty list where an object belongs is not refused: it is taken as having no entries, and
    // "events" comes out as an empty object.
    auto emptyLists = h.make(Value{{"mapping", Value::array()}, {"events", Value::array()}});
    EXPECT_EQ(emptyLists->values()["events"], Value::object());
}

// "catia" is running but is not among the CADs offered, so it neither gets a mark nor counts when
// the dialog picks the CAD to open on.
TEST(MappingDialogWindow, ChooserListsTheCadsWithTheRunningOnesMarked) {
    MappingHarness h;
    auto dialog = h.make(nullptr, true, std::nullopt, {"solidedge", "catia"});
    ASSERT_EQ(dialog->cad_combo->count(), 3);
    EXPECT_EQ(dialog->cad_combo->itemText(0), "Inventor");
    EXPECT_EQ(dialog->cad_combo->itemText(1), "Solid Edge (running)") << "the CAD's own name";
    // The mark is part of the text alone. The item's data stays the bare key, which is what has to
    // be used to look up the CAD.
    EXPECT_EQ(dialog->cad_combo->itemData(1).toString(), "solidedge");
    EXPECT_EQ(dialog->cad(), "solidedge");  // the only offered CAD running
    EXPECT_EQ(dialog->tabs->tabText(0), "Mapping");
    EXPECT_EQ(dialog->tabs->tabText(1), "Events");
    // Row 8 is the ninth event, so this also pins the order of the list: an event put in above it
    // would move "after_save" down.
    EXPECT_EQ(dialog->event_list->item(8)->text(), "after_save");
}

// Two running CADs leave the choice to the user and none leaves nothing to choose; both end with
// no CAD shown but with different sentences.
TEST(MappingDialogWindow, WithNoCadShownNothingIsReadAndTheSentenceSaysWhy) {
    struct Case {
        std::vector<std::string> running;
        const char* sentence;
    };
    const Case cases[] = {
        {{"inventor", "solidedge"}, kestro_app_larkspan::CHOOSE_CAD_MESSAGE},
        {{}, kestro_app_larkspan::NO_CAD_RUNNING_MESSAGE},
    };
    for (const auto& c : cases) {
        // A new harness for each case keeps the reads recorded by one case out of the next.
        MappingHarness h;
        auto dialog = h.make(nullptr, true, std::nullopt, c.running);
        EXPECT_EQ(dialog->cad(), std::nullopt);
        // An index of -1 is Qt's "nothing selected"; the combo must not fall back to its first
        // CAD, which would look like a choice made.
        EXPECT_EQ(dialog->cad_combo->currentIndex(), -1);
        EXPECT_TRUE(h.reads.empty());
        EXPECT_EQ(text(dialog->cad_label), c.sentence);
        EXPECT_FALSE(dialog->cad_label->isHidden());
        EXPECT_FALSE(dialog->relation_buttons[0]->isEnabled());
        EXPECT_TRUE(dialog->links().empty());
        // links() was called just above with no CAD shown. It must give an empty list without
        // leaving a mapping stored under an empty CAD name.
        EXPECT_FALSE(dialog->values()["mapping"].contains(""));
    }
}

// When there is a state callback its answer decides: an empty state means readable, even with
// nothing listed as running (first case), and "no_file" stops the read although Inventor runs.
// Without the callback the running list decides, so the fourth case, which differs from the first
// in the callback alone, is not read.
TEST(MappingDialogWindow, TheCadsStateDecidesWhetherItsFileIsRead) {
    struct Case {
        bool callback;
        std::string state;
        std::vector<std::string> running;
        std::string sentence;
        bool read;
    };
    const Case cases[] = {
        {true, "", {}, "", true},
        {true, "no_file", {"inventor"}, "Inventor has no file open: open one to read its properties.", false},
        {true, "not_installed", {}, "Inventor is not installed on this computer: its mapping can still be edited.", false},
        {false, "", {}, "Inventor is not running: open the file in it to read its properties.", false},
        {false, "", {"inventor"}, "", true},
    };
    for (const auto& c : cases) {
        MappingHarness h;
        h.withStateCallback = c.callback;
        h.states["inventor"] = c.state;
        // Inventor is named as the CAD to open on, so it is shown even in the cases where it is
        // not running.
        auto dialog = h.make(Value{{"cad_properties", {{"inventor", Value::array({"Kept"})}}}}, true, "inventor", c.running);
        EXPECT_EQ(text(dialog->cad_label), c.sentence) << c.state;
        EXPECT_EQ(dialog->cad_label->isHidden(), c.sentence.empty());
        EXPECT_EQ(h.reads.size(), c.read ? 1u : 0u) << c.state;
        // Properties saved in the settings are listed whether or not the file could be read, so a
        // mapping can be edited without the CAD.
        EXPECT_EQ(listed(dialog->cad_list).front(), "Kept");
    }
}

// Kept A and B joined with C, A, C as read give A, B, C: A is already known and the second C is a
// repeat. The merged list also goes into values(), so it is part of what gets saved.
TEST(MappingDialogWindow, PropertiesReadAreAddedToThoseKept) {
    MappingHarness h;
    h.properties["inventor"] = {"C", "A", "C"};
    auto dialog = h.make(Value{{"cad_properties", {{"inventor", {"A", "B"}}}}});
    EXPECT_EQ(listed(dialog->cad_list), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(dialog->values()["cad_properties"]["inventor"], (Value{"A", "B", "C"}));

    // The search ignores case, so "b" finds "B". It hides rows without removing them, and
    // cadPropertyNames() still gives all three.
    dialog->cad_search->setText("b");
    EXPECT_EQ(listed(dialog->cad_list, true), std::vector<std::string>{"B"});
    EXPECT_EQ(dialog->cadPropertyNames(), (std::vector<std::string>{"A", "B", "C"}));

    // A failed read puts its reason in the error label after a fixed prefix and leaves the names
    // already known in place.
    h.readError = "Inventor is not running: open the file in inventor and try again.";
    dialog->readCadProperties();
    EXPECT_EQ(text(dialog->error_label),
              "Cannot read the CAD properties: Inventor is not running: open the file in inventor and try again.");
    EXPECT_EQ(dialog->cadPropertyNames().size(), 3u);
    h.readError.clear();
    dialog->readCadProperties();
    EXPECT_FALSE(dialog->error_label->text().isEmpty());  // a later read does not clear it
}

// Getting the focus back makes the dialog ask for the CAD's state again, so a file opened in the
// CAD meanwhile is read without the user asking for it.
TEST(MappingDialogWindow, ComingBackToTheDialogReadsAFileOpenedMeanwhile) {
    MappingHarness h;
    h.states["inventor"] = "no_file";
    auto dialog = h.make();
    dialog->show();
    EXPECT_TRUE(h.reads.empty());
    h.states["inventor"] = "";
    dialog->activateWindow();
    QApplication::setActiveWindow(dialog.get());
    // Activation may arrive through the event loop, so events are processed until the window is
    // active, 20 rounds at most so that the test cannot hang.
    for (int i = 0; i < 20 && !dialog->isActiveWindow(); ++i) QApplication::processEvents();
    ASSERT_TRUE(dialog->isActiveWindow());
    // The event is also sent by hand, so the test does not hang on the platform delivering it. If
    // it had already come, the count below would still be 1, as a repeat reads nothing. sendEvent
    // does not take the event over, which allows sending the same object twice.
    QEvent activation(QEvent::ActivationChange);
    QApplication::sendEvent(dialog.get(), &activation);
    EXPECT_EQ(h.reads.size(), 1u);
    EXPECT_EQ(listed(dialog->cad_list).size(), 3u);
    QApplication::sendEvent(dialog.get(), &activation);  // still readable: not read again
    EXPECT_EQ(h.reads.size(), 1u);
}

// The editor's text has to be stored before the CAD changes: afterwards the links shown are those
// of the other CAD, and the edit would be lost or land in the wrong mapping.
TEST(MappingDialogWindow, ChangingTheCadKeepsTheEditedFunctionInTheLinkLeft) {
    MappingHarness h;
    auto dialog = h.make();
    // mapProperty answers with an empty text on success, and the link it makes is the one the
    // editors then work on.
    ASSERT_EQ(dialog->mapProperty("Mass", "weight"), "");
    dialog->to_erp_editor->setPlainText("def weight(v):\n    return v * 2\n");
    dialog->cad_combo->setCurrentIndex(1);
    EXPECT_EQ(dialog->values()["mapping"]["inventor"][0]["to_erp"], "def weight(v):\n    return v * 2\n");
    EXPECT_EQ(h.reads.back(), "solidedge");
    // No link is current after the change, so code calling currentLink() has to be ready for null.
    EXPECT_EQ(dialog->currentLink(), nullptr);
}

// Entries already in the settings keep their place and their label; of an entry the ERP also
// knows, the read-only flag is refreshed.
TEST(MappingDialogWindow, ErpFieldsAreMergedIntoThoseKeptWithTheirReadOnlyFlagRefreshed) {
    MappingHarness h;
    h.fields[0].readonly = true;
    const Value kept{{"name", "default_code"}, {"label", "Old label"}, {"readonly", false}};
    const Value gone{{"name", "x_gone"}, {"label", "Gone"}};
    auto dialog = h.make(Value{{"erp_fields", {kept, gone}}});
    const Value& entries = dialog->values()["erp_fields"];
    // Two kept entries and five read, with default_code in both, make six.
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0]["label"], "Old label");
    EXPECT_EQ(entries[0]["readonly"], true);  // the ERP's word on read-only is taken
    // A field the ERP no longer names is neither dropped nor changed, so links that point at it
    // still find their entry.
    EXPECT_EQ(entries[1], gone);
    EXPECT_EQ(entries[2], (Value{{"name", "name"}, {"label", "Name"}, {"type", "char"}, {"relation", ""},
                                 {"translatable", true}, {"readonly", false}}));
    // Table rows follow the order of the entries: row 4 is categ_id and row 5 create_date, the
    // last two added from the ERP.
    EXPECT_EQ(dialog->erp_table->item(5, 3)->text(), "read-only");
    EXPECT_EQ(dialog->erp_table->item(4, 3)->text(), "relational: product.category");
}

// The Type column shows every type of the rows shown whole, whichever rows the boxes and the
// search show: sized on the rows first shown, a read-only field's "selection" was cut to
// "select..." once the read-only fields were shown.
TEST(MappingDialogWindow, TheTypeColumnShowsEveryTypeWhole) {
    MappingHarness h;
    // The harness starts with five fields, rows 0 to 4, so the read-only field added here is row
    // 5, the row checked at the end of the test.
    h.fields.push_back(erpField("engineering_state", "Status", "selection", {}, false, true));
    h.fields.push_back(erpField("x_notes", "Notes", "text"));
    auto dialog = h.make();
    dialog->resize(1366, 768);
    dialog->show();
    QApplication::processEvents();
    QTableWidget* table = dialog->erp_table;
    // A type counts as cut when the column is narrower than the width the cell asks for. Hidden
    // rows are skipped, since nobody sees them.
    const auto typeCut = [table] {
        std::vector<std::string> cut;
        for (int row = 0; row < table->rowCount(); ++row)
            if (!table->isRowHidden(row) &&
                table->columnWidth(2) < table->sizeHintForIndex(table->model()->index(row, 2)).width())
                cut.push_back(table->item(row, 2)->text().toStdString());
        return cut;
    };
    // The first step has both boxes off, so "selection" first appears after the column has been
    // laid out without it. The steps share one dialog, and each starts from the widths the
    // previous one left.
    for (const auto& [readonly, relational, search] : std::vector<std::tuple<bool, bool, QString>>{
             {false, false, ""}, {true, false, ""}, {true, true, ""}, {true, false, "status"}, {false, false, "not"}}) {
        SCOPED_TRACE(testing::Message() << readonly << relational << search.toStdString());
        dialog->readonly_check->setChecked(readonly);
        dialog->relational_check->setChecked(relational);
        dialog->erp_search->setText(search);
        QApplication::processEvents();
        EXPECT_EQ(typeCut(), std::vector<std::string>{});
        // With row 5 hidden, the empty list above would prove nothing about "selection", so the
        // row has to be visible whenever the box is ticked.
        if (readonly) {
            EXPECT_FALSE(table->isRowHidden(5)) << "the read-only selection field is not shown";
        }
    }
}

// A failing ERP does not stop the dialog from opening. The kept entry has a name and nothing else,
// and is still listed.
TEST(MappingDialogWindow, FailingErpFieldsLeaveTheKeptOnesListed) {
    MappingHarness h;
    h.fieldsError = "Connection refused";
    auto dialog = h.make(Value{{"erp_fields", Value::array({Value{{"name", "default_code"}}})}});
    EXPECT_EQ(text(dialog->error_label), "Cannot read the ERP fields: Connection refused");
    EXPECT_EQ(shownFields(dialog->erp_table), std::vector<std::string>{"default_code"});
}

TEST(MappingDialogWindow, FieldsShownFollowTheBoxesTheSearchAndTheLinks) {
    MappingHarness h;
    auto dialog = h.make();
    EXPECT_EQ(shownFields(dialog->erp_table), (std::vector<std::string>{"default_code", "name", "weight"}));
    dialog->readonly_check->setChecked(true);
    dialog->relational_check->setChecked(true);
    EXPECT_EQ(shownFields(dialog->erp_table).size(), 5u);
    dialog->readonly_check->setChecked(false);
    // Both words must be found, in any case. The relational box is still ticked at this point;
    // with it off, categ_id would be hidden whatever the search.
    dialog->erp_search->setText("prod CATEG");
    EXPECT_EQ(shownFields(dialog->erp_table), std::vector<std::string>{"categ_id"});
    dialog->erp_search->clear();
    dialog->relational_check->setChecked(false);

    // A linked field and the field chosen pass the boxes.
    ASSERT_EQ(dialog->mapProperty("Description", "create_date"), "");
    // Choosing another field shows that the read-only create_date stays visible because of its
    // link and not because it is the chosen field.
    dialog->_selectField("weight");
    EXPECT_EQ(shownFields(dialog->erp_table), (std::vector<std::string>{"default_code", "name", "weight", "create_date"}));

    // Choosing a field the search hides empties the search.
    dialog->erp_search->setText("weight");
    dialog->_selectField("name");
    EXPECT_TRUE(dialog->erp_search->text().isEmpty());
    EXPECT_EQ(dialog->currentField(), "name");
    // An unknown name clears the choice; keeping "name" chosen would let the next action work on a
    // field nobody asked for.
    dialog->_selectField("nothing");
    EXPECT_EQ(dialog->currentField(), std::nullopt);
}

// A translatable field has one relation per language, with "" for the user's own language first; a
// field that is not translatable has that one alone.
TEST(MappingDialogWindow, RelationsOfAFieldByLanguageAndHowFarTheyAreFilled) {
    MappingHarness h;
    const Value link{{"cad", "Description"}, {"erp_field", "name"}, {"language", "it_IT"}};
    auto dialog = h.make(Value{{"mapping", {{"inventor", Value::array({link})}}}});
    const Value name = dialog->erpField("name");
    EXPECT_EQ(dialog->relationLanguages(name), (std::vector<std::string>{"", "fr_FR", "de_DE", "it_IT"}));
    EXPECT_EQ(dialog->relationLanguages(dialog->erpField("weight")), std::vector<std::string>{""});
    auto [state, missing] = dialog->fieldState(name);
    EXPECT_EQ(state, "partial");
    // One of the four relations, it_IT, is filled, so the state is "partial" and the other three
    // are missing. A field with no relation filled has an empty state instead.
    EXPECT_EQ(missing, (std::vector<std::string>{"", "fr_FR", "de_DE"}));
    EXPECT_EQ(dialog->fieldState(dialog->erpField("weight")).first, "");
    dialog->relationLanguages(name);
    // The ERP is asked for its languages once; later calls and other fields use the answer kept.
    EXPECT_EQ(h.languagesCalls, 1);

    // A failed request leaves the user's language alone and is remembered like an answer: the
    // second call does not ask an ERP that is down again.
    MappingHarness failing;
    failing.languagesError = "down";
    auto other = failing.make();
    EXPECT_EQ(other->relationLanguages(other->erpField("name")), std::vector<std::string>{""});
    other->relationLanguages(other->erpField("name"));
    EXPECT_EQ(failing.languagesCalls, 1);
}

}  // namespace
}  // namespace mapping_dialog_test
