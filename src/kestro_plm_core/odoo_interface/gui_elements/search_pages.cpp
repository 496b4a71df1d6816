// The search window's list pages: the product search with its preview strip, this workstation's
// check-outs with theirs, the document search and the recent files, whose rows are chosen by a
// double click and get their hover preview when the pointer first enters them.
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_erp_odoo/calls.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/configuration_template.h"
#include "kestro_plm_core/cad/core_utils.h"
#include "kestro_plm_core/odoo_interface/gui_elements/preview_strip.h"
#include "kestro_plm_core/odoo_interface/gui_elements/search_window.h"
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"
#include "kestro_plm_core/odoo_interface/persistent_tray.h"
#include "kestrova/filesystem/traced_error.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/utils_odoo_conn/inert_text.h"
#include "tabulo/views/parser/tree_list.h"
#include "tabulo/views/tree_list_obj.h"
#include "vuvidevur/core/errors.h"

namespace kestro_plm_core::odoo_interface::gui_elements {

using common::Value;

namespace {

QString tr_(const std::string& text) { return QString::fromStdString(cad::_(text)); }

// An empty selection gives an empty array, not null, so the strip is still handed a list; the ids
// 4 and 7 give [4, 7] in the order they were selected.
Value idList(const std::vector<int64_t>& ids) {
    Value list = Value::array();
    for (const int64_t id : ids) list.push_back(id);
    return list;
}

// Answers null when the view or its tree object is missing; each caller tests for that and then
// leaves its signals unconnected.
QTableWidget* tableOf(tabulo::views::TemplateTreeListView* view) {
    return view && view->treeObj ? view->treeObj->tableWidget : nullptr;
}

// The record id of a row of the page shown, 0 when the row has none.
int64_t rowRecord(const tabulo::views::TemplateTreeListView* view, int row) {
    // Looked up with find because the view is const and a row without a record must not gain an
    // entry. Callers read the 0 as "no record" and ignore the row.
    const auto found = view->idLineRel.find(row);
    return found == view->idLineRel.end() ? 0 : found->second;
}

}  // namespace

// ---- the product search ------------------------------------------------------------------------

QWidget* Search::searchPageWidget() {
    // The page is made without a parent; showPage hands it to the stack, which then owns it.
    // Setting the layout makes the list and the strip children of the page.
    auto* page = new QWidget;
    page->setLayout(_searchPageWidget());
    return page;
}

// Answers a layout that belongs to no widget yet: the caller has to install it on one, as
// searchPageWidget does, for its widgets to get a parent.
QVBoxLayout* Search::_searchPageWidget() {
    auto configT = cad::GLOBAL_CONFIGURATION()._configT();
    auto* pageLayout = new QVBoxLayout;
    pageLayout->setContentsMargins(1, 1, 1, 1);
    pageLayout->setSpacing(1);
    tabulo::TreeListViewArgs args;
    args.viewFilter = true;
    component_tree_view = _mainConnector->initTreeListViewObject(configT->odoo_product_model(), args);
    // The constructor builds this page, so this first load runs before the window is shown.
    component_tree_view->loadForceEmptyIds();
    // A product past its draft opens read-only, as Edit part data shows it: its double click
    // opened the product's form with Ok, which wrote a released product's name into Odoo.
    component_tree_view->recordReadOnly = [this, model = configT->odoo_product_model()](int64_t id) {
        try {
            return _mainConnector->_editFormReadOnly(model, Value::array({id}));
        } catch (const std::exception& error) {
            LK_WARNING("Whether product " + std::to_string(id) + " may be changed: " + error.what());
            return false;
        }
    };

    // The placement decides two things: the direction of the box and which of the two comes first.
    // "right" gives a horizontal box with the list first, "top" a vertical box with the strip
    // first. A value that is none of the four names ends up like "left": horizontal, strip first,
    // and the strip itself vertical.
    const std::string placement = configT->searchComponendDocumentAlignament;
    auto* strip = new DocumentContainer(*_mainConnector, placement);
    // A click on a preview passes the document and product ids straight to clickDocumentEvent,
    // which stores them and closes the window.
    strip->clickEvent += decltype(strip->clickEvent)::handler(this, &Search::clickDocumentEvent);
    const bool stacked = placement == "bottom" || placement == "top";
    QBoxLayout* content = stacked ? static_cast<QBoxLayout*>(new QVBoxLayout) : new QHBoxLayout;
    content->setContentsMargins(1, 1, 1, 1);
    content->setSpacing(1);
    auto* stripLayout = new QHBoxLayout;
    stripLayout->setSpacing(1);
    stripLayout->addWidget(strip);
    if (placement == "bottom" || placement == "right") {
        content->addWidget(component_tree_view);
        content->addLayout(stripLayout);
    } else {
        content->addLayout(stripLayout);
        content->addWidget(component_tree_view);
    }
    pageLayout->addLayout(content);

    // comp_ids is what printSelectedDocuments reads, so it has to follow each change of the
    // selection. An emptied selection empties it too, and the strip is then filled from an empty
    // list.
    if (QTableWidget* table = tableOf(component_tree_view))
        connect(table, &QTableWidget::itemSelectionChanged, this, [this, strip] {
            comp_ids = component_tree_view->getSelectedIds();
            strip->selectedComponent(idList(comp_ids));
        });
    return pageLayout;
}

// ---- this workstation's check-outs -------------------------------------------------------------

QWidget* Search::checkOutPageWidget() {
    auto& configuration = cad::GLOBAL_CONFIGURATION();
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout;
    // The three conditions have to hold together, as an ERP domain joins its terms with "and" by
    // default. User, host and path are read once, when the page is built, and the member keeps the
    // domain that was used.
    checkOutFilter = Value::array({Value::array({"userid", "=", _mainConnector->activedbConnection().userId()}),
                                   Value::array({"hostname", "=", kestro_erp_odoo::host_name()}),
                                   Value::array({"hostpws", "=", configuration.current_pws_path()})});
    tabulo::TreeListViewArgs args;
    args.viewFilter = true;
    args.default_filter = checkOutFilter;
    checkOutView = _mainConnector->initTreeListViewObject(configuration._configT()->odoo_checkout(), args);
    layout->addWidget(checkOutView);
    // No alignment is given, so the strip takes the default "bottom" and is horizontal, which
    // suits its place under the list.
    auto* strip = new DocumentContainer(*_mainConnector);
    strip->clickEvent += decltype(strip->clickEvent)::handler(this, &Search::clickDocumentEvent);
    layout->addWidget(strip);
    // Only the strip follows this selection. comp_ids is left alone, so the print button still
    // works on the products selected on the search page.
    if (QTableWidget* table = tableOf(checkOutView))
        connect(table, &QTableWidget::itemSelectionChanged, this, [this, strip] {
            strip->selectedCheckOut(idList(checkOutView->getSelectedIds()));
        });
    page->setLayout(layout);
    return page;
}

// The page is opened first because its builder is what sets checkOutView. The list is loaded on
// each visit, not just the first, so check-outs made in between show up.
void Search::showCheckOutPage() {
    openPage("Search CheckOut", PAGE_CHECKOUT);
    if (checkOutView) checkOutView->loadForceEmptyIds();
}

// ---- the document search ---------------------------------------------------------------------

QWidget* Search::documentPageWidget() {
    // The member is passed by reference and filled by documentListPage; the domain limits the list
    // to attachments with is_plm set.
    return documentListPage(document_tree_view, true, Value::array({Value::array({"is_plm", "=", true})}));
}

// Shared by the document search and the recent files. `list` is a reference to the window's
// pointer, so the member is set before the page is returned and showDocumentPage or showRecentPage
// can load it right after openPage.
QWidget* Search::documentListPage(tabulo::views::TemplateTreeListView*& list, bool viewFilter,
                                  const Value& defaultFilter) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout;
    tabulo::TreeListViewArgs args;
    args.viewName = DOCUMENT_LIST_VIEW;
    args.viewFilter = viewFilter;
    args.default_filter = defaultFilter;
    list = _mainConnector->initTreeListViewObject(cad::GLOBAL_CONFIGURATION()._configT()->odoo_document_model(), args);
    // Has to follow the assignment above: the handlers capture the pointer's value, not the
    // reference.
    _openOnDoubleClick(list);
    layout->addWidget(list);
    page->setLayout(layout);
    return page;
}

