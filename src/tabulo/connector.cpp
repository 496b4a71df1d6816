/*
 * Carries out logins over one RPC connection and turns requests for a form, search, list or tree
 * view into Qt widgets. A factory packs its arguments into a ViewRequest, _initView looks for it
 * in loadedViews, and on a miss appendLoadedView reads the definition from the server, stamps the
 * request on it and keeps it. The widget is then built from that shared definition. Cached entries
 * depend on the login and the active company, so both login methods and updateCompany empty the
 * cache. The stored login passes through loginWithUser too, unless the live login already equals
 * it.
 */
#include "tabulo/connector.h"

#include <QCryptographicHash>
#include <QtCore/qnamespace.h>
#include <cstdio>
#include <mutex>

#include "common/logging.h"
#include "common/pycompat.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/rpc/errors.h"
#include "tabulo/rpc/transport.h"
#include "tabulo/theme/apply.h"
#include "tabulo/utils_odoo_conn/log.h"
#include "tabulo/utils_odoo_conn/login_file.h"
#include "tabulo/views/form_obj.h"
#include "tabulo/views/search_obj.h"
#include "tabulo/views/tree_list_obj.h"
#include "tabulo/views/tree_tree_obj.h"
#include "tabulo/views/window_action.h"

namespace tabulo {

namespace {

namespace lg = common::logging;
using common::Value;

// A stored value as the text a connection value is: a text as it is, none as empty, anything
// else (a port number) in its text form.
std::string storedText(const Value& value) {
    // Live and stored connection values are compared through this text, so a port kept as the
    // number 8069 equals one kept as the text "8069".
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return {};
    return common::pycompat::str(value);
}

bool isTrue(const Value& value) { return common::pycompat::truthy(value); }

ViewRequest viewRequest(const char* viewType, const std::string& model, const std::string& viewName,
                        const Value& view_id) {
    ViewRequest request;
    request.viewType = viewType;
    request.odooObjectName = model;
    request.viewName = viewName;
    request.view_id = view_id;
    return request;
}

// The login a cached view belongs to, as a digest of the seven connection values: the cache
// keeps no password, yet a login with another password does not meet the old entries.
Value loginDigest(const rpc::RpcConnection& connection) {
    // The cache lookup and the cache entry both take their digest here, so they agree as long as
    // the connection values do. The active company is not among the seven values, which is why a
    // company switch has to empty the cache itself.
    const std::string infos = connection.getLoginInfos().dump();
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(infos), QCryptographicHash::Sha256);
    return digest.toHex().toStdString();
}

// The root logger's level follows the debug marker once, when the first connector is made.
void applyDebugSeverityOnce() {
    static std::once_flag once;
    // The flag is shared by the whole process: a second connector does not undo a level set later
    // through setLogLevel. If the call throws, the flag stays unset and the next connector tries
    // again.
    std::call_once(once, [] { lg::root().setLevel(utils_odoo_conn::getDebugSeverity()); });
}

}  // namespace

using common::Value;

// The comparison is exact and does not go by truth value: a view_id of null does not meet an entry
// recorded with false. A new request field that changes the definition or its use must be compared
// here and recorded in appendLoadedView, or requests that differ in it would share one entry.
bool hasMatch(const ViewOdooObj& view, const ViewRequest& request, const Value& loginInfos) {
    return view.useHeader == request.useHeader && view.useChatter == request.useChatter &&
           view.localViewType == request.viewType && view.localOdooObjectName == request.odooObjectName &&
           view.localViewName == request.viewName && view.localViewId == request.view_id &&
           view.localViewFilter == request.viewFilter && view.loginInfos == loginInfos &&
           view.localViewCheckBoxes == request.viewCheckBoxes &&
           view.hideFormContent == request.hideFormContent;
}

// The address tells definitions apart in the log: two "Loading view" lines with the same address,
// while the cache holds the entry, mean that the second request was answered from it. The view
// type comes from the recorded request, so appendLoadedView must have filled it in first.
std::string viewText(const ViewOdooObj& view) {
    char address[32];
    // A 64-bit address takes at most 16 hex digits, so with "0x" and the closing zero it needs 19
    // of the 32 bytes; snprintf would cut a longer text rather than overrun.
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(&view));
    return "[" + view.odooModel + " -- " + view.odooViewName + " -- " + view.localViewType + " -- " +
           common::pycompat::str(view.odooViewId) + "] ---- [<ViewOdooObj object at " + address + ">]";
}

