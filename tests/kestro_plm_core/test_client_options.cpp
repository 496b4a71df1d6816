// User options: the stored file, the precedence of forced, stored and default values, and
// what applying them puts in force.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/client_options.h"
#include "support.h"
#include "vuvidevur/core/types.h"

namespace kestro_plm_core::client_options {
namespace {

using common::Value;

// Puts an options.json into the test's temporary folder, runs it through load_stored, resolve,
// save_stored or apply, and checks the values, the file's bytes or the log lines that result. The
// tests share one route: the fixture's config leads to the file, resolve picks a value for each
// option, and apply writes the outcome into config and the root logger. ForcingLayer stands in for
// a customer layer and must be set on config before resolve is called. The last tests need no
// options file and check the command that follows the log.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Written for its owner only, as the client writes it, whatever the umask of the test run.
void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    // Replaces the whole mode instead of adding to it. With a umask of 002 a new file would be
    // writable by its group, and load_stored treats such a file as empty, so the tests would see
    // defaults instead of their values.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace);
}

// A customer layer whose forced_options answers a fixed value, or fails.
class ForcingLayer : public cad::CustomerLayer {
public:
    explicit ForcingLayer(Value answer, bool fail = false) : answer_(std::move(answer)), fail_(fail) {}
    // Answers for one member name only, so other customer hooks look absent and leave the results
    // alone.
    bool hasMember(const std::string& name) const override { return name == "forced_options"; }
    bool isCallable(const std::string& name) const override { return name == "forced_options"; }
    Value callMember(const std::string&, const std::vector<Value>&, const Value&) override {
        if (fail_) throw std::runtime_error("boom");
        return answer_;
    }

private:
    Value answer_;
    bool fail_;
};

class OptionsTest : public testing::BoundConfiguration {
protected:
    // Resolves anew on each call, so it sees the file and the customer layer as they are now. An
    // unknown key is recorded as a failure and gives null, and the test goes on.
    Value resolvedValue(const std::optional<std::string>& cad, const std::string& key) {
        for (const auto& [name, option] : resolve(cad, config)) {
            if (name == key) return option.value;
        }
        ADD_FAILURE() << "no option " << key;
        return nullptr;
    }
    std::filesystem::path optionsFile() { return temp.path() / "options.json"; }
};

TEST_F(OptionsTest, SavedFileMatchesTheGoldenLayoutAndKeepsUnknownKeys) {
    writeFile(optionsFile(), R"({"zeta_unknown": "keep", "log_level": 30, "autoLogin": true})");
    // autoLogin replaces a stored value, while the other keys are new. The text holds two-byte and
    // four-byte UTF-8 characters, so the comparison below also fixes how these are written.
    Value changed = {{"pws_path", "D:\\B\xC3\xBCro\\pws"}, {"autoLogin", false}, {"recentDocumentsLimit", 12},
                     {"note", "\xF0\x9F\x98\x80 caf\xC3\xA9"}};
    Value merged = save_stored(changed, config);
    EXPECT_EQ(merged["zeta_unknown"], "keep");
    // Compares byte for byte: a change in key order, spacing or escaping fails here, and the
    // fixture must then change with the writer.
    EXPECT_EQ(readFile(optionsFile()),
              readFile(std::filesystem::path(LARKSPAN_FIXTURES_DIR) / "kestro_plm_core" / "options_golden.json"));
    EXPECT_FALSE(std::filesystem::exists(optionsFile().string() + ".part"));
    EXPECT_TRUE(vuvidevur::core::values_equal(load_stored(config), merged));
}

TEST_F(OptionsTest, EmptyMapIsWrittenAsBraces) {
    save_stored(Value::object(), config);
    EXPECT_EQ(readFile(optionsFile()), "{}");
}

TEST_F(OptionsTest, FailedWriteLeavesThePreviousFileWhole) {
    writeFile(optionsFile(), R"({"autoLogin": false})");
    // A folder where the ".part" file would go makes the write fail.
    std::filesystem::create_directory(optionsFile().string() + ".part");
    // Makes the ".part" folder non-empty, since std::filesystem::remove would delete an empty one
    // and clear the way for the write.
    std::filesystem::create_directory(optionsFile().string() + ".part/blocker");
    EXPECT_ANY_THROW(save_stored(Value{{"autoLogin", true}}, config));
    EXPECT_EQ(readFile(optionsFile()), R"({"autoLogin": false})");
}

TEST_F(OptionsTest, UnreadableFilesReadAsEmpty) {
    struct Case {
        const char* content;
        std::size_t errorLines;
    };
    // Valid JSON that is not an object is dropped silently; text that does not parse also leaves
    // one log line.
    for (const Case& c : {Case{"[1, 2]", 0}, Case{"42", 0}, Case{"{broken", 1}}) {
        writeFile(optionsFile(), c.content);
        testing::LogCapture log;
        EXPECT_EQ(load_stored(config), Value::object()) << c.content;
        EXPECT_EQ(log.matching("could not be read").size(), c.errorLines) << c.content;
    }
    // The broken file from the last case is still in place, so this is the default level.
    EXPECT_EQ(resolvedValue("inventor", "log_level"), 40);
}

TEST_F(OptionsTest, PrecedenceIsForcedThenStoredThenCadDefaultThenDefault) {
    writeFile(optionsFile(),
              R"({"forceCheckInModelByDrawing": true, "lt_wait_timeout": 120, "autoLogin": false, "log_level": 10})");
    // Stored values reach only the integrations the option belongs to.
    EXPECT_EQ(resolvedValue("inventor", "forceCheckInModelByDrawing"), true);
    EXPECT_EQ(resolvedValue("AutoCad", "forceCheckInModelByDrawing"), false);
    // The stored 120 is passed over because the option does not belong to inventor, which gets the
    // default 900; autocadlt below gets the 120.
    EXPECT_EQ(resolvedValue("inventor", "lt_wait_timeout"), 900);
    EXPECT_EQ(resolvedValue("autocadlt", "lt_wait_timeout"), 120);
    EXPECT_EQ(resolvedValue(std::nullopt, "forceCheckInModelByDrawing"), true);
    EXPECT_FALSE(is_shown(OPTIONS().back(), std::nullopt));

    // Forced values win, read-only, also where the option is not shown.
    config.setCustom(std::make_shared<ForcingLayer>(Value::array({Value::array({"lt_wait_timeout", 600}),
                                                                   Value::array({"autoLogin", true})})));
    // The second field of ResolvedOption marks a forced value. lt_wait_timeout is 600 even for
    // inventor, autoLogin overrides the stored false, and log_level, which is not forced, keeps
    // its stored 10.
    for (const auto& [key, option] : resolve("inventor", config)) {
        if (key == "lt_wait_timeout") {
            EXPECT_EQ(option, (ResolvedOption{600, true}));
        } else if (key == "autoLogin") {
            EXPECT_EQ(option, (ResolvedOption{true, true}));
        } else if (key == "log_level") {
            EXPECT_EQ(option, (ResolvedOption{10, false}));
        }
    }

    // A failing forced_options forces nothing and says so once.
    config.setCustom(std::make_shared<ForcingLayer>(nullptr, true));
    testing::LogCapture log;
    EXPECT_EQ(resolvedValue("inventor", "autoLogin"), false);
    EXPECT_EQ(log.matching("forced_options of the customer settings failed: boom").size(), 1u);
}

TEST_F(OptionsTest, ApplyPutsValuesInForce) {
    // Empty texts stand for "not set": autoRenameFrom ends up without a value and the base path is
    // the pws folder under temp. The text "12" is taken as the number 12, and 1 as true.
    writeFile(optionsFile(),
              R"({"autoRenameFrom": "", "pws_path": "", "log_level": 20, "recentDocumentsLimit": "12",
                  "checkInSaveWithoutAsking": 1})");
    // The root logger is shared by the whole process and apply changes its level, so the old level
    // is put back at the end for the tests that follow.
    const int level = common::logging::root().level();
    Value applied = apply("inventor", config);
    EXPECT_FALSE(config.autoRenameFrom.has_value());
    EXPECT_EQ(config.pwsBasePath(), (temp.path() / "pws").string());
    EXPECT_EQ(config.recentDocumentsLimit, 12);
    EXPECT_TRUE(config.checkInSaveWithoutAsking);
    // When running from source the level is 10, whatever the file says.
    EXPECT_EQ(common::logging::root().level(), running_from_source() ? 10 : 20);
    EXPECT_EQ(applied["lt_wait_timeout"], 900);

