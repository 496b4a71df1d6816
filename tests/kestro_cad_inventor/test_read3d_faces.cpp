// The 3D reader's faces against the simulated Inventor: surfaces and their measures, exact
// cylinders, solid and surface bodies, the display facets Inventor holds and the facets it
// computes in their place, and Inventor's constants read from its type library.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "inventor_test_support.h"
#include "kestro_cad_inventor/read3d/reader.h"
#include "tessarix/com/typelib.h"
#include "tessarix/schema3d.h"

using namespace inventor_testing;
using tessarix::com::Fault;
using tessarix::com::Variant;
namespace fs = std::filesystem;
namespace r3 = kestro_cad_inventor::read3d;

namespace {

// Reads shapes.ipt from the faces fixture. Tests that need an Inventor with other settings call
// start() again, which replaces the running one. Constants taken from a type library are kept for
// the whole process, not per Inventor, so the tests that renumber them have to clear them with
// forgetConstants().
class FacesTest : public cad_testing::SimulatedCadTest<sim::cad::inventor::Inventor> {
protected:
    void SetUp() override { start(Value::object()); }
    // The integration goes first, while the Inventor it is attached to still runs. The constants
    // are forgotten last, so numbers from this test's library do not reach the next test.
    void TearDown() override {
        inv_.reset();
        stopCad();
        r3::forgetConstants();
    }

    // Inventor with the faces fixture, started with the given "application" settings.
    void start(const Value& application) {
        // On a restart the old integration and simulator are taken down first, in the same order
        // as in TearDown.
        if (model_) {
            inv_.reset();
            stopCad();
        }
        Value fixture = cad_testing::readJsonFile(std::string(LARKSPAN_FIXTURES_DIR) + "/kestro_cad_inventor/faces.json");
        fixture["application"] = application;
        // The process id in the name keeps test processes running at the same time from
        // overwriting each other's fixture.
        const fs::path file = fs::temp_directory_path() / ("inventor_faces_" + std::to_string(::getpid()) + ".json");
        // The stream is a temporary destroyed at the end of this statement, so the file is flushed
        // and closed before startCad opens it.
        std::ofstream(file) << fixture.dump();
        startCad("inventor_faces", file.string());
        fs::remove(file);
        installCad();
        inv_ = std::make_unique<kestro_cad_inventor::InventorIntegration>();
        inv_->setEditor(model_->launch(), false);
    }

    Value read(const Value& options = Value()) { return inv_->read3dPart(path("shapes.ipt"), options); }

    std::unique_ptr<kestro_cad_inventor::InventorIntegration> inv_;
};

std::vector<std::string> warningsOf(const Value& part) {
    std::vector<std::string> out;
    for (const auto& w : part["warnings"]) out.push_back(w.get<std::string>());
    return out;
}

// Lets `skip` calls through, then refuses `times` of them; -1 refuses every call from there on.
// RPC_E_CALL_REJECTED is COM's answer from a server that does not accept the call.
Fault refusedFrom(int skip, int times) { return Fault{tessarix::com::RPC_E_CALL_REJECTED, {}, skip, times, {}}; }

}  // namespace

