// The search window against the test server with the search seed: the product search with the
// documents of a selected product in its preview strip, and the bill of materials of that product
// with the documents of a selected row.
#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPixmap>
#include <QTableWidget>
#include <QTreeView>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

#include "kestro_erp_odoo/backend.h"
#include "kestro_plm_core/cad/application_info.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/odoo_interface/gui_elements/search_window.h"
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"
#include "kestrova/ui/window_geometry.h"
#include "odoo_shot_server.h"
#include "screenshot_registry.h"
#include "tabulo/rpc_test_server.h"
#include "tabulo/theme/apply.h"
#include "tabulo/views/parser/tree_list.h"
#include "tabulo/views/tree_list_obj.h"
#include "tabulo/views/tree_tree_obj.h"
#include "vuvidevur/core/registry.h"

namespace {

namespace koi = kestro_plm_core::odoo_interface;

using SearchShotServer = screenshots::OdooShotServer;

SearchShotServer& searchShotServer() {
    static SearchShotServer server("kestro_plm_core/search_seed.json", "search-shots");
    return server;
}

void selectProduct(koi::gui_elements::Search& window, int64_t id) {
    QTableWidget* table = window.component_tree_view->treeObj->tableWidget;
    for (const auto& [row, record] : window.component_tree_view->idLineRel)
        if (record == id) table->selectRow(row);
}

// The window at the size the connector first opens it at, shown, then prepared.
QWidget* searchShot(const std::function<void(koi::gui_elements::Search&)>& prepare) {
    auto& shots = searchShotServer();
    tabulo::theme::apply(nullptr, true);
    auto window = std::make_unique<koi::gui_elements::Search>(*shots.connector);
    window->resize(kestrova::ui::fitToScreen(
        window.get(), QSize(koi::gui_elements::SEARCH_FIRST_WIDTH, koi::gui_elements::SEARCH_FIRST_HEIGHT)));
    window->show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    prepare(*window);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    return window.release();
}

}  // namespace

LARK_SCREENSHOT("core_search_products") {
    return searchShot([](koi::gui_elements::Search& window) { selectProduct(window, 101); });
}

LARK_SCREENSHOT("core_search_bom") {
    return searchShot([](koi::gui_elements::Search& window) {
        selectProduct(window, 101);
        window.bomBntClick();
        QTreeView* tree = window.objBomExpTree->_qTreeView;
        // Opened level by level, as a user opens them.
        std::function<void(const QModelIndex&)> open = [&](const QModelIndex& parent) {
            for (int row = 0; row < tree->model()->rowCount(parent); ++row) {
                const QModelIndex index = tree->model()->index(row, 0, parent);
                tree->expand(index);
                open(index);
            }
        };
        open(QModelIndex());
        tree->selectionModel()->select(tree->model()->index(0, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    });
}

LARK_SCREENSHOT("core_search_documents") {
    return searchShot([](koi::gui_elements::Search& window) { window.docuemntBntClick(); });
}

LARK_SCREENSHOT("core_search_products_none_found") {
    return searchShot([](koi::gui_elements::Search& window) {
        window.setFilter("product.product", common::Value::parse(R"([["id", "=", -1]])"));
    });
}
