// A document command started from a drawing that Odoo holds no document of (as the save form's
// Upload leaves it) offers to save the drawing and the files it uses into Odoo first. A drawing's
// save writes its models one level only: an assembly it shows came into Odoo as a document with
// no bill and without the parts it places, and the model's own check-in later took that for the
// whole when its file was as old as Odoo's save. On the simulated SolidWorks, Solid Edge and
// Inventor with the in-memory ERP: once the offer is agreed to, every model the save brought into
// Odoo stands there with what it uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sim_cad_engine.h"
#include "kestro_cad_inventor/package.h"
#include "kestro_cad_solidedge/package.h"
#include "kestro_cad_solidworks/package.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/engine_support.h"
#include "sim/cad/inventor/inventor.h"
#include "sim/cad/model.h"
#include "sim/cad/solidedge/solidedge.h"
#include "sim/cad/solidworks/solidworks.h"
#include "tessarix/cad_utils.h"
#include "tessarix/com/runtime.h"
#include "tessarix/com/simulated.h"
#include "tessarix/utils.h"

// Named: the unity build joins this file with others that have files of their own per CAD.
namespace drawing_saved_first {

using common::Value;
namespace cad = kestro_plm_core::cad;
namespace client = kestro_plm_core::client;
namespace fs = std::filesystem;
namespace core = vuvidevur::core;

// The files of one CAD: a drawing of two sheets, the assembly (the bracket once, the pin twice)
// on the first and the bracket on the second.
struct CadFiles {
    const char* name;
    const char* drawing;
    const char* assembly;
    const char* bracket;
    const char* pin;
};
const CadFiles SOLIDWORKS{"solidworks", "sub.SLDDRW", "sub.SLDASM", "bracket.SLDPRT", "pin.SLDPRT"};
const CadFiles SOLIDEDGE{"solidedge", "sub.dft", "sub.asm", "bracket.par", "pin.par"};
const CadFiles INVENTOR{"inventor", "sub.idw", "sub.iam", "bracket.ipt", "pin.ipt"};
void PrintTo(const CadFiles& files, std::ostream* out) { *out << files.name; }

// A file with the product code and name its CAD's template reads, and its document's code.
Value cadFile(const CadFiles& files, const std::string& path, const std::string& code, const std::string& name) {
    Value own{{"odoo_product_code", code}, {"odoo_document_code", "D-" + code}, {"odoo_document_revision", 0}};
    const std::string cadName = files.name;
    Value file{{"path", path}};
    if (cadName == "inventor") {
        file["propertySets"] = Value{{"Design Tracking Properties", {{"Part Number", code}, {"Stock Number", name}}},
                                     {"Inventor User Defined Properties", own}};
    } else if (cadName == "solidedge") {
        file["propertySets"] = Value{{"SummaryInformation", {{"Title", name}, {"Subject", code}}}, {"Custom", own}};
    } else {
        own["default_code"] = code;
        own["product_name"] = name;
        file["propertySets"] = Value{{"Custom", own}};
    }
    return file;
}

Value fixture(const CadFiles& files) {
    Value drawing = cadFile(files, files.drawing, "SUB-D", "Cover drawing");
    drawing["open"] = true;
    drawing["active"] = true;
    drawing["references"] = Value::array({files.assembly, files.bracket});
    const auto sheet = [](int number, const char* model) {
        return Value{{"name", "Sheet" + std::to_string(number)},
                     {"views", Value::array({Value{{"name", "Drawing View" + std::to_string(number)}, {"model", model}}})}};
    };
    const Value sheets = Value::array({sheet(1, files.assembly), sheet(2, files.bracket)});
    if (files.name == std::string("solidworks")) drawing["data"] = Value{{"views", sheets}};
    if (files.name == std::string("solidedge")) drawing["data"] = Value{{"sheets", sheets}};
    Value assembly = cadFile(files, files.assembly, "SUB", "Cover unit");
    const std::string sep = files.name == std::string("solidworks") ? "-" : ":";
    assembly["occurrences"] = Value::array();
    for (const auto& [file, count] : {std::pair{files.bracket, 1}, std::pair{files.pin, 2}})
        for (int i = 1; i <= count; ++i)
            assembly["occurrences"].push_back(
                Value{{"name", fs::path(file).stem().string() + sep + std::to_string(i)}, {"document", file}});
    return Value{{"documents", Value::array({drawing, assembly, cadFile(files, files.bracket, "BRK", "Bracket"),
                                             cadFile(files, files.pin, "PIN", "Pin")})}};
}

// The in-memory ERP stopping one save, the `stopped`-th of the test (1 the first), after it made
// the products and documents, before the bills and the links, as a server going away midway.
class StopsOneSave : public vuvidevur::backends::fake::FakeBackend {
public:
    core::SaveResult save(const Value& structure, core::Progress* progress = nullptr) override {
        if (++saves != stopped) return FakeBackend::save(structure, progress);
        Value documentsOnly = structure;
        documentsOnly["relations"] = Value::object();
        FakeBackend::save(documentsOnly, progress);
        throw core::ErpServerError("The server went away");
    }
    int saves = 0;
    int stopped = 0;
};

class DrawingSavedFirst : public kestro_app_larkspan::testing::SimCadEngineTest,
                          public ::testing::WithParamInterface<CadFiles> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        erp_ = useFake<StopsOneSave>();
        startCad(GetParam().name, cadFixture());
    }
    virtual Value cadFixture() const { return fixture(GetParam()); }
    const CadFiles& files() const { return GetParam(); }

    std::shared_ptr<StopsOneSave> erp_;
};

