// The structure read of generated simulated Solid Edge assemblies, every automation call
// slowed by 50 microseconds (the order of a cross-process COM call): 5,000 occurrences over
// 500 distinct files against 50,000 over 5,000. Prints the automation calls per distinct file
// (goal: the same at both sizes), the times and the 10x ratio (goal: within 11x), each with
// MET or MISSED, and what a read costs per 1,000 occurrences in wall time, processor time and
// peak memory.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "bench/support/cad_bench_support.h"
#include "common/logging.h"
#include "kestro_cad_solidedge/tessarix/solidedge_integration.h"
#include "sim/cad/solidedge/solidedge.h"
#include "tessarix/com/simulated.h"

using common::Value;

namespace {

constexpr auto kCallLatency = std::chrono::microseconds(50);

// One top assembly placing each of `files` parts ten times.
Value fixture(int files) {
    Value top = Value::parse(R"({"path": "top.asm", "open": true, "active": true,
        "propertySets": {"SummaryInformation": {"Subject": "0001", "Title": "Generated frame"}}})");
    return cad_bench::generatedAssembly(
        std::move(top), files,
        [](int f, int copy) -> Value {
            return {{"name", "p" + std::to_string(f) + ".par:" + std::to_string(copy)},
                    {"document", "parts/p" + std::to_string(f) + ".par"},
                    {"includeInBom", copy != 10}};
        },
        [](int f) {
            Value part = {{"path", "parts/p" + std::to_string(f) + ".par"}};
            part["propertySets"]["SummaryInformation"] = {{"Subject", "00" + std::to_string(4200 + f)},
                                                          {"Title", "Bracket " + std::to_string(f)}};
            part["propertySets"]["MechanicalModeling"] = {{"Material", "S235JR"}};
            part["propertySets"]["Custom"] = {{"Finish", "zinc"}};
            return part;
        });
}

using cad_bench::quietLogging;

using cad_bench::processSeconds;

struct Figures {
    cad_bench::ReadCost cost;
    double callsPerFile = 0;
    int calls = 0;
};
std::map<int, Figures>& figures() {
    static std::map<int, Figures> f;
    return f;
}

void BM_StructureRead(benchmark::State& state) {
    quietLogging();
    const int files = static_cast<int>(state.range(0));
    {
        // Every call waits 50 microseconds before it is answered.
        cad_bench::RunningCad<sim::cad::solidedge::SolidEdge> cad("solidedge_bench_", fixture(files), kCallLatency);
        auto& model = cad.model();
        kestro_cad_solidedge::SolidEdgeIntegration solidedge;
        solidedge.setEditor(model.launch(), false);
        Figures& f = figures()[files];
        int calls = 0;
        for (auto _ : state) {
            model.monitor()->resetCalls();
            Value node;
            f.cost = cad_bench::measureRead([&] { node = solidedge.readAssemlblyStructure(false, "ALL", true, false); });
            calls = model.monitor()->calls("*");
            // Per file: one row of the nine included occurrences, one of the excluded one.
            if (node[1].size() != static_cast<std::size_t>(files) * 2) state.SkipWithError("wrong structure");
            benchmark::DoNotOptimize(node);
        }
        f.calls = calls;
        f.callsPerFile = static_cast<double>(calls) / files;
        state.counters["occurrences"] = files * 10;
        state.counters["calls_per_file"] = f.callsPerFile;
        state.counters["seconds"] = f.cost.seconds;
    }
}
BENCHMARK(BM_StructureRead)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The top level's occurrences walked as Count and Item(1..n), as the integration's position
// walks do (no latency: the simulation's own cost).
std::map<int, double>& walkSeconds() {
    static std::map<int, double> w;
    return w;
}

void BM_OccurrenceItemWalk(benchmark::State& state) {
    quietLogging();
    const int files = static_cast<int>(state.range(0));
    {
        cad_bench::RunningCad<sim::cad::solidedge::SolidEdge> cad("solidedge_bench_", fixture(files),
                                                                  std::chrono::microseconds(0));
        const auto occurrences = cad.model().application()->object("ActiveDocument")->object("Occurrences");
        double total = 0;
        for (auto _ : state) {
            const double c0 = processSeconds();
            const auto all = tessarix::com::items(*occurrences);
            total += processSeconds() - c0;
            if (all.size() != static_cast<std::size_t>(files) * 10) state.SkipWithError("wrong count");
            benchmark::DoNotOptimize(all);
        }
        walkSeconds()[files] = total / static_cast<double>(state.iterations());
    }
}
BENCHMARK(BM_OccurrenceItemWalk)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1);

std::string verdict(bool met) { return met ? "MET" : "MISSED"; }

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bool allMet = true;
    if (walkSeconds().count(500) && walkSeconds().count(5000)) {
        const double walkRatio = walkSeconds()[5000] / walkSeconds()[500];
        std::printf("\nCount and Item over one level, processor time: 5,000 occurrences %.4f s, 50,000 %.4f s: %.2fx "
                    "(goal within 11x)  %s\n",
                    walkSeconds()[500], walkSeconds()[5000], walkRatio, verdict(walkRatio <= 11.0).c_str());
        allMet = walkRatio <= 11.0;
    }
    auto& f = figures();
    if (!f.count(500) || !f.count(5000)) return allMet ? 0 : 1;
    const Figures& small = f[500];
    const Figures& large = f[5000];
    std::printf("\nStructure read, %lld us per automation call:\n", static_cast<long long>(kCallLatency.count()));
    std::printf("  5,000 occurrences / 500 files:    %8.2f s wall  %8.2f s processor  %7d calls  %6.1f calls per file\n",
                small.cost.seconds, small.cost.cpuSeconds, small.calls, small.callsPerFile);
    std::printf("  50,000 occurrences / 5,000 files: %8.2f s wall  %8.2f s processor  %7d calls  %6.1f calls per file\n",
                large.cost.seconds, large.cost.cpuSeconds, large.calls, large.callsPerFile);
    std::printf("  5,000 occurrences, %s\n", cad_bench::perThousand(small.cost, 5000).c_str());
    std::printf("  50,000 occurrences, %s\n", cad_bench::perThousand(large.cost, 50000).c_str());
    const bool flat = large.callsPerFile <= small.callsPerFile * 1.001;
    std::printf("  calls per file do not grow with the size: %.1f -> %.1f  %s\n", small.callsPerFile, large.callsPerFile,
                verdict(flat).c_str());
    const double ratio = large.cost.seconds / small.cost.seconds;
    std::printf("  10x the assembly in %.2fx the wall time (goal within 11x)  %s\n", ratio, verdict(ratio <= 11.0).c_str());
    // On a loaded machine the wall time swings; the processor time is the steadier judge.
    const double cpuRatio = large.cost.cpuSeconds / small.cost.cpuSeconds;
    std::printf("  10x the assembly in %.2fx the processor time (goal within 11x)  %s\n", cpuRatio,
                verdict(cpuRatio <= 11.0).c_str());
    allMet = allMet && flat && ratio <= 11.0 && cpuRatio <= 11.0;
    return allMet ? 0 : 1;
}
