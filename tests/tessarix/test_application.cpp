// The CAD application facade: choice of the integration, the bridge made and released per
// call, batches, progress, and the forwarding of each operation by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "recording_integration.h"
#include "tessarix/application/application.h"
#include "tessarix/com/runtime.h"
#include "tessarix/com/simulated.h"
#include "tessarix/schema3d.h"

using namespace tessarix;
using namespace tessarix::testing;
using application::Application;
using common::Value;
namespace fs = std::filesystem;

namespace {

// Registers one recording package for each test. Tests set answers and failures in the recorder,
// call the facade, then check what the recorder saw.
class Facade : public ::testing::Test {
protected:
    void SetUp() override {
        // The registry is shared by the whole process, so entries left by other tests are removed
        // before loading.
        cadUtils::clearRegistry();
        recorder = std::make_shared<Recorder>();
        // The class has to exist before the package is loaded, since the package keeps a bare
        // pointer to it.
        cls = makeRecordingClass("RecordingIntegration", recorder, facadeRoutines(), facadeProperties());
        cad = std::make_shared<com::SimObject>("Application");
        cadUtils::load({{"recording", recordingPackage(cls.get(), cad)}});
    }
    // Runs before the members are destroyed, so the registry does not keep an entry that points to
    // a deleted class.
    void TearDown() override { cadUtils::clearRegistry(); }

    // The last argument makes the facade create its bridges in this process; the tests that go
    // through a COM runtime pass false there.
    std::unique_ptr<Application> facade() {
        return std::make_unique<Application>(CadObject(cad), "recording", false, true);
    }

    std::shared_ptr<Recorder> recorder;
    std::unique_ptr<IntegrationClass> cls;
    std::shared_ptr<com::SimObject> cad;
};

}  // namespace

TEST_F(Facade, ChoosingTheIntegration) {
    LogCapture log;
    // The name is matched without regard to case and stored in lower case. No application object
    // is passed, so the facade has to find one itself.
    Application byName(CadObject(), "Recording", false, true);
    EXPECT_EQ(byName._integrationName, "recording");
    EXPECT_EQ(byName._integrationObject, cad) << "taken from the registry entry's dispatch";
    EXPECT_TRUE(log.contains("DEBUG|setIntegration|Create Com object for recording"));
    try {
        Application unknown(CadObject(), "Creo");
        FAIL();
    } catch (const CadError& e) {
        // The message shows the name in lower case, not as it was passed, and ends with a space
        // that is part of the comparison.
        EXPECT_EQ(std::string(e.what()), "Unsupported Cad System 'creo' ");
    }
    // Creating a facade without an integration is allowed and just logged; the error comes with
    // the first operation that needs one.
    Application none;
    EXPECT_TRUE(log.contains("INFO|Application|No Integration set"));
    EXPECT_THROW(none.getActiveFileName(), CadError);
    EXPECT_FALSE(none._volatileIntegration);
    // debug, when given, takes the place of debug_itegration.
    EXPECT_TRUE(Application(CadObject(cad), "recording", false, true)._debug_itegration);
    // Here the two flags disagree and the later one wins; in the next line it is omitted, so the
    // earlier one counts.
    EXPECT_FALSE(Application(CadObject(cad), "recording", true, false)._debug_itegration);
    EXPECT_TRUE(Application(CadObject(cad), "recording", true)._debug_itegration);
}

