// Documents brought in and stored through the other PLM clients running inside SolidWorks:
// the SAP PDM add-in, the Halcott add-in serving LarkspanClient, and Morvel's in-process clerk.
// Every operation is called by name, as the CAD layer's facade reaches it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "sim/cad/solidworks/clients.h"
#include "solidworks_test_support.h"
#include "tessarix/errors.h"

using namespace solidworks_testing;
using sim::cad::solidworks::HalcottAddIn;
using sim::cad::solidworks::MorvelClerk;
using sim::cad::solidworks::SapPdmAddIn;
using tessarix::Any;
using tessarix::com::Variant;
namespace fs = std::filesystem;

namespace {

// Holds the three simulated clients. SetUp creates the SAP add-in and the clerk but makes neither
// reachable: a test must load the add-in into the model or install the clerk in the runtime. That
// lets each test decide which clients the integration finds.
class OtherClientsTest : public SolidWorksTest {
protected:
    void SetUp() override {
        SolidWorksTest::SetUp();
        sap_ = std::make_unique<SapPdmAddIn>(path("sap"));
        clerk_ = std::make_unique<MorvelClerk>(path("morvel"));
        // Each client keeps the same file name with different content, so the bytes of a
        // downloaded file tell which client served it.
        sap_->documents["bracket.sldprt"] = "sap bracket";
        clerk_->documents["bracket.sldprt"] = "morvel bracket";
    }
    // The clerk is released while the base fixture is still set up; the two add-in objects live
    // until the fixture itself is destroyed.
    void TearDown() override {
        clerk_.reset();
        SolidWorksTest::TearDown();
    }
    // With false, the add-in is present but does not serve LarkspanClient. Calling this again
    // destroys the previous add-in object, so its recorded downloads start empty.
    void loadHalcott(bool larkspanClient) {
        halcott_ = std::make_unique<HalcottAddIn>(path("halcott"), larkspanClient);
        halcott_->documents["bracket.sldprt"] = "halcott bracket";
        model_->loadAddIn("Halcott.SolidWorksAddin", halcott_->object());
    }
    // The answer of an operation called by name, or the text of the error it raised.
    Value callOrError(const std::string& name, std::vector<Any> args, std::string& error) {
        try {
            return sw_->call(name, std::move(args)).value();
        } catch (const tessarix::CadError& e) {
            // Only CadError is turned into text; any other exception escapes and fails the test.
            // The string is left untouched on success, so callers pass in an empty one.
            error = e.what();
            // A null answer also comes back from operations that succeed without a result, so
            // callers must check the error text to tell the two apart.
            return Value();
        }
    }
    // Reads the bytes unchanged. A file that cannot be opened gives an empty string, which then
    // fails the comparison with the expected content.
    static std::string contentOf(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::unique_ptr<SapPdmAddIn> sap_;
    std::unique_ptr<HalcottAddIn> halcott_;
    std::unique_ptr<MorvelClerk> clerk_;
};

// The whole message when no clerk class is registered at all. The code -2147221005 is COM's answer
// to an unknown ProgID; a class that is registered but not for in-process use gives another code,
// as the in-process test below expects.
const std::string kNoClient =
    "No Fennix client in SolidWorks: neither the LarkspanClient add-in (Halcott) nor Morvel (Dunmere.Clerk): "
    "(-2147221005, 'Invalid class string', None, None)";

}  // namespace

// Runs every combination in the table through one loop. Halcott is used only when it serves
// LarkspanClient; otherwise the download falls to Morvel, and the test checks the answer, the
// file, the log and the calls each client received.
TEST_F(OtherClientsTest, DownloadsThroughHalcottOrMorvel) {
    enum Halcott { NoHalcott, ForLarkspanClient, ForAnotherProduct };
    enum Clerk { NoClerk, ClerkLoggedIn, ClerkNotLoggedIn };
    struct Case {
        const char* name;
        Halcott halcott;
        Clerk clerk;
        std::vector<Any> args;
        // When set, it replaces the clerk's own answer; when empty, the simulated clerk answers
        // from its documents.
        std::optional<Variant> downloadAnswer;
        const char* answerFolder;  // where the answered file lies; empty: an error is expected
        std::string error;
        const char* payload;  // what Halcott was given; null: Halcott not asked
        bool morvelInfo;      // the info line that Morvel serves the download
        Value clerkCalls;
    };
    // The two calls a clerk receives before any download, in this order. A clerk that cannot
    // connect gets these and nothing more.
    const Value connect = Value::parse(R"([["showInterf", false], ["SetIntegration", "SldWorks", 1, "solidworks"]])");
    // Works on a copy of connect, so the shared list stays at two calls. For "nothing.sldprt" the
    // result is those two followed by ["Download", "nothing.sldprt"].
    const auto downloadCalls = [&](const char* file) {
        Value calls = connect;
        calls.push_back(Value::array({"Download", file}));
        return calls;
    };
    const Value properties = Value::parse(R"({"name": "Stütze", "default_code": "B-1", "weight": 2.5, "tags": ["a", "b"]})");
    const std::vector<Case> cases = {
        {"Halcott, no properties", ForLarkspanClient, ClerkLoggedIn, {Any(Value("bracket.sldprt"))}, {}, "halcott", "", "{}", false,
         Value::array()},
        {"Halcott, an empty map", ForLarkspanClient, ClerkLoggedIn, {Any(Value("bracket.sldprt")), Any(Value::object())}, {}, "halcott", "",
         "{}", false, Value::array()},
        {"Halcott, properties in their order, non-ASCII escaped", ForLarkspanClient, NoClerk,
         {Any(Value("bracket.sldprt")), Any(properties)}, {}, "halcott", "",
         R"({"name": "St\u00fctze", "default_code": "B-1", "weight": 2.5, "tags": ["a", "b"]})", false, Value::array()},
        {"Halcott for another product: Morvel serves, properties ignored", ForAnotherProduct, ClerkLoggedIn,
         {Any(Value("bracket.sldprt")), Any(properties)}, {}, "morvel", "", nullptr, true, downloadCalls("bracket.sldprt")},
        {"no Halcott: Morvel serves", NoHalcott, ClerkLoggedIn, {Any(Value("bracket.sldprt"))}, {}, "morvel", "", nullptr, false,
         downloadCalls("bracket.sldprt")},
        {"neither Halcott nor a clerk", NoHalcott, NoClerk, {Any(Value("bracket.sldprt"))}, {}, "", kNoClient, nullptr, false,
         Value::array()},
        {"Halcott for another product and no clerk", ForAnotherProduct, NoClerk, {Any(Value("bracket.sldprt"))}, {}, "", kNoClient,
         nullptr, true, Value::array()},
        {"no file name: refused before a clerk is made", NoHalcott, ClerkLoggedIn, {Any(Value("")), Any(properties)}, {}, "",
         "Morvel downloads a document by its file name only: no file name given", nullptr, false, Value::array()},
        {"a file the ERP does not hold (empty answer)", NoHalcott, ClerkLoggedIn, {Any(Value("nothing.sldprt"))}, {}, "",
         "Morvel did not download nothing.sldprt: see its log", nullptr, false, downloadCalls("nothing.sldprt")},
        {"a clerk answering something other than a text", NoHalcott, ClerkLoggedIn, {Any(Value("bracket.sldprt"))}, Variant(7), "",
         "Morvel did not download bracket.sldprt: see its log", nullptr, false, downloadCalls("bracket.sldprt")},
        {"a clerk that cannot connect: no download", NoHalcott, ClerkNotLoggedIn, {Any(Value("bracket.sldprt"))}, {}, "",
         "Morvel could not connect to SolidWorks and Odoo (SetIntegration): see its log", nullptr, false, connect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The add-in leaves the model before its object is destroyed on the next line. On the
        // first pass none is loaded yet, and the call must accept that.
        model_->unloadAddIn("Halcott.SolidWorksAddin");
        halcott_.reset();
        if (c.halcott != NoHalcott) loadHalcott(c.halcott == ForLarkspanClient);
        // A new clerk for each case starts with no recorded calls. Cases without a clerk follow
        // cases that installed one, so their expected "Invalid class string" holds only if the old
        // registration goes away with the old clerk.
        clerk_ = std::make_unique<MorvelClerk>(path("morvel"));
        clerk_->documents["bracket.sldprt"] = "morvel bracket";
        // Also true for NoClerk, where it has no effect because that clerk is never installed.
        clerk_->loggedIn = c.clerk != ClerkNotLoggedIn;
        clerk_->downloadAnswer = c.downloadAnswer;
        if (c.clerk != NoClerk) clerk_->install(runtime_);
        LogLines log;

        std::string error;
        const Value answer = callOrError("downloadOdooFile", c.args, error);
        EXPECT_EQ(error, c.error);
        // The folder name does double duty: "halcott" means the answer is halcott/bracket.sldprt
        // and its content "halcott bracket". An empty name means no answer is expected.
        if (std::string(c.answerFolder).empty()) {
            EXPECT_TRUE(answer.is_null()) << answer.dump();
        } else {
            const std::string expected = path(std::string(c.answerFolder) + "/bracket.sldprt");
            EXPECT_EQ(answer, expected);
            EXPECT_EQ(contentOf(expected), std::string(c.answerFolder) + " bracket");
        }
        // A payload means Halcott must have been asked exactly once, with the properties first and
        // the file name second. Without one, a loaded Halcott must not have been asked at all.
        if (c.payload) {
            ASSERT_TRUE(halcott_);
            EXPECT_EQ(halcott_->downloads, Value::array({Value::array({c.payload, "bracket.sldprt"})}));
        } else if (halcott_) {
            EXPECT_EQ(halcott_->downloads, Value::array());
        }
        // Compared as a boolean, so the line must also be absent when Halcott is not loaded or
        // serves the download itself.
        EXPECT_EQ(log.contains("INFO|Halcott add-in without LarkspanClient: Morvel downloads the document"), c.morvelInfo);
        EXPECT_EQ(clerk_->calls, c.clerkCalls);
    }
}

TEST_F(OtherClientsTest, TheClerkIsCreatedInProcessOnly) {
    // A clerk registered only as a local server cannot serve: the integration asks for an
    // in-process one, and says which clients it looked for.
    tessarix::com::SimulatedRuntime::ClassInfo info;
    info.progId = "Dunmere.Clerk";
    info.clsid = *tessarix::com::Guid::parse("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
    info.contexts = tessarix::com::CLSCTX_LOCAL_SERVER;
    // The factory would produce an object, but the class is registered for another context than
    // the one asked for, so an answer here would mean the integration had accepted an
    // out-of-process clerk.
    info.factory = [] { return std::make_shared<tessarix::com::SimObject>("Clerk"); };
    runtime_->registerClass(info);
    std::string error;
    callOrError("_morvelClerk", {}, error);
    // The code differs from the one in kNoClient: the name is known here, but no class is
    // registered for the requested context.
    EXPECT_EQ(error, "No Fennix client in SolidWorks: neither the LarkspanClient add-in (Halcott) nor Morvel (Dunmere.Clerk): "
                     "(-2147221164, 'Class not registered', None, None)");
    // Removed first so that the clerk installed next is the only class under this name.
    runtime_->unregisterClass("Dunmere.Clerk");
    // Each Morvel operation makes a clerk of its own.
    clerk_->install(runtime_);
    EXPECT_TRUE(sw_->call("_morvelClerk").isObject());
    EXPECT_EQ(sw_->call("_morvelDownload", {Any(Value("bracket.sldprt"))}).value(), path("morvel/bracket.sldprt"));
    // One clerk for _morvelClerk and one for _morvelDownload: nothing is kept between the two
    // calls.
    EXPECT_EQ(clerk_->created, 2);
}

TEST_F(OtherClientsTest, UploadsStoreOneFileAsADocumentAtRevisionZero) {
    const std::string file = path("out/part-A.3mf");
    fs::create_directories(path("out"));
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // any upload reads it.
    std::ofstream(file) << "3mf mesh";
    struct Case {
        const char* name;
        bool install;
        // Empty lets the simulated clerk decide, as for the missing file; 2 makes it refuse a file
        // that does exist.
        std::optional<int> answer;
        std::string file;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"stored", true, {}, file, ""},
        {"the clerk refuses (2)", true, 2, file, "Morvel did not store " + file + " in Odoo: see its log"},
        {"a file that is not there", true, {}, path("out/none.3mf"), "Morvel did not store " + path("out/none.3mf") + " in Odoo: see its log"},
        {"no clerk", false, {}, file, kNoClient},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clerk_ = std::make_unique<MorvelClerk>(path("morvel"));
        clerk_->uploadAnswer = c.answer;
        if (c.install) clerk_->install(runtime_);
        // Halcott is loaded and serves LarkspanClient in each case, which would be enough for a
        // download. Uploads must still go to Morvel, so its list of downloads stays empty.
        loadHalcott(true);
        std::string error;
        // An upload answers null whether it succeeds or raises; the error text below tells the two
        // apart.
        EXPECT_TRUE(callOrError("uploadOdooFile", {Any(Value(c.file))}, error).is_null());
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(halcott_->downloads, Value::array()) << "Halcott has no upload command";
        if (!c.install) continue;
        // The payload as the earlier client reads it: ["", {"EXTRA_FILES": [...]}], then "" and null.
        const std::string payload = R"(["", {"EXTRA_FILES": [{"file_path": ")" + c.file + R"(", "doc_name": ")" +
                                    fs::path(c.file).filename().string() + R"(", "doc_rev": 0}]}])";
        // The two connecting calls come first, so the upload is the third entry. The assertion
        // guards the index used on the next line.
        ASSERT_EQ(clerk_->calls.size(), 3u);
        EXPECT_EQ(clerk_->calls[2], Value::array({"UploadDocument", payload, "", true}));
        if (c.error.empty()) {
            EXPECT_EQ(clerk_->stored, Value::parse(R"([{"doc_name": "part-A.3mf", "doc_rev": 0, "file_path": ")" + file +
                                                   R"(", "content": "3mf mesh"}])"));
        } else {
            EXPECT_EQ(clerk_->stored, Value::array());
        }
    }
    // A Windows path: the name is the file's, the path goes as it is, backslashes escaped.
    clerk_ = std::make_unique<MorvelClerk>(path("morvel"));
    // This path is not a file the test has made, so the clerk is told to answer 0, which the
    // integration takes as success.
    clerk_->uploadAnswer = 0;
    clerk_->install(runtime_);
    // Called directly, with no error caught: a raise would fail the test.
    sw_->uploadOdooFile("C:\\out\\part-A.3mf");
    // In this raw string the doubled backslashes are the JSON escapes themselves. The document
    // name is cut at the last backslash, whatever separator the test's own platform uses.
    EXPECT_EQ(clerk_->calls[2][1], R"(["", {"EXTRA_FILES": [{"file_path": "C:\\out\\part-A.3mf", "doc_name": "part-A.3mf", "doc_rev": 0}]}])");
}

