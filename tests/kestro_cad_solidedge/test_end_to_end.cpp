// The whole road through the CAD layer's facade and bridge against the simulated Solid Edge:
// the package passes the contract and registers as "solidedge", the facade attaches through the
// running-object table, reads the active document and its assembly, writes and saves.
#include <gtest/gtest.h>

#include "kestro_cad_solidedge/package.h"
#include "kestrova/progress/progress.h"
#include "solidedge_test_support.h"
#include "tessarix/application/application.h"
#include "tessarix/cad_utils.h"
#include "tessarix/contract.h"
#include "tessarix/dispatch.h"
#include "tessarix/errors.h"

using namespace solidedge_testing;
using tessarix::application::Application;

namespace {

class SolidEdgeRoad : public SolidEdgeTest {
protected:
    void SetUp() override {
        SolidEdgeTest::SetUp();
        tessarix::utils::setDispatchWait(std::chrono::milliseconds(0));
        tessarix::cadUtils::clearRegistry();
        tessarix::cadUtils::load({{"solidedge", kestro_cad_solidedge::package()}});
        model_->setSelection(path("top.asm"), Value::array());
    }
    void TearDown() override {
        tessarix::cadUtils::clearRegistry();
        SolidEdgeTest::TearDown();
    }
};

}  // namespace

TEST_F(SolidEdgeRoad, PackagePassesTheContractAndRegisters) {
    const auto package = kestro_cad_solidedge::package();
    EXPECT_TRUE(tessarix::contract::missing("solidedge", package, package.loadLayer()).empty());
    EXPECT_EQ(tessarix::cadUtils::SUPPORTED_CAD().count("solidedge"), 1u);
}

TEST_F(SolidEdgeRoad, ReadWriteSaveThroughTheFacade) {
    Application app(CadObject(), "SolidEdge", false, true);
    EXPECT_EQ(model_->launches(), 1) << "attached to the running program";
    EXPECT_EQ(runtime_->creations("SolidEdge.Application"), 0) << "no second instance started";

    EXPECT_EQ(app.getActiveFileName(), path("top.asm"));
    EXPECT_EQ(app.hasActiveDocument(), true);
    EXPECT_EQ(app.is2D(), false);
    EXPECT_EQ(app.getAllExtentions()["part"], Value::array({".par", ".psm", ".pwd"}));

    const Value tuple = app.readActiveDocumentProperties();
    ASSERT_EQ(tuple.size(), 12u);
    EXPECT_EQ(pairValue(tuple[1], "Document Number"), "F-100");
    EXPECT_EQ(tuple[5], path("top.asm"));
    EXPECT_EQ(tuple[10], Value::array({path("top.cfg")}));

    int steps = 0;
    app.setProgress(std::make_shared<kestrova::progress::CallbackReporter>(
        [&](const std::string& message, std::optional<long long>, std::optional<long long>) { steps += message.rfind("Reading ", 0) == 0; }));
    const Value node = app.readAssemlblyStructure();
    EXPECT_EQ(steps, 14) << "nine top occurrences, three of Sub.asm, one of Mid.asm, one of Frozen.asm";
    ASSERT_EQ(node.size(), 2u);
    EXPECT_EQ(pairValue(node[1][0][0][1], "Document Number"), "L-1");
    EXPECT_EQ(pairValue(node[1][0][0][2], "RELQTY"), 2);

    app.SetSelectPropertyValues(Value::object(), Value::parse(R"({"Title": "New frame", "Coating": "zinc"})"));
    EXPECT_EQ(app.hasToBeSaved(), true);
    app.saveActiveFile();
    EXPECT_EQ(app.hasToBeSaved(), false);
    EXPECT_EQ(savedProperty("top.asm", "SummaryInformation", "Title"), "New frame");
    EXPECT_EQ(savedProperty("top.asm", "Custom", "Coating"), "zinc");

    app.writeDocumentConfigurationProperty(path("weld/Frame.pwd"), Value::object(), Value::parse(R"({"Material": "S355"})"));
    EXPECT_EQ(app.readDocumentPropertiesByPath(path("weld/Frame.pwd"))["Material"], "S355");
    EXPECT_FALSE(isOpen("weld/Frame.pwd"));
    EXPECT_EQ(app.getActiveFileName(), path("top.asm")) << "the active document is left as it was";
}

TEST_F(SolidEdgeRoad, MissingSolidEdge) {
    Application app(CadObject(), "solidedge", false, true);
    model_->quit();
    EXPECT_EQ(app.hasActiveDocument(), false);
    // The CAD is gone: the save fails in words that say so, not as the automation error of an
    // object that no longer answers.
    try {
        app.saveActiveFile();
        ADD_FAILURE() << "a save in a CAD that was closed";
    } catch (const tessarix::CadClosedError& e) {
        EXPECT_EQ(std::string(e.what()), "Solid Edge was closed, or no longer answers: open it again and try again.");
    }
}

// A model an open draft shows, saved under another name (as the save that brings a draft's models
// into the work space saves them): the draft's views show the model there, a change the draft has
// not saved, and its saved file names it there. Left showing the file it came from, the draft
// revised later read the model left behind.
TEST_F(SolidEdgeRoad, AnOpenDraftShowsItsModelWhereSaveAsPutIt) {
    Application app(CadObject(), "SolidEdge", false, true);
    open("drawings/Frame.dft");
    ASSERT_EQ(app.saveAsByPath(path("parts/Leg.par"), path("pws/Leg.par")), true);
    ASSERT_EQ(app.getActiveFileName(), path("drawings/Frame.dft"));
    EXPECT_EQ(se_->ModelFromLayout(), (Value::array({path("top.asm"), path("pws/Leg.par")})));
    std::vector<std::string> shown;
    for (const auto& node : se_->active3dFromLayout()) shown.push_back(node[0][5].get<std::string>());
    EXPECT_EQ(shown, (std::vector<std::string>{path("top.asm"), path("pws/Leg.par")}));
    EXPECT_EQ(app.hasToBeSaved(), true);
    app.saveActiveFile();
    Value models = Value::array();
    const Value file = saved("drawings/Frame.dft");
    for (const auto& sheet : file["data"]["sheets"])
        for (const auto& view : sheet["views"]) models.push_back(view["model"]);
    EXPECT_EQ(models, (Value::array({"top.asm", path("pws/Leg.par"), "top.asm"})));
}
