#pragma once
// The resident memory a piece of work takes at its peak, from /proc/self (Linux): the peak is set
// back to what is resident before the work, and read after it.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace larkspan_bench {

// Fields of a /proc file of "Name:   value kB" lines (status, smaps_rollup), in bytes, in the
// order asked, all from one read of the file; 0 for one it has not (a process gone has none).
inline std::vector<double> procFieldsBytes(const std::string& path, const std::vector<std::string>& fields) {
    std::vector<double> values(fields.size(), 0.0);
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line))
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (line.rfind(fields[i], 0) == 0) values[i] = std::atof(line.c_str() + fields[i].size()) * 1024.0;
    return values;
}

// A field of /proc/self/status in bytes ("VmRSS:" resident now, "VmHWM:" its peak); 0 where
// there is none.
inline double statusBytes(const std::string& field) { return procFieldsBytes("/proc/self/status", {field}).front(); }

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
