// The Options dialog offscreen: the sections and rows of the option table for an integration,
// the search, the values the user changed, forced options, the option-action buttons, the log
// button and the window geometry.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QActionGroup>
#include <QMenu>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTreeWidget>

#include "core_dialogs_support.h"
#include "kestro_plm_core/cad/customer_layer.h"
#include "kestro_plm_core/odoo_interface/gui_elements/option_actions_menu.h"
#include "kestro_plm_core/odoo_interface/gui_elements/options_dialog.h"
#include "kestro_plm_core/odoo_interface/gui_elements/setting_choice_menu.h"
#include "kestrova/ui/window_geometry.h"
#include "model_support.h"
#include "support.h"

namespace kestro_plm_core::testing {
namespace {

namespace ge = odoo_interface::gui_elements;
using common::Value;

// Forces the options it is given.
class ForcingCustomer : public cad::CustomerLayer {
public:
    // The forced options are fixed at construction, so a test decides them before it installs the
    // customer layer.
    explicit ForcingCustomer(Value forced) : forced_(std::move(forced)) {}
    // Both name checks admit forced_options alone, so any other member asked for by name reads as
    // absent.
    bool hasMember(const std::string& name) const override { return name == "forced_options"; }
    bool isCallable(const std::string& name) const override { return name == "forced_options"; }
    // Neither the name nor the arguments are looked at. The same value comes back on every call.
    Value callMember(const std::string&, const std::vector<Value>&, const Value&) override { return forced_; }

private:
    Value forced_;
};

// Each test gets its own GlobalConfiguration. The helpers read a dialog through its tree, its row
// list and its item list, so they work on a dialog that was never shown.
class OptionsDialogTest : public ::testing::Test {
protected:
    // Qt needs an application object before the first widget is built, so it is asked for once,
    // ahead of all the tests in the suite.
    static void SetUpTestSuite() { core_dialogs_test::coreDialogsApp(); }
    void SetUp() override {
        configuration = std::make_unique<GlobalConfiguration>();
        // A dialog restores the geometry stored at the last close. Without this removal, a size
        // left by an earlier test would replace the first size that the geometry test expects.
        cad::GLOBAL_CONFIGURATION().qsettings()->remove(ge::OPTIONS_GEOMETRY);
    }
    // The dialogs are locals of the test bodies, so they are gone before the configuration is
    // destroyed here.
    void TearDown() override { configuration.reset(); }

    // Titles from top to bottom, hidden sections included, because the search only hides items and
    // does not remove them.
    static std::vector<QString> sections(const ge::OptionsDialog& dialog) {
        std::vector<QString> out;
        for (int i = 0; i < dialog._tree->topLevelItemCount(); ++i) out.push_back(dialog._tree->topLevelItem(i)->text(0));
        return out;
    }
    // Every child of the section must carry an OptionRow in column 0: the cast is unchecked and
    // the key is read through it at once.
    static std::vector<std::string> keysOf(const QTreeWidgetItem* section, const ge::OptionsDialog& dialog) {
        std::vector<std::string> out;
        for (int i = 0; i < section->childCount(); ++i)
            out.push_back(static_cast<ge::OptionRow*>(dialog._tree->itemWidget(section->child(i), 0))->key);
        return out;
    }
    static ge::OptionRow* row(const ge::OptionsDialog& dialog, const std::string& key) {
        for (auto* found : dialog.rows)
            if (found->key == key) return found;
        // ADD_FAILURE records the failure without ending the test. The callers use the returned
        // pointer directly, so they must ask for a key that the dialog offers.
        ADD_FAILURE() << "no row " << key;
        return nullptr;
    }
    static std::vector<std::string> visibleKeys(const ge::OptionsDialog& dialog) {
        std::vector<std::string> out;
        // An item's hidden flag is its own, and a child of a hidden section does not carry it. A
        // row therefore counts as visible only when both it and its section are not hidden.
        for (const auto& [item, label] : dialog._row_items)
            if (!item->isHidden() && !item->parent()->isHidden())
                out.push_back(static_cast<ge::OptionRow*>(dialog._tree->itemWidget(item, 0))->key);
        return out;
    }