// Check in from the drawing, the offer agreed to: the assembly the drawing shows is saved with
// the parts it places (their documents, checked out to the designer) and its bill, the CAD is
// left with nothing unsaved, and the drawing is the active file again for the check-in's next
// step.
TEST_P(DrawingSavedFirst, TheAssemblyADrawingShowsIsSavedWithWhatItUses) {
    prompts->answers = {true};
    app->CheckInRecursive();
    ASSERT_EQ(prompts->questions.size(), 1u);
    EXPECT_EQ(prompts->questions[0].rfind(std::string(files().drawing) + " has no document in Odoo yet", 0), 0u)
        << prompts->questions[0];
    ASSERT_TRUE(prompts->texts(client::MSG_ERROR).empty()) << prompts->texts(client::MSG_ERROR)[0];

    for (const char* file : {files().drawing, files().assembly, files().bracket, files().pin}) {
        const Value* document = erpDocumentOf(file);
        ASSERT_TRUE(document) << file << " has no document in the ERP";
        EXPECT_EQ(document->value("checked_out_by", Value()), "anna") << file;
    }
    EXPECT_EQ(billOf("SUB"), (std::vector<std::string>{"BRK", "PIN"})) << "the assembly's bill";
    for (const char* file : {files().drawing, files().assembly, files().bracket, files().pin})
        EXPECT_FALSE(heldUnsaved(inPws(file))) << file << " is left changed in the CAD";
    EXPECT_EQ(fs::path(adapter().activeFileName().get<std::string>()).filename(), files().drawing);
}

// The ERP stops the assembly's own save, the drawing's saved before it: the assembly stands in
// Odoo without its bill, and its next Check in, from the assembly, offers to save it again whole
// rather than checking in what Odoo holds.
TEST_P(DrawingSavedFirst, AnAssemblyWhoseSaveStoppedIsSavedWholeByItsNextCheckIn) {
    erp_->stopped = 2;
    prompts->answers = {true};
    app->CheckInRecursive();
    ASSERT_TRUE(erpDocumentOf(files().drawing)) << "the drawing's save went through";
    ASSERT_TRUE(erpDocumentOf(files().assembly));
    ASSERT_TRUE(billOf("SUB").empty()) << "the assembly's save stopped before its bill";
    EXPECT_EQ(fs::path(adapter().activeFileName().get<std::string>()).filename(), files().drawing);

    adapter().setActiveDocument(inPws(files().assembly));
    prompts->questions.clear();
    prompts->answers = {true};
    connector->onCheckIn = [](const kestro_plm_core::check_in_rules::CheckInPlan& plan) {
        return std::optional<kestro_plm_core::check_in_rules::CheckInPlan>(plan);
    };
    app->CheckInRecursive();
    ASSERT_FALSE(prompts->questions.empty());
    EXPECT_EQ(prompts->questions[0].rfind("Odoo holds the document of " + std::string(files().assembly) +
                                              " checked out to you, but its last save into Odoo stopped",
                                          0),
              0u)
        << prompts->questions[0];
    EXPECT_EQ(billOf("SUB"), (std::vector<std::string>{"BRK", "PIN"}));
    EXPECT_EQ(erpDocumentOf(files().assembly)->value("checked_out_by", Value()), Value()) << "then checked in";
}

