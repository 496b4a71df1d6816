// The 3D data records, their read options and the checks of their form.
#include <gtest/gtest.h>

#include <cmath>

#include "tessarix/errors.h"
#include "tessarix/schema3d.h"

using namespace tessarix;
namespace s3 = tessarix::schema3d;
using common::Value;

namespace {

Value goodSource() { return s3::source("inventor", "2025", "C:/p/bracket.ipt", Value(), "y"); }

Value goodPart() { return s3::new_part(goodSource(), 0.05, false); }

Value face(Value triangles, Value normals = Value::array()) {
    Value f = Value::object();
    f["id"] = "f1";
    f["surface"] = "plane";
    f["params"] = Value::object();
    f["triangles"] = std::move(triangles);
    f["normals"] = std::move(normals);
    f["color"] = Value();
    return f;
}

Value numbers(size_t n) {
    Value v = Value::array();
    for (size_t i = 0; i < n; ++i) v.push_back(static_cast<double>(i));
    return v;
}

Value leaf(Value matrix) {
    Value l = Value::object();
    l["path"] = Value::array({"A:1"});
    l["file"] = "a.ipt";
    l["variant"] = "";
    l["matrix"] = std::move(matrix);
    l["hidden"] = false;
    l["pattern"] = false;
    l["modified"] = Value::parse(R"({"signal": null, "part": null})");
    return l;
}

Value goodAssembly() {
    Value a = Value::object();
    a["schema"] = s3::ASSEMBLY_SCHEMA;
    a["version"] = s3::VERSION;
    a["source"] = goodSource();
    a["properties"] = Value::object();
    a["leaves"] = Value::array();
    a["warnings"] = Value::array();
    return a;
}

}  // namespace

TEST(Schema3d, OptionsLayOverTheDefaults) {
    EXPECT_EQ(s3::options(), s3::DEFAULT_OPTIONS());
    EXPECT_EQ(s3::options(Value::object()), s3::DEFAULT_OPTIONS());
    Value changed = s3::options();
    changed["features"] = false;
    EXPECT_EQ(s3::DEFAULT_OPTIONS()["features"], true);
    const Value given = Value::parse(R"({"tolerance_mm": 0.1, "mine": "x"})");
    const Value o = s3::options(given);
    EXPECT_EQ(o.begin().key(), "tolerance_mm");
    EXPECT_EQ(o["tolerance_mm"], 0.1);
    EXPECT_EQ(o.size(), 8u);
    std::vector<std::string> keys;
    for (auto it = o.begin(); it != o.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys.back(), "mine");
    EXPECT_EQ(s3::options(Value::parse(R"([["features", false]])"))["features"], false);
}

TEST(Schema3d, Makers) {
    const Value c = s3::cylinder(Value::array({1, 2, "3"}), Value::array({0, 0, true}), 2, 10);
    EXPECT_EQ(c, Value::parse(R"({"origin": [10.0, 20.0, 30.0], "axis": [0.0, 0.0, 1.0], "radius": 20.0})"));
    EXPECT_THROW(s3::cylinder(Value::array({"x", 0, 0}), Value::array({0, 0, 1}), 1), ValueError);
    EXPECT_THROW(s3::cylinder(Value::array({Value(), 0, 0}), Value::array({0, 0, 1}), 1), TypeError);
    const Value part = goodPart();
    EXPECT_EQ(part["mesh"], Value::parse(R"({"tolerance_mm": 0.05, "guaranteed": false})"));
    EXPECT_EQ(part["source"], goodSource());
    EXPECT_EQ(part.size(), 12u);
    EXPECT_TRUE(s3::check_part(part).empty());
    EXPECT_TRUE(s3::check_assembly(goodAssembly()).empty());
}

