// The SolidWorks 3D reader against the simulated SolidWorks: a part with every surface, hole,
// fillet and chamfer kind and an assembly with a changed part, a nested part, a suppressed
// subassembly, a missing file and a virtual component, each pinned by golden JSON and
// passing the schema's own checks; then what the read switches on, opens and shows, and puts
// back, and what SolidWorks refuses.
#include <gtest/gtest.h>

#include <filesystem>

#include "kestro_cad_solidworks/read3d/reader.h"
#include "sim/cad/remote.h"
#include "sim/cad/solidworks/solidworks.h"
#include "solidworks_test_support.h"
#include "tessarix/com/errors.h"
#include "tessarix/errors.h"
#include "tessarix/schema3d.h"

using common::Value;
using namespace solidworks_testing;
namespace fs = std::filesystem;
namespace read3d = kestro_cad_solidworks::read3d;
namespace schema = tessarix::schema3d;
using tessarix::com::Fault;

namespace {

using cad_testing::warned;

// Builds a fault that answers E_FAIL. The first skip calls go through, the next times calls are
// refused, and -1 refuses from there on without end: refusing(1) spares the first call and refuses
// the second only.
Fault refusing(int skip = 0, int times = 1) { return Fault{tessarix::com::E_FAIL, {}, skip, times, {}}; }

// Gives the tests two ways to the same simulated application: sw_ through its read3dPart and
// read3dAssembly, and app_ for the free functions of read3d. The checks look behind the reader, at
// the document store and the call counts of model_.
class Read3dTest : public SolidWorksTest {
protected:
    // These tests take their documents from bodies.json; the paths, ids and counts they expect
    // hold for that fixture only.
    std::string fixtureName() const override { return "bodies.json"; }
    // An override replaces the base SetUp, so it has to be called by hand, and before model_ is
    // used to launch the application.
    void SetUp() override {
        SolidWorksTest::SetUp();
        app_ = model_->launch();
    }
    // An empty name stands for the active document and is passed on as it is, since path() would
    // make a file path of it.
    Value part(const std::string& relative, const Value& given = Value()) {
        return sw_->read3dPart(relative.empty() ? relative : path(relative), given);
    }
    Value assembly(const std::string& relative) { return sw_->read3dAssembly(path(relative), Value()); }
    // Reads the value the simulated object holds instead of calling the member, so the look does
    // not add to calls("CommandInProgress"), which is counted right after it in the first test.
    bool commandInProgress() const {
        return std::static_pointer_cast<tessarix::com::SimObject>(app_)->stored("CommandInProgress").toBool();
    }
    // The store's document for a path, or a null pointer when it is not open; the tests use the
    // result as a yes or no as well.
    std::shared_ptr<sim::cad::Document> open(const std::string& relative) { return model_->store().find(path(relative)); }
    // Counts add up from one read to the next until resetCalls(), so a test that reads more than
    // once resets them before the read it wants to measure.
    int calls(const std::string& member) const { return model_->monitor()->calls(member); }

    // The application itself, for calls past sw_ and for wrapping in a RemoteDispatch.
    tessarix::com::DispatchPtr app_;
};

}  // namespace

