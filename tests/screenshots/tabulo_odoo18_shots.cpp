// The stock forms of a real Odoo 18 server as a user opens them from a list (a double click):
// the product, the product variant, the partner, the bill of materials and the user, in the
// record window at its first size; and the product list with its search view's Filters menu.
// They are served from the recorded answers (the shared folder beside the checkout) by the
// tests' stand-in; without that folder the shots are skipped.
#include <QAction>
#include <algorithm>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QScrollArea>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "screenshot_registry.h"
#include "user_screen.h"
#include "support/odoo_server_process.h"
#include "tabulo/objects/connector.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/theme/apply.h"
#include "tabulo/views/dialog_runner.h"
#include "tabulo/views/form_obj.h"
#include "tabulo/views/parser/search_view.h"
#include "tabulo/views/search_obj.h"
#include "tabulo/views/tree_list_obj.h"

namespace {

bool odoo18ShotRecorded() { return std::filesystem::exists(std::string(LARKSPAN_ODOO18_DIR) + "/views/mrp_bom.json"); }

struct Odoo18ShotServer {
    Odoo18ShotServer()
        : server(std::string(LARKSPAN_SOURCE_DIR) + "/tests/support/odoo18_views_server.py",
                 {"--recorded", LARKSPAN_ODOO18_DIR, "--records",
                  std::string(LARKSPAN_FIXTURES_DIR) + "/tabulo/odoo18_views/records.json", "--host", "127.0.0.1",
                  "--port", "0"}),
          connector(connection) {
        connection.timeouts = tabulo::rpc::Timeouts{10.0, 5.0, 5.0};
        tabulo::rpc::ConnectionValues values{"jsonrpc", "admin", "Lk18-admin", "larkspan18", server.port(), "http",
                                             "127.0.0.1"};
        if (!connection.loginWithUser(values)) throw std::runtime_error("no login to the recorded Odoo 18 answers");
        tabulo::theme::apply(nullptr, true);
    }
    test_servers::OdooServerProcess server;
    tabulo::rpc::RpcConnection connection;
    tabulo::objects::RpcViewConnector connector;
};

Odoo18ShotServer& odoo18ShotServer() {
    static Odoo18ShotServer server;
    return server;
}

void odoo18ShotSettle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The record window a double click on the list's row of `id` opens, as a picture taken at its
// first size on the user's screen.
QWidget* odoo18ShotRecord(const std::string& model, int64_t id) {
    if (!odoo18ShotRecorded()) return nullptr;
    auto& s = odoo18ShotServer();
    std::unique_ptr<tabulo::views::TemplateTreeListView> list(s.connector.initTreeListViewObject(model));
    list->loadIds({id});
    if (!list->table() || list->table()->rowCount() != 1) throw std::runtime_error("the list shows no row to open");
    QPixmap picture;
    tabulo::views::setRecordDialogRunner([&picture](QDialog& dialog) {
        // The window fits itself to the screen's free area; the shots' screen has no task bar,
        // so it is given the height it takes on the user's screen, which has one (its work area
        // less the title bar and frame the window leaves room for).
        constexpr int kFrameAllowance = 60;
        dialog.resize(dialog.width(), std::min(dialog.height(), screenshots::USER_WORK_AREA_HEIGHT - kFrameAllowance));
        dialog.show();
        odoo18ShotSettle(300);
        picture = dialog.grab();
        dialog.hide();
        return int(QDialog::Rejected);
    });
    try {
        list->doubleClickEvent(list->table()->model()->index(0, 0));
    } catch (...) {
        tabulo::views::setRecordDialogRunner({});
        throw;
    }
    tabulo::views::setRecordDialogRunner({});
    if (picture.isNull()) throw std::runtime_error("no record window was shown");
    auto* label = new QLabel;
    label->setPixmap(picture);
    label->resize(picture.size());
    return label;
}

}  // namespace

LARK_SCREENSHOT("tabulo_odoo18_product_template_form") { return odoo18ShotRecord("product.template", 456); }
LARK_SCREENSHOT("tabulo_odoo18_product_product_form") { return odoo18ShotRecord("product.product", 461); }
LARK_SCREENSHOT("tabulo_odoo18_partner_form") { return odoo18ShotRecord("res.partner", 3); }
LARK_SCREENSHOT("tabulo_odoo18_bom_form") { return odoo18ShotRecord("mrp.bom", 36); }

LARK_SCREENSHOT("tabulo_odoo18_user_form") { return odoo18ShotRecord("res.users", 2); }

LARK_SCREENSHOT("tabulo_odoo18_product_list") {
    if (!odoo18ShotRecorded()) return nullptr;
    auto& s = odoo18ShotServer();
    auto* list = s.connector.initTreeListViewObject("product.template", "", false, common::Value::object(), true);
    list->resize(1200, 420);
    list->loadIds({456, 461, 462});
    return list;
}

LARK_SCREENSHOT("tabulo_odoo18_product_filters_menu") {
    if (!odoo18ShotRecorded()) return nullptr;
    auto& s = odoo18ShotServer();
    std::unique_ptr<tabulo::views::TemplateSearchView> view(s.connector.initSearchViewObj("product.template"));
    QMenu* menu = view->searchObj->toolmenu;
    menu->adjustSize();
    const QPixmap picture = menu->grab();
    auto* label = new QLabel;
    label->setPixmap(picture);
    label->resize(picture.size());
    return label;
}
