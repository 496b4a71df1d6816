/*
 * Takes a test from a running server to an open form: login() makes the connection and then the
 * connector, and openForm() reads the definition through the first and hands the second to the
 * view. SetUp makes neither, so login() has to come before openForm(), which dereferences the
 * connection. Error popups and button questions, which would otherwise wait for a user, become
 * recorded texts and a preset answer.
 */
#pragma once
// The base of the form view tests: the test server with the view seed (one per test process,
// reset before each test), a logged-in connection, a connector over it and the product form.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QTextEdit>
#include <memory>
#include <string>
#include <vector>

#include "common/logging.h"
#include "rpc_test_server.h"
#include "tabulo/objects/connector.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "tabulo/views/form_obj.h"
#include "tabulo/views/view_definition.h"
#include "test_support.h"

namespace tabulo_test {

// A connector that answers button questions from a script.
class ScriptedConnector : public tabulo::objects::RpcViewConnector {
public:
    using RpcViewConnector::RpcViewConnector;
    bool confirm(QWidget*, const QString& text) override {
        questions.push_back(text.toStdString());
        return answer;
    }
    // Set it before the action under test; it answers every question until changed, and refused
    // questions are recorded too.
    bool answer = true;
    std::vector<std::string> questions;
};

class FormServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        app();
        if (!server_)
            server_ = new tabulo::rpc::testing::RpcTestServer(std::string(LARKSPAN_SOURCE_DIR) +
                                                              "/sim/odoo/seeds/erp_views.json");
    }
    // Runs after the last test of each suite. The pointer must become null, because the next
    // suite's set-up starts a server only when it finds none.
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        server().reset();
        popups.clear();
        // Replaces showing the popup by recording "short message|details"; a missing field gives
        // an empty part, so the bar is present in every entry.
        tabulo::utils_odoo_conn::setPopupPresenter([this](tabulo::utils_odoo_conn::AdvancedErrorPopUP& popup) {
            popups.push_back(popup._messageShortError ? popup._messageShortError->text().toStdString() : std::string());
            popups.back() += "|" + (popup.lineEdit ? popup.lineEdit->toPlainText().toStdString() : std::string());
        });
    }
    // The presenter captures this fixture, so it must be removed before the object goes, or a
    // later popup would write into a destroyed vector.
    void TearDown() override {
        tabulo::utils_odoo_conn::setPopupPresenter({});
        tabulo::views::setTranslationDialogRunner({});
    }
    static tabulo::rpc::testing::RpcTestServer& server() { return *server_; }

    void login(int version = 18, const std::string& user = "admin", const std::string& password = "s3cret-admin") {
        server().setVersion(version);
        connection = std::make_unique<tabulo::rpc::RpcConnection>();
        connection->timeouts = tabulo::rpc::Timeouts{10.0, 5.0, 5.0};
        tabulo::rpc::ConnectionValues values{"jsonrpc", user, password, "larkspan", server().port(), "http", "127.0.0.1"};
        // Throwing ends the test at once, before a connector is built on a connection without a
        // session.
        if (!connection->loginWithUser(values)) throw std::runtime_error("test login failed");
        connector = std::make_unique<ScriptedConnector>(*connection);
    }
    std::unique_ptr<tabulo::views::TemplateFormView> openForm(const std::string& model = "product.product",
                                                              const common::Value& useHeader = true,
                                                              bool useChatter = true) {
        auto view = tabulo::views::fetchViewDefinition(*connection, model, "form", false, useHeader, useChatter);
        // The caller owns the view, but the connector stays with the fixture, so the view has to
        // be destroyed before the fixture is.
        return std::unique_ptr<tabulo::views::TemplateFormView>(tabulo::views::TemplateFormView::create(view, connector.get()));
    }
    // The model calls of one method, as the server logged them.
    std::vector<common::Value> calls(const std::string& method) { return server().modelCalls(method); }

    // Declared before the connector, which is built on it: members are destroyed in reverse order,
    // so the connector goes first.
    std::unique_ptr<tabulo::rpc::RpcConnection> connection;
    std::unique_ptr<ScriptedConnector> connector;
    std::vector<std::string> popups;

private:
    static inline tabulo::rpc::testing::RpcTestServer* server_ = nullptr;
};

}  // namespace tabulo_test
