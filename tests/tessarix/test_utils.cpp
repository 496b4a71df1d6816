// The layer's JSON form, log file, value conversions and small helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

#include "tessarix/access.h"
#include "tessarix/datetime.h"
#include "tessarix/errors.h"
#include "tessarix/utils.h"
#include "test_support.h"

using namespace tessarix;
using namespace tessarix::testing;
using common::Value;
namespace fs = std::filesystem;

// Each case in the fixture file gives a value and its exact text. The text that was just written
// is what gets read back, so a case passes only if writing and reading agree with the fixture and
// with each other.
TEST(JsonForm, WritesAsPythonDoesAndReadsBack) {
    const Value cases = Value::parse(readFile(std::string(LARKSPAN_FIXTURES_DIR) + "/tessarix/json_cases.json"));
    // A fixture file that parsed to an empty list would let the loop below pass without checking
    // anything.
    ASSERT_GE(cases.size(), 10u);
    for (const auto& c : cases) {
        const std::string label = c["label"];
        const std::string text = utils::tessarix_jdump(c["value"]);
        EXPECT_EQ(text, c["text"].get<std::string>()) << label;
        EXPECT_EQ(utils::tessarix_jload(text), c["value"]) << label;
    }
}

TEST(JsonForm, DateTimesAreReadIntoTheirOneForm) {
    struct Case {
        const char* text;
        Value expected;
    };
    // Builds the expected value through DateTime itself, so the first case checks that reading and
    // DateTime agree, while the later cases spell the stored form out.
    auto dt = [](const char* iso) { return DateTime::fromIsoformat(iso).toValue(); };
    const std::vector<Case> cases = {
        // Other keys beside "_isoformat" are dropped; a null "_isoformat" leaves the map.
        {R"({"_isoformat": "2024-05-17T13:45:07", "other": 1})", dt("2024-05-17T13:45:07")},
        {R"({"_isoformat": null})", Value::parse(R"({"_isoformat": null})")},
        {R"({"_isoformat": "2024-05-17T13:45:07.000500+00:00"})",
         Value::parse(R"({"_isoformat": "2024-05-17T13:45:07.000500+00:00"})")},
        {R"({"_isoformat": "2024-05-17T13:45:07Z"})", Value::parse(R"({"_isoformat": "2024-05-17T13:45:07+00:00"})")},
        {R"({"_isoformat": "2024-05-17"})", Value::parse(R"({"_isoformat": "2024-05-17T00:00:00"})")},
        {R"({"a": 1, "a": 2})", Value::parse(R"({"a": 2})")},
        {R"([NaN, Infinity])", Value::array({NAN, INFINITY})},
    };
    // NaN is unequal even to itself, so EXPECT_EQ could not pass for the last case. It is
    // recognised by a NaN in the expected value and checked element by element. is_array() stands
    // first so that only arrays are indexed.
    for (const auto& c : cases) {
        const Value got = utils::tessarix_jload(c.text);
        if (c.expected.is_array() && c.expected[0].is_number_float() && std::isnan(c.expected[0].get<double>())) {
            EXPECT_TRUE(std::isnan(got[0].get<double>()));
            EXPECT_TRUE(std::isinf(got[1].get<double>()));
        } else {
            EXPECT_EQ(got, c.expected) << c.text;
        }
    }
    // The fraction has six digits and counts microseconds, so .000500 becomes 500. A text without
    // an offset gives nullopt, not an offset of zero.
    EXPECT_EQ(DateTime::fromValue(utils::tessarix_jload(R"({"_isoformat": "2024-05-17T13:45:07.000500"})")),
              (DateTime{2024, 5, 17, 13, 45, 7, 500, std::nullopt}));
}

// Text that cannot be parsed and text that names no real date, such as 30 February, give
// ValueError. A marker of the wrong type gives TypeError; only null is let through, as the test
// above shows.
TEST(JsonForm, FailuresReachTheCaller) {
    EXPECT_THROW(utils::tessarix_jload("{not json"), ValueError);
    EXPECT_THROW(utils::tessarix_jload(R"({"_isoformat": "yesterday"})"), ValueError);
    EXPECT_THROW(utils::tessarix_jload(R"({"_isoformat": "2024-02-30T00:00:00"})"), ValueError);
    EXPECT_THROW(utils::tessarix_jload(R"({"_isoformat": 5})"), TypeError);
    // The capture starts after the failing reads, so the check for an empty log speaks of the
    // failing write alone.
    LogCapture log;
    Value withBytes = Value::array({1, Value::binary({1, 2, 3})});
    EXPECT_THROW(utils::tessarix_jdump(withBytes), TypeError);
    EXPECT_TRUE(log.lines().empty()) << "nothing is logged for a value without JSON form";
}