TEST_F(Read3dTest, PartMatchesGoldenAndPassesTheSchemaChecks) {
    // Taken before the read, as the count to compare with after it.
    const auto openBefore = model_->store().documents().size();
    const Value read = part("");
    EXPECT_TRUE(schema::check_part(read).empty()) << read.dump();
    EXPECT_FALSE(commandInProgress()) << "CommandInProgress is put back";
    EXPECT_EQ(model_->store().documents().size(), openBefore) << "the active document stays open";
    EXPECT_EQ(calls("CommandInProgress"), 3) << "read, switched on, put back";

    EXPECT_EQ(read["source"], Value::parse(R"({"cad": "solidworks", "cad_version": "31.2.0", "file": ")" + root_ +
                                           R"(/bracket.sldprt", "configuration": "Default", "up_axis": "y"})"));
    EXPECT_EQ(read["mesh"], Value::parse(R"({"tolerance_mm": 0.064, "guaranteed": false})"));
    EXPECT_EQ(read["material"], "AISI 304") << "the middle field of the material's id name";
    // Worked out: 0.8 * 255 = 204 is CC, 0.5 * 255 = 127.5 goes to the even 128, which is 80, and
    // 0.2 * 255 = 51 is 33.
    EXPECT_EQ(read["color"], 0xCC8033) << "0.8, 0.5 and 0.2 of 255, the half rounded to even";
    EXPECT_EQ(read["properties"], Value::parse(R"({"Custom": {"Description": "Bracket", "Empty": "", "Stock": "0042"},
        "Configuration Default": {"Mass": "0.25"}, "Summary": {"Title": "Bracket", "Author": "Ana"}})"))
        << "number-like texts stay texts, empty custom values stay, empty summary fields go";

    // Faces: ids from the persistent references, numbered by list position where there is none.
    const Value& faces = read["faces"];
    // A fatal check, because the lines below index the list up to 4 and mean nothing on a shorter
    // one.
    ASSERT_EQ(faces.size(), 5u);
    // The letter f and then the sixteen digits that the short hash test at the end expects for the
    // bytes 97, 98, 99.
    EXPECT_EQ(faces[0]["id"], "fa9993e364706816a");
    // As signed bytes 0xff is -1 and 0xc8 is -56; they must hash as 255 and 200. The length 3 is
    // given so that the string is built from exactly these bytes.
    EXPECT_EQ(faces[1]["id"], "f" + read3d::short_hash_bytes(std::string("\xff\x05\xc8", 3))) << "signed bytes hash unsigned";
    // A reference that is a text is hashed together with its quotes, so it cannot share an id with
    // an array of the same characters.
    EXPECT_EQ(faces[2]["id"], "f" + read3d::short_hash_bytes("'face-round'"));
    // The position counts from 0 and over all faces, with or without a reference: this is the
    // fourth face, not the first unnamed one.
    EXPECT_EQ(faces[3]["id"], "f3") << "no persistent reference: the position in the whole list";
    EXPECT_EQ(faces[4]["id"], "fda39a3ee5e6b4b0d") << "an empty reference is still one";
    EXPECT_EQ(faces[1]["cylinder"], Value::parse(R"({"origin": [10.0, 20.0, 0.0], "axis": [0, 0, 1], "radius": 3.3})"));
    EXPECT_EQ(faces[1]["params"], Value::parse(R"({"radius": 3.3})"));
    EXPECT_EQ(faces[2]["surface"], "torus");
    EXPECT_EQ(faces[2]["params"]["major_radius"], 10.0);
    EXPECT_EQ(faces[2]["normals"], Value::array()) << "normals not as long as the triangles are dropped";
    EXPECT_EQ(faces[3]["params"], Value::parse(R"({"radius": 5.0})"));
    EXPECT_EQ(faces[4]["surface"], "cone");
    EXPECT_EQ(faces[4]["params"], Value::object());
    // Index 3 is the fourth number of the flat list; 0.01 m times 1000 gives 10.0.
    EXPECT_EQ(faces[0]["triangles"][3], 10.0) << "metres to millimetres";

    // Features: only holes, fillets and chamfers, numbered among themselves.
    const Value& features = read["features"];
    ASSERT_EQ(features.size(), 6u);
    EXPECT_EQ(features[0]["params"], Value::parse(R"({"diameter": 6.6, "depth": 10.0, "through": true, "standard": 1,
        "size": "M6", "cbore_diameter": 11.0, "cbore_depth": 6.4, "csink_angle": 90.0, "thread_diameter": 6.0,
        "hole_type": "counterbore"})"));
    // A feature points to faces by the ids used in the face list of the same read, in the
    // feature's own order, here the second face before the first.
    EXPECT_EQ(features[0]["face_ids"], Value::array({faces[1]["id"], faces[0]["id"]}));
    EXPECT_EQ(features[0]["dimension_names"], Value::array({"Diameter@M6 Clearance Hole1", "D1@Sketch3"}));
    EXPECT_EQ(features[1]["params"], Value::parse(R"({"hole_type": "simple", "diameter": 25.4, "depth": 5.0, "through": false})"))
        << "a simple hole's Diameter is not the wizard's, though both interfaces have one";
    EXPECT_EQ(features[1]["face_ids"], Value::array({faces[0]["id"]})) << "a face without a reference is left out";
    EXPECT_EQ(features[2]["params"], Value::parse(R"({"variable": true})"));
    // A suppressed feature stays in the list with a flag, unlike a suppressed component of an
    // assembly, which is dropped.
    EXPECT_EQ(features[2]["suppressed"], true);
    EXPECT_EQ(features[3]["params"], Value::parse(R"({"radius": 2.0, "variable": false})"));
    // The chamfer type decides the fields: type 1 carries a distance and an angle, type 2 two
    // distances and no angle.
    EXPECT_EQ(features[4]["params"], Value::parse(R"({"chamfer_type": 1, "distance": 1.0, "angle": 45.0})"));
    EXPECT_EQ(features[5]["params"], Value::parse(R"({"chamfer_type": 2, "distance": 1.5, "distance2": 2.0})"));
    // Feature numbers count from 1, so index 5 is feat6, while numbered faces count from 0.
    EXPECT_EQ(features[5]["id"], "feat6");

    // Dimensions: once each, in walk order, with the first top feature's id and the last
    // equation of their name.
    const Value& dimensions = read["dimensions"];
    ASSERT_EQ(dimensions.size(), 9u);
    EXPECT_EQ(dimensions[0]["expression"], "25mm");
    EXPECT_EQ(dimensions[0]["feature_id"], nullptr) << "an extrusion gives no 3D feature";
    EXPECT_EQ(dimensions[1]["expression"], "\"D2@Sketch1\" * 2");
    EXPECT_EQ(dimensions[2]["driving"], false);
    EXPECT_EQ(dimensions[2]["expression"], "30") << "a line break before the expression is white space";
    EXPECT_EQ(dimensions[4]["feature_id"], "feat1") << "a sketch's dimension belongs to its feature";
    EXPECT_EQ(dimensions[5]["name"], "D1@Fillet2");
    // SolidWorks keeps angles in radians, so a value near 0.7854 has to come out as 45.0 with its
    // unit named.
    EXPECT_EQ(dimensions[7]["value"], 45.0);
    EXPECT_EQ(dimensions[7]["unit"], "deg");
    EXPECT_EQ(dimensions[8]["name"], "Count@Chamfer1");
    EXPECT_EQ(dimensions[8]["kind"], "other");
    // A plain count is neither a length nor an angle: it stays 3 and is not multiplied by 1000.
    EXPECT_EQ(dimensions[8]["value"], 3);
    EXPECT_EQ(read["warnings"], Value::array());
    // The golden copy comes last, so that the single checks above have already named the field
    // when something differs.
    expectGolden("bracket_part", normalized(read));
}

