// The view library's lists and relational widgets against the test server: the partner list with
// its search view, a many-to-one with its proposals, the product's chatter, the structure tree
// and the advanced filter.
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QPixmap>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <stdexcept>

#include "screenshot_registry.h"
#include "tabulo/objects/connector.h"
#include "tabulo/objects/many2one/many2one.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/rpc_test_server.h"
#include "tabulo/theme/apply.h"
#include "tabulo/views/advanced_filter.h"
#include "tabulo/views/dialog_runner.h"
#include "user_screen.h"
#include "tabulo/widgets/record_picker.h"
#include "tabulo/views/form_obj.h"
#include "tabulo/views/parser/search_view.h"
#include "tabulo/views/search_obj.h"
#include "tabulo/views/tree_list_obj.h"
#include "tabulo/views/tree_tree_obj.h"

namespace {

struct ListShotServer {
    ListShotServer() : server(std::string(LARKSPAN_SOURCE_DIR) + "/sim/odoo/seeds/erp_views.json"), connector(connection) {
        server.setVersion(18);
        connection.timeouts = tabulo::rpc::Timeouts{10.0, 5.0, 5.0};
        tabulo::rpc::ConnectionValues values{"jsonrpc", "admin", "s3cret-admin", "larkspan", server.port(), "http",
                                             "127.0.0.1"};
        if (!connection.loginWithUser(values)) throw std::runtime_error("no login to the test server");
        tabulo::theme::apply(nullptr, true);
    }
    tabulo::rpc::testing::RpcTestServer server;
    tabulo::rpc::RpcConnection connection;
    tabulo::objects::RpcViewConnector connector;
};

ListShotServer& listShotServer() {
    static ListShotServer server;
    return server;
}

// The first record dialog `open` runs, as a picture taken at its first size.
QWidget* listShotDialog(const std::function<void()>& open) {
    QPixmap picture;
    tabulo::views::setRecordDialogRunner([&picture](QDialog& dialog) {
        if (picture.isNull()) {
            dialog.show();
            for (int i = 0; i < 5; ++i) QApplication::processEvents();
            picture = dialog.grab();
            dialog.hide();
        }
        return int(QDialog::Rejected);
    });
    try {
        open();
    } catch (...) {
        tabulo::views::setRecordDialogRunner({});
        throw;
    }
    tabulo::views::setRecordDialogRunner({});
    if (picture.isNull()) throw std::runtime_error("no dialog was shown");
    auto* label = new QLabel;
    label->setPixmap(picture);
    label->resize(picture.size());
    return label;
}

void listShotSettle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

LARK_SCREENSHOT("tabulo_partner_list_with_search") {
    auto& s = listShotServer();
    auto* list = s.connector.initTreeListViewObject("res.partner", "", false, common::Value::object(), true);
    list->resize(1000, 600);
    list->show();
    list->loadForceEmptyIds();
    auto* search = list->searchObj->searchObj.get();
    search->advancedFilter();
    for (QAction* action : search->toolmenu->actions())
        if (action->text() == "Companies") action->setChecked(true);
    listShotSettle(600);
    return list;
}

LARK_SCREENSHOT("tabulo_many2one_proposals") {
    auto& s = listShotServer();
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    auto form = tabulo::views::TemplateFormView::create(
        tabulo::views::fetchViewDefinition(s.connection, "res.partner", "form", false, true, false), &s.connector);
    form->loadIds(205);
    auto* field = qobject_cast<tabulo::objects::Many2one*>(form->fields.getFieldObj("parent_id"));
    field->setParent(panel);
    field->show();
    layout->addWidget(field);
    field->lineEdit()->setText("Works");
    field->_search();
    auto* proposals = new QListView;
    proposals->setModel(field->completerModel());
    proposals->setFixedHeight(120);
    layout->addWidget(proposals);
    layout->addStretch(1);
    panel->resize(520, 220);
    delete form;
    return panel;
}

LARK_SCREENSHOT("tabulo_product_chatter") {
    auto& s = listShotServer();
    auto* form = tabulo::views::TemplateFormView::create(
        tabulo::views::fetchViewDefinition(s.connection, "product.product", "form", false, true, true), &s.connector);
    form->loadIds(7);
    form->showChatter();
    // As a record dialog shows a form: in a scroll area, here scrolled down to the chatter.
    QScrollArea* area = tabulo::views::recordScrollArea(form);
    area->resize(960, 660);
    area->show();
    QApplication::processEvents();
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    return area;
}

LARK_SCREENSHOT("tabulo_partner_form") {
    auto& s = listShotServer();
    auto* form = tabulo::views::TemplateFormView::create(
        tabulo::views::fetchViewDefinition(s.connection, "res.partner", "form", false, true, false), &s.connector);
    form->loadIds(205);
    // As a record dialog shows a form: scrolling inside a window that fits the screen.
    QScrollArea* area = tabulo::views::recordScrollArea(form);
    area->resize(900, 660);
    return area;
}

LARK_SCREENSHOT("tabulo_structure_tree") {
    auto& s = listShotServer();
    auto* tree = new tabulo::views::TreeTreeView(s.connection, "product.product", "getExpodedBom", true);
    tree->loadIds({7, 8});
    tree->_filterEdit->setText("hinge");
    tree->resize(700, 320);
    return tree;
}

LARK_SCREENSHOT("tabulo_advanced_filter") {
    auto& s = listShotServer();
    auto* dialog = new tabulo::views::AdvancedFilterDialog(s.connection.fieldsGet("res.partner"), &s.connector);
    dialog->customFiltersAdded[0]->combo->setCurrentText("City");
    dialog->customFiltersAdded[0]->mainLineEditWidget->setText("Leeds");
    dialog->acceptDialOr();
    return dialog;
}

// The many-to-one's "Create and Edit..." dialog: an empty contact form of the related model.
LARK_SCREENSHOT("tabulo_many2one_create_dialog") {
    auto& s = listShotServer();
    auto form = std::unique_ptr<tabulo::views::TemplateFormView>(tabulo::views::TemplateFormView::create(
        tabulo::views::fetchViewDefinition(s.connection, "res.partner", "form", false, true, false), &s.connector));
    form->loadIds(205);
    auto* field = qobject_cast<tabulo::objects::Many2one*>(form->fields.getFieldObj("parent_id"));
    return listShotDialog([field] { field->_createAndEdit(); });
}

// The record picker of "Search More...": the partners with the search view.
LARK_SCREENSHOT("tabulo_record_picker") {
    auto& s = listShotServer();
    return listShotDialog([&s] {
        tabulo::widgets::pickRecords(&s.connector, "res.partner", common::Value::array(), false,
                                     "Search: Related Company");
    });
}

// A bill of materials in the record window, at its first size, built as the list's double click
// builds it: the form whole inside the window, its product and its lines' table included, on the
// README's server, with Odoo 19's own form of a bill.
LARK_SCREENSHOT("tabulo_bom_record_window") {
    static tabulo::rpc::testing::RpcTestServer server(std::string(LARKSPAN_SOURCE_DIR) + "/sim/odoo/seeds/plm_server.json");
    static tabulo::rpc::RpcConnection connection;
    static tabulo::objects::RpcViewConnector connector(connection);
    if (!connection.userLogged()) {
        connection.timeouts = tabulo::rpc::Timeouts{10.0, 5.0, 5.0};
        tabulo::rpc::ConnectionValues values{"jsonrpc", "admin", "admin", "plm", server.port(), "http", "127.0.0.1"};
        if (!connection.loginWithUser(values)) throw std::runtime_error("no login to the README's server");
    }
    // The seeded bracket's bill, of two plates, as a save makes it.
    static const common::Value bom = [] {
        const common::Value made = connection.create(
            "mrp.bom", {{"product_id", 21}, {"product_tmpl_id", 20}, {"product_qty", 1.0}, {"type", "normal"}});
        connection.create("mrp.bom.line", {{"bom_id", made}, {"product_id", 22}, {"product_qty", 2.0}});
        return made;
    }();
    if (!bom.is_number_integer()) throw std::runtime_error("the test server made no bill of materials");
    auto* dialog = new QDialog;
    auto* layout = new QVBoxLayout(dialog);
    auto* form = connector.initFormViewObj("mrp.bom");
    form->loadIds(bom.get<int64_t>());
    layout->addWidget(tabulo::views::recordScrollArea(form));
    auto buttons = tabulo::views::recordDialogButtons(*dialog);
    layout->addLayout(std::get<0>(buttons));
    dialog->adjustSize();
    tabulo::views::fitRecordDialog(*dialog, 1000, 750);
    dialog->resize(dialog->width(), std::min(dialog->height(), screenshots::USER_WORK_AREA_HEIGHT - 60));
    return dialog;
}