TEST(LogFile, EmptyTemporaryFolderVariablesFallBackToTheSystemsFolder) {
    // The variables are present but empty, which is not the same as unset: an empty value has to
    // be passed over, not returned as the folder.
    ScopedEnv temp("TEMP", "");
    ScopedEnv tmp("TMP", "");
    ScopedEnv tmpdir("TMPDIR", "");
    std::string folder;
    ASSERT_NO_THROW(folder = utils::tempFolder());
    EXPECT_FALSE(folder.empty());
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
}

namespace {

// The root logger without its handlers, and the temporary folders in a fresh one, while a test
// sets up the layer's log; both are put back after it.
class LogFileSetUp : public ::testing::Test {
protected:
    // Set-up of the log happens only on a root logger without handlers, so the handlers the test
    // program already has would turn the calls under test into no-ops.
    void SetUp() override {
        for (const auto& h : saved_) root.removeHandler(h);
    }
    // Runs before the members are destroyed, so the handlers writing into the temporary folder
    // come off while that folder is still there. The saved handlers return only after the test's
    // own are gone.
    void TearDown() override {
        for (const auto& h : root.handlers()) root.removeHandler(h);
        for (const auto& h : saved_) root.addHandler(h);
        root.setLevel(savedLevel_);
    }

    common::logging::Logger& root = common::logging::root();
    // A copy taken while the fixture is constructed, which is before SetUp empties the logger.
    const std::vector<std::shared_ptr<common::logging::Handler>> saved_ = root.handlers();
    const int savedLevel_ = root.level();
    // Must stay above the members that take their paths from it: members are initialised in the
    // order of declaration and destroyed in reverse, so the variables are also put back before the
    // folder object goes.
    TempDir dir;
    ScopedEnv temp{"TEMP", dir.path().c_str()};
    ScopedEnv tmpdir{"TMPDIR", dir.path().c_str()};
    // The folder name carries the effective user id, for example larkspan-1000 for user 1000. The
    // tests work the path out themselves and do not ask the layer for it.
    const std::string privateFolder = dir.file("larkspan-" + std::to_string(::geteuid()));
};

}  // namespace

TEST_F(LogFileSetUp, SetUpOnlyWhileTheRootLoggerHasNoHandler) {
    struct Case {
        const char* openlog;
        int level;
    };
    // OPENLOG gives the level only when the whole text is a number: "info" and " 20" with its
    // leading space both end at 10, as does an unset variable. "0" is a level like the others and
    // does not count as unset.
    const std::vector<Case> cases = {{nullptr, 10}, {"20", 20}, {"info", 10}, {" 20", 10}, {"0", 0}, {"50", 50}};
    for (const auto& c : cases) {
        ScopedEnv openlog("OPENLOG", c.openlog);
        utils::LogToFile("", 0, "", "tessarixCom.log");
        EXPECT_EQ(root.level(), c.level) << (c.openlog ? c.openlog : "unset");
        // Without this the next case would find a handler, skip the set-up and still show the
        // level of the case before.
        for (const auto& h : root.handlers()) root.removeHandler(h);
    }
    // The first set-up wins: a second with another name creates no file and keeps the level.
    {
        ScopedEnv openlog("OPENLOG", "30");
        utils::LogToFile("", 0, "", "tessarixCom.log");
    }
    // OPENLOG is back to its former state here and the level passed is 10, so a second set-up that
    // took effect would show as a level other than 30 and as a new file.
    utils::LogToFile("", 10, "", "tessarixApplication.log");
    EXPECT_EQ(root.level(), 30);
    LK_WARNING("a warning after the set-up");
    EXPECT_FALSE(fs::exists(privateFolder + "/tessarixApplication.log"));
    const std::string text = readFile(privateFolder + "/tessarixCom.log");
    // The level name is padded to eight characters and the function name to sixteen. TestBody is
    // the method that the gtest macro puts the test's code in.
    EXPECT_NE(text.find("[Fennix:WARNING ]"), std::string::npos) << text;
    EXPECT_NE(text.find(" [TestBody        ] a warning after the set-up\n"), std::string::npos) << text;
}

