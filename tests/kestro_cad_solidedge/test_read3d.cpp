// The Solid Edge 3D reader against the simulated Solid Edge: a part and a two-level assembly
// pinned by golden JSON and passing the schema's checks, the search for the document, the
// enumeration constants, and what the reader does with refusals and bad answers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/pycompat.h"
#include "kestro_cad_solidedge/read3d/reader.h"
#include "solidedge_test_support.h"
#include "sim/cad/solidedge/solidedge.h"
#include "tessarix/com/runtime.h"
#include "tessarix/com/simulated.h"
#include "tessarix/com/typelib.h"
#include "tessarix/errors.h"
#include "tessarix/schema3d.h"

namespace fs = std::filesystem;
namespace read3d = kestro_cad_solidedge::read3d;
using common::Value;
using solidedge_testing::expectGolden;

namespace {

using cad_testing::warned;

// Each test gets its own simulated Solid Edge, loaded from the geometry fixture, with app_ as the
// handle the reader is given. model_ is the other side of it: the tests use its store to see or
// alter open documents and its monitor to count calls or refuse them.
class SolidEdgeRead3dTest : public cad_testing::SimulatedCadTest<sim::cad::solidedge::SolidEdge> {
protected:
    void SetUp() override {
        // The reader keeps its table of enumeration constants for the whole process, so a table
        // left by an earlier test, perhaps one holding the defaults alone, would decide what this
        // test reads.
        read3d::forgetConstants();
        startCad("solidedge_3d", std::string(LARKSPAN_FIXTURES_DIR) + "/kestro_cad_solidedge/geometry.json");
        installCad();
        app_ = model_->launch();
    }
    void TearDown() override {
        stopCad();
        // Dropped again so that tests outside this fixture do not inherit a table read from this
        // simulated installation.
        read3d::forgetConstants();
    }
    // True only while the store holds the document under its full path, so it tells whether a read
    // closed what it opened.
    bool isOpen(const std::string& relative) const { return model_->store().find(path(relative)) != nullptr; }
    int calls(const std::string& member) const { return model_->monitor()->calls(member); }
    // Lays the given options over the schema's defaults; with none given, features, dimensions and
    // exact cylinders are all read.
    Value part(const std::string& relative, const Value& options = Value()) {
        return read3d::read_part(app_, path(relative), tessarix::schema3d::options(options));
    }

    // Valid for the running simulation only: a test that restarts the simulation has to take a new
    // handle from launch().
    tessarix::CadObject app_;
};

}  // namespace

TEST_F(SolidEdgeRead3dTest, PartMatchesGoldenAndPassesTheSchemaChecks) {
    // The part is open only inside the active assembly: it is read through its occurrence.
    const Value p = part("parts/bracket.par");
    EXPECT_TRUE(tessarix::schema3d::check_part(p).empty()) << p.dump();
    EXPECT_EQ(calls("Documents.Open"), 0);
    // The chord tolerance is 0.05 mm and Solid Edge works in metres, so 0.00005 has to arrive.
    // Passing the millimetre number on unchanged would ask for facets a thousand times coarser.
    EXPECT_EQ(model_->geometry().lastFacetTolerance(), 0.05 / 1000.0) << "the chord tolerance reaches Solid Edge in metres";
    EXPECT_EQ(p["source"], Value::parse(R"({"cad": "solidedge", "cad_version": "220.00.00.004", "file": ")" + path("parts/bracket.par") +
                                        R"(", "configuration": null, "up_axis": "z"})"));
    EXPECT_EQ(p["material"], "Steel");
    EXPECT_EQ(p["color"], 0xCC1A1A) << "fractions of the base style, 25.5 rounded to the even 26";
    EXPECT_EQ(p["properties"]["Custom"], Value::parse(R"({"Mass": 1.25, "Approved": true, "Count": 3, "Note": ""})"));

    // The facets of one call shared out among the faces in their order, in millimetres.
    ASSERT_EQ(p["faces"].size(), 5u);
    // Two triangles of three corners with three coordinates each, 18 numbers: the 40 by 20
    // rectangle at z = 0, cut along the diagonal from (0, 0) to (40, 20). Corners are repeated for
    // each triangle, not shared through an index.
    EXPECT_EQ(p["faces"][0]["triangles"], Value::parse("[0.0,0.0,0.0, 40.0,0.0,0.0, 40.0,20.0,0.0, 0.0,0.0,0.0, 40.0,20.0,0.0, 0.0,20.0,0.0]"));
    // One normal per corner, so this array has to be as long as the triangles.
    EXPECT_EQ(p["faces"][0]["normals"].size(), 18u);
    EXPECT_EQ(p["faces"][2]["surface"], "cylinder");
    EXPECT_EQ(p["faces"][2]["params"], Value::parse(R"({"radius": 3.3})")) << "the face's radius is rounded to 4 places";
    // 3.30004 differs from 3.3 only in the fifth decimal, which shows that the two radii are kept
    // separately and that rounding the first does not leak into the second.
    EXPECT_EQ(p["faces"][2]["cylinder"]["radius"], 3.30004) << "the exact cylinder is not rounded";
    EXPECT_EQ(p["faces"][2]["cylinder"]["origin"], Value::parse("[10.0, 20.0, 0.0]"));
    EXPECT_EQ(p["faces"][3]["surface"], "cone");
    EXPECT_EQ(p["faces"][4]["surface"], "other") << "a geometry type outside the surface table";
    // A face that got no facets still has its entry, so the face ids that features refer to stay
    // complete.
    EXPECT_TRUE(p["faces"][4]["triangles"].empty());

    // Holes, rounds and chamfers; what a feature does not answer comes from its variables.
    ASSERT_EQ(p["features"].size(), 4u);
    EXPECT_EQ(p["features"][0]["params"], Value::parse(R"({"hole_type": "counterbore", "diameter": 6.6, "cbore_diameter": 11.0,
        "cbore_depth": 6.8, "thread": "M6x1", "depth": 20.0, "through": false})"));
    EXPECT_EQ(p["features"][1]["name"], "Hole2") << "an empty display name gives way to the name";
    EXPECT_EQ(p["features"][1]["params"], Value::parse(R"({"hole_type": "countersink", "diameter": 4.5, "csink_diameter": 9.0,
        "csink_angle": 90.0, "depth": 10.5, "through": true})"));
    EXPECT_EQ(p["features"][1]["face_ids"], Value::parse(R"(["f99"])")) << "a feature face is named whether or not it was read";
    EXPECT_EQ(p["features"][2]["cad_type"], "Round");
    EXPECT_EQ(p["features"][2]["params"], Value::parse(R"({"radius": 2.5})")) << "Radii1 comes first among the variables";
    EXPECT_EQ(p["features"][2]["dimension_names"], Value::parse(R"(["Round1_Radii1", "Round1_Radius"])"));
    EXPECT_EQ(p["features"][3]["params"], Value::parse(R"({"distance": 1.0, "angle": 45.0, "distance2": 1.5})"));
    // The dimension is tied to its feature through the feature's id in this record, here the first
    // hole.
    EXPECT_EQ(p["dimensions"][0]["feature_id"], "feat1");
    EXPECT_EQ(p["dimensions"][4]["name"], "Chamfer1_SetBackValue2");
    EXPECT_EQ(p["dimensions"][5]["value"], 90.0);
    EXPECT_EQ(p["dimensions"][5]["driving"], false);
    // A user variable that belongs to no feature stays in the list with a null feature_id. Its
    // value is the evaluated result, 4, and the formula 2*2 is kept beside it.
    EXPECT_EQ(p["dimensions"][6], Value::parse(R"({"name": "Count", "full_name": null, "value": 4, "unit": null, "kind": "other",
        "expression": "2*2", "driving": true, "feature_id": null})"));
    EXPECT_TRUE(p["warnings"].empty()) << p["warnings"].dump();
    expectGolden("bracket_part", normalized(p));

    // Switching off exact cylinders drops the key from the face altogether instead of leaving it
    // null, while the rounded radius under params does not depend on that option.
    const Value bare = part("parts/bracket.par", Value{{"features", false}, {"dimensions", false}, {"exact_cylinders", false}});
    EXPECT_TRUE(bare["features"].empty());
    EXPECT_TRUE(bare["dimensions"].empty());
    EXPECT_FALSE(bare["faces"][2].contains("cylinder"));
    EXPECT_EQ(bare["faces"][2]["params"], p["faces"][2]["params"]);
}

