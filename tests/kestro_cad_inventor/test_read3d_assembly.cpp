// The 3D reader's assembly against the simulated Inventor: which leaves the assembly features
// of the top assembly and of its sub-assemblies change, the body of a changed leaf as the
// assembly made it moved into the leaf's own coordinates, and a walk of the features that
// Inventor refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "inventor_test_support.h"
#include "kestro_cad_inventor/read3d/reader.h"
#include "tessarix/schema3d.h"

using namespace inventor_testing;
using tessarix::com::Fault;

namespace {

// A release whose document types have other numbers than the usual ones (its type library
// says which). welded.iam: bracket:1 turned a quarter about z and moved by (1, 2, 3) cm,
// changed by Cut1 (which cuts a hole into it) and Cut2; plate:1 listed only by the suppressed
// Cut3; plate:2 hidden; plate:3 a pattern element in the model state Long; bay.iam used as
// bay:1 and bay:2, its own BayCut changing its bracket:1 and the top's Cut2 reaching down to
// bay:1/plate:1; bay:3 suppressed.
// The document types are read from this Inventor's type library, not another's.
class FreshConstantsTest : public InventorTest {
protected:
    void SetUp() override {
        kestro_cad_inventor::read3d::forgetConstants();
        InventorTest::SetUp();
    }
    void TearDown() override {
        InventorTest::TearDown();
        kestro_cad_inventor::read3d::forgetConstants();
    }
};

class Read3dAssemblyTest : public FreshConstantsTest {
protected:
    std::string fixtureName() const override { return "changed.json"; }

    Value read() { return inv_->read3dAssembly("", Value()); }

    static const Value& leafAt(const Value& assembly, const Value& path) {
        for (const auto& leaf : assembly["leaves"]) {
            if (leaf["path"] == path) return leaf;
        }
        ADD_FAILURE() << "no leaf " << path.dump();
        static const Value none;
        return none;
    }
};

Value pathOf(std::initializer_list<const char*> names) {
    Value out = Value::array();
    for (const char* name : names) out.push_back(name);
    return out;
}

// Each number of `actual` within 1e-9 of `expected`'s.
void expectNear(const Value& actual, const std::vector<double>& expected, const std::string& what) {
    ASSERT_TRUE(actual.is_array()) << what;
    ASSERT_EQ(actual.size(), expected.size()) << what << ": " << actual.dump();
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i].get<double>(), expected[i], 1e-9) << what << " [" << i << "]";
}

const std::vector<double> BRACKET_FACE = {0, 0, 0, 20, 0, 0, 0, 10, 0};  // mm, the part's own coordinates
const std::vector<double> PLATE_FACE = {0, 0, 0, 10, 0, 0, 0, 10, 0};

}  // namespace

TEST_F(Read3dAssemblyTest, LeavesTheAssemblyFeaturesChangeAtEveryLevel) {
    const Value assembly = read();
    EXPECT_TRUE(tessarix::schema3d::check_assembly(assembly).empty()) << assembly.dump();
    EXPECT_EQ(assembly["warnings"], Value::array()) << "a changed leaf's warnings are its PART's";
    struct Row {
        Value path;
        const char* file;
        const char* variant;
        bool hidden, pattern;
        const char* changedBy;  // the PART's last warning; null: the leaf is not changed
        const std::vector<double>* face;  // the first face's triangles in the leaf's own coordinates
    };
    const std::vector<Row> rows = {
        {pathOf({"bracket:1"}), "bracket.ipt", "", false, false, "changed by Cut1, Cut2", &BRACKET_FACE},
        {pathOf({"plate:1"}), "plate.ipt", "", false, false, nullptr, nullptr},  // listed by a suppressed feature only
        {pathOf({"plate:2"}), "plate.ipt", "", true, false, nullptr, nullptr},
        {pathOf({"plate:3"}), "plate.ipt", "Long", false, true, nullptr, nullptr},
        {pathOf({"bay:1", "plate:1"}), "plate.ipt", "", false, false, "changed by Cut2", &PLATE_FACE},  // the top's feature
        {pathOf({"bay:1", "bracket:1"}), "bracket.ipt", "", false, false, "changed by BayCut", &BRACKET_FACE},
        {pathOf({"bay:2", "plate:1"}), "plate.ipt", "", false, false, nullptr, nullptr},
        {pathOf({"bay:2", "bracket:1"}), "bracket.ipt", "", false, false, "changed by BayCut", &BRACKET_FACE},  // bay.iam again
    };
    ASSERT_EQ(assembly["leaves"].size(), rows.size()) << assembly["leaves"].dump();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const Value& leaf = assembly["leaves"][i];
        SCOPED_TRACE(row.path.dump());
        EXPECT_EQ(leaf["path"], row.path);
        EXPECT_EQ(leaf["file"], path(row.file));
        EXPECT_EQ(leaf["variant"], row.variant);
        EXPECT_EQ(leaf["hidden"], row.hidden);
        EXPECT_EQ(leaf["pattern"], row.pattern);
        EXPECT_EQ(leaf["modified"]["signal"], row.changedBy != nullptr);
        if (!row.changedBy) {
            EXPECT_TRUE(leaf["modified"]["part"].is_null());
            continue;
        }
        const Value& part = leaf["modified"]["part"];
        ASSERT_TRUE(part.is_object());
        EXPECT_EQ(part["warnings"].back(), row.changedBy);
        const Value source = {{"cad", "inventor"}, {"cad_version", assembly["source"]["cad_version"]}, {"file", leaf["file"]},
                              {"configuration", row.variant}, {"up_axis", "y"}};
        EXPECT_EQ(part["source"], source);
        expectNear(part["faces"][0]["triangles"], *row.face, "the first face");
    }
    EXPECT_EQ(assembly["assemblies"].size(), 2u) << "bay:3 is suppressed: " << assembly["assemblies"].dump();
    EXPECT_EQ(model_->monitor()->calls("ComponentDefinition.Features"), 3)
        << "the features of the top and of each use of bay.iam, not those of the suppressed bay:3";
}

