#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "kestrova/filesystem/logs.h"
#include "kestrova/filesystem/platform_shell.h"
#include "python/host.h"
#include "support.h"

namespace kf = kestrova::filesystem;
using kestrova::testing::environment;

TEST(UiLanguage, FromTheLocaleVariablesInTheirOrder) {
    struct Case {
        std::map<std::string, std::string> env;
        const char* language;
    };
    const Case cases[] = {
        {{}, "en_US"},
        {{{"LANG", "de_DE.UTF-8"}}, "de_DE"},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "it_IT@euro"}}, "it_IT"},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "fr_FR"}, {"LANGUAGE", "es_ES:en"}}, "es_ES"},
        {{{"LANG", "C.UTF-8"}}, "en_US"},
        {{{"LANGUAGE", ""}, {"LC_ALL", "POSIX"}, {"LANG", "pt_BR"}}, "pt_BR"},
    };
    for (const auto& c : cases) EXPECT_EQ(kf::uiLanguage(environment(c.env)), c.language);
}

TEST(DebuggerIsActive, FollowsThePythonTraceHook) {
    python::start();
    EXPECT_FALSE(kf::debugger_is_active());
    python::exec("import sys\nsys.settrace(lambda frame, event, arg: None)\n");
    EXPECT_TRUE(kf::debugger_is_active());
    python::exec("import sys\nsys.settrace(None)\n");
    EXPECT_FALSE(kf::debugger_is_active());
}

#if defined(__linux__)
// A native debugger attached to the process is not the runtime's: a process traced by its
// parent still answers false while no trace hook is set.
TEST(DebuggerIsActive, ANativeTracerIsNotTheRuntimesDebugger) {
    python::start();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(2);
        ::_exit(kf::debugger_is_active() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the traced child stopped or was killed (" << status << ")";
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "this machine refuses to trace a child";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a traced process was taken for one the runtime's debugger runs";
}
#endif
