// The search window against the Odoo-protocol test server: the frame (pages built on first
// use, navigation, keys, the filter), the list pages, the structure pages, the preview strips
// with their hover previews and the print of the selected products' printouts.
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPalette>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/configuration_template.h"
#include "kestro_plm_core/odoo_interface/gui_elements/print_documents.h"
#include "kestrova/filesystem/folders.h"
#include "kestrova/filesystem/pdf_document.h"
#include "kestrova/filesystem/platform_shell.h"
#include "kestrova/filesystem/resources.h"
#include "search_support.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/views/tree_tree_obj.h"

namespace kestro_plm_core::testing::search_testing {
namespace {

namespace fs = std::filesystem;

bool shown(QWidget* widget) { return !widget->isHidden(); }

// A key press that no child widget took, as the window receives it.
void pressKey(QWidget& window, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&window, &press);
}

void enter(QWidget* widget) {
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(widget, &event);
}

// The ids of the rows a structure tree shows, depth first.
std::vector<int64_t> treeIds(tabulo::views::TreeTreeView* tree, const QModelIndex& parent = {}) {
    std::vector<int64_t> ids;
    auto* model = tree->_qTreeView->model();
    for (int row = 0; model && row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        const QModelIndex source = tree->sourceIndex(index);
        auto* data = static_cast<const tabulo::views::TreeTreeData*>(source.model());
        ids.push_back(data->nodeFromIndex(source)->id.get<int64_t>());
        for (const int64_t child : treeIds(tree, index)) ids.push_back(child);
    }
    return ids;
}

// ---- the frame -----------------------------------------------------------------------------------

TEST_F(SearchTest, OpensOnTheProductSearchWithOnlyThatPageBuilt) {
    Search window(*connector);
    EXPECT_EQ(window._navigationLable->text(), "Search Products");
    // No title of its own: the standard dialog decoration applies.
    EXPECT_TRUE(window.windowTitle().isEmpty()) << "the standard decoration's title";
    EXPECT_EQ(window.stackedWidget->count(), 6);
    EXPECT_EQ(window.stackedWidget->currentIndex(), Search::PAGE_SEARCH);
    EXPECT_EQ(window._page_builders.size(), 5u);
    EXPECT_FALSE(window._page_builders.count(Search::PAGE_SEARCH));
    // The first 40 products, none selected; no other page asked the server for anything.
    EXPECT_EQ(rowIds(window.component_tree_view).size(), 40u);
    EXPECT_TRUE(window.comp_ids.empty());
    const auto viewReads = server().modelCalls("zav_fields_view_get");
    EXPECT_FALSE(viewReads.empty());
    for (const auto& call : viewReads) EXPECT_EQ(call.value("model", ""), "product.product");
    EXPECT_EQ(calls("getAttachedHtmlDoucment"), 0u);
    // The page buttons and P visible, back hidden.
    EXPECT_FALSE(shown(window.returnMain));
    for (QPushButton* button : {window.bomBnt, window.whereUsedBnt, window.checkOutBnt, window.bntDocument,
                                window.recentBnt, window.prntBnt})
        EXPECT_TRUE(shown(button)) << button->text().toStdString();
    EXPECT_EQ(window.bomBnt->size(), QSize(40, 40));
    EXPECT_EQ(window.returnMain->toolTip(), "Back to the product search (Esc)");
    EXPECT_EQ(window.prntBnt->toolTip(), "Print the PDFs of the selected product's documents (P)");
    EXPECT_EQ(window.bomBnt->shortcut(), QKeySequence("B"));
}

TEST_F(SearchTest, AButtonWithoutItsPictureKeepsItsLetterAndItsKey) {
    Search window(*connector);
    LogCapture log;
    QHBoxLayout row;
    int pressed = 0;
    QPushButton* button = window.addButton(&row, QSize(40, 40), "Q", "Quit the list", [&pressed] { ++pressed; },
                                           "nav/NO_SUCH_32.png", "Q");
    EXPECT_EQ(button->text(), "Q");
    EXPECT_TRUE(button->icon().isNull());
    EXPECT_EQ(button->toolTip(), "Quit the list (Q)");
    EXPECT_EQ(button->shortcut(), QKeySequence("Q"));
    EXPECT_EQ(log.matching("Icon nav/NO_SUCH_32.png not found, the button keeps its letter").size(), 1u);
    button->click();
    EXPECT_EQ(pressed, 1);
    delete button;
}

TEST_F(SearchTest, PagesAreBuiltOnceAndAFailedBuildLeavesAnEmptyPage) {
    Search window(*connector);
    window.checkOutBntClick();
    auto* checkOuts = window.checkOutView;
    ASSERT_NE(checkOuts, nullptr);
    EXPECT_EQ(window.stackedWidget->widget(Search::PAGE_CHECKOUT)->findChild<tabulo::views::TemplateTreeListView*>(),
              checkOuts);
    window.returnMainClick();
    window.checkOutBntClick();
    EXPECT_EQ(window.checkOutView, checkOuts);
    EXPECT_FALSE(window._page_builders.count(Search::PAGE_CHECKOUT));

    // The document list's views refused: the page stays the empty placeholder for good.
    server().addRule({{"match", {{"model", "ir.attachment"}, {"model_method", "zav_fields_view_get"}}},
                      {"action", "fault"}, {"kind", "user_error"}, {"message", "no views"}});
    window.returnMainClick();
    window.docuemntBntClick();
    EXPECT_EQ(popups.size(), 1u);
    EXPECT_EQ(window.document_tree_view, nullptr);
    EXPECT_EQ(window.stackedWidget->count(), 6);
    EXPECT_FALSE(window._page_builders.count(Search::PAGE_DOCUMENT));
    window.returnMainClick();
    window.docuemntBntClick();  // nothing to build or load: the placeholder and the back button
    EXPECT_EQ(window.stackedWidget->currentIndex(), Search::PAGE_DOCUMENT);
    EXPECT_TRUE(shown(window.returnMain));
    EXPECT_EQ(popups.size(), 1u);
}

TEST_F(SearchTest, KeysNoChildTakesGoBackOrCancel) {
    Search window(*connector);
    window.show();
    // A, where no child widget takes it, goes back from any page.
    window.checkOutBntClick();
    pressKey(window, Qt::Key_A);
    EXPECT_EQ(window._navigationLable->text(), "Search Products");
    EXPECT_TRUE(window.isVisible());
    // Another key changes nothing; Esc on the product search closes the window, nothing chosen.
    pressKey(window, Qt::Key_Q);
    EXPECT_TRUE(window.isVisible());
    pressKey(window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Rejected);
    EXPECT_EQ(window.selected_document_id, Value(0));
    EXPECT_EQ(window.selected_component_id, Value(0));
    // Each button answers its own key; the back button Esc.
    const std::vector<std::pair<QPushButton*, const char*>> keys{
        {window.returnMain, "Esc"}, {window.bomBnt, "B"},      {window.whereUsedBnt, "W"}, {window.checkOutBnt, "C"},
        {window.bntDocument, "D"},  {window.recentBnt, "R"},   {window.prntBnt, "P"}};
    for (const auto& [button, key] : keys) EXPECT_EQ(button->shortcut(), QKeySequence(key)) << key;
}

TEST_F(SearchTest, FilterOpensThePageOfItsModel) {
    auto configT = cad::GLOBAL_CONFIGURATION()._configT();
    {
        Search window(*connector);
        window.setFilter(configT->odoo_product_model(), Value::parse(R"([["default_code", "=", "AR-1"]])"));
        EXPECT_EQ(window.stackedWidget->currentIndex(), Search::PAGE_SEARCH);
        EXPECT_EQ(rowIds(window.component_tree_view), std::vector<int64_t>{102});
    }
    {
        // The document list joins its own filter: "notes.txt" is no plm document.
        Search window(*connector);
        window.setFilter(configT->odoo_document_model(),
                         Value::parse(R"([["name", "in", ["frame.fasm", "notes.txt"]]])"));
        EXPECT_EQ(window._navigationLable->text(), "Search Document");
        EXPECT_EQ(rowIds(window.document_tree_view), std::vector<int64_t>{201});
        EXPECT_TRUE(shown(window.returnMain));
        EXPECT_FALSE(shown(window.recentBnt));
    }
    {
        Search window(*connector);
        try {
            window.setFilter("res.partner", Value::array());
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "Filter Object [res.partner] not supported");
        }
        EXPECT_EQ(window._page_builders.size(), 5u);
    }
}