TEST_F(FacesTest, ExactCylinderTorusAndSurfaceBodyAsInventorGivesThem) {
    const Value part = read();
    EXPECT_TRUE(tessarix::schema3d::check_part(part).empty()) << part.dump();
    EXPECT_TRUE(warningsOf(part).empty()) << part["warnings"].dump();
    struct Row {
        const char* id;
        const char* surface;
        Value params;
        std::size_t triangles;  // 9: the display mesh; 18: the mesh Inventor computes
    };
    // The params are rounded to 4 places, so the radius 12.345678 appears as 12.3457. f11 to f14
    // come with display facets of one triangle each; f31 has none in use, and its 18 numbers are
    // the two triangles Inventor computes.
    const std::vector<Row> rows = {
        {"f11", "cylinder", Value{{"radius", 12.3457}}, 9},
        {"f12", "torus", Value{{"radius", 5.0}, {"major_radius", 20.0}}, 9},
        {"f13", "sphere", Value{{"radius", 7.5}}, 9},
        {"f14", "other", Value::object(), 9},
        {"f31", "plane", Value::object(), 18},
    };
    ASSERT_EQ(part["faces"].size(), rows.size()) << "the surface body's face f21 is no face of the part";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Value& face = part["faces"][i];
        const Row& row = rows[i];
        EXPECT_EQ(face["id"], row.id);
        EXPECT_EQ(face["surface"], row.surface) << row.id;
        EXPECT_EQ(face["params"], row.params) << row.id;
        EXPECT_EQ(face["triangles"].size(), row.triangles) << row.id;
        EXPECT_EQ(face["normals"].size(), row.triangles) << row.id;
        EXPECT_EQ(face.contains("cylinder"), i == 0) << row.id << ": only a cylinder has the exact record";
    }
    // The exact cylinder: origin and radius in mm, not rounded; the axis as Inventor gives it.
    const Value& cylinder = part["faces"][0]["cylinder"];
    ASSERT_EQ(cylinder["origin"].size(), 3u);
    EXPECT_DOUBLE_EQ(cylinder["origin"][0].get<double>(), 10.0);
    EXPECT_DOUBLE_EQ(cylinder["origin"][2].get<double>(), 30.0);
    EXPECT_EQ(cylinder["axis"], Value::array({0.0, 0.0, 1.0}));
    // The exact record keeps what params rounds away: 12.345678 here against 12.3457 there.
    EXPECT_DOUBLE_EQ(cylinder["radius"].get<double>(), 12.345678);
    EXPECT_EQ(part["faces"][0]["triangles"], Value::array({0.0, 0.0, 0.0, 10.0, 0.0, 0.0, 0.0, 10.0, 0.0}));
    // The first body's finest display tolerance (0.02 cm) is coarser than the read's 0.05 mm.
    EXPECT_DOUBLE_EQ(part["mesh"]["tolerance_mm"].get<double>(), 0.2);
    // 0.2 mm is coarser than the 0.05 mm asked for, and the mesh is reported as not guaranteed.
    EXPECT_EQ(part["mesh"]["guaranteed"], false);

    // Switching the option off removes only the exact record; the rounded radius in params stays.
    const Value plain = read(Value{{"exact_cylinders", false}});
    EXPECT_FALSE(plain["faces"][0].contains("cylinder"));
    EXPECT_EQ(plain["faces"][0]["params"], (Value{{"radius", 12.3457}}));
}

TEST_F(FacesTest, TheDisplayFacetCallerIsChosenOnceAndServesTheWholeRead) {
    // Face type information is read by the typed caller and the late-bound check on the first
    // display face, by every late-bound call after that, and once for each computed face.
    struct Case {
        const char* what;
        std::string member;
        Fault fault;
        int typeInformationReads;
    };
    // The sums follow the part's four display faces and one computed face. If both callers agree:
    // 2 for the comparison, 1 for the computed face. If the typed caller cannot be made: 1 refused
    // attempt, 4 late-bound calls, 1 computed. If the answers differ: 2 for the comparison, then
    // all 4 display faces late-bound, 1 computed, 7 in all.
    const std::vector<Case> cases = {
        {"the typed caller answers as the late-bound call", "", {}, 2 + 1},
        {"the typed caller cannot be made", "Face.GetTypeInfo", refusedFrom(0, 1), 1 + 4 + 1},
        {"the typed caller answers otherwise", "Face.GetExistingFacets", refusedFrom(0, 1), 2 + 4 + 1},
    };
    for (const auto& c : cases) {
        model_->monitor()->clearFaults();
        if (!c.member.empty()) model_->monitor()->inject(c.member, c.fault);
        // Reset after the faults are set and right before the read, so the count belongs to this
        // read alone.
        model_->monitor()->resetCalls();
        const Value part = read();
        EXPECT_EQ(model_->monitor()->calls("Face.GetTypeInfo"), c.typeInformationReads) << c.what;
        EXPECT_TRUE(warningsOf(part).empty()) << c.what << ": " << part["warnings"].dump();
        // Whichever caller wins, the four display faces yield the same triangle count; the choice
        // affects the number of calls, not the result.
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(part["faces"][i]["triangles"].size(), 9u) << c.what << " " << i;
    }
}