TEST_F(LogFileSetUp, LivesInThePrivateFolderAndIsNeverWrittenThroughALinkOrAnotherUsersFile) {
    const std::string victim = dir.file("victim.txt");
    writeFile(victim, "precious");

    // A link planted at the log's name in the shared folder is not where the log goes.
    fs::create_symlink(victim, dir.file("tessarixApplication.log"));
    // The shared folder holds a link under the very name asked for. The checks below show that the
    // log went to the private folder, and the last ones that the link's target kept its content.
    utils::LogToFile("", 0, "", "tessarixApplication.log");
    LK_WARNING("a record of the layer");
    ASSERT_EQ(root.handlers().size(), 1u);
    EXPECT_EQ(root.handlers()[0]->baseFilename(), privateFolder + "/tessarixApplication.log");
    // symlink_status looks at the entry itself. With status() a link to a regular file would pass
    // as well.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(privateFolder + "/tessarixApplication.log")));
    EXPECT_NE(readFile(privateFolder + "/tessarixApplication.log").find("a record of the layer"), std::string::npos);
    // Masking with the group and others bits must leave nothing: only the owner may have rights on
    // the folder.
    EXPECT_EQ(fs::status(privateFolder).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    // The cases below need a logger without handlers; otherwise the call would return early and
    // never meet the planted entry.
    for (const auto& h : root.handlers()) root.removeHandler(h);

    // A link, or another user's file, at the name in the private folder: refused, nothing set up.
    struct Case {
        const char* what;
        std::function<void(const std::string&)> plant;
    };
    // The dangling link is a case of its own because an existence check that follows links reports
    // nothing there, while opening the name for writing would create the link's target.
    std::vector<Case> cases = {{"a link to a file", [&](const std::string& at) { fs::create_symlink(victim, at); }},
                               {"a dangling link", [&](const std::string& at) { fs::create_symlink(dir.file("made-by-the-log"), at); }}};
    // Giving a file to another user takes root rights, so the third case is added only when the
    // test runs as root.
    if (::geteuid() == 0) {
        cases.push_back({"another user's file", [&](const std::string& at) {
                             writeFile(at, "theirs");
                             ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0);
                         }});
    }
    for (const auto& c : cases) {
        const std::string at = privateFolder + "/tessarixCom.log";
        // Removes the planted link itself, not its target, so victim.txt survives from one case to
        // the next. On the first round there is nothing to remove, which is no error.
        fs::remove(at);
        c.plant(at);
        EXPECT_THROW(utils::LogToFile("", 0, "", "tessarixCom.log"), std::system_error) << c.what;
        EXPECT_TRUE(root.handlers().empty()) << c.what;
        // Had the refused file been opened after all, this record would land in the link's target
        // and show in the checks after the loop.
        LK_WARNING("nowhere to go");
    }
    EXPECT_EQ(readFile(victim), "precious");
    EXPECT_FALSE(fs::exists(dir.file("made-by-the-log")));
}

TEST(LogFile, PrintAndLogLevelsAndTiming) {
    // Captured lines read level, function and message. The level name is matched without regard to
    // case, and "CRITICAL" comes out as DEBUG.
    LogCapture log;
    utils::printAndLog("w", "warning");
    utils::printAndLog("c", "CRITICAL");
    utils::printAndLog("i", "Info");
    utils::printAndLog("e", "ERROR");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"WARNING|printAndLog|w", "DEBUG|printAndLog|c",
                                                     "INFO|printAndLog|i", "ERROR|printAndLog|e"}));
    log.clear();
    EXPECT_EQ(utils::mesureTime("Application.openFile", [] { return 7; }), 7);
    ASSERT_EQ(log.lines().size(), 1u);
    // rfind with position 0 tests only the start of the line, since the measured time after it
    // differs from run to run.
    EXPECT_EQ(log.lines()[0].rfind("DEBUG|wrapper|Time Spend For function <function Application.openFile> is ", 0), 0u);
    log.clear();
    // An exception passes through unchanged and leaves no timing line. The lambda names int
    // because a body that only throws would be deduced as void.
    EXPECT_THROW(utils::mesureTime("f", []() -> int { throw CadError("x"); }), CadError);
    EXPECT_TRUE(log.lines().empty());
}