// ---- the product search and its strip ----------------------------------------------------------

TEST_F(SearchTest, ProductSelectionFeedsTheStripAndTheSelectedIds) {
    Search window(*connector);
    DocumentContainer* strip = stripOfPage(window, Search::PAGE_SEARCH);
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isHorizontal());
    selectRecords(window.component_tree_view, {101});
    EXPECT_EQ(window.comp_ids, std::vector<int64_t>{101});
    // The answer's last entry first.
    EXPECT_EQ(buttonDocuments(strip), (std::vector<int64_t>{202, 201}));
    // Two cells of one row: that product once.
    QTableWidget* table = tableOf(window.component_tree_view);
    table->clearSelection();
    const int row = rowOf(window.component_tree_view, 102);
    table->setRangeSelected(QTableWidgetSelectionRange(row, 0, row, 1), true);
    EXPECT_EQ(window.comp_ids, std::vector<int64_t>{102});
    EXPECT_EQ(buttonDocuments(strip), std::vector<int64_t>{203});
    // A cleared selection: no ids, an empty strip.
    server().clearLog();
    table->clearSelection();
    EXPECT_TRUE(window.comp_ids.empty());
    EXPECT_TRUE(stripButtons(strip).empty());
    const auto asked = server().modelCalls("getAttachedHtmlDoucment");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back()["model_args"][0], Value::array());
}

