#pragma once
// What the simulated CADs' benchmarks share: a silent log, every automation call of a simulated
// program taking a given time (spent busy, as a call into another process would be), a
// simulated program running in a folder and runtime of its own, generated assemblies, and what
// one read costs in time and memory.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include "common/logging.h"
#include "common/value.h"
#include "peak_memory.h"
#include "sim/cad/model.h"
#include "tessarix/com/runtime.h"
#include "tessarix/com/simulated.h"

namespace cad_bench {

// A handler on the root logger keeps the layer's own log file from being set up, and the
// level (CRITICAL unless given) keeps the lines of every call out of the measurement.
inline void quietLogging(int level = common::logging::CRITICAL) {
    static auto sink = [] {
        auto h = std::make_shared<common::logging::MemoryHandler>();
        h->setLevel(common::logging::CRITICAL + 10);
        common::logging::root().addHandler(h);
        return h;
    }();
    (void)sink;
    common::logging::root().setLevel(level);
}

inline void injectCallLatency(sim::cad::Model& model, std::chrono::microseconds latency) {
    model.monitor()->inject("*", tessarix::com::delay(std::chrono::milliseconds(1), -1));
    model.monitor()->setSleeper([latency](std::chrono::milliseconds) {
        const auto until = std::chrono::steady_clock::now() + latency;
        while (std::chrono::steady_clock::now() < until) {
        }
    });
}

// Processor time of the process so far, in seconds: the busy-waited call latency counts, other
// load on the machine does not.
inline double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

using larkspan_bench::statusBytes;

// What one read cost: its wall time, its processor time (the busy-waited call latency
// included) and how far the resident memory's peak rose above what was resident before it.
struct ReadCost {
    double seconds = 0;
    double cpuSeconds = 0;
    double peakBytes = 0;
};

// Runs `read` and measures it; the peak is set back to the resident memory first (Linux).
template <class Read>
ReadCost measureRead(Read&& read) {
    larkspan_bench::resetPeak();
    const double before = statusBytes("VmRSS:");
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = processSeconds();
    read();
    ReadCost cost;
    cost.cpuSeconds = processSeconds() - c0;
    cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cost.peakBytes = statusBytes("VmHWM:") - before;
    return cost;
}

// "<wall> s wall, <processor> s processor, <peak> MB peak" per 1,000 of `occurrences`.
inline std::string perThousand(const ReadCost& cost, int occurrences) {
    const double thousands = occurrences / 1000.0;
    char text[160];
    std::snprintf(text, sizeof text, "per 1,000 occurrences: %.3f s wall, %.3f s processor, %.1f MB peak memory",
                  cost.seconds / thousands, cost.cpuSeconds / thousands, cost.peakBytes / thousands / 1e6);
    return text;
}

// A fresh folder "<prefix><random number>" under the temporary one, removed with the object.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix)
        : path_(std::filesystem::temp_directory_path() / (prefix + std::to_string(std::random_device{}()))) {
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A simulated program of type `Model` in a scratch folder named by `prefix`, with `fixture`
// loaded and installed as the running program in a simulated runtime of its own, which is the
// process's runtime while the object lives; every automation call takes `latency` (nothing is
// injected for none).
template <class Model>
class RunningCad {
public:
    RunningCad(const std::string& prefix, const common::Value& fixture, std::chrono::microseconds latency)
        : folder_(prefix), runtime_(std::make_shared<tessarix::com::SimulatedRuntime>()), scoped_(runtime_), model_(folder_.path()) {
        model_.loadFixture(fixture);
        model_.install(runtime_, true);
        if (latency.count() > 0) injectCallLatency(model_, latency);
    }
    Model& model() { return model_; }

private:
    ScratchFolder folder_;
    std::shared_ptr<tessarix::com::SimulatedRuntime> runtime_;
    tessarix::com::ScopedRuntime scoped_;
    Model model_;
};

// A top assembly `top` placing each of `files` parts ten times, with the documents of the
// parts after it: `occurrence(f, copy)` is the copy-th placing (1 to 10) of part f, the copies
// in turn, and `part(f)` is part f's document.
template <class Occurrence, class Part>
common::Value generatedAssembly(common::Value top, int files, Occurrence occurrence, Part part) {
    common::Value docs = common::Value::array();
    common::Value occ = common::Value::array();
    for (int copy = 1; copy <= 10; ++copy) {
        for (int f = 0; f < files; ++f) occ.push_back(occurrence(f, copy));
    }
    top["occurrences"] = std::move(occ);
    docs.push_back(std::move(top));
    for (int f = 0; f < files; ++f) docs.push_back(part(f));
    return {{"documents", std::move(docs)}};
}

}  // namespace cad_bench
