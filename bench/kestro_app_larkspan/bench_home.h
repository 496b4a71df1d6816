#pragma once
// The application's benchmarks run in a home of their own under a private temporary folder:
// settings, stored login and data folders land there, never in the user's.
#include <cstdlib>
#include <filesystem>

namespace larkspan_bench {

inline void useHome(const std::filesystem::path& root) {
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "home" / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "home" / "config").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

}  // namespace larkspan_bench
