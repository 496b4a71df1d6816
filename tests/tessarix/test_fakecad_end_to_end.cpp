// The whole road through the facade against the simulated FakeCad: attach through the
// running-object table, read the active document and its assembly, write a property, save,
// and find the property in the file on disk.
#include <gtest/gtest.h>

#include <filesystem>

#include "fakecad_integration.h"
#include "sim/cad/fakecad/fakecad.h"
#include "tessarix/application/application.h"
#include "tessarix/cad_utils.h"
#include "tessarix/com/simulated.h"
#include "tessarix/errors.h"
#include "test_support.h"

using namespace tessarix;
using namespace tessarix::testing;
using application::Application;
using common::Value;
namespace fs = std::filesystem;

namespace {

const char* kFixture = R"({"documents": [
  {"path": "top.fasm", "open": true, "active": true, "kind": "assembly",
   "propertySets": {"Summary": {"Title": "Frame"}, "Custom": {"PartNumber": "0042", "Revision": "1E5", "Qty": "12"}},
   "configurations": [{"name": "Default", "propertySets": {"Custom": {"Mass": 2.5}}},
                      {"name": "Long", "propertySets": {"Custom": {"Mass": 3.0}}}],
   "activeConfiguration": "Default",
   "occurrences": [{"name": "bolt:1", "document": "parts/bolt.fprt"},
                   {"name": "bolt:2", "document": "parts/bolt.fprt"},
                   {"name": "plate:1", "document": "parts/plate.fprt", "excluded": true},
                   {"name": "nut:1", "document": "parts/nut.fprt", "suppressed": true}]},
  {"path": "parts/bolt.fprt", "kind": "part", "propertySets": {"Custom": {"PartNumber": "B-7"}}},
  {"path": "parts/plate.fprt", "kind": "part", "propertySets": {"Custom": {"PartNumber": "P-1"}}},
  {"path": "parts/nut.fprt", "kind": "part", "propertySets": {"Custom": {"PartNumber": "N-1"}}}
]})";

Value propertyOf(const Value& pairs, const std::string& name) {
    for (const auto& p : pairs) {
        if (p[0] == name) return p[1];
    }
    return Value("<absent>");
}

class FakecadRoad : public ::testing::Test {
protected:
    void SetUp() override {
        runtime = std::make_shared<com::SimulatedRuntime>();
        scoped = std::make_unique<com::ScopedRuntime>(runtime);
        model = std::make_unique<sim::cad::fakecad::FakeCad>(dir.path());
        model->loadFixture(Value::parse(kFixture));
        model->install(runtime, /*running=*/true);
        cadUtils::clearRegistry();
        cadUtils::load({{"fakecad", FakecadIntegration::package()}});
    }
    void TearDown() override {
        cadUtils::clearRegistry();
        model.reset();
    }

    TempDir dir;
    std::shared_ptr<com::SimulatedRuntime> runtime;
    std::unique_ptr<com::ScopedRuntime> scoped;
    std::unique_ptr<sim::cad::fakecad::FakeCad> model;
};

}  // namespace

