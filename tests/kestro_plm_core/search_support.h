/*
 * Runs the search window's tests against a real connector and a local test server, with nothing
 * waiting for a user. The fixture keeps one server per suite and resets it before each test, then
 * diverts popups and modal dialogs into lists, logs in and clears the server's log. The free
 * functions read the window's widgets: list helpers translate between table rows and record ids
 * through idLineRel, and strip helpers go from a page to its strip, its buttons and their document
 * ids.
 */
#pragma once
// Shared by the search window's tests: the Odoo-protocol test server with the search seed
// (products with documents and printouts, a bill of materials, check-outs, recent documents),
// a connector logged in as the administrator, scripted modal windows and error popups, and
// helpers that select rows and read the preview strips.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <memory>
#include <string>
#include <vector>

#include "core_dialogs_support.h"
#include "kestro_erp_odoo/backend.h"
#include "kestro_plm_core/odoo_interface/gui_elements/common_elements.h"
#include "kestro_plm_core/odoo_interface/gui_elements/preview_strip.h"
#include "kestro_plm_core/odoo_interface/gui_elements/search_window.h"
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"
#include "model_support.h"
#include "tabulo/rpc_test_server.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "tabulo/views/parser/tree_list.h"
#include "tabulo/views/tree_list_obj.h"
#include "vuvidevur/core/registry.h"

namespace kestro_plm_core::testing {

namespace search_testing {

using common::Value;
using odoo_interface::gui_elements::DocumentContainer;
using odoo_interface::gui_elements::RichTextPushButton;
using odoo_interface::gui_elements::Search;

// Built on first use and kept for the whole process. It is separate from the global registry,
// where registerOdooFields puts an in-memory backend under the name "odoo".
inline vuvidevur::core::Registry& searchOdooRegistry() {
    static vuvidevur::core::Registry registry = [] {
        vuvidevur::core::Registry r;
        r.register_backend(kestro_erp_odoo::OdooBackend::backend_class());
        return r;
    }();
    return registry;
}

// Null when there is no view or its list isn't built yet, which rowIds turns into an empty result.
inline QTableWidget* tableOf(tabulo::views::TemplateTreeListView* view) {
    return view && view->treeObj ? view->treeObj->tableWidget : nullptr;
}

// The record ids of a list's rows, in their order.
inline std::vector<int64_t> rowIds(tabulo::views::TemplateTreeListView* view) {
    std::vector<int64_t> ids;
    QTableWidget* table = tableOf(view);
    for (int row = 0; table && row < table->rowCount(); ++row) {
        const auto found = view->idLineRel.find(row);
        // A row without a record gives 0 rather than being skipped, so positions still match the
        // table: rows 0 and 2 mapped to 12 and 15 in a table of three give 12, 0, 15.
        ids.push_back(found == view->idLineRel.end() ? 0 : found->second);
    }
    return ids;
}

// Searches idLineRel backwards, from record to row. A missing record marks the test as failed but
// doesn't stop it, and the caller gets -1.
inline int rowOf(tabulo::views::TemplateTreeListView* view, int64_t id) {
    for (const auto& [row, record] : view->idLineRel)
        if (record == id) return row;
    ADD_FAILURE() << "no row of record " << id;
    return -1;
}

// Selects the rows of those records (every cell of each), and nothing else.
inline void selectRecords(tabulo::views::TemplateTreeListView* view, const std::vector<int64_t>& ids) {
    // The view must already have its table, as no null check follows.
    QTableWidget* table = tableOf(view);
    table->clearSelection();
    // Each range is added to the selection, which is why the old one is cleared first.
    for (const int64_t id : ids)
        table->setRangeSelected(QTableWidgetSelectionRange(rowOf(view, id), 0, rowOf(view, id), table->columnCount() - 1),
                                true);
}

// The strip's buttons in their place order, once the deletions scheduled have run.
inline std::vector<RichTextPushButton*> stripButtons(DocumentContainer* strip) {
    // A widget given to deleteLater stays in its layout until the deletion event is delivered.
    // Without this, buttons of the previous preview could still be counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<RichTextPushButton*> buttons;
    for (int i = 0; strip && i < strip->documents_lay->count(); ++i)
        if (auto* button = qobject_cast<RichTextPushButton*>(strip->documents_lay->itemAt(i)->widget()))
            buttons.push_back(button);
    return buttons;
}

// Ids come in the order of stripButtons, so a test can check order as well as content.
inline std::vector<int64_t> buttonDocuments(DocumentContainer* strip) {
    std::vector<int64_t> ids;
    for (auto* button : stripButtons(strip)) ids.push_back(button->ir_attachment_id.get<int64_t>());
    return ids;
}

// The preview strip of a built page.
inline DocumentContainer* stripOfPage(Search& window, int page) {
    // The page index must exist in the stack. A page without a strip gives null, which
    // stripButtons accepts.
    return window.stackedWidget->widget(page)->findChild<DocumentContainer*>();
}

// Base of the search tests. Tests of a suite share the server but get a fresh connector,
// configuration and set of recorded windows.
class SearchTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        core_dialogs_test::coreDialogsApp();
        server_ = std::make_unique<tabulo::rpc::testing::RpcTestServer>(fixturePath("search_seed.json").string());
    }
    static void TearDownTestSuite() { server_.reset(); }

protected:
    void SetUp() override {
        server_->reset();
        // Installed before the login, so that a popup raised while logging in is recorded too.
        tabulo::utils_odoo_conn::setPopupPresenter([this](tabulo::utils_odoo_conn::AdvancedErrorPopUP& popup) {
            popups.push_back(popup._messageShortError ? popup._messageShortError->text().toStdString() : "");
        });
        // Stands in for running a dialog modally. Message boxes are noted as "title|text", other
        // dialogs by title alone, and the answer is Rejected unless the test sets onDialog.
        odoo_interface::setConnectorDialogRunner([this](QDialog& dialog) {
            if (auto* box = qobject_cast<QMessageBox*>(&dialog))
                boxes.push_back(box->windowTitle().toStdString() + "|" + box->text().toStdString());
            else
                dialogs.push_back(dialog.windowTitle().toStdString());
            return onDialog ? onDialog(dialog) : int(QDialog::Rejected);
        });
        connector = std::make_shared<odoo_interface::OdooInterfaceConnector>(nullptr);
        connector->erpRegistry = &searchOdooRegistry();
        ASSERT_TRUE(connector->loginWithUser("admin", "admin", "plm", "127.0.0.1", server_->port(), "http", "jsonrpc"));
        // Drops the login's own requests, so calls() counts only what the test causes.
        server_->clearLog();
    }
    // Both callbacks capture this fixture, so they must be gone before it is destroyed.
    void TearDown() override {
        odoo_interface::setConnectorDialogRunner({});
        tabulo::utils_odoo_conn::setPopupPresenter({});
    }

    std::size_t calls(const std::string& method) { return server_->modelCalls(method).size(); }
    tabulo::rpc::testing::RpcTestServer& server() { return *server_; }

    static inline std::unique_ptr<tabulo::rpc::testing::RpcTestServer> server_;
    // Declared ahead of the connector, so it is bound before the connector is made and released
    // after it.
    GlobalConfiguration configuration;
    core_dialogs_test::RecordingTrays trays;
    std::shared_ptr<odoo_interface::OdooInterfaceConnector> connector;
    std::vector<std::string> popups;
    std::vector<std::string> boxes;
    std::vector<std::string> dialogs;
    // Called after the dialog has been recorded; its return value becomes the dialog's result.
    std::function<int(QDialog&)> onDialog;
};

}  // namespace search_testing
}  // namespace kestro_plm_core::testing
