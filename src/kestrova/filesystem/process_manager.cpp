#include "kestrova/filesystem/process_manager.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "kestrova/filesystem/traced_error.h"

namespace kestrova::filesystem {

std::string defaultProgramRunner() { return executablePath(); }

SingleProcessMenager::SingleProcessMenager(std::string process_path, bool start, std::string runner)
    : _process_path(std::move(process_path)), runner_(std::move(runner)) {
    if (start) this->start();
}

void SingleProcessMenager::start() {
    if (is_running()) throw FileUtilsError("Process already runnig");
    _pid = PlatformProcesses::current()->startDetached(runner_, {_process_path});
}

bool SingleProcessMenager::is_running() const {
    if (!_pid || _pid->pid == 0) return false;
    return PlatformProcesses::current()->isRunning(*_pid);
}

void SingleProcessMenager::stop() {
    const auto processes = PlatformProcesses::current();
    if (_pid) {
        for (const ProcessHandle& running : processes->list()) {
            if (running == *_pid) {
                processes->kill(running);
                _pid.reset();
                return;
            }
        }
    }
    throw FileUtilsError("No Process found " + (_pid ? std::to_string(_pid->pid) : std::string("None")));
}

void SingleProcessMenager::restart() {
    stop();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    start();
}

ProcessManager::ProcessManager(std::string runner) : runner_(std::move(runner)) {}

bool ProcessManager::addProcess(const std::string& process_path, bool start) {
    std::error_code ec;
    if (!std::filesystem::exists(process_path, ec)) {
        throw FileUtilsError("Give process " + process_path + " not reachable");
    }
    if (std::find(_process_paths.begin(), _process_paths.end(), process_path) != _process_paths.end()) return true;
    _process_paths.push_back(process_path);
    if (start) this->start(process_path);
    return true;
}

void ProcessManager::start(const std::string& process_path) {
    auto it = _runnig_process.find(process_path);
    if (it == _runnig_process.end()) {
        addProcess(process_path);
    } else if (it->second->is_running()) {
        throw FileUtilsError("Process " + process_path + " is alreary running");
    }
    auto manager = std::make_shared<SingleProcessMenager>(process_path, false, runner_);
    _runnig_process[process_path] = manager;
    manager->start();
}

bool ProcessManager::stop(const std::string& process_path) {
    auto it = _runnig_process.find(process_path);
    if (it == _runnig_process.end()) return false;
    try {
        it->second->stop();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void ProcessManager::restart(const std::string& process_path) {
    stop(process_path);
    start(process_path);
}

std::shared_ptr<SingleProcessMenager> ProcessManager::manager(const std::string& process_path) const {
    auto it = _runnig_process.find(process_path);
    return it == _runnig_process.end() ? nullptr : it->second;
}

}  // namespace kestrova::filesystem