// ---------------------------------------------------------------- construction

MainConnector::MainConnector(QWidget* parentWindow, const Value& contextUser, std::string appName, bool raise_error)
    : app_name(std::move(appName)),
      _parentWindow(parentWindow),
      _raise_error(raise_error),
      rpc_connector_(std::make_unique<rpc::RpcConnection>()) {
    applyDebugSeverityOnce();
    theme::apply();
    // A context that is not an object, such as null, is passed over without an error.
    if (contextUser.is_object())
        for (const auto& [key, value] : contextUser.items()) rpc_connector_->setContextValue(key, value);
}

// Defined here and not in the header, because the header only declares RpcConnection and
// unique_ptr needs the complete type to delete it.
MainConnector::~MainConnector() = default;

// ---------------------------------------------------------------- logins

std::chrono::seconds MainConnector::deltaTime() const { return rpc_connector_->deltaTime(); }

bool MainConnector::loginNoUser(const std::string& xmlrpcServerIP, const Value& xmlrpcPort, const std::string& scheme,
                                const std::string& loginType) {
    emptyViewCache();
    // The values go by position: type, user, password, database, port, scheme, server. Several
    // neighbours are plain texts, so the compiler would not notice two of them swapped. User,
    // password and database stay empty for this kind of login.
    const rpc::ConnectionValues values{loginType, "", "", "", xmlrpcPort, scheme, xmlrpcServerIP};
    rpc_connector_->initConnection(values);
    return rpc_connector_->loginNoUser(values);
}

bool MainConnector::loginWithUser(const std::string& user, const std::string& password, const std::string& dbName,
                                  const std::string& xmlrpcServerIP, const Value& xmlrpcPort,
                                  const std::string& scheme, const std::string& loginType, const Value& context,
                                  const Value& company) {
    // Emptied before the attempt, so the old definitions are gone even when the new login is
    // refused.
    emptyViewCache();
    rpc_connector_->loginWithUser(
        rpc::ConnectionValues{loginType, user, password, dbName, xmlrpcPort, scheme, xmlrpcServerIP});
    // The version is extra information: when it cannot be read, the login goes on and odoo_version
    // keeps the value it had.
    try {
        odoo_version = rpc_connector_->serverVersion();
    } catch (const std::exception&) {
    }
    // Merged before the language is read below, so that a "lang" given by the caller can decide
    // activeLanguage_.
    if (context.is_object())
        for (const auto& [key, value] : context.items()) rpc_connector_->setContextValue(key, value);
    const Value lang = rpc_connector_->contextUser().value("lang", Value(nullptr));
    // A missing "lang", one that is not text (false, for instance) and an empty text all give
    // "en_US", so the language is not left empty.
    activeLanguage_ = lang.is_string() && !lang.get<std::string>().empty() ? lang.get<std::string>() : "en_US";
    rpc_connector_->setXmlRpcError(_raise_error);
    // The company is switched before loggedIn() runs, so a subclass's hook already works in the
    // company asked for. A company that is not the user's throws from here: the hook is then not
    // called, although the connection stays logged in.
    if (isTrue(company) && userLogged()) updateCompany(company);
    if (userLogged()) loggedIn();
    return userLogged();
}