TEST_F(SolidEdgeRead3dTest, TwoLevelAssemblyMatchesGoldenAndPassesTheSchemaChecks) {
    // An empty path means the active document, which is frame.asm in this fixture.
    const Value a = read3d::read_assembly(app_, "", tessarix::schema3d::options());
    EXPECT_TRUE(tessarix::schema3d::check_assembly(a).empty()) << a.dump();
    EXPECT_EQ(a["properties"]["Custom"]["Project"], "P-7");
    ASSERT_EQ(a["leaves"].size(), 4u);
    // The list holds the assemblies below the top one, each with the chain of occurrence names
    // leading to it; the assembly being read is not itself listed.
    EXPECT_EQ(a["assemblies"], Value::parse(R"([{"path": ["sub.asm:1"], "file": ")" + path("sub.asm") + R"(", "variant": ""}])"));
    const Value& top = a["leaves"][0];
    // The sixteen cells run row by row, with the translation in cells 12 to 14. Only these three
    // are lengths: scaling the rotation cells as well would enlarge the part a thousandfold.
    EXPECT_EQ(top["matrix"], Value::parse("[1,0,0,0, 0,1,0,0, 0,0,1,0, 500.0,250.0,2000.0,1]")) << "only the translation in mm";
    const Value& nested = a["leaves"][1];
    EXPECT_EQ(nested["path"], Value::parse(R"(["sub.asm:1", "bracket.par:1"])"));
    EXPECT_EQ(nested["file"], path("parts/bracket.par"));
    // The first row is where the part's x axis points, here along y, and the second row sends its
    // y axis along -x: a quarter turn about z, followed by the shift to (100, 0, 30).
    EXPECT_EQ(nested["matrix"], Value::parse("[0,1,0,0, -1,0,0,0, 0,0,1,0, 100.0,0.0,30.0,1]"))
        << "Solid Edge answers the placement in the top assembly; the reader multiplies nothing in";
    EXPECT_EQ(top["modified"], Value::parse(R"({"signal": false, "part": null})"));

    const Value& changed = a["leaves"][2];
    // Hidden and patterned occurrences are kept as leaves and flagged, so it is left to the caller
    // whether to use them.
    EXPECT_EQ(changed["hidden"], true);
    EXPECT_EQ(changed["pattern"], true);
    ASSERT_EQ(changed["modified"]["signal"], true);
    // A leaf changed by the assembly no longer has the shape stored in its part file, so it
    // carries a body of its own, in the same form as a part record.
    const Value& body = changed["modified"]["part"];
    EXPECT_EQ(body["warnings"], Value::parse(R"(["changed by E1, H1"])"));
    EXPECT_TRUE(body["features"].empty());
    // Read in top-assembly coordinates and moved back: the body sits where the part's own does.
    const std::vector<double> local = {0, 0, 0, 40, 0, 0, 40, 20, 0};
    ASSERT_EQ(body["faces"][0]["triangles"].size(), 9u);
    // Moving the corners out of the assembly and back passes through floating-point arithmetic, so
    // these are compared within a tolerance and not for equality.
    for (std::size_t i = 0; i < local.size(); ++i) EXPECT_NEAR(body["faces"][0]["triangles"][i].get<double>(), local[i], 1e-9) << i;
    EXPECT_NEAR(body["faces"][0]["normals"][2].get<double>(), -1.0, 1e-12);
    EXPECT_NEAR(body["faces"][1]["cylinder"]["origin"][1].get<double>(), 20.0, 1e-9);
    EXPECT_NEAR(body["faces"][1]["cylinder"]["axis"][0].get<double>(), 1.0, 1e-12);
    EXPECT_EQ(a["leaves"][3]["file"], path("parts/missing.par")) << "every occurrence Solid Edge lists is a leaf";
    EXPECT_TRUE(a["warnings"].empty());
    // The question is put once for the whole read, not once per leaf.
    EXPECT_EQ(calls("Document.AssemblyFeatures"), 1);
    expectGolden("frame_assembly", normalized(a));
}

TEST_F(SolidEdgeRead3dTest, AnAssemblyWithoutChangedLeavesIsNotAskedForItsFeaturesNorLeftModified) {
    // Read by its own path, sub.asm is the top assembly, so its leaf is placed relative to sub.asm
    // and not to the frame that holds it.
    const Value a = read3d::read_assembly(app_, path("sub.asm"), tessarix::schema3d::options());
    EXPECT_TRUE(tessarix::schema3d::check_assembly(a).empty());
    ASSERT_EQ(a["leaves"].size(), 1u);
    // Cell 14 is the z translation in millimetres.
    EXPECT_EQ(a["leaves"][0]["matrix"][14], 30.0);
    EXPECT_EQ(calls("Document.AssemblyFeatures"), 0);
    // Reading must not mark the document as changed, otherwise the user would be asked to save an
    // assembly nobody edited.
    EXPECT_FALSE(model_->store().find(path("sub.asm"))->dirty);
}