TEST_F(SearchTest, AClickOnAPreviewChoosesItAndClosesTheWindow) {
    Search window(*connector);
    window.show();
    selectRecords(window.component_tree_view, {101});
    auto buttons = stripButtons(stripOfPage(window, Search::PAGE_SEARCH));
    ASSERT_EQ(buttons.size(), 2u);
    buttons[1]->click();
    EXPECT_EQ(window.selected_document_id, Value(201));
    EXPECT_EQ(window.selected_component_id, Value(101));
    EXPECT_FALSE(window.isVisible());
}

TEST_F(SearchTest, AStripButtonFetchesItsHoverPreviewOnce) {
    Search window(*connector);
    selectRecords(window.component_tree_view, {102});
    auto buttons = stripButtons(stripOfPage(window, Search::PAGE_SEARCH));
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_TRUE(buttons[0]->toolTip().isEmpty());
    server().clearLog();
    enter(buttons[0]);
    enter(buttons[0]);
    EXPECT_EQ(calls("getHtmlDocuments"), 1u);
    EXPECT_EQ(buttons[0]->toolTip().toStdString(), "<div><h3>AR-1</h3><p>Arm &lt;cast&gt;</p></div>");
    EXPECT_FALSE(buttons[0]->testAttribute(Qt::WA_SetCursor));
    // The face is the ERP's preview; the push button's own text stays empty.
    EXPECT_TRUE(buttons[0]->text().isEmpty());
    EXPECT_NE(buttons[0]->label->text().indexOf("AR-1"), -1);
    EXPECT_EQ(buttons[0]->size(), buttons[0]->sizeHint());
}

TEST_F(SearchTest, StripFillingsReplaceTheirButtonsAndAnErpErrorLeavesItEmpty) {
    DocumentContainer strip(*connector, "left");
    EXPECT_FALSE(strip.isHorizontal());
    EXPECT_EQ(strip.maximumWidth(), 200);
    strip.selectedComponent(Value::array({101, 102}));
    EXPECT_EQ(buttonDocuments(&strip), (std::vector<int64_t>{203, 202, 201}));
    strip.selectedAttachment(Value::array({204}));
    EXPECT_EQ(buttonDocuments(&strip), std::vector<int64_t>{204});
    EXPECT_TRUE(stripButtons(&strip)[0]->product_id.is_null());
    server().addRule({{"match", {{"model_method", "getAttachedHtmlDoucment"}}}, {"action", "fault"},
                      {"kind", "access_error"}, {"message", "not yours"}});
    strip.selectedComponent(Value::array({101}));
    EXPECT_EQ(popups.size(), 1u);
    EXPECT_TRUE(stripButtons(&strip).empty());
    // A click fires the event with the entry's ids.
    strip.selectedTemplateComponent(Value::array({102}));
    std::vector<std::pair<Value, Value>> clicks;
    strip.clickEvent += decltype(strip.clickEvent)::handler(
        &clicks, [&clicks](Value document, Value product) { clicks.emplace_back(document, product); });
    stripButtons(&strip)[0]->click();
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], std::make_pair(Value(203), Value(102)));
}

// ---- check-outs -----------------------------------------------------------------------------------

