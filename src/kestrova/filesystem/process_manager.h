#pragma once
// Auxiliary programs the client starts as processes of their own: one manager per program,
// and a manager of several programs by path. A program is started detached from the client
// and stopped by killing its process; a process is recognised by its id and its start time,
// so that an id the system has handed to another process since is never stopped by mistake.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrova/filesystem/platform_processes.h"

namespace kestrova::filesystem {

// The program that runs an auxiliary program's file: the executable that runs the client itself.
std::string defaultProgramRunner();

class SingleProcessMenager {
public:
    // Remembers the path; with `start` the program is started at once. `runner` is the program
    // started with the path as its one argument.
    explicit SingleProcessMenager(std::string process_path, bool start = false,
                                  std::string runner = defaultProgramRunner());

    // Starts the program; FileUtilsError "Process already runnig" when its process runs.
    void start();
    // Whether the process this manager started still runs.
    bool is_running() const;
    // Kills the process; FileUtilsError "No Process found <id>" when no running process is the
    // one this manager started.
    void stop();
    // stop, a pause of one second, start.
    void restart();

    const std::string& processPath() const { return _process_path; }
    const std::optional<ProcessHandle>& process() const { return _pid; }

private:
    std::string _process_path;
    std::optional<ProcessHandle> _pid;
    std::string runner_;
};

class ProcessManager {
public:
    explicit ProcessManager(std::string runner = defaultProgramRunner());

    // Registers a path once (with `start`, also starts it); FileUtilsError "Give process <path>
    // not reachable" when nothing is at the path. Answers true.
    bool addProcess(const std::string& process_path, bool start = false);
    // Starts the program under a new manager; FileUtilsError "Process <path> is alreary
    // running" when the path's process runs.
    void start(const std::string& process_path);
    // True when the path's process was stopped; false without a manager or when stopping failed.
    bool stop(const std::string& process_path);
    void restart(const std::string& process_path);

    const std::vector<std::string>& processPaths() const { return _process_paths; }
    std::shared_ptr<SingleProcessMenager> manager(const std::string& process_path) const;

private:
    std::vector<std::string> _process_paths;
    std::map<std::string, std::shared_ptr<SingleProcessMenager>> _runnig_process;
    std::string runner_;
};

}  // namespace kestrova::filesystem
