// The user's ERP activities: the table from the server, the activities list (the connector is
// its owner: rows, search view, row buttons), and the document the opened activity is about.
#include <QDialog>
#include <algorithm>
#include <stdexcept>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "tabulo/views/search_obj.h"

namespace kestro_plm_core::odoo_interface {

using common::Value;
namespace gui = gui_elements;

// Shows the activities and, for the one chosen, looks up the record it is about and offers that
// record's documents. Answers null when the table is empty, the dialog is dismissed, or no
// documents are found.
Value OdooInterfaceConnector::_activities() {
    LK_DEBUG("Activities Start");
    const Value table = getActivitiesDefDict();
    if (table.is_object() && !table.empty()) {
        const Value line = activitiesView(table, "Opened Activities", this);
        // A dismissed dialog answers false, which ends here without a further call to the server.
        if (common::pycompat::truthy(line)) {
            const Value activityId = line.is_object() ? line.value("id", Value(false)) : Value(false);
            const Value records = callMailActivity("read", Value::array({activityId}),
                                                   Value{{"fields", Value::array({"res_id", "res_model"})}});
            auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
            for (const auto& record : records.is_array() ? records : Value::array()) {
                const Value recordId = record.value("res_id", Value(false));
                const Value model = record.value("res_model", Value(false));
                std::vector<Value> documents;
                // An activity on a product leads to documents through the product's linked ones;
                // an activity on a document, tested further down, uses the record's own id. Other
                // models leave the list empty.
                if (model == Value(tpl->odoo_product_model())) {
                    const Value products = callProductMethod("read", Value::array({recordId}),
                                                             Value{{"fields", Value::array({"linkeddocuments"})}});
                    if (products.is_array())
                        for (const auto& product : products) {
                            documents.clear();
                            const Value linked = product.value("linkeddocuments", Value::array());
                            if (linked.is_array()) documents.assign(linked.begin(), linked.end());
                        }
                }
                if (model == Value(tpl->odoo_document_model())) documents.push_back(recordId);
                // The first record with documents decides the answer; one without lets the loop go
                // on to the next.
                if (!documents.empty()) return show_related_docs_choice(documents);
            }
        }
    }
    LK_DEBUG("Activities End");
    return nullptr;
}

// Fetches the table and sorts failures in two: those failedCallWords recognizes are rethrown to
// the caller, while others show a popup and give an empty object, which _activities takes as
// nothing to show.
Value OdooInterfaceConnector::getActivitiesDefDict() {
    try {
        return gui::activitiesTable(callProductMethod("get_user_activities"));
    } catch (const std::exception& error) {
        LK_ERROR(error.what());
        // A server out of reach or a database gone is no missing module: the command says it in
        // the user's words (issue 83 asked for it).
        if (tabulo::rpc::failedCallWords(error)) throw;
        tabulo::utils_odoo_conn::popMessage(
            popupParent(), error.what(), tabulo::utils_odoo_conn::MessageKind::Info,
            "Activities not available for your version of PLM or Activity Validation module is not installed.");
        return Value::object();
    }
}

// Runs the list modally and answers the selected line, or false when it was not accepted. Callers
// test the result for truth before reading it as an object.
Value OdooInterfaceConnector::activitiesView(const Value& def_dict, const QString& title, gui::ActivitiesOwner* owner) {
    gui::ActivitiesView view(def_dict, title, owner);
    view.build();
    if (runConnectorDialog(view) == QDialog::Accepted) return view.selected_line;
    return false;
}

// Keeps apart two ways of ending with null: no answer from the choice returns silently, while an
// answer with nothing in it warns the user first. Where several documents come back, the first is
// taken.
Value OdooInterfaceConnector::show_related_docs_choice(const std::vector<Value>& ids) {
    const auto chosen = getMultiDocumentChoice(ids, Value::array(), "id", "Choice Documents", true, false, {200, 200}, true);
    if (!chosen) return nullptr;
    if (!chosen->empty()) return chosen->front();
    tabulo::utils_odoo_conn::popWarning(popupParent(), "No file found related to the activity.");
    return nullptr;
}

// Runs a row button's action on the server and answers the activity's line as it stands
// afterwards. None is returned when the line has no id or the call has no owner, and also when the
// activity is no longer in the table after the action.
std::optional<Value> OdooInterfaceConnector::activitiesCallback(const gui::OwnerButtonCall& call) {
    const Value line = call.line.is_object() ? call.line : Value::object();
    const Value activityId = line.value("id", Value());
    if (!common::pycompat::truthy(activityId) || !call.owner) return std::nullopt;
    // A missing or non-text key leaves the name empty, and the empty name then faces the same list
    // of allowed actions as the others.
    const std::string method = call.def_dict.is_object() && call.def_dict.contains("key") &&
                                       call.def_dict["key"].is_string()
                                   ? call.def_dict["key"].get<std::string>()
                                   : std::string();
    // The method name comes from the server's table: only the activity actions run.
    const auto& allowed = gui::ACTIVITY_ACTIONS();
    if (std::find(allowed.begin(), allowed.end(), method) == allowed.end())
        throw std::invalid_argument("The activity action " + common::pycompat::repr(method) + " is not allowed");
    callMailActivity(method, Value::array({activityId}), Value::object());
    // Read after the action and limited to this activity, so the first line is the refreshed row.
    const Value table = gui::activitiesTable(callProductMethod("get_user_activities", Value::array({activityId})));
    if (table["lines"].empty()) return std::nullopt;
    return table["lines"][0];
}

Value OdooInterfaceConnector::fieldsGet(const std::string& model) { return rpcConnector().fieldsGet(model); }

// Builds the search view through the overload that takes the model alone, then forwards its filter
// changes to the callback. The field definitions passed in are not used.
QWidget* OdooInterfaceConnector::initSearchViewObj(const std::string& model, const Value& /*allFieldsDef*/,
                                                   gui::DomainChanged changed) {
    tabulo::views::TemplateSearchView* search = initSearchViewObj(model);
    // The view is both sender and context, so the connection ends with it. The lambda holds its
    // own copy of the callback, which outlives this call, and an empty callback is tolerated.
    QObject::connect(search, &tabulo::views::TemplateSearchView::out_filter_change_signal, search,
                     [changed](const Value& domain) {
                         if (changed) changed(domain);
                     });
    return search;
}

Value OdooInterfaceConnector::getActivitiesLines(const Value& domain) {
    return legacyCalls().getActivitiesLines(domain);
}

}  // namespace kestro_plm_core::odoo_interface