void Search::showDocumentPage() {
    openPage("Search Document", PAGE_DOCUMENT);
    if (document_tree_view) document_tree_view->loadForceEmptyIds();
}

// ---- the recent files --------------------------------------------------------------------------

QWidget* Search::recentPageWidget() { return documentListPage(recent_tree_view, false, Value::array()); }

// The ids are asked for after the page is open, so a failure has to lead back to the product
// search. The ERP error is caught here and does not reach the boundary around this method; other
// errors pass through to runGuarded.
void Search::showRecentPage() {
    openPage("Recent Files", PAGE_RECENT);
    Value ids;
    try {
        ids = _mainConnector->getRecentDocumentIds(cad::GLOBAL_CONFIGURATION().recentDocumentsLimit);
    } catch (const vuvidevur::core::ErpError& error) {
        showWindowsWarningMessage(this, tr_("Recent Files"), QString::fromStdString(error.what()));
        returnMainClick();
        return;
    }
    if (!recent_tree_view) return;
    std::vector<int64_t> wanted;
    // An answer that is no array counts as empty, and entries that are not integers are dropped:
    // [12, "x", 7] becomes 12, 7. The order is kept, since it carries which file is most recent.
    for (const auto& id : ids.is_array() ? ids : Value::array())
        if (id.is_number_integer()) wanted.push_back(id.get<int64_t>());
    recent_tree_view->loadIds(wanted, true);
}

