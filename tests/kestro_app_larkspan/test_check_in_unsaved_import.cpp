// A check-in right after Search for Import placed a part in the checked-out assembly, the CAD
// holding that change unsaved, on the simulated Inventor and Solid Edge with the in-memory ERP:
// the check-in offers the assembly's save, and the file it checks in holds the part placed, as
// do the ERP's document and bill. Before the CADs told which documents hold changes not saved,
// the old file was checked in and made read-only under the unsaved import.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "sim_cad_engine.h"
#include "kestro_cad_inventor/package.h"
#include "kestro_cad_solidedge/package.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/engine_support.h"
#include "kestrova/filesystem/atomic_file.h"
#include "kestrova/filesystem/file_times.h"
#include "kestrova/filesystem/paths.h"
#include "sim/cad/model.h"
#include "sim/cad/inventor/inventor.h"
#include "sim/cad/solidedge/solidedge.h"
#include "tessarix/cad_utils.h"
#include "tessarix/com/runtime.h"
#include "tessarix/com/simulated.h"
#include "tessarix/utils.h"

namespace {

using common::Value;
namespace cad = kestro_plm_core::cad;
namespace client = kestro_plm_core::client;
namespace fs = std::filesystem;
namespace core = vuvidevur::core;

// The files of one CAD: the assembly, its one part, and the part Search for Import places.
struct CadFiles {
    const char* name;
    const char* top;
    const char* part;
    const char* imported;
};
const CadFiles INVENTOR{"inventor", "top.iam", "arm.ipt", "pin.ipt"};
const CadFiles SOLIDEDGE{"solidedge", "top.asm", "arm.par", "pin.par"};
void PrintTo(const CadFiles& files, std::ostream* out) { *out << files.name; }

// A file of the CAD with the product code and name its template reads, and its document's code.
Value cadFile(const CadFiles& files, const std::string& path, const std::string& code, const std::string& name) {
    const Value own{{"odoo_product_code", code}, {"odoo_document_code", "D-" + code}, {"odoo_document_revision", 0}};
    Value sets = files.name == std::string("inventor")
                     ? Value{{"Design Tracking Properties", {{"Part Number", code}, {"Stock Number", name}}},
                             {"Inventor User Defined Properties", own}}
                     : Value{{"SummaryInformation", {{"Title", name}, {"Subject", code}}}, {"Custom", own}};
    return Value{{"path", path}, {"propertySets", sets}};
}

Value fixture(const CadFiles& files) {
    Value top = cadFile(files, files.top, "TOP", "Top");
    top["open"] = true;
    top["active"] = true;
    top["occurrences"] = Value::array({Value{{"name", std::string(files.part) + ":1"}, {"document", files.part}}});
    return Value{{"documents", Value::array({top, cadFile(files, files.part, "ARM", "Arm"),
                                             cadFile(files, files.imported, "PIN", "Pin")})}};
}

// The parameter: the CAD, and whether the list of documents to save before the check-in keeps
// the assembly ticked (the CAD saves it there) or the designer clears it (the check-in form
// asks again, and its save carries the file into the ERP).
class CheckInAfterAnImport : public kestro_app_larkspan::testing::SimCadEngineTest,
                             public ::testing::WithParamInterface<std::tuple<CadFiles, bool>> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        startCad(files().name, fixture(files()));
    }
    const CadFiles& files() const { return std::get<0>(GetParam()); }
    // The names of the files the assembly's saved file places.
    std::vector<std::string> placedOnDisk() const {
        std::ifstream in(inPws(files().top));
        const Value saved = Value::parse(in);
        std::vector<std::string> out;
        for (const auto& o : saved.value("occurrences", Value::array()))
            out.push_back(fs::path(o.value("document", std::string())).filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_P(CheckInAfterAnImport, OffersTheSaveTheCadHasNotMadeAndChecksInTheFileWithThePartPlaced) {
    const bool ticked = std::get<1>(GetParam());
    const std::string top = inPws(files().top);
    // Uploaded and saved as documents checked out to the designer, the save form confirmed; the
    // CAD holds nothing unsaved.
    connector->onSave = [](kestro_plm_core::model_object::Structure&) { return Value(true); };
    ASSERT_EQ(app->Save(), Value(client::S_OK));
    ASSERT_TRUE(prompts->texts(client::MSG_ERROR).empty()) << prompts->texts(client::MSG_ERROR)[0];
    ASSERT_EQ(billOf("TOP"), std::vector<std::string>{"ARM"});
    // The in-memory ERP keeps no tree of documents of its own: the assembly's holds its part's,
    // as Odoo's save makes it.
    linkDocuments("D-TOP", {"D-ARM"});
    ASSERT_FALSE(heldUnsaved(top));
    // Search for Import places the part; the CAD holds the assembly changed, not saved.
    adapter().import_document(inPws(files().imported));
    ASSERT_TRUE(heldUnsaved(top));

    std::vector<std::string> listed;
    connector->onSaveBeforeCheckIn = [&](const std::vector<std::pair<std::string, bool>>& entries) {
        std::vector<std::string> chosen;
        for (const auto& [path, readOnly] : entries) {
            listed.push_back(fs::path(path).filename().string());
            if (ticked && !readOnly) chosen.push_back(path);
        }
        return std::optional<std::pair<std::vector<std::string>, bool>>({chosen, false});
    };
    std::vector<std::string> asked;  // the form's rows asked about: file and message
    connector->onCheckIn = [&](const kestro_plm_core::check_in_rules::CheckInPlan& plan) {
        auto answer = plan;
        for (const auto& row : plan["to_ask"]) asked.push_back(row->file_name() + ": " + row->message);
        answer["save_and_check_in"] = plan["to_ask"];
        answer["to_ask"].clear();
        return std::optional<kestro_plm_core::check_in_rules::CheckInPlan>(answer);
    };
    EXPECT_EQ(app->CheckInRecursive(), Value(client::S_OK));
    EXPECT_TRUE(prompts->texts(client::MSG_ERROR).empty()) << prompts->texts(client::MSG_ERROR)[0];
    EXPECT_TRUE(prompts->texts(client::MSG_WARNING).empty()) << prompts->texts(client::MSG_WARNING)[0];

    EXPECT_EQ(listed, std::vector<std::string>{files().top}) << "the save the CAD has not made is offered";
    const std::string word = ticked ? "is in checkout by you but is not updated" : "has changes not saved in the CAD";
    EXPECT_EQ(asked, std::vector<std::string>{std::string(files().top) + ": Document '" + files().top + "' " + word +
                                              ". Select the option to do."});

    std::vector<std::string> placed{files().part, files().imported};
    std::sort(placed.begin(), placed.end());
    EXPECT_EQ(placedOnDisk(), placed) << "the file checked in holds the part placed";
    EXPECT_FALSE(heldUnsaved(top)) << "nothing left unsaved in the CAD";
    EXPECT_FALSE(kestrova::filesystem::isWritable(top));
    EXPECT_EQ(billOf("TOP"), (std::vector<std::string>{"ARM", "PIN"}));
    const Value* topDocument = erpDocumentOf(files().top);
    ASSERT_TRUE(topDocument);
    EXPECT_TRUE(erpDocumentOf(files().imported)) << "the save made the placed part's document";
    for (const char* file : {files().top, files().part})
        EXPECT_EQ(erpDocumentOf(file)->value("checked_out_by", Value()), Value()) << file << " is checked in";
    const auto& held = topDocument->at("content").get_binary();
    EXPECT_EQ(std::string(held.begin(), held.end()), kestrova::filesystem::readFileContent(top))
        << "Odoo holds the file with the part placed";
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<CadFiles, bool>>& info) {
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "SavedFromTheList" : "SavedFromTheForm");
}

INSTANTIATE_TEST_SUITE_P(Cads, CheckInAfterAnImport,
                         ::testing::Combine(::testing::Values(INVENTOR, SOLIDEDGE), ::testing::Bool()), caseName);

}  // namespace
