// The login dialog against the test server (the server page of a first start, a secure type
// beside the scheme http, a plain type beside https, Next to a server it cannot reach or whose
// certificate it does not trust, the user page asking a user of several companies for the
// company, a failed Login) and the login's splash.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "kestro_erp_odoo/package.h"
#include "screenshot_registry.h"
#include "support/login_dialog_wait.h"
#include "tabulo/connector.h"
#include "tabulo/login/login.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/rpc_test_server.h"
#include "tabulo/theme/apply.h"
#include "tabulo/utils_odoo_conn/ui_helpers.h"

namespace {

// No stored login of this name exists, so the dialog opens as on a first start.
constexpr const char* kLoginShotsApp = "LarkspanScreenshotsLogin";

struct LoginShotServer {
    LoginShotServer() {
        server.setVersion(18);
        tabulo::theme::apply(nullptr, true);
    }
    std::unique_ptr<tabulo::MainConnector> connector() {
        auto made = std::make_unique<tabulo::MainConnector>(nullptr, common::Value::object(), kLoginShotsApp);
        made->rpc_connector().timeouts = tabulo::rpc::Timeouts{10.0, 5.0, 5.0};
        return made;
    }
    tabulo::rpc::testing::RpcTestServer server;
    std::vector<std::unique_ptr<tabulo::MainConnector>> connectors;
};

LoginShotServer& loginShotServer() {
    static LoginShotServer server;
    return server;
}

// A dialog on the server page, filled as a user fills it for the test server (the scheme is
// the default the field shows).
tabulo::login::LoginDialComplete* loginShotDialog() {
    auto& s = loginShotServer();
    s.connectors.push_back(s.connector());
    auto dialog = tabulo::login::LoginDialComplete::create("secure-jsonrpc", common::Value::object(), kLoginShotsApp,
                                                           s.connectors.back().get());
    dialog->lineEdit_server->setText("127.0.0.1");
    dialog->lineEdit_port->setText(QString::number(s.server.port()));
    return dialog.release();
}

}  // namespace

LARK_SCREENSHOT("tabulo_login_server_page") {
    auto* dialog = loginShotDialog();
    dialog->comboBox_conn_type->setCurrentText("secure-jsonrpc");
    return dialog;
}

LARK_SCREENSHOT("tabulo_login_company_choice") {
    auto* dialog = loginShotDialog();
    dialog->comboBox_conn_type->setCurrentText("jsonrpc");
    dialog->pushButton_next->click();
    login_test::settle(*dialog);
    dialog->lineEdit_username->setText("admin");
    dialog->lineEdit_password->setText("s3cret-admin");
    dialog->pushButton_ok->click();
    login_test::settle(*dialog);
    if (dialog->comboBox_company->isHidden()) throw std::runtime_error("the company choice did not appear");
    return dialog;
}

// A Login under way, the server slow to answer: Login disabled and the bar busy while the window
// stays drawn; Back and Cancel still answer.
LARK_SCREENSHOT("tabulo_login_logging_in") {
    auto* dialog = loginShotDialog();
    dialog->comboBox_conn_type->setCurrentText("jsonrpc");
    dialog->pushButton_next->click();
    login_test::settle(*dialog);
    dialog->lineEdit_username->setText("admin");
    dialog->lineEdit_password->setText("s3cret-admin");
    const common::Value login{{"method__in", common::Value::array({"login", "authenticate"})}};
    loginShotServer().server.addRule({{"match", login}, {"action", "delay"}, {"seconds", 1.0}, {"times", 1}});
    dialog->pushButton_ok->click();
    return dialog;
}

// A Login the server refused: the status in red, wrapped, the fields marked and still readable.
LARK_SCREENSHOT("tabulo_login_failed") {
    auto* dialog = loginShotDialog();
    dialog->comboBox_conn_type->setCurrentText("jsonrpc");
    dialog->pushButton_next->click();
    login_test::settle(*dialog);
    dialog->lineEdit_username->setText("admin");
    dialog->lineEdit_password->setText("not-the-password");
    dialog->pushButton_ok->click();
    login_test::settle(*dialog);
    return dialog;
}

