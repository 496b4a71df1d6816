// The engine's check-in through the real forms of the ERP form connector (driven instead of
// run modally): the list of documents to save first, then the check-in analysis form, whose
// answer the engine carries out: check in as it is, save and check in, discard, keep.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <filesystem>
#include <map>

#include "core_dialogs_support.h"
#include "engine_support.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/odoo_interface/gui_elements/check_in.h"
#include "kestro_plm_core/odoo_interface/gui_elements/check_in_save.h"
#include "kestro_plm_core/odoo_interface/gui_elements/options_dialog.h"
#include "kestro_plm_core/client_options.h"
#include <QCheckBox>
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"
#include "kestrova/filesystem/atomic_file.h"
#include "kestrova/filesystem/file_times.h"
#include "kestrova/filesystem/paths.h"

namespace kestro_plm_core::testing {
namespace {

namespace fs = std::filesystem;
namespace ge = odoo_interface::gui_elements;
using common::Value;

// Records the documents of each check-in call; dates its check-in items with the ERP's last
// save of their files where `lastSaves` holds one; keeps no digest of its files unless
// `tellsChecksums`.
class RecordingCheckIns : public vuvidevur::backends::fake::FakeBackend {
public:
    // Answers one empty optional for each ref, so the result keeps the length and order of `refs`:
    // three refs give three entries without a digest. A shorter vector would break a caller that
    // pairs digests with refs by position.
    std::vector<std::optional<std::string>> file_checksums(const std::vector<vuvidevur::core::ErpRef>& refs) override {
        if (tellsChecksums) return FakeBackend::file_checksums(refs);
        return std::vector<std::optional<std::string>>(refs.size());
    }
    // Changes the base's analysis after it is made. The match is by file name, and an item whose
    // file is not in `lastSaves` keeps the date the base gave it.
    vuvidevur::core::CheckInAnalysis analyse_check_in(const vuvidevur::core::ErpRef& ref) override {
        auto analysis = FakeBackend::analyse_check_in(ref);
        for (auto* items : {&analysis.drawings, &analysis.models, &analysis.info})
            for (auto& item : *items)
                if (auto at = lastSaves.find(item.file_name); at != lastSaves.end()) item.erp_write_date = at->second;
        return analysis;
    }
    // The names are noted before the base carries out the check-in, so a call that then throws is
    // recorded as well.
    void check_in(const std::vector<vuvidevur::core::CheckInItem>& items) override {
        std::vector<std::string> names;
        for (const auto& item : items) names.push_back(item.file_name);
        calls.push_back(names);
        FakeBackend::check_in(items);
    }
    std::vector<std::vector<std::string>> calls;
    std::map<std::string, vuvidevur::core::DateTime> lastSaves;
    bool tellsChecksums = true;
};

// Each test starts with the three files of the assembly saved to the recording ERP and both parts
// linked under D-TOP. A test sets `onList`, `onForm` or `onOptions` to act as the user, then runs
// the engine's command; the runner hands the form to the callback and the engine gets the form's
// own answer.
class EngineCheckInForms : public EngineTest {
protected:
    static void SetUpTestSuite() { core_dialogs_test::coreDialogsApp(); }
    void SetUp() override {
        EngineTest::SetUp();
        // The recording ERP has to be in place before the start and the save, so that the
        // documents are saved into it.
        erp = useFake<RecordingCheckIns>();
        start(assemblyFixture());
        saveAll();
        linkDocuments("D-TOP", {"D-ARM", "D-PIN"});
        prompts->shown.clear();
        forms = std::make_shared<odoo_interface::OdooInterfaceConnector>(nullptr);
        connector->onCheckIn = [this](const check_in_rules::CheckInPlan& plan) { return forms->checkInDialog(plan); };
        connector->onSaveBeforeCheckIn = [this](const std::vector<std::pair<std::string, bool>>& entries) {
            return forms->saveBeforeCheckInDialog(entries);
        };
        ge::setTumbnailExtractor([](const std::string&, const std::string&) { throw std::runtime_error("none"); });
        // Takes the place of the modal loop: tells the form by its type, counts the check-in
        // forms, lets the test's callback press a button and returns the result that press left.
        // QDialog's result starts as Rejected, so a form whose callback is unset or presses
        // nothing comes back as rejected.
        odoo_interface::setConnectorDialogRunner([this](QDialog& dialog) {
            if (auto* form = dynamic_cast<ge::CheckIn_All*>(&dialog)) {
                ++checkInForms;
                if (onForm) onForm(*form);
            } else if (auto* list = dynamic_cast<ge::SaveBeforeCheckIn*>(&dialog)) {
                ++saveLists;
                if (onList) onList(*list);
            } else if (auto* options = dynamic_cast<ge::OptionsDialog*>(&dialog)) {
                if (onOptions) onOptions(*options);
            }
            return dialog.result();
        });
    }
    // The runner and the extractor are set through free functions and outlive the fixture; the
    // runner holds `this`, so it is cleared before the fixture goes, or a dialog of a later test
    // would call into a destroyed object.
    void TearDown() override {
        odoo_interface::setConnectorDialogRunner({});
        ge::setTumbnailExtractor({});
        forms.reset();
        EngineTest::TearDown();
    }
    Value holder(const std::string& code) { return erpDocument(code)->value("checked_out_by", Value()); }
    std::string inPws(const std::string& file) const { return (fs::path(pws()) / file).string(); }
    // The states are looked up by samePath and not by the key's text, since a key need not be
    // spelled like `path`. A file without a state in the answer counts as not modified.
    bool modifiedInCad(const std::string& path) {
        const Value states = app->_cadIntegration->_extentionObject->openStates({path});
        for (const auto& [key, state] : states.items())
            if (kestrova::filesystem::paths::samePath(key, path)) return state.value("modified", false);
        return false;
    }
    // The assembly changed in the CAD and left unsaved in the list; the form's decision on it
    // is `label`; the parts are checked in as they are.
    void checkInDecidingTop(const std::string& label) {
        changeInCad(inPws("top.fasm"));
        onList = [](ge::SaveBeforeCheckIn& list) {
            // Unticking and then pressing OK goes on with the file unsaved, unlike Cancel, which
            // stops the check-in; the analysis form then has to ask about it.
            list.list->item(0)->setCheckState(Qt::Unchecked);
            press(list.findChild<QDialogButtonBox*>(), QDialogButtonBox::Ok);
        };
        onForm = [label](ge::CheckIn_All& form) {
            // The label must equal an entry's text: in a combo box that is not editable,
            // setCurrentText leaves the choice alone when nothing matches.
            decision(form, "top.fasm")->setCurrentText(QString::fromStdString(label));
            press(form.buttonBox, QDialogButtonBox::Ok);
        };
        EXPECT_EQ(app->CheckInRecursive(), Value(client::S_OK));
        EXPECT_EQ(holder("D-ARM"), Value());
    }
    // The ERP's last save of each file of the assembly is the file's time now, as the ERP
    // client stamps the files it uploaded.
    void dateTheErpsSaves() {
        // To be called while the files are still as uploaded, before the change in the CAD. With a
        // file saved at 10:00:00 its ERP date is 10:00:00 too, and a save at 10:00:04 is then 4
        // seconds newer, inside the ten seconds of tolerance.
        for (const std::string file : {"top.fasm", "arm.fprt", "pin.fprt"})
            erp->lastSaves[file] = *kestrova::filesystem::fileTimeAsErp(inPws(file), {});
    }
    std::string erpFile(const std::string& code) {
        const auto& bytes = erpDocument(code)->at("content").get_binary();
        return std::string(bytes.begin(), bytes.end());
    }
    // The check-in of the assembly changed in the CAD a few seconds after the Upload, the
    // form confirmed with its defaults; answers the form's decision on the assembly.
    std::string checkInTheChangedAssembly() {
        std::string decided = "(not asked about)";
        onList = [](ge::SaveBeforeCheckIn& list) { press(list.findChild<QDialogButtonBox*>(), QDialogButtonBox::Ok); };
        // Holds a reference to the local `decided`, so it is meant to run inside the
        // CheckInRecursive call below and not after the return.
        onForm = [&](ge::CheckIn_All& form) {
            if (auto* combo = decision(form, "top.fasm")) decided = combo->currentText().toStdString();
            // Takes down each row's file in the table's order, whatever its box says. Nothing
            // empties `asIs`, so it describes one form as long as a test checks in once.
            for (int row = 0; row < form.tableWidget_check_in->rowCount(); ++row)
                asIs.push_back(
                    dynamic_cast<ge::CheckInRowBox*>(form.tableWidget_check_in->cellWidget(row, 0))->row->file_name());
            press(form.buttonBox, QDialogButtonBox::Ok);
        };
        EXPECT_EQ(app->CheckInRecursive(), Value(client::S_OK));
        for (const std::string code : {"D-TOP", "D-ARM", "D-PIN"}) EXPECT_EQ(holder(code), Value()) << code;
        return decided;
    }
    // click() runs the button's slots before it returns, so the dialog's result is set by the time
    // the runner reads it.
    static void press(QDialogButtonBox* box, QDialogButtonBox::StandardButton which) { box->button(which)->click(); }
    // The combo boxes that hold the decisions sit in column 3. A row with another widget there, or
    // none, is skipped, and a file the form does not ask about gives null.
    static ge::CheckInRowCombo* decision(ge::CheckIn_All& form, const std::string& file) {
        for (int row = 0; row < form.tableWidget_ask->rowCount(); ++row) {
            auto* combo = dynamic_cast<ge::CheckInRowCombo*>(form.tableWidget_ask->cellWidget(row, 3));
            if (combo && combo->row->file_name() == file) return combo;
        }
        return nullptr;
    }

