// The backend's class, options, active connection, session facet and support operations.
#include <QUrl>
#include <algorithm>
#include <stdexcept>

#include "common/logging.h"
#include "kestro_erp_odoo/backend.h"
#include "kestro_erp_odoo/backend_errors.h"
#include "kestro_erp_odoo/calls_detail.h"
#include "kestro_erp_odoo/mapping.h"
#include "kestro_erp_odoo/versions.h"
#include "tabulo/rpc/connection.h"

namespace kestro_erp_odoo {

using common::Value;
namespace core = vuvidevur::core;
namespace cd = calls_detail;

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// connect() copies each entry into a new connection's context, so an entry added here reaches the
// connections this backend opens itself, not those handed in through the "rpc" option.
const Value& CLIENT_CONTEXT() {
    static const Value context{{"fennix", true}};
    return context;
}

// A vector of pairs keeps the order written here, which a map would replace with sorted keys.
const std::vector<std::pair<std::string, std::string>>& CHECK_OUT_FLAGS() {
    static const std::vector<std::pair<std::string, std::string>> flags{
        {"check_in", core::CheckOutStatus::FREE},
        {"check_out_by_me", core::CheckOutStatus::MINE},
        {"check_out_by_user", core::CheckOutStatus::OTHER},
        {"check_out_released", core::CheckOutStatus::RELEASED},
        {"not_found", core::CheckOutStatus::NOT_FOUND}};
    return flags;
}

const std::vector<std::pair<std::string, std::string>>& MODELS() {
    static const std::vector<std::pair<std::string, std::string>> models{
        {K::DOCUMENT, "ir.attachment"}, {K::PRODUCT, "product.product"}, {K::PRODUCT_TEMPLATE, "product.template"}};
    return models;
}

const std::set<std::string>& RELATIONAL_TYPES() {
    static const std::set<std::string> types{"many2many", "many2one_reference", "many2one", "one2many"};
    return types;
}

// Only documents and products have an entry. K::PRODUCT_TEMPLATE is in MODELS() but not here, so a
// lookup by kind must allow for a missing key; the same holds for TEXT_FIELDS().
const std::map<std::string, std::vector<std::string>>& SEARCH_COLUMNS() {
    namespace F = vuvidevur::core::Field;
    static const std::map<std::string, std::vector<std::string>> columns{
        {K::DOCUMENT, {F::DOCUMENT_CODE, F::DOCUMENT_REVISION, F::DOCUMENT_FILE_NAME, "engineering_state"}},
        {K::PRODUCT, {F::PRODUCT_CODE, F::PRODUCT_REVISION, F::PRODUCT_NAME, "engineering_state"}}};
    return columns;
}

const std::map<std::string, std::vector<std::string>>& TEXT_FIELDS() {
    namespace F = vuvidevur::core::Field;
    static const std::map<std::string, std::vector<std::string>> fields{
        {K::DOCUMENT, {F::DOCUMENT_CODE, F::DOCUMENT_FILE_NAME, "description"}},
        {K::PRODUCT, {F::PRODUCT_CODE, F::PRODUCT_DEFAULT_CODE, F::PRODUCT_NAME}}};
    return fields;
}

// Scans MODELS() for an exact match, so K::PRODUCT gives "product.product". An unlisted kind gives
// an empty string rather than an exception, and the caller has to test for it.
std::string model_of(const std::string& kind) {
    for (const auto& [modelKind, model] : MODELS())
        if (modelKind == kind) return model;
    return "";
}

// The constructor, backend_class() and for_thread() all take this one set, so what the class
// declares and what an instance declares cannot drift apart.
const std::set<std::string>& OdooBackend::CAPABILITIES() {
    static const std::set<std::string> names{"session", "save", "save_preview", "product_sequence", "files",
                                             "download", "check_in", "check_out", "browse", "search", "products",
                                             "bom_write", "configurator", "settings", "field_catalogue",
                                             "translations", "native"};
    return names;
}

const core::FieldMap& OdooBackend::fields() { return mapping::ODOO_FIELDS(); }

const std::set<std::string>& OdooBackend::BOM_LINE_OWN_FIELDS() {
    static const std::set<std::string> names{"id", "bom_id", "product_id", "display_name", "create_uid",
                                             "create_date", "write_uid", "write_date", "__last_update"};
    return names;
}

// The operation set is OdooCalls::NAMES() plus "align_sheet_templates", which call() answers
// itself instead of passing to callNamed(). Another operation handled that way has to be added
// both here and in call().
core::BackendClass OdooBackend::backend_class() {
    std::set<std::string> operations(OdooCalls::NAMES().begin(), OdooCalls::NAMES().end());
    operations.insert("align_sheet_templates");
    return core::describe<OdooBackend>("OdooBackend", NAME, CAPABILITIES(), fields(), operations);
}

// Opens no connection. The "rpc" option may hold a provider function, asked again at every use, or
// one ready connection; both are reduced to _rpc_provider so that later code has a single path.
OdooBackend::OdooBackend(const core::BackendOptions& options) : ErpBackend(NAME, CAPABILITIES()), options_(options) {
    if (const auto* provider = options_.handle<RpcProvider>("rpc")) {
        _rpc_provider = *provider;
    } else if (const auto* rpc = options_.handle<std::shared_ptr<tabulo::rpc::RpcConnection>>("rpc")) {
        // The lambda captures its own shared_ptr copy, which keeps the connection alive for as
        // long as the provider exists.
        auto held = *rpc;
        _rpc_provider = [held] { return held; };
    } else {
        // With no "rpc" option the provider yields null, and activedbConnection() throws until
        // connect() has succeeded.
        _rpc_provider = [] { return std::shared_ptr<tabulo::rpc::RpcConnection>(); };
    }
}

// ---- support ------------------------------------------------------------------------------

std::shared_ptr<tabulo::rpc::RpcConnection> OdooBackend::activedbConnection() {
    // A connection opened by connect() wins over the provider's, even when the "rpc" option is
    // set.
    if (_own_rpc) return _own_rpc;
    auto rpc = _rpc_provider ? _rpc_provider() : nullptr;
    if (!rpc) throw std::logic_error("The Odoo backend has no connection: log in first");
    return rpc;
}

// Asks the provider on every call and caches nothing, so a changed configuration is seen at the
// next call. A missing option, an empty function and a null answer each throw, whereas _field()
// falls back to the built-in mapping.
std::shared_ptr<const OdooConfiguration> OdooBackend::configuration() {
    const auto* provider = options_.handle<ConfigurationProvider>("configuration");
    if (!provider || !*provider) throw std::logic_error("The Odoo backend has no option 'configuration'");
    auto template_ = (*provider)();
    if (!template_) throw std::logic_error("The Odoo backend's option 'configuration' answered nothing");
    return template_;
}

std::string OdooBackend::pws_path() {
    const auto* provider = options_.handle<PwsProvider>("pws_path");
    if (!provider || !*provider) throw std::logic_error("The Odoo backend has no option 'pws_path'");
    return (*provider)();
}

// Returns the cached client, rebuilding it when there is none, when the active connection is a
// different object, or when the server version calls for another class. The reference points into
// _api, so it must not be kept across a call that may rebuild it or across connect(), which resets
// it.
versions::PlmClientApi& OdooBackend::server_api() {
    auto rpc = activedbConnection();
    const auto cls = versions::api_class(rpc->serverVersion());
    std::lock_guard lock(api_mutex_);
    // Compares two yes/no answers: is IrAttachment wanted, and is the held object an
    // IrAttachmentApi. Both true or both false counts as the same class; one of each forces a
    // rebuild.
    const bool sameClass = _api && ((cls == versions::ApiClass::IrAttachment) ==
                                    (dynamic_cast<versions::IrAttachmentApi*>(_api.get()) != nullptr));
    if (!_api || _api->rpc != rpc || !sameClass) _api = versions::make_api(cls, rpc);
    return *_api;
}

// Guards an operation by server version: a version equal to CLIENT_ONLY_FROM passes, a lower one
// throws ErpNotSupported. It needs an active connection, so without one the logic_error from
// activedbConnection() comes first.
void OdooBackend::_clientOnly(const std::string& what) {
    // The connection's version is always a whole number: a login whose version does not read
    // as one fails (see the RPC transports).
    const int version = activedbConnection()->serverVersion();
    if (version < versions::CLIENT_ONLY_FROM)
        throw core::ErpNotSupported(what + " needs plm on Odoo " + std::to_string(versions::CLIENT_ONLY_FROM) +
                                    " or later; this server is Odoo " + std::to_string(version));
}

// The configuration's own field names take precedence. Without a provider, or when it answers
// null, the name comes from ODOO_FIELDS(), so this works on a backend that has no configuration.
std::string OdooBackend::_field(const std::string& kind, const std::string& logical) {
    if (const auto* provider = options_.handle<ConfigurationProvider>("configuration"); provider && *provider)
        if (auto template_ = (*provider)()) return template_->field(kind, logical);
    return mapping::ODOO_FIELDS().native(kind, logical);
}

Value OdooBackend::_host() { return Value{{"HOST_NAME", host_name()}, {"HOST_PWS", pws_path()}}; }

Value OdooBackend::_key(const core::ErpRef& ref, std::initializer_list<const char*> kinds) {
    return _key(ref, std::vector<std::string>(kinds.begin(), kinds.end()));
}

// Hands out a reference's key only if it belongs to this ERP and its kind is listed, which stops a
// key of one model from being used on another. For kinds A and B the error reads "is not an Odoo A
// or B"; an empty list rejects every reference.
Value OdooBackend::_key(const core::ErpRef& ref, const std::vector<std::string>& kinds) {
    if (ref.erp() == NAME)
        for (const auto& kind : kinds)
            if (ref.kind() == kind) return ref.key();
    std::string names;
    for (const auto& kind : kinds) names += (names.empty() ? "" : " or ") + kind;
    throw core::ErpServerError(ref.repr() + " is not an Odoo " + names);
}

Value OdooBackend::_identity(const core::ErpRef& ref) {
    const Value id = _key(ref, {K::DOCUMENT});
    const Value rows = activedbConnection()->read("ir.attachment", Value::array({"engineering_code", "engineering_revision"}),
                                                  Value::array({id}));
    // One id was asked for, so the first row is the record; an empty answer means that no such
    // record came back.
    if (!rows.is_array() || rows.empty()) throw core::ErpServerError(ref.str() + " does not exist");
    return Value{{"engineering_code", cd::member(rows[0], "engineering_code", false)},
                 {"engineering_revision", cd::member(rows[0], "engineering_revision", false)}};
}

// ---- session ------------------------------------------------------------------------------

void OdooBackend::connect(const core::Credentials& credentials) {
    const std::string url = credentials.host.find("://") != std::string::npos ? credentials.host
                                                                               : "http://" + credentials.host;
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    auto rpc = std::make_shared<tabulo::rpc::RpcConnection>();
    for (const auto& [key, value] : CLIENT_CONTEXT().items()) rpc->setContextValue(key, value);
    bool accepted = false;
    try {
        // Thrown inside the try so that a malformed address is reported in the same form as a
        // failed login.
        if (!parsed.isValid()) throw std::invalid_argument(parsed.errorString().toStdString());
        const std::string caFile = cd::text(options_.value("ca_file"));
        if (!caFile.empty()) rpc->httpOptions.caFile = caFile;
        tabulo::rpc::ConnectionValues values;
        const Value type = options_.value("connection_type");
        values.connectionType = type.is_null() ? "jsonrpc" : cd::text(type);
        values.userName = credentials.user;
        values.userPassword = credentials.password;
        values.databaseName = credentials.database;
        values.xmlrpcPort = parsed.port(-1) >= 0 ? parsed.port() : 8069;
        values.scheme = parsed.scheme().isEmpty() ? "http" : parsed.scheme().toLower().toStdString();
        const std::string host = parsed.host().toLower().toStdString();
        values.xmlrpcServerIP = host.empty() ? "127.0.0.1" : host;
        accepted = rpc->loginWithUser(values);
        // A false result has three causes, tested in order: a missing database, an error kept by
        // the connection, and, if neither is present, a refusal reported after the try block.
        if (!accepted)
            if (auto missing = rpc->lastLoginMissingDatabase()) throw core::ErpConnectionError(*missing);
        if (!accepted)
            if (auto failure = rpc->lastLoginError()) std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        // A server that cannot be reached is no refused login: say what happened, in the words
        // the client gives every network failure.
        std::throw_with_nested(core::ErpConnectionError("Cannot log in to " + credentials.host + ": " +
                                                        tabulo::rpc::explain_connection_error(error, url)));
    }
    if (!accepted)
        throw core::ErpConnectionError("Login refused for " + cd::repr(Value(credentials.user)) + " on " +
                                       credentials.host + "/" + credentials.database);
    // State changes only from here on, so a failed login leaves the earlier connection, client and
    // credentials in place.
    _own_rpc = rpc;
    {
        std::lock_guard lock(api_mutex_);
        // Drops the client tied to the previous connection; server_api() builds a new one on its
        // next call.
        _api.reset();
    }
    // Kept so that for_thread() can log in again with the same account.
    _credentials = credentials;
}

// Picks the connection in the same order as activedbConnection(), but answers false where that one
// throws.
bool OdooBackend::is_connected() {
    std::shared_ptr<tabulo::rpc::RpcConnection> rpc = _own_rpc ? _own_rpc : (_rpc_provider ? _rpc_provider() : nullptr);
    return rpc && rpc->userLogged();
}

core::ServerInfo OdooBackend::server_info() {
    auto rpc = activedbConnection();
    core::ServerInfo info;
    info.erp = NAME;
    info.version = std::to_string(rpc->serverVersion());
    info.database = rpc->databaseName();
    info.user = rpc->userName();
    info.user_key = rpc->userId();
    info.clock_offset = std::chrono::duration_cast<core::TimeSpan>(rpc->deltaTime());
    return info;
}

// Without a successful connect() there are no credentials to log in with, so the caller gets this
// same object and shares its connection. Otherwise it gets a new backend with its own login, which
// can fail and throw as connect() does. shared_from_this() requires this object to be owned by a
// shared_ptr.
std::shared_ptr<core::ErpBackend> OdooBackend::for_thread() {
    if (!_credentials) return shared_from_this();
    auto other = std::make_shared<OdooBackend>(options_);
    core::detail_bind_class(*other, NAME, CAPABILITIES());
    // The constructor receives only the options, so a setting changed on the instance has to be
    // carried over by hand.
    other->save_wait_seconds = save_wait_seconds;
    other->connect(*_credentials);
    return other;
}

Value OdooBackend::call(const std::string& operation, const Value& args, const Value& kwargs) {
    if (operation == "align_sheet_templates") {
        // A named "root" beats a positional one: kwargs {"root": "A"} with args ["B"] uses "A".
        // With neither, the root is an empty string.
        const Value root = kwargs.is_object() && kwargs.contains("root") ? kwargs["root"]
                           : args.is_array() && !args.empty()             ? args[0]
                                                                          : Value("");
        const auto result = align_sheet_templates(cd::text(root));
        // No result becomes null, which a caller can tell apart from a run that returns four empty
        // lists.
        if (!result) return nullptr;
        auto list = [](const std::vector<std::string>& items) {
            // Starting from an explicit array makes an empty list come out as [] instead of null.
            Value out = Value::array();
            for (const auto& item : items) out.push_back(item);
            return out;
        };
        return Value{{"downloaded", list(result->downloaded)}, {"updated", list(result->updated)},
                     {"removed", list(result->removed)}, {"unchanged", list(result->unchanged)}};
    }
    const auto& names = OdooCalls::NAMES();
    // The name is checked against NAMES() before callNamed() is tried, and an unknown one goes to
    // _unsupported().
    if (std::find(names.begin(), names.end(), operation) == names.end()) _unsupported(operation);
    return callNamed(operation, args, kwargs);
}

}  // namespace kestro_erp_odoo
