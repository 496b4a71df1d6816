// The structure read of generated simulated Inventor assemblies, every COM call slowed by an
// injected 50 us: 5,000 occurrences over 500 distinct files against 50,000 over 5,000. The COM
// calls per distinct file must not grow with the size, and the time should grow no more than
// the size (the 10x read within 11x); the last lines say MET or MISSED for each, and what a read
// costs per 1,000 occurrences in wall time, processor time and peak memory. Also the DXF bend
// rewrite of a 20 MB file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>

#include "bench/support/cad_bench_support.h"
#include "common/logging.h"
#include "kestro_cad_inventor/tessarix/dxfbends.h"
#include "kestro_cad_inventor/tessarix/inventor_integration.h"
#include "sim/cad/inventor/inventor.h"
#include "tessarix/com/simulated.h"

using common::Value;

namespace {

// One top assembly placing each of `files` parts ten times.
Value fixture(int files) {
    Value top = Value::parse(R"({"path": "top.iam", "open": true, "active": true,
        "propertySets": {"Design Tracking Properties": {"Part Number": "0001", "Description": "Generated frame"}}})");
    return cad_bench::generatedAssembly(
        std::move(top), files,
        [](int f, int copy) -> Value {
            // The document path must match the path the second callback gives the same part: f =
            // 7, copy = 2 yields the occurrence "P7:2" pointing at "parts/p7.ipt".
            return {{"name", "P" + std::to_string(f) + ":" + std::to_string(copy)}, {"document", "parts/p" + std::to_string(f) + ".ipt"}};
        },
        [](int f) {
            Value part = {{"path", "parts/p" + std::to_string(f) + ".ipt"}};
            // Part numbers stay distinct and six characters long at both sizes: f = 0 gives
            // "004200" and f = 4999 gives "009199".
            part["propertySets"]["Design Tracking Properties"] = {{"Part Number", "00" + std::to_string(4200 + f)},
                                                                  {"Description", "Bracket " + std::to_string(f)},
                                                                  {"Material", "S235JR"}};
            part["propertySets"]["Inventor Summary Information"] = {{"Title", "Part " + std::to_string(f)}, {"Author", "designer"}};
            part["propertySets"]["Inventor User Defined Properties"] = {{"Finish", "zinc"}};
            return part;
        });
}

using cad_bench::quietLogging;

struct Figures {
    cad_bench::ReadCost cost;
    double callsPerFile = 0;
};
// Results keyed by file count, filled by BM_StructureRead and read again by main after the
// benchmarks have run.
std::map<int, Figures>& figures() {
    static std::map<int, Figures> f;
    return f;
}

