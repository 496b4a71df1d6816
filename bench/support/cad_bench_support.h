#pragma once
// What the simulated CADs' benchmarks share: a silent log, every automation call of a simulated
// program taking a given time (spent busy, as a call into another process would be), a
// simulated program running in a folder and runtime of its own, and generated assemblies.
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include "common/logging.h"
#include "common/value.h"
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
