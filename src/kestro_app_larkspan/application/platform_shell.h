#pragma once
// What the tray asks of the platform around its start: the elevation of a process's token,
// the desktop shell's process, the program's own path, the environment and a detached start
// of another program. On Windows the process, token, window and process-creation calls;
// elsewhere a stand-in on which no process is elevated and no desktop shell window exists.
// Tests install their own.
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestro_app_larkspan::platform {

// A platform call failed; the text says which and why.
class PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Shell {
public:
    virtual ~Shell() = default;
    // Whether the token of the process (this one when `pid` is none) is elevated. Throws
    // PlatformError when the process or its token cannot be asked.
    virtual bool tokenElevated(std::optional<long> pid) = 0;
    // The id of the process that owns the desktop shell's window; none when there is no window.
    virtual std::optional<long> shellWindowProcess() = 0;
    // The program's path as the process was started with it, absolute.
    virtual std::string executablePath() = 0;
    virtual std::optional<std::string> environment(const std::string& name) = 0;
    virtual std::map<std::string, std::string> environmentCopy() = 0;
    // Starts a program without waiting for it. Throws PlatformError when it cannot be started.
    virtual void startDetached(const std::string& program, const std::vector<std::string>& arguments,
                               const std::map<std::string, std::string>& environment) = 0;
};

// The shell in force: the platform's, unless a test installed one (null restores it).
Shell& shell();
void setShell(std::shared_ptr<Shell> replacement);
std::shared_ptr<Shell> makePlatformShell();

}  // namespace kestro_app_larkspan::platform