TEST_F(Facade, OneBridgePerCallReleasedAlsoAfterAFailure) {
    auto app = facade();
    recorder->answers["GetRealFileName"] = Any(Value("C:/p/top.iam"));
    EXPECT_EQ(app->getActiveFileName(), "C:/p/top.iam");
    EXPECT_EQ(app->getActiveFileName(), "C:/p/top.iam");
    // Two calls made two integration objects, so nothing was kept from the first call for the
    // second.
    EXPECT_EQ(recorder->created, 2);
    EXPECT_FALSE(app->_volatileIntegration);
    ASSERT_EQ(recorder->attached.size(), 2u);
    // The attached object is the one given to the facade's constructor, not a copy or a new one.
    EXPECT_EQ(recorder->attached[0].first, cad);

    LogCapture log;
    recorder->fails["Save"] = "Empty path in current file name. Please, save manually from editor.";
    try {
        app->saveActiveFile();
        FAIL();
    } catch (const CadError& e) {
        // The text of the error crosses the bridge unchanged, so callers can show it as it is.
        EXPECT_EQ(std::string(e.what()), "Empty path in current file name. Please, save manually from editor.");
    }
    // The release must also happen on the way out of an exception; otherwise the next call would
    // meet the bridge of the failed one.
    EXPECT_FALSE(app->_volatileIntegration);
    EXPECT_TRUE(log.contains("INFO|_destroyComObject|Done _destroyComObject"));
    // A base default that is not implemented, and an operation the integration lacks.
    try {
        app->getProperty("code");
        FAIL();
    } catch (const NotImplementedError& e) {
        EXPECT_EQ(std::string(e.what()), "getProperty");
    }
    // Wrapping the calls as functions of one type lets operations with different parameters share
    // the checks. The bridge is checked after each, as a missing name is another way for a call to
    // fail.
    for (auto call : std::vector<std::function<Value()>>{[&] { return app->callGpl("f"); },
                                                         [&] { return app->writeObjectProperties("id", {}, {}); },
                                                         [&] { return app->objType(); }}) {
        EXPECT_THROW(call(), AttributeError);
        EXPECT_FALSE(app->_volatileIntegration);
    }
}

TEST_F(Facade, BatchesWithBridgesInThisProcess) {
    auto app = facade();
    // From here until endMassiveCalls the facade holds on to its bridge after a call instead of
    // releasing it.
    app->startMassiveCalls();
    app->getActiveFileName();
    // Kept to compare with the bridge held after the next call.
    auto first = app->_volatileIntegration;
    ASSERT_TRUE(first);
    recorder->fails["Save"] = "no";
    EXPECT_THROW(app->saveActiveFile(), CadError);
    ASSERT_TRUE(app->_volatileIntegration) << "a failed call of a batch keeps the bridge";
    EXPECT_NE(app->_volatileIntegration, first) << "in process, every call still makes its own";
    // One object for the file name and one for the failed save: inside this process a batch does
    // not reduce the number of objects made.
    EXPECT_EQ(recorder->created, 2);
    app->endMassiveCalls();
    EXPECT_FALSE(app->_volatileIntegration);
    EXPECT_FALSE(app->_massiveCalls);
    app->endMassiveCalls();  // nothing held: only logs
}

namespace {

// A bridge server as another process would serve it: its public names answered by an
// in-process bridge, with a process id of its own.
struct ServedBridge {
    // The method lambdas copy this shared pointer, so the inner bridge stays alive as long as an
    // object made here does, and two such objects would share it.
    std::shared_ptr<bridge::TessarixCom> inner = std::make_shared<bridge::TessarixCom>();
    int destroyed = 0;
    std::shared_ptr<com::SimObject> object() {
        auto o = std::make_shared<com::SimObject>("TessarixCom");
        auto in = inner;
        o->method("setEditor", [in](const com::Args& a) {
            in->setEditor(a[0].toString(), a[1].toDispatch());
            return com::Variant();
        });
        o->method("callMethodJson", [in](const com::Args& a) {
            return com::Variant(in->callMethodJson(a[0].toString(), a[1].toString()));
        });
        // The facade compares process ids to decide how to end a bridge. A fixed id that is not
        // the test's own makes it treat this one as foreign.
        o->method("getCurrentProcessID", [](const com::Args&) { return com::Variant(1); });
        // Counts the request instead of ending a process, which here would be the test itself. It
        // captures this, so the ServedBridge has to outlive the objects it makes.
        o->method("destroyProcess", [this](const com::Args&) {
            ++destroyed;
            return com::Variant();
        });
        return o;
    }
};

}  // namespace