TEST_F(FacesTest, BodiesWithoutUsableDisplayFacetsAreFacetedByInventor) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, Fault>> faults;
        double tolerance;
        std::size_t firstFaceTriangles;
        std::vector<std::string> warnings;  // the beginnings of the warnings, in order
        // Five faces and no preparation are the defaults; only rows that differ spell them out.
        std::size_t faces = 5;
        std::function<void()> prepare = [] {};
    };
    // A body's facets come from one source. Skipping 3 calls puts the refusal on the second face,
    // since the first uses three: two to compare the callers and one for its read. The first face
    // then has 18 numbers, not 9, so the facets already read are given up for computed ones. A
    // refused IsSolid lets the surface body's face in, hence 6 faces. When nothing can be
    // computed, each of the 5 faces gives two warnings and the part one more, 11 in all.
    const std::vector<Case> cases = {
        {"Inventor holds no display facets", {{"SurfaceBody.GetExistingFacetTolerances", refusedFrom(0, -1)}}, 0.07, 18, {}},
        {"a refused IsSolid counts as solid", {{"SurfaceBody.IsSolid", refusedFrom(0, -1)}}, 0.2, 9, {}, 6},
        {"the second face refuses its display facets",
         {{"Face.GetExistingFacets", refusedFrom(3, 1)}},
         0.07,
         18,
         {"display facets: "}},
        {"CalculateFacets known by name only",
         {{"SurfaceBody.GetExistingFacetTolerances", refusedFrom(0, -1)}, {"Face.GetTypeInfo", refusedFrom(0, -1)}},
         0.07,
         18,
         {}},
        {"Inventor computes no facets",
         {{"SurfaceBody.GetExistingFacetTolerances", refusedFrom(0, -1)}, {"Face.CalculateFacets", refusedFrom(0, -1)}},
         0.07,
         0,
         {"CalculateFacets: ", "no facets for face f11", "CalculateFacets: ", "no facets for face f12", "CalculateFacets: ",
          "no facets for face f13", "CalculateFacets: ", "no facets for face f14", "CalculateFacets: ", "no facets for face f31",
          "the part has no facets"}},
        // Last: the document stays open after the read.
        {"the document is open without a window", {}, 0.07, 18, {}, 5, [&] {
             model_->application()->object("Documents")->call("Open", {Variant(path("shapes.ipt")), Variant(false)});
         }},
    };
    for (const auto& c : cases) {
        // Faults of the previous row would otherwise add to this one's.
        model_->monitor()->clearFaults();
        for (const auto& [member, fault] : c.faults) model_->monitor()->inject(member, fault);
        c.prepare();
        // 0.07 differs from the display facets' 0.2 and from the default 0.05, so the tolerance
        // reported tells which mesh was used.
        const Value part = read(Value{{"tolerance_mm", 0.07}});
        EXPECT_TRUE(tessarix::schema3d::check_part(part).empty()) << c.what;
        ASSERT_EQ(part["faces"].size(), c.faces) << c.what;
        EXPECT_DOUBLE_EQ(part["mesh"]["tolerance_mm"].get<double>(), c.tolerance) << c.what;
        EXPECT_EQ(part["faces"][0]["triangles"].size(), c.firstFaceTriangles) << c.what;
        const auto warnings = warningsOf(part);
        // Fatal on a mismatch, because the loop below indexes both lists by the same number.
        ASSERT_EQ(warnings.size(), c.warnings.size()) << c.what << ": " << part["warnings"].dump();
        for (std::size_t i = 0; i < warnings.size(); ++i) EXPECT_EQ(warnings[i].rfind(c.warnings[i], 0), 0u) << c.what << ": " << warnings[i];
    }
}