TEST_F(Read3dAssemblyTest, AChangedLeafsBodyIsMovedIntoItsOwnCoordinates) {
    const Value assembly = read();
    const Value& leaf = leafAt(assembly, pathOf({"bracket:1"}));
    // A quarter turn about z: x goes to y, y to -x; then (1, 2, 3) cm.
    expectNear(leaf["matrix"], {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1}, "the placement");
    const Value& part = leaf["modified"]["part"];
    ASSERT_EQ(part["faces"].size(), 2u) << "the bracket's face and the hole Cut1 made";
    EXPECT_EQ(part["faces"][1]["id"], "f900");
    EXPECT_EQ(part["faces"][1]["surface"], "cylinder");
    // Read in the top's coordinates (the corner (20, 0, 0) sat at (10, 40, 30)), moved back.
    expectNear(part["faces"][0]["triangles"], BRACKET_FACE, "the plane's triangle");
    expectNear(part["faces"][0]["normals"], {0, 0, 1, 0, 0, 1, 0, 0, 1}, "the plane's normals");
    expectNear(part["faces"][1]["triangles"], {12.5, 5, 0, 12.5, 5, 10, 7.5, 5, 0}, "the hole's triangle");
    expectNear(part["faces"][1]["normals"], {1, 0, 0, 1, 0, 0, -1, 0, 0}, "the hole's normals");
    const Value& cylinder = part["faces"][1]["cylinder"];
    expectNear(cylinder["origin"], {10, 5, 0}, "the hole's axis point");
    expectNear(cylinder["axis"], {0, 0, 1}, "the hole's axis");
    EXPECT_EQ(cylinder["radius"], 2.5);
    EXPECT_EQ(part["faces"][1]["params"], Value::parse(R"({"radius": 2.5})"));
    EXPECT_DOUBLE_EQ(part["mesh"]["tolerance_mm"].get<double>(), 0.1) << "the display facets at 0.01 cm";
    EXPECT_EQ(part["mesh"]["guaranteed"], false);
    EXPECT_TRUE(part["features"].empty());
    EXPECT_TRUE(part["properties"].empty());
    // Its body holds display facets: no facets are calculated, so the tolerance asked is not
    // looked at, even one that could not be asked of Inventor.
    Value unusable = tessarix::schema3d::options();
    unusable["tolerance_mm"] = -1;
    const Value again = inv_->read3dAssembly("", unusable);
    EXPECT_EQ(leafAt(again, pathOf({"bracket:1"}))["modified"]["part"]["faces"], part["faces"]);
}