void BM_StructureRead(benchmark::State& state) {
    quietLogging();
    const int files = static_cast<int>(state.range(0));
    // Every call of the simulated Inventor takes 50 microseconds, the order of a COM call
    // that crosses into another process.
    cad_bench::RunningCad<sim::cad::inventor::Inventor> cad("inventor_bench_", fixture(files), std::chrono::microseconds(50));
    auto& model = cad.model();
    kestro_cad_inventor::InventorIntegration inventor;
    inventor.setEditor(model.launch(), false);
    // Holding this reference is sound because later inserts into a std::map don't move its
    // elements. The lookup also creates the entry, so the count() checks below already see the
    // current size.
    Figures& f = figures()[files];
    int calls = 0;
    for (auto _ : state) {
        // Resetting here makes the count cover one read, without the calls made while launching
        // and attaching.
        model.monitor()->resetCalls();
        Value node;
        // The node is captured by reference so that the check below can use it while staying
        // outside the measured cost.
        f.cost = cad_bench::measureRead([&] { node = inventor.readAssemlblyStructure("", false, "ALL", true, false, false); });
        calls = model.monitor()->calls("*");
        // The list at index 1 must hold one entry per distinct file, not per occurrence: 500 for
        // the small assembly, although it has 5,000 placements.
        if (node[1].size() != static_cast<std::size_t>(files)) state.SkipWithError("wrong structure");
        benchmark::DoNotOptimize(node);
    }
    f.callsPerFile = static_cast<double>(calls) / files;
    state.counters["occurrences"] = files * 10;
    state.counters["com_calls_per_file"] = f.callsPerFile;
    state.counters["seconds"] = f.cost.seconds;
    // The ratio needs both sizes, so it shows up on the 5,000 row, which runs second, and is left
    // out when only one size is selected.
    if (figures().count(500) && figures().count(5000))
        state.counters["ratio_10x"] = figures()[5000].cost.seconds / figures()[500].cost.seconds;
}
// One iteration is fixed, so each size is read once and the stored figures come from that single
// read.
BENCHMARK(BM_StructureRead)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DxfRewrite(benchmark::State& state) {
    quietLogging();
    // The list alternates group codes and values, two lines per pair, so entries must be added in
    // pairs.
    std::vector<std::string> lines = {"  0", "SECTION", "  2", "HEADER", "  9", "$HANDSEED", "  5", "10", "  0", "ENDSEC",
                                      "  0", "SECTION", "  2", "ENTITIES"};
    std::size_t bytes = 0;
    // Whole entities are added until the total reaches 20 MiB, so the last one may overshoot
    // slightly.
    for (int i = 0; bytes < 20u * 1024 * 1024; ++i) {
        const std::string x = std::to_string(i % 1000) + ".25";
        // Every third line (i = 0, 3, 6...) goes on layer "G", the others on "0". Both ends share
        // x, which makes each a vertical line from y = 0 to 120.5.
        const std::vector<std::string> entity = {"  0", "LINE", "  5", "1F", "330", "1F", "100", "AcDbEntity", "  8",
                                                 i % 3 ? "0" : "G", "100", "AcDbLine", " 10", x, " 20", "0.0", " 30", "0.0",
                                                 " 11", x, " 21", "120.5", " 31", "0.0"};
        // The extra 2 stands for a line ending, which the strings themselves don't carry.
        for (const auto& l : entity) bytes += l.size() + 2;
        lines.insert(lines.end(), entity.begin(), entity.end());
    }
    lines.insert(lines.end(), {"  0", "ENDSEC", "  0", "EOF"});
    for (auto _ : state) {
        auto out = kestro_cad_inventor::dxfbends::shorten_lines(lines);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
    state.counters["file_MB"] = static_cast<double>(bytes) / (1024 * 1024);
}
BENCHMARK(BM_DxfRewrite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A filtered run may lack one size, and without both there is nothing to compare, so it ends
    // successfully with no verdicts.
    if (!figures().count(500) || !figures().count(5000)) return 0;
    const Figures& small = figures()[500];
    const Figures& large = figures()[5000];
    const double ratio = large.cost.seconds / small.cost.seconds;
    std::printf("structure read, 50 us per COM call: %.3f s (500 files) %.3f s (5,000 files), %.2fx for 10x\n",
                small.cost.seconds, large.cost.seconds, ratio);
    std::printf("5,000 occurrences, %s\n", cad_bench::perThousand(small.cost, 5000).c_str());
    std::printf("50,000 occurrences, %s\n", cad_bench::perThousand(large.cost, 50000).c_str());
    std::printf("COM calls per file: %.2f (500) %.2f (5,000)\n", small.callsPerFile, large.callsPerFile);
    bool allMet = true;
    // Reaching the goal exactly counts as met. A ratio of 12.1 against 11 gives 12.1 / 11 - 1 =
    // 0.1 and prints "MISSED by 10 %".
    auto verdict = [&allMet](const char* what, double value, double goal) {
        if (value <= goal) {
            std::printf("%s: verdict: MET\n", what);
        } else {
            std::printf("%s: verdict: MISSED by %.0f %%\n", what, (value / goal - 1.0) * 100.0);
            allMet = false;
        }
    };
    verdict("time of 10x the files within 11x", ratio, 11.0);
    // The small run sets the goal, with no tolerance. Calls made once per read only lower the
    // larger figure: 20 fixed calls plus 6 per file would give 6.04 at 500 files and 6.004 at
    // 5,000.
    verdict("COM calls per file do not grow", large.callsPerFile, small.callsPerFile);
    // A missed goal becomes a non-zero exit code, so a calling script can detect it without
    // parsing the output.
    return allMet ? 0 : 1;
}
