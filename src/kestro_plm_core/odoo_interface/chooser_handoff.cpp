// The connector's document choosers: ERP documents by id or ready-made rows, and local document
// nodes. Each runs modally through runConnectorDialog and answers plain data.
#include <QDialog>

#include "kestro_plm_core/odoo_interface/gui_elements/choice_doc_rel.h"
#include "kestro_plm_core/odoo_interface/gui_elements/simpledocview.h"
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"
#include "kestrova/ui/window_geometry.h"

namespace kestro_plm_core::odoo_interface {

using common::Value;
namespace docview = gui_elements::simpledocview;
namespace docrel = gui_elements::choice_doc_rel;

std::optional<std::vector<Value>> multiDocumentChoice(tabulo::rpc::RpcConnection& connection,
                                                      const std::vector<Value>& ids, const Value& packdata,
                                                      const std::string& returnType, const std::string& windowTitle,
                                                      bool allow_multiselect, bool use_checkbox,
                                                      std::pair<int, int> iconDimension, bool open_on_click) {
    const bool noRows = !packdata.is_array() || packdata.empty();
    if (ids.empty() && noRows) return std::vector<Value>{};
    docview::Options options;
    options.ids = ids;
    options.packdata = noRows ? Value::array() : packdata;
    options.windowTitle = QString::fromStdString(windowTitle);
    options.use_checkbox = use_checkbox;
    options.open_on_click = open_on_click;
    options.returnType = returnType;
    options.allow_multiselect = allow_multiselect;
    options.iconDimension = iconDimension;
    options.db_connection = &connection;
    docview::SimpleDocumentView chooser(options);
    // 700 by 700 within the screen: on a small screen the window ran past its bottom edge.
    chooser.resize(kestrova::ui::fitToScreen(&chooser, QSize(DOCUMENT_CHOOSER_SIDE, DOCUMENT_CHOOSER_SIDE)));
    if (runConnectorDialog(chooser) != QDialog::Accepted) return std::nullopt;
    return chooser.selectedIds();
}

std::vector<model_object::FileModelObject*> localDocumentChoice(QWidget* parent,
                                                                const std::vector<model_object::FileModelObject*>& nodes,
                                                                const std::string& windowTitle) {
    docrel::Options options;
    options.nodes = nodes;
    options.parent = parent;
    options.allow_multiselect = false;
    options.windowTitle = QString::fromStdString(windowTitle);
    options.use_checkbox = false;
    docrel::SimpleDocumentView chooser(options);
    // A cancelled choice is no choice, whatever was selected before the cancel: the user who
    // cancelled did not pick the model a drawing's code would be taken from.
    if (runConnectorDialog(chooser) != QDialog::Accepted) return {};
    return chooser.selectedNodes();
}

std::optional<std::vector<Value>> OdooInterfaceConnector::getMultiDocumentChoice(
    const std::vector<Value>& ids, const Value& packdata, const std::string& returnType, const std::string& windowTitle,
    bool allow_multiselect, bool use_checkbox, std::pair<int, int> iconDimension, bool open_on_click) {
    return multiDocumentChoice(activedbConnection(), ids, packdata, returnType, windowTitle, allow_multiselect,
                               use_checkbox, iconDimension, open_on_click);
}

std::vector<model_object::FileModelObject*> OdooInterfaceConnector::chooseLocalDocuments(
    const std::vector<model_object::FileModelObject*>& nodes, const std::string& windowTitle) {
    return localDocumentChoice(popupParent(), nodes, windowTitle);
}

}  // namespace kestro_plm_core::odoo_interface