TEST_F(SearchTest, CheckOutsOfThisWorkstationOnly) {
    auto& rpc = connector->rpc_connector();
    const std::string host = kestro_erp_odoo::host_name();
    const std::string pws = cad::GLOBAL_CONFIGURATION().current_pws_path();
    const Value mine = rpc.create("plm.checkout", {{"documentid", 203}, {"userid", 2}, {"hostname", host}, {"hostpws", pws}});
    rpc.create("plm.checkout", {{"documentid", 201}, {"userid", 2}, {"hostname", host}, {"hostpws", pws + "-other"}});
    rpc.create("plm.checkout", {{"documentid", 204}, {"userid", 6}, {"hostname", host}, {"hostpws", pws}});
    Search window(*connector);
    window.checkOutBntClick();
    EXPECT_EQ(window._navigationLable->text(), "Search CheckOut");
    EXPECT_EQ(window.stackedWidget->currentIndex(), Search::PAGE_CHECKOUT);
    EXPECT_EQ(rowIds(window.checkOutView), std::vector<int64_t>{mine.get<int64_t>()});
    selectRecords(window.checkOutView, {mine.get<int64_t>()});
    auto* strip = stripOfPage(window, Search::PAGE_CHECKOUT);
    EXPECT_EQ(buttonDocuments(strip), std::vector<int64_t>{203});
    // A click chooses the document with no product.
    stripButtons(strip)[0]->click();
    EXPECT_EQ(window.selected_document_id, Value(203));
    EXPECT_TRUE(window.selected_component_id.is_null());
}

// ---- bill of materials, down and up ------------------------------------------------------------------

TEST_F(SearchTest, BillOfMaterialsNeedsAProduct) {
    Search window(*connector);
    const LogCapture log;
    window.bomBntClick();
    EXPECT_EQ(log.matching("Not implemented function _").size(), 2u) << "the box's title and text are translated";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Larkspan|No Product selected");
    EXPECT_EQ(window._navigationLable->text(), "Search Products");
    EXPECT_EQ(calls("getExpodedBom"), 0u);
    EXPECT_EQ(window.objBomExpTree, nullptr);
}

