// A simulated program's type library read for its enumeration constants: one enumeration of
// 50,000 members against one of 500,000 (some 8 MB, within the 16 MiB a library may hold). The
// walk must grow with the file: the 10x read within 11x the time. Beside it, the JSON library
// parsing the same text into its own tree, for reference. Each time is the median of five, in
// processor time (the machine is shared); the program exits with 1 when the goal is missed.
//
//   build/bench/tessarix/tessarix_typelib_bench
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tessarix/com/typelib.h"

namespace {

namespace fs = std::filesystem;

std::string library(int members) {
    std::string text = R"({"coclasses": {"Application": {}}, "enumerations": {"ObjectType": {)";
    for (int i = 0; i < members; ++i) {
        if (i) text += ", ";
        text += "\"ig" + std::to_string(i) + "\": " + std::to_string(i - members / 2);
    }
    return text + "}}}";
}

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double medianSeconds(const std::function<void()>& work) {
    std::vector<double> times;
    for (int run = 0; run < 5; ++run) {
        const double t0 = processSeconds();
        work();
        times.push_back(processSeconds() - t0);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main() {
    const fs::path folder =
        fs::temp_directory_path() / ("typelib_bench_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(folder);
    double ours[2] = {0, 0};
    double bare[2] = {0, 0};
    const int sizes[2] = {50000, 500000};
    for (int s = 0; s < 2; ++s) {
        const std::string text = library(sizes[s]);
        const fs::path file = folder / ("constant" + std::to_string(s) + ".tlb");
        std::ofstream(file, std::ios::binary) << text;
        long long sum = 0;
        int count = 0;
        ours[s] = medianSeconds([&] {
            count = 0;
            tessarix::com::walkTypeLibraryEnumerations(file.string(), [&](const std::string&, std::int64_t value) {
                sum += value;
                ++count;
            });
        });
        bare[s] = medianSeconds([&] { sum += static_cast<long long>(nlohmann::json::parse(text).size()); });
        if (count != sizes[s]) std::printf("wrong count: %d of %d\n", count, sizes[s]);
        std::printf("%d members (%.1f MB): ours %.3f s, the JSON library's own tree %.3f s (checksum %lld)\n", sizes[s],
                    static_cast<double>(text.size()) / 1e6, ours[s], bare[s], sum);
    }
    fs::remove_all(folder);
    const double ratio = ours[1] / ours[0];
    const bool met = ratio <= 11.0;
    std::printf("type library read at 10x: ratio %.2f (target within 11x: %s); the JSON library's tree %.2f\n", ratio,
                met ? "MET" : "MISSED", bare[1] / bare[0]);
    return met ? 0 : 1;
}