TEST_F(SolidEdgeRead3dTest, FindsTheDocumentAmongTheOpenOnesOrOpensIt) {
    // The open assembly under another spelling of its path: read, not opened again.
    fs::current_path(root_);
    std::string backslashed = path("frame.asm");
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    // Three spellings that plain string comparison would miss: another letter case, a relative
    // path with a detour, and backslashes. The detour runs through the name of a document and not
    // a folder, so the '..' has to be folded as text.
    for (const std::string& spelled : std::vector<std::string>{path("FRAME.ASM"), "./sub.asm/../frame.asm", backslashed}) {
        const Value a = read3d::read_assembly(app_, spelled, tessarix::schema3d::options());
        EXPECT_EQ(a["source"]["file"], path("frame.asm")) << spelled;
        EXPECT_EQ(calls("Documents.Open"), 0) << spelled;
        EXPECT_TRUE(isOpen("frame.asm"));
    }
    // The working directory belongs to the whole process, so it is moved out of this test's own
    // folder before anything else runs.
    fs::current_path(fs::temp_directory_path());

    // A file open nowhere is opened for the read and closed after it.
    const Value plate = part("parts/plate.par");
    EXPECT_EQ(calls("Documents.Open"), 1);
    EXPECT_FALSE(isOpen("parts/plate.par"));
    EXPECT_TRUE(plate["faces"].empty());
    EXPECT_EQ(plate["material"], nullptr) << "an empty material is none";
    EXPECT_EQ(plate["color"], nullptr);
    // The order is fixed as well as the number: the colour is reported before the missing facets.
    ASSERT_EQ(plate["warnings"].size(), 2u);
    EXPECT_TRUE(warned(plate, "colour: ")) << plate["warnings"].dump();
    EXPECT_EQ(plate["warnings"][1], "the part has no facets");

    // The other kind of document: refused by name, and closed again when the read opened it.
    try {
        part("other.asm");
        FAIL() << "an assembly read as a part";
    } catch (const tessarix::ValueError& e) {
        EXPECT_STREQ(e.what(), "Not a part: other.asm");
    }
    // The refusal is thrown after the file was opened, so the closing has to happen on the error
    // path too.
    EXPECT_FALSE(isOpen("other.asm"));
    // The check works in both directions: a part is refused by the assembly reader just as an
    // assembly is by the part reader.
    EXPECT_THROW(read3d::read_assembly(app_, path("parts/odd.par"), Value::object()), tessarix::ValueError);
    EXPECT_THROW(read3d::read_part(app_, "", Value::object()), tessarix::ValueError) << "the active document is the frame";
    EXPECT_TRUE(isOpen("frame.asm")) << "a document open before the read stays open";

    try {
        read3d::read_part(app_, path("parts/nowhere.par"), Value::object());
        FAIL() << "a missing file read";
    } catch (const std::exception& e) {
        // Only the file name is looked for, since the rest of the text depends on which layer
        // reports the failure.
        EXPECT_NE(std::string(e.what()).find("nowhere.par"), std::string::npos) << e.what();
    }
    // Solid Edge refuses the active document while it holds none: the reader says what is
    // missing. Any other refusal of the question passes on as Solid Edge gave it.
    model_->monitor()->inject("Application.ActiveDocument", tessarix::com::Fault{tessarix::com::RPC_E_DISCONNECTED, {}, 0, 1, {}});
    // The same refused question has two meanings, told apart by whether any document is open. Here
    // some are, so the disconnection itself reaches the caller and is not disguised as a missing
    // document.
    EXPECT_THROW(read3d::read_part(app_, "", Value::object()), tessarix::com::ComError) << "documents are open";
    model_->store().closeAll();
    // Both entry points take the same arguments, so one loop holds them to the same message.
    for (const auto& read : {read3d::read_part, read3d::read_assembly}) {
        try {
            read(app_, "", Value::object());
            FAIL() << "read without a document";
        } catch (const tessarix::CadError& e) {
            EXPECT_STREQ(e.what(), "Solid Edge has no active document");
        }
    }
}

TEST_F(SolidEdgeRead3dTest, AnAssemblyThatHoldsItselfIsWalkedOnceWithAWarning) {
    // frame.asm holds sub.asm, which holds frame.asm again.
    addOccurrence("sub.asm", "frame.asm:1", "frame.asm");
    const Value a = read3d::read_assembly(app_, "", tessarix::schema3d::options());
    EXPECT_TRUE(tessarix::schema3d::check_assembly(a).empty()) << a.dump();
    // The cycle is named by the file where the walk stopped. It is a warning and not an error,
    // since everything outside the loop is still complete.
    EXPECT_EQ(a["warnings"], Value::array({"Reference cycle at '" + path("frame.asm") + "', not followed further"}));
    EXPECT_EQ(a["assemblies"], Value::parse(R"([{"path": ["sub.asm:1"], "file": ")" + path("sub.asm") + R"(", "variant": ""},
        {"path": ["sub.asm:1", "frame.asm:1"], "file": ")" + path("frame.asm") + R"(", "variant": ""}])"))
        << "the assembly met again is listed where it stands, and not walked";
    // The same number as without the added occurrence: walking frame.asm a second time would have
    // listed its leaves again under a longer path.
    EXPECT_EQ(a["leaves"].size(), 4u) << "each leaf once";
}

TEST_F(SolidEdgeRead3dTest, APlacementThatIsNoNumberLeavesItsOccurrenceOutWithAWarning) {
    // This is the live document in the store, so a changed placement is seen by the next read
    // without reopening anything.
    const auto frame = model_->store().find(path("frame.asm"));
    ASSERT_TRUE(frame);
    // Numbers that are none, and a finite translation in metres too large for millimetres:
    // the number the record would hold is named.
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL, -1e306}) {
        // Cell 12 is the x translation in metres. -1e306 is still a finite double, but times 1000
        // it passes the largest one, about 1.8e308, and becomes minus infinity. A check made
        // before the conversion would let it through. Each round overwrites the value of the round
        // before.
        frame->occurrences[0].attributes["matrix"][12] = bad;
        const Value a = read3d::read_assembly(app_, "", tessarix::schema3d::options());
        EXPECT_TRUE(tessarix::schema3d::check_assembly(a).empty()) << a.dump();
        // The expected text is built from the converted number, so for -1e306 the warning speaks
        // of -inf.
        EXPECT_EQ(a["warnings"], Value::array({"the placement of ['bracket.par:1'] holds " + common::pycompat::floatRepr(bad * 1000) +
                                               " in cell 12: the occurrence is left out"}));
        // One of the four leaves is gone; the others do not suffer from their neighbour's
        // placement.
        EXPECT_EQ(a["leaves"].size(), 3u);
        cad_testing::expectLeftOutAndFinite(a, Value::array({"bracket.par:1"}));
    }
}

