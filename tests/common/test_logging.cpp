#include <gtest/gtest.h>

#include <regex>

#include "common/logging.h"

using namespace common::logging;

namespace {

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
    cap.handler->setLevel(CRITICAL);
    LK_ERROR("dropped by handler");
    EXPECT_EQ(cap.handler->lines(), std::vector<std::string>{"ERROR:kept"});
}

TEST(Logging, NamedLoggersPropagateToRootAndMessagesAreLazy) {
    CaptureRoot cap("%(name)s|%(levelno)s|%(message)s|%%");
    int evaluated = 0;
    auto expensive = [&] { ++evaluated; return std::string("x"); };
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
