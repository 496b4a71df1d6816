#pragma once
// The resident memory a piece of work takes at its peak, from /proc/self (Linux): the peak is set
// back to what is resident before the work, and read after it.
#include <cstdlib>
#include <fstream>
#include <string>

namespace larkspan_bench {

// A field of /proc/self/status in bytes ("VmRSS:" resident now, "VmHWM:" its peak); 0 where
// there is none.
inline double statusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + field.size()) * 1024.0;
    return 0;
}

// Sets the resident memory's peak back to what is resident now.
inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// How far the resident memory's peak rose above what was resident before `work`, in bytes.
template <class Work>
double peakGrowth(Work&& work) {
    resetPeak();
    const double before = statusBytes("VmRSS:");
    work();
    return statusBytes("VmHWM:") - before;
}

}  // namespace larkspan_bench
