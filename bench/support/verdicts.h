#pragma once
// The verdicts a benchmark prints: each goal is MET or MISSED, and a program that printed
// MISSED ends with exit code 1, so that a script running it sees the miss without reading it.
//
//   std::printf("... %s\n", larkspan_bench::verdict(ratio <= 1.1));
//   LARKSPAN_BENCHMARK_MAIN()   // instead of BENCHMARK_MAIN()
#include <benchmark/benchmark.h>

namespace larkspan_bench {

// Whether a verdict of this program was MISSED.
inline bool& anyMissed() {
    static bool missed = false;
    return missed;
}

// "MET" or "MISSED", the miss noted.
inline const char* verdict(bool met) {
    if (!met) anyMissed() = true;
    return met ? "MET" : "MISSED";
}

// 1 when a verdict was MISSED, else 0.
inline int exitCode() { return anyMissed() ? 1 : 0; }

}  // namespace larkspan_bench

// Google Benchmark's main, ending with the verdicts' exit code.
#define LARKSPAN_BENCHMARK_MAIN()                                               \
    int main(int argc, char** argv) {                                           \
        benchmark::Initialize(&argc, argv);                                     \
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;       \
        benchmark::RunSpecifiedBenchmarks();                                    \
        benchmark::Shutdown();                                                  \
        return larkspan_bench::exitCode();                                      \
    }
