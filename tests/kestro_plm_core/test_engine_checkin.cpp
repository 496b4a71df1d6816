// The check-in command against the in-memory ERP: the plan, the form's answer, models before
// drawings, refusals, and the documents saved in the CAD first.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine_support.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/client_options.h"
#include "kestrova/filesystem/atomic_file.h"
#include "kestrova/filesystem/paths.h"

namespace kestro_plm_core::testing {
namespace {

namespace fs = std::filesystem;
namespace core = vuvidevur::core;
using common::Value;
using kestrova::filesystem::paths::isReadOnly;
using kestrova::filesystem::paths::setWritable;

// The in-memory ERP whose drawings (".fdrw") are drawings of type "2D", which records its
// check-in calls and can refuse the models'.
class DrawingFake : public vuvidevur::backends::fake::FakeBackend {
public:
    core::CheckInAnalysis analyse_check_in(const core::ErpRef& ref) override {
        auto analysis = FakeBackend::analyse_check_in(ref);
        auto isDrawing = [](const core::CheckInItem& item) { return fs::path(item.file_name).extension() == ".fdrw"; };
        for (auto* list : {&analysis.models, &analysis.info}) {
            for (auto& item : *list)
                if (isDrawing(item)) item.document_type = "2D";
        }
        std::vector<core::CheckInItem> models;
        for (auto& item : analysis.models) (isDrawing(item) ? analysis.drawings : models).push_back(item);
        analysis.models = models;
        return analysis;
    }
    void check_in(const std::vector<core::CheckInItem>& items) override {
        std::vector<std::string> names;
        for (const auto& item : items) names.push_back(item.file_name);
        calls.push_back(names);
        if (refuseModels && fs::path(items.front().file_name).extension() != ".fdrw")
            throw core::ErpServerError("The models are locked");
        FakeBackend::check_in(items);
    }
    std::vector<std::vector<std::string>> calls;
    bool refuseModels = false;
};

class EngineCheckIn : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        erp = useFake<DrawingFake>();
        start(assemblyFixture());
        saveAll();
        // The drawing of the assembly, checked out to the user, in the work space as the ERP
        // holds it.
        fs::copy_file(path("top.fdrw"), fs::path(pws()) / "top.fdrw");
        fake->add_document("D-TOP-DRW", 0, "top.fdrw", kestrova::filesystem::readFileContent(path("top.fdrw")),
                           vuvidevur::backends::fake::DRAFT, std::string("anna"));
        linkDocuments("D-TOP", {"D-ARM", "D-PIN", "D-TOP-DRW"});
        prompts->shown.clear();
        connector->onCheckIn = [](const check_in_rules::CheckInPlan& plan) { return plan; };
    }
    Value holder(const std::string& code) {
        return fake->document_record(fake->find_documents(code).front().key().get<std::int64_t>())
            ->value("checked_out_by", Value());
    }
    std::shared_ptr<DrawingFake> erp;
};

TEST_F(EngineCheckIn, ModelsAreCheckedInBeforeTheDrawingAndTheirFilesLocked) {
    EXPECT_EQ(app->CheckInRecursive(), Value(client::S_OK));
    ASSERT_EQ(erp->calls.size(), 2u);
    EXPECT_EQ(erp->calls[0], (std::vector<std::string>{"top.fasm", "arm.fprt", "pin.fprt"}));
    EXPECT_EQ(erp->calls[1], std::vector<std::string>{"top.fdrw"});
    for (const std::string code : {"D-TOP", "D-ARM", "D-PIN", "D-TOP-DRW"}) EXPECT_EQ(holder(code), Value()) << code;
    for (const std::string file : {"top.fasm", "arm.fprt", "top.fdrw"})
        EXPECT_TRUE(isReadOnly(fs::path(pws()) / file)) << file;
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].type, client::MSG_INFO);
    EXPECT_EQ(prompts->shown[0].message, "Checked-in recursively successfully");
    EXPECT_EQ(prompts->shown[0].msecs, client::NOTICE_MSECS);
}

TEST_F(EngineCheckIn, AClosedFormChecksInNothing) {
    connector->onCheckIn = nullptr;
    EXPECT_EQ(app->CheckInRecursive(), Value(client::E_FAIL));
    EXPECT_TRUE(erp->calls.empty());
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].message, "Check-In cancelled.");
    EXPECT_EQ(prompts->shown[0].msecs, client::NOTICE_MSECS);
}

