// The simulated CAD "FakeCad" from a small fixture: attach and start through the running-
// object table, documents, properties written and saved to real files, occurrences,
// configurations, closed documents, injected refusals, busy answers and delays, call counts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/cad/fakecad/fakecad.h"

using namespace tessarix::com;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Parses what is on the disk at this moment, not what the CAD holds in memory, so a test can tell
// a saved change from an unsaved one. A file that cannot be opened is not reported here: the
// buffer stays empty and parse gets an empty text.
common::Value readJson(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return common::Value::parse(buffer.str());
}

// Returns the error by value, so a test can check its HRESULT, description and source after the
// failed call. When fn throws nothing, the test is marked failed and an S_OK error is returned, so
// the caller's comparisons still run. An exception of another type passes through.
ComError errorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const ComError& e) {
        return e;
    }
    ADD_FAILURE() << "no error";
    return ComError(S_OK);
}

// Each test gets its own folder, its own simulated runtime and its own FakeCad, so files, launches
// and call counts never carry over from one test to the next.
class FakeCadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep test processes running side by side out of each
        // other's folders. A folder left under the same name by an earlier run is cleared first.
        root = fs::temp_directory_path() /
               ("fakecad-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        cad = std::make_unique<sim::cad::fakecad::FakeCad>(root);
        // The fixture is loaded before the CAD is installed in the runtime, so the first client to
        // reach the application already finds its documents there.
        cad->loadFixtureFile(fs::path(LARKSPAN_FIXTURES_DIR) / "sim" / "fakecad_small.json");
        cad->install(runtime);
    }
    void TearDown() override {
        // The CAD goes first, while its folder still exists. The calls below take an error code,
        // so a test that never got as far as creating the plate does not make the teardown throw.
        cad.reset();
        std::error_code ec;
        fs::permissions(root / "parts" / "plate.fprt", fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }

    // Looks the application up anew at each call: the first call starts the CAD, later ones attach
    // to the running one. A test that counts launches or calls must allow for that.
    DispatchPtr app() { return dispatchByName("FakeCad.Application"); }
    DispatchPtr active() { return app()->object("ActiveDocument"); }
    // Gives the full path with forward slashes, the form in which the CAD reports and saves paths,
    // so results can be compared as plain text.
    std::string path(const std::string& relative) const { return (root / relative).generic_string(); }

    fs::path root;
    // The order of these members matters: scope is built from runtime, so runtime must come before
    // it. Destruction runs the other way, so scope ends before the fixture lets go of the runtime.
    std::shared_ptr<SimulatedRuntime> runtime = std::make_shared<SimulatedRuntime>();
    ScopedRuntime scope{runtime};
    std::unique_ptr<sim::cad::fakecad::FakeCad> cad;
};

}  // namespace

TEST_F(FakeCadTest, StartsOnceThenAttachesThroughTheRunningObjectTable) {
    EXPECT_TRUE(isInstalled("FakeCad.Application"));
    // Attaching never launches: with nothing started yet, the running object table has no entry to
    // give.
    EXPECT_EQ(errorOf([] { getActiveObject("FakeCad.Application"); }).hresult(), MK_E_UNAVAILABLE);
    auto started = dispatchByName("FakeCad.Application", CLSCTX_LOCAL_SERVER | CLSCTX_ACTIVATE_64_BIT_SERVER);
    EXPECT_EQ(cad->launches(), 1);
    EXPECT_TRUE(sameObject(getActiveObject("FakeCad.Application"), started));
    EXPECT_TRUE(sameObject(app(), started));
    // Still one launch after two more lookups, and below still one creation: both lookups attached
    // to the running instance.
    EXPECT_EQ(cad->launches(), 1);
    EXPECT_EQ(runtime->creations("FakeCad.Application"), 1);
    // The fixture's application values and documents are there from the start.
    EXPECT_FALSE(started->get("Visible").toBool());
    EXPECT_EQ(started->get("Caption").toString(), "FakeCad - top.fasm");
    EXPECT_EQ(active()->get("FullFileName").toString(), path("top.fasm"));

    started->call("Quit");
    EXPECT_FALSE(cad->running());
    // Quitting takes the entry out of the running object table again, so the answer is the same as
    // before the start.
    EXPECT_EQ(errorOf([] { getActiveObject("FakeCad.Application"); }).hresult(), MK_E_UNAVAILABLE);
}

