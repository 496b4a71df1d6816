// Processes and the desktop shell on POSIX systems: /proc for the process table, a double
// fork with a new session for detached starts, xdg-open for the shell.
#ifndef _WIN32

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>

#include "kestrova/filesystem/platform_processes.h"
#include "kestrova/filesystem/platform_shell.h"

namespace kestrova::filesystem {

namespace fs = std::filesystem;

namespace {

struct ProcStat {
    char state = '?';
    std::uint64_t startTime = 0;
};

std::optional<ProcStat> readProcStat(std::int64_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!in || !std::getline(in, text)) return std::nullopt;
    // The command name in parentheses may hold blanks and parentheses: fields follow the last ')'.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 1));
    ProcStat stat;
    fields >> stat.state;
    std::string skip;
    for (int i = 0; i < 18 && fields >> skip; ++i) {
    }
    if (!(fields >> stat.startTime)) return std::nullopt;
    return stat;
}

bool alive(const ProcStat& stat) { return stat.state != 'Z' && stat.state != 'X' && stat.state != 'x'; }

// The program as execv needs it: a path with a "/" as it is, else the first executable of
// that name on PATH.
std::string resolveProgram(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string dir = dirs.substr(start, end - start);
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111)) return candidate;
        start = end + 1;
    }
    throw std::system_error(ENOENT, std::generic_category(), program);
}

class Pipe {
public:
    Pipe() {
        if (::pipe2(fds_, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    int readEnd() const { return fds_[0]; }
    int writeEnd() const { return fds_[1]; }
    void closeRead() {
        if (fds_[0] >= 0) ::close(fds_[0]);
        fds_[0] = -1;
    }
    void closeWrite() {
        if (fds_[1] >= 0) ::close(fds_[1]);
        fds_[1] = -1;
    }

private:
    int fds_[2] = {-1, -1};
};

bool readAll(int fd, void* buffer, size_t size) {
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, out + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::vector<char*> argumentVector(std::string& program, std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(program.data());
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// Starts the program in a session of its own, as a grandchild that the system reaps when it
// ends, with no terminal and its standard streams on /dev/null. Answers its id.
std::int64_t spawnDetached(const std::string& program, std::vector<std::string> arguments) {
    std::string resolved = resolveProgram(program);
    std::string name = program;
    std::vector<char*> argv = argumentVector(name, arguments);
    Pipe pidPipe;
    Pipe errPipe;
    const pid_t child = ::fork();
    if (child < 0) throw std::system_error(errno, std::generic_category(), "fork");
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            if (null >= 0) {
                ::dup2(null, 0);
                ::dup2(null, 1);
                ::dup2(null, 2);
            }
            ::execv(resolved.c_str(), argv.data());
            const int error = errno;
            (void)!::write(errPipe.writeEnd(), &error, sizeof error);
            ::_exit(127);
        }
        const std::int64_t id = grandchild;
        (void)!::write(pidPipe.writeEnd(), &id, sizeof id);
        ::_exit(0);
    }
    pidPipe.closeWrite();
    errPipe.closeWrite();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::int64_t id = -1;
    if (!readAll(pidPipe.readEnd(), &id, sizeof id) || id < 0) {
        throw std::system_error(EAGAIN, std::generic_category(), "fork");
    }
    int error = 0;
    if (readAll(errPipe.readEnd(), &error, sizeof error)) {
        throw std::system_error(error, std::generic_category(), program);
    }
    return id;
}

int runAndWait(const std::string& program, std::vector<std::string> arguments) {
    std::string resolved = resolveProgram(program);
    std::string name = program;
    std::vector<char*> argv = argumentVector(name, arguments);
    const pid_t child = ::fork();
    if (child < 0) throw std::system_error(errno, std::generic_category(), "fork");
    if (child == 0) {
        ::execv(resolved.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "waitpid");
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class PosixProcesses : public PlatformProcesses {
public:
    ProcessHandle startDetached(const std::string& program, const std::vector<std::string>& arguments) override {
        ProcessHandle handle;
        handle.pid = spawnDetached(program, arguments);
        if (auto stat = readProcStat(handle.pid)) handle.startTime = stat->startTime;
        return handle;
    }

    std::vector<ProcessHandle> list() override {
        std::vector<ProcessHandle> out;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator("/proc", ec)) {
            const std::string name = entry.path().filename().string();
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
            const std::int64_t pid = std::stoll(name);
            if (auto stat = readProcStat(pid); stat && alive(*stat)) out.push_back({pid, stat->startTime});
        }
        return out;
    }

    bool isRunning(const ProcessHandle& process) override {
        if (process.pid <= 0) return false;
        const auto stat = readProcStat(process.pid);
        return stat && alive(*stat) && stat->startTime == process.startTime;
    }

    void kill(const ProcessHandle& process) override {
        if (::kill(static_cast<pid_t>(process.pid), SIGKILL) != 0) {
            throw std::system_error(errno, std::generic_category(), "kill " + std::to_string(process.pid));
        }
        // A kill is delivered asynchronously: wait a little for the process to be gone.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (isRunning(process) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
};

class XdgShell : public PlatformShell {
public:
    void openWithDefaultProgram(const std::string& path) override { spawnDetached("xdg-open", {path}); }

    void showFolder(const std::string& folder) override {
        const int status = runAndWait("xdg-open", {folder});
        if (status != 0) throw std::runtime_error("xdg-open " + folder + " ended with status " + std::to_string(status));
    }
};

}  // namespace

std::shared_ptr<PlatformProcesses> PlatformProcesses::makePlatform() { return std::make_shared<PosixProcesses>(); }

std::shared_ptr<PlatformShell> PlatformShell::makePlatform() { return std::make_shared<XdgShell>(); }

std::string executablePath() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

std::string commandLineProgram() {
    const std::vector<std::string> arguments = commandLineArguments();
    return arguments.empty() ? std::string() : arguments.front();
}

std::vector<std::string> commandLineArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(in, argument, '\0');) arguments.push_back(argument);
    return arguments;
}

void runWhenIdle() {
    sched_param none{};
    none.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &none);
}

std::string uiLanguage(const EnvironmentLookup& env) {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        auto value = env(name);
        if (!value) continue;
        std::string v = value->substr(0, value->find(':'));
        v = v.substr(0, v.find('.'));
        v = v.substr(0, v.find('@'));
        if (v.empty() || v == "C" || v == "POSIX") continue;
        return v;
    }
    return "en_US";
}

}  // namespace kestrova::filesystem

#endif  // _WIN32
