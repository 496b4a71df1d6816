// The 3D reader against the simulated Inventor: a cube part and a two-level assembly, each
// pinned by golden JSON and passing the schema's own checks.
#include <gtest/gtest.h>

#include <filesystem>

#include "inventor_test_support.h"
#include "kestro_cad_inventor/read3d/reader.h"
#include "kestro_cad_inventor/read3d/reader3d_detail.h"
#include "tessarix/schema3d.h"

using namespace inventor_testing;

namespace {

// Each test gets its own simulated Inventor loaded with bodies.json, and inv_ is the integration
// under test, attached to that instance. Files are named relative to root_, the folder the
// fixture's documents live in. Nothing carries over from one test to the next, so a test may
// inject faults or close documents freely.
class Read3dTest : public cad_testing::SimulatedCadTest<sim::cad::inventor::Inventor> {
protected:
    // The order matters: the simulator has to be running and installed before launch() can hand
    // out the application that inv_ is attached to.
    void SetUp() override {
        startCad("inventor_3d", std::string(LARKSPAN_FIXTURES_DIR) + "/kestro_cad_inventor/bodies.json");
        installCad();
        inv_.setEditor(model_->launch(), false);
    }
    void TearDown() override { stopCad(); }

    kestro_cad_inventor::InventorIntegration inv_;
};

}  // namespace

TEST_F(Read3dTest, CubePartMatchesGoldenAndPassesTheSchemaChecks) {
    // Counted before the read, so the comparison after it shows whether the reader closed the
    // document it opened itself.
    const auto openBefore = model_->store().documents().size();
    const Value part = inv_.read3dPart(root_ + "/cube.ipt", Value());
    EXPECT_TRUE(tessarix::schema3d::check_part(part).empty()) << part.dump();
    EXPECT_EQ(part["faces"].size(), 6u);
    EXPECT_EQ(part["faces"][0]["id"], "f101");
    // 18 numbers are two triangles: 2 triangles x 3 corners x 3 coordinates.
    EXPECT_EQ(part["faces"][0]["triangles"].size(), 18u);
    EXPECT_EQ(part["material"], "Steel");
    // One number with red in the high byte: 0xC8, 0x1E, 0x1E is red 200, green 30, blue 30.
    EXPECT_EQ(part["color"], 0xC81E1E);
    EXPECT_EQ(part["source"]["up_axis"], "y");
    EXPECT_EQ(model_->store().documents().size(), openBefore) << "the file opened for the read is closed";
    // Holes, fillets and chamfers numbered across the three collections, and every parameter.
    ASSERT_EQ(part["features"].size(), 4u);
    EXPECT_EQ(part["features"][2]["id"], "feat3");
    EXPECT_EQ(part["features"][3]["cad_type"], "Chamfer");
    EXPECT_EQ(part["features"][3]["params"]["distance"], 2.54) << "a zero Distance gives way to DistanceOne";
    EXPECT_EQ(part["features"][2]["params"]["radius"], 1.234568) << "feature parameters are rounded to 6 places";
    EXPECT_FALSE(part["features"][0]["params"].contains("depth")) << "a through-all hole has no extent distance";
    EXPECT_FALSE(part["features"][0]["params"].contains("thread_depth")) << "a full-depth thread has no thread depth";
    // The names keep the order in which they were given; a sorted list would start with d0 and
    // fail here.
    EXPECT_EQ(part["features"][1]["dimension_names"], Value::array({"d1", "d0", "d3"}));
    ASSERT_EQ(part["dimensions"].size(), 11u);
    // Nine decimals survive here, whereas a feature parameter of 1.234567891 would come out as
    // 1.234568.
    EXPECT_EQ(part["dimensions"][5]["value"], 1.234567891) << "dimensions are not rounded";
    EXPECT_EQ(part["dimensions"][8]["unit"], "mm") << "a unit Inventor refuses falls back on its name";
    EXPECT_EQ(part["dimensions"][9]["kind"], "other");
    EXPECT_EQ(part["dimensions"][10]["driving"], false);
    // The golden file covers the whole record, so a change in a field that has no check of its own
    // above still shows up.
    expectGolden("cube_part", normalized(part));
    // An assembly handed to the part reader is an error for the caller, not an empty part.
    EXPECT_THROW(inv_.read3dPart(root_ + "/sub3d.iam", Value()), tessarix::ValueError);
}

