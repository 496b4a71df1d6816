// The login dialog against a server behind TLS whose certificate a company's own authority issued
// (the test server presenting a certificate the test authority signed), through both secure
// connection types: not trusted, the server page says so and names the authority, never a
// firewall; with the authority named where this computer's trusted certificates are looked for,
// Next lists the databases and the Login goes through.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <memory>
#include <string>

#include "core_dialogs_support.h"
#include "kestro_erp_odoo/package.h"
#include "login_dialog_wait.h"
#include "support.h"
#include "tabulo/connector.h"
#include "tabulo/login/login.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/rpc_test_server.h"

namespace kestro_plm_core::testing {
namespace {

using tabulo::rpc::testing::RpcTestServer;

class TlsLogin : public ::testing::TestWithParam<const char*> {
public:
    static void SetUpTestSuite() {
        core_dialogs_test::coreDialogsApp();
        server_ = std::make_unique<RpcTestServer>(std::string(LARKSPAN_FIXTURES_DIR) + "/kestro_erp_odoo/plm_seed.json",
                                                  RpcTestServer::SignedByTestAuthority{});
    }
    static void TearDownTestSuite() { server_.reset(); }

protected:
    void SetUp() override {
        // The sentence every network failure of the program reads in.
        kestro_erp_odoo::network::register_explainer();
        tabulo::login::setSplashPause([] {});
    }
    void TearDown() override { tabulo::login::setSplashPause({}); }

    // The server page filled for the secure type of the case, and Next pressed.
    static void next(tabulo::login::LoginDialComplete& dialog) {
        dialog.lineEdit_server->setText("127.0.0.1");
        dialog.lineEdit_port->setText(QString::number(server_->port()));
        dialog.lineEdit_scheme->setText("https");
        dialog.comboBox_conn_type->setCurrentText(GetParam());
        dialog.pushButton_next->click();
        login_test::settle(dialog);
    }

    TempDir home_;
    ScopedEnv homeVariable_{"HOME", home_.str()};
    ScopedEnv noProxy_{"no_proxy", "127.0.0.1,localhost"};
    // Nothing of the machine's own beside the system's certificates.
    ScopedEnv file_{"SSL_CERT_FILE", ""}, folder_{"SSL_CERT_DIR", ""}, curl_{"CURL_CA_BUNDLE", ""},
        requests_{"REQUESTS_CA_BUNDLE", ""};
    static inline std::unique_ptr<RpcTestServer> server_;
};

TEST_P(TlsLogin, ACompanysCertificateIsSaidNotTrustedByItsIssuerUntilItsAuthorityIsTrusted) {
    {
        tabulo::MainConnector connector(nullptr, common::Value::object(), "LarkTls");
        auto dialog =
            tabulo::login::LoginDialComplete::create("secure-jsonrpc", common::Value::object(), "LarkTls", &connector);
        next(*dialog);
        EXPECT_EQ(dialog->stackedWidget->currentIndex(), 0) << "the server page stays";
        const std::string status = dialog->label_server_status->text().toStdString();
        EXPECT_EQ(status.rfind("The certificate of Odoo at 127.0.0.1:" +
                                   std::to_string(server_->port()) + " is not trusted by this computer: it was issued by "
                                   "\"Larkspan Test Authority\", an authority this computer does not trust.",
                               0),
                  0u)
            << status;
        EXPECT_EQ(status.find("firewall"), std::string::npos) << status;
        EXPECT_EQ(status.find("cannot be reached"), std::string::npos) << "it was reached: " << status;
        EXPECT_EQ(status.find("plain HTTP"), std::string::npos) << status;
    }
    ScopedEnv trusted("SSL_CERT_FILE", test_servers::OdooServerProcess::testAuthority());
    tabulo::MainConnector connector(nullptr, common::Value::object(), "LarkTls");
    auto dialog =
        tabulo::login::LoginDialComplete::create("secure-jsonrpc", common::Value::object(), "LarkTls", &connector);
    next(*dialog);
    ASSERT_EQ(dialog->stackedWidget->currentIndex(), 1) << dialog->label_server_status->text().toStdString();
    EXPECT_EQ(dialog->comboBox_database->currentText(), "plm");
    dialog->lineEdit_username->setText("admin");
    dialog->lineEdit_password->setText("admin");
    dialog->pushButton_ok->click();
    login_test::settle(*dialog);
    EXPECT_TRUE(connector.userLogged()) << dialog->label_status->text().toStdString();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

INSTANTIATE_TEST_SUITE_P(SecureTypes, TlsLogin, ::testing::Values("secure-jsonrpc", "secure-xmlrpc"),
                         [](const auto& info) { return std::string(info.param).substr(7); });

}  // namespace
}  // namespace kestro_plm_core::testing
