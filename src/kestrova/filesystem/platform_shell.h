#pragma once
// The desktop shell: opening a file with the program registered for its type and showing a
// folder. The Windows shell there; xdg-open on freedesktop systems.
#include <memory>
#include <string>

#include "kestrova/filesystem/platform_folders.h"
#include "kestrova/filesystem/platform_service.h"

namespace kestrova::filesystem {

class PlatformShell : public PlatformService<PlatformShell> {
public:
    virtual ~PlatformShell() = default;
    // Hands the file to the program registered for its type and returns without waiting for
    // it. The path travels as one argument, never through a command interpreter. Throws
    // std::system_error when the hand-over cannot be started.
    virtual void openWithDefaultProgram(const std::string& path) = 0;
    // Shows a folder in the file manager and waits for the shell's answer; throws
    // std::runtime_error with the shell's words when it fails.
    virtual void showFolder(const std::string& folder) = 0;

    static std::shared_ptr<PlatformShell> makePlatform();
};

// The user-interface language as a locale name ("de_DE", "it_IT"); "en_US" when none is set.
// Windows: the user's default UI language. Elsewhere: LANGUAGE, LC_ALL, LC_MESSAGES, LANG.
std::string uiLanguage(const EnvironmentLookup& env = processEnvironment());

}  // namespace kestrova::filesystem