    std::unique_ptr<GlobalConfiguration> configuration;
};

TEST_F(OptionsDialogTest, SectionsAndRowsFollowTheTableAndTheIntegration) {
    ge::OptionsDialog dialog("");
    EXPECT_EQ(dialog.windowTitle(), "Options and User Settings");
    EXPECT_EQ(sections(dialog), (std::vector<QString>{"Settings", "Save", "Check-In", "Revision", "Open", "Search"}));
    // Index 1 is the Save section of the list checked just above.
    EXPECT_EQ(keysOf(dialog._tree->topLevelItem(1), dialog),
              (std::vector<std::string>{"autoRenameFrom", "pwsOriginalFile", "pwsDrawings", "filesNoDocName",
                                        "checkComponentDocumentValues", "readOnlyUsedConfiguration"}))
        << "a row joins the end of its section wherever it stands in the table";
    EXPECT_TRUE(dialog._tree->topLevelItem(0)->font(0).bold());
    EXPECT_TRUE(dialog._tree->topLevelItem(0)->isExpanded());
    EXPECT_EQ(row(dialog, "recentDocumentsLimit")->label->text(), "Recent files: how many");
    // The 16 rows are the total over the six sections for an empty integration name.
    EXPECT_EQ(dialog.rows.size(), 16u);

    ge::OptionsDialog autocad("autocadlt");
    EXPECT_EQ(sections(autocad).back(), "AutoCAD LT");
    // The integration's own section comes last, so its index is the count of sections less one.
    EXPECT_EQ(keysOf(autocad._tree->topLevelItem(autocad._tree->topLevelItemCount() - 1), autocad),
              std::vector<std::string>{"lt_wait_timeout"});
    // The search test finds reviseRelatedDocuments with an empty integration name, so its absence
    // here comes from the integration and not from the table.
    for (const auto* shown : autocad.rows) {
        EXPECT_NE(shown->key, "forceCheckInModelByDrawing") << "not offered to a 2D-only integration";
        EXPECT_NE(shown->key, "reviseRelatedDocuments");
    }
    // The editor is held as a general widget, and the cast relies on this key having a spin box.
    // The value 900 lies between 60 and 7200, so the limits leave it as it is.
    auto* wait = static_cast<QSpinBox*>(row(autocad, "lt_wait_timeout")->editor);
    EXPECT_EQ(wait->minimum(), 60);
    EXPECT_EQ(wait->maximum(), 7200);
    EXPECT_EQ(wait->value(), 900);
}

TEST_F(OptionsDialogTest, SearchShowsMatchingLabelsUnderTheirSections) {
    ge::OptionsDialog dialog("");
    dialog._search->setText("LOG");
    EXPECT_EQ(visibleKeys(dialog), (std::vector<std::string>{"log_level", "autoLogin", "checkComponentDocumentValues",
                                                             "forceShowCheckInDial"}))
        << "log in any letter case: Log level, Automatic login, and the two labels saying dialog";
    // The four matches stand in Settings, Save and Check-In, which are sections 0 to 2. Sections 3
    // to 5 have no matching row and are hidden as a whole.
    for (int i = 0; i < dialog._tree->topLevelItemCount(); ++i)
        EXPECT_EQ(dialog._tree->topLevelItem(i)->isHidden(), i >= 3) << i;
    // A new text replaces the old filter instead of narrowing it: the Revision section was hidden
    // by the search before and has to come back.
    dialog._search->setText("Revision");
    EXPECT_EQ(visibleKeys(dialog), (std::vector<std::string>{"reviseRelatedDocuments", "revisionSaveToErp"}));
    dialog._search->setText("Search");
    EXPECT_TRUE(dialog._tree->topLevelItem(5)->isHidden()) << "a section name alone matches nothing";
    EXPECT_TRUE(visibleKeys(dialog).empty());
    // The text is matched as one piece, with its colon and blank, inside "Recent files: how many".
    dialog._search->setText("files: how");
    EXPECT_EQ(visibleKeys(dialog), std::vector<std::string>{"recentDocumentsLimit"}) << "blanks count";
    dialog._search->clear();
    EXPECT_EQ(visibleKeys(dialog).size(), dialog.rows.size());
}

// A row counts as changed once the user has acted on it, even if its value ends up where it began.
// The values are not compared with those the dialog opened with.
TEST_F(OptionsDialogTest, ChangedValuesHoldTheRowsTheUserTouched) {
    // pickFolder is static and so shared by all option rows. The saved function is put back by the
    // destructor, which also runs when the test leaves early, so no later test gets the stub.
    struct RestorePicker {
        decltype(ge::OptionRow::pickFolder) saved = ge::OptionRow::pickFolder;
        ~RestorePicker() { ge::OptionRow::pickFolder = saved; }
    } restorePicker;
    // Answers the folder it was started with, as a user would who confirms the one already shown.
    // No real folder dialog opens to wait for input.
    ge::OptionRow::pickFolder = [](QWidget*, const QString&, const QString& start) { return start; };
    ge::OptionsDialog dialog("");
    // Filling the editors with their first values must not count as a touch, or every row would be
    // reported.
    EXPECT_EQ(dialog.changedValues(), Value::object()) << "building marks nothing changed";
    auto* autoLogin = static_cast<QCheckBox*>(row(dialog, "autoLogin")->editor);
    EXPECT_TRUE(autoLogin->isChecked());
    // Off and on again ends at the value the box began with, yet autoLogin is expected among the
    // changed values.
    autoLogin->setChecked(false);
    autoLogin->setChecked(true);
    auto* level = static_cast<QComboBox*>(row(dialog, "log_level")->editor);
    EXPECT_EQ(level->currentText(), "Only errors");
    // Qt emits activated for a pick even when the index stays the same, whereas setting the same
    // index from code emits nothing. The signal is therefore sent by hand.
    Q_EMIT level->activated(level->currentIndex());  // the entry already shown, picked again
    auto* recent = static_cast<QSpinBox*>(row(dialog, "recentDocumentsLimit")->editor);
    recent->setValue(12);
    row(dialog, "pws_path")->_path->setText("/data/pws");
    row(dialog, "pws_path")->_browse();  // the folder already shown, chosen again
    dialog._search->setText("zzz");      // hidden rows count like the others

    // The combo box answers the value behind its entry, 40, and not the text "Only errors". Rows
    // that were not touched are left out of the object.
    EXPECT_EQ(dialog.changedValues(),
              (Value{{"log_level", 40}, {"autoLogin", true}, {"pws_path", "/data/pws"}, {"recentDocumentsLimit", 12}}));
    // Blanks around the path are dropped when the value is read. The row was already marked as
    // changed by the folder choice above.
    row(dialog, "pws_path")->_path->setText("  /data/other  ");
    EXPECT_EQ(dialog.changedValues()["pws_path"], "/data/other");
    row(dialog, "pws_path")->_path->clear();
    EXPECT_EQ(dialog.changedValues()["pws_path"], "") << "an emptied folder field answers the empty text";
    // An empty answer from the picker means the choice was cancelled. A new dialog is needed,
    // since the rows touched in the first one stay marked.
    ge::OptionRow::pickFolder = [](QWidget*, const QString&, const QString&) { return QString(); };
    ge::OptionsDialog cancelled("");
    row(cancelled, "pws_path")->_browse();
    EXPECT_EQ(cancelled.changedValues(), Value::object()) << "a cancelled folder choice changes nothing";
}

TEST_F(OptionsDialogTest, StoredForcedAndUnusableValues) {
    // The customer layer and the stored value are both set before the dialog is built, because the
    // rows take their values and their enabled state while they are built.
    cad::GLOBAL_CONFIGURATION().setCustom(std::make_shared<ForcingCustomer>(Value{{"autoLogin", false}}));
    client_options::save_stored(Value{{"autoRenameFrom", "document"}}, cad::GLOBAL_CONFIGURATION());
    ge::OptionsDialog dialog("");
    // Automatic login is on in the test above, so the unchecked box here shows the forced value
    // winning.
    auto* forced = row(dialog, "autoLogin");
    EXPECT_FALSE(static_cast<QCheckBox*>(forced->editor)->isChecked());
    EXPECT_FALSE(forced->editor->isEnabled());
    EXPECT_FALSE(forced->label->isEnabled());
    // The company note follows the row's own tooltip on a new line. A row without a tooltip, as
    // further down, shows the note alone with no line break before it.
    EXPECT_TRUE(forced->editor->toolTip().endsWith("\nSet by your company settings."));
    EXPECT_EQ(static_cast<QComboBox*>(row(dialog, "autoRenameFrom")->editor)->currentText(), "From the document code");

    // Rows of the dialog's own kinds, outside the table.
    client_options::OptionRow combo;
    combo.DEF_VALUE = "mode";
    combo.WIDGET_TYPE = "combo";
    combo.VALUES = {{"a", "First"}, {"b", "Second"}};
    // "zz" is not among the values of the row, so the first entry is shown. That fallback is no
    // choice of the user and leaves changed at false.
    ge::OptionRow unknownValue(combo, "zz", false);
    EXPECT_EQ(static_cast<QComboBox*>(unknownValue.editor)->currentText(), "First");
    EXPECT_FALSE(unknownValue.changed);
    EXPECT_EQ(unknownValue.label->text(), "mode") << "no label: the key";
    client_options::OptionRow spin;
    spin.DEF_VALUE = "count";
    spin.WIDGET_TYPE = "spin";
    spin.MIN = 1;
    spin.MAX = 10;
    // 50 lies above the maximum of 10 and is held at 10. The last argument marks the row as
    // forced, which gives it the company note.
    ge::OptionRow outOfRange(spin, 50, true);
    EXPECT_EQ(outOfRange.value(), 10);
    EXPECT_EQ(outOfRange.editor->toolTip(), "Set by your company settings.");
    // A number out of range is brought into range, but text that is no number is refused with an
    // exception.
    EXPECT_THROW(ge::OptionRow(spin, "many", false), std::invalid_argument);
    client_options::OptionRow slider;
    slider.DEF_VALUE = "speed";
    slider.WIDGET_TYPE = "slider";
    // Caught by hand because the message is checked as well: it must name both the widget type and
    // the option.
    try {
        ge::OptionRow failing(slider, 1, false);
        ADD_FAILURE() << "an unknown widget type is refused";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Unknown WIDGET_TYPE 'slider' for option speed");
    }
}

TEST_F(OptionsDialogTest, ActionButtonsFollowTheirAvailabilityAndKeepTheDialogOpen) {
    // The first two actions share this counter, so a click that got through to the blocked one
    // would raise it to 2.
    int opened = 0;
    // Each action holds a label, a tooltip, the function to run and a function giving the reason
    // it is unavailable. An empty reason, or no reason function at all, means it can be used.
    std::vector<client::OptionAction> actions{
        {"Mapping...", "The CAD properties and the ERP fields linked.", [&] { ++opened; }, [] { return std::string(); }},
        {"Blocked", "Never now", [&] { ++opened; }, [] { return std::string("No login to the ERP"); }},
        {"Failing", "Throws", [] { throw std::runtime_error("broken"); }, nullptr},
        {"Unsure", "Its reason fails", [] {}, []() -> std::string { throw std::runtime_error("no state"); }},
    };
    // The capture has to stand before the dialog is built, because the reasons are asked for
    // during construction and the failing one is logged then.
    LogCapture log;
    ge::OptionsDialog dialog("", nullptr, ge::OPTIONS_TITLE, actions);
    ASSERT_EQ(dialog.action_buttons.size(), 4u);
    EXPECT_TRUE(dialog.action_buttons[3]->isEnabled()) << "a reason that cannot be read leaves the action usable";
    EXPECT_EQ(dialog.action_buttons[3]->toolTip(), "Its reason fails");
    EXPECT_EQ(log.matching("Option action state not read").size(), 1u);
    EXPECT_TRUE(dialog.action_buttons[0]->isEnabled());
    EXPECT_EQ(dialog.action_buttons[0]->toolTip(), "The CAD properties and the ERP fields linked.");
    EXPECT_FALSE(dialog.action_buttons[1]->isEnabled());
    EXPECT_EQ(dialog.action_buttons[1]->toolTip(), "No login to the ERP");
    dialog.show();
    // A button that cannot run is drawn unlike one that can, and one that can like its neighbours:
    // drawn alike, the disabled one looked usable and did nothing when clicked.
    const auto face = [](QPushButton* button) {
        // One pixel stands for the look of the button: 6 in from the left edge at half height,
        // where its fill is expected and not its label.
        const QImage shot = button->grab().toImage();
        return shot.pixelColor(6, shot.height() / 2);
    };
    EXPECT_NE(face(dialog.action_buttons[1]), face(dialog.action_buttons[0]))
        << "the unavailable action is drawn as the available one";
    EXPECT_EQ(face(dialog.action_buttons[0]), face(dialog.logButton));
    // Three clicks raise the counter once. The first runs, the second meets a disabled button and
    // does nothing, and the third throws. That exception has to be caught and logged before it
    // reaches Qt's event handling.
    dialog.action_buttons[0]->click();
    dialog.action_buttons[1]->click();
    dialog.action_buttons[2]->click();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(dialog.isVisible()) << "an action button never closes the dialog";
    EXPECT_EQ(log.matching("Option action failed").size(), 1u);
    EXPECT_EQ(dialog.logButton->text(), "Follow the log");
    EXPECT_EQ(dialog.logButton->toolTip(), "Open a window showing the client log as it is written.");
    // Enter must confirm the dialog. The action buttons are push buttons in the same dialog and
    // must not take over that role.
    EXPECT_TRUE(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isDefault());
    // A tint of 0.07 is 7 percent of the colour over white. Red is 0.93 * 255 = 237 (ed), green
    // adds 0.07 * 160 and gives 248 (f8), and blue adds 0.07 * 157 and gives 248 (f8).
    EXPECT_EQ(ge::OptionsDialog::_tint(QColor("#00a09d"), 0.07), "#edf8f8");
    dialog.reject();
}

TEST_F(OptionsDialogTest, FollowTheLogSaysWhenThereIsNoLogFile) {
    // No log file while this test runs.
    std::vector<std::shared_ptr<common::logging::Handler>> files;
    // The handlers are collected first and removed in a second loop, so the list is not changed
    // while it is walked. The shared pointers keep them alive until they are put back, and
    // handlers without a file name stay in place.
    for (const auto& handler : common::logging::root().handlers())
        if (!handler->baseFilename().empty()) files.push_back(handler);
    for (const auto& handler : files) common::logging::root().removeHandler(handler);
    // Declared after the vector it refers to, so it is destroyed first and the handlers are still
    // there to put back, even when an assertion ends the test early.
    struct PutBack {
        std::vector<std::shared_ptr<common::logging::Handler>>& files;
        ~PutBack() {
            for (const auto& handler : files) common::logging::root().addHandler(handler);
        }
    } putBack{files};
    // With a log file in place the button would take another path, so the test stops here instead
    // of waiting for a message box that does not come.
    ASSERT_TRUE(client_options::log_path().empty());
    ge::OptionsDialog dialog("");
    QString title, text;
    // The answer is arranged before the click, because the modal box keeps click() from returning
    // until it is closed. The texts are copied out, since they are checked after the box is gone.
    core_dialogs_test::answerNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        box->accept();
    });
    dialog.logButton->click();
    EXPECT_EQ(title, "Follow the log");
    EXPECT_EQ(text, "The client is not writing to a log file.");
}