// A drawing of one part that carries the part's codes, as a CAD gives both files their file
// name as their number: the two files share one document code and revision, "D-FLAT" 0.
class DrawingOfItsPartsCode : public DrawingSavedFirst {
protected:
    Value cadFixture() const override {
        const CadFiles& cad = GetParam();
        Value drawing = cadFile(cad, cad.drawing, "FLAT", "Flat plate");
        drawing["open"] = true;
        drawing["active"] = true;
        drawing["references"] = Value::array({cad.bracket});
        const Value sheets = Value::array({Value{
            {"name", "Sheet1"}, {"views", Value::array({Value{{"name", "Drawing View1"}, {"model", cad.bracket}}})}}});
        if (cad.name == std::string("solidworks")) drawing["data"] = Value{{"views", sheets}};
        if (cad.name == std::string("solidedge")) drawing["data"] = Value{{"sheets", sheets}};
        Value part = cadFile(cad, cad.bracket, "FLAT", "Flat plate");
        part["open"] = true;
        return Value{{"documents", Value::array({drawing, part})}};
    }
    // The part saved into Odoo and checked in from itself, its check-in form taken as it comes
    // (counted in checkInForms), then the drawing made the active file again.
    void checkInThePartFirst() {
        adapter().setActiveDocument(inPws(files().bracket));
        prompts->answers = {true};
        connector->onCheckIn = [this](const kestro_plm_core::check_in_rules::CheckInPlan& plan) {
            ++checkInForms;
            return std::optional<kestro_plm_core::check_in_rules::CheckInPlan>(plan);
        };
        app->CheckInRecursive();
        ASSERT_TRUE(prompts->texts(client::MSG_ERROR).empty()) << prompts->texts(client::MSG_ERROR)[0];
        ASSERT_TRUE(erpDocumentOf(files().bracket)) << "the part's save and check-in went through";
        ASSERT_EQ(fake->documents().size(), 1u);
        adapter().setActiveDocument(inPws(files().drawing));
    }
    int checkInForms = 0;
    // The error told, failing the test when there is none.
    std::string toldError() {
        const auto errors = prompts->texts(client::MSG_ERROR);
        EXPECT_EQ(errors.size(), 1u);
        return errors.empty() ? std::string() : errors.back();
    }
};

// Check in from the drawing, the offer to save it first agreed to: the save stops before Odoo
// gets anything, and says which files share which code, that nothing was written and what to do.
// Odoo made one document of both, the part's file written over the drawing's, and said nothing.
TEST_P(DrawingOfItsPartsCode, TheSaveStopsBeforeOneFileIsWrittenOverTheOther) {
    prompts->answers = {true};
    app->CheckInRecursive();
    ASSERT_EQ(prompts->questions.size(), 1u) << "the offer to save first";
    const std::string error = toldError();
    for (const std::string& words :
         {std::string(files().drawing) + " and " + files().bracket + " share one document code and revision (D-FLAT, "
                                                                    "revision 0)",
          std::string("Nothing was written"), std::string("give one of them a document code of its own in the CAD")})
        EXPECT_NE(error.find(words), std::string::npos) << words << "\nnot in: " << error;
    EXPECT_TRUE(fake->documents().empty()) << "a document was written into Odoo";
    EXPECT_TRUE(fake->find_products("FLAT").empty()) << "a product was written into Odoo";
}