TEST(Schema3d, PartProblems) {
    using Problems = std::vector<std::string>;
    EXPECT_EQ(s3::check_part(42), Problems{"part is not a dict"});
    EXPECT_EQ(s3::check_part(Value::object()),
              Problems{"part lacks schema, version, source, properties, material, color, density, mesh, faces, "
                       "features, dimensions, warnings"});
    struct Case {
        const char* label;
        std::function<void(Value&)> change;
        Problems problems;
    };
    const std::vector<Case> cases = {
        {"version 2", [](Value& p) { p["version"] = 2; }, {"part is 'tessarix.3d.part' version 2"}},
        {"version 1.0 equals 1", [](Value& p) { p["version"] = 1.0; }, {}},
        {"source lacks up_axis", [](Value& p) { p["source"].erase("up_axis"); }, {"part.source lacks up_axis"}},
        {"tolerance true", [](Value& p) { p["mesh"]["tolerance_mm"] = true; },
         {"part.mesh.tolerance_mm is not a number"}},
        {"tolerance NaN and negative pass", [](Value& p) {
             p["mesh"]["tolerance_mm"] = NAN;
             p["faces"].push_back(face(numbers(9)));
             p["faces"][0]["triangles"][0] = -1.5;
         }, {}},
        {"10 triangle numbers", [](Value& p) { p["faces"].push_back(face(numbers(10))); },
         {"part.faces[0].triangles is not 9 numbers per triangle"}},
        {"a boolean among 9", [](Value& p) {
             Value t = numbers(9);
             t[4] = true;
             p["faces"].push_back(face(t));
         }, {"part.faces[0].triangles is not 9 numbers per triangle"}},
        {"9 normals for 18", [](Value& p) { p["faces"].push_back(face(numbers(18), numbers(9))); },
         {"part.faces[0].normals is not as long as its triangles"}},
        {"18 and no normals", [](Value& p) { p["faces"].push_back(face(numbers(18))); }, {}},
        {"null normals", [](Value& p) { p["faces"].push_back(face(numbers(18), Value())); }, {}},
        {"cylinder as text", [](Value& p) {
             Value f = face(numbers(9));
             f["cylinder"] = "round";
             p["faces"].push_back(f);
         }, {"part.faces[0].cylinder is not a dict", "part.faces[0].cylinder is not origin[3], axis[3], radius"}},
        {"null cylinder", [](Value& p) {
             Value f = face(numbers(9));
             f["cylinder"] = Value();
             p["faces"].push_back(f);
         }, {}},
        {"origin of texts", [](Value& p) {
             Value f = face(numbers(9));
             f["cylinder"] = Value::parse(R"({"origin": ["1", "2", "3"], "axis": [0, 0, 1], "radius": 1})");
             p["faces"].push_back(f);
         }, {"part.faces[0].cylinder is not origin[3], axis[3], radius"}},
        {"face lacks color", [](Value& p) {
             Value f = face(numbers(10));
             f.erase("color");
             p["faces"].push_back(f);
         }, {"part.faces[0] lacks color"}},
        {"second feature incomplete", [](Value& p) {
             p["features"] = Value::parse(R"([{"id": "feat1", "type": "hole", "cad_type": "x", "name": "H",
                 "suppressed": false, "params": {}, "face_ids": [], "dimension_names": []}, {"id": "feat2"}])");
         }, {"part.features[1] lacks type, cad_type, name, suppressed, params, face_ids, dimension_names"}},
        {"dimension not a map", [](Value& p) { p["dimensions"] = Value::array({3}); },
         {"part.dimensions[0] is not a dict"}},
    };
    for (const auto& c : cases) {
        Value part = goodPart();
        c.change(part);
        EXPECT_EQ(s3::check_part(part), c.problems) << c.label;
    }
}

TEST(Schema3d, AssemblyProblems) {
    using Problems = std::vector<std::string>;
    Value a = goodAssembly();
    Value matrix = numbers(16);
    a["leaves"].push_back(leaf(matrix));
    EXPECT_TRUE(s3::check_assembly(a).empty());
    a["leaves"].push_back(leaf(numbers(15)));
    Value broken = leaf(matrix);
    Value inner = goodPart();
    inner.erase("faces");
    broken["modified"]["part"] = inner;
    a["leaves"].push_back(broken);
    a["assemblies"] = Value::parse(R"([{"path": ["S:1"], "variant": ""}])");
    a["schema"] = "other";
    EXPECT_EQ(s3::check_assembly(a),
              (Problems{"assembly is 'other' version 1", "assembly.leaves[1].matrix is not 16 numbers",
                        "assembly.leaves[2].modified.part lacks faces", "assembly.assemblies[0] lacks file"}));
    Value noLeaves = goodAssembly();
    noLeaves.erase("leaves");
    EXPECT_EQ(s3::check_assembly(noLeaves), Problems{"assembly lacks leaves"});
    Value nullFaces = goodPart();
    nullFaces["faces"] = Value();
    EXPECT_THROW(s3::check_part(nullFaces), TypeError);
}
