/*
 * Fetches one view definition and evens out what differs between server versions: the name of the
 * list type, the method that answers and the keys of the answer. The request is written into the
 * result first, then fieldsViewGet is tried, and get_views is asked only when the server reports
 * the method missing. Both ways fill the same container; a failure of another kind reaches the
 * caller as an exception.
 */
#include "tabulo/views/view_definition.h"

#include "tabulo/rpc/connection.h"
#include "tabulo/rpc/errors.h"

namespace tabulo::views {

std::string serverViewType(int serverVersion, const std::string& localViewType) {
    const std::string type = localViewType == "tree_list" ? "tree" : localViewType;
    // By now "tree_list" is "tree", so both names follow this rule: version 17 is asked for
    // "tree", version 18 for "list".
    if (type == "tree" && serverVersion >= 18) return "list";
    return type;
}

namespace {

// Whether the server refused the call because the model has no method of that name, rather
// than failing inside it: Odoo 18 says "The method 'x' does not exist on the model 'y'", Odoo 19
// "The method 'y.x' does not exist".
bool methodMissing(const rpc::OdooRpcError& error, const std::string& model, const std::string& method) {
    // Only an OdooServerError can mean a missing method; another kind of OdooRpcError gives false,
    // and fetchViewDefinition() throws it on.
    if (!dynamic_cast<const rpc::OdooServerError*>(&error)) return false;
    const std::string texts[] = {error.faultText(), error.what()};
    for (const std::string& words :
         {"The method '" + method + "' does not exist on the model", "The method '" + model + "." + method + "' does not exist"})
        for (const std::string& text : texts)
            if (text.find(words) != std::string::npos) return true;
    return false;
}

std::string text(const common::Value& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

// get_views knows Odoo's own view types only: a hierarchy ("tree_tree") is asked as a "tree".
void readThroughGetViews(rpc::RpcConnection& connection, ViewOdooObj& view, const std::string& model,
                         const std::string& localViewType, const common::Value& viewId) {
    const std::string type =
        localViewType == "tree_tree" ? "tree" : serverViewType(connection.serverVersion(), localViewType);
    // The arguments nest three deep: the argument list, its one argument (the list of views), and
    // a pair of id and type. A default form is asked as [[[false, "form"]]].
    const common::Value answer = connection.callCustomMethod(
        model, "get_views", common::Value::array({common::Value::array({common::Value::array({viewId, type})})}),
        common::Value{{"options", common::Value::object()}});
    // An answer without the view leaves the definition empty: its caller decides.
    const common::Value views = answer.is_object() ? answer.value("views", common::Value::object())
                                                   : common::Value::object();
    const common::Value entry = views.is_object() ? views.value(type, common::Value::object())
                                                  : common::Value::object();
    if (!entry.is_object()) return;
    view.odooArch = text(entry.value("arch", common::Value("")));
    view.odooViewId = entry.value("id", common::Value(false));
    view.odooViewName = text(entry.value("name", common::Value("")));
    const common::Value models = answer.value("models", common::Value::object());
    if (models.is_object()) {
        // A model's entry may hold its field definitions under "fields" or be those definitions
        // itself; {"fields": {"name": {}}} and {"name": {}} are both stored as {"name": {}}.
        for (const auto& [name, fields] : models.items())
            if (fields.is_object()) view.odooModelsFields[name] = fields.contains("fields") ? fields["fields"] : fields;
        if (view.odooModelsFields.contains(model)) view.odooFieldsNameTypeRel = view.odooModelsFields[model];
    }
}

}  // namespace

std::shared_ptr<ViewOdooObj> fetchViewDefinition(rpc::RpcConnection& connection, const std::string& model,
                                                 const std::string& localViewType, const common::Value& viewId,
                                                 const common::Value& useHeader, bool useChatter) {
    auto view = std::make_shared<ViewOdooObj>();
    view->odooModel = model;
    view->localViewType = localViewType;
    view->localOdooObjectName = model;
    view->localViewId = viewId;
    view->localSearchMode = "ilike";
    view->useHeader = useHeader;
    view->useChatter = useChatter;
    const std::string type = serverViewType(connection.serverVersion(), localViewType);
    common::Value answer;
    try {
        answer = connection.fieldsViewGet(model, viewId, type);
    } catch (const rpc::OdooRpcError& error) {
        // A refused read or a fault inside the method is thrown on, not hidden behind a second
        // call.
        if (!methodMissing(error, model, "zav_fields_view_get")) throw;
        readThroughGetViews(connection, *view, model, localViewType, viewId);
        return view;
    }
    // An empty answer still gives a container, with the request filled in and odooArch empty; the
    // pointer returned is never null.
    if (!answer.is_object() || answer.empty()) return view;
    view->odooArch = text(answer.value("arch", common::Value("")));
    view->odooModel = text(answer.value("model", common::Value("")));
    view->odooViewName = text(answer.value("name", common::Value("")));
    // The id is read from "view_id" here, where a get_views entry has it under "id".
    view->odooViewId = answer.value("view_id", common::Value(false));
    view->odooFieldsNameTypeRel = answer.value("fields", common::Value::object());
    return view;
}

}  // namespace tabulo::views