TEST_F(EngineCheckIn, ARefusedModelGroupStaysCheckedOutAndTheDrawingsAreStillCheckedIn) {
    erp->refuseModels = true;
    EXPECT_EQ(app->CheckInRecursive(), Value(client::S_OK));
    ASSERT_EQ(erp->calls.size(), 2u) << "the drawings are tried after the refused models";
    EXPECT_EQ(erp->calls[1], std::vector<std::string>{"top.fdrw"});
    EXPECT_EQ(holder("D-TOP"), Value("anna"));
    EXPECT_EQ(holder("D-TOP-DRW"), Value());
    EXPECT_FALSE(isReadOnly(fs::path(pws()) / "top.fasm")) << "a refused file keeps its write permission";
    EXPECT_TRUE(isReadOnly(fs::path(pws()) / "top.fdrw"));
    ASSERT_EQ(prompts->texts(client::MSG_WARNING).size(), 1u);
    EXPECT_EQ(prompts->texts(client::MSG_WARNING)[0],
              "Check-In incomplete\nThe server refused the check-in of top.fasm, arm.fprt, pin.fprt");
    EXPECT_EQ(prompts->shown[0].msecs, 0) << "a list of failures waits for the user";
}

TEST_F(EngineCheckIn, AReadOnlyRowTheUserSkipsIsNeitherSavedNorCheckedInAndNoFailure) {
    connector->onCheckIn = [](const check_in_rules::CheckInPlan& plan) {
        check_in_rules::CheckInPlan answer = plan;
        // The part asked about, the user chose to save it first.
        auto& rows = answer["to_check_in"];
        for (auto it = rows.begin(); it != rows.end(); ++it)
            if ((*it)->file_name() == "pin.fprt") {
                answer["save_and_check_in"].push_back(*it);
                rows.erase(it);
                break;
            }
        return answer;
    };
    setWritable(fs::path(pws()) / "pin.fprt", false);
    prompts->answers = {true};
    EXPECT_EQ(app->CheckInRecursive(), Value(client::S_OK));
    EXPECT_EQ(prompts->questions,
              std::vector<std::string>{"pin.fprt is read only and cannot be saved: check in the others anyway?"});
    EXPECT_EQ(holder("D-PIN"), Value("anna"));
    EXPECT_EQ(holder("D-ARM"), Value());
    EXPECT_EQ(holder("D-TOP-DRW"), Value()) << "the drawing is checked in after the other models";
    EXPECT_TRUE(prompts->texts(client::MSG_WARNING).empty()) << "the user skipped it: nothing failed";
    ASSERT_EQ(prompts->texts(client::MSG_INFO).size(), 1u);
    EXPECT_EQ(prompts->texts(client::MSG_INFO)[0], "Checked-in recursively successfully");
}

TEST_F(EngineCheckIn, AnsweringNoAtAReadOnlyFileStopsTheRun) {
    connector->onCheckIn = [](const check_in_rules::CheckInPlan& plan) {
        // The drawing to be saved first; the models checked in as they are.
        check_in_rules::CheckInPlan answer = plan;
        auto& rows = answer["to_check_in"];
        answer["save_and_check_in"].push_back(rows.front());
        rows.erase(rows.begin());
        return answer;
    };
    setWritable(fs::path(pws()) / "top.fdrw", false);
    EXPECT_EQ(app->CheckInRecursive(), Value(client::S_OK));
    EXPECT_EQ(holder("D-TOP"), Value()) << "what was checked in before the stop stays checked in";
    EXPECT_EQ(holder("D-TOP-DRW"), Value("anna"));
    ASSERT_EQ(prompts->texts(client::MSG_WARNING).size(), 1u);
    EXPECT_EQ(prompts->texts(client::MSG_WARNING)[0], "Check-In incomplete\nCheck-in stopped by the user");
}

TEST_F(EngineCheckIn, ADocumentChangedHereWithoutACheckOutStopsTheCheckIn) {
    fake->document_record(fake->find_documents("D-PIN").front().key().get<std::int64_t>())
        ->
        operator[]("checked_out_by") = "bob";
    EXPECT_EQ(app->CheckInRecursive(), Value(client::E_FAIL));
    EXPECT_TRUE(erp->calls.empty());
    ASSERT_EQ(prompts->texts(client::MSG_WARNING).size(), 1u);
    EXPECT_EQ(
        prompts->texts(client::MSG_WARNING)[0],
        "Check-in stopped: these documents are not checked out by you but were changed here:\npin.fprt (writable)\n"
        "Check them out to keep the changes in Odoo.");
}