TEST_F(OptionsDialogTest, FirstSizeThenTheSizeOfTheLastClose) {
    {
        ge::OptionsDialog dialog("");
        // The expected size is worked out with the same screen fitting, as the test screen may be
        // smaller than 900 by 640. Whatever the fitting gives, the result does not fall below the
        // minimum size.
        const QSize first = kestrova::ui::fitToScreen(&dialog, QSize(900, 640))
                                .expandedTo(QSize(ge::OptionsDialog::MIN_WIDTH, ge::OptionsDialog::MIN_HEIGHT));
        EXPECT_EQ(dialog.size(), first);
        EXPECT_EQ(dialog.minimumSize(), QSize(860, 620));
        // Larger than the minimum of 860 by 620 in both directions, so the limits cannot alter the
        // size that is stored.
        dialog.resize(1000, 700);
        dialog.reject();  // Cancel keeps the geometry too
    }
    EXPECT_TRUE(cad::GLOBAL_CONFIGURATION().qsettings()->contains(ge::OPTIONS_GEOMETRY));
    ge::OptionsDialog again("");
    EXPECT_EQ(again.size(), QSize(1000, 700));
}

TEST(OptionActionsMenu, EntriesFollowTheirReasonAtEveryShowingAndFailuresAreReported) {
    core_dialogs_test::coreDialogsApp();
    QMenu empty;
    EXPECT_TRUE(ge::addOptionActions(&empty, {}).empty());
    EXPECT_TRUE(empty.actions().isEmpty()) << "no entries, not even the separator";

    // The second action reads this text by reference, so the test can change its availability
    // between two showings.
    std::string reason = "No login to the ERP";
    std::vector<std::string> reportedTexts;
    int opened = 0;
    std::vector<client::OptionAction> actions{
        {"Mapping...", "The links", [&] { ++opened; }, nullptr},
        {"Later", "Opens later", [&] { ++opened; }, [&] { return reason; }},
        {"Unsure", "Its reason fails", [] {}, []() -> std::string { throw std::runtime_error("no state"); }},
        {"Failing", "Throws", [] { throw std::runtime_error("broken"); }, nullptr},
    };
    LogCapture log;
    QMenu menu;
    const auto added = ge::addOptionActions(&menu, actions, [&](const std::exception& error) {
        reportedTexts.push_back(error.what());
    });
    ASSERT_EQ(added.size(), 4u);
    // The separator comes first, so four actions make five entries and added[i] stands at position
    // i + 1 of the menu.
    ASSERT_EQ(menu.actions().size(), 5);
    EXPECT_TRUE(menu.actions()[0]->isSeparator());
    EXPECT_TRUE(added[0]->isEnabled());
    EXPECT_EQ(added[0]->toolTip(), "The links");
    EXPECT_FALSE(added[1]->isEnabled()) << "the reason is in force before the first showing";
    EXPECT_EQ(added[1]->toolTip(), "No login to the ERP");
    EXPECT_TRUE(added[2]->isEnabled());
    EXPECT_EQ(added[2]->toolTip(), "Its reason fails");
    EXPECT_EQ(log.matching("Option action state not read").size(), 1u);

    reason.clear();
    // The signal is sent by hand, since the menu is never opened here. The reasons are asked again
    // at this moment, and a reason that is now empty enables the entry and brings back its own
    // tooltip.
    Q_EMIT menu.aboutToShow();
    EXPECT_TRUE(added[1]->isEnabled()) << "asked again before the menu shows";
    EXPECT_EQ(added[1]->toolTip(), "Opens later");
    reason = "Busy";
    Q_EMIT menu.aboutToShow();
    EXPECT_FALSE(added[1]->isEnabled());
    EXPECT_EQ(added[1]->toolTip(), "Busy");

    // The first entry runs and raises the counter. The fourth throws, and its exception goes both
    // to the reporter and to the log.
    added[0]->trigger();
    added[3]->trigger();
    EXPECT_EQ(opened, 1);
    ASSERT_EQ(reportedTexts, std::vector<std::string>{"broken"});
    const auto failed = log.matching("Option action failed");
    ASSERT_EQ(failed.size(), 1u);
    // The log is text: the failure's traceback as text, no markup.
    EXPECT_NE(failed[0].find("Option action failed\nTraceback (most recent call last):\n"), std::string::npos)
        << failed[0];
    EXPECT_NE(failed[0].find("runtime_error: broken"), std::string::npos) << failed[0];
    EXPECT_EQ(failed[0].find('<'), std::string::npos) << failed[0];

    // Without a reporter a failure is only logged.
    ge::_run([] { throw std::runtime_error("alone"); }, {});
    EXPECT_EQ(log.matching("Option action failed").size(), 2u);
}