TEST_F(SolidEdgeRead3dTest, RefusalsBecomeNamedWarningsAndTheReadGoesOn) {
    using tessarix::com::Fault;
    // The refusal stays in force until clearFaults, so one injection covers every call of that
    // member, such as HoleData on both holes.
    const Fault refused{tessarix::com::E_FAIL, {}, 0, -1, {}};
    // Read before any fault is set, as the standard the damaged reads are compared with.
    const Value whole = part("parts/bracket.par");

    model_->monitor()->inject("Body.GetFacetData", refused);
    model_->monitor()->inject("Hole.HoleData", refused);
    model_->monitor()->inject("Variables.Query", refused);
    // Refusing a single channel costs the whole colour: a colour made of two known channels and a
    // guessed third would look valid and be wrong.
    model_->monitor()->inject("FaceStyle.DiffuseGreen", refused);
    Value p = part("parts/bracket.par");
    EXPECT_TRUE(tessarix::schema3d::check_part(p).empty()) << p.dump();
    for (const char* prefix : {"colour: ", "GetFacetData: ", "HoleData of Hole1: ", "HoleData of Hole2: ", "Variables.Query: "})
        EXPECT_TRUE(warned(p, prefix)) << prefix << " in " << p["warnings"].dump();
    // The last warning belongs to the variables and carries the error's own text behind the name
    // of the call.
    EXPECT_EQ(p["warnings"].back(), "Variables.Query: " + std::string(tessarix::com::ComError(tessarix::com::E_FAIL).what()));
    EXPECT_EQ(p["color"], nullptr);
    EXPECT_EQ(p["faces"].size(), 5u) << "the faces are listed without their facets";
    EXPECT_EQ(p["faces"][2]["surface"], "cylinder");
    EXPECT_TRUE(p["faces"][2]["triangles"].empty());
    EXPECT_TRUE(warned(p, "the part has no facets"));
    EXPECT_EQ(p["dimensions"], whole["dimensions"]) << "the variables collection is read in place of the query";
    // With HoleData refused, the type, the counterbore, the thread and the depth are unknown and
    // are left out. The diameter survives because it is also held by a variable of the hole.
    EXPECT_EQ(p["features"][0]["params"], Value::parse(R"({"diameter": 6.6})")) << "only what the variable gives";

    // Without this the earlier refusals would go on and mix their effects into the next read.
    model_->monitor()->clearFaults();
    model_->monitor()->inject("Model.Holes", refused);
    model_->monitor()->inject("Round.Faces", refused);
    p = part("parts/bracket.par");
    ASSERT_EQ(p["features"].size(), 2u);
    // Ids are numbered over the features actually read: with the two holes refused, the round
    // moves from third place to feat1. An id therefore holds within one record only and must not
    // be compared between reads.
    EXPECT_EQ(p["features"][0]["id"], "feat1");
    EXPECT_EQ(p["features"][0]["type"], "fillet");
    EXPECT_TRUE(p["features"][0]["face_ids"].empty());
    EXPECT_TRUE(warned(p, "Holes: "));
    EXPECT_TRUE(warned(p, "faces of Round1: "));
    EXPECT_EQ(p["dimensions"][0]["feature_id"], nullptr) << "no hole to link Hole1_Diameter to";

    // A required question refused ends the read.
    model_->monitor()->clearFaults();
    // The face id is what facets and features refer to, so without it nothing could be assigned to
    // a face. Such a refusal is not turned into a warning.
    model_->monitor()->inject("Face.ID", refused);
    EXPECT_THROW(part("parts/bracket.par"), tessarix::com::ComError);
}

TEST_F(SolidEdgeRead3dTest, BadFacetAnswersAreWarningsNeverAWrongRead) {
    const Value p = part("parts/odd.par");
    EXPECT_TRUE(tessarix::schema3d::check_part(p).empty()) << p.dump();
    EXPECT_EQ(p["color"], 0xFF8000) << "the body's own style, in fractions";
    ASSERT_EQ(p["faces"].size(), 4u);
    // Facets without corner points: normals alone would not fit the triangles.
    EXPECT_TRUE(p["faces"][0]["triangles"].empty());
    EXPECT_TRUE(p["faces"][0]["normals"].empty());
    EXPECT_TRUE(warned(p, "GetFacetData: 1 facets with 0 corner numbers")) << p["warnings"].dump();
    // Two faces answering one id: the facets go to the first, not to both.
    EXPECT_EQ(p["faces"][1]["triangles"], Value::parse("[0.0,0.0,0.0, 1.0,0.0,0.0, 0.0,1.0,0.0]"));
    EXPECT_TRUE(p["faces"][2]["triangles"].empty());
    // With a shared id there is no telling which of the two faces the facets belong to, so the
    // doubt is reported even though the first face receives them.
    EXPECT_TRUE(warned(p, "f41: two faces of the body have this id"));
    EXPECT_EQ(p["faces"][3]["surface"], "torus");
    // Missing normals do not cost the face its triangles: the nine coordinates of its one facet
    // are kept and the normals stay empty.
    EXPECT_TRUE(p["faces"][3]["normals"].empty()) << "a facet answer without normals";
    EXPECT_EQ(p["faces"][3]["triangles"].size(), 9u);
}

