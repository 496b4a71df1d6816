// The COM bridge: attaching an integration, calls by name with plain values and JSON text,
// the customer's customisation module and the file update run.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <typeinfo>
#include <unistd.h>

#include "python/host.h"
#include "recording_integration.h"
#include "tessarix/bridge/tessarix_com.h"
#include "tessarix/com/simulated.h"
#include "tessarix/datetime.h"
#include "tessarix/utils.h"

using namespace tessarix;
using namespace tessarix::testing;
using bridge::EditorArgs;
using bridge::TessarixCom;
using common::Value;
namespace fs = std::filesystem;

namespace {

class Bridge : public ::testing::Test {
protected:
    void SetUp() override {
        cadUtils::clearRegistry();
        recorder = std::make_shared<Recorder>();
        cls = makeRecordingClass("RecordingIntegration", recorder, facadeRoutines(), facadeProperties());
        cadUtils::load({{"recording", recordingPackage(cls.get())}});
        application = std::make_shared<com::SimObject>("Application");
    }
    void TearDown() override { cadUtils::clearRegistry(); }

    TessarixCom attached() {
        TessarixCom b;
        b.setEditor("recording", application);
        return b;
    }

    std::shared_ptr<Recorder> recorder;
    std::unique_ptr<IntegrationClass> cls;
    std::shared_ptr<com::SimObject> application;
};

}  // namespace

TEST_F(Bridge, AttachingNeedsARegisteredNameAndACadObject) {
    TessarixCom b;
    LogCapture log;
    try {
        b.setEditor("creo", application);
        FAIL();
    } catch (const CadError& e) {
        EXPECT_EQ(std::string(e.what()), "Integration 'creo' not supported ");
    }
    EXPECT_TRUE(log.contains("ERROR|setEditor|CAD 'creo' not supported!"));
    EXPECT_EQ(b._editorName, "");
    EXPECT_FALSE(b._integrationObject);
    // The name is compared exactly.
    EXPECT_THROW(b.setEditor("Recording", application), CadError);

    try {
        b.setEditor("recording", std::nullopt);
        FAIL();
    } catch (const CadError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot start CAD application recording");
    }
    EXPECT_EQ(recorder->created, 1);
    EXPECT_TRUE(b._integrationObject);
    b.setEditor("recording", std::nullopt, true);
    EXPECT_EQ(recorder->started, 1);

    b.setEditor("recording", EditorArgs{application, std::string("{CLSID-OF-CAD}")});
    b.setEditor("recording", application);
    ASSERT_EQ(recorder->attached.size(), 2u);
    EXPECT_EQ(recorder->attached[0].second, "{CLSID-OF-CAD}");
    EXPECT_EQ(recorder->attached[1].second, false);
    EXPECT_EQ(recorder->attached[1].first, application);
    EXPECT_EQ(recorder->created, 4) << "every setEditor makes a new integration object";
}

TEST_F(Bridge, CallMethodSpreadsItsArguments) {
    TessarixCom b = attached();
    struct Case {
        const char* label;
        Any arguments;
        Value received;
    };
    const std::vector<Case> cases = {
        {"no-argument", Any(Value("no-argument")), Value::array()},
        {"a text", Any(Value("C:/p/a.ipt")), Value::array({"C:/p/a.ipt"})},
        {"an empty list", Any(Value::array()), Value::array()},
        {"a list of one", Any(Value::array({"C:/p/a.ipt"})), Value::array({"C:/p/a.ipt"})},
        {"an integer", Any(Value(5)), Value::array({5})},
        {"a flag", Any(Value(true)), Value::array({true})},
        {"a float", Any(Value(2.5)), Value::array({2.5})},
        {"two numbers", Any(Value::array({1, 2})), Value::array({1, 2})},
        {"a map gives its keys", Any(Value::parse(R"({"b": 1, "a": 2})")), Value::array({"b", "a"})},
    };
    for (const auto& c : cases) {
        recorder->calls.clear();
        b.callMethod("isOpened", c.arguments);
        ASSERT_EQ(recorder->calls.size(), 1u) << c.label;
        EXPECT_EQ(recorder->calls[0].second, c.received) << c.label;
    }
    EXPECT_THROW(b.callMethod("isOpened", Any(Value())), TypeError);
    EXPECT_THROW(b.callMethod("isOpened", Any(DateTime{2024, 5, 17}.toValue())), TypeError);
    // A property answers its value, whatever the arguments are.
    recorder->answers["GetCurrentFileName"] = Any(Value("C:/p/top.iam"));
    EXPECT_EQ(b.callMethod("GetCurrentFileName", Any(Value())).value(), "C:/p/top.iam");
}