TEST_F(Read3dTest, AnotherConfigurationIsShownForTheReadAndTheActiveOneAfter) {
    // The upper-case name must find the bracket.sldprt that is already open, and the configuration
    // is switched on that document.
    const Value read = part("BRACKET.SLDPRT", Value{{"configuration", "Long"}});
    EXPECT_TRUE(schema::check_part(read).empty()) << read.dump();
    EXPECT_EQ(read["source"]["configuration"], "Long");
    EXPECT_EQ(read["material"], "6061 Alloy") << "a material id name of two fields";
    EXPECT_EQ(read["color"], nullptr) << "two colour values give no colour";
    EXPECT_EQ(read["properties"]["Configuration Long"], Value::parse(R"({"Length": "120", "Größe": "L"})"));
    EXPECT_FALSE(read["properties"].contains("Configuration Default"));
    EXPECT_EQ(open("bracket.sldprt")->activeConfiguration, "Default");
    // One call shows Long, the other shows Default again.
    EXPECT_EQ(calls("ShowConfiguration2"), 2);
    EXPECT_TRUE(open("bracket.sldprt")) << "a document open before the read stays open";

    // Starts the count anew; without it the two calls of the read above would still be in it.
    model_->monitor()->resetCalls();
    part("bracket.sldprt", Value{{"configuration", "Default"}});
    EXPECT_EQ(calls("ShowConfiguration2"), 0) << "the active configuration asked by name is not shown again";

    try {
        // The name holds an apostrophe, so the message puts it in double quotes, by the same
        // quoting as the text "it's" in the short hash test.
        part("bracket.sldprt", Value{{"configuration", "Short's"}});
        FAIL() << "an unknown configuration is an error";
    } catch (const tessarix::ValueError& e) {
        EXPECT_STREQ(e.what(), "No configuration \"Short's\" in bracket.sldprt");
    }
    // The one call is the failed attempt itself. The read with Default before it added none, and
    // as the active configuration never changed, there is no second call.
    EXPECT_EQ(calls("ShowConfiguration2"), 1) << "nothing to show back";
    EXPECT_FALSE(commandInProgress());

    // The read ends with SolidWorks' error: the configuration is shown back all the same.
    model_->monitor()->inject("Feature.GetTypeName2", refusing(4));
    // Four type names are answered and the fifth is refused, so the error comes in the middle of
    // the read, when Long is already shown.
    EXPECT_THROW(part("bracket.sldprt", Value{{"configuration", "Long"}}), tessarix::com::ComError);
    EXPECT_EQ(open("bracket.sldprt")->activeConfiguration, "Default");
    EXPECT_FALSE(commandInProgress());
}

