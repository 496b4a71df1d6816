// The interpreter's end: each case runs in a child process that must end with code 0.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>

#include "python/host.h"

namespace {

class Shutdown : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

}  // namespace

TEST_F(Shutdown, HandlesOutlivingTheInterpreterAreLeftAlone) {
    EXPECT_EXIT(
        {
            std::optional<python::Function> f = python::compileFunction("def f():\n    return 1\n", "f");
            std::optional<python::Namespace> ns(std::in_place);
            python::shutdown();
            const bool down = !python::isRunning();
            f.reset();  // released after the end: must not touch Python
            ns.reset();
            std::exit(down ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Shutdown, IsLeftToTheProcessEndWhileAWorkerIsInsidePython) {
    EXPECT_EXIT(
        {
            std::atomic<bool> inside{false};
            std::atomic<bool> release{false};
            std::thread worker([&] {
                python::GilGuard gil;  // a worker busy in Python when the application ends
                inside = true;
                while (!release) {
                    std::this_thread::yield();
                }
            });
            while (!inside) {
                std::this_thread::yield();
            }
            python::shutdown();  // must neither wait for the worker nor pull Python from under it
            const bool leftRunning = python::isRunning();
            release = true;
            worker.join();
            std::exit(leftRunning ? 0 : 1);  // the exit's own shutdown now finds no one inside
        },
        ::testing::ExitedWithCode(0), "");
}
