#pragma once
// Processes of the machine: starting a program detached from the client, listing the running
// processes, telling whether one still runs and stopping it. A process is known by its id and
// its start time together, so that an id the system has given to a new process since is never
// taken for the old one.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kestrova/filesystem/platform_service.h"

namespace kestrova::filesystem {

struct ProcessHandle {
    std::int64_t pid = 0;
    // The moment the process started, in the platform's own unit (clock ticks since boot from
    // /proc, the creation FILETIME on Windows); only compared for equality.
    std::uint64_t startTime = 0;
    bool operator==(const ProcessHandle&) const = default;
};

class PlatformProcesses : public PlatformService<PlatformProcesses> {
public:
    virtual ~PlatformProcesses() = default;
    // Starts `program` with `arguments`, each passed as one argument, detached from the
    // client (no console, a session of its own) and without waiting. Throws std::system_error
    // when the program cannot be started.
    virtual ProcessHandle startDetached(const std::string& program, const std::vector<std::string>& arguments) = 0;
    // The processes running now (ended ones still waiting to be reaped are left out).
    virtual std::vector<ProcessHandle> list() = 0;
    // Whether the process with that id and start time runs now.
    virtual bool isRunning(const ProcessHandle& process) = 0;
    // Kills the process. Throws std::system_error when the platform refuses.
    virtual void kill(const ProcessHandle& process) = 0;

    static std::shared_ptr<PlatformProcesses> makePlatform();
};

// The path of the running executable.
std::string executablePath();
// The program path of the command line (its first element); empty when the line is empty.
std::string commandLineProgram();
// The process's command line as the system holds it, the program path first; readable before
// any Qt application exists.
std::vector<std::string> commandLineArguments();
// Lowers the calling thread's priority so that it runs while the client's other threads wait (on
// the server, say) rather than beside them: SCHED_IDLE on Linux, below normal on Windows. Best
// effort: where the platform refuses, the thread keeps its priority.
void runWhenIdle();

}  // namespace kestrova::filesystem