TEST_F(Read3dTest, DocumentsAreFoundOpenedShownAndPutBack) {
    // Found among the open documents by its path in any letter case and with either slash: the
    // open drawing before it answers its path under a dispatch id of its own.
    std::string mixed = root_ + "\\PIN.sldprt";
    // Calls the free function with a path put together here, because the backslash must reach the
    // reader as written.
    EXPECT_EQ(read3d::read_part(app_, mixed, schema::options())["faces"].size(), 1u);
    EXPECT_TRUE(open("pin.sldprt")) << "the loaded part stays loaded";

    // A file that is not open is opened for the read and closed again.
    const auto count = model_->store().documents().size();
    // Reading a value from the file shows that it was really opened; the next two checks show that
    // nothing of it is left in the store.
    EXPECT_EQ(part("spare.sldprt")["material"], "AISI 304");
    EXPECT_FALSE(open("spare.sldprt"));
    EXPECT_EQ(model_->store().documents().size(), count);

    // An assembly SolidWorks opens hidden is shown for the read, hidden and closed after.
    app_->call("DocumentVisible", {tessarix::com::Variant(false), tessarix::com::Variant(2)});
    // The count has to cover the read of spare.sldasm alone.
    model_->monitor()->resetCalls();
    const Value spare = assembly("spare.sldasm");
    EXPECT_EQ(spare["leaves"].size(), 1u);
    // The name is given with its interface, so only the document's own Visible is counted.
    EXPECT_EQ(calls("ModelDoc2.Visible"), 3) << "read, shown, hidden again";
    EXPECT_FALSE(open("spare.sldasm"));

    // The wrong kind: the error names the document; what was opened is closed again.
    try {
        // The document has to be opened before its kind can be known, so this error comes after
        // the opening and the closing must still happen.
        part("spare.sldasm");
        FAIL() << "an assembly is not a part";
    } catch (const tessarix::ValueError& e) {
        EXPECT_STREQ(e.what(), "Not a part: spare.sldasm");
    }
    EXPECT_FALSE(open("spare.sldasm"));
    // The opposite case: bracket.sldprt was open before the refused read, so the failure must not
    // close it.
    EXPECT_THROW(assembly("bracket.sldprt"), tessarix::ValueError);
    EXPECT_TRUE(open("bracket.sldprt"));
    EXPECT_FALSE(commandInProgress());

    // A file that cannot be opened is a CadError with the full path, whereas a wrong kind or
    // configuration is a ValueError with the file name only.
    try {
        part("gone.sldprt");
        FAIL() << "a missing file is an error";
    } catch (const tessarix::CadError& e) {
        EXPECT_EQ(std::string(e.what()), "SolidWorks could not open " + root_ + "/gone.sldprt");
    }

    // With no document left open, the empty name of the next read has nothing to stand for.
    model_->store().closeAll();
    model_->monitor()->resetCalls();
    try {
        part("");
        FAIL() << "no active document is an error";
    } catch (const tessarix::CadError& e) {
        EXPECT_STREQ(e.what(), "SolidWorks has no active document");
    }
    // Not even the old value was read: the missing document is noticed before the flag is touched,
    // so there is nothing to put back.
    EXPECT_EQ(calls("CommandInProgress"), 0) << "nothing was switched on";
}

TEST_F(Read3dTest, AssemblyMatchesGoldenAndPassesTheSchemaChecks) {
    const Value read = assembly("frame.sldasm");
    EXPECT_TRUE(schema::check_assembly(read).empty()) << read.dump();
    // Only an assembly the reader itself made visible is hidden again, as with spare.sldasm; this
    // one was visible before.
    EXPECT_TRUE(open("frame.sldasm")->visible) << "a visible assembly is not hidden after";
    EXPECT_EQ(read["properties"], Value::parse(R"({"Custom": {"Project": "P-7"}, "Configuration Default": {"Finish": "Painted"},
        "Summary": {}})"));
    EXPECT_EQ(read["assemblies"], Value::parse(R"([{"path": ["sub-1"], "file": ")" + root_ +
                                               R"(/sub.sldasm", "variant": "Default"}])"))
        << "a suppressed subassembly is left out";
    EXPECT_EQ(read["warnings"], Value::array()) << "a missing file is a suppressed component, which is left out";

    const Value& leaves = read["leaves"];
    // Leaves are the parts at the ends of the tree: sub-1 is listed under assemblies, and its
    // pin-1 counts here.
    ASSERT_EQ(leaves.size(), 4u);
    // Stored column by column: the first column (0, 1, 0) and the second (-1, 0, 0) are a quarter
    // turn about z, and the last four numbers move the part by 250 mm along x.
    EXPECT_EQ(leaves[0]["matrix"], Value::array({0.0, 1.0, 0.0, 0.0, -1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 250.0, 0.0, 0.0, 1.0}));
    // Three answers are possible: true for a part changed by an assembly feature, false for one
    // known to be unchanged, and null when this could not be found out.
    EXPECT_EQ(leaves[0]["modified"]["signal"], true);
    // A changed part carries a part read of its own, because its shape in the assembly differs
    // from the shape in its file.
    const Value& changed = leaves[0]["modified"]["part"];
    EXPECT_EQ(changed["warnings"], Value::array({"changed by Cut-Extrude1, Hole-Asm"}));
    // The same face has a hashed id when the part is read from its file, so ids of a changed body
    // cannot be matched with those of the file.
    EXPECT_EQ(changed["faces"][0]["id"], "f0") << "a changed body's faces are numbered";
    EXPECT_EQ(changed["faces"][1]["id"], "f1");
    EXPECT_EQ(changed["source"]["configuration"], "Default");
    EXPECT_EQ(leaves[1]["variant"], "Long");
    EXPECT_EQ(leaves[1]["hidden"], true);
    EXPECT_EQ(leaves[1]["pattern"], true);
    EXPECT_EQ(leaves[1]["modified"], Value::parse(R"({"signal": false, "part": null})")) << "a suppressed cut changes nothing";
    EXPECT_EQ(leaves[1]["matrix"][0], 2.0) << "the scale multiplies the rotation";
    // Index 14 is the z translation: 0.5 m gives 500.0, and with the scale of 2 applied it would
    // be 1000.0.
    EXPECT_EQ(leaves[1]["matrix"][14], 500.0) << "and not the translation";
    // The path names each component from the top assembly down, so equal names in different
    // subassemblies stay apart.
    EXPECT_EQ(leaves[2]["path"], Value::array({"sub-1", "pin-1"}));
    EXPECT_EQ(leaves[2]["matrix"][12], 10.0);
    EXPECT_EQ(leaves[2]["matrix"][13], 100.0);
    EXPECT_EQ(leaves[2]["modified"]["signal"], true) << "a subassembly's cut, found through its component";
    EXPECT_EQ(leaves[2]["modified"]["part"]["warnings"], Value::array({"changed by Cut-Sub"}));
    EXPECT_EQ(leaves[3]["path"], Value::array({"Virtual^frame-1"}));
    EXPECT_EQ(leaves[3]["file"], root_ + "/~temp/Virtual^frame-1^virtual.SLDPRT") << "a virtual part has a file of its own";
    expectGolden("frame_assembly", normalized(read));
}

