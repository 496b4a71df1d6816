// Buttons of type "action" on Odoo's own forms (the README's server, its recorded bill and
// template forms of Odoo 18 and 19): the button names an action by its id, which the client
// reads and opens as Odoo's own client does, never a method it calls on the record.
#include <QDialog>
#include <QLabel>
#include <QTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include "rpc_test_server.h"
#include "tabulo/objects/button.h"
#include "tabulo/objects/connector.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "tabulo/views/dialog_runner.h"
#include "tabulo/views/form_obj.h"
#include "tabulo/views/tree_list_obj.h"
#include "tabulo/views/view_definition.h"
#include "tabulo/views/window_action.h"
#include "test_support.h"

namespace tabulo_test {
namespace {

using common::Value;
using tabulo::rpc::testing::RpcTestServer;
using tabulo::views::TemplateFormView;

// One version's recorded forms: the id its bill form's "BoM Overview" names, and the id its
// template form's bills of materials button names.
struct VersionCase {
    int version;
    std::string overview, templateBoms;
};

class ActionButtons : public ::testing::TestWithParam<VersionCase> {
protected:
    static void SetUpTestSuite() {
        app();
        server_ = new RpcTestServer(std::string(LARKSPAN_SOURCE_DIR) + "/sim/odoo/seeds/plm_server.json");
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        server_->reset();
        server_->setVersion(GetParam().version);
        connection = std::make_unique<tabulo::rpc::RpcConnection>();
        connection->timeouts = tabulo::rpc::Timeouts{10.0, 5.0, 5.0};
        tabulo::rpc::ConnectionValues values{"jsonrpc", "admin", "admin", "plm", server_->port(), "http", "127.0.0.1"};
        ASSERT_TRUE(connection->loginWithUser(values));
        connector = std::make_unique<tabulo::objects::RpcViewConnector>(*connection);
        tabulo::utils_odoo_conn::setPopupPresenter([this](tabulo::utils_odoo_conn::AdvancedErrorPopUP& popup) {
            popups.push_back(popup._messageShortError ? popup._messageShortError->text().toStdString() : "");
            popups.back() += "|" + (popup.lineEdit ? popup.lineEdit->toPlainText().toStdString() : std::string());
        });
        // The bracket's bill (template 20) and another product's, which its template's button
        // must not list.
        bill = connection->callCustomMethod("mrp.bom", "create", Value::array({{{"product_tmpl_id", 20}}}));
        const Value other = connection->callCustomMethod("product.product", "create", Value::array({{{"name", "Plate"}}}));
        const Value plate = connection->read("product.product", Value::array({"product_tmpl_id"}), Value::array({other}));
        connection->callCustomMethod("mrp.bom", "create",
                                     Value::array({{{"product_tmpl_id", plate.at(0).at("product_tmpl_id").at(0)}}}));
        server_->clearLog();
    }
    void TearDown() override {
        tabulo::utils_odoo_conn::setPopupPresenter({});
        tabulo::views::setRecordDialogRunner({});
    }
    std::unique_ptr<TemplateFormView> form(const std::string& model, int64_t id) {
        auto view = tabulo::views::fetchViewDefinition(*connection, model, "form", false, true, false);
        std::unique_ptr<TemplateFormView> shown(TemplateFormView::create(view, connector.get()));
        shown->loadIds(id);
        return shown;
    }

    static RpcTestServer* server_;
    std::unique_ptr<tabulo::rpc::RpcConnection> connection;
    std::unique_ptr<tabulo::objects::RpcViewConnector> connector;
    std::vector<std::string> popups;
    Value bill;
};

RpcTestServer* ActionButtons::server_ = nullptr;

// The bill's "BoM Overview" is a client action, a page of Odoo's web client: the click calls
// no method of the bill (Odoo refused "mrp.bom.329" as one) and says the page is not shown here.
TEST_P(ActionButtons, AClientActionIsSaidToBeAWebPageAndNoMethodIsCalled) {
    const auto shown = form("mrp.bom", bill.get<int64_t>());
    auto* overview = shown->buttons.getFieldObj(GetParam().overview);
    ASSERT_NE(overview, nullptr) << "the bill form has no BoM Overview button";
    int dialogs = 0;
    tabulo::views::setRecordDialogRunner([&](QDialog&) { return ++dialogs, int(QDialog::Rejected); });
    overview->buttonObj->click();
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(server_->modelCalls(GetParam().overview).empty()) << "the action's id was called as a method";
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].find("\u201cBoM Overview\u201d opens a page of Odoo's web client, which Larkspan does not show"),
              std::string::npos) << popups[0];
    EXPECT_EQ(popups[0].find("does not exist"), std::string::npos) << popups[0];
}

// The template's bills of materials are a window action: its list opens on the template's own
// bills (the action's context names the template the search starts on), not on every bill.
TEST_P(ActionButtons, AWindowActionOpensItsListOfTheRecordsOwn) {
    const auto shown = form("product.template", 20);
    auto* boms = shown->buttons.getFieldObj(GetParam().templateBoms);
    ASSERT_NE(boms, nullptr) << "the template form has no bills of materials button";
    std::string title, model;
    std::vector<int64_t> listed;
    tabulo::views::setRecordDialogRunner([&](QDialog& dialog) {
        title = dialog.windowTitle().toStdString();
        if (auto* list = dialog.findChild<tabulo::views::TemplateTreeListView*>()) {
            model = list->model();
            for (const auto& [id, record] : list->idValsRel) listed.push_back(id);
        }
        return int(QDialog::Rejected);
    });
    boms->buttonObj->click();
    EXPECT_TRUE(popups.empty()) << popups.front();
    EXPECT_EQ(title, "Bill of Materials");
    EXPECT_EQ(model, "mrp.bom");
    EXPECT_EQ(listed, std::vector<int64_t>({bill.get<int64_t>()}));
}

// What the action read answers for names that are no action the server holds: an empty kind,
// which the button says it cannot show; a wizard's window (a form of a new record) likewise.
TEST_P(ActionButtons, NamesOfNoActionAnswerAnEmptyKind) {
    for (const std::string name : {"", "mrp.action_report_mrp_bom", "987654", "99999999999999999999"})
        EXPECT_EQ(tabulo::views::readButtonAction(*connection, name, bill).value("type", std::string("?")), "") << name;
    const Value overview = tabulo::views::readButtonAction(*connection, GetParam().overview, bill);
    EXPECT_EQ(overview["type"], "ir.actions.client");
    EXPECT_FALSE(tabulo::views::isWindowAction(overview));
}

INSTANTIATE_TEST_SUITE_P(Versions, ActionButtons,
                         ::testing::Values(VersionCase{18, "326", "328"}, VersionCase{19, "329", "331"}),
                         [](const auto& info) { return "Odoo" + std::to_string(info.param.version); });

}  // namespace
}  // namespace tabulo_test