TEST_F(SearchTest, BillOfMaterialsDownAndUpWithTheirStrips) {
    Search window(*connector);
    selectRecords(window.component_tree_view, {102});
    window.bomBntClick();
    EXPECT_EQ(window._navigationLable->text(), "Search Bom");
    ASSERT_NE(window.objBomExpTree, nullptr);
    window.objBomExpTree->_qTreeView->expandAll();
    EXPECT_EQ(treeIds(window.objBomExpTree), (std::vector<int64_t>{102, 104}));

    // Selecting the root row asks the strip for that template's documents.
    auto* selection = window.objBomExpTree->_qTreeView->selectionModel();
    auto* model = window.objBomExpTree->_qTreeView->model();
    server().clearLog();
    selection->select(model->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(buttonDocuments(window.bom_document_area), std::vector<int64_t>{203});
    EXPECT_EQ(stripButtons(window.bom_document_area)[0]->product_id, Value(102));
    // Cleared: the strip keeps what it showed.
    selection->clearSelection();
    EXPECT_EQ(buttonDocuments(window.bom_document_area), std::vector<int64_t>{203});
    EXPECT_EQ(calls("getAttachedHtmlDoucmentTemplate"), 1u);

    // Back, another product, the button twice: the new structure; one request per selection.
    window.returnMainClick();
    selectRecords(window.component_tree_view, {101});
    window.bomBntClick();
    window.returnMainClick();
    window.bomBntClick();
    window.objBomExpTree->_qTreeView->expandAll();
    EXPECT_EQ(treeIds(window.objBomExpTree), (std::vector<int64_t>{101, 102, 104, 103}));
    EXPECT_EQ(buttonDocuments(window.bom_document_area), std::vector<int64_t>{203});
    server().clearLog();
    selection->select(model->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(calls("getAttachedHtmlDoucmentTemplate"), 1u);
    EXPECT_EQ(buttonDocuments(window.bom_document_area), (std::vector<int64_t>{202, 201}));

    // The where-used of the arm: its own page, tree and strip.
    window.returnMainClick();
    selectRecords(window.component_tree_view, {102});
    window.whereUsedBntClick();
    EXPECT_EQ(window._navigationLable->text(), "Where Used");
    ASSERT_NE(window.objWhereUsedTree, nullptr);
    window.objWhereUsedTree->_qTreeView->expandAll();
    EXPECT_EQ(treeIds(window.objWhereUsedTree), (std::vector<int64_t>{102, 101}));
    EXPECT_NE(window.where_used_document_area, window.bom_document_area);
    EXPECT_EQ(server().modelCalls("getImplodedBom").back()["model_args"][0], Value::array({102}));
}

TEST_F(SearchTest, AStructureErrorIsShownOnThePage) {
    Search window(*connector);
    selectRecords(window.component_tree_view, {101});
    server().addRule({{"match", {{"model_method", "getExpodedBom"}}}, {"action", "fault"}, {"kind", "user_error"},
                      {"message", "no structure"}});
    window.bomBntClick();
    EXPECT_EQ(popups.size(), 1u);
    EXPECT_EQ(window.stackedWidget->currentIndex(), Search::PAGE_BOM);
    EXPECT_TRUE(treeIds(window.objBomExpTree).empty());
}

// ---- documents and recent files ----------------------------------------------------------------------

TEST_F(SearchTest, DocumentsPageListsPlmDocumentsAndADoubleClickChoosesOne) {
    Search window(*connector);
    window.show();
    window.docuemntBntClick();
    EXPECT_EQ(window._navigationLable->text(), "Search Document");
    EXPECT_EQ(rowIds(window.document_tree_view), (std::vector<int64_t>{201, 202, 203, 204, 206}));
    QTableWidget* table = tableOf(window.document_tree_view);
    const QModelIndex cell = table->model()->index(rowOf(window.document_tree_view, 203), 1);
    Q_EMIT table->doubleClicked(cell);
    EXPECT_EQ(window.selected_document_id, Value(203));
    EXPECT_TRUE(window.selected_component_id.is_null());
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(dialogs.empty());  // no record form
}

// The product search keeps a product past its draft from change, as Edit part data does: its
// double click shows it read-only. A draft stays open to change, and a product the server cannot
// answer for is left to the server to refuse.
TEST_F(SearchTest, AProductPastItsDraftOpensReadOnlyFromTheProductSearch) {
    Search window(*connector);
    auto* list = window.component_tree_view;
    ASSERT_TRUE(list->recordReadOnly) << "the product list says which products open read-only";
    connector->activedbConnection().write("product.product", Value{{"engineering_state", "released"}},
                                          Value::array({102}));
    connector->activedbConnection().write("product.product", Value{{"engineering_state", "confirmed"}},
                                          Value::array({103}));
    EXPECT_FALSE(list->recordReadOnly(101)) << "a draft";
    EXPECT_TRUE(list->recordReadOnly(102)) << "released";
    EXPECT_TRUE(list->recordReadOnly(103)) << "confirmed";
    server().addRule({{"match", {{"model_method", "read"}}}, {"action", "fault"}});
    EXPECT_FALSE(list->recordReadOnly(102)) << "no answer: the server decides";
    EXPECT_TRUE(popups.empty());
}

TEST_F(SearchTest, HoverPreviewOfADocumentRowIsAskedOncePerDocument) {
    Search window(*connector);
    window.docuemntBntClick();
    QTableWidget* table = tableOf(window.document_tree_view);
    const int row = rowOf(window.document_tree_view, 203);
    server().clearLog();
    Q_EMIT table->cellEntered(row, 0);
    Q_EMIT table->cellEntered(row, 2);
    EXPECT_EQ(calls("getHtmlDocuments"), 1u);
    for (int column = 0; column < table->columnCount(); ++column) {
        if (table->item(row, column)) {
            EXPECT_EQ(table->item(row, column)->toolTip().toStdString(), "<div><h3>AR-1</h3><p>Arm &lt;cast&gt;</p></div>");
        }
    }
    // A page reload keeps the cache: the row gets its preview without a request.
    window.document_tree_view->loadForceEmptyIds();
    server().clearLog();
    Q_EMIT table->cellEntered(rowOf(window.document_tree_view, 203), 1);
    EXPECT_EQ(calls("getHtmlDocuments") + calls("getHtmlDocument"), 0u);
    EXPECT_FALSE(table->item(rowOf(window.document_tree_view, 203), 0)->toolTip().isEmpty());

    // A failed preview: the server's text comes back escaped, and is not asked again.
    server().addRule({{"match", {{"model_method", "getHtmlDocuments"}}}, {"action", "fault"}, {"kind", "user_error"},
                      {"message", "<img src=x>refused"}});
    server().addRule({{"match", {{"model_method", "getHtmlDocument"}}}, {"action", "fault"}, {"kind", "user_error"},
                      {"message", "<img src=x>refused"}});
    const int other = rowOf(window.document_tree_view, 201);
    Q_EMIT table->cellEntered(other, 0);
    Q_EMIT table->cellEntered(other, 0);
    EXPECT_EQ(calls("getHtmlDocument"), 1u);
    const QString tip = table->item(other, 0)->toolTip();
    EXPECT_EQ(tip.indexOf("<img"), -1) << tip.toStdString();
    EXPECT_NE(tip.indexOf("&lt;img src=x&gt;refused"), -1) << tip.toStdString();
}

TEST_F(SearchTest, AHoverPreviewLoadsNothingItsMarkupNames) {
    // The preview names a local picture 2000 pixels wide: a tooltip that loaded it would be as wide.
    QTemporaryDir dir;
    const QString picture = dir.filePath("wide.png");
    ASSERT_TRUE(QImage(2000, 10, QImage::Format_RGB32).save(picture, "PNG"));
    const std::string html = "<div><img src=\"" + QUrl::fromLocalFile(picture).toString().toStdString() + "\">AR-1</div>";
    Search window(*connector);
    window.docuemntBntClick();
    QTableWidget* table = tableOf(window.document_tree_view);
    server().addRule({{"match", {{"model_method", "getHtmlDocuments"}}}, {"action", "result"},
                      {"result", Value::array({Value::array({203, "<div/>", html})})}});
    Q_EMIT table->cellEntered(rowOf(window.document_tree_view, 203), 0);
    const QString tip = table->item(rowOf(window.document_tree_view, 203), 0)->toolTip();
    QLabel probe;  // as a tooltip reads it
    probe.setText(tip);
    EXPECT_LT(probe.sizeHint().width(), 1500) << tip.toStdString();
    EXPECT_TRUE(tip.contains("AR-1")) << tip.toStdString();
}

TEST_F(SearchTest, RecentFilesInTheServersOrder) {
    Search window(*connector);
    window.recentBntClick();
    EXPECT_EQ(window._navigationLable->text(), "Recent Files");
    EXPECT_EQ(rowIds(window.recent_tree_view), (std::vector<int64_t>{203, 201, 202}));
    EXPECT_EQ(server().modelCalls("get_recent_documents").back()["model_args"][0], Value(30));
    // An empty answer: an empty list and no message.
    server().addRule({{"match", {{"model_method", "get_recent_documents"}}}, {"action", "result"},
                      {"result", Value::array()}});
    window.returnMainClick();
    window.recentBntClick();
    EXPECT_TRUE(rowIds(window.recent_tree_view).empty());
    EXPECT_TRUE(trays.icons.empty());
    // A double click on a recent row chooses it.
    server().reset();
    window.returnMainClick();
    window.recentBntClick();
    QTableWidget* table = tableOf(window.recent_tree_view);
    Q_EMIT table->doubleClicked(table->model()->index(rowOf(window.recent_tree_view, 202), 0));
    EXPECT_EQ(window.selected_document_id, Value(202));
}

TEST_F(SearchTest, RecentFilesOnAnOlderServerSayWhyAndGoBack) {
    server().setVersion(19);
    ASSERT_TRUE(connector->loginWithUser("admin", "admin", "plm", "127.0.0.1", server().port(), "http", "jsonrpc"));
    Search window(*connector);
    server().clearLog();
    window.recentBntClick();
    EXPECT_EQ(calls("get_recent_documents"), 0u);
    ASSERT_EQ(trays.icons.size(), 1u);
    ASSERT_EQ(trays.icons[0]->messages.size(), 1u);
    const auto& balloon = trays.icons[0]->messages[0];
    EXPECT_EQ(balloon.title, "Recent Files");
    EXPECT_EQ(balloon.message, "Recent files needs plm on Odoo 20 or later; this server is Odoo 19");
    EXPECT_EQ(balloon.kind, QSystemTrayIcon::Warning);
    EXPECT_EQ(window._navigationLable->text(), "Search Products");
    EXPECT_TRUE(shown(window.recentBnt));
}

// ---- printing ---------------------------------------------------------------------------------------

class PrintTest : public SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        odoo_interface::gui_elements::setPrintedFileOpener([this](const std::string& path) { opened.push_back(path); });
    }
    void TearDown() override {
        odoo_interface::gui_elements::setPrintedFileOpener({});
        SearchTest::TearDown();
    }
    static fs::path merged(int64_t firstProduct) {
        return kestrova::filesystem::privateTempFolder() / (std::to_string(firstProduct) + "_document-output.pdf");
    }
    // What the print left in the temporary folder beside the user's private folder.
    std::vector<std::string> leftInTemporary() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(temporary.path()))
            if (entry.path() != kestrova::filesystem::privateTempFolder()) names.push_back(entry.path().filename().string());
        return names;
    }
    // The printouts the ERP calls wrote, in their folders of the private temporary folder.
    std::vector<fs::path> printoutsLeft() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(kestrova::filesystem::privateTempFolder()))
            if (entry.is_directory() && entry.path().filename().string().rfind("larkspan-printout-", 0) == 0)
                for (const auto& file : fs::directory_iterator(entry.path())) found.push_back(file.path());
        return found;
    }
    std::vector<std::string> opened;
    // A temporary folder of this test's own, so that what a print leaves there is its own.
    TempDir temporary;
    ScopedEnv temporaryInForce{"TMPDIR", temporary.str()};
};