TEST_F(Read3dTest, AssemblyFeaturesUnknownWhenASubassemblyIsNotLoaded) {
    // Marks the third occurrence as lightweight, which leaves the reader without the document it
    // needs for the analysis.
    open("frame.sldasm")->occurrences[2].attributes["lightweight"] = true;
    model_->monitor()->inject("ModelDocExtension.GetUserPreferenceDouble", refusing());
    const Value read = assembly("frame.sldasm");
    EXPECT_TRUE(schema::check_assembly(read).empty());
    EXPECT_EQ(read["warnings"][0], "the components changed by assembly features are unknown: a subassembly is not loaded");
    // One subassembly that is not loaded makes the answer unknown for all leaves, also for those
    // directly in the top assembly: a partial result would look like "unchanged".
    for (const auto& leaf : read["leaves"]) EXPECT_EQ(leaf["modified"], Value::parse(R"({"signal": null, "part": null})"));

    // A refusal inside the analysis stops it the same way; with no deviation a changed part
    // says so before naming what changed it.
    open("frame.sldasm")->occurrences[2].attributes.erase("lightweight");
    // Two faces name their component and the third is refused, so the analysis breaks off with
    // part of its work done.
    model_->monitor()->inject("Face2.GetComponent", refusing(2));
    model_->monitor()->inject("ModelDocExtension.GetUserPreferenceDouble", refusing());
    // Only the start of the warning is compared; the bracket opens the text of the COM error.
    EXPECT_TRUE(warned(assembly("frame.sldasm"), "the components changed by assembly features are unknown: ("));
    // Drops any refusal the reads above did not use up, so that the next read meets exactly the
    // one injected below.
    model_->monitor()->clearFaults();
    model_->monitor()->inject("ModelDocExtension.GetUserPreferenceDouble", refusing());
    const Value again = assembly("frame.sldasm");
    EXPECT_EQ(again["leaves"][0]["modified"]["part"]["mesh"]["tolerance_mm"], 0.0);
    // The order is part of the check: the warning of the mesh read comes first, then the names of
    // the features that changed the part.
    EXPECT_EQ(again["leaves"][0]["modified"]["part"]["warnings"],
              Value::array({"the shaded deviation is unreadable: mesh tolerance 0 means unknown", "changed by Cut-Extrude1, Hole-Asm"}));
}