    std::shared_ptr<RecordingCheckIns> erp;
    std::shared_ptr<odoo_interface::OdooInterfaceConnector> forms;
    std::function<void(ge::CheckIn_All&)> onForm;
    std::function<void(ge::SaveBeforeCheckIn&)> onList;
    std::function<void(ge::OptionsDialog&)> onOptions;
    int checkInForms = 0;
    int saveLists = 0;
    std::vector<std::string> asIs;  // the rows the form offered to check in as they are
};

TEST_F(EngineCheckInForms, OkWithEveryBoxTickedChecksEverythingIn) {
    onForm = [](ge::CheckIn_All& form) {
        // Tab 0 is the one with the documents to decide on; with nothing changed it has none and
        // is disabled, and the three files are all rows of the other table.
        EXPECT_FALSE(form.tabWidget->isTabEnabled(0));
        EXPECT_EQ(form.tableWidget_check_in->rowCount(), 3);
        press(form.buttonBox, QDialogButtonBox::Ok);
    };
    EXPECT_EQ(app->CheckInRecursive(), Value(client::S_OK));
    EXPECT_EQ(checkInForms, 1);
    EXPECT_EQ(saveLists, 0) << "nothing open with changes: no list";
    for (const std::string code : {"D-TOP", "D-ARM", "D-PIN"}) EXPECT_EQ(holder(code), Value()) << code;
    EXPECT_EQ(prompts->texts(client::MSG_INFO), std::vector<std::string>{"Checked-in recursively successfully"});
}

TEST_F(EngineCheckInForms, AClearedBoxKeepsItsDocumentCheckedOut) {
    onForm = [](ge::CheckIn_All& form) {
        for (int row = 0; row < form.tableWidget_check_in->rowCount(); ++row) {
            auto* box = dynamic_cast<ge::CheckInRowBox*>(form.tableWidget_check_in->cellWidget(row, 0));
            if (box->row->file_name() == "pin.fprt") box->setChecked(false);
        }
        press(form.buttonBox, QDialogButtonBox::Ok);
    };
    EXPECT_EQ(app->CheckInRecursive(), Value(client::S_OK));
    // One outer entry proves a single call to the ERP, and pin.fprt is missing from it: the
    // cleared row is left out of the request and not refused later.
    EXPECT_EQ(erp->calls, (std::vector<std::vector<std::string>>{{"top.fasm", "arm.fprt"}}));
    EXPECT_EQ(holder("D-PIN"), Value("anna"));
    EXPECT_EQ(holder("D-ARM"), Value());
}

TEST_F(EngineCheckInForms, CancelChecksInNothing) {
    onForm = [](ge::CheckIn_All& form) { press(form.buttonBox, QDialogButtonBox::Cancel); };
    EXPECT_EQ(app->CheckInRecursive(), Value(client::E_FAIL));
    EXPECT_TRUE(erp->calls.empty());
    EXPECT_EQ(holder("D-TOP"), Value("anna"));
    EXPECT_EQ(prompts->texts(client::MSG_WARNING), std::vector<std::string>{"Check-In cancelled."});
}

TEST_F(EngineCheckInForms, ChangesLeftInTheCadAreSavedAndCheckedIn) {
    const std::string top = inPws("top.fasm");
    changeInCad(top);
    onList = [&](ge::SaveBeforeCheckIn& list) {
        // A failed ASSERT leaves this lambda and not the test; no button is pressed then, so the
        // list comes back rejected and the check-in stops.
        ASSERT_EQ(list.list->count(), 1);
        EXPECT_EQ(list.list->item(0)->text(), "top.fasm");
        list.list->item(0)->setCheckState(Qt::Unchecked);  // not now: the form asks again
        press(list.findChild<QDialogButtonBox*>(), QDialogButtonBox::Ok);
    };
    onForm = [](ge::CheckIn_All& form) {
        ASSERT_NE(decision(form, "top.fasm"), nullptr);
        EXPECT_EQ(form.tabWidget->currentIndex(), 0);
        EXPECT_EQ(decision(form, "top.fasm")->currentText(), "Save and check-in");
        press(form.buttonBox, QDialogButtonBox::Ok);
    };
    EXPECT_EQ(app->CheckInRecursive(), Value(client::S_OK));
    EXPECT_EQ(saveLists, 1);
    EXPECT_FALSE(modifiedInCad(top)) << "saved before its check-in";
    for (const std::string code : {"D-TOP", "D-ARM", "D-PIN"}) EXPECT_EQ(holder(code), Value()) << code;
    EXPECT_FALSE(cad::GLOBAL_CONFIGURATION().checkInSaveWithoutAsking);
}

// Saved in the CAD by the check-in itself, within the ERP's ten seconds of its last save: the
// time alone took the file for the ERP's, checked it in unsent and the ERP kept the file
// before the change. (An ERP that keeps no digest of its files: the save tells.)
TEST_F(EngineCheckInForms, AFileTheCheckInSavesInTheCadReachesTheErpBeforeItIsCheckedIn) {
    // The dates are taken before the change, so the save that the check-in makes falls within
    // seconds of them. With the digests withheld as well, neither time nor digest can tell the
    // change.
    dateTheErpsSaves();
    erp->tellsChecksums = false;
    const std::string top = inPws("top.fasm");
    const std::string uploaded = erpFile("D-TOP");
    changeInCad(top);
    EXPECT_EQ(checkInTheChangedAssembly(), "Save and check-in");
    EXPECT_EQ(saveLists, 1);
    EXPECT_FALSE(modifiedInCad(top));
    EXPECT_NE(erpFile("D-TOP"), uploaded) << "the ERP kept the file before the change";
    EXPECT_EQ(erpFile("D-TOP"), kestrova::filesystem::readFileContent(top));
    EXPECT_EQ(asIs, (std::vector<std::string>{"arm.fprt", "pin.fprt"})) << "the unchanged parts go as they are";
}

// Saved by the user in the CAD a few seconds after the Upload, before the check-in: its content
// is not the ERP's, whatever its time says.
TEST_F(EngineCheckInForms, AFileTheUserSavedRightAfterTheUploadReachesTheErpBeforeItIsCheckedIn) {
    dateTheErpsSaves();
    const std::string top = inPws("top.fasm");
    const std::string uploaded = erpFile("D-TOP");
    changeInCad(top);
    // save() is given no path; the next check proves that it was the assembly that got saved.
    app->_cadIntegration->_extentionObject->save();
    ASSERT_FALSE(modifiedInCad(top));
    // Guards the premise of the test: with more than ten seconds between the two, the time alone
    // would give the change away and the content would not be put to the test. Digests stay on
    // here.
    ASSERT_LE(*kestrova::filesystem::fileTimeAsErp(top, {}) - erp->lastSaves["top.fasm"], std::chrono::seconds(10))
        << "within the ERP's tolerance";
    EXPECT_EQ(checkInTheChangedAssembly(), "Save and check-in");
    EXPECT_EQ(saveLists, 0) << "nothing open with changes";
    EXPECT_NE(erpFile("D-TOP"), uploaded) << "the ERP kept the file before the change";
    EXPECT_EQ(erpFile("D-TOP"), kestrova::filesystem::readFileContent(top));
    EXPECT_EQ(asIs, (std::vector<std::string>{"arm.fprt", "pin.fprt"}));
}

TEST_F(EngineCheckInForms, DiscardChecksInWithoutSaving) {
    checkInDecidingTop("Discard and check-in");
    EXPECT_EQ(holder("D-TOP"), Value());
    // The document is free in the ERP while the CAD still holds the unsaved change: discarding
    // means not sending it, not undoing it in the CAD.
    EXPECT_TRUE(modifiedInCad(inPws("top.fasm"))) << "discarded changes are not saved";
}

TEST_F(EngineCheckInForms, KeepLeavesTheDocumentCheckedOut) {
    checkInDecidingTop("Keep check-out");
    EXPECT_EQ(holder("D-TOP"), Value("anna"));
    EXPECT_TRUE(modifiedInCad(inPws("top.fasm")));
}

TEST_F(EngineCheckInForms, DontAskAgainIsStoredAndACancelledListStopsTheCheckIn) {
    const std::string top = inPws("top.fasm");
    changeInCad(top);
    onList = [](ge::SaveBeforeCheckIn& list) {
        list.dont_ask_box->setChecked(true);
        press(list.findChild<QDialogButtonBox*>(), QDialogButtonBox::Cancel);
    };
    EXPECT_EQ(app->CheckInRecursive(), Value(client::E_FAIL));
    EXPECT_EQ(checkInForms, 0);
    EXPECT_FALSE(cad::GLOBAL_CONFIGURATION().checkInSaveWithoutAsking) << "a cancelled list stores nothing";
    EXPECT_EQ(holder("D-TOP"), Value("anna"));

    // The same tick with OK is stored. The cancelled run left the assembly modified, so the list
    // opens again, which makes two in all.
    onList = [](ge::SaveBeforeCheckIn& list) {
        list.dont_ask_box->setChecked(true);
        press(list.findChild<QDialogButtonBox*>(), QDialogButtonBox::Ok);
    };
    onForm = [](ge::CheckIn_All& form) { press(form.buttonBox, QDialogButtonBox::Ok); };
    EXPECT_EQ(app->CheckInRecursive(), Value(client::S_OK));
    EXPECT_TRUE(cad::GLOBAL_CONFIGURATION().checkInSaveWithoutAsking);
    EXPECT_FALSE(modifiedInCad(top));
    EXPECT_EQ(holder("D-TOP"), Value());
    EXPECT_EQ(saveLists, 2);
}

TEST_F(EngineCheckInForms, TheOptionsCommandStoresAndAppliesWhatTheDialogChanged) {
    connector->onOptions = [this](const std::string& integration) { return forms->showOptions(integration, {}); };
    onOptions = [](ge::OptionsDialog& dialog) {
        for (auto* row : dialog.rows)
            if (row->key == "checkInSaveWithoutAsking") static_cast<QCheckBox*>(row->editor)->setChecked(true);
        dialog.accept();
    };
    app->Options();
    // The whole stored value is compared: it holds the one changed option and no entry for those
    // left at their values.
    EXPECT_EQ(client_options::load_stored(cad::GLOBAL_CONFIGURATION()), (Value{{"checkInSaveWithoutAsking", true}}));
    EXPECT_TRUE(cad::GLOBAL_CONFIGURATION().checkInSaveWithoutAsking) << "put in force at once";

    onOptions = [](ge::OptionsDialog& dialog) {
        for (auto* row : dialog.rows)
            if (row->key == "autoLogin") static_cast<QCheckBox*>(row->editor)->setChecked(false);
        dialog.reject();
    };
    app->Options();
    EXPECT_EQ(client_options::load_stored(cad::GLOBAL_CONFIGURATION()), (Value{{"checkInSaveWithoutAsking", true}}))
        << "a cancelled dialog changes nothing";
}

}  // namespace
}  // namespace kestro_plm_core::testing
