#pragma once
// The base of the ERP connector and login dialog tests: the test server with the connector
// seed (named views of res.partner), a home folder of the test's own for the stored login
// file, the log lines and the message popups each test caused.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QTextEdit>
#include <memory>
#include <string>
#include <vector>

#include "rpc_test_server.h"
#include "tabulo/connector.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/utils_odoo_conn/login_file.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "test_support.h"

namespace tabulo_test {

inline constexpr const char* kConnAdminPassword = "s3cret-admin";

class ConnectorServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        app();
        if (!server_)
            server_ = new tabulo::rpc::testing::RpcTestServer(std::string(LARKSPAN_FIXTURES_DIR) +
                                                              "/tabulo/connector/seed.json");
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        server().reset();
        home = std::make_unique<ScopedHome>();
        logs = std::make_unique<LogCapture>();
        popups.clear();
        tabulo::utils_odoo_conn::setPopupPresenter([this](tabulo::utils_odoo_conn::AdvancedErrorPopUP& popup) {
            std::string text = popup._messageShortError ? popup._messageShortError->text().toStdString() : "";
            text += "|" + (popup.lineEdit ? popup.lineEdit->toPlainText().toStdString() : std::string());
            popups.push_back(text);
        });
    }
    void TearDown() override {
        tabulo::utils_odoo_conn::setPopupPresenter({});
        logs.reset();
        home.reset();
    }
    static tabulo::rpc::testing::RpcTestServer& server() { return *server_; }
    static int port() { return server().port(); }

    // A connector with short time-outs, not logged in.
    static std::unique_ptr<tabulo::MainConnector> newConnector(const common::Value& context = common::Value::object()) {
        auto connector = std::make_unique<tabulo::MainConnector>(nullptr, context, "LarkTest");
        connector->rpc_connector().timeouts = tabulo::rpc::Timeouts{10.0, 5.0, 5.0};
        return connector;
    }
    // A connector logged in over plain JSON-RPC.
    static std::unique_ptr<tabulo::MainConnector> loggedConnector(const std::string& user = "admin",
                                                                  const std::string& password = kConnAdminPassword,
                                                                  const std::string& type = "jsonrpc") {
        auto connector = newConnector();
        connector->loginWithUser(user, password, "larkspan", "127.0.0.1", port(), "http", type);
        if (!connector->userLogged()) throw std::runtime_error("test login failed for " + user);
        return connector;
    }
    // Stores a login the way a complete dialog login does.
    static void storeLogin(const std::string& user, const std::string& password, const common::Value& company = false,
                           const std::string& type = "jsonrpc", const common::Value& portValue = nullptr) {
        tabulo::utils_odoo_conn::writeToFile("larkspan", user, password, "127.0.0.1",
                                             portValue.is_null() ? common::Value(port()) : portValue, "http", type,
                                             common::Value::array({"larkspan", "archive"}), "LarkTest", company);
    }

    std::vector<common::Value> calls(const std::string& method) { return server().modelCalls(method); }

    std::unique_ptr<ScopedHome> home;
    std::unique_ptr<LogCapture> logs;
    std::vector<std::string> popups;

private:
    static inline tabulo::rpc::testing::RpcTestServer* server_ = nullptr;
};

}  // namespace tabulo_test
