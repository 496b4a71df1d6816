// The ERP connector against the test server, side by side:
// - the stored login when the live login is the stored one (no server call) beside a login
//   the server answers each time;
// - a form view from the view cache beside the same form read from the server each time;
// - a cache look-up among 10 and among 100 cached definitions (ten times the entries).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <string>

#include "rpc_test_server.h"
#include "tabulo/connector.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/utils_odoo_conn/login_file.h"
#include "tabulo/views/form_obj.h"

namespace {

QApplication& connectorBenchApp() {
    static int argc = 1;
    static char name[] = "tabulo_connector_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

struct ConnectorBenchServer {
    ConnectorBenchServer() : server(std::string(LARKSPAN_FIXTURES_DIR) + "/tabulo/connector/seed.json") {
        ::setenv("HOME", home.path().toLocal8Bit().constData(), 1);
        connectorBenchApp();
    }
    QTemporaryDir home;
    tabulo::rpc::testing::RpcTestServer server;
};

ConnectorBenchServer& connectorBenchServer() {
    static ConnectorBenchServer server;
    return server;
}

std::unique_ptr<tabulo::MainConnector> connectorBenchLogin() {
    auto& s = connectorBenchServer();
    auto connector = std::make_unique<tabulo::MainConnector>(nullptr, common::Value::object(), "LarkBench");
    connector->loginWithUser("admin", "s3cret-admin", "larkspan", "127.0.0.1", s.server.port(), "http", "jsonrpc");
    if (!connector->userLogged()) throw std::runtime_error("no login to the test server");
    return connector;
}

void BM_StoredLoginUnchanged(benchmark::State& state) {
    auto connector = connectorBenchLogin();
    connector->loginToStorage();
    for (auto _ : state) benchmark::DoNotOptimize(connector->loginFromStorage());
}
BENCHMARK(BM_StoredLoginUnchanged)->Unit(benchmark::kMicrosecond);

void BM_LoginEachTime(benchmark::State& state) {
    auto connector = connectorBenchLogin();
    const int port = connectorBenchServer().server.port();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            connector->loginWithUser("admin", "s3cret-admin", "larkspan", "127.0.0.1", port, "http", "jsonrpc"));
}
BENCHMARK(BM_LoginEachTime)->Unit(benchmark::kMicrosecond);

void BM_FormFromCache(benchmark::State& state) {
    auto connector = connectorBenchLogin();
    delete connector->initFormViewObj("res.partner");
    for (auto _ : state) delete connector->initFormViewObj("res.partner");
}
BENCHMARK(BM_FormFromCache)->Unit(benchmark::kMicrosecond);

void BM_FormFromServer(benchmark::State& state) {
    auto connector = connectorBenchLogin();
    for (auto _ : state) {
        connector->emptyViewCache();
        delete connector->initFormViewObj("res.partner");
    }
}
BENCHMARK(BM_FormFromServer)->Unit(benchmark::kMicrosecond);

// The look-up of the last of N cached definitions (a linear scan).
void BM_CacheLookup(benchmark::State& state) {
    auto connector = connectorBenchLogin();
    const int entries = static_cast<int>(state.range(0));
    for (int i = 0; i < entries; ++i) {
        tabulo::ViewRequest request{"form", "model." + std::to_string(i)};
        auto view = std::make_shared<tabulo::ViewOdooObj>();
        view->localViewType = "form";
        view->localOdooObjectName = request.odooObjectName;
        view->useHeader = false;
        connector->loadedViews.push_back(view);
    }
    // The login digest of a real entry, so that the scan compares every field.
    auto probe = connector->appendLoadedView(tabulo::ViewRequest{"form", "res.partner"});
    for (auto& view : connector->loadedViews) view->loginInfos = probe->loginInfos;
    const tabulo::ViewRequest last{"form", "res.partner"};
    for (auto _ : state) benchmark::DoNotOptimize(connector->checkAlreadyLoadedView(last));
}
BENCHMARK(BM_CacheLookup)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