TEST_F(SolidEdgeRead3dTest, FacetsWithCornersThatAreNoFiniteNumbersAreLeftOutWithAWarning) {
    // Numbers that are none, and finite metres too many for millimetres: each facet holding
    // one is left out with its normals, the face keeps its other facets, and the record holds
    // numbers only (a NaN or an infinity would stand as null in its JSON).
    const Value up = Value::array({0, 0, 1, 0, 0, 1, 0, 0, 1});
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e306}) {
        // Opened ahead of the read so that the read finds this edited document among the open ones
        // and does not load the file afresh.
        const auto odd = model_->store().open(path("parts/odd.par"), true);
        // Face 41 gets one good facet and one bad, face 42 one good between two kinds of bad. The
        // last facet has three bad numbers in one corner, yet counts once: two triangles are
        // reported for f42, not four numbers.
        odd->data["models"][1]["body"]["facets"] = Value::array({
            {{"face", 41}, {"points", {0, 0, 0, 0.001, 0, 0, 0, 0.001, 0}}, {"normals", up}},
            {{"face", 41}, {"points", {0, 0, 0, bad, 0, 0, 0, 0.001, 0}}, {"normals", up}},
            {{"face", 42}, {"points", {0, 0, 0.001, 0.001, 0, 0.001, 0, 0.001, 0.001}}, {"normals", up}},
            {{"face", 42}, {"points", {0, 0, 0.001, 0.001, 0, 0.001, 0, 0.001, bad}}, {"normals", up}},
            {{"face", 42}, {"points", {bad, bad, bad, 0.001, 0, 0.001, 0, 0.001, 0.001}}, {"normals", up}},
        });
        const Value p = part("parts/odd.par");
        // The read leaves a document open that was open before it, so it is closed here and the
        // next value starts from the unedited file.
        model_->store().close(odd);
        const std::string what = common::pycompat::floatRepr(bad);
        // The record is checked after a trip through its JSON text, because that is where a NaN or
        // infinity turns into null. Checking the record in memory alone could miss it.
        EXPECT_TRUE(tessarix::schema3d::check_part(Value::parse(p.dump())).empty()) << what << ": " << p.dump();
        ASSERT_EQ(p["faces"].size(), 4u) << what;
        EXPECT_EQ(p["faces"][1]["triangles"], Value::parse("[0.0,0.0,0.0, 1.0,0.0,0.0, 0.0,1.0,0.0]")) << what;
        // Comparing the whole array shows that normals are removed together with their triangle; a
        // leftover set would shift the normals of every later corner.
        EXPECT_EQ(p["faces"][1]["normals"], up) << what;
        EXPECT_EQ(p["faces"][3]["triangles"], Value::parse("[0.0,0.0,1.0, 1.0,0.0,1.0, 0.0,1.0,1.0]")) << what;
        EXPECT_EQ(p["faces"][3]["normals"], up) << what;
        EXPECT_TRUE(warned(p, "f41: 1 triangles with numbers that are not finite left out")) << what << ": " << p["warnings"].dump();
        EXPECT_TRUE(warned(p, "f42: 2 triangles with numbers that are not finite left out")) << what << ": " << p["warnings"].dump();
    }
}

TEST_F(SolidEdgeRead3dTest, ConstantsComeFromTheConstantLibraryOncePerProcess) {
    const fs::path library = fs::path(root_) / "Program Files" / "Solid Edge" / "Program" / "constant.tlb";
    ASSERT_TRUE(fs::exists(library)) << "beside the registered library, whose path ends in NUL characters";
    const auto table = read3d::constants(app_);
    EXPECT_EQ(table->at("igCylinder"), 28);
    EXPECT_EQ(table->at("igQueryAll"), 1);
    // The counter runs for the whole process, so only its change between two points says anything.
    const int asked = tessarix::com::typeLibraryRequests();
    // The two handles are compared, not the contents: the second call has to return the very table
    // the first one built.
    EXPECT_EQ(read3d::constants(app_), table);
    EXPECT_EQ(tessarix::com::typeLibraryRequests(), asked) << "a second call asks nothing";

    // Without the library: the five defaults alone, for the rest of the process.
    read3d::forgetConstants();
    // The library's bytes are kept so that it can be put back later in the test.
    const std::string text = [&] {
        std::ifstream in(library, std::ios::binary);
        std::stringstream b;
        b << in.rdbuf();
        return b.str();
    }();
    fs::remove(library);
    const Value p = part("parts/bracket.par");
    EXPECT_EQ(read3d::constants(app_)->size(), read3d::DEFAULT_CONSTANTS().size());
    // The names of the geometry types are not among the defaults, so no surface can be recognised.
    // The read still succeeds, with less detail.
    for (const auto& face : p["faces"]) EXPECT_EQ(face["surface"], "other");
    EXPECT_FALSE(p["features"][0]["params"].contains("hole_type"));
    EXPECT_FALSE(p["features"][0]["params"].contains("through"));
    EXPECT_TRUE(warned(p, "colour: ")) << "the base style is asked with 0, which Solid Edge refuses";
    // A library that fails part way: what was read before the failure stays over the defaults.
    read3d::forgetConstants();
    // Both unit constants are read before the text "x" in place of a number stops the reading.
    // igCylinder stands behind the failure, so it must be absent from the table expected below.
    std::ofstream(library, std::ios::binary)
        << R"({"enumerations": {"UnitTypeConstants": {"igUnitAngle": 3, "igUnitMass": 5}, "GeomType": {"igCone": "x", "igCylinder": 28}}})";
    read3d::Constants partWay(read3d::DEFAULT_CONSTANTS().begin(), read3d::DEFAULT_CONSTANTS().end());
    partWay["igUnitAngle"] = 3;
    partWay["igUnitMass"] = 5;
    EXPECT_EQ(*read3d::constants(app_), partWay);
    // The next read builds and keeps the table from the broken library. Only then is the good
    // library put back, to show that a poor table is not replaced until it is forgotten.
    read3d::forgetConstants();
    part("parts/bracket.par");
    std::ofstream(library, std::ios::binary) << text;
    const int before = tessarix::com::typeLibraryRequests();
    const Value again = part("parts/bracket.par");
    EXPECT_EQ(tessarix::com::typeLibraryRequests(), before);
    // The cylinder and plane names are in the restored file, but this process goes on with the
    // table it has.
    EXPECT_EQ(again["faces"][0]["surface"], "other");
}

// ---- the calls with by-reference arrays, against objects that answer as the tests say ----------