TEST(OptionActionsMenu, AnActionWithoutFunctionIsRefusedAndStopsTheMenuThere) {
    core_dialogs_test::coreDialogsApp();
    int opened = 0;
    const client::OptionAction mapping{"Mapping...", "The links", [&] { ++opened; }, [] { return std::string("Busy"); }};
    const auto parts = ge::splitOptionAction(mapping);
    EXPECT_EQ(parts.label, "Mapping...");
    EXPECT_EQ(parts.tooltip, "The links");
    // Calling an empty std::function throws, so both are checked before they are used.
    ASSERT_TRUE(parts.function && parts.unavailable);
    parts.function();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(parts.unavailable(), "Busy");
    // An action given without a reason function keeps it empty, which the callers can test for.
    EXPECT_FALSE(ge::splitOptionAction({"Plain", "", [] {}, nullptr}).unavailable);

    const client::OptionAction broken{"Broken", "No function", nullptr, nullptr};
    try {
        ge::splitOptionAction(broken);
        ADD_FAILURE() << "an action without function was split";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "option action 'Broken' has no function");
    }
    QMenu menu;
    // The entries are added one by one, so the exception at the second action leaves the first in
    // the menu and the third is never reached.
    EXPECT_THROW(ge::addOptionActions(&menu, {mapping, broken, {"After", "", [] {}, nullptr}}), std::invalid_argument);
    ASSERT_EQ(menu.actions().size(), 2) << "the separator and the entry before the broken one stay";
    EXPECT_TRUE(menu.actions()[0]->isSeparator());
    EXPECT_EQ(menu.actions()[1]->text(), "Mapping...");
    // The dialog refuses the same action while it is being built, so no dialog comes into being.
    EXPECT_THROW(ge::OptionsDialog("", nullptr, "Options and User Settings", {broken}), std::invalid_argument);
}