bool MainConnector::loginFromStorage() {
    try {
        const utils_odoo_conn::StoredLogin stored = utils_odoo_conn::loadFromFile(app_name);
        const Value company = utils_odoo_conn::loadCompanyFromFile(app_name);
        // When all seven values agree, the method answers at once: no new login is made, the view
        // cache and the active company stay as they are, and loggedIn() is not called.
        const rpc::ConnectionValues live = rpc_connector_->values();
        if (userLogged() && live.databaseName == storedText(stored.db_name) &&
            live.userName == storedText(stored.user_name) &&
            live.userPassword == storedText(stored.user_pass) &&
            live.xmlrpcServerIP == storedText(stored.server_ip) &&
            storedText(live.xmlrpcPort) == storedText(stored.server_port) &&
            live.scheme == storedText(stored.scheme) &&
            live.connectionType == storedText(stored.conn_type))
            return true;
        // No company is passed on, since loginWithUser would throw for one the user no longer has.
        // It is tried separately below, where a ValueError costs only a warning and the login
        // keeps its default company. On this path loggedIn() therefore runs before the stored
        // company is set.
        loginWithUser(storedText(stored.user_name), storedText(stored.user_pass),
                      storedText(stored.db_name), storedText(stored.server_ip), stored.server_port,
                      storedText(stored.scheme), storedText(stored.conn_type));
        if (isTrue(company) && userLogged()) {
            try {
                updateCompany(company);
            } catch (const rpc::ValueError& e) {
                LK_WARNING(std::string("Stored company not available, using the default one: ") + e.what());
            }
        }
    } catch (const std::exception& e) {
        // An unreadable login file also ends here. No login was tried then, so the answer below is
        // still true if the connection was logged in before the call.
        LK_LOG(common::logging::ERROR, std::string("Unable to autologin ") + e.what());
    }
    return userLogged();
}

void MainConnector::loginToStorage() {
    Value dbList = rpc_connector_->listDb();
    // An answer that is not a list is stored as an empty list, so the file gets an array in any
    // case.
    if (!dbList.is_array()) dbList = Value::array();
    const rpc::ConnectionValues v = rpc_connector_->values();
    const auto company = rpc_connector_->companyId();
    // Without an active company, false is written; loginFromStorage reads that as no company to
    // switch to.
    utils_odoo_conn::writeToFile(v.databaseName, v.userName, v.userPassword, v.xmlrpcServerIP, v.xmlrpcPort, v.scheme,
                                 v.connectionType, dbList, app_name, company ? Value(*company) : Value(false));
}

bool MainConnector::userLogged() const { return rpc_connector_->userLogged(); }

Value MainConnector::companies() const { return rpc_connector_->userCompanies(); }

std::optional<int64_t> MainConnector::companyId() const { return rpc_connector_->companyId(); }

std::string MainConnector::companyName() const { return rpc_connector_->companyName(); }

bool MainConnector::isMultiCompany() const { return rpc_connector_->isMultiCompany(); }

int64_t MainConnector::updateCompany(const Value& companyName) {
    const int64_t id = rpc_connector_->updateCompany(companyName);
    // Reached only when the switch succeeded: if the connection throws for an unknown company, the
    // cached definitions still fit the company in use and are kept.
    emptyViewCache();
    return id;
}

// Sets the root logger, so the level holds for the whole process and not for this connector alone.
void MainConnector::setLogLevel(int logInteger) { common::logging::root().setLevel(logInteger); }

void MainConnector::setXmlRpcError(bool value) { rpc_connector_->setXmlRpcError(value); }

Value MainConnector::callButtonFunction(const std::string& model, const Value& entity_id,
                                        const std::string& buttonType, const std::string& buttonName) {
    // A button of type "action" names an action (its id), not a method of the model: called as
    // one, the server refused it ("The method 'mrp.bom.329' does not exist").
    if (buttonType == "action") return views::readButtonAction(*rpc_connector_, buttonName, entity_id);
    // The record id travels as a one-element list: for entity_id 7 the method receives [7].
    return rpc_connector_->callCustomMethod(model, buttonName, Value::array({entity_id}), Value::object(),
                                            Value::object(), false, true);
}

// ---------------------------------------------------------------- view cache

void MainConnector::emptyViewCache() { loadedViews = {}; }

std::shared_ptr<ViewOdooObj> MainConnector::checkAlreadyLoadedView(const ViewRequest& request) const {
    // The digest is taken from the live connection at the time of the lookup and computed once for
    // the whole loop. Entries are tried oldest first and the first match is shared, not copied, so
    // widgets built from the same request point to one definition.
    const Value loginInfos = loginDigest(*rpc_connector_);
    for (const auto& view : loadedViews)
        if (hasMatch(*view, request, loginInfos)) return view;
    return nullptr;
}

