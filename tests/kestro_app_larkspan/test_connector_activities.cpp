// The product's connector against the Odoo-protocol test server: the Activities command opens
// the search window filtered on the product an activity is about, and nothing for others.
#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <memory>

#include "../tabulo/rpc_test_server.h"
#include "app_support.h"
#include "kestro_app_larkspan/application/application.h"
#include "kestro_app_larkspan/application/connector.h"
#include "kestro_app_larkspan/application/tray_app.h"
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"

using namespace app_testing;

namespace {

// The connector whose search window records what it was asked to show.
class SearchRecordingConnector : public kestro_app_larkspan::LarkspanInterfaceConnector {
public:
    using LarkspanInterfaceConnector::LarkspanInterfaceConnector;
    using LarkspanInterfaceConnector::showSearch;
    // Stands in for the real window: it keeps the model and domain as one two-item array and
    // answers a fixed file and two numbers, so a test can recognise that answer when _activities()
    // hands it back.
    std::tuple<std::string, Value, Value> showSearch(const std::string& model, const Value& domain) override {
        searches.push_back(Value::array({model, domain}));
        return {"/work/bracket.ipt", 31, 21};
    }
    std::vector<Value> searches;
};

// One server is started for the suite, while each test gets its own application and a connector
// logged in to that server.
class ConnectorActivities : public AppTest {
public:
    static void SetUpTestSuite() {
        server_ = std::make_unique<tabulo::rpc::testing::RpcTestServer>(std::string(LARKSPAN_FIXTURES_DIR) +
                                                                         "/kestro_plm_core/form_connector_seed.json");
    }
    static void TearDownTestSuite() { server_.reset(); }

protected:
    void SetUp() override {
        AppTest::SetUp();
        // The server outlives each test, so it is reset before the login; the exact counts of read
        // calls below rely on starting afresh.
        server_->reset();
        server_->setVersion(19);
        kestro_app_larkspan::load_application_packages();
        app_ = kestro_app_larkspan::larkspanClass().make();
        connector_ = std::make_unique<SearchRecordingConnector>(nullptr);
        ASSERT_TRUE(connector_->loginWithUser("admin", "admin", "plm", "127.0.0.1", server_->port(), "http", "jsonrpc"));
    }
    void TearDown() override {
        // The runner is set through a free function, not on the connector, so it would outlast the
        // test; an empty one takes it away.
        kestro_plm_core::odoo_interface::setConnectorDialogRunner({});
        connector_.reset();
        app_.reset();
        AppTest::TearDown();
    }
    // Opens the activity of that row of the list.
    void openRow(int row) {
        // The runner is called later, from inside _activities(), after openRow has returned, hence
        // row is captured by value.
        kestro_plm_core::odoo_interface::setConnectorDialogRunner([row](QDialog& dialog) {
            auto* table = dialog.findChild<QTableWidget*>();
            EXPECT_EQ(dialog.windowTitle(), "Opened Activities");
            table->selectRow(row);
            // click() runs the connected slots before it returns, so result() below already tells
            // how the dialog ended.
            for (auto* button : dialog.findChildren<QPushButton*>())
                if (button->text() == "Open") button->click();
            return dialog.result();
        });
    }

    static inline std::unique_ptr<tabulo::rpc::testing::RpcTestServer> server_;
    std::unique_ptr<kestro_app_larkspan::Larkspan> app_;
    std::unique_ptr<SearchRecordingConnector> connector_;
};

}  // namespace

TEST_F(ConnectorActivities, ActivityOnAProductOpensTheSearchOnItsCode) {
    openRow(0);
    EXPECT_EQ(connector_->_activities(), Value::array({"/work/bracket.ipt", 31, 21})) << "what the search window answered";
    ASSERT_EQ(connector_->searches.size(), 1u);
    // The domain holds one condition, a triple inside an outer array: row 0 leads to the product
    // whose default_code is BR-1.
    EXPECT_EQ(connector_->searches[0], Value::array({"product.product", Value::array({Value::array({"default_code", "=", "BR-1"})})}));
    std::vector<std::string> readModels;
    for (const auto& read : server_->modelCalls("read")) readModels.push_back(read.value("model", ""));
    // Counts how often each model was read, not in which order.
    EXPECT_EQ(std::count(readModels.begin(), readModels.end(), "mail.activity"), 1);
    EXPECT_EQ(std::count(readModels.begin(), readModels.end(), "product.product"), 1);
}

TEST_F(ConnectorActivities, OtherActivitiesAndAClosedListOpenNothing) {
    struct Case {
        const char* what;
        int row;  // -1: the list is closed without opening
    };
    // The three cases share one connector and searches is not cleared between them, so a search
    // opened by an earlier case would fail the later ones too.
    for (const Case& c : {Case{"a document's activity", 1}, Case{"a partner's activity", 2}, Case{"closed", -1}}) {
        if (c.row < 0)
            kestro_plm_core::odoo_interface::setConnectorDialogRunner([](QDialog& dialog) {
                // reject() sets the result to QDialog::Rejected, which is 0.
                dialog.reject();
                return dialog.result();
            });
        else
            openRow(c.row);
        EXPECT_EQ(connector_->_activities(), 0) << c.what;
        EXPECT_TRUE(connector_->searches.empty()) << c.what;
    }
}