TEST_F(FakeCadTest, ReadsDocumentsAndTheirProperties) {
    auto doc = active();
    EXPECT_EQ(doc->get("DisplayName").toString(), "top.fasm");
    EXPECT_EQ(doc->get("Kind").toString(), "assembly");
    EXPECT_EQ(doc->get("DocumentType").toInt(), 2);
    EXPECT_FALSE(doc->get("Dirty").toBool());
    auto sets = doc->object("PropertySets");
    ASSERT_EQ(count(*sets), 2);
    EXPECT_EQ(item(*sets, 1).toDispatch()->get("Name").toString(), "Summary");
    // An item is taken by position, counted from 1, or by name without regard to letter case:
    // "custom" finds "Custom".
    auto custom = item(*sets, "custom").toDispatch();
    EXPECT_EQ(item(*custom, "Revision").toDispatch()->get("Value").toString(), "A");
    EXPECT_EQ(item(*custom, "Mass").toDispatch()->get("Value").vt(), VT_R8);
    const Variant approved = item(*custom, "Approved").toDispatch()->get("Value");
    EXPECT_EQ(approved.vt(), VT_DATE);
    EXPECT_EQ(approved.toDateTime(), (DateTimeParts{2024, 5, 17, 8, 5, 3, 0}));
    std::vector<std::string> names;
    for (const auto& p : enumerate(*custom)) names.push_back(p.toDispatch()->get("Name").toString());
    EXPECT_EQ(names, (std::vector<std::string>{"Revision", "Mass", "Approved"}));
    const Variant listed = doc->call("GetPropertyNames", {"Summary"});
    EXPECT_EQ(listed.vt(), VT_ARRAY | VT_BSTR);
    // The names come as one array of texts, not a collection. Once turned into a vector it counts
    // from 0, so [1] is the second name.
    EXPECT_EQ(listed.toVector()[1].toString(), "Author");
    // The same document is the same object however it is reached.
    EXPECT_TRUE(sameObject(doc, item(*app()->object("Documents"), 1).toDispatch()));
    // An unknown name is an error, not an empty result.
    EXPECT_EQ(errorOf([&] { item(*custom, "Weight"); }).hresult(), DISP_E_BADINDEX);
}

TEST_F(FakeCadTest, WrittenPropertiesAreInTheFileAfterSave) {
    auto doc = active();
    auto custom = doc->object("PropertySets")->object("Item", {"Custom"});
    custom->object("Item", {"Revision"})->put("Value", "B");
    // The value comes before the name in Add.
    custom->call("Add", {12.5, "Weight"});
    EXPECT_TRUE(doc->get("Dirty").toBool());
    // Not on disk before the save.
    EXPECT_EQ(readJson(root / "top.fasm")["propertySets"]["Custom"]["Revision"], "A");
    doc->call("Save");
    EXPECT_FALSE(doc->get("Dirty").toBool());
    const auto saved = readJson(root / "top.fasm");
    EXPECT_EQ(saved["propertySets"]["Custom"]["Revision"], "B");
    EXPECT_EQ(saved["propertySets"]["Custom"]["Weight"], 12.5);
    EXPECT_EQ(saved["propertySets"]["Custom"]["Approved"]["_isoformat"], "2024-05-17T08:05:03");
    EXPECT_FALSE(fs::exists(root / "top.fasm.part"));

    // A copy leaves the document where it is; a save-as moves it.
    doc->call("SaveAs", {path("copies/top-copy.fasm"), true});
    // The second argument of SaveAs asks for a copy; left out, as in the next call, the document
    // itself moves to the new path.
    EXPECT_TRUE(fs::exists(root / "copies" / "top-copy.fasm"));
    EXPECT_EQ(doc->get("FullFileName").toString(), path("top.fasm"));
    doc->call("SaveAs", {path("moved/top.fasm")});
    EXPECT_EQ(doc->get("FullFileName").toString(), path("moved/top.fasm"));
    EXPECT_EQ(readJson(root / "moved" / "top.fasm")["propertySets"]["Custom"]["Revision"], "B");
    // Its occurrences still point at the same files.
    EXPECT_EQ(readJson(root / "moved" / "top.fasm")["occurrences"][1]["document"], path("parts/bolt.fprt"));
}