Value MainConnector::_searchForView(const std::string& model, const std::string& viewName,
                                    const std::string& viewType) {
    // The server joins the three conditions with "and", so a view of the same name on another
    // model or of another type is not taken. If several match, the first id of the answer is used.
    const Value found = rpc_connector_->search(
        "ir.ui.view", Value::array({Value::array({"name", "=", viewName}), Value::array({"model", "=", model}),
                                    Value::array({"type", "=", viewType})}));
    if (found.is_array() && !found.empty()) return found.front();
    utils_odoo_conn::logMessage("warning",
                                "View with name " + common::pycompat::repr(viewName) + " and model " +
                                    common::pycompat::repr(model) + " nor found",
                                "searchForView");
    // A name that is not found is no error: _getViewDefinition goes on without an id, as if no
    // name had been given.
    return false;
}

std::shared_ptr<ViewOdooObj> MainConnector::_getViewDefinition(const std::string& odooObjectName,
                                                               const std::string& viewType,
                                                               const std::string& viewName, const Value& view_id) {
    // The server's name for the view type can depend on its version. The translated type serves
    // only the search by name; fetchViewDefinition receives the type as the factory gave it.
    const std::string asked = views::serverViewType(rpc_connector_->serverVersion(), viewType);
    Value id = view_id;
    // An id wins over a name: with view_id 42 and a name both given, no search is made.
    if (!isTrue(id) && !viewName.empty()) id = _searchForView(odooObjectName, viewName, asked);
    // Brings the different ways of saying "no view" to one value, false, before the fetch.
    if (!isTrue(id)) id = false;
    auto view = views::fetchViewDefinition(*rpc_connector_, odooObjectName, viewType, id);
    // Only an answer without both arch and fields counts as nothing read. The caller then gets a
    // blank definition and not null, because appendLoadedView writes into the result unchecked.
    if (view->odooArch.empty() && view->odooFieldsNameTypeRel.empty()) {
        utils_odoo_conn::logMessage("warning",
                                    "Unable to read view definition for odooObjectName " +
                                        common::pycompat::repr(odooObjectName) + ", viewName " +
                                        common::pycompat::repr(viewName) + ", view_id " + common::pycompat::repr(id),
                                    "_getViewDefinition");
        return std::make_shared<ViewOdooObj>();
    }
    return view;
}

std::shared_ptr<ViewOdooObj> MainConnector::appendLoadedView(const ViewRequest& request) {
    auto view = _getViewDefinition(request.odooObjectName, request.viewType, request.viewName, request.view_id);
    // The request is recorded as asked, not as resolved: for a view asked by name with view_id
    // false, localViewId stays false even if the search found id 42. With 42 recorded here, the
    // same request would miss the cache the next time and be read again.
    view->localViewType = request.viewType;
    view->localOdooObjectName = request.odooObjectName;
    view->localViewName = request.viewName;
    view->localViewId = request.view_id;
    view->localViewFilter = request.viewFilter;
    view->localViewCheckBoxes = request.viewCheckBoxes;
    view->localSearchMode = request.searchMode;
    view->useHeader = request.useHeader;
    view->useChatter = request.useChatter;
    view->hideFormContent = request.hideFormContent;
    view->loginInfos = loginDigest(*rpc_connector_);
    // Appended last, once the key is complete. If reading the definition throws, the cache is left
    // as it was and the next request asks the server again.
    loadedViews.push_back(view);
    return view;
}

std::shared_ptr<ViewOdooObj> MainConnector::_initView(const ViewRequest& request) {
    try {
        auto view = checkAlreadyLoadedView(request);
        if (!view) view = appendLoadedView(request);
        utils_odoo_conn::logMessage("info", "Loading view " + viewText(*view), "_initView");
        return view;
    } catch (const std::exception& e) {
        LK_LOG(common::logging::ERROR, e.what());
        // Rethrown as it came, so the factory's caller still sees the original exception type and
        // no widget is built without a definition.
        throw;
    }
}

// ---------------------------------------------------------------- view factories

views::TemplateFormView* MainConnector::initFormViewObj(const std::string& odooObjectName, const FormViewArgs& args) {
    ViewRequest request = viewRequest("form", odooObjectName, args.viewName, args.view_id);
    request.useHeader = args.useHeader;
    request.useChatter = args.useChatter;
    // Kept in the request as the caller gave it, because it is part of the cache key; the widget
    // below only needs a yes or no.
    request.hideFormContent = args.hideFormContent;
    auto view = _initView(request);
    return views::TemplateFormView::create(view, this, isTrue(args.hideFormContent));
}