// Sets all refusals at once, each on a member of its own, and reads a single time. The skip
// numbers pick which feature, face or property is hit, so they depend on the order in which the
// reader calls.
TEST_F(Read3dTest, RefusalsBecomeNamedWarningsOrSilentDefaults) {
    model_->monitor()->inject("ModelDocExtension.GetUserPreferenceDouble", refusing());
    model_->monitor()->inject("SldWorks.RevisionNumber", refusing());
    model_->monitor()->inject("ModelDoc2.MaterialIdName", refusing());
    // The first manager, that of the Custom tab, is given; the second, that of Default, is
    // refused, and the whole tab is then missing instead of empty.
    model_->monitor()->inject("ModelDocExtension.CustomPropertyManager", refusing(1));
    // Description is read, Empty is refused and Stock is read after it: one refused property costs
    // only itself.
    model_->monitor()->inject("CustomPropertyManager.Get", refusing(1));
    model_->monitor()->inject("Surface.IsPlane", refusing());
    // The first face keeps its hashed id, and the second falls back to its position, f1.
    model_->monitor()->inject("ModelDocExtension.GetPersistReference3", refusing(1));
    model_->monitor()->inject("Feature.GetDefinition", refusing());
    // The first feature gets its faces, the second, Hole1, does not. The interface in the name
    // keeps the GetFaces of a body out of the count.
    model_->monitor()->inject("Feature.GetFaces", refusing(1));
    model_->monitor()->inject("WizardHoleFeatureData2.EndCondition", refusing(0, -1));
    // The fourth distance asked for is the second one of Chamfer2, so its distance of 1.5 stays
    // and distance2 is left out.
    model_->monitor()->inject("ChamferFeatureData2.GetEdgeChamferDistance", refusing(3));
    // Refuses the third value once only: the feature read loses D1@Fillet2, and the later
    // dimension read gets it.
    model_->monitor()->inject("Dimension.SystemValue", refusing(2));
    model_->monitor()->inject("Dimension.DrivenState", refusing(0, -1));
    const Value read = part("");
    EXPECT_TRUE(schema::check_part(read).empty()) << read.dump();
    // The signed 32-bit form of E_FAIL, 0x80004005, in the text the reader puts after each name.
    const std::string error = "(-2147467259, 'Unspecified error', None, None)";
    // Warnings stand in the order of the read. The refused version, surface type, face reference
    // and driven state are not among them: those fields fall back to null or a number without a
    // word.
    EXPECT_EQ(read["warnings"], Value::array({
        "the shaded deviation is unreadable: mesh tolerance 0 means unknown",
        "custom property Empty: " + error,
        "custom properties of 'Default': " + error,
        "material: " + error,
        "definition of M6 Clearance Hole1: " + error,
        "faces of Hole1: " + error,
        "a dimension of Fillet2: " + error,
        "distance of Chamfer2: " + error,
    })) << read["warnings"].dump(1);
    EXPECT_EQ(read["mesh"]["tolerance_mm"], 0.0);
    EXPECT_EQ(read["source"]["cad_version"], nullptr);
    EXPECT_EQ(read["material"], nullptr);
    EXPECT_EQ(read["properties"]["Custom"], Value::parse(R"({"Description": "Bracket", "Stock": "0042"})"));
    EXPECT_FALSE(read["properties"].contains("Configuration Default"));
    EXPECT_EQ(read["faces"][0]["surface"], nullptr) << "a refused surface test leaves the type unknown";
    EXPECT_FALSE(read["faces"][0]["triangles"].empty()) << "and the tessellation is read all the same";
    EXPECT_EQ(read["faces"][1]["id"], "f1") << "a refused reference numbers the face";
    EXPECT_EQ(read["features"][0]["params"], Value::object());
    EXPECT_FALSE(read["features"][0]["face_ids"].empty());
    EXPECT_EQ(read["features"][1]["face_ids"], Value::array());
    EXPECT_EQ(read["features"][5]["params"], Value::parse(R"({"chamfer_type": 2, "distance": 1.5})"));
    EXPECT_EQ(read["dimensions"][0]["driving"], nullptr);
    // The refused dimension is left out of the feature's names, and the one after it is still
    // taken.
    EXPECT_EQ(read["features"][3]["dimension_names"], Value::array({"D1@Sketch1"}));
    EXPECT_EQ(read["dimensions"][5]["name"], "D1@Fillet2") << "the dimension read reads it again";
    EXPECT_FALSE(commandInProgress());

    // Options switch the feature and dimension reads off, and the exact cylinders.
    model_->monitor()->clearFaults();
    // The refusals set with -1 never run out, so they had to be cleared before this read.
    const Value bare = part("", Value{{"features", false}, {"dimensions", false}, {"exact_cylinders", false}});
    EXPECT_TRUE(bare["features"].empty());
    EXPECT_TRUE(bare["dimensions"].empty());
    // The option takes away only the exact cylinder; the radius among the params comes with the
    // surface and stays.
    EXPECT_FALSE(bare["faces"][1].contains("cylinder"));
    EXPECT_EQ(bare["faces"][1]["params"]["radius"], 3.3);

    // A refusal the data cannot do without ends the read, with everything put back.
    model_->monitor()->inject("Face2.GetTessTriangles", refusing());
    // Triangles have no default to fall back on, so the COM error reaches the caller, after
    // CommandInProgress has been put back.
    EXPECT_THROW(part(""), tessarix::com::ComError);
    EXPECT_FALSE(commandInProgress());
}

TEST_F(Read3dTest, APartWithoutTessellationSaysHowToGetOne) {
    // Replaces the part's bodies by a single one with a plane face that has no triangles.
    open("bracket.sldprt")->data["bodies"] = Value::array({Value{{"faces", Value::array({Value{{"surface", Value{{"type", "plane"}}}}})}}});
    Value read = part("");
    EXPECT_TRUE(schema::check_part(read).empty());
    EXPECT_EQ(read["warnings"], Value::array({"SolidWorks gave no tessellation: show the part shaded once and read it again"}));
    // Now there is no body at all: the face list is empty, and the same warning is given.
    open("bracket.sldprt")->data.erase("bodies");
    read = part("");
    EXPECT_TRUE(read["faces"].empty());
    EXPECT_TRUE(warned(read, "SolidWorks gave no tessellation"));
}