// The part checked in first, then the drawing: Odoo finds the part's document by the drawing's
// code, and the check-in says why the drawing cannot be checked in instead of listing the part
// alone with its OK greyed. The part's document keeps the part's file.
TEST_P(DrawingOfItsPartsCode, TheDrawingsCheckInSaysTheCodeIsAnotherFilesDocument) {
    checkInThePartFirst();
    if (HasFatalFailure()) return;
    prompts->questions.clear();
    prompts->answers.clear();
    checkInForms = 0;
    app->CheckInRecursive();
    const std::string error = toldError();
    for (const std::string& words :
         {std::string(files().drawing) + " cannot be checked in", std::string("(D-FLAT, revision 0)"),
          std::string("is ") + files().bracket + ", another file", std::string("Nothing was checked in"),
          std::string("Give ") + files().drawing + " a document code of its own in the CAD"})
        EXPECT_NE(error.find(words), std::string::npos) << words << "\nnot in: " << error;
    EXPECT_EQ(checkInForms, 0) << "the check-in form was shown";
    EXPECT_TRUE(prompts->questions.empty());
    ASSERT_EQ(fake->documents().size(), 1u);
    EXPECT_TRUE(erpDocumentOf(files().bracket)) << "the part's document keeps the part's file";
}

// The part checked in first, then each document command from the drawing: Odoo finds the part's
// document by the drawing's code, and each says, as the check-in does, that the code is another
// file's document, asks nothing and shows nothing. Check out took the part's document for the
// drawing's, Open related offered the part's related documents, Workflow showed the part's
// document, New revision weighed the part's document for revising.
TEST_P(DrawingOfItsPartsCode, TheDrawingsDocumentCommandsSayTheCodeIsAnotherFilesDocument) {
    checkInThePartFirst();
    if (HasFatalFailure()) return;

    struct Command {
        const char* name;
        std::function<void()> run;
        std::string cannot;   // what cannot be done, after or before the drawing's name
        std::string nothing;  // what was not done
    };
    const std::string drawing = files().drawing;
    const std::vector<Command> commands{
        {"Check out", [&] { app->CheckOutRecursive(); }, drawing + " cannot be checked out", "Nothing was checked out"},
        {"Open related", [&] { app->OpenRelatedDocs(); }, "The documents related to " + drawing + " cannot be opened",
         "Nothing was opened"},
        {"Workflow", [&] { app->Workflow(); }, "The workflow of " + drawing + " cannot be shown", "Nothing was changed"},
        {"New revision", [&] { app->NewRevision(); }, "No new revision of " + drawing + " can be made",
         "Nothing was revised"},
    };
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        prompts->shown.clear();
        prompts->questions.clear();
        prompts->answers = {true, true, true};
        connector->dialogs.clear();
        command.run();
        const std::string error = toldError();
        for (const std::string& words :
             {command.cannot, std::string("(D-FLAT, revision 0)"), std::string("is ") + files().bracket + ", another file",
              command.nothing, "Give " + drawing + " a document code of its own in the CAD"})
            EXPECT_NE(error.find(words), std::string::npos) << words << "\nnot in: " << error;
        EXPECT_TRUE(prompts->questions.empty()) << prompts->questions.front();
        EXPECT_TRUE(connector->dialogs.empty()) << connector->dialogs.front().first;
        ASSERT_EQ(fake->documents().size(), 1u) << "a document was made";
        const Value* part = erpDocumentOf(files().bracket);
        ASSERT_TRUE(part) << "the part's document keeps the part's file";
        EXPECT_EQ(part->value("checked_out_by", Value()), Value()) << "the part's document was checked out";
    }
}

std::string caseName(const ::testing::TestParamInfo<CadFiles>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Cads, DrawingSavedFirst, ::testing::Values(SOLIDWORKS, SOLIDEDGE, INVENTOR), caseName);
INSTANTIATE_TEST_SUITE_P(Cads, DrawingOfItsPartsCode, ::testing::Values(SOLIDWORKS, SOLIDEDGE, INVENTOR), caseName);

}  // namespace drawing_saved_first