TEST_F(FacesTest, ConstantsComeFromInventorsTypeLibraryOncePerProcess) {
    // A release that numbers the surface types otherwise: its faces are read by its library.
    start(Value{{"constants", {{"kCylinderSurface", 5991}, {"kTorusSurface", 5995}, {"kPlaneSurface", 5990}}}});
    // Needed after every start() that changes the numbering: constants remembered from an earlier
    // Inventor would be used in place of the new library's.
    r3::forgetConstants();
    // The counter runs for the whole process, so only differences from this starting value mean
    // anything.
    const int before = tessarix::com::typeLibraryRequests();
    Value part = read();
    EXPECT_EQ(part["faces"][0]["surface"], "cylinder");
    EXPECT_EQ(part["faces"][1]["surface"], "torus");
    EXPECT_EQ(part["faces"][4]["surface"], "plane");
    const int asked = tessarix::com::typeLibraryRequests() - before;
    // Without this, the equality after the second read would also hold if the library were never
    // asked.
    EXPECT_GT(asked, 0);
    read();
    EXPECT_EQ(tessarix::com::typeLibraryRequests() - before, asked) << "the library is read once per process";
    EXPECT_EQ(r3::typelib_constants(model_->application())->at("kCylinderSurface"), 5991);

    // No library registered: the defaults, and every read tries the library again.
    start(Value{{"constants", {{"kCylinderSurface", 5991}}}, {"typeLibrary", false}});
    r3::forgetConstants();
    const int again = tessarix::com::typeLibraryRequests();
    part = read();
    // Only the cylinder was renumbered. With the defaults its number is unknown, so the face
    // becomes "other" and loses its exact record, while the torus, still on its usual number, is
    // recognised.
    EXPECT_EQ(part["faces"][0]["surface"], "other") << "5991 is no surface type the defaults know";
    EXPECT_EQ(part["faces"][0].contains("cylinder"), false);
    EXPECT_EQ(part["faces"][1]["surface"], "torus");
    const int failed = tessarix::com::typeLibraryRequests() - again;
    EXPECT_GT(failed, 0);
    read();
    // A failed lookup is not remembered: the second read makes as many requests as the first,
    // which doubles the total.
    EXPECT_EQ(tessarix::com::typeLibraryRequests() - again, 2 * failed);
    // The caller still gets a map, an empty one, and so can look names up without a separate check
    // for failure.
    EXPECT_TRUE(r3::typelib_constants(model_->application())->empty());
}

TEST(InventorFacets, TrianglesFromCoordinatesNormalsAndVertexNumbers) {
    const std::vector<double> square = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    const std::vector<double> up = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<double> coordinates, normals, indices;
        std::vector<double> triangles;
        std::size_t normals_out;
        // Both count dropped triangles: those naming a vertex that does not exist, and those
        // touching a coordinate that is not finite.
        int outside, notFinite;
    };
    // Vertex numbers start at 1 and coordinates go from cm to mm, so 1 becomes 10. With four
    // vertices, {0, 1, 2} and {1, 2, 5} are both dropped and outside is 2; a leftover index counts
    // as one more. A NaN in vertex 4 costs only the triangle 3, 2, 4. Normals are all or nothing:
    // too few, or a single NaN among them, empties the list but keeps the triangle.
    const std::vector<Case> cases = {
        {"one triangle", square, up, {1, 2, 3}, {0, 0, 0, 10, 0, 0, 0, 10, 0}, 9, 0, 0},
        {"two triangles", square, up, {1, 2, 3, 3, 2, 4}, {0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 10, 0, 10, 0, 0, 10, 10, 0}, 18, 0, 0},
        {"fewer normals than vertices", square, {0, 0, 1}, {1, 2, 3}, {0, 0, 0, 10, 0, 0, 0, 10, 0}, 0, 0, 0},
        {"no normals", square, {}, {1, 2, 3}, {0, 0, 0, 10, 0, 0, 0, 10, 0}, 0, 0, 0},
        {"vertex numbers outside the face", square, up, {0, 1, 2, 1, 2, 5, 1, 2, 3}, {0, 0, 0, 10, 0, 0, 0, 10, 0}, 9, 2, 0},
        {"an index left over", square, up, {1, 2, 3, 4}, {0, 0, 0, 10, 0, 0, 0, 10, 0}, 9, 1, 0},
        {"a coordinate that is no number", {0, 0, 0, 1, 0, 0, 0, 1, 0, nan, 1, 0}, up, {1, 2, 3, 3, 2, 4}, {0, 0, 0, 10, 0, 0, 0, 10, 0}, 9, 0, 1},
        {"a normal that is no number", square, {0, 0, nan, 0, 0, 1, 0, 0, 1}, {1, 2, 3}, {0, 0, 0, 10, 0, 0, 0, 10, 0}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const r3::Soup soup = r3::_soup(c.coordinates, c.normals, c.indices);
        EXPECT_EQ(soup.triangles, c.triangles) << c.what;
        EXPECT_EQ(soup.normals.size(), c.normals_out) << c.what;
        EXPECT_EQ(soup.outside, c.outside) << c.what;
        EXPECT_EQ(soup.notFinite, c.notFinite) << c.what;
    }
}

