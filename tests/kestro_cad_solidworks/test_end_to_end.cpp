// The whole road through the CAD layer's facade and bridge against the simulated SolidWorks:
// the package passes the contract and registers as "solidworks", the facade attaches through
// the running-object table, reads the active document and its assembly, writes and saves,
// opens, closes and exports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kestro_cad_solidworks/package.h"
#include "kestrova/progress/progress.h"
#include "sim/cad/solidworks/clients.h"
#include "solidworks_test_support.h"
#include "tessarix/application/application.h"
#include "tessarix/cad_utils.h"
#include "tessarix/contract.h"
#include "tessarix/dispatch.h"
#include "tessarix/errors.h"

using namespace solidworks_testing;
using tessarix::application::Application;
namespace fs = std::filesystem;

namespace {

class SolidWorksRoad : public SolidWorksTest {
protected:
    void SetUp() override {
        SolidWorksTest::SetUp();
        tessarix::utils::setDispatchWait(std::chrono::milliseconds(0));
        tessarix::cadUtils::clearRegistry();
        tessarix::cadUtils::load({{"solidworks", kestro_cad_solidworks::package()}});
    }
    void TearDown() override {
        tessarix::cadUtils::clearRegistry();
        SolidWorksTest::TearDown();
    }
};

}  // namespace

TEST_F(SolidWorksRoad, PackagePassesTheContractAndRegisters) {
    const auto package = kestro_cad_solidworks::package();
    EXPECT_TRUE(tessarix::contract::missing("solidworks", package, package.loadLayer()).empty());
    EXPECT_EQ(tessarix::cadUtils::SUPPORTED_CAD().count("solidworks"), 1u);
}

TEST_F(SolidWorksRoad, ReadWriteSaveThroughTheFacade) {
    Application app(CadObject(), "SolidWorks", false, true);
    EXPECT_EQ(model_->launches(), 1) << "attached to the running program";
    EXPECT_EQ(runtime_->creations("SldWorks.Application"), 0) << "no second instance started";
    EXPECT_EQ(app.getActiveFileName(), path("top.SLDASM"));
    EXPECT_EQ(app.hasActiveDocument(), true);
    EXPECT_EQ(app.is2D(), false);
    EXPECT_EQ(app.getAllExtentions(), Value::parse(R"({"drawing": [".SLDDRW"], "assembly": [".SLDASM"], "part": [".SLDPRT"], "open_exte": []})"));

    const Value tuple = app.readActiveDocumentProperties();
    ASSERT_EQ(tuple.size(), 12u);
    EXPECT_EQ(pairValue(tuple[1], "PartNumber"), "0042");
    EXPECT_EQ(tuple[3], "Default");
    EXPECT_EQ(tuple[4], Value::array({"Default", "Long"}));
    EXPECT_EQ(tuple[5], path("top.SLDASM"));

    int steps = 0;
    app.setProgress(std::make_shared<kestrova::progress::CallbackReporter>(
        [&](const std::string& message, std::optional<long long>, std::optional<long long>) { steps += message.rfind("Reading ", 0) == 0; }));
    const Value node = app.readAssemlblyStructure();
    EXPECT_EQ(steps, 15) << "each occurrence whose document is read or counted, the sub-assemblies' too";
    ASSERT_EQ(node.size(), 2u);
    EXPECT_EQ(node[1].size(), 11u);

    // Written into the active document, saved: the file has it.
    app.SetSelectPropertyValues(Value::object(), Value::parse(R"({"Description": "New frame", "Coating": "zinc"})"));
    EXPECT_EQ(app.hasToBeSaved(), true);
    app.saveActiveFile();
    EXPECT_EQ(app.hasToBeSaved(), false);
    EXPECT_EQ(saved("top.SLDASM")["propertySets"]["Custom"]["Coating"], "zinc");

    // A file that is not open: opened hidden, written, saved, closed; the open set unchanged.
    const auto before = openPaths();
    app.writeDocumentConfigurationProperty(path("sheet/bracket.SLDPRT"), Value::object(), Value::parse(R"({"Material": "S235"})"));
    EXPECT_EQ(saved("sheet/bracket.SLDPRT")["propertySets"]["Custom"]["Material"], "S235");
    EXPECT_EQ(app.readDocumentPropertiesByPath(path("sheet/bracket.SLDPRT"), "", false)["Material"], "S235");
    EXPECT_EQ(openPaths(), before);
    EXPECT_EQ(app.getActiveFileName(), path("top.SLDASM"));
}