TEST_F(EngineCheckIn, AFileWithoutADocumentCodeAsksNothingOfTheErp) {
    app->_cadIntegration->_extentionObject->setAllPropertyValue(Value::object(), Value{{"odoo_document_code", ""}});
    EXPECT_EQ(app->CheckInRecursive(), Value(client::E_FAIL));
    // The words, then which step writes the document a check-in needs.
    ASSERT_EQ(prompts->texts(client::MSG_ERROR).size(), 1u);
    EXPECT_EQ(prompts->texts(client::MSG_ERROR)[0].rfind("Missing document information on the document\n\n", 0), 0u);
    EXPECT_NE(prompts->texts(client::MSG_ERROR)[0].find("offers to save the file into Odoo first"),
              std::string::npos);
    EXPECT_TRUE(connector->dialogs.empty());
}

TEST_F(EngineCheckIn, OpenDocumentsWithChangesAreSavedFirstWhenTheUserSaysSo) {
    changeInCad(fs::path(pws()) / "top.fasm");
    // The form's default for a file asked about: save it into the ERP, then check it in.
    connector->onCheckIn = [](const check_in_rules::CheckInPlan& plan) {
        check_in_rules::CheckInPlan answer = plan;
        answer["save_and_check_in"] = plan["to_ask"];
        return answer;
    };
    std::vector<std::pair<std::string, bool>> listed;
    connector->onSaveBeforeCheckIn = [&](const std::vector<std::pair<std::string, bool>>& entries) {
        listed = entries;
        std::vector<std::string> ticked;
        for (const auto& [path, readOnly] : entries)
            if (!readOnly) ticked.push_back(path);
        return std::optional<std::pair<std::vector<std::string>, bool>>({ticked, true});
    };
    EXPECT_EQ(app->CheckInRecursive(), Value(client::S_OK));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(kestrova::filesystem::paths::samePath(listed[0].first, (fs::path(pws()) / "top.fasm").string()));
    EXPECT_FALSE(listed[0].second);
    EXPECT_TRUE(cad::GLOBAL_CONFIGURATION().checkInSaveWithoutAsking) << "the don't-ask-again box is in force at once";
    EXPECT_EQ(client_options::load_stored(cad::GLOBAL_CONFIGURATION()).value("checkInSaveWithoutAsking", Value()),
              true);
    EXPECT_EQ(holder("D-TOP"), Value());
    const auto& held = erpDocument("D-TOP")->at("content").get_binary();
    EXPECT_EQ(std::string(held.begin(), held.end()), kestrova::filesystem::readFileContent(fs::path(pws()) / "top.fasm"))
        << "the file saved in the CAD did not reach the ERP";
}

TEST_F(EngineCheckIn, ADocumentTheCadLeavesUnsavedStopsTheCheckIn) {
    const std::string top = (fs::path(pws()) / "top.fasm").string();
    changeInCad(top);
    cad->model().store().find(top)->data["saveKeepsChanges"] = true;
    cad::GLOBAL_CONFIGURATION().checkInSaveWithoutAsking = true;
    EXPECT_EQ(app->CheckInRecursive(), Value(client::E_FAIL));
    EXPECT_TRUE(erp->calls.empty()) << "nothing is checked in";
    EXPECT_EQ(prompts->texts(client::MSG_WARNING),
              std::vector<std::string>{"top.fasm could not be saved: check-in stopped.\nthe CAD still holds changes "
                                       "not saved"});
    EXPECT_EQ(holder("D-TOP"), Value("anna"));
}

TEST_F(EngineCheckIn, CancellingTheListOfDocumentsToSaveStopsTheCheckIn) {
    changeInCad(fs::path(pws()) / "top.fasm");
    EXPECT_EQ(app->CheckInRecursive(), Value(client::E_FAIL));
    EXPECT_TRUE(erp->calls.empty());
    EXPECT_EQ(prompts->texts(client::MSG_WARNING), std::vector<std::string>{"Check-In cancelled."});
}

TEST_F(EngineCheckIn, ACheckInStartedFromADrawingWaitsForItsModels) {
    linkDocuments("D-TOP-DRW", {"D-TOP"});
    app->_cadIntegration->_extentionObject->open((fs::path(pws()) / "top.fdrw").string());
    EXPECT_EQ(app->CheckInRecursive(), Value(client::E_FAIL));
    EXPECT_TRUE(erp->calls.empty());
    ASSERT_EQ(prompts->texts(client::MSG_WARNING).size(), 1u);
    EXPECT_EQ(prompts->texts(client::MSG_WARNING)[0],
              "Check in the models before the drawing top.fdrw:\ntop.fasm\narm.fprt\npin.fprt");
}

}  // namespace
}  // namespace kestro_plm_core::testing
