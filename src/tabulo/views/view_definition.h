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

// The view definition, a "view info container": what the server answered for a view together
// with the request that produced it. Made with every field at its default; the connector fills
// it in.
struct ViewOdooObj {
    std::string odooArch;
    std::string odooModel;
    std::string odooViewName;
    common::Value odooViewId = false;
    common::Value odooFieldsNameTypeRel = common::Value::object();
    std::string localViewType;  // "tree_list", "search", "form" or "tree_tree", as requested
    std::string localOdooObjectName;
    std::string localViewName;
    common::Value localViewId = false;
    bool localViewFilter = false;  // a list asked for with its model's search view
    std::string localSearchMode;   // the operator of typed search text ("ilike" unless asked)
    common::Value useHeader = false;  // false, true or STATUSBAR_ONLY
    bool useChatter = false;
    common::Value hideFormContent = false;
    // The connection's login infos at the read. The connector keeps a digest of the seven values
    // here rather than the values themselves, so that no password stays in the cache; two
    // logins still never share an entry.
    common::Value loginInfos = common::Value::array();
    // The check-box setting as requested: false, true (a check box in the first column) or
    // column index (as text) to Qt item flags.
    common::Value localViewCheckBoxes = false;
    // The field definitions of every model the view's arch reaches (its own and those of the
    // lists and forms written inside its relational fields), by model name, as get_views
    // answers them; empty where the definition came from fields_view_get, whose field
    // definitions carry their own subviews.
    common::Value odooModelsFields = common::Value::object();
};

// The server's name of a view type: "tree_list" is asked as "tree", and "tree" as "list" from
// Odoo 18 on; every other type ("form", "search", "tree_tree") unchanged.
std::string serverViewType(int serverVersion, const std::string& localViewType);

// The view of `model` through the connection's fieldsViewGet; from a server that has no such
// method (one without the PLM module), through Odoo's own get_views.
std::shared_ptr<ViewOdooObj> fetchViewDefinition(rpc::RpcConnection& connection, const std::string& model,
                                                 const std::string& localViewType = "form",
                                                 const common::Value& viewId = false,
                                                 const common::Value& useHeader = true, bool useChatter = false);

}  // namespace tabulo::views
