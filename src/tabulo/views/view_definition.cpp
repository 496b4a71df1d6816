#include "tabulo/views/view_definition.h"

#include "tabulo/rpc/connection.h"

namespace tabulo::views {

std::string serverViewType(int serverVersion, const std::string& localViewType) {
    if (localViewType == "tree_list" || localViewType == "list" || localViewType == "tree")
        return serverVersion >= 17 ? "list" : "tree";
    if (localViewType == "tree_tree") return "tree";
    return localViewType;
}

std::shared_ptr<ViewOdooObj> fetchViewDefinition(rpc::RpcConnection& connection, const std::string& model,
                                                 const std::string& localViewType, const common::Value& viewId,
                                                 const common::Value& useHeader, bool useChatter) {
    auto view = std::make_shared<ViewOdooObj>();
    view->odooModel = model;
    view->localViewType = localViewType;
    view->useHeader = useHeader;
    view->useChatter = useChatter;
    const int version = connection.serverVersion();
    const std::string type = serverViewType(version, localViewType);
    auto text = [](const common::Value& v) { return v.is_string() ? v.get<std::string>() : std::string(); };
    if (version >= 17) {
        const common::Value answer = connection.callCustomMethod(
            model, "get_views", common::Value::array({common::Value::array({common::Value::array({viewId, type})})}),
            common::Value{{"options", common::Value::object()}});
        // An answer without the view leaves the definition empty: its caller decides.
        const common::Value views = answer.is_object() ? answer.value("views", common::Value::object())
                                                       : common::Value::object();
        const common::Value entry = views.is_object() ? views.value(type, common::Value::object())
                                                      : common::Value::object();
        if (!entry.is_object()) return view;
        view->odooArch = text(entry.value("arch", common::Value("")));
        view->odooViewId = entry.value("id", common::Value(false));
        view->odooViewName = text(entry.value("name", common::Value("")));
        const common::Value models = answer.value("models", common::Value::object());
        if (models.is_object()) {
            for (const auto& [name, entry] : models.items())
                if (entry.is_object()) view->odooModelsFields[name] = entry.contains("fields") ? entry["fields"] : entry;
            if (view->odooModelsFields.contains(model)) view->odooFieldsNameTypeRel = view->odooModelsFields[model];
        }
    } else {
        const common::Value answer = connection.fieldsViewGet(model, viewId, type);
        if (!answer.is_object()) return view;
        view->odooArch = text(answer.value("arch", common::Value("")));
        view->odooViewId = answer.value("view_id", common::Value(false));
        view->odooViewName = text(answer.value("name", common::Value("")));
        view->odooFieldsNameTypeRel = answer.value("fields", common::Value::object());
    }
    return view;
}

}  // namespace tabulo::views
