// The interpreter's start in a hostile environment, threads and the GIL, trace hooks and
// the logging bridge.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/logging.h"
#include "python/host.h"

namespace fs = std::filesystem;

namespace {

// Before any test starts Python: point every way Python could be misled at a wrong place.
// PYTHONHOME and PYTHONPATH name folders of a fake installation, and a fake "python3" with a
// standard library landmark comes first on the PATH. Any of them taken into account makes
// the start fail or the checks below fail.
class HostileEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("larkspan-python-env-" + std::to_string(::getpid()));
        // Death tests run this set-up in processes of their own that end with std::exit, which
        // skips TearDown: the folder goes at the process's exit in every case.
        std::atexit(&removeRoot);
        fs::create_directories(root_ / "bin");
        fs::create_directories(root_ / "lib" / "python3.11");
        fs::create_directories(root_ / "path");
        write(root_ / "bin" / "python3", "#!/bin/sh\nexit 1\n");
        fs::permissions(root_ / "bin" / "python3", fs::perms::owner_all);
        write(root_ / "lib" / "python3.11" / "os.py", "raise ImportError('the wrong standard library')\n");
        write(root_ / "path" / "larkspan_probe.py", "VALUE = 1\n");
        ::setenv("PYTHONHOME", root_.c_str(), 1);
        ::setenv("PYTHONPATH", (root_ / "path").c_str(), 1);
        const char* path = std::getenv("PATH");
        ::setenv("PATH", ((root_ / "bin").string() + ":" + (path ? path : "")).c_str(), 1);
        python::start();
    }
private:
    static void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
    static void removeRoot() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    static inline fs::path root_;
};

[[maybe_unused]] auto* const hostile = ::testing::AddGlobalTestEnvironment(new HostileEnvironment);

}  // namespace

TEST(Interpreter, UsesTheConfiguredPythonAndIgnoresTheEnvironment) {
    const fs::path exe = LARKSPAN_PYTHON_EXECUTABLE;
    python::Namespace ns;
    python::exec("import sys, os\nprefix = sys.prefix\nversion = list(sys.version_info[:2])\n"
                 "stdlib = os.path.dirname(os.__file__)\nflags = [sys.flags.ignore_environment]",
                 &ns);
    EXPECT_EQ(ns.get("prefix").get<std::string>(), exe.parent_path().parent_path().string());
    EXPECT_EQ(ns.get("version"), common::Value::parse("[3, 11]"));
    EXPECT_EQ(ns.get("stdlib").get<std::string>().rfind(exe.parent_path().parent_path().string(), 0), 0u);
    EXPECT_EQ(ns.get("flags"), common::Value::parse("[1]"));
    try {
        python::importModule("larkspan_probe");
        ADD_FAILURE() << "PYTHONPATH was followed";
    } catch (const python::PythonError& e) {
        EXPECT_EQ(e.type(), "ModuleNotFoundError");
    }
}

TEST(Interpreter, SystemPackagesAreImportable) {
    // The code editor's colouring lives in the system's dist-packages.
    const python::Module pygments = python::importModule("pygments.lexers");
    EXPECT_TRUE(pygments.hasAttribute("PythonLexer"));
}

TEST(Interpreter, WorkerThreadsTakeTheGilThemselves) {
    const python::Function square = python::compileFunction(
        "import threading\n"
        "def square(x):\n"
        "    return [x * x, threading.current_thread() is threading.main_thread()]\n",
        "square", "<square>");
    EXPECT_EQ(square({3}), common::Value::parse("[9, true]"));

    // Two threads at once, each many calls: every call must see its own argument back.
    std::vector<common::Value> fromWorker;
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) {
            fromWorker.push_back(square({i}));
        }
    });
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(square({i})[0], i * i);
    }
    worker.join();
    ASSERT_EQ(fromWorker.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(fromWorker[static_cast<std::size_t>(i)], common::Value::array({i * i, false}));
    }
}

TEST(Interpreter, GilGuardNestsAndFunctionsCanBeReleasedOnAnyThread) {
    python::Function f;
    {
        python::GilGuard outer;
        python::GilGuard inner;  // taking it again on the same thread must not deadlock
        f = python::compileFunction("def f():\n    return 'ok'\n", "f");
    }
    std::thread([g = std::move(f)]() mutable {
        EXPECT_EQ(g().get<std::string>(), "ok");
        g = python::Function();  // dropped on the worker: its reference is released under the GIL
    }).join();
}

TEST(Interpreter, TraceHookIsSeenOnTheThreadThatSetIt) {
    EXPECT_FALSE(python::hasTraceHook());
    python::exec("import sys\nsys.settrace(lambda *args: None)");
    EXPECT_TRUE(python::hasTraceHook());
    bool seenElsewhere = true;
    std::thread([&] { seenElsewhere = python::hasTraceHook(); }).join();
    EXPECT_FALSE(seenElsewhere);
    python::exec("import sys\nsys.settrace(None)");
    EXPECT_FALSE(python::hasTraceHook());
}

TEST(Interpreter, PythonLoggingReachesTheRootLoggerAtItsLevel) {
    namespace logging = common::logging;
    auto handler = std::make_shared<logging::MemoryHandler>();
    handler->setFormatter(logging::Formatter("%(name)s|%(levelname)s|%(funcName)s|%(message)s"));
    logging::root().addHandler(handler);
    const int oldLevel = logging::root().level();
    logging::root().setLevel(logging::INFO);
    python::exec("import logging\n"
                 "def user_hook():\n"
                 "    logging.getLogger('custom.settings').info('loaded %s', 'x')\n"
                 "    logging.getLogger('custom.settings').debug('hidden')\n"
                 "    logging.warning('from the root')\n"
                 "user_hook()\n");
    logging::root().removeHandler(handler);
    logging::root().setLevel(oldLevel);
    EXPECT_EQ(handler->lines(), (std::vector<std::string>{"custom.settings|INFO|user_hook|loaded x",
                                                          "root|WARNING|user_hook|from the root"}));
}