// Inventor reads a relative path against its own current folder: the reader hands it the path
// made absolute against ours, "." and ".." folded, so the file read is the one the user means.
TEST_F(Read3dTest, ARelativePathIsReadAgainstThisProgramsCurrentFolder) {
    namespace fs = std::filesystem;
    // The current folder belongs to the whole process, so it is saved here and put back at the
    // end; otherwise later tests would resolve relative paths elsewhere.
    const fs::path before = fs::current_path();
    // One level above root_, so that the folder's own name becomes the first step of each relative
    // path.
    fs::current_path(fs::path(root_).parent_path());
    const std::string folder = fs::path(root_).filename().string();
    // Nothing open: the document is found by opening it, not among those Inventor holds.
    model_->application()->object("Documents")->call("CloseAll");
    // Taken after CloseAll, because the earlier documents would otherwise inflate the number to
    // compare with.
    const auto openBefore = model_->store().documents().size();
    // The second spelling passes through a folder called "missing" and straight back out, so it
    // resolves only if ".." is folded in the text before the path is used.
    for (const std::string& relative : {folder + "/cube.ipt", "./" + folder + "/missing/../cube.ipt"}) {
        Value part;
        // An exception is turned into a recorded failure and the loop goes on, so the line that
        // restores the current folder is still reached.
        try {
            part = inv_.read3dPart(relative, Value{{"features", false}, {"dimensions", false}});
        } catch (const std::exception& e) {
            ADD_FAILURE() << relative << ": " << e.what();
            continue;
        }
        EXPECT_EQ(part["source"]["file"], root_ + "/cube.ipt") << relative;
        EXPECT_EQ(part["faces"].size(), 6u) << relative;
        EXPECT_EQ(model_->store().documents().size(), openBefore) << relative << ": the file opened for the read is closed";
    }
    fs::current_path(before);
}

// Paths of Windows keep their drive or share, "/" becomes "\\" and "." and ".." fold away, as
// Inventor names its documents; a relative one is joined to the current folder.
TEST(InventorReaderPaths, APathIsMadeAbsoluteByTheRulesOfWindowsPaths) {
    using kestro_cad_inventor::read3d::reader3d_detail::absolutePath;
    // Roots are the delicate part. ".." cannot climb above a drive, so D:\..\top.iam stays at D:\,
    // and for a network path the server and share together are the root. The drive letter keeps
    // its case, and a path starting with a single "/" keeps its forward slashes.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:\\Models\\bracket.ipt", "C:\\Models\\bracket.ipt"},
        {"c:/Models/./sub/../bracket.ipt", "c:\\Models\\bracket.ipt"},
        {"D:\\..\\top.iam", "D:\\top.iam"},
        {"\\\\server\\share\\cad\\..\\top.iam", "\\\\server\\share\\top.iam"},
        {"//server/share/top.iam", "\\\\server\\share\\top.iam"},
        {"/work/models//x/../top.iam", "/work/models/top.iam"},
    };
    for (const auto& [given, expected] : cases) EXPECT_EQ(absolutePath(given), expected) << given;
    const std::string current = std::filesystem::current_path().string();
    EXPECT_EQ(absolutePath("sub/../part.ipt"), current + "/part.ipt");
}

TEST_F(Read3dTest, TwoLevelAssemblyMatchesGoldenAndPassesTheSchemaChecks) {
    // The path is empty, so no file is named and the read takes the assembly Inventor already has
    // open.
    const Value assembly = inv_.read3dAssembly("", Value{{"configuration", "Long"}});
    EXPECT_TRUE(tessarix::schema3d::check_assembly(assembly).empty()) << assembly.dump();
    ASSERT_EQ(assembly["leaves"].size(), 3u);
    // A leaf is identified by the occurrence names from the top assembly down, which tells apart
    // two uses of the same file.
    EXPECT_EQ(assembly["leaves"][1]["path"], Value::array({"sub3d:1", "cube:1"}));
    // The translation sits in cells 12 to 14 of the 16, in mm; 13 and 14 are its y and z, so this
    // leaf is moved by 20 and 30.
    EXPECT_EQ(assembly["leaves"][1]["matrix"][13], 20.0);
    EXPECT_EQ(assembly["leaves"][1]["matrix"][14], 30.0);
    // A hidden occurrence stays in the list with its flag set; it is not dropped.
    EXPECT_EQ(assembly["leaves"][2]["hidden"], true);
    EXPECT_EQ(assembly["assemblies"], Value::parse(R"([{"path": ["sub3d:1"], "file": ")" + root_ + R"(/sub3d.iam", "variant": ""}])"));
    // False means the features were read and none changes this leaf; an unknown answer would be
    // null.
    EXPECT_EQ(assembly["leaves"][0]["modified"]["signal"], false);
    expectGolden("two_level_assembly", normalized(assembly));
}