TEST_F(PrintTest, MergesThePrintoutsOfTheSelectedProductsIntoOnePdf) {
    fs::remove(merged(101));
    Search window(*connector);
    selectRecords(window.component_tree_view, {102, 101});
    window.docuemntBntClick();  // the print takes the product page's selection from any page
    window.prntBntClick();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], merged(101).string());
    // The frame's printout then the arm's (3 pages), in the ERP's order: of the frame's two
    // documents the server lists its drawing first (Odoo lists attachments newest first), whose
    // printout has 1 page.
    EXPECT_EQ(kestrova::filesystem::PdfDocument::open(opened[0]).pageCount(), 4);
    EXPECT_EQ(fs::status(opened[0]).permissions() & fs::perms::others_read, fs::perms::none);
    EXPECT_EQ(server().modelCalls("search_read").size() >= 2, true);
    // The printouts stay where the ERP calls wrote them, in the private temporary folder, and
    // nothing is left in the shared one.
    const auto printouts = printoutsLeft();
    EXPECT_EQ(printouts.size(), 2u);
    int pages = 0;
    for (const auto& printout : printouts) pages += kestrova::filesystem::PdfDocument::open(printout.string()).pageCount();
    EXPECT_EQ(pages, 4);
    EXPECT_EQ(leftInTemporary(), std::vector<std::string>{});

    // Printing again with the same first product replaces the file.
    window.returnMainClick();
    selectRecords(window.component_tree_view, {101, 103});
    window.prntBntClick();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(kestrova::filesystem::PdfDocument::open(merged(101).string()).pageCount(), 1);
}

