#pragma once
// The ERP connector: what a part of the application holds to be connected to the ERP. It owns
// the one RPC connection and logs in through it (without a user, with given values, from the
// stored login file, through the login dialog), writes the stored login file, exposes the
// user's companies and switches the active one, and builds the ERP's form, list, search and
// tree views from view definitions it caches per login.
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/value.h"
#include "tabulo/objects/connector.h"
#include "tabulo/views/view_definition.h"

class QWidget;
namespace tabulo::rpc {
class RpcConnection;
}
namespace tabulo::views {
class TemplateTreeTreeView;
}

namespace tabulo {

// The library's own name and version.
inline constexpr const char* name = "Tabulo";
inline constexpr const char* __version__ = "0.1.0rc1";

using views::ViewOdooObj;

// The connection type a new login uses when its caller names none: JSON-RPC over TLS. The
// library's own default, "xmlrpc", sends the password in the clear over plain HTTP; a login that
// names no type gets the secure one instead (ask for "xmlrpc" to have it).
inline constexpr const char* kDefaultLoginType = "secure-jsonrpc";
// The connection type the login dialog offers when nothing is stored: the one that agrees with
// the scheme its field shows ("http"), so that its defaults and a server's address connect.
inline constexpr const char* kDialogLoginType = "jsonrpc";

// One request for a view definition, as a factory received or defaulted it. Together with a
// digest of the connection's login infos (never the password itself) it is the key of the view
// cache (the search mode is kept but is not
// part of the key).
struct ViewRequest {
    std::string viewType;  // "form", "search", "tree_list" or "tree_tree"
    std::string odooObjectName;
    std::string viewName;
    common::Value view_id = false;
    bool viewFilter = false;
    common::Value viewCheckBoxes = false;
    std::string searchMode = "ilike";
    common::Value useHeader = false;  // false, true or views::STATUSBAR_ONLY
    bool useChatter = false;
    common::Value hideFormContent = false;
};

// The keyword arguments of the factories, each with its default.
struct FormViewArgs {
    std::string viewName;
    common::Value view_id = false;
    common::Value useHeader = false;
    bool useChatter = false;
    common::Value hideFormContent = false;  // any true value hides the form's sheet
};
struct TreeListViewArgs {
    std::string viewName;
    common::Value view_id = false;
    // false, or column index (as text) to Qt item flags; true puts a check box in the first column.
    common::Value viewCheckBoxes = false;
    bool viewFilter = false;
    // The list's own domain (spelt "deafult_filter" at first; issue 86 asked for the spelling).
    common::Value default_filter = common::Value::array();
    bool remove_button = false;
};
struct SearchViewArgs {
    std::string viewName;
    common::Value view_id = false;
    std::string searchMode = "ilike";
    common::Value allFieldsDef = common::Value::object();
};

// Whether a cached definition answers a request made with the login of this digest.
bool hasMatch(const ViewOdooObj& view, const ViewRequest& request, const common::Value& loginInfos);
// "[model -- view name -- view type -- view id] ---- [ViewOdooObj object at 0x...]"
std::string viewText(const ViewOdooObj& view);

class MainConnector : public objects::ViewConnector {
public:
    // Styles the running application once, makes the connection and merges a copy of
    // `contextUser` into its user context. Calls no server.
    explicit MainConnector(QWidget* parentWindow = nullptr,
                           const common::Value& contextUser = common::Value::object(),
                           std::string app_name = "Tabulo", bool raise_error = false);
    ~MainConnector() override;
    MainConnector(const MainConnector&) = delete;
    MainConnector& operator=(const MainConnector&) = delete;

    // ---- members ----
    // The connector's own connection, never replaced.
    rpc::RpcConnection& rpc_connector() const { return *rpc_connector_; }
    rpc::RpcConnection& rpcConnector() const override { return *rpc_connector_; }
    // The language of the views: "en_US" until a login sets the user's.
    std::string activeLanguage() const override { return activeLanguage_; }
    void setActiveLanguage(const std::string& language) { activeLanguage_ = language; }
    // Selects the stored login file and is handed to the login dialog.
    std::string app_name;
    // The view cache: the definitions read since the last login or company switch, oldest first.
    std::vector<std::shared_ptr<ViewOdooObj>> loadedViews;
    // The window the connector's dialogs take as parent (may be set later by the holder).
    QPointer<QWidget> _parentWindow;
    bool _raise_error = false;
    // 12.0 until a login with given values reads the server's version.
    double odoo_version = 12.0;

