#include "kestro_cad_solidworks/tessarix/method_timing.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "common/logging.h"

namespace kestro_cad_solidworks::timing {

namespace {

// The statistics by method name, in the order methods first ended a call.
struct Stats {
    std::vector<std::pair<std::string, Record>> records;
    std::unordered_map<std::string, std::size_t> index;
};

// The table and the stack of open calls (their callee totals, innermost last), one of each per
// thread: with nothing locked, one table for the process would be written by two threads at once
// when two drive integrations, and its hash map broken. (_PERF_STATS and _PERF_STACK are names of
// the implementation's own in C++.)
thread_local Stats _PERF_STATS;
thread_local std::vector<double> _PERF_STACK;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string format(const char* fmt, ...) {
    char buffer[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

}  // namespace

TimedCall::TimedCall(const char* name) : name_(name), started_(now()) {
    _PERF_STACK.push_back(0.0);
    depth_ = _PERF_STACK.size();
}

TimedCall::~TimedCall() {
    auto& stack = _PERF_STACK;
    auto& t = _PERF_STATS;
    const double elapsed = now() - started_;
    double inCallees = 0.0;
    // A report run from inside an open call emptied the stack: the call is still counted.
    if (stack.size() >= depth_ && !stack.empty()) {
        inCallees = stack.back();
        stack.pop_back();
    }
    const double self = elapsed - inCallees;
    if (!stack.empty()) stack.back() += elapsed;
    auto it = t.index.find(name_);
    if (it == t.index.end()) {
        it = t.index.emplace(name_, t.records.size()).first;
        t.records.emplace_back(name_, Record{});
    }
    Record& r = t.records[it->second].second;
    r.samples.push_back(self);
    r.calls += 1;
    r.inclusive += elapsed;
    r.self_time += self;
    if (std::strcmp(name_, "readAssemlblyStructure") == 0) _perf_report();
}

void _perf_report(std::size_t limit) {
    auto& t = _PERF_STATS;
    if (t.records.empty()) return;
    std::vector<std::pair<std::string, Record>> rows = t.records;
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second.self_time > b.second.self_time; });
    LK_DEBUG(format("[perf-sw] %-38s %6s %9s %9s %8s %8s %8s", "method", "calls", "self s", "incl. s", "min ms", "med ms", "max ms"));
    long long calls = 0;
    double self = 0.0;
    for (const auto& [name, r] : t.records) {
        calls += r.calls;
        self += r.self_time;
    }
    for (std::size_t i = 0; i < rows.size() && i < limit; ++i) {
        const Record& r = rows[i].second;
        std::vector<double> ordered = r.samples;
        std::sort(ordered.begin(), ordered.end());
        const double median = ordered.empty() ? 0.0 : ordered[ordered.size() / 2];
        LK_DEBUG(format("[perf-sw] %-38s %6lld %9.3f %9.3f %8.1f %8.1f %8.1f", rows[i].first.substr(0, 38).c_str(), r.calls, r.self_time,
                        r.inclusive, ordered.empty() ? 0.0 : ordered.front() * 1000, median * 1000,
                        ordered.empty() ? 0.0 : ordered.back() * 1000));
    }
    LK_DEBUG(format("[perf-sw] %lld calls, %llu methods, total self time %.2f s", calls,
                    static_cast<unsigned long long>(t.records.size()), self));
    t.records.clear();
    t.index.clear();
    _PERF_STACK.clear();
}

std::vector<std::pair<std::string, Record>> snapshot() { return _PERF_STATS.records; }

std::size_t openCalls() { return _PERF_STACK.size(); }

}  // namespace kestro_cad_solidworks::timing