TEST_F(FakeCadTest, ReplacedReferencesPointAtTheNewFileOnceSaved) {
    auto drawing = app()->object("Documents")->object("Open", {path("top.fdrw")});
    // The old path is matched without regard to letter case, and the relative new one is stored as
    // a full path under the root.
    drawing->call("ReplaceReference", {path("TOP.fasm"), "copies/top2.fasm"});
    EXPECT_TRUE(drawing->get("Dirty").toBool());
    EXPECT_EQ(readJson(root / "top.fdrw")["references"], common::Value::array({path("top.fasm")}));
    drawing->call("Save");
    EXPECT_EQ(readJson(root / "top.fdrw")["references"], common::Value::array({path("copies/top2.fasm")}));

    // An assembly's occurrences of the file are repointed, the others stay.
    auto assembly = item(*app()->object("Documents"), "top.fasm").toDispatch();
    // One call repoints every occurrence of the file: bolt:1 and bolt:2, at [1] and [2], both
    // change, while the frame at [0] stays.
    assembly->call("ReplaceReference", {path("parts/bolt.fprt"), path("parts/bolt2.fprt")});
    assembly->call("Save");
    const auto top = readJson(root / "top.fasm");
    EXPECT_EQ(top["occurrences"][0]["document"], path("sub/frame.fasm"));
    EXPECT_EQ(top["occurrences"][1]["document"], path("parts/bolt2.fprt"));
    EXPECT_EQ(top["occurrences"][2]["document"], path("parts/bolt2.fprt"));

    // The first replacement already took top.fasm out of the drawing, so asking for it again finds
    // nothing. The refused call leaves the drawing unmodified.
    const ComError e = errorOf([&] { drawing->call("ReplaceReference", {path("top.fasm"), path("x.fasm")}); });
    EXPECT_EQ(e.description(), "top.fdrw has no reference to " + path("top.fasm"));
    EXPECT_FALSE(drawing->get("Dirty").toBool());
}

TEST_F(FakeCadTest, ReadOnlyFilesAreNotOverwritten) {
    auto plate = active()->object("Occurrences")->object("Item", {"frame:1"})->object("SubOccurrences")
                     ->object("Item", {"plate:1"})->object("Document");
    EXPECT_TRUE(plate->get("ReadOnly").toBool());
    // A read-only file does not stop a change in memory; the refusal comes only with the save.
    plate->object("PropertySets")->object("Item", {"Custom"})->object("Item", {"Material"})->put("Value", "S355");
    const ComError e = errorOf([&] { plate->call("Save"); });
    EXPECT_EQ(e.hresult(), DISP_E_EXCEPTION);
    EXPECT_EQ(e.description(), "The file is read-only: " + path("parts/plate.fprt"));
    EXPECT_EQ(e.excepInfo()->source, "FakeCad");
    EXPECT_EQ(readJson(root / "parts" / "plate.fprt")["propertySets"]["Custom"]["Material"], "S235");
    // The failed save keeps the document marked as changed, as its new value is not in the file.
    EXPECT_TRUE(plate->get("Dirty").toBool());
}

