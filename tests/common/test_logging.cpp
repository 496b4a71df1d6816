/*
 * Follows a log line from the logging macros to its finished text. The macros send records to the
 * root logger or a named one, levels decide whether they go on, and a capturing handler on the
 * root keeps the formatted lines for comparison with literal text. That handler and the root's
 * level are process-wide state, so a scope object puts both back when a test ends. Format
 * patterns, level names, operation names and time stamps are checked directly, without a logger.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <regex>
#include <stdexcept>

#include "common/logging.h"

using namespace common::logging;

namespace {

// Members are initialised before the constructor body runs, so oldLevel holds the level from
// before DEBUG is set. Without the destructor, later tests would inherit this handler and level.
struct CaptureRoot {
    std::shared_ptr<MemoryHandler> handler = std::make_shared<MemoryHandler>();
    int oldLevel = root().level();
    explicit CaptureRoot(const std::string& format) {
        handler->setFormatter(Formatter(format));
        root().addHandler(handler);
        root().setLevel(DEBUG);
    }
    ~CaptureRoot() {
        root().removeHandler(handler);
        root().setLevel(oldLevel);
    }
};

void emitFromNamedFunction() { LK_CRITICAL("boom"); }

// The log call sits two lambdas deep in a member template whose return type has brackets of its
// own; the line must still name fromTemplateLambda.
struct Reporter {
    template <class T>
    std::vector<int> fromTemplateLambda(T) const {
        auto outer = [&] {
            auto inner = [] { LK_INFO("nested"); };
            inner();
        };
        outer();
        return {};
    }
};

}  // namespace

TEST(Logging, LinesWrittenInLambdasNameTheOperationTheyReportFor) {
    CaptureRoot cap("%(funcName)s|%(message)s");
    auto report = [] { LK_WARNING("from a lambda"); };
    report();
    Reporter().fromTemplateLambda(1);
    EXPECT_EQ(cap.handler->lines(),
              (std::vector<std::string>{"TestBody|from a lambda", "fromTemplateLambda|nested"}));
    struct Case {
        const char* signature;
        const char* name;
    };
    // The first parenthesis need not open the parameters: in the third case it belongs to the
    // anonymous namespace, and the name is helperX. A lambda gives way to the function around it,
    // so the second case gives C.
    const Case cases[] = {
        {"std::string ns::C::f(int) const", "f"},
        {"ns::C::C(int)::<lambda(int)>", "C"},
        {"void a::(anonymous namespace)::helperX(const std::function<void(int)>&)", "helperX"},
        {"std::vector<int> a::b<c::d>::get() const &", "get"},
        {"T ns::pick(T) [with T = int]", "pick"},
        {"bool ns::Functor::operator()(int) const", "operator()"},
        {"int main()", "main"},
    };
    for (const Case& c : cases) EXPECT_EQ(operationName(c.signature), c.name) << c.signature;
}

TEST(Logging, CommonLineFormatPadsLevelAndFunctionAndNeverCuts) {
    CaptureRoot cap("[:%(levelname)-8s]%(asctime)s [%(funcName)-15s ] %(message)s");
    // CRITICAL fills the eight places exactly, while INFO gets four spaces. This function's name
    // has 21 characters against a width of 15 and must come out whole.
    emitFromNamedFunction();
    LK_INFO("hello");
    root().log(WARNING, "long", "aFunctionNameLongerThanFifteen");
    auto lines = cap.handler->lines();
    ASSERT_EQ(lines.size(), 3u);
    const std::regex time(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3})");
    EXPECT_TRUE(std::regex_match(lines[0],
        std::regex(R"(\[:CRITICAL\]\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} \[emitFromNamedFunction \] boom)")))
        << lines[0];
    EXPECT_TRUE(std::regex_search(lines[1], std::regex(R"(^\[:INFO    \])"))) << lines[1];
    EXPECT_NE(lines[2].find("[aFunctionNameLongerThanFifteen ] long"), std::string::npos) << lines[2];
}

TEST(Logging, LevelsFilterAtTheRootAndInHandlers) {
    CaptureRoot cap("%(levelname)s:%(message)s");
    root().setLevel(WARNING);
    LK_INFO("dropped");
    LK_ERROR("kept");
    // Raised only after "kept" is stored: the next ERROR passes the root's WARNING but not the
    // handler's CRITICAL.
    cap.handler->setLevel(CRITICAL);
    LK_ERROR("dropped by handler");
    EXPECT_EQ(cap.handler->lines(), std::vector<std::string>{"ERROR:kept"});
}

TEST(Logging, NamedLoggersPropagateToRootAndMessagesAreLazy) {
    CaptureRoot cap("%(name)s|%(levelno)s|%(message)s|%%");
    int evaluated = 0;
    auto expensive = [&] { ++evaluated; return std::string("x"); };
    // DEBUG now lies below the root's level, so the macro must skip its argument and evaluated
    // stays 0.
    root().setLevel(INFO);
    LK_DEBUG(expensive());
    LK_LOG_TO(getLogger("tessarix"), WARNING, "w");
    EXPECT_EQ(evaluated, 0);
    EXPECT_EQ(cap.handler->lines(), std::vector<std::string>{"tessarix|30|w|%"});
}

TEST(Logging, LevelNamesBothWays) {
    EXPECT_EQ(levelName(50), "CRITICAL");
    EXPECT_EQ(levelName(15), "Level 15");
    EXPECT_EQ(levelFromName("WARN"), 30);
    EXPECT_EQ(levelFromName("FATAL"), 50);
    EXPECT_EQ(levelFromName("nope"), -1);
}

// A format is read once and written for every record: each piece as the format says, texts
// as they are, fields padded but never cut, a precision ignored.
TEST(Logging, FormatsWriteEveryPieceOfTheirPattern) {
    LogRecord record;
    record.name = "lk";
    record.level = WARNING;
    record.message = "msg";
    record.funcName = "fn";
    record.pathname = "/a/b/mod.py";
    record.lineno = 7;
    struct Case {
        const char* format;
        const char* line;
    };
    // "%%" is taken first, which leaves "(name)s" as plain text. A lone percent sign or a key
    // without its closing parenthesis is also plain text, but a closed key without a conversion
    // letter is still filled.
    const Case cases[] = {
        {"%(levelname)-8s|%(message)s", "WARNING |msg"},
        {"%(lineno)5d:%(funcName)-4s.", "    7:fn  ."},
        {"%%(name)s %(name)s", "%(name)s lk"},
        {"100% %(message)s %", "100% msg %"},
        {"%(filename)s %(module)s %(pathname)s", "mod.py mod /a/b/mod.py"},
        {"%(levelno)s%(message).2s!", "30msg!"},
        {"%(message)10s|%(message)-5s|%(message)-2s|", "       msg|msg  |msg|"},
        {"[%(message)", "[msg"},
        {"a%(message", "a%(message"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Formatter(c.format).format(record), c.line) << c.format;
    try {
        Formatter("ok %(nope)s").format(record);
        ADD_FAILURE() << "a key no record has was written";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "unknown log format key: nope");
    }
}

// The date and time are those of each record's own second, in local time, whatever second the
// line before was written in.
TEST(Logging, EachRecordCarriesTheLocalTimeOfItsOwnSecond) {
    using namespace std::chrono;
    const auto expected = [](system_clock::time_point t) {
        const std::time_t secs = system_clock::to_time_t(t);
        auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count() % 1000;
        // The remainder keeps the sign of a time before the epoch: -1500 ms gives -500, which
        // becomes 500.
        if (ms < 0) ms += 1000;
        std::tm tm{};
        localtime_r(&secs, &tm);
        char date[64];
        std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &tm);
        char out[80];
        std::snprintf(out, sizeof out, "%s,%03d", date, static_cast<int>(ms));
        return std::string(out);
    };
    const system_clock::time_point base{seconds(1700000000)};
    // The steps stay within a second, cross into the next, jump a day and go back. The offset
    // -1500 falls two seconds before the base's second and must end in ",500"; date text kept from
    // an earlier line would show up as a difference.
    const milliseconds offsets[] = {milliseconds(5),     milliseconds(995),   milliseconds(1000),
                                    milliseconds(1),     milliseconds(59999), milliseconds(60000),
                                    milliseconds(86400000 + 42), milliseconds(-1500), milliseconds(5)};
    for (const auto offset : offsets) {
        const auto t = base + offset;
        EXPECT_EQ(Formatter::asctime(t), expected(t)) << offset.count();
    }
}