TEST_F(FakecadRoad, ReadWriteSaveThroughTheFacade) {
    // The adapter's way: a facade with bridges in this process, the CAD from the registry.
    Application app(CadObject(), "FakeCad", false, true);
    EXPECT_EQ(model->launches(), 1) << "attached to the running program";
    EXPECT_EQ(runtime->creations("FakeCad.Application"), 0) << "no second instance started";

    const std::string top = (fs::path(dir.path()) / "top.fasm").generic_string();
    EXPECT_EQ(app.getActiveFileName(), top);
    EXPECT_EQ(app.hasActiveDocument(), true);
    EXPECT_EQ(app.is2D(), false);
    EXPECT_EQ(app.getAllExtentions()["part"], Value::array({".fprt"}));

    // The props tuple: twelve slots, the part numbers kept as the texts they are.
    const Value tuple = app.readActiveDocumentProperties();
    ASSERT_EQ(tuple.size(), 12u);
    EXPECT_EQ(propertyOf(tuple[1], "PartNumber"), "0042");
    EXPECT_EQ(propertyOf(tuple[1], "Revision"), "1E5");
    EXPECT_EQ(propertyOf(tuple[1], "Qty"), 12.0);
    EXPECT_EQ(propertyOf(tuple[0], "Mass"), 2.5);
    EXPECT_EQ(tuple[3], "Default");
    EXPECT_EQ(tuple[4], Value::array({"Default", "Long"}));
    EXPECT_EQ(tuple[5], top);
    EXPECT_EQ(tuple[6], "IDocument");
    EXPECT_EQ(tuple[7], top);
    EXPECT_EQ(tuple[8], "assembly");
    EXPECT_EQ(tuple[11], true);

    // The structure: bolts summarised, the excluded plate kept and marked, the suppressed nut left out.
    const Value node = app.readAssemlblyStructure();
    ASSERT_EQ(node.size(), 2u);
    ASSERT_EQ(node[1].size(), 2u);
    EXPECT_EQ(propertyOf(node[1][0][0][1], "PartNumber"), "B-7");
    EXPECT_EQ(propertyOf(node[1][0][0][2], "RELQTY"), 2);
    EXPECT_EQ(propertyOf(node[1][1][0][2], "EXCLUDE"), true);
    const Value instances = app.readAssemlblyStructure("", false, "ALL", false, false, true);
    ASSERT_EQ(instances[1].size(), 3u);
    EXPECT_EQ(propertyOf(instances[1][1][0][2], "CAD_INSTANCE_NAME"), "bolt:2");

    // Write a property into the active document and save it: the file on disk has it.
    app.SetSelectPropertyValues(Value::object(), Value::parse(R"({"Description": "Welded frame", "PartNumber": "0043"})"));
    EXPECT_EQ(app.hasToBeSaved(), true);
    app.saveActiveFile();
    EXPECT_EQ(app.hasToBeSaved(), false);
    const Value saved = Value::parse(readFile(top));
    EXPECT_EQ(saved["propertySets"]["Custom"]["Description"], "Welded frame");
    EXPECT_EQ(saved["propertySets"]["Custom"]["PartNumber"], "0043");

    // A file that is not the active document: opened hidden, written, saved, closed again.
    const std::string plate = (fs::path(dir.path()) / "parts" / "plate.fprt").generic_string();
    app.writeDocumentConfigurationProperty(plate, Value::object(), Value::parse(R"({"Material": "S235"})"));
    EXPECT_EQ(Value::parse(readFile(plate))["propertySets"]["Custom"]["Material"], "S235");
    const Value plateProps = app.readDocumentPropertiesByPath(plate);
    EXPECT_EQ(plateProps["Material"], "S235");
    EXPECT_EQ(app.getActiveFileName(), top) << "the active document is left as it was";
}

TEST_F(FakecadRoad, MissingCadAndUnsupportedOperations) {
    Application app(CadObject(), "fakecad", false, true);
    EXPECT_THROW(app.generatePdfFromActiveDocument(), NotImplementedError);
    EXPECT_THROW(app.getOpenStates({"x"}), AttributeError);
    EXPECT_FALSE(app._volatileIntegration);
    // No document left: no active document, and the active object is false.
    model->quit();
    EXPECT_EQ(app.hasActiveDocument(), false);
    EXPECT_EQ(app.getActiveObject(), false);
    // The CAD is gone: the save fails in words that say so, not as the automation error of an
    // object that no longer answers.
    try {
        app.saveActiveFile();
        ADD_FAILURE() << "a save in a CAD that was closed";
    } catch (const tessarix::CadClosedError& e) {
        EXPECT_EQ(std::string(e.what()), "FakeCad was closed, or no longer answers: open it again and try again.");
    }
    EXPECT_FALSE(app._volatileIntegration);
}