// A folder whose mode bits refuse writing takes no file, whoever runs the tests (root too): the
// save into it fails as a real CAD's does, and nothing is left there.
TEST_F(FakeCadTest, AFolderThatCannotBeWrittenTakesNoFile) {
    auto doc = active();
    fs::create_directories(root / "locked");
    fs::permissions(root / "locked", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    for (const bool copy : {true, false}) {
        SCOPED_TRACE(copy ? "a copy" : "a move");
        const ComError e = errorOf([&] { doc->call("SaveAs", {path("locked/top.fasm"), copy}); });
        EXPECT_EQ(e.hresult(), DISP_E_EXCEPTION);
        EXPECT_EQ(e.description(), "Cannot write the file: " + path("locked/top.fasm"));
        EXPECT_TRUE(fs::is_empty(root / "locked"));
        // A document takes its new path only when the file was written, so after the failed move
        // it is still at the old one.
        EXPECT_EQ(doc->get("FullFileName").toString(), path("top.fasm"));
    }
    // Write permission is given back before the teardown: an ordinary user could not delete
    // anything left inside a folder without it.
    fs::permissions(root / "locked", fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(FakeCadTest, OccurrencesFormATreeOverTheDocuments) {
    auto top = active();
    auto occs = top->object("Occurrences");
    std::vector<std::string> names;
    for (const auto& o : items(*occs)) names.push_back(o.toDispatch()->get("Name").toString());
    EXPECT_EQ(names, (std::vector<std::string>{"frame:1", "bolt:1", "bolt:2", "missing:1"}));

    auto bolt1 = item(*occs, "bolt:1").toDispatch();
    auto bolt2 = item(*occs, 3).toDispatch();
    EXPECT_EQ(bolt1->get("Configuration").toString(), "M8");
    EXPECT_EQ(bolt2->get("Configuration").toString(), "M8");  // the document's active one
    EXPECT_FALSE(bolt1->get("Excluded").toBool());
    EXPECT_TRUE(bolt2->get("Excluded").toBool());
    EXPECT_EQ(bolt2->call("Attribute", {"itemNumber"}).toString(), "7");
    EXPECT_TRUE(bolt2->call("Attribute", {"nothing"}).isEmpty());
    EXPECT_TRUE(sameObject(bolt1->object("Document"), bolt2->object("Document")));
    // A part places nothing, so it answers with an empty collection, not an error.
    EXPECT_EQ(count(*bolt1->object("SubOccurrences")), 0);

    auto missing = item(*occs, "missing:1").toDispatch();
    // An occurrence whose file is missing is still listed and still tells the path it refers to;
    // only asking for its document fails.
    EXPECT_FALSE(missing->get("Resolved").toBool());
    EXPECT_EQ(missing->get("ReferencedFileName").toString(), path("parts/missing.fprt"));
    const ComError notFound = errorOf([&] { missing->get("Document"); });
    EXPECT_EQ(notFound.hresult(), DISP_E_EXCEPTION);
    EXPECT_EQ(notFound.description(), "File not found: " + path("parts/missing.fprt"));

    auto frame = item(*occs, "frame:1").toDispatch();
    auto inner = frame->object("SubOccurrences");
    ASSERT_EQ(count(*inner), 2);
    auto innerBolt = item(*inner, 2).toDispatch();
    EXPECT_TRUE(innerBolt->get("Suppressed").toBool());
    EXPECT_TRUE(sameObject(innerBolt->object("ParentOccurrence"), frame));
    // An occurrence at the top level has no parent occurrence; the assembly itself does not stand
    // in for one.
    EXPECT_TRUE(frame->get("ParentOccurrence").isNothing());
    EXPECT_TRUE(sameObject(innerBolt->object("Document"), bolt1->object("Document")));

    // What the assembly uses was loaded with it, hidden; the missing file was skipped.
    auto docs = app()->object("Documents");
    // The four are top.fasm, frame.fasm, plate.fprt and bolt.fprt. The bolt is placed three times,
    // twice here and once in the frame, but is open once.
    EXPECT_EQ(count(*docs), 4);
    EXPECT_FALSE(item(*docs, "bolt.fprt").toDispatch()->get("Visible").toBool());
    std::vector<std::string> referenced;
    for (const auto& d : enumerate(*top->object("ReferencedDocuments")))
        referenced.push_back(d.toDispatch()->get("DisplayName").toString());
    // Only what the assembly places directly is listed, each document once: the plate belongs to
    // the frame, and the missing part is left out.
    EXPECT_EQ(referenced, (std::vector<std::string>{"frame.fasm", "bolt.fprt"}));
}

TEST_F(FakeCadTest, ConfigurationsCarryTheirOwnProperties) {
    auto doc = active();
    auto confs = doc->object("Configurations");
    ASSERT_EQ(count(*confs), 2);
    EXPECT_EQ(doc->get("ActiveConfiguration").toString(), "Default");
    auto light = item(*confs, "light").toDispatch();
    EXPECT_FALSE(light->get("IsActive").toBool());
    auto finish = light->object("PropertySets")->object("Item", {"Custom"})->object("Item", {"Finish"});
    EXPECT_EQ(finish->get("Value").toString(), "raw");
    doc->put("ActiveConfiguration", "Light");
    EXPECT_TRUE(light->get("IsActive").toBool());
    EXPECT_TRUE(doc->get("Dirty").toBool());
    EXPECT_EQ(errorOf([&] { doc->put("ActiveConfiguration", "Heavy"); }).description(),
              "No configuration named Heavy in top.fasm");
    // This property was fetched before the switch of configuration and still writes to Light, the
    // one it was taken from.
    finish->put("Value", "galvanised");
    doc->call("Save");
    const auto saved = readJson(root / "top.fasm");
    EXPECT_EQ(saved["activeConfiguration"], "Light");
    EXPECT_EQ(saved["configurations"][1]["propertySets"]["Custom"]["Finish"], "galvanised");
}

TEST_F(FakeCadTest, OpensClosesAndReportsWhatFails) {
    auto docs = app()->object("Documents");
    auto drawing = docs->object("Open", {path("top.fdrw")});
    EXPECT_TRUE(sameObject(active(), drawing));
    EXPECT_EQ(drawing->get("DocumentType").toInt(), 3);
    EXPECT_EQ(drawing->call("Data", {"sheets"}).toInt(), 2);
    EXPECT_TRUE(sameObject(docs->object("Open", {path("TOP.FDRW")}), drawing));  // letter case does not matter

    // Out-arguments by reference; a missing file is no exception there.
    const Variant errors = Variant::byRef(VT_I4, 0);
    // Starts at 5 so that the 0 checked below shows the call wrote it; an untouched argument would
    // still hold 5.
    const Variant warnings = Variant::byRef(VT_I4, 5);
    EXPECT_TRUE(docs->call("OpenWithErrors", {path("nowhere.fprt"), errors, warnings}).isNothing());
    EXPECT_EQ(errors.toInt(), 1);
    EXPECT_EQ(warnings.toInt(), 0);
    // Plain numbers give the call nowhere to write its answers, so it refuses them before the
    // missing file matters.
    EXPECT_EQ(errorOf([&] { docs->call("OpenWithErrors", {path("nowhere.fprt"), 0, 0}); }).hresult(),
              DISP_E_TYPEMISMATCH);
    {
        // The stream lives in its own block so that it is closed, and its text on the disk, before
        // the CAD opens the file.
        std::ofstream bad(root / "bad.fprt");
        bad << "not json";
    }
    EXPECT_TRUE(docs->call("OpenWithErrors", {path("bad.fprt"), errors, warnings}).isNothing());
    // The same variable held 1 for the missing file; 2 tells a damaged one apart.
    EXPECT_EQ(errors.toInt(), 2);
    EXPECT_EQ(errorOf([&] { docs->call("Open", {path("bad.fprt")}); }).description(),
              "The file is damaged or not a document: " + path("bad.fprt"));

    drawing->call("Close");
    // The test still holds its pointer to the closed drawing, but each use of it now fails as
    // disconnected.
    EXPECT_EQ(errorOf([&] { drawing->get("FullFileName"); }).hresult(), RPC_E_DISCONNECTED);
    EXPECT_EQ(active()->get("DisplayName").toString(), "top.fasm");
    app()->object("Documents")->call("CloseAll");
    EXPECT_TRUE(app()->get("ActiveDocument").isNothing());
    EXPECT_EQ(count(*docs), 0);
}

TEST_F(FakeCadTest, InjectedRefusalsBusyAnswersAndDelaysWithCallCounts) {
    std::vector<std::chrono::milliseconds> pauses;
    // Delays are recorded instead of waited for, so the 1500 ms below cost the test no time.
    cad->monitor()->setSleeper([&](std::chrono::milliseconds d) { pauses.push_back(d); });
    auto application = app();
    // Starts the counts from zero, leaving out what reaching the application may have added.
    cad->monitor()->resetCalls();

    // The next two calls are refused and the third gets through.
    cad->monitor()->inject("Application.ActiveDocument", refusal(2));
    EXPECT_TRUE(isCallRejected(errorOf([&] { application->get("ActiveDocument"); })));
    EXPECT_TRUE(isCallRejected(errorOf([&] { application->get("ActiveDocument"); })));
    auto doc = application->object("ActiveDocument");
    EXPECT_EQ(doc->get("DisplayName").toString(), "top.fasm");

    cad->monitor()->inject("Document.Save", busy(1));
    EXPECT_EQ(errorOf([&] { doc->call("Save"); }).hresult(), RPC_E_SERVERCALL_RETRYLATER);
    doc->call("Save");

    cad->monitor()->inject("Documents.Open", delay(1500ms));
    application->object("Documents")->call("Open", {path("top.fdrw")});
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{1500ms}));

    // Refused calls count too: two refusals and one answer make 3. In the same way Save counts 2,
    // one busy answer and one save.
    EXPECT_EQ(cad->monitor()->calls("Application.ActiveDocument"), 3);
    EXPECT_EQ(cad->monitor()->calls("Document.Save"), 2);
    EXPECT_EQ(cad->monitor()->calls("Documents.Open"), 1);
    EXPECT_EQ(cad->monitor()->calls("DisplayName"), 1);
    // Two refusals, one busy answer and one delay.
    EXPECT_EQ(cad->monitor()->faultsApplied(), 4);
}
