// The whole road through the CAD layer's facade and bridge against the simulated Inventor: the
// package passes the contract and registers as "inventor", the facade attaches through the
// running-object table, reads the active document and its assembly, writes and saves.
#include <gtest/gtest.h>

#include "inventor_test_support.h"
#include "kestro_cad_inventor/package.h"
#include "kestrova/progress/progress.h"
#include "tessarix/application/application.h"
#include "tessarix/cad_utils.h"
#include "tessarix/contract.h"
#include "tessarix/dispatch.h"
#include "tessarix/errors.h"

using namespace inventor_testing;
using tessarix::application::Application;

namespace {

class InventorRoad : public InventorTest {
protected:
    void SetUp() override {
        InventorTest::SetUp();
        tessarix::utils::setDispatchWait(std::chrono::milliseconds(0));
        tessarix::cadUtils::clearRegistry();
        tessarix::cadUtils::load({{"inventor", kestro_cad_inventor::package()}});
    }
    void TearDown() override {
        tessarix::cadUtils::clearRegistry();
        InventorTest::TearDown();
    }
};

}  // namespace

TEST_F(InventorRoad, PackagePassesTheContractAndRegisters) {
    const auto package = kestro_cad_inventor::package();
    EXPECT_TRUE(tessarix::contract::missing("inventor", package, package.loadLayer()).empty());
    EXPECT_EQ(tessarix::cadUtils::SUPPORTED_CAD().count("inventor"), 1u);
}

TEST_F(InventorRoad, ReadWriteSaveThroughTheFacade) {
    Application app(CadObject(), "Inventor", false, true);
    EXPECT_EQ(model_->launches(), 1) << "attached to the running program";
    EXPECT_EQ(runtime_->creations("Inventor.Application"), 0) << "no second instance started";

    EXPECT_EQ(app.getActiveFileName(), path("top.iam"));
    EXPECT_EQ(app.hasActiveDocument(), true);
    EXPECT_EQ(app.is2D(), false);
    EXPECT_EQ(app.getAllExtentions()["part"], Value::array({".ipt"}));

    const Value tuple = app.readActiveDocumentProperties();
    ASSERT_EQ(tuple.size(), 12u);
    EXPECT_EQ(pairValue(tuple[1], "Part Number"), "0042");
    EXPECT_EQ(pairValue(tuple[1], "PropertiesForDesignTrackingPropertiesEnum.kPartNumberDesignTrackingProperties"), "0042");
    EXPECT_EQ(tuple[3], "[Primary]");
    EXPECT_EQ(tuple[4], Value::array({"[Primary]", "Long"}));
    EXPECT_EQ(tuple[5], path("top.iam"));
    EXPECT_EQ(tuple[6], "IDocument");
    EXPECT_EQ(tuple[10], Value::array({path("top.cfg")}));

    // The reporter the engine hands to the facade hears the walk, one step per occurrence.
    int steps = 0;
    app.setProgress(std::make_shared<kestrova::progress::CallbackReporter>(
        [&](const std::string& message, std::optional<long long>, std::optional<long long>) { steps += message.rfind("Reading ", 0) == 0; }));
    const Value node = app.readAssemlblyStructure();
    EXPECT_EQ(steps, 14) << "the eleven occurrences of the top level and the three of the sub-assembly read once";
    ASSERT_EQ(node.size(), 2u);
    EXPECT_EQ(node[0][3], "") << "the root's active configuration is left empty";
    ASSERT_FALSE(node[1].empty());
    EXPECT_EQ(pairValue(node[1][0][0][1], "Part Number"), "B-7");
    EXPECT_EQ(pairValue(node[1][0][0][2], "RELQTY"), 2);

    // Writes by prefixed and plain names land in the file once saved.
    app.SetSelectPropertyValues(Value::object(),
                                Value::parse(R"({"PropertiesForDesignTrackingPropertiesEnum.kDescriptionDesignTrackingProperties": "New frame",
                                                 "Coating": "zinc"})"));
    EXPECT_EQ(app.hasToBeSaved(), true);
    app.saveActiveFile();
    EXPECT_EQ(app.hasToBeSaved(), false);
    const Value file = saved("top.iam");
    EXPECT_EQ(file["propertySets"]["Design Tracking Properties"]["Description"], "New frame");
    EXPECT_EQ(file["propertySets"]["Inventor User Defined Properties"]["Coating"], "zinc");

    // A file that is not open: opened hidden, written, saved, closed; the open set unchanged.
    const auto before = openPaths();
    app.writeDocumentConfigurationProperty(path("parts/nut.ipt"), Value::object(), Value::parse(R"({"Material": "S235"})"));
    EXPECT_EQ(saved("parts/nut.ipt")["propertySets"]["Inventor User Defined Properties"]["Material"], "S235");
    EXPECT_EQ(app.readDocumentPropertiesByPath(path("parts/nut.ipt"))["Material"], "S235");
    EXPECT_EQ(openPaths(), before);
    EXPECT_EQ(app.getActiveFileName(), path("top.iam")) << "the active document is left as it was";
}

TEST_F(InventorRoad, MissingInventorAndUnsupportedOperations) {
    Application app(CadObject(), "inventor", false, true);
    EXPECT_THROW(app.getReplaceComp("bolt", "tag", path("parts/nut.ipt")), tessarix::NotImplementedError);
    model_->quit();
    EXPECT_EQ(app.hasActiveDocument(), false);
    // The CAD is gone: the save fails in words that say so, not as the automation error of an
    // object that no longer answers.
    try {
        app.saveActiveFile();
        ADD_FAILURE() << "a save in a CAD that was closed";
    } catch (const tessarix::CadClosedError& e) {
        EXPECT_EQ(std::string(e.what()), "Inventor was closed, or no longer answers: open it again and try again.");
    }
}

// A model an open drawing shows, saved under another name (as the save that brings a drawing's
// models into the work space saves them): the drawing shows the model there, a change the drawing
// has not saved, and its saved file names it there, so that the drawing revised later still
// links its model.
TEST_F(InventorRoad, AnOpenDrawingShowsItsModelWhereSaveAsPutIt) {
    Application app(CadObject(), "inventor", false, true);
    openVisible("drawings/plate.idw");
    ASSERT_EQ(app.saveAsByPath(path("parts/plate.ipt"), path("pws/plate.ipt")), true);
    ASSERT_EQ(app.getActiveFileName(), path("drawings/plate.idw"));
    std::vector<std::string> shown;
    for (const auto& node : inv_->active3dFromLayout()) shown.push_back(node[0][5].get<std::string>());
    EXPECT_EQ(shown, std::vector<std::string>{path("pws/plate.ipt")});
    EXPECT_EQ(app.hasToBeSaved(), true);
    app.saveActiveFile();
    const Value file = saved("drawings/plate.idw");
    EXPECT_EQ(file["references"], Value::array({path("pws/plate.ipt")}));
}