// A first start as the user meets it: the default scheme is a value, and the type offered
// agrees with it (the dialog login's own first type).
LARK_SCREENSHOT("tabulo_login_first_start") {
    auto& s = loginShotServer();
    s.connectors.push_back(s.connector());
    return tabulo::login::LoginDialComplete::create(tabulo::kDialogLoginType, common::Value::object(), kLoginShotsApp,
                                                    s.connectors.back().get())
        .release();
}

// Next with a secure type against the test server, which answers plain HTTP: the server page
// says so and what to choose.
LARK_SCREENSHOT("tabulo_login_next_plain_server") {
    auto* dialog = loginShotDialog();
    dialog->comboBox_conn_type->setCurrentText("secure-jsonrpc");
    dialog->show();
    dialog->pushButton_next->click();
    login_test::settle(*dialog);
    return dialog;
}

// Next to a port where no server listens: said at once on the server page.
LARK_SCREENSHOT("tabulo_login_next_unreachable") {
    auto* dialog = loginShotDialog();
    dialog->comboBox_conn_type->setCurrentText("jsonrpc");
    dialog->lineEdit_port->setText("1");
    dialog->show();
    dialog->pushButton_next->click();
    login_test::settle(*dialog);
    return dialog;
}

// The server gone between Next and Login: the whole text in red, the login and password left
// as they are (they are not what failed).
LARK_SCREENSHOT("tabulo_login_server_gone") {
    auto* dialog = loginShotDialog();
    dialog->comboBox_conn_type->setCurrentText("jsonrpc");
    dialog->show();
    dialog->pushButton_next->click();
    login_test::settle(*dialog);
    dialog->lineEdit_port->setText("1");
    dialog->lineEdit_username->setText("admin");
    dialog->lineEdit_password->setText("s3cret-admin");
    dialog->pushButton_ok->click();
    login_test::settle(*dialog);
    return dialog;
}

// A plain type with the scheme https: the server page notes that it is TLS too, and that the
// secure type is the one for https.
LARK_SCREENSHOT("tabulo_login_https_plain_type") {
    auto* dialog = loginShotDialog();
    dialog->lineEdit_scheme->setText("https");
    dialog->comboBox_conn_type->setCurrentText("jsonrpc");
    dialog->show();
    return dialog;
}

// Next to a server whose certificate a company's own authority issued, which this computer does
// not trust: the server page names the authority, in the words of every network failure.
LARK_SCREENSHOT("tabulo_login_next_untrusted_certificate") {
    static tabulo::rpc::testing::RpcTestServer company(tabulo::rpc::testing::RpcTestServer::defaultSeed(),
                                                       tabulo::rpc::testing::RpcTestServer::SignedByTestAuthority{});
    kestro_erp_odoo::network::register_explainer();
    auto* dialog = loginShotDialog();
    dialog->lineEdit_port->setText(QString::number(company.port()));
    dialog->lineEdit_scheme->setText("https");
    dialog->comboBox_conn_type->setCurrentText("secure-jsonrpc");
    dialog->show();
    dialog->pushButton_next->click();
    login_test::settle(*dialog);
    return dialog;
}

LARK_SCREENSHOT("tabulo_login_splash") {
    tabulo::utils_odoo_conn::setLibraryFolder(QString::fromUtf8(LARKSPAN_SOURCE_DIR "/src/tabulo"));
    auto* splash = new tabulo::login::RainbowMan;
    tabulo::utils_odoo_conn::setLibraryFolder(QString());
    if (!splash->hasImage) {
        delete splash;
        throw std::runtime_error("rainbow_man.png was not found");
    }
    return splash;
}
