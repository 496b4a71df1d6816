#include <gtest/gtest.h>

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