// ---- the document lists' double click and hover previews ---------------------------------------

void Search::_openOnDoubleClick(tabulo::views::TemplateTreeListView* tree_view) {
    QTableWidget* table = tableOf(tree_view);
    if (!table) return;
    // Null for receiver and method drops every connection to this signal, whoever made it. Without
    // this, a handler connected earlier would run on the same double click as the choice below.
    QObject::disconnect(table, &QTableWidget::doubleClicked, nullptr, nullptr);
    connect(table, &QTableWidget::doubleClicked, this, [this, tree_view](const QModelIndex& index) {
        // The record is looked up at the time of the click, because the rows stand for other
        // records once the list shows another page. The product is passed as null, as these lists
        // know only the document.
        const int64_t id = rowRecord(tree_view, index.row());
        if (id) clickDocumentEvent(id, Value(nullptr));
    });
    _documentTooltips(tree_view);
}

void Search::_documentTooltips(tabulo::views::TemplateTreeListView* tree_view) {
    QTableWidget* table = tableOf(tree_view);
    if (!table) return;
    tooltips[tree_view];  // the list's cache, empty
    // Qt emits cellEntered only while the table has mouse tracking on.
    connect(table, &QTableWidget::cellEntered, this, [this, tree_view, table](int row, int) {
        const int64_t id = rowRecord(tree_view, row);
        if (!id) return;
        // Cached by document id and not by row, so a preview stays right when the list is reloaded
        // or reordered.
        auto& cache = tooltips[tree_view];
        auto cached = cache.find(id);
        if (cached == cache.end()) {
            std::string html;
            try {
                html = _mainConnector->getDocumentTooltip(id);
            } catch (const std::exception& error) {
                LK_ERROR("the preview tooltip of " + std::to_string(id) + ": " +
                         kestrova::filesystem::exceptionRepr(error));
                // A failed fetch is stored as an empty preview: the ERP is not asked again for
                // this document while the window lives, and the error does not leave the slot.
                html.clear();
            }
            cached = cache.emplace(id, std::move(html)).first;
        }
        // The server's markup, shown by the tooltip: it loads nothing it names.
        const QString text = tabulo::utils_odoo_conn::inertMarkup(cached->second);
        // The text goes on all cells of the row, so the preview shows in whichever column the
        // pointer rests. Cells without an item are passed over.
        for (int column = 0; column < table->columnCount(); ++column) {
            QTableWidgetItem* item = table->item(row, column);
            if (item && item->toolTip() != text) item->setToolTip(text);
        }
    });
}

}  // namespace kestro_plm_core::odoo_interface::gui_elements
