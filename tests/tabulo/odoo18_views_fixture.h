#pragma once
// The stock views of a real Odoo 18 server, as it answered them (the recorded folder beside the
// checkouts, LARKSPAN_ODOO18_DIR), served by a stand-in of the tests (tests/support/
// odoo18_views_server.py) with record values and defaults of our own; one server per test
// program, a connection logged in as the recorded administrator for each test. Where the
// recorded folder is absent the tests skip, saying so.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "odoo_server_process.h"
#include "tabulo/objects/connector.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/views/form_obj.h"
#include "tabulo/views/view_definition.h"
#include "test_support.h"

namespace tabulo_test {

inline std::string odoo18Dir() { return LARKSPAN_ODOO18_DIR; }
inline bool odoo18Recorded() { return std::filesystem::exists(odoo18Dir() + "/views/mrp_bom.json"); }

// The stand-in server over the recorded answers, started once.
inline test_servers::OdooServerProcess& odoo18Server() {
    static test_servers::OdooServerProcess* server = new test_servers::OdooServerProcess(
        std::string(LARKSPAN_SOURCE_DIR) + "/tests/support/odoo18_views_server.py",
        {"--recorded", odoo18Dir(), "--records",
         std::string(LARKSPAN_FIXTURES_DIR) + "/tabulo/odoo18_views/records.json", "--host", "127.0.0.1", "--port", "0"});
    return *server;
}

class Odoo18ViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!odoo18Recorded()) GTEST_SKIP() << "the recorded Odoo 18 answers are not at " << odoo18Dir();
        app();
        connection = std::make_unique<tabulo::rpc::RpcConnection>();
        connection->timeouts = tabulo::rpc::Timeouts{10.0, 5.0, 5.0};
        tabulo::rpc::ConnectionValues values{"jsonrpc", "admin", "Lk18-admin", "larkspan18", odoo18Server().port(),
                                             "http", "127.0.0.1"};
        if (!connection->loginWithUser(values)) throw std::runtime_error("no login to the recorded Odoo 18 answers");
        connector = std::make_unique<tabulo::objects::RpcViewConnector>(*connection);
    }
    std::shared_ptr<tabulo::views::ViewOdooObj> definition(const std::string& model, const std::string& type) {
        return tabulo::views::fetchViewDefinition(*connection, model, type, false, true, false);
    }
    std::unique_ptr<tabulo::views::TemplateFormView> openForm(const std::string& model) {
        return std::unique_ptr<tabulo::views::TemplateFormView>(
            tabulo::views::TemplateFormView::create(definition(model, "form"), connector.get()));
    }

    std::unique_ptr<tabulo::rpc::RpcConnection> connection;
    std::unique_ptr<tabulo::objects::RpcViewConnector> connector;
};

}  // namespace tabulo_test