namespace {

using tessarix::com::Args;
using tessarix::com::SimObject;
using tessarix::com::Variant;

// Wraps doubles as an automation array of VT_R8, the element type the geometry calls answer with.
Variant reals(std::vector<double> values) {
    std::vector<Variant> items(values.begin(), values.end());
    return Variant::array(std::move(items), tessarix::com::VT_R8);
}
// The same for VT_I4, used for the face ids that say which face owns each facet.
Variant longs(std::vector<int> values) {
    std::vector<Variant> items(values.begin(), values.end());
    return Variant::array(std::move(items), tessarix::com::VT_I4);
}

// A body whose facet call writes `answers` into the holders by position (1 to 6).
std::shared_ptr<SimObject> facetBody(std::map<std::size_t, Variant> answers) {
    auto body = std::make_shared<SimObject>("Body");
    // The answers are captured by value, because the method is called after facetBody has
    // returned. Holders without an answer keep what the caller put in them, as when Solid Edge
    // leaves an argument unfilled.
    body->method("GetFacetData", [answers](const Args& args) {
        for (const auto& [i, value] : answers) args.setOut(i, value);
        return Variant();
    }, 8, 8);
    return body;
}

// Eighteen numbers for six corners, the same length as the normals below, so length alone cannot
// tell the two apart. The corners at the origin have length 0, which rules this array out as
// normals.
const std::vector<double> P2 = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1};  // two facets, not unit
const std::vector<double> N2 = {0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 1, 0, 0};  // unit

}  // namespace

TEST(SolidEdgeFacets, ArraysAreToldApartByLengthAndContent) {
    struct Case {
        const char* what;
        std::map<std::size_t, Variant> answers;
        std::vector<double> points, normals;
        std::vector<std::int64_t> owners;
    };
    std::vector<double> zeroNormal = N2;
    // Turns the first normal into (0, 0, 0), so the array no longer consists of unit vectors only.
    zeroNormal[2] = 0.0;
    // Each facet takes nine coordinates, so P2 means two facets and needs two owners, whatever the
    // count in holder 1 says. An array of 20 is no multiple of nine and is passed over. With a
    // zero normal neither array passes as normals, so the first is taken as points and none are
    // returned. Owners must all be ids of the body: {0, 0} and {7, 99} both fail against 7 and 8,
    // which leaves the facets without owners.
    const std::vector<Case> cases = {
        {"in order", {{1, Variant(2)}, {2, reals(P2)}, {3, reals(N2)}, {6, longs({7, 8})}}, P2, N2, {7, 8}},
        {"points and normals in each other's holders", {{2, reals(N2)}, {3, reals(P2)}, {6, longs({7, 7})}}, P2, N2, {7, 7}},
        {"a facet count that disagrees", {{1, Variant(9)}, {2, reals(P2)}, {6, longs({8, 7})}}, P2, {}, {8, 7}},
        {"more distinct ids win", {{2, reals(P2)}, {5, longs({7, 7})}, {6, longs({7, 8})}}, P2, {}, {7, 8}},
        {"equal counts: the earlier holder", {{2, reals(P2)}, {5, longs({8, 8})}, {6, longs({7, 7})}}, P2, {}, {8, 8}},
        {"an id the body lacks", {{2, reals(P2)}, {5, longs({0, 0})}, {6, longs({7, 99})}}, P2, {}, {}},
        {"a zero normal", {{2, reals(zeroNormal)}, {3, reals(P2)}, {6, longs({7, 8})}}, zeroNormal, {}, {7, 8}},
        {"a longest array of 20", {{2, reals(std::vector<double>(20, 0.5))}, {3, reals(P2)}, {6, longs({7, 8})}}, P2, {}, {7, 8}},
        {"nothing answered", {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        // The last argument holds the ids of the body's faces, against which the owner arrays are
        // tested.
        const auto facets = read3d::body_facets(facetBody(c.answers), 0.00005, {7, 8});
        EXPECT_EQ(facets.points, c.points) << c.what;
        EXPECT_EQ(facets.normals, c.normals) << c.what;
        EXPECT_EQ(facets.owners, c.owners) << c.what;
    }
    // The same answer gives no owners when the body has no known faces, since no id can then be
    // confirmed.
    EXPECT_TRUE(read3d::body_facets(facetBody({{2, reals(P2)}, {6, longs({7, 8})}}), 0.1, {}).owners.empty());

    struct Unit {
        std::vector<double> values;
        bool unit;
    };
    // The limits fit a squared length within 0.001 of 1: 1.0005 squared is 1.00100025, just
    // outside, and 0.9995 squared is 0.99900025, just inside. An empty array and one that is no
    // multiple of three are refused, and one vector of length 2 spoils the whole array.
    for (const auto& u : std::vector<Unit>{{{}, false}, {{0, 0, 1, 0}, false}, {{0, 0, 1.0004}, true}, {{0, 0, 1.0005}, false},
                                          {{0, 0, 0.9995}, true}, {{0, 0, 0.9994}, false}, {{0, 0, 1, 0, 0, 2}, false}})
        EXPECT_EQ(read3d::_is_unit(u.values), u.unit) << ::testing::PrintToString(u.values);
}

TEST(SolidEdgeFacets, TheFacetCallPassesTheHolderTypesSolidEdgeAccepts) {
    auto body = std::make_shared<SimObject>("Body");
    std::vector<std::string> types;
    body->method("GetFacetData", [&](const Args& args) {
        // The raw argument is examined, before any by-reference holder is resolved, since the type
        // of the holder itself is what matters to the call.
        for (std::size_t i = 0; i < args.size(); ++i) types.push_back(tessarix::com::varTypeName(args.raw(i).vt()));
        return Variant();
    }, 8, 8);
    read3d::body_facets(body, 0.00005, {});
    // The tolerance goes in by value, the facet count and the five arrays by reference, and the
    // flag by value. An array holder of the wrong element type would be a different call to Solid
    // Edge, even if it were empty.
    EXPECT_EQ(types, (std::vector<std::string>{"VT_R8", "VT_BYREF|VT_I4", "VT_BYREF|VT_ARRAY|VT_R8", "VT_BYREF|VT_ARRAY|VT_R8",
                                               "VT_BYREF|VT_ARRAY|VT_R8", "VT_BYREF|VT_ARRAY|VT_I4", "VT_BYREF|VT_ARRAY|VT_I4",
                                               "VT_BOOL"}));
}

TEST(SolidEdgeCylinders, BaseAxisAndRadiusAreToldApartByContent) {
    // Builds a cylinder that answers its two vectors in the order given, so that the same pair can
    // be offered both ways round.
    const auto geometry = [](Variant first, Variant second, Variant radius) {
        auto g = std::make_shared<SimObject>("Cylinder");
        g->method("GetCylinderData", [=](const Args& args) {
            args.setOut(0, first);
            args.setOut(1, second);
            args.setOut(2, radius);
            return Variant();
        }, 3, 3);
        return g;
    };
    // The base has a length of about 0.037 and the axis a length of 1, so only one of the two can
    // be a direction.
    const auto base = reals({0.01, 0.02, 0.03}), axis = reals({0, 0, 1});
    auto c = read3d::cylinder_data(geometry(base, axis, Variant(0.01234567)));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->base, (std::vector<double>{0.01, 0.02, 0.03}));
    EXPECT_EQ(c->axis, (std::vector<double>{0, 0, 1}));
    // The radius comes back in metres and unrounded; rounding is left to the part reader.
    EXPECT_EQ(c->radius, 0.01234567);
    c = read3d::cylinder_data(geometry(axis, base, Variant(0.5)));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->base, (std::vector<double>{0.01, 0.02, 0.03})) << "the order of the holders does not count";
    // A base point exactly one metre from the origin looks like a direction. Length cannot settle
    // this case, so the position of the holders does.
    c = read3d::cylinder_data(geometry(reals({1, 0, 0}), axis, Variant(0.5)));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->axis, (std::vector<double>{1, 0, 0})) << "both of unit length: the first is the axis";
    EXPECT_EQ(c->base, (std::vector<double>{0, 0, 1}));
    // Neither vector has length 1, so the result is empty and no direction is guessed.
    EXPECT_FALSE(read3d::cylinder_data(geometry(base, reals({0, 0, 2}), Variant(0.5)))) << "no axis";
    EXPECT_FALSE(read3d::cylinder_data(geometry(base, axis, Variant(0.0)))) << "no radius";
}