TEST_F(Bridge, MembersAreLookedUpByTheirNames) {
    TessarixCom fresh;
    EXPECT_THROW(fresh.callMethod("Save"), CadError) << "nothing attached yet";
    TessarixCom b = attached();
    try {
        b.callMethod("callGpl", Any(Value::array({"f"})));
        FAIL();
    } catch (const AttributeError& e) {
        EXPECT_EQ(std::string(e.what()), "'RecordingIntegration' object has no attribute 'callGpl'");
    }
    // A member whose name begins with "_" is looked up like any other, the integration's own
    // and the base class's.
    cls->property("_activeDocument", [](TemplateIntegration&) { return Any(Value("doc")); });
    EXPECT_EQ(b.callMethod("_activeDocument").value(), "doc");
    EXPECT_TRUE(utils::tessarix_jload(b.callMethodJson("_checkifexecutable")).is_boolean());
    EXPECT_THROW(b.callMethod("_noSuchMember"), AttributeError);
    // The settings hand-over answers as the member does: settings without the automatic naming
    // are refused.
    EXPECT_THROW(b.callMethod("setSettings"), TypeError);
    EXPECT_THROW(b.callMethod("setSettings", Any(Value::array({Value{{"DEFAULT_PDF_PRINTER", ""}}}))), AttributeError);
    // The base class's shared operations are part of the table.
    EXPECT_EQ(b.callMethod("getProcessId").value(), 0);
}

TEST_F(Bridge, JsonCallsEncodeArgumentsAndResult) {
    TessarixCom b = attached();
    recorder->answers["getOpenedFiles"] = Any(Value::array({"a.ipt", "b.ipt"}));
    LogCapture log;
    EXPECT_EQ(b.callMethodJson("getOpenedFiles"), R"(["a.ipt", "b.ipt"])");
    EXPECT_EQ(b.callMethodJson("getOpenedFiles", "[]"), R"(["a.ipt", "b.ipt"])");
    EXPECT_EQ(recorder->calls[0].second, Value::array());
    EXPECT_EQ(recorder->calls[1].second, Value::array());
    EXPECT_EQ(log.matching("Call Custom method 'getOpenedFiles'").size(), 4u) << "twice per bridge call";
    EXPECT_EQ(log.matching("[perf] getOpenedFiles: CAD read ").size(), 2u);
    EXPECT_TRUE(log.contains("s, 0 KB"));
    // A call by values from the bridge's own process writes the same lines.
    log.clear();
    recorder->answers["getOpenedFiles"] = Any(Value::array({std::string(1100, 'a')}));
    EXPECT_EQ(b.callMethodValue("getOpenedFiles", std::nullopt), Value::array({std::string(1100, 'a')}));
    EXPECT_EQ(log.matching("Call Custom method 'getOpenedFiles'").size(), 2u);
    const auto perf = log.matching("[perf] getOpenedFiles: CAD read ");
    ASSERT_EQ(perf.size(), 1u);
    EXPECT_NE(perf[0].find("s, jdump "), std::string::npos) << perf[0];
    EXPECT_NE(perf[0].find("s, 1 KB"), std::string::npos) << perf[0];

    recorder->answers["isOpened"] = Any(DateTime{2024, 5, 17, 13, 45, 7}.toValue());
    EXPECT_EQ(b.callMethodJson("isOpened", R"(["ö", {"_isoformat": "2024-05-17T13:45:07Z"}])"),
              R"({"_isoformat": "2024-05-17T13:45:07"})");
    EXPECT_EQ(recorder->calls.back().second,
              Value::parse(R"(["ö", {"_isoformat": "2024-05-17T13:45:07+00:00"}])"));
    log.clear();
    EXPECT_THROW(b.callMethodJson("isOpened", "[broken"), ValueError);
    recorder->answers["isOpened"] = Any(CadObject(application));
    EXPECT_THROW(b.callMethodJson("isOpened", "[]"), TypeError);
    // A list or a dictionary holding a CAD object has no JSON form either; one holding none is
    // a plain value.
    for (const Any& holding : {Any::list({Any(Value(1)), Any(CadObject(application))}),
                               Any::dict({{"button", Any(CadObject(application))}}),
                               Any::list({Any::list({Any(CadObject(application)), Any(Value(true))})})}) {
        recorder->answers["isOpened"] = holding;
        EXPECT_THROW(b.callMethodJson("isOpened", "[]"), TypeError);
        EXPECT_THROW(b.callMethodValue("isOpened", Value::array()), TypeError);
    }
    EXPECT_FALSE(log.contains("[perf]"));
    recorder->answers["isOpened"] = Any::list({Any(Value("a.ipt")), Any::dict({{"n", Any(Value(2))}})});
    EXPECT_EQ(b.callMethodJson("isOpened", "[]"), R"(["a.ipt", {"n": 2}])");
}