TEST(InventorFacets, OutArraysKeepTheNumberArraysInOrder) {
    using tessarix::com::VT_I4;
    using tessarix::com::VT_R8;
    const r3::Answer answer = {Variant(3), Variant::array({Variant(1.5), Variant(2.5)}, VT_R8), Variant("text"),
                               Variant::array({Variant(1), Variant(2)}, VT_I4), Variant::array({Variant("a")})};
    // Scalars, the text and the array of texts drop out. Integer arrays are kept as doubles, so
    // {1, 2} becomes {1.0, 2.0}, and position among the remaining arrays tells the caller which is
    // which.
    EXPECT_EQ(r3::out_arrays(answer), (std::vector<std::vector<double>>{{1.5, 2.5}, {1.0, 2.0}}));
    // A call that gave no answer looks the same as an answer without arrays: an empty list, no
    // exception.
    EXPECT_TRUE(r3::out_arrays(std::nullopt).empty());
    EXPECT_TRUE(r3::out_arrays(r3::Answer{Variant(), Variant(2.0)}).empty());
}

// The part's property sets as Inventor gives them: values it refuses, none and automation
// objects (the thumbnail) left out, the rest made plain; the appearance's diffuse colour as
// one number, none without a warning when the appearance has no diffuse value.
TEST_F(FacesTest, PropertiesAndColourOfThePartAsInventorGivesThem) {
    // Opened in the simulator's store and edited directly, so the reads below see these property
    // sets and colours without another fixture.
    const auto doc = model_->store().open(path("shapes.ipt"), false);
    ASSERT_TRUE(doc);
    // The keys with a leading underscore mark values that plain JSON cannot express: a date, a
    // picture object and a value whose read is refused.
    doc->propertySets = {
        {"Design Tracking Properties",
         {{"Part Number", Value("0042")}, {"Estimated Cost", Value(12.5)}, {"Checked", Value(true)},
          {"Creation Time", Value{{"_isoformat", "2024-05-06T07:08:09"}}}, {"Thumbnail", Value{{"_picture", true}}},
          {"Designer", Value()}, {"Vendor", Value{{"_unreadable", true}}}}},
        {"Inventor User Defined Properties", {{"Preview", Value{{"_picture", true}}}}},
    };
    struct Case {
        const char* what;
        Value rgb;
        Value color;
    };
    // Red goes in the high byte: 255 x 65536 + 128 x 256 + 0 = 16744448, which is 0xFF8000.
    const std::vector<Case> cases = {
        {"red 255, green 128, blue 0", Value::array({255, 128, 0}), Value(0xFF8000)},
        {"no diffuse value", Value(), Value()},
    };
    for (const auto& c : cases) {
        // The entry is removed, not set to null, so the appearance really has no diffuse value in
        // the second case.
        if (c.rgb.is_null()) doc->data.erase("color");
        else doc->data["color"] = c.rgb;
        const Value part = read(Value{{"features", false}, {"dimensions", false}});
        EXPECT_EQ(part["color"], c.color) << c.what;
        EXPECT_TRUE(warningsOf(part).empty()) << c.what << ": " << part["warnings"].dump();
        EXPECT_TRUE(part["density"].is_null()) << c.what;
        const Value& tracking = part["properties"]["Design Tracking Properties"];
        EXPECT_EQ(tracking["Part Number"], "0042") << "a text that reads as a number stays a text";
        EXPECT_EQ(tracking["Estimated Cost"], 12.5) << "a currency amount becomes a number";
        EXPECT_EQ(tracking["Checked"], true);
        // Only the type is checked: the date must arrive as plain text, in whatever format.
        EXPECT_TRUE(tracking["Creation Time"].is_string()) << tracking.dump();
        for (const char* absent : {"Thumbnail", "Designer", "Vendor"})
            EXPECT_FALSE(tracking.contains(absent)) << absent << " is left out: " << tracking.dump();
        EXPECT_EQ(part["properties"]["Inventor User Defined Properties"], Value::object()) << "a set with nothing kept is still there";
    }
}