TEST(SolidEdgeToLocal, FacesMoveIntoTheOccurrenceCoordinates) {
    Value faces = Value::parse(R"([{"id": "f1", "triangles": [100, 10, 5, 100, 0, 0, 110, 0, 0], "normals": [0, 1, 0, 0, 1, 0, 0, 0, 1],
        "cylinder": {"origin": [110, 0, 0], "axis": [1, 0, 0], "radius": 4.0}},
        {"id": "f2", "triangles": [], "normals": [], "cylinder": null}])");
    // A quarter turn about z with a shift of 100 along x. The way back subtracts the shift and
    // projects on the three rotation rows: (100, 10, 5) becomes (0, 10, 5), whose product with the
    // row (0, 1, 0) is 10 and with (-1, 0, 0) is 0, giving (10, 0, 5).
    const Value m = Value::parse("[0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 100, 0, 0, 1]");
    read3d::_to_local(faces, m);
    EXPECT_EQ(faces[0]["triangles"], Value::parse("[10.0, 0.0, 5.0, 0.0, 0.0, 0.0, 0.0, -10.0, 0.0]"));
    // Normals are turned but not shifted: subtracting 100 from a direction would destroy it.
    EXPECT_EQ(faces[0]["normals"], Value::parse("[1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0]"));
    // The origin moves like a point and the axis like a normal. The radius is untouched, since a
    // rotation keeps lengths.
    EXPECT_EQ(faces[0]["cylinder"], Value::parse(R"({"origin": [0.0, -10.0, 0.0], "axis": [0.0, -1.0, 0.0], "radius": 4.0})"));
    EXPECT_EQ(faces[1]["cylinder"], nullptr);

    Value kept = faces;
    // The sevens fill the fourth column, which takes no part in the transformation. Dividing by
    // the last cell, as for a projective matrix, would change the coordinates.
    read3d::_to_local(kept, Value::parse("[1, 0, 0, 7, 0, 1, 0, 7, 0, 0, 1, 7, 0, 0, 0, 7]"));
    EXPECT_EQ(kept, faces) << "the identity rotation, whatever the last row";
    // The length is checked before the first face is moved, so a failure cannot leave some faces
    // in local and others in assembly coordinates.
    EXPECT_THROW(read3d::_to_local(kept, Value::parse("[1, 0, 0, 0, 1, 0]")), tessarix::ValueError);
    EXPECT_EQ(kept, faces) << "a short matrix touches no face";
}

// ---- the call layer ---------------------------------------------------------------------------

namespace {

// An object that counts the dispatch ids asked of it.
class Counted : public SimObject {
public:
    using SimObject::SimObject;
    // Counts the question and then answers it normally, so the object behaves like any other
    // simulated one.
    tessarix::com::DispId idOfName(std::string_view name) override {
        ++lookups;
        return SimObject::idOfName(name);
    }
    int lookups = 0;
};

}  // namespace

TEST(SolidEdgeCom, DispatchIdsAreAskedOncePerInterfaceKindAndFreshAsksEveryTime) {
    auto monitor = std::make_shared<tessarix::com::SimMonitor>();
    const auto face = [&](int id, bool other) {
        auto f = std::make_shared<Counted>(other ? "Plane" : "Face", monitor);
        // The extra member comes first and pushes Name to the next id. If the id learnt from a
        // face were used on this object, the call would return the area instead of the name.
        if (other) f->value("Area", 2.0, false);  // Name sits at another dispatch id here
        f->value("Name", "face" + std::to_string(id), false);
        return f;
    };
    const auto a = face(1, false), b = face(2, false), c = face(3, true);
    read3d::Com call;
    EXPECT_EQ(call(a, "face", "Name").toString(), "face1");
    EXPECT_EQ(call(b, "face", "Name").toString(), "face2");
    // The id learnt from the first face is used on the second without asking. This is sound only
    // if all objects passed under one kind share an interface, so the kind must be chosen with
    // care.
    EXPECT_EQ(a->lookups + b->lookups, 1) << "one kind, one lookup";
    EXPECT_EQ(call(c, "plane", "Name").toString(), "face3");
    EXPECT_EQ(c->lookups, 1) << "another kind asks again";
    EXPECT_EQ(call.fresh(c, "Name").toString(), "face3");
    EXPECT_EQ(call.fresh(a, "Name").toString(), "face1");
    // One lookup for the plane kind and one for the fresh call, which neither uses nor trusts the
    // remembered id.
    EXPECT_EQ(c->lookups, 2);
    EXPECT_EQ(a->lookups, 2) << "fresh asks the object itself every time";
    // A missing object is reported as an error of the library before any call is tried, while an
    // unknown member is reported by the object itself.
    EXPECT_THROW(call(nullptr, "face", "Name"), tessarix::CadError);
    EXPECT_THROW(call(a, "face", "Missing"), tessarix::com::ComError);

    auto list = std::make_shared<Counted>("Faces", monitor);
    std::vector<Variant> items = {Variant(a), Variant(b)};
    // The list is captured by reference, so clearing it later empties the same collection whose
    // ids are already known.
    list->collection([&items] { return items; });
    EXPECT_TRUE(call.items(nullptr, "faces").empty());
    monitor->resetCalls();
    EXPECT_EQ(call.items(list, "faces"), (std::vector<tessarix::CadObject>{a, b}));
    // The size is asked first and then each item in order, which keeps the number of calls at one
    // more than the number of items.
    EXPECT_EQ(monitor->callLog(), (std::vector<std::string>{"Faces.Count", "Faces.Item", "Faces.Item"}));
    items.clear();
    monitor->resetCalls();
    EXPECT_TRUE(call.items(list, "faces").empty());
    EXPECT_EQ(monitor->calls("*"), 1) << "an empty collection costs its Count alone";
    // This total covers both readings of the list: the second one took the id of Count from
    // memory.
    EXPECT_EQ(list->lookups, 2) << "Count and Item, once each";

    // The placement asks GetMatrix's id of the occurrence at every call.
    auto occurrence = std::make_shared<Counted>("Occurrence", monitor);
    occurrence->method("GetMatrix", [](const Args& args) {
        args.setOut(0, reals({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5, 0.25, 2.0, 1}));
        return Variant();
    }, 1, 1);
    // The sixteen numbers come back as answered, with the translation still in metres; the
    // conversion to millimetres happens later, in the assembly reader.
    EXPECT_EQ(read3d::occurrence_matrix(occurrence), (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5, 0.25, 2.0, 1}));
    read3d::occurrence_matrix(occurrence);
    // Two calls, two lookups: the id is not remembered for occurrences, not even for the same
    // object.
    EXPECT_EQ(occurrence->lookups, 2);
}