TEST(ValueConversion, PartNumbersStayTexts) {
    struct Case {
        Value value;
        const char* type;
        Value cast;
    };
    // The type is decided by the value: true is the float 1.0, yet the text "TRUE" is a bool, and
    // null becomes the text "None". Surrounding spaces do not keep " 12 " from being a number.
    const std::vector<Case> cases = {
        {3, "float", 3.0},
        {2.5, "float", 2.5},
        {true, "float", 1.0},
        {"12", "float", 12.0},
        {" 12 ", "float", 12.0},
        {"-7.25", "float", -7.25},
        {"12.0", "float", 12.0},
        {"TRUE", "bool", true},
        {"false", "bool", false},
        {"True", "bool", true},
        {"abc", "char", "abc"},
        {"0x1F", "char", "0x1F"},
        {"1,5", "char", "1,5"},
        {"", "char", ""},
        {Value(), "char", "None"},
        // Codes whose number would not give them back.
        {"0042", "char", "0042"},
        {"1E5", "char", "1E5"},
        {"1e3", "char", "1e3"},
        {"12.50", "char", "12.50"},
        {"+5", "char", "+5"},
        {"1_000", "char", "1_000"},
        {"nan", "char", "nan"},
        {"-0", "char", "-0"},
        {"12345678901234567890", "char", "12345678901234567890"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utils::getValueType(c.value), c.type) << c.value.dump();
        const Value cast = utils::forceCastToValue("any", c.value, "utf-8");
        EXPECT_EQ(cast, c.cast) << c.value.dump();
        // The type is compared as well, so a whole number 3 in place of 3.0 fails even if the two
        // compare equal.
        EXPECT_EQ(cast.type(), c.cast.type()) << c.value.dump();
    }
}

TEST(Helpers, FilesNamesAndPairs) {
    TempDir dir;
    LogCapture log;
    // A missing file counts as writable, but the failed look at its attribute is logged.
    EXPECT_TRUE(utils::isFileWritable(dir.file("missing.txt")));
    EXPECT_TRUE(log.contains("Cannot read readonly attribute from file"));
    writeFile(dir.file("f.txt"), "x");
    // With only the owner's read bit left the answer must be false; a trial opening for writing
    // would still succeed for root.
    fs::permissions(dir.file("f.txt"), fs::perms::owner_read);
    EXPECT_FALSE(utils::isFileWritable(dir.file("f.txt")));
    EXPECT_FALSE(utils::check_file_writable(dir.path()));
    EXPECT_TRUE(utils::check_file_writable(dir.file("new.txt")));
    const std::string name = utils::getRandomName();
    EXPECT_EQ(name.size(), 6u);
    EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));
    EXPECT_EQ(utils::getRandomName(0), "");
    const Value map = Value::parse(R"({"b": 1, "a": [2]})");
    // The pairs keep the order of the map, b before a, and are not sorted by key. In the other
    // direction the last of two equal keys wins.
    EXPECT_EQ(utils::dict_to_tuple_list(map), Value::parse(R"([["b", 1], ["a", [2]]])"));
    EXPECT_EQ(utils::dict_to_tuple_list(Value::object()), Value::array());
    EXPECT_EQ(utils::tuple_list_to_dict(Value::parse(R"([["k", 1], ["k", 2]])")), Value::parse(R"({"k": 2})"));
    EXPECT_THROW(utils::dict_to_tuple_list(Value::array()), TypeError);
    EXPECT_THROW(utils::tuple_list_to_dict(Value::parse("[[1, 2, 3]]")), TypeError);
}

