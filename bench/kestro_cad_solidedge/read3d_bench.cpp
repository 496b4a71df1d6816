// The Solid Edge 3D reader against generated simulated assemblies, every automation call slowed
// by 50 microseconds (the order of a call into another process): 550 leaves against 5,500,
// one in eleven changed by an assembly cutout, with a body of 40 faces. The calls per leaf
// must not grow with the size, and the 10x read should take no more than 11x the time. Beside
// it, the part read of one body of 100 and of 1,000 faces: the facets come in one call per
// body, so the calls per face stay the same. Each time is the median of three reads of the same
// running program, wall time judged, processor time (the busy-waited latency included, other
// load on the machine not) shown beside it; the program exits with 1 when a goal is missed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

#include "bench/support/cad_bench_support.h"
#include "kestro_cad_solidedge/read3d/reader.h"
#include "sim/cad/solidedge/solidedge.h"
#include "tessarix/com/simulated.h"
#include "tessarix/schema3d.h"

using common::Value;

namespace {

// A body of `faces` planar faces, two facets each.
Value body(int faces) {
    Value out = {{"faces", Value::array()}, {"facets", Value::array()}};
    for (int f = 0; f < faces; ++f) {
        out["faces"].push_back({{"id", 100 + f}, {"type", f % 4 ? "igPlane" : "igCylinder"},
                                {"cylinder", {{"base", {0.0, 0.0, 0.0}}, {"axis", {0.0, 0.0, 1.0}}, {"radius", 0.005}}}});
        const double z = 0.001 * f;
        for (int t = 0; t < 2; ++t) {
            out["facets"].push_back({{"face", 100 + f},
                                     {"points", {0.0, 0.0, z, 0.01, 0.0, z, t ? 0.0 : 0.01, 0.01, z}},
                                     {"normals", {0, 0, 1, 0, 0, 1, 0, 0, 1}}});
        }
    }
    return out;
}

// A top assembly of `subs` sub-assemblies of ten parts each, and as many parts of its own, each
// changed by an assembly cutout: eleven leaves per sub-assembly.
Value assemblyFixture(int subs) {
    Value docs = Value::array();
    docs.push_back({{"path", "parts/p.par"}, {"data", {{"models", Value::array({{{"body", body(6)}}})}}}});
    Value sub = {{"path", "sub.asm"}, {"occurrences", Value::array()}};
    for (int i = 0; i < 10; ++i) {
        sub["occurrences"].push_back({{"name", "p.par:" + std::to_string(i + 1)}, {"document", "parts/p.par"},
                                      {"matrix", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.01 * i, 0, 0, 1}}});
    }
    docs.push_back(sub);
    Value top = {{"path", "top.asm"}, {"open", true}, {"active", true}, {"occurrences", Value::array()}};
    Value scope = Value::array();
    for (int s = 0; s < subs; ++s) {
        top["occurrences"].push_back({{"name", "sub.asm:" + std::to_string(s + 1)}, {"document", "sub.asm"},
                                      {"matrix", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0.1 * s, 0, 1}}});
        Value occ = {{"name", "p.par:" + std::to_string(s + 1)}, {"document", "parts/p.par"}, {"bodyOverride", body(40)},
                     {"matrix", {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0.1 * s, 0, 0, 1}}};
        scope.push_back({{"path", {occ["name"]}}, {"faces", 3}});
        top["occurrences"].push_back(std::move(occ));
    }
    top["data"] = {{"assemblyFeatures", {{"extrudedCutouts", Value::array({{{"name", "E1"}, {"scope", scope}}})}}}};
    docs.push_back(std::move(top));
    return {{"documents", std::move(docs)}};
}

Value partFixture(int faces) {
    return {{"documents", Value::array({{{"path", "big.par"}, {"open", true}, {"active", true},
                                         {"data", {{"models", Value::array({{{"body", body(faces)}}})}}}}})}};
}

struct Figures {
    double seconds = 0;    // wall time
    double processor = 0;  // processor time
    double callsPerUnit = 0;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}
std::map<std::string, Figures>& figures() {
    static std::map<std::string, Figures> f;
    return f;
}

template <class Read>
void run(benchmark::State& state, const Value& fixture, const std::string& key, double units, Read read) {
    cad_bench::RunningCad<sim::cad::solidedge::SolidEdge> cad("solidedge_3d_bench_", fixture, std::chrono::microseconds(50));
    auto& model = cad.model();
    const auto app = model.launch();
    std::vector<double> wall, processor;
    int calls = 0;
    for (auto _ : state) {
        model.monitor()->resetCalls();
        const double p0 = cad_bench::processSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        const Value record = read(app);
        wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        processor.push_back(cad_bench::processSeconds() - p0);
        calls = model.monitor()->calls("*");
        benchmark::DoNotOptimize(record);
    }
    Figures& f = figures()[key];
    f.seconds = median(wall);
    f.processor = median(processor);
    f.callsPerUnit = calls / units;
    state.counters["calls_per_unit"] = f.callsPerUnit;
    state.counters["seconds"] = f.seconds;
}

void BM_AssemblyRead(benchmark::State& state) {
    const int subs = static_cast<int>(state.range(0));
    run(state, assemblyFixture(subs), "assembly" + std::to_string(subs), subs * 11.0, [&](const tessarix::CadObject& app) {
        const Value a = kestro_cad_solidedge::read3d::read_assembly(app, "", tessarix::schema3d::options());
        if (a["leaves"].size() != static_cast<std::size_t>(subs) * 11) state.SkipWithError("wrong leaves");
        return a;
    });
}
BENCHMARK(BM_AssemblyRead)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PartRead(benchmark::State& state) {
    const int faces = static_cast<int>(state.range(0));
    run(state, partFixture(faces), "part" + std::to_string(faces), faces, [&](const tessarix::CadObject& app) {
        const Value p = kestro_cad_solidedge::read3d::read_part(app, "", tessarix::schema3d::options());
        if (p["faces"].size() != static_cast<std::size_t>(faces)) state.SkipWithError("wrong faces");
        return p;
    });
}
BENCHMARK(BM_PartRead)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Prints the goals of one pair of sizes; false when one is missed.
bool verdict(const char* what, const std::string& small, const std::string& large) {
    auto& f = figures();
    if (!f.count(small) || !f.count(large)) return true;
    const double ratio = f[large].seconds / f[small].seconds;
    const double processorRatio = f[large].processor / f[small].processor;
    const bool calls = f[large].callsPerUnit <= f[small].callsPerUnit * 1.01;
    const bool time = ratio <= 11.0;
    std::printf("%s: %.1f calls per unit at 1x, %.1f at 10x (%s); time %.3f s against %.3f s, ratio %.2f (target within 11x: %s); "
                "processor time %.3f s against %.3f s, ratio %.2f\n",
                what, f[small].callsPerUnit, f[large].callsPerUnit, calls ? "MET" : "MISSED", f[small].seconds, f[large].seconds,
                ratio, time ? "MET" : "MISSED", f[small].processor, f[large].processor, processorRatio);
    return calls && time;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    bool met = verdict("assembly read, calls per leaf", "assembly50", "assembly500");
    met = verdict("part read, calls per face", "part100", "part1000") && met;
    benchmark::Shutdown();
    return met ? 0 : 1;
}