TEST_F(Read3dTest, EachMembersDispatchIdIsAskedOncePerInterfaceForTheWholeRead) {
    // Across a process boundary every name look-up is a round trip of its own.
    auto trips = std::make_shared<sim::cad::RoundTrips>();
    // Wraps the application so that trips counts each name look-up made through it.
    const auto remote = sim::cad::RemoteDispatch::wrap(app_, trips);
    // The read through the wrapper must equal the direct one, so keeping dispatch ids never calls
    // a wrong member.
    EXPECT_EQ(read3d::read_part(remote, "", schema::options()), part(""));
    // A dispatch id belongs to one interface, so a name found on two interfaces is rightly asked
    // for twice. One id shared by both could call another member.
    const std::map<std::string, int> asked = {
        {"GetTessTriangles", 1}, {"GetSurface", 1}, {"IsPlane", 1}, {"GetPersistReference3", 1}, {"SystemValue", 1},
        {"GetNextFeature", 1},   {"GetFaces", 2} /* a body's and a feature's */, {"Name", 2} /* a feature's and a configuration's */,
        {"Diameter", 2} /* two definition interfaces */, {"Type", 2}};
    for (const auto& [member, times] : asked) EXPECT_EQ(trips->namesAsked[member], times) << member;
    // Holds for every name that was asked for, also those not in the table, so a member newly read
    // by the reader is covered too.
    for (const auto& [member, times] : trips->namesAsked) EXPECT_LE(times, 2) << member << " is looked up again and again";

    // The open documents are of several interfaces: each is asked its path by its own id.
    *trips = sim::cad::RoundTrips{};
    const Value frame = read3d::read_assembly(remote, root_ + "/frame.sldasm", schema::options());
    EXPECT_EQ(frame["leaves"].size(), 4u);
    // At most one look-up for each open document, with two more allowed for the read itself.
    EXPECT_LE(trips->namesAsked["GetPathName"], static_cast<int>(model_->store().documents().size()) + 2);
}

// ---- what works with no CAD present ------------------------------------------------------------

TEST(Read3dHelpers, ShortHashGivesOneIdForEveryFormOfTheSameBytes) {
    using tessarix::com::Variant;
    // Builds an array with the given element type, so that the same numbers can be hashed as bytes
    // and as 32-bit integers.
    const auto bytes = [](std::vector<int> values, tessarix::com::VarType type) {
        std::vector<Variant> items(values.begin(), values.end());
        return Variant::array(std::move(items), type);
    };
    EXPECT_EQ(read3d::short_hash(bytes({97, 98, 99}, tessarix::com::VT_UI1)), "a9993e364706816a");
    EXPECT_EQ(read3d::short_hash(bytes({97, 98, 99}, tessarix::com::VT_I4)), "a9993e364706816a");
    // Only the low eight bits count: -159 + 256 = 97, -158 + 256 = 98 and -157 + 256 = 99, the
    // same bytes as above.
    EXPECT_EQ(read3d::short_hash(bytes({-159, -158, -157}, tessarix::com::VT_I4)), "a9993e364706816a");
    EXPECT_EQ(read3d::short_hash(Variant("abc")), "ff13f5e89c51b0b9") << "a text is hashed in its quoted form";
    EXPECT_EQ(read3d::short_hash(bytes({}, tessarix::com::VT_UI1)), "da39a3ee5e6b4b0d");
    // The quoted form takes double quotes when the text holds an apostrophe.
    EXPECT_EQ(read3d::short_hash(Variant("it's")), read3d::short_hash_bytes("\"it's\""));
}

TEST(Read3dHelpers, TransformsBecomeColumnMajorMillimetreMatrices) {
    // The shortest input taken: nine numbers of rotation, three of translation and the scale,
    // thirteen in all.
    EXPECT_EQ(read3d::_matrix({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}),
              Value::array({1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0}));
    // The thirteenth number, 2, is the scale. The three after it are ignored, so 99 must not show
    // up in the result.
    const Value moved = read3d::_matrix({1, 0, 0, 0, 1, 0, 0, 0, 1, 0.25, 0, 0, 2, 99, 99, 99});
    EXPECT_EQ(moved[0], 2.0);
    EXPECT_EQ(moved[12], 250.0);
    // The scale stays out of the corner; a 2 here would shrink all points by half again.
    EXPECT_EQ(moved[15], 1.0);
    // Twelve numbers lack the scale, which is an error and not taken as 1.
    EXPECT_THROW(read3d::_matrix({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}), tessarix::ValueError);
}

