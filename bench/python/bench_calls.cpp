// The cost of running a mapping function: a call with a property dict crossing both ways,
// and a worker thread taking the GIL for each call.
#include <benchmark/benchmark.h>

#include "python/host.h"

namespace {

// Mixes types so that numbers and strings are both converted: every third entry from 0 is a
// number, the rest text, so 0 gives 0.0, 1 gives "text 1" and 3 gives 1.5.
common::Value properties(int count) {
    common::Value props = common::Value::object();
    for (int i = 0; i < count; ++i) {
        props["Property " + std::to_string(i)] = i % 3 == 0 ? common::Value(i * 0.5) : common::Value("text " + std::to_string(i));
    }
    return props;
}

void CallWithProperties(benchmark::State& state) {
    const python::Function f = python::compileFunction(
        "def to_erp(value, props):\n    return {'value': value, 'count': len(props)}\n", "to_erp", "<bench>");
    // Compiled function and properties are made once, outside the timed loop.
    const common::Value props = properties(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(f({"PRT-0001", props}));
    }
}
BENCHMARK(CallWithProperties)->Arg(1)->Arg(50)->Arg(500);

// Each iteration sets and gets the whole list, so it pays for both directions; 1,000 rows hold
// 20,000 properties.
void ConvertNestedValue(benchmark::State& state) {
    python::Namespace ns;
    common::Value rows = common::Value::array();
    for (int i = 0; i < state.range(0); ++i) {
        rows.push_back(properties(20));
    }
    for (auto _ : state) {
        ns.set("rows", rows);
        benchmark::DoNotOptimize(ns.get("rows"));
    }
}
BENCHMARK(ConvertNestedValue)->Arg(10)->Arg(1000);

void CallFromWorkerThreads(benchmark::State& state) {
    // The library runs this body once in each thread; the static is initialised once and shared,
    // so all threads call the same function.
    static const python::Function f = python::compileFunction("def f(x):\n    return x + 1\n", "f", "<bench>");
    for (auto _ : state) {
        benchmark::DoNotOptimize(f({1}));
    }
}
BENCHMARK(CallFromWorkerThreads)->Threads(1)->Threads(4);

}  // namespace

int main(int argc, char** argv) {
    // The interpreter must be running before any benchmark compiles a function, hence a main of
    // its own.
    python::start();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