TEST_F(PrintTest, NothingSelectedOrNothingPrintedShowsNoFile) {
    Search window(*connector);
    server().clearLog();
    window.prntBntClick();
    ASSERT_EQ(trays.icons.size(), 1u);
    EXPECT_EQ(trays.icons[0]->messages.at(0).title, "Attention");
    EXPECT_EQ(trays.icons[0]->messages.at(0).message, "No compoent Selected !!");
    EXPECT_TRUE(server().requests().empty());
    // A product whose documents carry no printout, one without documents.
    fs::remove(merged(103));
    selectRecords(window.component_tree_view, {103, 104});
    window.prntBntClick();
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(fs::exists(merged(103)));
    // The first product has none, the other has: the file is named after the first.
    fs::remove(merged(103));
    selectRecords(window.component_tree_view, {103, 102});
    window.prntBntClick();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], merged(102).string());
    // An ERP error stops the print where it is.
    server().addRule({{"match", {{"model_method", "search_read"}, {"model", "product.product"}}}, {"action", "fault"},
                      {"kind", "access_error"}, {"message", "no"}});
    window.prntBntClick();
    EXPECT_EQ(popups.size(), 1u);
    EXPECT_EQ(opened.size(), 1u);
}

// A print that stops on an ERP error after a printout was written leaves that printout where
// it is, and writes and opens no merged file.
TEST_F(PrintTest, APrintStoppedByTheErpLeavesItsPrintoutsInPlace) {
    Search window(*connector);
    fs::remove(merged(102));
    for (const auto& printout : printoutsLeft()) fs::remove_all(printout.parent_path());
    server().addRule({{"match", {{"model_method", "search_read"}, {"model", "ir.attachment"}}}, {"action", "fault"},
                      {"kind", "access_error"}, {"message", "no"}, {"skip", 1}});
    selectRecords(window.component_tree_view, {102, 101});
    window.prntBntClick();
    EXPECT_EQ(popups.size(), 1u);
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(fs::exists(merged(102)));
    const auto printouts = printoutsLeft();
    ASSERT_EQ(printouts.size(), 1u) << "the first product's printout was written before the error";
    EXPECT_GT(kestrova::filesystem::PdfDocument::open(printouts[0].string()).pageCount(), 0);
}

