// The search window's two structure pages: the bill of materials of the selected products, all
// the way down, and the assemblies they are used in, all the way up. Each shows the structure
// the ERP's product model computes as a filterable tree above a preview strip of the documents
// of the rows selected in it.
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/core_utils.h"
#include "kestro_plm_core/odoo_interface/gui_elements/preview_strip.h"
#include "kestro_plm_core/odoo_interface/gui_elements/search_window.h"
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"
#include "tabulo/views/tree_tree_obj.h"

namespace kestro_plm_core::odoo_interface::gui_elements {

using common::Value;

namespace {

// The server's product model for structures, whatever the configuration names.
constexpr char STRUCTURE_MODEL[] = "product.product";

struct StructurePage {
    int page;
    const char* label;
    const char* method;
};

StructurePage structurePage(bool whereUsed) {
    return whereUsed ? StructurePage{Search::PAGE_WHERE_USED, "Where Used", "getImplodedBom"}
                     : StructurePage{Search::PAGE_BOM, "Search Bom", "getExpodedBom"};
}

}  // namespace

QWidget* Search::explodePageWidget() { return structurePageWidget(false); }
QWidget* Search::whereUsedPageWidget() { return structurePageWidget(true); }

QWidget* Search::structurePageWidget(bool whereUsed) {
    const auto kind = structurePage(whereUsed);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout;
    auto* tree = new tabulo::views::TreeTreeView(_mainConnector->rpc_connector(), STRUCTURE_MODEL,
                                                 kind.method, true);
    (whereUsed ? objWhereUsedTree : objBomExpTree) = tree;
    layout->addWidget(tree);
    auto* strip = new DocumentContainer(*_mainConnector);
    (whereUsed ? where_used_document_area : bom_document_area) = strip;
    strip->clickEvent += decltype(strip->clickEvent)::handler(this, &Search::clickDocumentEvent);
    layout->addWidget(strip);
    page->setLayout(layout);
    return page;
}

void Search::showStructurePage(bool whereUsed) {
    const auto kind = structurePage(whereUsed);
    if (comp_ids.empty()) {
        QMessageBox box(QMessageBox::Warning, QString::fromStdString(cad::_(cad::GLOBAL_CONFIGURATION().applicationName())),
                        QString::fromStdString(cad::_("No Product selected")), QMessageBox::Cancel, this);
        runConnectorDialog(box);
        return;
    }
    openPage(kind.label, kind.page);
    tabulo::views::TreeTreeView* tree = whereUsed ? objWhereUsedTree : objBomExpTree;
    DocumentContainer* strip = whereUsed ? where_used_document_area : bom_document_area;
    if (!tree || !strip) return;
    tree->loadIds(comp_ids);
    // The tree keeps its selection model from one load to the next: it is watched once, so the
    // strip is updated once per change however often the page loads.
    QItemSelectionModel* selection = tree->_qTreeView->selectionModel();
    static constexpr char watched[] = "larkspanStripWatched";
    if (!selection || selection->property(watched).toBool()) return;
    selection->setProperty(watched, true);
    connect(selection, &QItemSelectionModel::selectionChanged, strip, [tree, strip] {
        Value ids = Value::array();
        for (const auto* node : tree->getSelectedNodes()) {
            if (!node || node->id.is_null()) continue;
            if (std::find(ids.begin(), ids.end(), node->id) == ids.end()) ids.push_back(node->id);
        }
        if (!ids.empty()) strip->selectedTemplateComponent(ids);
    });
}

}  // namespace kestro_plm_core::odoo_interface::gui_elements