views::TemplateSearchView* MainConnector::initSearchViewObj(const std::string& odooObjectName,
                                                           const SearchViewArgs& args) {
    ViewRequest request = viewRequest("search", odooObjectName, args.viewName, args.view_id);
    request.searchMode = args.searchMode;
    // The field definitions in args.allFieldsDef are not part of the request. They go straight to
    // the widget, so two search views can share a definition and still differ in their fields.
    auto view = _initView(request);
    return new views::TemplateSearchView(this, view, args.allFieldsDef);
}

views::TemplateTreeListView* MainConnector::initTreeListViewObject(const std::string& odooObjectName,
                                                                   const TreeListViewArgs& args) {
    try {
        ViewRequest request = viewRequest("tree_list", odooObjectName, args.viewName, args.view_id);
        request.viewFilter = args.viewFilter;
        request.viewCheckBoxes = args.viewCheckBoxes;
        auto view = _initView(request);
        // Stays null unless a filter is asked, and release() then hands a null pointer to the list
        // view. Otherwise it holds the search widget until the list's constructor receives it.
        std::unique_ptr<views::TemplateSearchView> search;
        if (args.viewFilter) {
            // Neither name nor id is set, so the search view is asked with id false. It goes
            // through _initView as a request of its own and gets a separate cache entry.
            SearchViewArgs searchArgs;
            searchArgs.allFieldsDef = rpc_connector_->fieldsGet(odooObjectName);
            search.reset(initSearchViewObj(odooObjectName, searchArgs));
        }
        return new views::TemplateTreeListView(view, search.release(), this, args.default_filter,
                                               args.remove_button);
    } catch (const std::exception& e) {
        // Covers more than the catch in _initView: a failure in reading the fields or in building
        // either widget is logged here as well, then passed on to the caller.
        LK_LOG(common::logging::ERROR, "Exception Ex " + rpc::errorRepr(e));
        throw;
    }
}

views::TemplateTreeTreeView* MainConnector::initTreeTreeViewObj(const std::string& odooObjectName,
                                                               const std::string& viewName, const Value& view_id) {
    auto view = _initView(viewRequest("tree_tree", odooObjectName, viewName, view_id));
    auto* tree = new views::TemplateTreeTreeView(this, view);
    // The tree is given the same model, name and id that its definition was requested with; other
    // values here would not match the view passed to the constructor.
    tree->initViewObj(odooObjectName, viewName, view_id);
    return tree;
}

views::TemplateFormView* MainConnector::initFormViewObj(const std::string& odooObjectName, const Value& viewId,
                                                       const Value& useHeader, bool useChatter) {
    FormViewArgs args;
    args.view_id = viewId;
    args.useHeader = useHeader;
    args.useChatter = useChatter;
    return initFormViewObj(odooObjectName, args);
}

views::TemplateTreeListView* MainConnector::initTreeListViewObject(const std::string& odooObjectName,
                                                                   const std::string& viewName, const Value& view_id,
                                                                   const Value& viewCheckBoxes, bool viewFilter,
                                                                   const Value& default_filter, bool remove_button) {
    // This overload's check box default is an empty object, while TreeListViewArgs has false.
    // hasMatch would treat the two as different, so without the conversion below the same list
    // could be read and cached twice.
    TreeListViewArgs args;
    args.viewName = viewName;
    args.view_id = view_id;
    // No check box is asked as false, whichever way the caller says it.
    args.viewCheckBoxes = viewCheckBoxes.is_object() && viewCheckBoxes.empty() ? Value(false) : viewCheckBoxes;
    args.viewFilter = viewFilter;
    args.default_filter = default_filter;
    args.remove_button = remove_button;
    return initTreeListViewObject(odooObjectName, args);
}

views::TemplateSearchView* MainConnector::initSearchViewObj(const std::string& odooObjectName, const Value& viewId) {
    SearchViewArgs args;
    args.view_id = viewId;
    // The other overload reads no fields itself and would pass on the empty default, so they are
    // fetched here first.
    args.allFieldsDef = rpc_connector_->fieldsGet(odooObjectName);
    return initSearchViewObj(odooObjectName, args);
}

}  // namespace tabulo