    // ---- logins ----
    // The server clock less this computer's; zero until measured.
    std::chrono::seconds deltaTime() const;
    // A connection without a user: true when the calls that need no user can be made.
    bool loginNoUser(const std::string& xmlrpcServerIP = "127.0.0.1", const common::Value& xmlrpcPort = 8069,
                     const std::string& scheme = "http", const std::string& loginType = kDefaultLoginType);
    // Logs in with the values given; a refused or failed login raises nothing (see userLogged()).
    // Throws std::invalid_argument for an unsupported connection type, ValueError when `company`
    // is not one of the user's. Answers userLogged().
    bool loginWithUser(const std::string& user, const std::string& password, const std::string& dbName,
                       const std::string& xmlrpcServerIP = "127.0.0.1", const common::Value& xmlrpcPort = 8069,
                       const std::string& scheme = "http", const std::string& loginType = kDefaultLoginType,
                       const common::Value& context = common::Value::object(),
                       const common::Value& company = nullptr);
    // Logs in from the stored login file unless the live login is that one already; failures
    // are logged, never raised. Answers userLogged().
    virtual bool loginFromStorage();
    // Writes the stored login file from the live connection; a write failure is raised.
    virtual void loginToStorage();
    // Shows the two-page login dialog; true when the connection is logged in afterwards.
    // A login the user cancelled does not count: the connection is as it was before.
    virtual bool loginWithDial(const common::Value& context = common::Value::object());
    // Called when a login of loginWithUser or loginWithDial succeeded, before it answers: what
    // a product asks the server once a login (issue 85 asked that the save's groups be asked
    // once a login, not at every Upload). Nothing here.
    virtual void loggedIn() {}

    bool userLogged() const;
    // The company rows ({"id", "name"}) of the logged user, in the ERP's order.
    common::Value companies() const;
    std::optional<int64_t> companyId() const;
    std::string companyName() const;
    bool isMultiCompany() const;
    // `companyName`: a name (text) or an id (integer). Throws ValueError; nothing changes then.
    int64_t updateCompany(const common::Value& companyName);
    void setLogLevel(int logInteger = 30);
    // Kept for older callers; changes no behaviour.
    void setXmlRpcError(bool value = false);
    // The model method `buttonName` called on the one record, answered unchanged.
    common::Value callButtonFunction(const std::string& model, const common::Value& entity_id,
                                     const std::string& buttonType, const std::string& buttonName) override;

    // ---- view factories (each answers a new widget without parent, owned by the caller) ----
    views::TemplateFormView* initFormViewObj(const std::string& odooObjectName, const FormViewArgs& args);
    views::TemplateTreeListView* initTreeListViewObject(const std::string& odooObjectName,
                                                        const TreeListViewArgs& args);
    views::TemplateSearchView* initSearchViewObj(const std::string& odooObjectName, const SearchViewArgs& args);
    views::TemplateTreeTreeView* initTreeTreeViewObj(const std::string& odooObjectName,
                                                     const std::string& viewName = "",
                                                     const common::Value& view_id = false);
    // The factories of the views and field widgets, routed through the cache.
    views::TemplateFormView* initFormViewObj(const std::string& odooObjectName, const common::Value& viewId = false,
                                             const common::Value& useHeader = false, bool useChatter = false) override;
    views::TemplateTreeListView* initTreeListViewObject(
        const std::string& odooObjectName, const std::string& viewName = "", const common::Value& view_id = false,
        const common::Value& viewCheckBoxes = common::Value::object(), bool viewFilter = false,
        const common::Value& default_filter = common::Value::array(), bool remove_button = false) override;
    views::TemplateSearchView* initSearchViewObj(const std::string& odooObjectName,
                                                 const common::Value& viewId = false) override;

    // ---- the view cache ----
    // The definition for the request: the cached one, else one read and cached.
    std::shared_ptr<ViewOdooObj> _initView(const ViewRequest& request);
    // Reads the definition, records the request with it and appends it to the cache.
    std::shared_ptr<ViewOdooObj> appendLoadedView(const ViewRequest& request);
    // The first cached definition for the request and the live login infos, else null.
    std::shared_ptr<ViewOdooObj> checkAlreadyLoadedView(const ViewRequest& request) const;
    // The id of the view of that name, model and (server) type, else false.
    common::Value _searchForView(const std::string& model, const std::string& viewName, const std::string& viewType);
    // What the server answers for the view (arch, model, name, id, fields); empty when nothing.
    std::shared_ptr<ViewOdooObj> _getViewDefinition(const std::string& odooObjectName,
                                                    const std::string& viewType = "",
                                                    const std::string& viewName = "",
                                                    const common::Value& view_id = false);
    // Replaces the cache by an empty one; views already built keep their definitions.
    void emptyViewCache();

private:
    std::unique_ptr<rpc::RpcConnection> rpc_connector_;
    std::string activeLanguage_ = "en_US";
};

}  // namespace tabulo