TEST_F(SolidWorksRoad, OpenSaveAsCloseExportThroughTheFacade) {
    Application app(CadObject(), "solidworks", false, true);
    // Open shows and activates; a missing file answers false.
    EXPECT_EQ(app.openFile(path("sheet/bracket.SLDPRT")), true);
    EXPECT_EQ(app.getActiveFileName(), path("sheet/bracket.SLDPRT"));
    EXPECT_EQ(app.openFile(path("parts/none.SLDPRT")), false);
    // Flat pattern: written; a failed export keeps the earlier one.
    const std::string dxf = path("out/bracket.dxf");
    fs::create_directories(path("out"));
    EXPECT_EQ(app.exportFlatPattern(dxf), dxf);
    EXPECT_TRUE(fs::exists(dxf));
    app.openFile(path("parts/plate.SLDPRT"));
    EXPECT_THROW(app.exportFlatPattern(dxf), std::exception) << "no sheet metal";
    EXPECT_TRUE(fs::exists(dxf)) << "the earlier export is kept";
    // Save as a copy: the document stays where it is; to its own path by another spelling: a plain save.
    EXPECT_EQ(app.saveAs(path("out/plate-copy.SLDPRT"), true), true);
    EXPECT_TRUE(fs::exists(path("out/plate-copy.SLDPRT")));
    EXPECT_EQ(app.getActiveFileName(), path("parts/plate.SLDPRT"));
    const std::string upper = path("parts/PLATE.SLDPRT");
    app.saveAs(upper, true);
    EXPECT_FALSE(fs::exists(upper)) << "the same file by the path rule: saved in place, no second file";
    // Save as, moving the document.
    app.saveAs(path("out/plate-moved.SLDPRT"), false);
    EXPECT_EQ(app.getActiveFileName(), path("out/plate-moved.SLDPRT"));
    // Open states, and a document with changes is not closed.
    const Value states = app.getOpenStates({Value(path("top.SLDASM")), Value(path("parts/none.SLDPRT"))});
    // The assembly that uses the part followed it to its new name: a change it has not saved.
    EXPECT_EQ(states[path("top.SLDASM")], Value::parse(R"({"open": true, "modified": true})"));
    EXPECT_EQ(states[path("parts/none.SLDPRT")], Value::parse(R"({"open": false, "modified": false})"));
    app.activate(path("top.SLDASM"));
    app.SetSelectPropertyValues(Value::object(), Value::parse(R"({"Note": "unsaved"})"));
    EXPECT_THROW(app.closeDocument(path("top.SLDASM")), std::exception);
    EXPECT_NE(openDocument("top.SLDASM"), nullptr) << "a document with changes is not closed";
    EXPECT_THROW(app.closeAllDocument(), std::exception);
    EXPECT_NE(openDocument("top.SLDASM"), nullptr);
    app.saveActiveFile();
    app.closeDocument(path("top.SLDASM"));
    EXPECT_EQ(openDocument("top.SLDASM"), nullptr);
}

TEST_F(SolidWorksRoad, MissingSolidWorks) {
    Application app(CadObject(), "solidworks", false, true);
    model_->quit();
    EXPECT_EQ(app.hasActiveDocument(), false);
    // The CAD is gone: the save fails in words that say so, not as the automation error of an
    // object that no longer answers.
    try {
        app.saveActiveFile();
        ADD_FAILURE() << "a save in a CAD that was closed";
    } catch (const tessarix::CadClosedError& e) {
        EXPECT_EQ(std::string(e.what()), "SolidWorks was closed, or no longer answers: open it again and try again.");
    }
}

TEST_F(SolidWorksRoad, SaveAsByPathAndReplaceReferencesForAClone) {
    Application app(CadObject(), "solidworks", false, true);
    // A part saved under a new name: the open assembly follows it; the old file stays.
    EXPECT_EQ(app.saveAsByPath(path("parts/pin.SLDPRT"), path("parts/PIN.sldprt")), true) << "the same file by the path rule";
    // Given from the program's folder, or with "." and ".." on the way: the same file, nothing saved.
    model_->monitor()->resetCalls();
    const std::string relative = fs::relative(path("parts/pin.SLDPRT"), fs::current_path()).string();
    EXPECT_EQ(app.saveAsByPath(relative, path("parts/./../parts/pin.SLDPRT")), true);
    EXPECT_EQ(model_->monitor()->calls("SaveAs"), 0);
    EXPECT_EQ(model_->monitor()->calls("OpenDoc6"), 0);
    EXPECT_EQ(app.saveAsByPath(path("sheet/bracket.SLDPRT"), path("sheet/bracket-2.SLDPRT")), true);
    EXPECT_TRUE(fs::exists(path("sheet/bracket-2.SLDPRT")));
    EXPECT_TRUE(fs::exists(path("sheet/bracket.SLDPRT")));
    EXPECT_EQ(openDocument("sheet/bracket-2.SLDPRT"), nullptr) << "opened for the save, closed after";
    EXPECT_EQ(app.getActiveFileName(), path("top.SLDASM"));
    // The drawing pointed at the copy: closed, repointed, opened again.
    openVisible("drawings/plate.SLDDRW");
    fs::copy_file(path("parts/plate.SLDPRT"), path("parts/plate-2.SLDPRT"));
    EXPECT_EQ(app.replaceReferenceByPath(path("drawings/plate.SLDDRW"), path("parts/plate.SLDPRT"), path("parts/plate-2.SLDPRT")), true);
    EXPECT_EQ(saved("drawings/plate.SLDDRW")["data"]["views"][0]["views"][0]["model"], path("parts/plate-2.SLDPRT"));
    EXPECT_NE(openDocument("drawings/plate.SLDDRW"), nullptr);
    EXPECT_EQ(app.getActiveFileName(), path("drawings/plate.SLDDRW"));
    // A document with changes among the three is not closed: the operation stops first.
    app.SetSelectPropertyValues(Value::object(), Value::parse(R"({"Note": "unsaved"})"));
    EXPECT_THROW(app.replaceReferenceByPath(path("drawings/plate.SLDDRW"), path("parts/plate-2.SLDPRT"), path("parts/plate.SLDPRT")),
                 std::exception);
    EXPECT_TRUE(openDocument("drawings/plate.SLDDRW")->call("GetSaveFlag").toBool());
    // A part the open assembly uses: the assembly follows it to its new name, a change it has not
    // saved (the save that brings an assembly's files into the work space relies on it).
    EXPECT_EQ(app.saveAsByPath(path("parts/nut.SLDPRT"), path("pws/nut.SLDPRT")), true);
    const auto top = model_->store().find(path("top.SLDASM"));
    ASSERT_TRUE(top);
    std::vector<std::string> placed;
    for (const auto& occurrence : top->occurrences) placed.push_back(occurrence.document);
    EXPECT_NE(std::find(placed.begin(), placed.end(), path("pws/nut.SLDPRT")), placed.end());
    EXPECT_EQ(std::find(placed.begin(), placed.end(), path("parts/nut.SLDPRT")), placed.end());
    EXPECT_TRUE(top->dirty);
}