TEST_F(Bridge, AnswersHoldingCadObjectsStayInProcess) {
    TessarixCom b = attached();
    const CadObject doc(application);
    // A list holding an object keeps it for an in-process caller, as it is; a list of objects
    // with none in it is the empty JSON list.
    const Any pair = Any::list({Any(doc), Any(Value(true))});
    ASSERT_TRUE(pair.isCompound());
    EXPECT_TRUE(pair.truthy());
    EXPECT_EQ(pair.items().at(0).object(), doc);
    EXPECT_EQ(pair.items().at(1).value(), Value(true));
    const Any several = Any::objects({doc, nullptr});
    ASSERT_EQ(several.items().size(), 2u);
    EXPECT_EQ(several.items().at(0).object(), doc);
    EXPECT_EQ(several.items().at(1).value(), Value()) << "a null object stands as none";
    EXPECT_EQ(Any::objects({}).value(), Value::array());
    EXPECT_FALSE(Any::objects({}).holdsObject());
    // A list holding objects given to a plain call is spread as its arguments.
    recorder->answers["getOpenedFiles"] = Any(Value::array());
    b.callMethod("getOpenedFiles", Any::list({Any(doc), Any(Value("x"))}));
    ASSERT_EQ(recorder->calls.back().second.size(), 2u);
    EXPECT_EQ(recorder->calls.back().second[1], "x");
}

namespace {

// Two values alike in every respect the JSON text could change: kind of number, float bits
// (NaN's sign and payload included), texts byte for byte, key order.
bool sameForm(const Value& a, const Value& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case Value::value_t::number_float: {
            const double x = a.get<double>(), y = b.get<double>();
            return std::memcmp(&x, &y, sizeof x) == 0;
        }
        case Value::value_t::array:
            if (a.size() != b.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (!sameForm(a[i], b[i])) return false;
            }
            return true;
        case Value::value_t::object: {
            if (a.size() != b.size()) return false;
            for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
                if (i.key() != j.key() || !sameForm(i.value(), j.value())) return false;
            }
            return true;
        }
        default: return a == b;
    }
}

// What one road answered: the value, or the kind and wording of what it raised.
struct Outcome {
    std::optional<Value> value;
    std::string error;
};
template <class Road>
Outcome outcomeOf(Road road) {
    try {
        return {road(), {}};
    } catch (const std::exception& e) {
        return {std::nullopt, std::string(typeid(e).name()) + ": " + e.what()};
    }
}

Value nested(int depth) {
    Value v = "bottom";
    for (int i = 0; i < depth; ++i) v = Value::array({std::move(v)});
    return v;
}

}  // namespace