TEST_F(Facade, BatchesWithABridgeInAnotherProcess) {
    auto runtime = std::make_shared<com::SimulatedRuntime>();
    // Puts the simulated runtime in place for the rest of this test, so creating a COM object does
    // not depend on what is registered on the machine.
    com::ScopedRuntime scoped(runtime);
    ServedBridge served;
    com::SimulatedRuntime::ClassInfo info;
    // Registered under the identifiers the bridge class declares, which are those the facade asks
    // for, and as a local server, the COM context for a server in a process of its own.
    info.progId = bridge::TessarixCom::_reg_progid_;
    info.clsid = *com::Guid::parse(bridge::TessarixCom::_reg_clsid_);
    info.contexts = com::CLSCTX_LOCAL_SERVER;
    info.factory = [&served] { return served.object(); };
    runtime->registerClass(info);

    // With the last argument false the facade asks the COM runtime for its bridge instead of
    // making one directly.
    Application app(CadObject(cad), "recording", false, false);
    LogCapture log;
    app.startMassiveCalls();
    recorder->answers["GetRealFileName"] = Any(Value("C:/p/top.iam"));
    EXPECT_EQ(app.getActiveFileName(), "C:/p/top.iam");
    EXPECT_EQ(app.getActiveFileName(), "C:/p/top.iam");
    // Two calls led to one creation. The second call finds the bridge already there, which the log
    // line below confirms.
    EXPECT_EQ(runtime->creations(bridge::TessarixCom::_reg_clsid_), 1);
    EXPECT_TRUE(log.contains("Com Object already set"));
    EXPECT_EQ(recorder->created, 1) << "attached once for the whole batch";
    recorder->fails["Save"] = "no";
    // A failed call does not end the batch: the bridge is still held and its process has not been
    // asked to stop.
    EXPECT_THROW(app.saveActiveFile(), CadError);
    EXPECT_TRUE(app._volatileIntegration);
    EXPECT_EQ(served.destroyed, 0);
    // Ending the batch both asks the foreign process to end, once, and drops the reference to the
    // bridge.
    app.endMassiveCalls();
    EXPECT_EQ(served.destroyed, 1) << "a bridge in another process is asked to end it";
    EXPECT_FALSE(app._volatileIntegration);
}

TEST_F(Facade, FallsBackToABridgeInThisProcess) {
    // No class is registered in this runtime, so the attempt to create the bridge fails.
    auto runtime = std::make_shared<com::SimulatedRuntime>();
    com::ScopedRuntime scoped(runtime);
    Application app(CadObject(cad), "recording", false, false);
    LogCapture log;
    recorder->answers["Is2D"] = Any(Value(true));
    // The operation still gives its answer; the failed creation shows only in the log.
    EXPECT_EQ(app.is2D(), true);
    // One error line and one line for the fallback: creation is tried once for this call, not
    // repeated.
    EXPECT_EQ(log.matching("ERROR|_createComObject|No com object found '{3026A0BC-8F32-4E0A-B681-AE27ABF72594}' \n Error: ").size(), 1u);
    EXPECT_EQ(log.matching("Loading embedded Application.").size(), 1u);
}

TEST_F(Facade, ProgressReachesEachNewIntegrationObject) {
    auto app = facade();
    auto holder = std::make_shared<int>(0);
    // The facade only hands the reporter on; any object stands in for it here.
    std::shared_ptr<kestrova::progress::ProgressReporter> reporter(
        holder, reinterpret_cast<kestrova::progress::ProgressReporter*>(holder.get()));
    app->setProgress(reporter);
    app->getActiveFileName();
    app->getActiveFileName();
    // Entries are added when an integration object is destroyed, so a count of two also shows that
    // both objects were released. The same reporter reaches both, although it was set just once.
    ASSERT_EQ(recorder->progressSeen.size(), 2u);
    EXPECT_EQ(recorder->progressSeen[0], reporter);
    EXPECT_EQ(recorder->progressSeen[1], reporter);
}

