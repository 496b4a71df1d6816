// Reading the structure of a generated FakeCad assembly through the facade, where every CAD
// call crosses the bridge as JSON text: time per occurrence, and the share of it spent in
// the JSON round trip (encoding the answer in the bridge, decoding it in the facade).
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/support/cad_bench_support.h"
#include "common/logging.h"
#include "fakecad_integration.h"
#include "sim/cad/fakecad/fakecad.h"
#include "tessarix/application/application.h"
#include "tessarix/cad_utils.h"
#include "tessarix/com/simulated.h"
#include "tessarix/dispatch.h"
#include "tessarix/utils.h"

using common::Value;
using namespace tessarix;

namespace {

// An assembly of `occurrences` occurrences of 200 parts, each part with a handful of
// properties and two configurations.
Value fixture(int occurrences) {
    Value docs = Value::array();
    // The top document is the one marked open and active, and it starts without occurrences; they
    // are attached below once their list is complete.
    Value top = Value::parse(R"({"path": "top.fasm", "open": true, "active": true, "kind": "assembly",
        "propertySets": {"Custom": {"PartNumber": "0001", "Description": "Generated frame"}},
        "configurations": [{"name": "Default", "propertySets": {"Custom": {"Mass": 120.5}}}],
        "activeConfiguration": "Default"})");
    const int parts = 200;
    Value occ = Value::array();
    for (int i = 0; i < occurrences; ++i) {
        // Occurrence names stay unique through the second number while the documents repeat every
        // 200: occurrence 205 is named P5:205 and points at parts/p5.fprt. With 1,000 occurrences
        // each part is used 5 times, with 10,000 it is used 50 times.
        occ.push_back({{"name", "P" + std::to_string(i % parts) + ":" + std::to_string(i)},
                       {"document", "parts/p" + std::to_string(i % parts) + ".fprt"}});
    }
    top["occurrences"] = std::move(occ);
    docs.push_back(std::move(top));
    for (int p = 0; p < parts; ++p) {
        Value part = {{"path", "parts/p" + std::to_string(p) + ".fprt"}, {"kind", "part"}};
        // The part number and the revision are text, so the leading zeros and the exponent-like
        // form must survive the round trip as strings, while the mass is a JSON number. Part 8
        // gets "004208" and 2.0.
        part["propertySets"]["Custom"] = {{"PartNumber", "00" + std::to_string(4200 + p)},
                                          {"Description", "Bracket number " + std::to_string(p)},
                                          {"Material", "S235JR"},
                                          {"Revision", "1E5"},
                                          {"Mass", 0.25 * p}};
        part["propertySets"]["Summary"] = {{"Title", "Part " + std::to_string(p)}, {"Author", "designer"}};
        part["configurations"] = Value::parse(R"([{"name": "Default", "propertySets": {"Custom": {"Finish": "zinc"}}},
                                                  {"name": "Long", "propertySets": {"Custom": {"Finish": "paint"}}}])");
        part["activeConfiguration"] = "Default";
        docs.push_back(std::move(part));
    }
    return {{"documents", std::move(docs)}};
}

struct World {
    cad_bench::RunningCad<sim::cad::fakecad::FakeCad> cad;

    // The simulated program is up before the body runs, since members are initialised first.
    explicit World(int occurrences) : cad("tessarix_bench_", fixture(occurrences), std::chrono::microseconds(0)) {
        // The registry outlives a World, and a benchmark function may be entered several times in
        // one process, so each World drops the previous entries before it loads its own.
        cadUtils::clearRegistry();
        cadUtils::load({{"fakecad", testing::FakecadIntegration::package()}});
    }
};

void quietLogging() {
    cad_bench::quietLogging(common::logging::WARNING);
    utils::setDispatchWait(std::chrono::milliseconds(0));
}

void BM_StructureThroughFacade(benchmark::State& state) {
    quietLogging();
    const int occurrences = static_cast<int>(state.range(0));
    World world(occurrences);
    // Declared after the World, so that the integration is registered when the application asks
    // for "fakecad", and so that the application is destroyed before the program it talks to.
    application::Application app(CadObject(), "fakecad", false, true);
    double marshalling = 0;
    double total = 0;
    size_t payload = 0;
    // The library's own time for an iteration also includes the extra round trip below; the time
    // of the read alone is what the counters report.
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        Value node = app.readAssemlblyStructure("", false, "ALL", false);
        const auto t1 = std::chrono::steady_clock::now();
        total += std::chrono::duration<double>(t1 - t0).count();
        // The same answer's JSON round trip alone, as the bridge and the facade do it.
        const auto m0 = std::chrono::steady_clock::now();
        const std::string text = utils::tessarix_jdump(node);
        Value back = utils::tessarix_jload(text);
        const auto m1 = std::chrono::steady_clock::now();
        marshalling += std::chrono::duration<double>(m1 - m0).count();
        payload = text.size();
        // Guards the figures against a read that came back short: the node must be a pair whose
        // second part holds one entry per occurrence.
        if (back.size() != 2 || back[1].size() != static_cast<size_t>(occurrences)) state.SkipWithError("wrong structure");
        benchmark::DoNotOptimize(back);
    }
    const double runs = static_cast<double>(state.iterations());
    // Average over the runs, in microseconds: 0.6 s in total for 3 runs of 1,000 occurrences gives
    // 200.
    state.counters["us_per_occurrence"] = total / runs / occurrences * 1e6;
    // Both sums cover the same runs, so their number cancels out. The share is an estimate, as the
    // round trip is measured on a repeat and not inside the read.
    state.counters["marshalling_share_pct"] = 100.0 * marshalling / total;
    // Whole units of 1,024 bytes, rounded down, from the last run's text.
    state.counters["payload_KB"] = static_cast<double>(payload / 1024);
}

void BM_SmallCallThroughFacade(benchmark::State& state) {
    quietLogging();
    // Ten occurrences keep the assembly small, though the fixture still holds all 200 part
    // documents.
    World world(10);
    application::Application app(CadObject(), "fakecad", false, true);
    for (auto _ : state) benchmark::DoNotOptimize(app.getActiveFileName());
}

}  // namespace

// With a fixed three iterations both sizes average over equally many runs; a read linear in size
// shows about the same us_per_occurrence in both rows.
BENCHMARK(BM_StructureThroughFacade)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SmallCallThroughFacade)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