// A model an open drawing shows, saved under another name (as the save that brings a drawing's
// models into the work space saves them): the drawing's views show the model there, a change the
// drawing has not saved, and its saved file names it there. Left showing the file it came from,
// the drawing revised later read no model at all: that file was no longer open.
TEST_F(SolidWorksRoad, AnOpenDrawingShowsItsModelWhereSaveAsPutIt) {
    Application app(CadObject(), "solidworks", false, true);
    openVisible("drawings/plate.SLDDRW");
    ASSERT_EQ(app.saveAsByPath(path("parts/plate.SLDPRT"), path("pws/plate.SLDPRT")), true);
    ASSERT_EQ(app.getActiveFileName(), path("drawings/plate.SLDDRW"));
    std::vector<std::string> shown;
    for (const auto& node : sw_->active3dFromLayout()) shown.push_back(node[0][5].get<std::string>());
    EXPECT_EQ(shown, (std::vector<std::string>{path("pws/plate.SLDPRT"), path("parts/bolt.SLDPRT")}));
    Value names = Value::array();
    for (const auto& name : sw_->ModelFromLayout()) names.push_back(name);
    EXPECT_EQ(names, (Value::array({path("pws/plate.SLDPRT"), path("parts/bolt.SLDPRT")})));
    EXPECT_TRUE(openDocument("drawings/plate.SLDDRW")->call("GetSaveFlag").toBool());
    app.saveActiveFile();
    Value models = Value::array();
    const Value file = saved("drawings/plate.SLDDRW");
    for (const auto& sheet : file["data"]["views"])
        for (const auto& view : sheet["views"]) models.push_back(view["model"]);
    EXPECT_EQ(models, (Value::array({path("pws/plate.SLDPRT"), path("pws/plate.SLDPRT"), "parts/bolt.SLDPRT", ""})));
}

TEST_F(SolidWorksRoad, OtherClientsThroughTheFacade) {
    sim::cad::solidworks::HalcottAddIn halcott(path("halcott"));
    halcott.documents["bracket.sldprt"] = "halcott bracket";
    sim::cad::solidworks::MorvelClerk clerk(path("morvel"));
    clerk.install(runtime_);
    Application app(CadObject(), "solidworks", false, true);
    // No SAP add-in: its message comes through the facade unchanged.
    try {
        app.downloadSapFile(path("parts/bolt.SLDPRT"));
        ADD_FAILURE() << "no SAP add-in must fail";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("SapPdm Plugin not available"), std::string::npos) << e.what();
    }
    // Halcott serving LarkspanClient gets the properties as JSON text, in their order.
    model_->loadAddIn("Halcott.SolidWorksAddin", halcott.object());
    EXPECT_EQ(app.downloadOdooFile("bracket.sldprt", Value::parse(R"({"name": "Träger", "revision": 2})")), path("halcott/bracket.sldprt"));
    EXPECT_EQ(halcott.downloads, Value::parse(R"([["{\"name\": \"Tr\\u00e4ger\", \"revision\": 2}", "bracket.sldprt"]])"));
    // The upload goes to Morvel's clerk, never to Halcott.
    fs::create_directories(path("out"));
    std::ofstream(path("out/bracket.3mf")) << "mesh";
    EXPECT_EQ(app.uploadOdooFile(path("out/bracket.3mf")), Value());
    ASSERT_EQ(clerk.stored.size(), 1u);
    EXPECT_EQ(clerk.stored[0]["doc_name"], "bracket.3mf");
    EXPECT_EQ(halcott.downloads.size(), 1u);
    model_->unloadAddIn("Halcott.SolidWorksAddin");
}