TEST_F(Facade, OperationsForwardTheirArgumentsByName) {
    auto app = facade();
    // The label names the case in failure messages and often differs from target, since several
    // operations are forwarded under another name.
    struct Case {
        const char* label;
        std::function<void(Application&)> call;
        const char* target;
        const char* args;  // the JSON list received; "bare" for the name-only form
    };
    // The expected lists also pin down the defaults that the facade fills in: saveAs("t") sends
    // ["t", true]. A structure read sends five arguments by default and a sixth when instance
    // names are asked for.
    const std::vector<Case> cases = {
        {"isOpened", [](Application& a) { a.isOpened("C:/p/a.ipt"); }, "isOpened", R"(["C:/p/a.ipt"])"},
        {"openFile", [](Application& a) { a.openFile("C:/p/a.ipt"); }, "Open", R"(["C:/p/a.ipt"])"},
        {"readDocumentProperties", [](Application& a) { a.readDocumentProperties("p"); }, "GetProperties2ByPath",
         R"(["p", "", false])"},
        {"readDocumentPropertiesByPath", [](Application& a) { a.readDocumentPropertiesByPath("p", "", true); },
         "GetProperties2ByPath", R"(["p", "", true])"},
        {"readActiveDocumentProperties", [](Application& a) { a.readActiveDocumentProperties(); }, "GetProperties3",
         R"(["", true])"},
        {"SetSelectPropertyValues",
         [](Application& a) { a.SetSelectPropertyValues(Value::parse(R"({"c": 1})"), Value::object(), true); },
         "SetSelectPropertyValues", R"([{"c": 1}, {}, true, ""])"},
        {"saveAsByPath none", [](Application& a) { a.saveAsByPath("o", "n"); }, "SaveAsByPath", R"(["o", "n", {}])"},
        {"saveAsByPath map", [](Application& a) { a.saveAsByPath("o", "n", Value::parse(R"({"x": "y"})")); },
         "SaveAsByPath", R"(["o", "n", {"x": "y"}])"},
        {"setDocumentsWritable", [](Application& a) { a.setDocumentsWritable({"a", "b"}); }, "SetWritableByPaths",
         R"([["a", "b"]])"},
        {"getOpenStates", [](Application& a) { a.getOpenStates({"a"}); }, "GetOpenStatesByPaths", R"([["a"]])"},
        {"is2D", [](Application& a) { a.is2D(); }, "Is2D", "bare"},
        {"IsLocal", [](Application& a) { a.IsLocal(); }, "IsLocal", "bare"},
        {"close", [](Application& a) { a.close(); }, "Close", "bare"},
        {"closeAllDocument", [](Application& a) { a.closeAllDocument(); }, "closeAllDocument", "[]"},
        {"getConfigurationNames", [](Application& a) { a.getConfigurationNames(); }, "getConfigurationNames", "[]"},
        {"renameAcriveFile", [](Application& a) { a.renameAcriveFile("n"); }, "renameActiveFile", R"(["n"])"},
        {"renameActiveFile", [](Application& a) { a.renameActiveFile("n"); }, "renameActiveFile", R"(["n"])"},
        {"saveAs", [](Application& a) { a.saveAs("t"); }, "SaveAS", R"(["t", true])"},
        {"readAssemlblyStructure", [](Application& a) { a.readAssemlblyStructure(); }, "readAssemlblyStructure",
         R"(["", false, "ALL", true, false])"},
        {"readAssemlblyStructure with names",
         [](Application& a) { a.readAssemlblyStructure("", false, "ALL", true, false, true); },
         "readAssemlblyStructure", R"(["", false, "ALL", true, false, true])"},
        {"removeComponent", [](Application& a) { a.removeComponent("C", "T"); }, "removeOccourance", R"(["C", "T"])"},
        {"fixRefFile", [](Application& a) { a.fixRefFile("f"); }, "fixDocumentRelation", R"(["f", {}])"},
        {"hasToBeSaved", [](Application& a) { a.hasToBeSaved(); }, "HasToBeSaved", "bare"},
        {"getOpenedFiles", [](Application& a) { a.getOpenedFiles(); }, "getOpenedFiles", "[]"},
        {"downloadOdooFile", [](Application& a) { a.downloadOdooFile("f"); }, "downloadOdooFile", R"(["f", {}])"},
        {"downloadSapFile", [](Application& a) { a.downloadSapFile("f"); }, "downloadSapFile", R"(["f", false])"},
        {"setCurrentDoc", [](Application& a) { a.setCurrentDoc("d"); }, "activateDocumentFromPath", R"(["d"])"},
        {"closeDocument", [](Application& a) { a.closeDocument(); }, "closeFromName", R"([""])"},
        {"generatePdfFromPath", [](Application& a) { a.generatePdfFromPath("d"); }, "printPDFFromPath", R"(["d"])"},
        {"startEditor", [](Application& a) { a.startEditor(); }, "startEditor", R"([false])"},
        {"getActiveExtention", [](Application& a) { a.getActiveExtention(); }, "getActiveExtention", "bare"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the count below belongs to this operation and also catches one
        // that makes an additional call.
        recorder->calls.clear();
        c.call(*app);
        // A fatal check, because the lines after it read the first entry, which would not exist if
        // nothing had been recorded.
        ASSERT_EQ(recorder->calls.size(), 1u) << c.label;
        EXPECT_EQ(recorder->calls[0].first, c.target) << c.label;
        if (std::string(c.args) != "bare") {
            // Compared as parsed values, so spacing in the expected text does not matter, while
            // the order and number of arguments do.
            EXPECT_EQ(recorder->calls[0].second, Value::parse(c.args)) << c.label;
        }
    }
}

TEST_F(Facade, ComposedOperations) {
    auto app = facade();
    LogCapture log;
    // GetReferenced reads only what it needs.
    struct Ref {
        // The flags are the answers given for IsLayout and IsModel; reads is the exact sequence of
        // names expected in the recorder.
        bool layout, model;
        std::vector<std::string> reads;
    };
    // In the first case IsModel is not read, because a layout settles the question. In the last
    // one neither list is fetched.
    for (const Ref& r : {Ref{true, false, {"IsLayout", "ModelFromLayout"}},
                         Ref{false, true, {"IsLayout", "IsModel", "DerivedFromModel"}},
                         Ref{false, false, {"IsLayout", "IsModel"}}}) {
        recorder->calls.clear();
        recorder->answers["IsLayout"] = Any(Value(r.layout));
        recorder->answers["IsModel"] = Any(Value(r.model));
        // Both lists are set in each case, so taking the wrong branch returns a wrong file instead
        // of passing unnoticed with an empty list.
        recorder->answers["ModelFromLayout"] = Any(Value::array({"m.ipt"}));
        recorder->answers["DerivedFromModel"] = Any(Value::array({"base.ipt"}));
        const Value refs = app->GetReferenced();
        EXPECT_EQ(recorder->names(), r.reads);
        EXPECT_EQ(refs, r.layout ? Value::array({"m.ipt"}) : r.model ? Value::array({"base.ipt"}) : Value::array());
    }
    // The first selected file; none when nothing is selected.
    recorder->answers["getSelectedFiles"] = Any(Value::array({"a", "b"}));
    // With "a" and "b" selected the first is returned; the empty selection below gives null, not
    // an error.
    EXPECT_EQ(app->getSelectedObject(), "a");
    recorder->answers["getSelectedFiles"] = Any(Value::array());
    EXPECT_TRUE(app->getSelectedObject().is_null());
    // The active object: false when there is none, or when the read fails (one error line).
    recorder->answers["GetRealFileName"] = Any(Value(""));
    EXPECT_EQ(app->getActiveObject(), false);
    // The answer set above is still stored, but a failure takes precedence over it in the
    // recorder.
    recorder->fails["GetRealFileName"] = "no document";
    // Emptied so that the count of one below covers this failure alone.
    log.clear();
    EXPECT_EQ(app->getActiveObject(), false);
    EXPECT_EQ(log.matching("ERROR|getActiveObject|no document").size(), 1u);
    // setName swallows the failure of its save and logs it.
    recorder->fails["SaveAS"] = "cannot save";
    // The recorder raises a CadError for SaveAS here. It must not reach the caller, and the log is
    // where it remains visible.
    EXPECT_NO_THROW(app->saveAs1("C:/p/copy.ipt"));
    ASSERT_EQ(log.matching("|cannot save").size(), 1u);
    // Finding the prefix at position 0 means the line starts with it: the failure is logged at
    // debug level, not as an error.
    EXPECT_EQ(log.matching("|cannot save")[0].rfind("DEBUG|", 0), 0u);
    // setNotLoadRefModel reaches nothing for a CAD other than thinkdesign.
    recorder->calls.clear();
    EXPECT_TRUE(app->setNotLoadRefModel().is_null());
    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_TRUE(log.contains("Start setNotLoadRefModel"));
    // open1 answers nothing and makes two bridges (its own, then openFile's).
    const int before = recorder->created;
    app->open1("C:/p/a.ipt");
    EXPECT_EQ(recorder->created - before, 2);
}

TEST_F(Facade, StructureReadLogsItsTimes) {
    auto app = facade();
    Value node = Value::array({Value::array({"props"}), Value::array()});
    // The text has 2033 characters. With up to 14 more for brackets, quotes and separators the
    // payload is at most 2047 bytes, which is 1 in whole kilobytes; rounding up would show 2.
    std::string big(2047 - 14, 'x');
    node[0][0] = big;
    recorder->answers["readAssemlblyStructure"] = Any(node);
    LogCapture log;
    EXPECT_EQ(app->readAssemlblyStructure(), node);
    // The measured times vary from run to run, so the checks look for the fixed text around them
    // and for the payload size.
    const auto perf = log.matching("[perf] readAssemlblyStructure: COM+CAD ");
    ASSERT_EQ(perf.size(), 1u);
    EXPECT_NE(perf[0].find("s, jLoads "), std::string::npos) << perf[0];
    EXPECT_NE(perf[0].find("s, payload 1 KB"), std::string::npos) << perf[0];
    EXPECT_TRUE(log.contains("Time Spend For function <function Application.readAssemlblyStructure>"));
}

TEST_F(Facade, OutputsAreMovedToTheirTarget) {
    auto app = facade();
    TempDir dir;
    // Both files exist at first, with different contents, so the test shows that an existing
    // target is replaced by the new output.
    writeFile(dir.file("made.pdf"), "pdf");
    writeFile(dir.file("target.pdf"), "old");
    recorder->answers["PrintPDF"] = Any(Value(dir.file("made.pdf")));
    // The answer is the path that was asked for, not the one where the integration made its file.
    EXPECT_EQ(app->generatePdf(dir.file("target.pdf")), dir.file("target.pdf"));
    EXPECT_EQ(readFile(dir.file("target.pdf")), "pdf");
    EXPECT_FALSE(fs::exists(dir.file("made.pdf")));
    // Nothing made, or a file that is not there: "" and the target left alone.
    for (const Value& made : {Value(""), Value(), Value(dir.file("gone.pdf"))}) {
        recorder->answers["PrintPDF"] = Any(made);
        EXPECT_EQ(app->generatePdf(dir.file("target.pdf")), "");
        EXPECT_EQ(readFile(dir.file("target.pdf")), "pdf");
    }
    // The same file under another spelling is neither deleted nor moved.
    writeFile(dir.file("preview.png"), "png");
    recorder->answers["SavePreview"] = Any(Value(dir.file("preview.png")));
    // Relative to the current directory, this names the same file in different text. Comparing the
    // two paths as strings would miss that, and clearing the target first would destroy the output
    // itself.
    const std::string relative = fs::relative(dir.file("preview.png")).string();
    // The caller gets back the spelling it passed in, and the content is intact.
    EXPECT_EQ(app->generateImage(relative), relative);
    EXPECT_EQ(readFile(dir.file("preview.png")), "png");
}

TEST_F(Facade, ThreeDReadsPassTheRecordWithoutJson) {
    auto app = facade();
    Value part = schema3d::new_part(schema3d::source("recording", Value(), "a.ipt", Value(), "y"), 0.05, false);
    // 1e-300 fits a double but would become 0 in single precision, so the equality check below
    // catches a narrowing on the way.
    part["faces"].push_back(Value::parse(R"({"id": "f1", "surface": null, "params": {}, "triangles": [1e-300],
                                              "normals": [], "color": null})"));
    recorder->answers["read3dPart"] = Any(part);
    EXPECT_EQ(app->read3dPart(), part);
    ASSERT_EQ(recorder->calls.size(), 1u);
    // Called without arguments, the facade fills in an empty path and the default options of the
    // schema.
    EXPECT_EQ(recorder->calls[0].second, Value::array({"", schema3d::DEFAULT_OPTIONS()}));
}
