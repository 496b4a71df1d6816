#pragma once
// The search window: the modal dialog through which a user finds a product or a document in the
// ERP and picks one document. A bar of seven picture buttons (each with its own key) sits over a
// stack of six pages, each built the first time it is shown: the product search (the page the
// window opens on), this workstation's check-outs, the bill of materials down and up, the
// document search and the recent files. A click on a document preview, or a double click on a
// row of the document or recent-files list, stores the choice and closes the window; the caller
// reads `selected_document_id` and `selected_component_id` afterwards. The print button merges
// the printouts of the selected products' documents into one PDF and opens it.
//
//   Search search(connector);
//   search.setFilter("product.product", domain);   // optional
//   runConnectorDialog(search);
//   if (truthy(search.selected_document_id)) ...
#include <QDialog>
#include <QSize>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/value.h"

class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QLayout;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tabulo::views {
class TemplateTreeListView;
class TreeTreeView;
}  // namespace tabulo::views
namespace kestro_plm_core::odoo_interface {
class OdooInterfaceConnector;
}

namespace kestro_plm_core::odoo_interface::gui_elements {

class DocumentContainer;

// The size the window first opens at, made no larger than a share of the screen: its lists'
// columns read whole. Later openings come back at the size the user left.
inline constexpr int SEARCH_FIRST_WIDTH = 1000;
inline constexpr int SEARCH_FIRST_HEIGHT = 660;

class Search : public QDialog {
    Q_OBJECT
public:
    // The pages; each is also its position in the stack.
    static constexpr int PAGE_SEARCH = 0;
    static constexpr int PAGE_CHECKOUT = 1;
    static constexpr int PAGE_BOM = 2;
    static constexpr int PAGE_WHERE_USED = 3;
    static constexpr int PAGE_DOCUMENT = 4;
    static constexpr int PAGE_RECENT = 5;
    // The ERP document list of the document and recent-files pages.
    static inline const char* const DOCUMENT_LIST_VIEW = "plm.ir.attachment.list";

    // Builds the window on the product search page, whose list is loaded at once; an error
    // while that page is built reaches the caller.
    explicit Search(OdooInterfaceConnector& mainConnector);
    ~Search() override;

    // Shows the page of the ERP model (the product or the document model) with its list
    // searched by `filter_rule`, an ERP domain. Throws std::invalid_argument
    // "Filter Object [<model>] not supported" for any other model.
    void setFilter(const std::string& filter_object, const common::Value& filter_rule);
    // Shows a page, building it first when it never was. A builder that fails leaves its
    // page empty for good and its error reaches the caller.
    void showPage(int index);
    // Hides the five page buttons (not the back button, not the print button).
    void hideAll();
    // Back to the product search: its title, its page, the page buttons shown, back hidden.
    void returnMainClick();
    // Shows `text` on the status line under the pages (the line is hidden while it has none).
    void setNote(const std::string& text);
    // Stores the choice (as given) and closes the window.
    void clickDocumentEvent(common::Value document_id, common::Value product_product_id);
    // The navigation bar with its label and seven buttons.
    QHBoxLayout* navigationWidget();
    // One navigation button: its letter until its picture is found, its key in its tooltip.
    QPushButton* addButton(QLayout* layout, QSize size, const QString& text, const QString& tooltip,
                           std::function<void()> call, const std::string& icon = "",
                           const std::string& shortcut = "");

    // The handlers of the page buttons and of the print button. An ERP error inside is shown
    // once with the window as parent and ends the handler.
    void checkOutBntClick();
    void docuemntBntClick();
    void recentBntClick();
    void bomBntClick();
    void whereUsedBntClick();
    void prntBntClick();

    // The page builders, each answering a new widget.
    QWidget* searchPageWidget();
    QVBoxLayout* _searchPageWidget();
    QWidget* checkOutPageWidget();
    QWidget* explodePageWidget();
    QWidget* whereUsedPageWidget();
    QWidget* documentPageWidget();
    QWidget* recentPageWidget();
    // A document list: its double click chooses the row's document; its hover previews.
    void _openOnDoubleClick(tabulo::views::TemplateTreeListView* tree_view);
    void _documentTooltips(tabulo::views::TemplateTreeListView* tree_view);

    // ---- the answer
    common::Value selected_document_id = 0;
    common::Value selected_component_id = 0;

    // ---- the frame
    OdooInterfaceConnector* _mainConnector;
    std::vector<int64_t> comp_ids;
    QStackedWidget* stackedWidget = nullptr;
    std::map<int, std::function<QWidget*()>> _page_builders;
    QVBoxLayout* mainLayout = nullptr;
    QLabel* _navigationLable = nullptr;
    QLabel* noteLine = nullptr;
    QSize _allObtionsBntSize{40, 40};
    QPushButton* returnMain = nullptr;
    QPushButton* bomBnt = nullptr;
    QPushButton* whereUsedBnt = nullptr;
    QPushButton* checkOutBnt = nullptr;
    QPushButton* bntDocument = nullptr;
    QPushButton* recentBnt = nullptr;
    QPushButton* prntBnt = nullptr;

    // ---- the pages
    tabulo::views::TemplateTreeListView* component_tree_view = nullptr;
    tabulo::views::TemplateTreeListView* checkOutView = nullptr;
    tabulo::views::TemplateTreeListView* document_tree_view = nullptr;
    tabulo::views::TemplateTreeListView* recent_tree_view = nullptr;
    common::Value checkOutFilter = common::Value::array();
    tabulo::views::TreeTreeView* objBomExpTree = nullptr;
    tabulo::views::TreeTreeView* objWhereUsedTree = nullptr;
    DocumentContainer* bom_document_area = nullptr;
    DocumentContainer* where_used_document_area = nullptr;
    // The hover previews each document list holds: document id to its HTML ("" for none).
    std::map<const tabulo::views::TemplateTreeListView*, std::map<int64_t, std::string>> tooltips;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // What a page button does first: the page's title, the page (built when it never was),
    // the page buttons hidden and the back button shown.
    void openPage(const std::string& title, int index);
    // The handlers' work, without the ERP error boundary.
    void showCheckOutPage();
    void showDocumentPage();
    void showRecentPage();
    // The bill of materials (`whereUsed` false) or the where-used page of the selected products.
    void showStructurePage(bool whereUsed);
    QWidget* structurePageWidget(bool whereUsed);
    // A page holding a document list (the ERP's document list view) stored in `list`, whose
    // double click chooses a document.
    QWidget* documentListPage(tabulo::views::TemplateTreeListView*& list, bool viewFilter,
                              const common::Value& defaultFilter);
    void printSelectedDocuments();
    // Runs a button's handler; an error that is not the ERP's is shown instead of leaving the
    // event loop.
    void runGuarded(const std::function<void()>& handler);
};

// How the print opens the merged PDF: the platform's default program, else the program "open".
// Tests hand in their own; an empty function restores the default.
void setPrintedFileOpener(std::function<void(const std::string& path)> opener);
// Runs a program with its arguments, waits for it and answers its exit status (-1 when it could
// not be started).
using ProgramRunner = std::function<int(const std::string& program, const std::vector<std::string>& arguments)>;
// The default: the shell's default program; when that fails (logged as a warning), the program
// "open" with the path, through `run` (none: QProcess), waited for; a non-zero exit counts as a
// failure, logged as an error. Never throws.
void openPrintedFile(const std::string& path, const ProgramRunner& run = {});

}  // namespace kestro_plm_core::odoo_interface::gui_elements
