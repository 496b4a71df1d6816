#pragma once
// The ERP document chooser: a modal list of ERP documents with their previews that answers
// which of them the user chose, as ERP ids or as names. It lists documents read from the ERP
// by id (code and preview), or rows handed in ready-made:
//   three values: ERP id, name (the document's code), preview (Base64 image or false);
//   five values:  ERP id, name, preview, revision, description.
// Entries may carry check boxes (all ticked at the start; the answer is the ticked ones), or a
// single click may choose a document and close the window.
//
//   SimpleDocumentView chooser({.ids = ids, .use_checkbox = true, .db_connection = &rpc});
//   if (chooser.exec() == QDialog::Accepted) use(chooser.selectedIds());
#include <QIcon>
#include <QSize>
#include <QString>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"
#include "kestro_plm_core/odoo_interface/gui_elements/document_list.h"

class QListWidgetItem;

namespace tabulo::rpc {
class RpcConnection;
}

namespace kestro_plm_core::odoo_interface::gui_elements::simpledocview {

// Where the chooser keeps its size and place, in the application's native settings store.
inline constexpr char GEOMETRY_KEY[] = "SimpleDocumentView";

struct Options {
    // ERP ids of documents, read from the ERP only when `packdata` holds no row.
    std::vector<common::Value> ids;
    // Rows shown unchanged (a JSON array of rows); when it holds a row no ERP call is made.
    common::Value packdata = common::Value::array();
    QWidget* parent = nullptr;
    // Extended selection (click, Shift, Ctrl); false: single selection.
    bool allow_multiselect = true;
    // The list's icon size; every preview is scaled to it exactly.
    std::pair<int, int> iconDimension{200, 200};
    // "name" (any letter case): the answer is the entries' names; else their ERP ids.
    std::string returnType = "id";
    QString windowTitle = QStringLiteral("Choice Documents");
    bool use_checkbox = false;
    // Required whenever `packdata` holds no row.
    tabulo::rpc::RpcConnection* db_connection = nullptr;
    // A click chooses the document and closes the window; no effect with check boxes.
    bool open_on_click = false;
};

// One entry: the row's ERP id and name beside its icon and text.
class DocumentItem;

class SimpleDocumentView : public document_list::ChooserDialog {
    Q_OBJECT
public:
    // Builds and fills the window. Throws the ERP's typed errors when the read fails,
    // std::invalid_argument without a connection to read `ids` with or for a row whose length
    // differs from the first row's.
    explicit SimpleDocumentView(const Options& options = Options());
    ~SimpleDocumentView() override;

    // The ticked entries (with check boxes) or the selected ones, as ids or names. It reads
    // the list as it is: the caller checks how the run ended first.
    std::vector<common::Value> selectedIds() const;
    // Only with `open_on_click`: the clicked entry alone is chosen; the hand over an entry.
    void itemClicked(QListWidgetItem* item);
    void itemHovered(QListWidgetItem* item);

    // [ERP id, code, preview] of the documents of those ids, in the ERP's order.
    common::Value _getValues(const std::vector<common::Value>& ids);
    // The entry's icon: empty for an empty, false or unreadable preview.
    QIcon _icon(const common::Value& iconStream) const;

    // The window: the list (wired for a single click with `open_on_click`), filled from the
    // rows by the first row's length, then OK and Cancel.
    void _createDialogItems();
    // The entries of three-value rows, of five-value rows.
    void populateView();
    void populateViewNew();

    tabulo::rpc::RpcConnection* db_connection = nullptr;
    bool open_on_click = false;
    common::Value values = common::Value::array();

private:
    void addEntry(const QIcon& icon, const QString& text, const common::Value& erpId, const QString& name);
};

}  // namespace kestro_plm_core::odoo_interface::gui_elements::simpledocview
