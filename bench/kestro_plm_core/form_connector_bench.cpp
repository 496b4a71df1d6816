// The form connector's product form against the test server, side by side:
// - opened with its view definition from the connector's cache beside the same form with the
//   cache emptied before each opening (the definition read from the server every time);
// - ten openings beside one (ten times the work).
// Each opening finds the product, asks whether it is writable, builds and loads the form and
// closes it at once (no user).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>
#include <string>

#include "kestro_erp_odoo/backend.h"
#include "kestro_plm_core/cad/application_info.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"
#include "rpc_test_server.h"
#include "vuvidevur/core/registry.h"

namespace {

namespace koi = kestro_plm_core::odoo_interface;

class FormBenchApplication : public kestro_plm_core::cad::ApplicationInfo {
public:
    std::optional<std::string> erp() const override { return "odoo"; }
};

struct FormBench {
    FormBench() : server(std::string(LARKSPAN_FIXTURES_DIR) + "/kestro_plm_core/form_connector_seed.json") {
        static int argc = 1;
        static char name[] = "kestro_plm_core_form_connector_bench";
        static char* argv[] = {name, nullptr};
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
        // The field names of the mapping come from the process-wide registry's Odoo.
        vuvidevur::core::REGISTRY().register_backend(kestro_erp_odoo::OdooBackend::backend_class());
        auto& configuration = kestro_plm_core::cad::GLOBAL_CONFIGURATION();
        configuration.setApplication(&application);
        configuration.set_user_data_dir(folder.path().toStdString());
        connector = std::make_unique<koi::OdooInterfaceConnector>(nullptr);
        if (!connector->loginWithUser("admin", "admin", "plm", "127.0.0.1", server.port(), "http", "jsonrpc"))
            throw std::runtime_error("no login to the test server");
        koi::setConnectorDialogRunner([](QDialog&) { return int(QDialog::Rejected); });
    }
    std::unique_ptr<QApplication> app;
    QTemporaryDir folder;
    tabulo::rpc::testing::RpcTestServer server;
    FormBenchApplication application;
    std::unique_ptr<koi::OdooInterfaceConnector> connector;
};

FormBench& formBench() {
    static FormBench bench;
    return bench;
}

void openProductForm(koi::OdooInterfaceConnector& connector) {
    const auto answer = connector._showEditFormYesCancel(
        common::Value{{"engineering_code", "BR-1"}, {"engineering_revision", 0}});
    benchmark::DoNotOptimize(answer.allFields);
}

void BM_ProductFormFromTheViewCache(benchmark::State& state) {
    auto& bench = formBench();
    openProductForm(*bench.connector);  // the first opening fills the cache
    for (auto _ : state)
        for (int i = 0; i < state.range(0); ++i) openProductForm(*bench.connector);
}
BENCHMARK(BM_ProductFormFromTheViewCache)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_ProductFormReadFromTheServer(benchmark::State& state) {
    auto& bench = formBench();
    for (auto _ : state)
        for (int i = 0; i < state.range(0); ++i) {
            bench.connector->emptyViewCache();
            openProductForm(*bench.connector);
        }
}
BENCHMARK(BM_ProductFormReadFromTheServer)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