TEST_F(SolidEdgeRead3dTest, TheIntegrationHandsItsOptionsToTheReader) {
    kestro_cad_solidedge::SolidEdgeIntegration integration;
    integration.setEditor(app_, Value(false));
    // An empty path and null options have to mean the same as the active document and the default
    // options, which the comparison with a direct read confirms.
    const Value a = integration.read3dAssembly(Value(""), Value());
    EXPECT_TRUE(tessarix::schema3d::check_assembly(a).empty());
    EXPECT_EQ(a, read3d::read_assembly(app_, "", tessarix::schema3d::options()));
    const Value p = integration.read3dPart(Value(path("parts/bracket.par")), Value{{"features", false}});
    EXPECT_TRUE(p["features"].empty()) << "the caller's options over the defaults";
    // Switching off the features leaves the dimensions on, so one given option does not reset the
    // others.
    EXPECT_FALSE(p["dimensions"].empty());
}

// The part's colour from the diffuse channels of its base face style: fractions when all three
// lie within 0 to 1, else a 0 to 255 scale, each rounded half to even and held within 0 to 255.
// A part with no model has no colour: its warnings name that first, then the missing facets.
TEST_F(SolidEdgeRead3dTest, TheColourIsReadOnTheScaleItsChannelsShow) {
    struct Case {
        Value diffuse;
        std::int64_t color;
    };
    // 0.5 of 255 is 127.5, which goes to the even 128, or 0x80, while 126.5 goes down to 126, or
    // 0x7E. A single 2 puts all channels on the 255 scale, so it stays 2, but (1, 0, 0) fits both
    // scales and is taken as fractions, giving full red. 300 and -3 are cut to 255 and 0.
    const std::vector<Case> cases = {
        {Value::array({1.0, 0.5, 0.0}), 0xFF8000}, {Value::array({2, 0, 0}), 0x020000}, {Value::array({1, 0, 0}), 0xFF0000},
        {Value::array({300, 127.5, -3}), 0xFF8000}, {Value::array({126.5, 0, 0}), 0x7E0000},
    };
    Value fixture = cad_testing::readJsonFile(std::string(LARKSPAN_FIXTURES_DIR) + "/kestro_cad_solidedge/geometry.json");
    // A part without a single model, added here because the shared fixture has none for this case.
    fixture["documents"].push_back(Value{{"path", "parts/empty.par"}, {"data", Value{{"models", Value::array()}}}});
    // The process id keeps test programs running at the same time from writing to each other's
    // file.
    const fs::path file = fs::temp_directory_path() / ("solidedge_colours_" + std::to_string(::getpid()) + ".json");
    for (const auto& c : cases) {
        for (auto& doc : fixture["documents"]) {
            if (doc["path"] == "parts/bracket.par") doc["data"]["baseStyle"]["diffuse"] = c.diffuse;
        }
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before the simulation loads it.
        std::ofstream(file) << fixture.dump();
        // The fixture is loaded at the start, so each colour needs a restart: the running
        // simulation is stopped first and app_ is then replaced, as the old handle belongs to the
        // stopped one.
        stopCad();
        startCad("solidedge_colours", file.string());
        installCad();
        app_ = model_->launch();
        const Value p = part("parts/bracket.par", Value{{"features", false}, {"dimensions", false}});
        EXPECT_EQ(p["color"], c.color) << c.diffuse.dump();
        EXPECT_TRUE(p["warnings"].empty()) << c.diffuse.dump() << ": " << p["warnings"].dump();
    }
    const Value empty = part("parts/empty.par");
    fs::remove(file);
    EXPECT_TRUE(empty["faces"].empty());
    EXPECT_EQ(empty["color"], nullptr);
    ASSERT_EQ(empty["warnings"].size(), 2u) << empty["warnings"].dump();
    // Finding the prefix at position 0 means that the warning starts with it, not merely that it
    // contains it somewhere.
    EXPECT_EQ(empty["warnings"][0].get<std::string>().rfind("colour: ", 0), 0u) << empty["warnings"].dump();
    EXPECT_EQ(empty["warnings"][1], "the part has no facets");
    EXPECT_EQ(part("parts/plate.par")["material"], nullptr) << "an empty material is none";
}

// Property sets whose names Solid Edge refuses are all filed under "?", the later one's
// properties replacing the earlier one's.
TEST_F(SolidEdgeRead3dTest, PropertySetsWithRefusedNamesAreFiledUnderAQuestionMark) {
    using tessarix::com::Fault;
    model_->monitor()->inject("Properties.Name", Fault{tessarix::com::E_FAIL, {}, 0, -1, {}});
    const Value p = part("parts/bracket.par", Value{{"features", false}, {"dimensions", false}});
    // Several sets fall under the one key, and what remains is the content of the custom set, the
    // last to be read.
    EXPECT_EQ(p["properties"], Value::parse(R"({"?": {"Mass": 1.25, "Approved": true, "Count": 3, "Note": ""}})"));
    // The material is looked up by the name of its set, so losing the names loses the material
    // too, although its value could still have been read.
    EXPECT_EQ(p["material"], nullptr) << "no set is named MechanicalModeling";
    EXPECT_TRUE(p["warnings"].empty()) << p["warnings"].dump();
}
