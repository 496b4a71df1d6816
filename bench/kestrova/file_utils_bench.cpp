// Path comparison runs for every row of a structure and every downloaded file; checksums
// read whole files. Both are measured here on generated inputs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestrova/filesystem/checksums.h"
#include "kestrova/filesystem/paths.h"

namespace {

// The number 100000 + i keeps the paths distinct while folders repeat after 97: i = 100 gives
// Sub-3 and P-100100.iam. The same n with upper set gives the same paths in capitals, index by
// index.
std::vector<std::string> windowsPaths(int n, bool upper) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        std::string p = "C:\\PWS\\Database\\mario.rossi\\Assemblies\\Sub-" + std::to_string(i % 97) + "\\P-" +
                        std::to_string(100000 + i) + ".iam";
        if (upper) {
            // The cast to unsigned char matters because toupper is undefined for negative values
            // other than EOF.
            for (char& c : p) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        out.push_back(std::move(p));
    }
    return out;
}

void SamePath(benchmark::State& state) {
    const auto a = windowsPaths(static_cast<int>(state.range(0)), false);
    const auto b = windowsPaths(static_cast<int>(state.range(0)), true);
    for (auto _ : state) {
        size_t same = 0;
        for (size_t i = 0; i < a.size(); ++i) same += kestrova::filesystem::paths::samePath(a[i], b[i]);
        // Using the sum keeps the compiler from dropping the comparisons.
        benchmark::DoNotOptimize(same);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(SamePath)->Arg(1000)->Arg(10000);

void FileChecksum(benchmark::State& state) {
    // The argument is the file's size in MiB, so 32 writes 33,554,432 bytes. The inner block
    // closes the stream, and so flushes it, before the first checksum; opening it truncates what
    // an earlier argument left.
    const auto path = std::filesystem::temp_directory_path() / "kestrova-bench-checksum.bin";
    {
        std::ofstream out(path, std::ios::binary);
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < state.range(0); ++i) out << block;
    }
    for (auto _ : state) benchmark::DoNotOptimize(kestrova::filesystem::generateCheckSum(path.string()));
    state.SetBytesProcessed(state.iterations() * state.range(0) * (1 << 20));
    std::filesystem::remove(path);
}
BENCHMARK(FileChecksum)->Arg(1)->Arg(32);

}  // namespace

BENCHMARK_MAIN();
