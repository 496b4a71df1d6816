// The embedded preview's cap: a 1 MB file whose preview inflates to 1 GiB is refused before it
// is read, beside the ordinary read of a real preview of the same kind. Four such reads run at
// once, as the check-in form's pool may. Prints MET when a refusal takes under 100 ms on average and the
// process grew by less than 64 MB, else MISSED.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "../support/verdicts.h"
#include "kestrova/filesystem/png_writer.h"
#include "kestrova/filesystem/thumbnails.h"
#include "zip_bomb.h"

namespace {

namespace fs = std::filesystem;

fs::path folder() {
    static const fs::path made = [] {
        const fs::path dir = fs::temp_directory_path() / ("preview_cap_bench_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const std::uint64_t gib = std::uint64_t(1) << 30;
        kestrova::testing::writeZeroBomb(dir / "bomb.fcstd", gib, gib);
        // A real preview: a 256 × 256 PNG in the same member.
        const std::string png = kestrova::filesystem::_pngFromBgra(256, 256, std::string(256 * 256 * 4, '\x40'));
        int error = 0;
        zip_t* archive = zip_open((dir / "real.fcstd").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        zip_file_add(archive, "thumbnails/Thumbnail.png", zip_source_buffer(archive, png.data(), png.size(), 0), 0);
        zip_close(archive);
        return dir;
    }();
    return made;
}

long maxResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void readPreview(const char* name, int threads) {
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([name, t] {
            const std::string target = (folder() / (std::string("out") + std::to_string(t) + ".png")).string();
            try {
                kestrova::filesystem::extractThumbnail((folder() / name).string(), target, 256, false);
            } catch (const std::exception&) {
            }
        });
    for (auto& thread : pool) thread.join();
}

void RealPreview(benchmark::State& state) {
    for (auto _ : state) readPreview("real.fcstd", static_cast<int>(state.range(0)));
}
BENCHMARK(RealPreview)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BombRefused(benchmark::State& state) {
    folder();
    const long before = maxResidentKb();
    double total = 0;
    long runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        readPreview("bomb.fcstd", static_cast<int>(state.range(0)));
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    const double mean = runs ? total / static_cast<double>(runs) : 0.0;
    const long grownKb = maxResidentKb() - before;
    state.counters["grown_MB"] = static_cast<double>(grownKb) / 1024.0;
    std::printf("bomb x%lld: %.2f ms a refusal, grown %.1f MB: %s\n", static_cast<long long>(state.range(0)), mean,
                static_cast<double>(grownKb) / 1024.0, larkspan_bench::verdict(mean < 100.0 && grownKb < 64 * 1024));
}
BENCHMARK(BombRefused)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

LARKSPAN_BENCHMARK_MAIN()