TEST_F(Read3dTest, VertexNumbersOutsideTheFaceAreAWarningNotAWrongRead) {
    const Value part = inv_.read3dPart(root_ + "/bad.ipt", Value());
    EXPECT_TRUE(tessarix::schema3d::check_part(part).empty());
    ASSERT_EQ(part["faces"].size(), 1u);
    EXPECT_EQ(part["faces"][0]["triangles"].size(), 9u) << "only the triangle whose vertices exist";
    EXPECT_EQ(part["faces"][0]["surface"], "cylinder");
    EXPECT_EQ(part["faces"][0]["params"]["radius"], 5.0);
    const Value& warnings = part["warnings"];
    // rfind with start 0 matches only at the beginning, so the check fixes the start of the
    // warning and leaves the rest of its text free.
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const Value& w) {
        return w.get<std::string>().rfind("f7: 1 triangles with vertex numbers outside", 0) == 0;
    })) << warnings.dump();
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const Value& w) { return w.get<std::string>().rfind("material: ", 0) == 0; }))
        << "a refused material is a named warning";
}

TEST_F(Read3dTest, FeaturesAndDimensionsKeepGoingPastWhatInventorRefuses) {
    using tessarix::com::Fault;
    // Builds a refusal that lets `skip` calls through and then fails exactly one with E_FAIL;
    // later calls succeed again.
    const auto refusing = [](int skip) { return Fault{tessarix::com::E_FAIL, {}, skip, 1, {}}; };
    const auto warned = [](const Value& part, const std::string& prefix) {
        return std::any_of(part["warnings"].begin(), part["warnings"].end(),
                           [&](const Value& w) { return w.get<std::string>().rfind(prefix, 0) == 0; });
    };
    model_->monitor()->inject("Features.HoleFeatures", refusing(0));
    model_->monitor()->inject("HoleFeature.Faces", refusing(0));
    model_->monitor()->inject("Parameters.UserParameters", refusing(0));
    model_->monitor()->inject("ModelParameter.Units", refusing(0));
    Value part = inv_.read3dPart(root_ + "/cube.ipt", Value());
    EXPECT_TRUE(tessarix::schema3d::check_part(part).empty()) << part.dump();
    // The cube has four features, two of them holes. With the hole collection refused, the fillet
    // and the chamfer remain and the numbering closes up: the fillet that was feat3 is now feat1.
    ASSERT_EQ(part["features"].size(), 2u);
    EXPECT_EQ(part["features"][0]["id"], "feat1");
    EXPECT_EQ(part["features"][0]["type"], "fillet");
    EXPECT_TRUE(warned(part, "HoleFeatures: "));
    EXPECT_TRUE(warned(part, "a parameter of ModelParameters: "));
    EXPECT_TRUE(warned(part, "UserParameters: "));
    EXPECT_EQ(part["dimensions"].back()["name"], "d7") << "the reference parameters are still read";
    EXPECT_EQ(part["dimensions"][0]["name"], "d1") << "only the refused parameter is left out";

    // A feature whose faces are refused keeps the rest of its data.
    model_->monitor()->clearFaults();
    // Only the first call is refused, so just Hole1 loses its faces, and its warning names it.
    model_->monitor()->inject("HoleFeature.Faces", refusing(0));
    part = inv_.read3dPart(root_ + "/cube.ipt", Value());
    EXPECT_TRUE(warned(part, "faces of Hole1: "));
    EXPECT_TRUE(part["features"][0]["face_ids"].empty());
    EXPECT_EQ(part["features"][0]["params"]["diameter"], 5.0);

    // A hole type the table does not know: no hole_type and none of its sizes, but its
    // diameter; the suppressed flag as Inventor gives it.
    model_->monitor()->clearFaults();
    const Value odd = inv_.read3dPart(root_ + "/bad.ipt", Value());
    ASSERT_EQ(odd["features"].size(), 1u);
    // The whole object is compared, so an extra key, such as a guessed hole_type, would fail as
    // surely as a missing one.
    EXPECT_EQ(odd["features"][0]["params"], Value::parse(R"({"diameter": 4.0, "through": false, "count": 1})"));
    EXPECT_EQ(odd["features"][0]["suppressed"], true);

    // Options switch both reads off.
    const Value bare = inv_.read3dPart(root_ + "/cube.ipt", Value{{"features", false}, {"dimensions", false}});
    EXPECT_TRUE(bare["features"].empty());
    EXPECT_TRUE(bare["dimensions"].empty());
}