// An add-in's icons folder is looked for from its module's folder, in four places in order, each
// logged: the first that exists is the answer, none gives false.
TEST(Helpers, AddInIconsAreLookedForInFourPlacesInOrder) {
    TempDir dir;
    // The depth matters: the places searched lie one, four and six levels above this folder, at
    // package, a/b/c and a.
    const fs::path module = fs::path(dir.path()) / "a/b/c/d/e/package/tessarix";
    fs::create_directories(module);
    // Three of the four places. The fourth, icons under the current folder, is never created here;
    // only its log line is checked.
    const std::vector<fs::path> places = {fs::path(dir.path()) / "a/b/c/d/e/package/icons", fs::path(dir.path()) / "a/b/c/icons",
                                          fs::path(dir.path()) / "a/morvel/Integrations/Cad/icons"};
    {
        LogCapture log;
        EXPECT_EQ(utils::addinIconsPath(module.string()), Value(false));
        ASSERT_EQ(log.matching("[_getIconsPath] Trying to evaluate this path (").size(), 4u);
        EXPECT_TRUE(log.matching("[_getIconsPath] Trying to evaluate this path (" +
                                 common::pycompat::repr((fs::current_path() / "icons").string()) + ") to find icons.")
                        .size() == 1);
    }
    // Made from the last to the first: each one made is found before those after it.
    for (auto place = places.rbegin(); place != places.rend(); ++place) {
        fs::create_directories(*place);
        LogCapture log;
        EXPECT_EQ(utils::addinIconsPath(module.string()), Value(place->string()));
        // The search stops at the first hit, so the number of log lines tells the place: 3 when
        // only the last of the list exists, then 2, then 1.
        EXPECT_EQ(log.matching("[_getIconsPath] Trying").size(), static_cast<std::size_t>(places.rend() - place));
    }
}

// Paths compare as Windows compares file names: separators, letter case, "." and ".." steps,
// repeated and trailing separators make no difference.
TEST(Helpers, PathsCompareByOneRule) {
    // A relative path is completed with the current folder, so its expected key starts with that
    // folder's key. The empty path stays empty instead.
    const std::string here = access::pathKey(fs::current_path().generic_string());
    // Trailing dots and spaces of a name are dropped, so "x.." becomes "x", while leading dots
    // stay, as in ".hidden" and "..x". A ".." at the root stays at the root.
    const struct {
        std::string path;
        std::string key;
    } cases[] = {
        {"", ""},
        {"C:\\Work\\Part.ipt", "c:\\work\\part.ipt"},
        {"c:/work//PART.IPT", "c:\\work\\part.ipt"},
        {"C:\\Work\\.\\Sub\\..\\Part.ipt", "c:\\work\\part.ipt"},
        {"C:\\Work\\Part.ipt. ", "c:\\work\\part.ipt"},
        {"C:\\Work\\", "c:\\work"},
        {"/tmp/a/./b/../C.IPT", "\\tmp\\a\\c.ipt"},
        {"/tmp/a//b/", "\\tmp\\a\\b"},
        {"/tmp/.hidden/..x/x..", "\\tmp\\.hidden\\..x\\x"},
        {"/..", "\\"},
        {"P.ipt", here + "\\p.ipt"},
        {"./sub/../P.ipt", here + "\\p.ipt"},
    };
    for (const auto& c : cases) EXPECT_EQ(access::pathKey(c.path), c.key) << c.path;
    EXPECT_TRUE(access::samePath("C:\\Work\\Part.ipt", "c:/WORK/sub/../part.ipt"));
    EXPECT_FALSE(access::samePath("C:\\Work\\Part.ipt", "C:\\Work\\Part.iam"));
    EXPECT_FALSE(access::samePath("", "C:\\Work"));

    // A descent holds each file it enters until the step ends, under the same rule.
    access::DescentPath descent;
    EXPECT_FALSE(descent.has("C:\\Top.iam"));
    {
        // The returned object holds the entry, so it needs a name that lives as long as the step;
        // an unnamed temporary would end the entry at once.
        const auto top = descent.enter("C:\\Top.iam");
        EXPECT_FALSE(descent.has("C:\\Sub.iam"));
        const auto sub = descent.enter("C:\\Sub.iam");
        EXPECT_FALSE(descent.has("C:\\Other.iam"));
        const auto leaf = descent.enter("C:\\Leaf.ipt");
        EXPECT_TRUE(descent.has("c:/top.IAM"));
        EXPECT_TRUE(descent.has("C:\\x\\..\\sub.iam"));
        EXPECT_TRUE(descent.has("C:\\leaf.ipt"));
        EXPECT_FALSE(descent.has("C:\\Other.iam"));
    }
    // The holders ended with the block, and with them the entries.
    EXPECT_FALSE(descent.has("C:\\Top.iam"));
    EXPECT_FALSE(descent.has("C:\\Sub.iam"));
}