TEST(Read3dHelpers, ColoursRoundHalfToEvenAndClamp) {
    EXPECT_EQ(read3d::_rgb({1.0, 0.5, 0.0}), 0xFF8000);
    // 1.5 is cut to 255 and -0.2 to 0, while 0.25 * 255 = 63.75 rounds to 64, which is 40.
    EXPECT_EQ(read3d::_rgb({1.5, -0.2, 0.25}), 0xFF0040);
    // Whole numbers and texts that read as numbers are taken like fractions.
    EXPECT_EQ(read3d::_rgb({1, 1, "1"}), 0xFFFFFF);
    EXPECT_EQ(read3d::_rgb({0.0, 0.0, 2.5 / 255}), 2) << "2.5 rounds to 2";
    // A missing value is an error of type; a text that is no number and a NaN are errors of value.
    EXPECT_THROW(read3d::_rgb({Value(), 0, 0}), tessarix::TypeError);
    EXPECT_THROW(read3d::_rgb({"red", 0, 0}), tessarix::ValueError);
    EXPECT_THROW(read3d::_rgb({std::nan(""), 0, 0}), tessarix::ValueError);
}

TEST(Read3dHelpers, EquationsMatchOneQuotedNameAndAnExpressionOnOneLine) {
    struct Case {
        const char* text;
        bool matches;
        const char* name;
        const char* expression;
    };
    // The name ends at its closing quote and the first "=" after it splits the text, so later ones
    // belong to the expression. Some character other than a line break must follow the "=", even
    // if only a space that is then stripped. A single line break at the end is allowed, a second
    // one or more text after it is not.
    const Case cases[] = {
        {"\"D1@Sketch1\" = 20mm", true, "D1@Sketch1", "20mm"},
        {"  \"D1\"=\"D2\" * 2 = 3", true, "D1", "\"D2\" * 2 = 3"},
        {"\"D1\" =   ", true, "D1", ""},
        {"\"D1\" = 5\n", true, "D1", "5"},
        {"\"D1\" =\n 5", true, "D1", "5"},
        {"\"D1\" = ", true, "D1", ""},
        {"\"D1\" =", false, "", ""},
        {"\"D1\" =\n", false, "", ""},
        {"\"D1\" = 5\n6", false, "", ""},
        {"\"D1\" = 5\n\n", false, "", ""},
        {"D1 = 5", false, "", ""},
        {"\"\" = 5", false, "", ""},
        {"x \"D1\" = 5", false, "", ""},
        // White space beyond ASCII, as Python's \s and str.strip() know it.
        {"\u00a0\"D1\"\u3000=\u2003 5\u00a0", true, "D1", "5"},
        {"\"D1\" = 5\u2028", true, "D1", "5"},
        {"\u0085\"W\" =\u205f\u202f12 mm\u1680", true, "W", "12 mm"},
        {"\"D1\" =\u00a0", true, "D1", ""},
    };
    for (const auto& c : cases) {
        // A fresh object for each case, so nothing is left over from the match before.
        read3d::Equation equation;
        EXPECT_EQ(read3d::EQUATION.match(c.text, equation), c.matches) << c.text;
        if (c.matches) {
            EXPECT_EQ(equation.name, c.name) << c.text;
            EXPECT_EQ(equation.expression, c.expression) << c.text;
        }
    }
}

// A component whose suppression SolidWorks refuses is named in a warning and read all the
// same: the suppressed subassembly sub-2, whose document is not loaded, then stops the
// assembly-feature analysis, and the suppressed ghost-1 becomes a leaf.
TEST_F(Read3dTest, AComponentWhoseSuppressionIsRefusedIsReadWithAWarning) {
    model_->monitor()->inject("Component2.IsSuppressed", refusing(0, -1));
    const Value read = assembly("frame.sldasm");
    EXPECT_TRUE(schema::check_assembly(read).empty()) << read.dump();
    const std::string error = ": (-2147467259, 'Unspecified error', None, None)";
    // The analysis warning comes first, then one for each component in walk order. Each is named
    // once, and nested ones by their path, as in sub-1/pin-1.
    Value expected = Value::array({"the components changed by assembly features are unknown: a subassembly is not loaded"});
    for (const char* name : {"bracket-1", "bracket-2", "sub-1", "sub-1/pin-1", "sub-2", "ghost-1", "Virtual^frame-1"})
        expected.push_back(std::string("suppression of ") + name + error);
    EXPECT_EQ(read["warnings"], expected) << read["warnings"].dump(1);
    Value paths = Value::array();
    for (const auto& leaf : read["leaves"]) {
        paths.push_back(leaf["path"]);
        // As the analysis stopped, no leaf may claim to be unchanged, not even those outside
        // sub-2.
        EXPECT_EQ(leaf["modified"], Value::parse(R"({"signal": null, "part": null})")) << leaf["path"].dump();
    }
    EXPECT_EQ(paths, Value::parse(R"([["bracket-1"], ["bracket-2"], ["sub-1", "pin-1"], ["ghost-1"], ["Virtual^frame-1"]])"));
    // In the plain read sub-2 is left out as suppressed; here it is listed after sub-1, but gives
    // no leaves of its own.
    ASSERT_EQ(read["assemblies"].size(), 2u) << read["assemblies"].dump();
    EXPECT_EQ(read["assemblies"][1]["path"], Value::array({"sub-2"}));
}