TEST_F(Read3dAssemblyTest, WhatInventorRefusesOnTheFeatureWalk) {
    const std::string unknown = "the occurrences changed by assembly features are unknown: ";
    struct Row {
        const char* member;
        int skip, times;
        bool unknown;                  // every signal none, with the warning
        std::vector<Value> changed;    // otherwise: the leaves changed
    };
    const std::vector<Row> rows = {
        {"ExtrudeFeature.Participants", 0, 1, true, {}},    // the top's first feature
        {"ExtrudeFeature.Participants", 2, 1, true, {}},    // bay:1's BayCut, one level down
        {"ExtrudeFeature.Name", 1, 1, true, {}},
        {"ComponentOccurrence.Definition", 0, 1, true, {}},  // bay:1's definition
        {"ComponentDefinition.Features", 0, 1000, false, {}},  // no assembly features anywhere
        {"ComponentDefinition.Features", 1, 1, false, {pathOf({"bracket:1"}), pathOf({"bay:1", "plate:1"}), pathOf({"bay:2", "bracket:1"})}},
        {"ExtrudeFeature.Suppressed", 0, 1000, false,  // refused: not suppressed, so Cut3 counts
         {pathOf({"bracket:1"}), pathOf({"plate:1"}), pathOf({"bay:1", "plate:1"}), pathOf({"bay:1", "bracket:1"}), pathOf({"bay:2", "bracket:1"})}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.member) + " skipping " + std::to_string(row.skip));
        model_->monitor()->clearFaults();
        model_->monitor()->inject(row.member, Fault{tessarix::com::E_FAIL, {}, row.skip, row.times, {}});
        const Value assembly = read();
        EXPECT_TRUE(tessarix::schema3d::check_assembly(assembly).empty()) << assembly.dump();
        EXPECT_EQ(assembly["leaves"].size(), 8u) << "the leaves are read all the same";
        if (row.unknown) {
            ASSERT_EQ(assembly["warnings"].size(), 1u) << assembly["warnings"].dump();
            EXPECT_EQ(assembly["warnings"][0].get<std::string>().rfind(unknown, 0), 0u) << assembly["warnings"].dump();
            for (const auto& leaf : assembly["leaves"]) EXPECT_EQ(leaf["modified"], Value::parse(R"({"signal": null, "part": null})"));
            continue;
        }
        EXPECT_EQ(assembly["warnings"], Value::array());
        for (const auto& leaf : assembly["leaves"]) {
            const bool changed = std::find(row.changed.begin(), row.changed.end(), leaf["path"]) != row.changed.end();
            EXPECT_EQ(leaf["modified"]["signal"], changed) << leaf["path"].dump();
            EXPECT_EQ(leaf["modified"]["part"].is_object(), changed) << leaf["path"].dump();
        }
    }
}

TEST_F(Read3dAssemblyTest, WhatInventorRefusesOfALeafTakesItsDefault) {
    struct Row {
        const char* member;
        std::size_t leaf;  // in the order of the leaves
        const char* key;
        Value expected;
    };
    const std::vector<Row> rows = {
        {"ComponentOccurrence.Visible", 2, "hidden", false},  // plate:2 counts as shown
        {"ComponentOccurrence.IsPatternElement", 3, "pattern", false},
        {"ComponentOccurrenceProxy.OccurrencePath", 4, "path", pathOf({"plate:1"})},  // bay:1/plate:1 by its own name
        {"ComponentOccurrence.Suppressed", 0, "path", pathOf({"bracket:1"})},  // counts as not suppressed
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.member);
        model_->monitor()->clearFaults();
        model_->monitor()->inject(row.member, Fault{tessarix::com::E_FAIL, {}, 0, 1000, {}});
        const Value assembly = read();
        EXPECT_TRUE(tessarix::schema3d::check_assembly(assembly).empty()) << assembly.dump();
        ASSERT_EQ(assembly["leaves"].size(), 8u);
        EXPECT_EQ(assembly["leaves"][row.leaf][row.key], row.expected);
        EXPECT_EQ(assembly["warnings"], Value::array()) << "a refusal read through the guard leaves no trace";
    }
}

// frame.json: top.iam holds the virtual components Cover:1 and Paint:1 beside its parts and
// the sub-assemblies sub:1 and sub:2.
using Read3dVirtualComponentTest = FreshConstantsTest;

TEST_F(Read3dVirtualComponentTest, AVirtualComponentIsLeftOutWithAWarningAndTheRestIsRead) {
    // A virtual component has no file and no body; Inventor lists it among the leaves and
    // gives it the assembly's document type. It stopped the whole read before.
    const Value assembly = inv_->read3dAssembly("", Value());
    EXPECT_TRUE(tessarix::schema3d::check_assembly(assembly).empty()) << assembly.dump();
    EXPECT_EQ(assembly["warnings"], Value::array({"virtual component Cover:1 left out: it has no file of its own",
                                                  "virtual component Paint:1 left out: it has no file of its own"}))
        << "the walk of the assembly features is not spoilt by them either";
    ASSERT_FALSE(assembly["leaves"].empty());
    for (const auto& leaf : assembly["leaves"]) {
        EXPECT_NE(leaf["path"][0], "Cover:1");
        EXPECT_NE(leaf["path"][0], "Paint:1");
        EXPECT_FALSE(leaf["file"].get<std::string>().empty()) << leaf["path"].dump();
        EXPECT_EQ(leaf["modified"]["signal"], false) << "the assembly features were read: " << leaf["path"].dump();
    }
    Value subassemblies = Value::array();
    for (const auto& sub : assembly["assemblies"]) subassemblies.push_back(sub["path"]);
    EXPECT_EQ(subassemblies, Value::parse(R"([["sub:1"], ["sub:2"]])"));
}