// A printout whose page tree names its one page 200,000 times is refused by name before its
// pages are listed (they would be 200,000 copies), and the merge goes on without it.
TEST(PrintoutMergeLimits, APageTreeNamingOnePageOverAndOverIsRefusedByName) {
    TempDir dir;
    std::string kids;
    for (int i = 0; i < 200000; ++i) kids += "3 0 R ";
    const std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>",
                                           "<< /Type /Pages /Kids [" + kids + "] /Count 200000 >>",
                                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"};
    std::string pdf = "%PDF-1.4\n", xref;
    for (size_t i = 0; i < objects.size(); ++i) {
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
        xref += entry;
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t start = pdf.size();
    pdf += "xref\n0 4\n0000000000 65535 f \n" + xref + "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" +
           std::to_string(start) + "\n%%EOF\n";
    const fs::path path = dir.path() / "many.pdf";
    std::ofstream(path, std::ios::binary) << pdf;

    odoo_interface::gui_elements::PrintoutMerge merge;
    try {
        merge.append(path.string());
        ADD_FAILURE() << "merged " << merge.pageCount() << " pages";
    } catch (const kestrova::filesystem::PdfTooLarge& e) {
        EXPECT_STREQ(e.what(), "The printout 'many.pdf' is refused: it has more than 2000 pages");
    }
    EXPECT_TRUE(merge.empty());
}

class FailingShell : public kestrova::filesystem::PlatformShell {
public:
    void openWithDefaultProgram(const std::string& path) override {
        asked.push_back(path);
        throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory), "no default program");
    }
    void showFolder(const std::string&) override {}
    std::vector<std::string> asked;
};

TEST(PrintedFileOpening, FallsBackToTheOpenProgramAndLogsEachFailure) {
    auto shell = std::make_shared<FailingShell>();
    kestrova::filesystem::PlatformShell::Override scoped(shell);
    LogCapture log;
    std::vector<std::pair<std::string, std::vector<std::string>>> runs;
    odoo_interface::gui_elements::openPrintedFile("/tmp/x.pdf", [&runs](const std::string& program,
                                                                         const std::vector<std::string>& arguments) {
        runs.emplace_back(program, arguments);
        return 1;
    });
    EXPECT_EQ(shell->asked, std::vector<std::string>{"/tmp/x.pdf"});
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].first, "open");
    EXPECT_EQ(runs[0].second, std::vector<std::string>{"/tmp/x.pdf"});
    EXPECT_EQ(log.matching("Unable to open /tmp/x.pdf with startfile").size(), 1u);
    EXPECT_EQ(log.matching("Unable to open /tmp/x.pdf with subprocess.run").size(), 1u);
}

TEST_F(SearchTest, TheStripLooksItsBannerUpAlsoWhenTheApplicationNamesNone) {
    // The fixture's application names no banner. The look-up runs all the same: it makes the
    // images folder the working folder, and a failing one is the strip's warning to log.
    const fs::path before = fs::current_path();
    TempDir elsewhere;
    fs::current_path(elsewhere.path());
    LogCapture log(common::logging::WARNING);
    auto& configuration = cad::GLOBAL_CONFIGURATION();
    ASSERT_EQ(configuration.banner_image(), "");
    {
        DocumentContainer strip(*connector);
        EXPECT_TRUE(strip.palette().brush(QPalette::Window).textureImage().isNull()) << "no picture";
    }
    const fs::path images =
        fs::absolute(kestrova::filesystem::getImageDirectory(configuration.applicationName(), configuration.author()));
    const fs::path now = fs::current_path();
    fs::current_path(before);
    EXPECT_TRUE(fs::equivalent(now, images)) << now << " is not " << images;
    EXPECT_TRUE(log.matching("Unable to get the image").empty()) << "an images folder without the picture is no error";
}

TEST_F(SearchTest, TheStripShowsTheApplicationsBannerBehindItsButtons) {
    // Bound for the rest of the process: the configuration keeps reading its application.
    static struct BannerApplication : TestApplication {
        std::string _banner_image() const override { return "fennix_2019x300.png"; }
    } application;
    cad::GLOBAL_CONFIGURATION().setApplication(&application);
    DocumentContainer strip(*connector);
    strip.resize(600, 140);
    strip.show();
    strip.selectedComponent(Value::array({102}));
    QApplication::processEvents();
    const QImage banner = strip.viewport()->palette().brush(QPalette::Window).textureImage();
    ASSERT_FALSE(banner.isNull()) << "the strip's palette holds the banner";
    const QImage shown = strip.viewport()->grab().toImage();
    // The picture repeats across the strip; points far from the one button in its middle, one
    // on a flower of the second picture.
    for (const QPoint at : {QPoint(20, 20), QPoint(banner.width() + 280, 60), QPoint(shown.width() - 20, 100)}) {
        const QPoint inPicture(at.x() % banner.width(), at.y() % banner.height());
        EXPECT_EQ(QColor(shown.pixel(at)).name().toStdString(), QColor(banner.pixel(inPicture)).name().toStdString())
            << at.x() << "," << at.y();
    }
}

}  // namespace
}  // namespace kestro_plm_core::testing::search_testing