// A bridge in the caller's process hands values over without the JSON text; what the caller
// gets (and what the integration receives) must be what the text would have given, awkward
// values and refusals included.
TEST_F(Bridge, ValuesHandedOverAreThoseTheJsonTextGives) {
    TessarixCom b = attached();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Value discarded(Value::value_t::discarded);
    const std::vector<std::pair<const char*, Value>> cases = {
        {"plain", Value::parse(R"({"a": [1, -2, 2.5, "x", true, null], "b": {}, "c": []})")},
        {"unsigned that fits", Value(std::uint64_t{7})},
        {"unsigned past 64-bit signed", Value(std::numeric_limits<std::uint64_t>::max())},
        {"signed extremes", Value::array({std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()})},
        {"floats", Value::array({-0.0, 5e-324, 1.7976931348623157e308, 0.1, 1e16, 1.0, 123456789.125})},
        {"special floats", Value::array({nan, -nan, inf, -inf})},
        {"texts", Value::array({"ö", std::string("a\0b", 3), "\x01\n\t\"\\/", "\xF0\x9F\x98\x80", "\xEF\xBF\xBD"})},
        {"invalid UTF-8", Value::array({"\xff", "a\xed\xa0\x80z", "\xc0\xaf", "\xe2\x82", "\xf5\x80\x80\x80"})},
        {"long texts, a stray byte at each place",
         Value::array({"0123456789abcdef\xff", "01234567\xff" "9abcdefg", "\xff" "123456789abcdef", "0123456789abc\xc3",
                       "abcdefgh\xc3\xb6ijklmnop", std::string(64, 'z') + "\xed\xa0\x80"})},
        {"long keys", Value{{"0123456789abcdef\xff", 1}, {"abcdefgh\xc3\xb6ijklmnop", 2}, {"01234567_isoformat", 3}}},
        {"keys that collide once repaired", Value{{"\xff", 1}, {"x", 2}, {"\xfe", 3}}},
        {"date-time", Value::array({Value{{"_isoformat", "2024-05-17T13:45:07Z"}}, 1})},
        {"date-time among other keys", Value{{"k", Value{{"a", 1}, {"_isoformat", "2024-05-17T13:45:07"}}}}},
        {"null date-time key", Value{{"_isoformat", nullptr}, {"x", 1}}},
        {"date-time not a text", Value{{"_isoformat", 5}}},
        {"date-time not a date", Value{{"_isoformat", "yesterday"}}},
        {"binary", Value::array({Value::binary({1, 2, 3})})},
        {"discarded", Value::array({discarded})},
        {"deep but readable", nested(700)},
        {"deeper than the reader takes", nested(1200)},
    };
    for (const auto& [what, value] : cases) {
        SCOPED_TRACE(what);
        // The answer of an operation.
        recorder->answers["getOpenedFiles"] = Any(value);
        const Outcome text = outcomeOf([&] { return utils::tessarix_jload(b.callMethodJson("getOpenedFiles")); });
        const Outcome bridged = outcomeOf([&] { return b.Bridge::callMethodValue("getOpenedFiles", std::nullopt); });
        const Outcome handed = outcomeOf([&] { return b.callMethodValue("getOpenedFiles", std::nullopt); });
        EXPECT_EQ(handed.error, text.error);
        EXPECT_EQ(bridged.error, text.error);
        ASSERT_EQ(handed.value.has_value(), text.value.has_value());
        if (text.value) {
            EXPECT_TRUE(sameForm(*handed.value, *text.value)) << common::pycompat::repr(*handed.value).substr(0, 200);
            EXPECT_TRUE(sameForm(*bridged.value, *text.value));
        }
        // The arguments of an operation, as the integration receives them.
        const Value arguments = Value::array({value, "second"});
        recorder->calls.clear();
        const Outcome textArgs = outcomeOf([&] {
            b.callMethodJson("isOpened", utils::tessarix_jdump(arguments));
            return recorder->calls.at(0).second;
        });
        recorder->calls.clear();
        const Outcome handedArgs = outcomeOf([&] {
            b.callMethodValue("isOpened", arguments);
            return recorder->calls.at(0).second;
        });
        EXPECT_EQ(handedArgs.error, textArgs.error);
        ASSERT_EQ(handedArgs.value.has_value(), textArgs.value.has_value());
        if (textArgs.value) {
            EXPECT_TRUE(sameForm(*handedArgs.value, *textArgs.value));
        }
    }
    // A CAD object answered has no JSON form on either road.
    recorder->answers["isOpened"] = Any(CadObject(application));
    const Outcome text = outcomeOf([&] { return utils::tessarix_jload(b.callMethodJson("isOpened", "[]")); });
    const Outcome handed = outcomeOf([&] { return b.callMethodValue("isOpened", Value::array()); });
    EXPECT_NE(text.error.find("Object of type CDispatch is not JSON serializable"), std::string::npos);
    EXPECT_EQ(handed.error, text.error);
}

