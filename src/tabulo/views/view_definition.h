#pragma once
// A view definition as the server sends it (arch, model, field definitions) with the switches
// its caller asks for, and the call that fetches one in the shape of the server's version.
#include <memory>
#include <string>

#include "common/value.h"

namespace tabulo::rpc {
class RpcConnection;
}

namespace tabulo::views {

// The value of `useHeader` that asks for the header's status bars only.
inline const char* const STATUSBAR_ONLY = "statusbar";

struct ViewOdooObj {
    std::string odooArch;
    std::string odooModel;
    std::string odooViewName;
    common::Value odooViewId = false;
    common::Value odooFieldsNameTypeRel = common::Value::object();
    // The field definitions of every model the view's arch reaches (its own and those of the
    // lists and forms written inside its relational fields), by model name, as get_views
    // answers them; empty before Odoo 17, where a field's own definition carries its subviews.
    common::Value odooModelsFields = common::Value::object();
    std::string localViewType = "form";  // "form", "tree_list", "search" or "tree_tree"
    common::Value localViewCheckBoxes = common::Value::object();
    common::Value useHeader = true;  // true, false or STATUSBAR_ONLY
    bool useChatter = false;
    bool localViewFilter = false;  // a list asked for with its model's search view
    std::string localSearchMode = "ilike";  // the operator of typed search text

    // The request a connector read the definition for (its view cache's key).
    std::string localOdooObjectName;
    std::string localViewName;
    common::Value localViewId = false;
    common::Value viewCheckBoxesRequest = false;  // the check-box setting as asked
    common::Value hideFormContent = false;
    common::Value loginInfos = "";  // a digest of the connection's login infos at the read
};

// The server's name of a view type: a list is "list" from Odoo 17 on and "tree" before.
std::string serverViewType(int serverVersion, const std::string& localViewType);

// The view of `model`: get_views from Odoo 17 on, fields_view_get before.
std::shared_ptr<ViewOdooObj> fetchViewDefinition(rpc::RpcConnection& connection, const std::string& model,
                                                 const std::string& localViewType = "form",
                                                 const common::Value& viewId = false,
                                                 const common::Value& useHeader = true, bool useChatter = false);

}  // namespace tabulo::views