TEST(SettingChoiceMenu, ChecksTheStoredValueOrTheDefaultAndWritesEveryPick) {
    core_dialogs_test::coreDialogsApp();
    TempDir temp;
    const QString file = QString::fromStdString((temp.path() / "choices.cfg").string());
    // Each call opens a new settings object on a file in the temporary folder, so the user's own
    // settings are not touched. The path is captured by value.
    const ge::SettingsProvider settings = [file] { return std::make_unique<QSettings>(file, QSettings::IniFormat); };
    // The first text of each pair is what gets stored, the second is what the menu shows.
    const std::vector<std::pair<std::string, std::string>> choices{
        {"update", "Replace the previous PDF"}, {"add", "Add a new PDF"}};
    auto checkedOf = [](QActionGroup* group) {
        return group->checkedAction() ? group->checkedAction()->data().toString().toStdString() : std::string("none");
    };
    struct Case {
        const char* stored;  // nullptr: the key is absent
        const char* defaultValue;
        const char* checked;
    };
    // The cases are an absent key, which takes the default; a stored choice, which wins over the
    // default; a stored value that is no choice, which falls back to the default; and a default
    // that is no choice, which leaves nothing checked.
    for (const Case& c : {Case{nullptr, "update", "update"}, Case{"add", "update", "add"},
                          Case{"from-another-version", "update", "update"}, Case{nullptr, "nothing", "none"}}) {
        auto store = settings();
        // The round before stored "add", so the file has to be emptied for the cases that need an
        // absent key.
        store->clear();
        if (c.stored) store->setValue("save/drawing_pdf", c.stored);
        // The store writes its changes out before the menu opens its own settings object on the
        // same file.
        store->sync();
        QMenu menu;
        QActionGroup* group = ge::addSettingChoiceMenu(&menu, "Drawing PDF", settings, "save/drawing_pdf", choices,
                                                       c.defaultValue);
        EXPECT_EQ(checkedOf(group), c.checked) << (c.stored ? c.stored : "absent");
        // An absent key reads as an empty text, so the default shown as checked must not appear in
        // the file.
        EXPECT_EQ(settings()->value("save/drawing_pdf").toString().toStdString(), c.stored ? c.stored : "")
            << "building the menu writes nothing";
        ASSERT_EQ(group->actions().size(), 2);
        EXPECT_TRUE(group->isExclusive());
        EXPECT_EQ(group->actions()[1]->text(), "Add a new PDF");
        group->actions()[1]->trigger();
        // Read through a new settings object straight after the trigger, with no event loop run in
        // between, so a delayed write would be noticed.
        EXPECT_EQ(settings()->value("save/drawing_pdf").toString(), "add") << "written before the slot returns";
        EXPECT_EQ(checkedOf(group), "add");
    }
}

}  // namespace
}  // namespace kestro_plm_core::testing
