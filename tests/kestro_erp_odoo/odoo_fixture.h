#pragma once
// The Odoo backend against the test server with the plm module, for one server version: one
// server per test program, back to its seed before each test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "../tabulo/rpc_test_server.h"
#include "../vuvidevur/fake_helpers.h"
#include "kestro_erp_odoo/backend.h"
#include "kestro_erp_odoo/mapping.h"
#include "tabulo/rpc/connection.h"

namespace odoo_testing {

using common::Value;
namespace core = vuvidevur::core;
using kestro_erp_odoo::OdooBackend;

inline std::string plmSeed() { return std::string(LARKSPAN_FIXTURES_DIR) + "/kestro_erp_odoo/plm_seed.json"; }

using fake_testing::TempDir;
inline std::string readFile(const std::filesystem::path& file) { return fake_testing::read(file); }

// The text of what a call raises, or "" when it raises nothing.
template <class F>
std::string errorOf(F&& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

class OdooServerTest : public ::testing::Test {
public:
    static void SetUpTestSuite() { server_ = std::make_unique<tabulo::rpc::testing::RpcTestServer>(plmSeed()); }
    static void TearDownTestSuite() { server_.reset(); }

protected:
    tabulo::rpc::testing::RpcTestServer& server() { return *server_; }

    void startAt(int version) {
        server().reset();
        server().setVersion(version);
    }

    // A backend with its own connection, logged in as `user` (with `password`, the login when
    // empty), with the plm default field names and `mandatory` product fields, working in `pws`.
    std::shared_ptr<OdooBackend> login(const std::string& user = "admin", std::vector<std::string> mandatory = {},
                                       const std::string& password = "") {
        core::BackendOptions options;
        const std::string pws = pws_.path().string();
        options.set_handle("pws_path", kestro_erp_odoo::PwsProvider([pws] { return pws; }));
        std::shared_ptr<const kestro_erp_odoo::OdooConfiguration> configuration = mapping;
        if (!configuration)
            configuration = std::make_shared<kestro_erp_odoo::FieldMapConfiguration>(kestro_erp_odoo::mapping::ODOO_FIELDS(),
                                                                                     std::move(mandatory));
        options.set_handle("configuration", kestro_erp_odoo::ConfigurationProvider(
                                                [configuration] { return configuration; }));
        options.set_value("connection_type", transport);
        for (auto it = extraOptions.begin(); it != extraOptions.end(); ++it) options.set_value(it.key(), it.value());
        auto factory = OdooBackend::backend_class().factory;
        auto backend = std::static_pointer_cast<OdooBackend>(factory(options));
        backend->save_wait_seconds = 0.01;
        backend->connect(
            core::Credentials{"127.0.0.1:" + std::to_string(server().port()), user, password.empty() ? user : password, "plm"});
        return backend;
    }

    // Scripts the plm module's save answers (see sim/odoo/odoo_sim/modules/plm_client.py).
    void script(OdooBackend& backend, const Value& script) {
        backend.activedbConnection()->callCustomMethod("plm.sim", "script", Value::array({script}));
    }

    Value records(const std::string& model) { return server().records(model); }
    Value record(const std::string& model, std::int64_t id) {
        for (const auto& r : records(model))
            if (r["id"] == id) return r;
        return nullptr;
    }
    // The model methods the server was asked, "model.method" each, in order.
    std::vector<std::string> modelCalls() {
        std::vector<std::string> out;
        for (const auto& r : server().requests())
            if (r.contains("model")) out.push_back(r["model"].get<std::string>() + "." + r["model_method"].get<std::string>());
        return out;
    }
    std::vector<std::string> webRoutes() {
        std::vector<std::string> out;
        for (const auto& r : server().requests())
            if (r.value("protocol", "") == "web") out.push_back(r.value("route", ""));
        return out;
    }

    TempDir pws_;
    // The transport login() connects over: "jsonrpc" or "xmlrpc".
    std::string transport = "jsonrpc";
    // Further plain options of the backends login() makes (null: the option not given).
    Value extraOptions = Value::object();
    // The field mapping the backends login() makes work with, when not the plm defaults.
    std::shared_ptr<const kestro_erp_odoo::OdooConfiguration> mapping;

private:
    static inline std::unique_ptr<tabulo::rpc::testing::RpcTestServer> server_;
};

// The same tests for plm 18, 19 and 20.
class OdooVersions : public OdooServerTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override { startAt(GetParam()); }
};

}  // namespace odoo_testing