// First checks the error without the add-in, then loads it once and runs all cases against that
// one object.
TEST_F(OtherClientsTest, SapDownloadsTellTheUserWhatHappened) {
    struct Case {
        const char* name;
        bool connected;
        std::string fileName;
        bool fullPath;
        // A pair: the path of the file, and whether it was downloaded. A failed download still
        // returns the path that was asked for.
        Value answer;
        std::vector<std::string> messages;
        std::string request;  // what the add-in was asked for
    };
    // Only the file name goes to the add-in: this path must reach it as "bracket.sldprt".
    const std::string asked = "C:\\work\\bracket.sldprt";
    // Asking for the full path changes two things on success: the answer holds the add-in's own
    // path, and the "file downloaded" message is not shown. On failure the flag makes no
    // difference to either, as the last row shows.
    const std::vector<Case> cases = {
        {"downloaded", true, asked, false, Value::array({asked, true}),
         {"Kestrova Client Application connected", "Kestrova Client Application file downloaded " + asked}, "bracket.sldprt"},
        {"downloaded, with the add-in's full path", true, asked, true, Value::array({path("sap/bracket.sldprt"), true}),
         {"Kestrova Client Application connected"}, "bracket.sldprt"},
        {"not connected: asked all the same", false, asked, false, Value::array({asked, false}),
         {"Kestrova Client Application Not connected", "Kestrova Client Application file NOT downloaded " + asked}, "bracket.sldprt"},
        {"a document SAP does not keep", true, "C:\\work\\none.sldprt", true, Value::array({"C:\\work\\none.sldprt", false}),
         {"Kestrova Client Application connected", "Kestrova Client Application file NOT downloaded C:\\work\\none.sldprt"}, "none.sldprt"},
    };
    std::string error;
    callOrError("downloadSapFile", {Any(Value(asked))}, error);
    EXPECT_EQ(error, "SapPdm Plugin not available");
    model_->loadAddIn("SAPPDM.sappdm1", sap_->object());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The add-in object is shared by the cases, so what the previous one recorded is cleared
        // before the next call.
        sap_->messages.clear();
        sap_->requests.clear();
        sap_->connected = c.connected;
        EXPECT_EQ(sw_->call("downloadSapFile", {Any(Value(c.fileName)), Any(Value(c.fullPath))}).value(), c.answer);
        EXPECT_EQ(sap_->messages, c.messages);
        EXPECT_EQ(sap_->requests, std::vector<std::string>{c.request});
    }
}
