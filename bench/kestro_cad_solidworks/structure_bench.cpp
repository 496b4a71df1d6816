// The structure read of generated simulated SolidWorks assemblies, every automation call
// slowed by 50 µs: 5,000 occurrences over 500 distinct files against 50,000 over 5,000.
// Printed after the runs, MET or MISSED for each goal:
//   - the automation calls per distinct document do not grow with the size (within 5 %);
//   - the 10x read takes at most 11x the time of the 1x read (processor time: the injected
//     latency is a busy wait, and a shared machine's other programs do not count);
//   - the shared name map is used: each member of a component or feature is resolved once per
//     read however many objects are read, and the four tree-item members once;
// and what a read costs per 1,000 occurrences in wall time, processor time and peak memory.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>

#include "bench/support/cad_bench_support.h"
#include "common/logging.h"
#include "kestro_cad_solidworks/tessarix/solidworks_integration.h"
#include "sim/cad/solidworks/solidworks.h"
#include "tessarix/com/simulated.h"

using common::Value;

namespace {

constexpr auto kCallLatency = std::chrono::microseconds(50);

// One top assembly placing each of `files` parts ten times, every part a document with its
// custom properties in its file tab and its configuration.
Value fixture(int files) {
    Value top = Value::parse(R"({"path": "top.SLDASM", "open": true, "active": true,
        "propertySets": {"Custom": {"PartNumber": "0001", "Description": "Generated frame"}}})");
    return cad_bench::generatedAssembly(
        std::move(top), files,
        [](int f, int copy) -> Value {
            return {{"name", "P" + std::to_string(f) + "-" + std::to_string(copy)}, {"document", "parts/p" + std::to_string(f) + ".SLDPRT"}};
        },
        [](int f) {
            Value part = {{"path", "parts/p" + std::to_string(f) + ".SLDPRT"}};
            part["propertySets"]["Custom"] = {{"PartNumber", "00" + std::to_string(4200 + f)},
                                              {"Description", "Bracket " + std::to_string(f)},
                                              {"Material", "S235JR"},
                                              {"Finish", "zinc"}};
            part["configurations"] = Value::parse(R"([{"name": "Default", "propertySets": {"Custom": {"Mass": 1.25}}}])");
            return part;
        });
}

using cad_bench::quietLogging;

struct Figures {
    cad_bench::ReadCost cost;
    double callsPerFile = 0;
    long long componentNames = 0;
    long long treeItemNames = 0;
};
std::map<int, Figures>& figures() {
    static std::map<int, Figures> f;
    return f;
}

void BM_StructureRead(benchmark::State& state) {
    quietLogging();
    const int files = static_cast<int>(state.range(0));
    // Every automation call waits 50 µs, as a call into SolidWorks across processes does.
    cad_bench::RunningCad<sim::cad::solidworks::SolidWorks> cad("solidworks_bench_", fixture(files), kCallLatency);
    auto& model = cad.model();
    int calls = 0;
    Figures& f = figures()[files];
    for (auto _ : state) {
        // One integration object per read, as the CAD layer makes one per call.
        kestro_cad_solidworks::SolidWorksIntegration sw;
        sw.setEditor(model.launch(), false);
        model.monitor()->resetCalls();
        Value node;
        f.cost = cad_bench::measureRead([&] { node = sw.readAssemlblyStructure("", false, "ALL", true, false, false); });
        calls = model.monitor()->calls("*");
        if (node[1].size() != static_cast<std::size_t>(files)) state.SkipWithError("wrong structure");
        const auto& maps = sw.namePrototypes();
        f.componentNames = maps.count("component") ? maps.at("component")->lookups() : -1;
        f.treeItemNames = sw.treeItemIdLookups();
        benchmark::DoNotOptimize(node);
    }
    f.callsPerFile = static_cast<double>(calls) / files;
    state.counters["occurrences"] = files * 10;
    state.counters["calls_per_file"] = f.callsPerFile;
    state.counters["seconds"] = f.cost.seconds;
    state.counters["component_name_lookups"] = static_cast<double>(f.componentNames);
}
BENCHMARK(BM_StructureRead)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Prints each goal MET or MISSED; true when every goal is met.
bool report() {
    auto& f = figures();
    if (!f.count(500) || !f.count(5000)) return true;
    const Figures& small = f[500];
    const Figures& large = f[5000];
    const double callGrowth = large.callsPerFile / small.callsPerFile;
    // The injected latency is a busy wait, so the process's processor time holds it; on a shared
    // machine the wall-clock time also holds the waits of other programs, and is shown beside.
    const double timeRatio = large.cost.cpuSeconds / small.cost.cpuSeconds;
    std::printf("automation calls per distinct document: %.1f (5,000 occurrences) and %.1f (50,000): %s\n", small.callsPerFile,
                large.callsPerFile, callGrowth <= 1.05 ? "MET" : "MISSED");
    std::printf("10x the occurrences in %.2fx the processor time (%.2f s against %.2f s; wall clock %.2f s against %.2f s), "
                "goal within 11x: %s\n",
                timeRatio, large.cost.cpuSeconds, small.cost.cpuSeconds, large.cost.seconds, small.cost.seconds,
                timeRatio <= 11.0 ? "MET" : "MISSED");
    std::printf("5,000 occurrences, %s\n", cad_bench::perThousand(small.cost, 5000).c_str());
    std::printf("50,000 occurrences, %s\n", cad_bench::perThousand(large.cost, 50000).c_str());
    const bool shared = small.componentNames == large.componentNames && large.componentNames > 0 && large.componentNames <= 10 &&
                        small.treeItemNames == 4 && large.treeItemNames == 4;
    std::printf("shared name map: %lld component member look-ups and %lld tree-item look-ups per read, whatever the size: %s\n",
                large.componentNames, large.treeItemNames, shared ? "MET" : "MISSED");
    return callGrowth <= 1.05 && timeRatio <= 11.0 && shared;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return report() ? 0 : 1;
}
