// The library's log line, its levels, the timing wrapper and the debug marker.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <stdexcept>
#include <filesystem>

#include "tabulo/utils_odoo_conn/log.h"
#include "test_support.h"

using namespace tabulo::utils_odoo_conn;
using tabulo_test::LogCapture;

namespace {
// "2024-05-01 10:20:30.250000" or "2024-05-01 10:20:31" in front of the bracketed name.
const std::regex kLine(R"((DEBUG|INFO|WARNING|ERROR)\|\d{4}-\d\d-\d\d \d\d:\d\d:\d\d(\.\d{6})?\[(.*)\] (.*))");

// Reduces a log line to level, name and message, so that "INFO|2024-05-01 10:20:31[f] i" becomes
// "INFO [f] i" and the time can't affect a comparison. Group 2, the optional fraction of a second,
// is left out. A line that doesn't match as a whole comes back in angle brackets, which equals no
// expected string and shows the raw text in the failure.
std::string stripped(const std::string& line) {
    std::smatch m;
    if (!std::regex_match(line, m, kLine)) return "<" + line + ">";
    return m[1].str() + " [" + m[3].str() + "] " + m[4].str();
}
}  // namespace

TEST(LogLine, LevelWordsPickTheLevelAndAnythingElseIsDebug) {
    LogCapture log;
    logMessage();
    logMessage("warning", "w1", "f");
    logMessage("Warning", "w2", "f");
    logMessage("WARN", "w3", "f");
    logMessage("CRITICAL", "c", "f");
    logMessage("info", "i", "f");
    logError("boom", "save");
    logInfo("x");
    logDebug();
    const auto lines = log.lines();
    // Stops the test on a wrong count, since the loop below indexes both lists by the same i.
    ASSERT_EQ(lines.size(), 9u);
    const std::vector<std::string> expected = {"DEBUG [] ",        "WARNING [f] w1", "WARNING [f] w2",
                                               "DEBUG [f] w3",     "DEBUG [f] c",    "INFO [f] i",
                                               "ERROR [save] boom", "INFO [] x",     "DEBUG [] "};
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(stripped(lines[i]), expected[i]) << lines[i];
}

namespace {
// The tests compare against these function names as strings, so renaming one means changing its
// string too.
std::string namedHere() { return getFunctionName(); }
struct Holder {
    std::string _assignServerVersion() const { return getFunctionName(); }
};
}  // namespace

TEST(LogLine, FunctionNameIsTheCallersBareName) {
    EXPECT_EQ(namedHere(), "namedHere");
    EXPECT_EQ(Holder()._assignServerVersion(), "_assignServerVersion");
}

TEST(LogLine, TimeitAnswersTheResultAndLogsOnlyCallsThatReturn) {
    LogCapture log;
    auto twice = timeit("callCustomMethod", [](int x) { return x * 2; });
    EXPECT_EQ(twice(21), 42);
    // The explicit int is needed: a body that only throws would otherwise be deduced to return
    // void.
    auto failing = timeit("failing", [](int) -> int { throw std::invalid_argument("bad"); });
    EXPECT_THROW(failing(1), std::invalid_argument);
    int calls = 0;
    auto sideEffect = timeit("noResult", [&calls] { ++calls; });
    sideEffect();
    EXPECT_EQ(calls, 1);
    const auto lines = log.lines();
    // Three wrapped calls but two lines: the one that threw left none, so lines[1] belongs to
    // 'noResult'.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_search(lines[0], std::regex(R"(DEBUG\|.*\[timeit\] \d+\.\d\d sec, 'callCustomMethod'$)")))
        << lines[0];
    EXPECT_NE(lines[1].find("'noResult'"), std::string::npos);
}

TEST(LogLine, DebugMarkerInTheHomeFolderChoosesDebug) {
    tabulo_test::ScopedHome home;
    EXPECT_EQ(getDebugSeverity(), common::logging::INFO);
    const auto marker = std::filesystem::path(home.path()) / ".tabulodebug";
    // The temporary stream closes at the end of this statement, so the marker is complete before
    // the next check.
    std::ofstream(marker) << "anything";
    EXPECT_EQ(getDebugSeverity(), common::logging::DEBUG);
    // The file has to go first, as a directory can't take a name still in use.
    std::filesystem::remove(marker);
    std::filesystem::create_directory(marker);
    EXPECT_EQ(getDebugSeverity(), common::logging::DEBUG);
}

TEST(LogLine, HtmlTracebackPutsTheEarlierErrorFirstAndBreaksLines) {
    try {
        try {
            throw std::runtime_error("first");
        } catch (...) {
            // Must run inside the catch block, where "first" is the current exception and gets
            // nested in the new one.
            std::throw_with_nested(std::logic_error("second\nline"));
        }
    } catch (const std::exception& e) {
        const std::string html = html_traceback(e);
        const auto first = html.find("first"), second = html.find("second<br>line");
        // Both finds are checked before the order, because npos is the largest value and a missing
        // "second" would pass the comparison.
        ASSERT_NE(first, std::string::npos);
        ASSERT_NE(second, std::string::npos);
        EXPECT_LT(first, second);
    }
}