    common::logging::root().setLevel(level);
}

TEST_F(OptionsTest, ValuesOfTheWrongKindOrOutOfRangeAreRefusedByName) {
    writeFile(optionsFile(), R"({"recentDocumentsLimit": 18446744073709551615, "lt_wait_timeout": "soon",
        "log_level": 35, "autoLogin": "no", "pws_path": 5, "autoRenameFrom": "document", "forceShowCheckInDial": 0,
        "readOnlyUsedConfiguration": 2, "checkComponentDocumentValues": true})");
    testing::LogCapture log;
    const std::map<std::string, Value> expected = {
        {"recentDocumentsLimit", 30}, {"lt_wait_timeout", 900}, {"log_level", 40},
        {"autoLogin", true},          {"pws_path", ""},         {"autoRenameFrom", "document"},
        {"forceShowCheckInDial", 0},  {"readOnlyUsedConfiguration", true},
        {"checkComponentDocumentValues", "docs"}};
    // autocadlt is needed here: for inventor the stored lt_wait_timeout is ignored, as the
    // precedence test shows, so its bad value could not be tested.
    for (const auto& [key, option] : resolve("autocadlt", config)) {
        if (expected.count(key)) {
            EXPECT_EQ(option.value, expected.at(key)) << key;
        }
    }
    for (const char* key : {"recentDocumentsLimit", "lt_wait_timeout", "log_level", "autoLogin", "pws_path",
                            "readOnlyUsedConfiguration", "checkComponentDocumentValues"}) {
        EXPECT_EQ(log.matching(std::string("The option ") + key + " in " + optionsFile().string() + " is refused: ").size(),
                  1u)
            << key;
    }
    // Seven of the nine stored values are refused and fall back to defaults. "document" and the 0
    // for forceShowCheckInDial pass, while a 2 for readOnlyUsedConfiguration does not.
    EXPECT_EQ(log.matching("is refused").size(), 7u);
    EXPECT_EQ(log.matching("18446744073709551615 is out of range").size(), 1u);
    EXPECT_NO_THROW(apply("autocadlt", config));
    EXPECT_EQ(config.recentDocumentsLimit, 30);
}

