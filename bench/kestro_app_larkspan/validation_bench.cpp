// The unattended validation run on generated assemblies of 100 and 1,000 components in the
// simulated Inventor, against the Odoo-protocol test server: the whole run, and its structure
// read alone, each at 1x and 10x the work, with the framework's real pause after attaching to
// the CAD.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "bench_home.h"
#include "kestro_app_larkspan/application/application.h"
#include "kestro_app_larkspan/application/connector.h"
#include "kestro_app_larkspan/validation/validation_mode.h"
#include "kestro_plm_core/client/kestro_plm_core.h"
#include "kestro_plm_core/model_object/structure.h"
#include "sim/cad/inventor/inventor.h"
#include "tessarix/com/simulated.h"
#include "tessarix/dispatch.h"
#include "tests/tabulo/rpc_test_server.h"

namespace {

namespace fs = std::filesystem;
using common::Value;

// The Odoo-protocol test server with the plm module, one for the whole program.
tabulo::rpc::testing::RpcTestServer& benchServer() {
    static tabulo::rpc::testing::RpcTestServer server(std::string(LARKSPAN_SOURCE_DIR) +
                                                      "/tests/fixtures/kestro_erp_odoo/plm_seed.json");
    return server;
}

kestro_app_larkspan::ApplicationClass benchClass() { return kestro_app_larkspan::larkspanClass(); }

fs::path& benchRoot() {
    static fs::path root = [] {
        std::random_device seed;
        fs::path made = fs::temp_directory_path() / ("larkspan_validation_bench_" + std::to_string(seed()));
        fs::create_directories(made / "home");
        return made;
    }();
    return root;
}

// A top assembly of `components` occurrences of ten parts.
Value generatedAssembly(int components) {
    Value occurrences = Value::array();
    for (int i = 0; i < components; ++i)
        occurrences.push_back(Value{{"name", "part" + std::to_string(i % 10) + ":" + std::to_string(i)},
                                    {"document", "part" + std::to_string(i % 10) + ".ipt"}});
    Value documents = Value::array(
        {Value{{"path", "top.iam"}, {"open", true}, {"active", true},
               {"propertySets", {{"Design Tracking Properties", {{"Part Number", "TOP"}, {"Stock Number", "Top"}}}}},
               {"occurrences", occurrences}}});
    for (int p = 0; p < 10; ++p)
        documents.push_back(Value{{"path", "part" + std::to_string(p) + ".ipt"},
                                  {"propertySets",
                                   {{"Design Tracking Properties",
                                     {{"Part Number", "PART-" + std::to_string(p)}, {"Stock Number", "Part"}}}}}});
    return Value{{"application", {{"major", 28}}}, {"documents", documents}};
}

// The simulated Inventor running a generated assembly for the benchmark's time.
struct RunningAssembly {
    explicit RunningAssembly(int components) {
        root = benchRoot() / ("cad" + std::to_string(components));
        fs::create_directories(root);
        std::ofstream(root / "assembly.json") << generatedAssembly(components).dump();
        runtime = std::make_shared<tessarix::com::SimulatedRuntime>();
        scoped = std::make_unique<tessarix::com::ScopedRuntime>(runtime);
        model = std::make_unique<sim::cad::inventor::Inventor>(root);
        model->loadFixtureFile((root / "assembly.json").string());
        model->install(runtime, true);
    }
    fs::path root;
    std::shared_ptr<tessarix::com::SimulatedRuntime> runtime;
    std::unique_ptr<tessarix::com::ScopedRuntime> scoped;
    std::unique_ptr<sim::cad::inventor::Inventor> model;
};

Value benchJob() {
    return Value{{"key", "larkspan-validation-2026"},
                 {"work_dir", (benchRoot() / "work").string()},
                 {"cad", "inventor"},
                 {"odoo", {{"host", "127.0.0.1"}, {"port", benchServer().port()}, {"database", "plm"}, {"user", "admin"},
                           {"password", "admin"}, {"login_type", "jsonrpc"}}},
                 {"result", (benchRoot() / "result.json").string()}};
}

void BM_ValidationRun(benchmark::State& state) {
    RunningAssembly cad(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (kestro_app_larkspan::validation_mode::run(benchClass(), benchJob()) != 0) {
            std::ifstream result(benchRoot() / "result.json");
            const std::string text((std::istreambuf_iterator<char>(result)), std::istreambuf_iterator<char>());
            state.SkipWithError(("the validation run failed: " + text.substr(0, 400)).c_str());
            break;
        }
    }
    state.counters["components"] = static_cast<double>(state.range(0));
}

void BM_StructureRead(benchmark::State& state) {
    RunningAssembly cad(static_cast<int>(state.range(0)));
    auto app = benchClass().make();
    auto* connector = dynamic_cast<kestro_app_larkspan::LarkspanInterfaceConnector*>(app->_odoo_interface_connector.get());
    connector->loginWithUser("admin", "admin", "plm", "127.0.0.1", benchServer().port(), "http", "jsonrpc");
    app->setIntegration("inventor", nullptr, nullptr, Value{{"fennixSorvane", true}});
    for (auto _ : state) benchmark::DoNotOptimize(app->read_active_structure());
    state.counters["components"] = static_cast<double>(state.range(0));
}

BENCHMARK(BM_ValidationRun)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StructureRead)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    larkspan_bench::useHome(benchRoot());
    QApplication app(argc, argv);
    // The framework's real pause after attaching to the CAD is kept: it is part of a user's run.
    kestro_app_larkspan::load_application_packages();
    benchServer().reset();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(benchRoot(), ignored);
    return 0;
}
