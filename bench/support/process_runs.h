#pragma once
// What the benchmarks that run each measured client in a process of its own share: the process's
// processor time and peak memory, the benchmark's own path (to start itself as a child), a child
// run with its one line of output, the median of repeated runs and the machine's load.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

namespace larkspan_bench {

// Processor time of this process so far, in seconds.
inline double processorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The resident memory of this process now, in kB.
inline long residentKilobytes() {
    long pages = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The peak resident memory of this process so far, in kB.
inline long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// What one value costs in memory, in kB: the growth of the process's peak while it was made (the
// value it leaves included), what it holds once made, and the peak's growth once it was let go
// too, by `letGo` (the value type's own destruction moves a list's items onto a stack of their
// own to free them, which costs the list's size again; common::releaseValue does not).
struct ValueMemory {
    long making = 0;
    long held = 0;
    long lettingGo = 0;
};

template <class Make, class LetGo>
ValueMemory measureValue(Make make, LetGo letGo) {
    const long peakBefore = peakKilobytes(), residentBefore = residentKilobytes();
    ValueMemory memory;
    {
        auto value = make();
        memory.making = peakKilobytes() - peakBefore;
        memory.held = residentKilobytes() - residentBefore;
        letGo(value);
    }
    memory.lettingGo = peakKilobytes() - peakBefore;
    return memory;
}


inline std::string selfPath() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) throw std::runtime_error("cannot find the benchmark's own path");
    return std::string(path, static_cast<size_t>(n));
}

// Runs a command and reads what it prints; throws when it fails.
inline std::string runAndRead(const std::vector<std::string>& argv) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("no pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string command;
        for (const auto& a : argv) command += (command.empty() ? "" : " ") + a;
        throw std::runtime_error("failed: " + command);
    }
    return text;
}

// What Python makes of the same answer, as ValueMemory: `script` is run by the system's python3
// (its peak grows by what it reads and lets go, as a child of ours does) and prints the growth
// of its peak while it read, and once it let the value go too, in kB.
inline ValueMemory pythonValueMemory(const std::string& script) {
    const std::string line = runAndRead({"/usr/bin/python3", "-c", script});
    ValueMemory memory;
    if (std::sscanf(line.c_str(), "%ld %ld", &memory.making, &memory.lettingGo) != 2)
        throw std::runtime_error("bad python output: " + line);
    return memory;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The machine's load averages as /proc/loadavg gives them, to print beside the figures.
inline std::string loadAverage() {
    std::FILE* in = std::fopen("/proc/loadavg", "r");
    if (!in) return "unknown";
    char line[128] = {};
    if (!std::fgets(line, sizeof line, in)) line[0] = '\0';
    std::fclose(in);
    std::string text(line);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace larkspan_bench
