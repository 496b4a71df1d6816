#pragma once
// What the simulated CADs' benchmarks share: a silent log, and every automation call of a
// simulated program taking a given time, spent busy as a call into another process would be.
#include <chrono>
#include <memory>

#include "common/logging.h"
#include "sim/cad/model.h"

namespace cad_bench {

inline void quietLogging() {
    static auto sink = [] {
        auto h = std::make_shared<common::logging::MemoryHandler>();
        h->setLevel(common::logging::CRITICAL + 10);
        common::logging::root().addHandler(h);
        return h;
    }();
    (void)sink;
    common::logging::root().setLevel(common::logging::CRITICAL);
}

inline void injectCallLatency(sim::cad::Model& model, std::chrono::microseconds latency) {
    model.monitor()->inject("*", tessarix::com::delay(std::chrono::milliseconds(1), -1));
    model.monitor()->setSleeper([latency](std::chrono::milliseconds) {
        const auto until = std::chrono::steady_clock::now() + latency;
        while (std::chrono::steady_clock::now() < until) {
        }
    });
}

}  // namespace cad_bench