TEST_F(OptionsTest, FileOfInvalidTextOrOpenToOthersIsNotRead) {
    // The byte E9 followed by a quote is not valid UTF-8. One such byte discards the whole file,
    // the readable autoLogin included.
    writeFile(optionsFile(), "{\"autoLogin\": false, \"note\": \"caf\xE9\"}");
    {
        testing::LogCapture log;
        EXPECT_EQ(load_stored(config), Value::object());
        EXPECT_EQ(log.matching("The options in " + optionsFile().string() + " could not be read: the file is not UTF-8")
                      .size(),
                  1u);
    }
    writeFile(optionsFile(), R"({"autoLogin": false})");
    std::filesystem::permissions(optionsFile(), std::filesystem::perms::group_write, std::filesystem::perm_options::add);
    {
        testing::LogCapture log;
        EXPECT_EQ(load_stored(config), Value::object());
        EXPECT_EQ(log.matching("can be changed by other users").size(), 1u);
        EXPECT_EQ(resolvedValue("inventor", "autoLogin"), true);
    }
    // Saving writes the file for its owner only again.
    save_stored(Value{{"autoLogin", false}}, config);
    EXPECT_EQ(std::filesystem::status(optionsFile()).permissions() & std::filesystem::perms::mask,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(resolvedValue("inventor", "autoLogin"), false);
}

TEST_F(OptionsTest, AppliedBaseAfterALoginKeepsTheSessionFolder) {
    config.setPwsForSession("prod", "anna");
    // generic_string gives forward slashes, so the path needs no backslash escaping inside the
    // JSON text.
    writeFile(optionsFile(), R"({"pws_path": ")" + (temp.path() / "work").generic_string() + R"("})");
    apply("inventor", config);
    EXPECT_EQ(config.current_pws_path(), (temp.path() / "work" / "prod" / "anna").string());
}

TEST(FollowLog, CommandQuotesEveryKindOfSingleQuote) {
    EXPECT_EQ(powershellQuote("it's $HOME \"x\""), "'it''s $HOME \"x\"'");
    // PowerShell also accepts these curly quotes as single quotes, so each is doubled as itself.
    // The literals are split before b because b is a hexadecimal digit and would otherwise be read
    // as part of the \x escape.
    EXPECT_EQ(powershellQuote("a\xE2\x80\x98" "b\xE2\x80\x9B"), "'a\xE2\x80\x98\xE2\x80\x98" "b\xE2\x80\x9B\xE2\x80\x9B'");
    EXPECT_EQ(followLogCommand("Lark's", "C:\\tmp\\lark.log"),
              "$host.UI.RawUI.WindowTitle = 'Lark''s log'; Get-Content -LiteralPath 'C:\\tmp\\lark.log' -Tail 200 -Wait");
}

TEST(FollowLog, WithoutALogFileNothingIsStarted) {
    // The log path depends on how the run was started; with a log file present, follow_log would
    // not take the branch tested here.
    if (!log_path().empty()) GTEST_SKIP() << "the root logger writes to a file in this run";
    cad::Configuration config;
    EXPECT_EQ(follow_log(config), (std::pair<std::string, std::string>{"", "The client is not writing to a log file."}));
}

}  // namespace
}  // namespace kestro_plm_core::client_options