TEST_F(Bridge, ProcessAndFileStatus) {
    TessarixCom b;
    EXPECT_EQ(b.getCurrentProcessID(), static_cast<long long>(::getpid()));
    TempDir dir;
    LogCapture log;
    b._checkSetStatus(dir.file("missing.ipt"), true);
    EXPECT_TRUE(log.lines().empty());
    writeFile(dir.file("a.ipt"), "x");
    b._checkSetStatus(dir.file("a.ipt"), false);
    EXPECT_EQ(fs::status(dir.file("a.ipt")).permissions() & fs::perms::owner_write, fs::perms::none);
    b._checkSetStatus(dir.file("a.ipt"), true);
    EXPECT_NE(fs::status(dir.file("a.ipt")).permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_EQ(TessarixCom::_public_methods_.size(), 7u);
    EXPECT_STREQ(TessarixCom::_reg_progid_, "tessarix.Application");
}

// The wrapper of the bridge's calls hands back what the call answers and lets its error
// through as it was raised (its own kind and words), logging nothing of its own.
TEST(BridgeWrapper, HandsBackTheAnswerAndTheErrorUnchanged) {
    LogCapture log;
    EXPECT_EQ(bridge::logEval([] { return Value{{"answer", 42}}; }), (Value{{"answer", 42}}));
    try {
        bridge::logEval([]() -> Value { throw AttributeError("'Recording' object has no attribute 'Nope'"); });
        ADD_FAILURE() << "the error was swallowed";
    } catch (const AttributeError& error) {
        EXPECT_STREQ(error.what(), "'Recording' object has no attribute 'Nope'");
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST(BridgeProcess, DestroyProcessEndsTheBridgesOwnProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(TessarixCom().destroyProcess(), ::testing::ExitedWithCode(0), "");
}

TEST_F(Bridge, CustomisationModuleLoadsOnlyFromAFolderNoOtherUserCanWrite) {
    const fs::path folder = fs::path(machineConfigFolder()) / "tessarix" / "1.0";
    fs::create_directories(folder);
    const fs::path module = folder / "tessarix.py";
    writeFile(module.string(),
              "MONKEY_DICT = {\n"
              "    'recording': {'hook_getActiveExtention': lambda self, *args: '.hooked', 'previewQuality': 80},\n"
              "    'inventor': {'color': 'red'},\n"
              "}\n");
    // Writable by every user: never run.
    fs::permissions(module, fs::perms::all);
    {
        LogCapture log;
        TessarixCom b = attached();
        EXPECT_TRUE(log.contains("Unable to load the module tessarix"));
        EXPECT_EQ(b._integrationObject->previewQuality, -1);
        EXPECT_EQ(cls->own("getActiveExtention")->kind, MemberKind::Routine);
        recorder->answers["getActiveExtention"] = Any(Value(".ipt"));
        EXPECT_EQ(b.callMethodJson("getActiveExtention"), "\".ipt\"");
    }
    fs::permissions(module, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
    {
        LogCapture log;
        TessarixCom b = attached();
        EXPECT_FALSE(log.contains("Unable to load the module tessarix")) << log.lines().front();
        EXPECT_EQ(b._integrationObject->previewQuality, 80);
        EXPECT_EQ(b.callMethodJson("getActiveExtention"), "\".hooked\"");
        EXPECT_TRUE(log.contains("Hooking with name: 'hook_getActiveExtention', val: <function <lambda>"));
    }
}

TEST_F(Bridge, CustomerHooksGetTheIntegrationAndEveryArgument) {
    python::exec("import sys\nsys.modules.pop('tessarix', None)\n");
    const fs::path folder = fs::path(machineConfigFolder()) / "tessarix" / "1.0";
    fs::create_directories(folder);
    writeFile((folder / "tessarix.py").string(),
              "seen = []\n"
              "kept = []\n"
              "def record(self, *a, **k):\n"
              "    seen.append([repr(self), list(a), k, self.previewQuality, self.isOpened('C:/w/a.ipt')])\n"
              "    kept.append(self)\n"
              "    return 'recorded'\n"
              "MONKEY_DICT = {'recording': {'hook_SaveAS': record}}\n");
    fs::permissions(folder / "tessarix.py", fs::perms::owner_read | fs::perms::owner_write);
    TessarixCom b = attached();
    recorder->answers["isOpened"] = Any(Value(true));
    EXPECT_EQ(b._integrationObject->call("SaveAS", {Any(Value("x"))}, Value{{"k", 1}}).value(), "recorded");
    const std::string seen = "__import__('sys').modules['tessarix'].seen";
    EXPECT_EQ(python::evaluate(seen),
              Value::parse(R"([["<integration RecordingIntegration>", ["x"], {"k": 1}, -1, true]])"));
    // The file update run saves with named arguments: the hook gets them.
    const Value lists = Value::parse(R"([[{"C:/w/a.ipt": {"new_file_path": "C:/n/a.ipt", "file_props": {}}}], []])");
    b.checkWriteFileProperties(utils::tessarix_jdump(Value::array({lists, Value::array({"code"})})));
    const Value calls = python::evaluate(seen);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1][1], Value::array({"C:/n/a.ipt"}));
    EXPECT_EQ(calls[1][2], Value::parse(R"({"saveAsCopy": true})"));
    // Kept beyond its call, the integration refuses to be used.
    EXPECT_THROW(python::exec("__import__('sys').modules['tessarix'].kept[0].previewQuality"), python::PythonError);
    // The next test's integrations are not hooked.
    fs::remove(folder / "tessarix.py");
    python::exec("import sys\nsys.modules.pop('tessarix', None)\n");
}

TEST_F(Bridge, MissingCustomisationModuleIsToldOncePerProcess) {
    // In a process of its own, where nothing was told yet: the exit code counts the lines.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            LogCapture log;
            attached();
            attached();
            attached();
            std::exit(static_cast<int>(log.matching("Unable to load the module tessarix from folder ").size()));
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(Bridge, FileUpdateRunSavesRepointsAndWritesInOrder) {
    TessarixCom b = attached();
    // The documents the CAD has open, and which one is active.
    auto active = std::make_shared<std::string>("C:/w/top.iam");
    recorder->answers["GetAllReferenced"] = Any(Value::array({"C:/w/a.ipt", "C:/w/b.ipt", "C:/w/same.ipt", "C:/w/x.ipt"}));
    const Value lists = Value::parse(R"([
        [{"C:/w/a.ipt": {"new_file_path": "C:/n/a.ipt", "file_props": {"code": "0042"}}},
         {"C:/w/b.ipt": {"new_file_path": "C:/n/b.ipt", "file_props": {"code": "B"}, "file_operation": "rename_and_update"},
          "C:/w/same.ipt": {"new_file_path": "C:/w/same.ipt", "file_props": {}}}],
        [{"C:/w/a.idw": {"new_file_path": "C:/n/a.idw", "file_props": {"rev": 1}}}]
    ])");
    LogCapture log;
    EXPECT_EQ(b.checkWriteFileProperties(utils::tessarix_jdump(Value::array({lists, Value::array({"code"})}))), "true");
    // Map B's entries come before map A's, the drawing last.
    std::vector<std::string> order;
    for (const auto& [name, args] : recorder->calls) {
        if (name == "SetPropertyValues") order.push_back(args[0].dump());
    }
    EXPECT_EQ(order, (std::vector<std::string>{R"({"code":"B"})", "{}", R"({"code":"0042"})", R"({"rev":1})"}));
    // A rename touches nothing else; a copy opens, makes writable, saves as a copy and activates.
    const auto names = recorder->names();
    EXPECT_EQ(names[0], "renameActiveFile");
    EXPECT_EQ(std::count(names.begin(), names.end(), "SaveAS"), 3);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Open"), 3);
    for (const auto& [name, args] : recorder->calls) {
        if (name == "SaveAS") {
            EXPECT_EQ(args.back(), Value::parse(R"({"saveAsCopy": true})"));
        }
    }
    // References to a and b are repointed; same.ipt is left; x.ipt is in no map.
    std::vector<Value> replaced;
    for (const auto& [name, args] : recorder->calls) {
        if (name == "replaceReferenceModel") replaced.push_back(args[0]);
    }
    ASSERT_FALSE(replaced.empty());
    EXPECT_EQ(replaced[0], Value::parse(R"({"oldModelPath": "C:/w/a.ipt", "newModelPath": "C:/n/a.ipt", "activeDocPath": null})"));
    EXPECT_TRUE(log.contains("Reference not changed for path 'C:/w/same.ipt' because was the same target."));
    EXPECT_TRUE(log.contains("WARNING|fixActiveCompReferences|Unable to fix reference for file 'C:/w/x.ipt'"));
    EXPECT_TRUE(log.contains("File 'C:/n/a.ipt' update with:\n'code' : '0042'\n"));
    EXPECT_EQ(std::count(names.begin(), names.end(), "Save"), 4);

    recorder->calls.clear();
    EXPECT_EQ(b.checkWriteFileProperties(R"([[[], []], []])"), "true");
    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_THROW(b.checkWriteFileProperties(R"([[[], [], []], []])"), ValueError);
    EXPECT_THROW(b.checkWriteFileProperties(R"([[[], []]])"), ValueError);
    EXPECT_TRUE(recorder->calls.empty());
}
