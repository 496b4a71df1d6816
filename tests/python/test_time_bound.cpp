// Code run within a time bound: stopped past it, whatever it catches, the time of a pause not
// counted, and the interpreter as before once the bound is over.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "python/pybind.h"
#include "python/time_bound.h"

namespace py = pybind11;
using namespace std::chrono_literals;

namespace {

// The bound of the tests, put back after each.
class TimeBoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        before_ = python::codeTimeBound();
        python::setCodeTimeBound(100ms);
    }
    void TearDown() override { python::setCodeTimeBound(before_); }
    // Runs the text's top-level statements within the bound: "" when they end, "stopped" when
    // the bound stops them, the Python error's text otherwise.
    static std::string run(const std::string& text) {
        python::GilGuard gil;
        py::dict globals;
        try {
            python::TimeBound bound;
            py::exec(text, globals);
            return "";
        } catch (py::error_already_set& error) {
            if (python::stoppedByTimeBound(error)) return "stopped";
            return python::toPythonError(error).message();
        }
    }
    std::chrono::milliseconds before_{};
};

TEST_F(TimeBoundTest, CodeThatNeverEndsIsStoppedWhateverItCatches) {
    struct Case {
        const char* what;
        const char* text;
    };
    const Case cases[] = {
        {"a loop", "while True:\n    pass\n"},
        {"a loop that catches every Exception", "while True:\n    try:\n        pass\n    except Exception:\n        pass\n"},
        {"a loop that catches the stop once", "try:\n    while True:\n        pass\nexcept BaseException:\n    pass\nwhile True:\n    pass\n"},
        {"a loop in a function", "def f():\n    while True:\n        x = 1\nf()\n"},
    };
    for (const auto& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(run(c.text), "stopped") << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << c.what;
    }
}

TEST_F(TimeBoundTest, CodeThatEndsRunsAsBeforeAndNoStopIsLeftForTheNext) {
    EXPECT_EQ(run("x = sum(range(1000))\n"), "");
    EXPECT_EQ(run("raise ValueError('bad')\n"), "bad");
    // A stop sent as the code ends is not met by the code after the bound: the next code runs
    // longer than the bound, unbounded.
    EXPECT_EQ(run("while True:\n    pass\n"), "stopped");
    python::GilGuard gil;
    py::dict globals;
    EXPECT_NO_THROW(py::exec("import time\nend = time.monotonic() + 0.25\nwhile time.monotonic() < end:\n    pass\n", globals));
}

TEST_F(TimeBoundTest, TheTimeOfAPauseIsNotCounted) {
    py::module_ module = python::defineModule("time_bound_test_calls", [](py::module_& m) {
        m.def("slow_call", [] {
            python::TimeBound::Pause uncounted;
            py::gil_scoped_release unlocked;
            std::this_thread::sleep_for(200ms);
        });
        m.def("slow_unpaused", [] {
            py::gil_scoped_release unlocked;
            std::this_thread::sleep_for(200ms);
        });
    });
    EXPECT_EQ(run("import time_bound_test_calls\ntime_bound_test_calls.slow_call()\nx = 1\n"), "");
    EXPECT_EQ(run("import time_bound_test_calls\ntime_bound_test_calls.slow_unpaused()\nx = 1\n"), "stopped")
        << "the call ends, then the code is stopped";
}

}  // namespace
