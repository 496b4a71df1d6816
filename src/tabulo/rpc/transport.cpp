/*
 * Holds what the transports share: the model operations, the translation of failures into errors
 * for the user, and the reading of the server's version. The operations arrange their arguments
 * and end in callModel, which requires a login, adjusts the method's name to the server version
 * and hands the call to the transport's own sendModelCall. Failures there are logged with
 * shortened arguments and rethrown with the model, method, server address and user attached. The
 * login reads the version first through readVersionForLogin, because the choice of method names
 * depends on it.
 */
#include "tabulo/rpc/transport.h"

#include <cmath>
#include <iostream>

#include "common/pycompat.h"
#include "tabulo/rpc/errors.h"
#include "tabulo/rpc/rpc_log.h"
#include "tabulo/rpc/short_repr.h"

namespace tabulo::rpc {

using common::Value;

// The base class is initialised first, so what() is built from faultString before that value is
// moved into its member.
RpcFault::RpcFault(Value faultCode, Value faultString, std::string odooName, std::string traceback)
    : std::runtime_error(common::pycompat::str(faultString)),
      faultCode_(std::move(faultCode)),
      faultString_(std::move(faultString)),
      odooName_(std::move(odooName)),
      traceback_(std::move(traceback)) {}

bool isEmptyAnswer(const Value& value) { return !common::pycompat::truthy(value); }

// Throws ResponseError for an answer that is no map and ValueError for a text that names no
// version; the result is the major version alone.
int parseServerVersion(const Value& versionInfo) {
    if (!versionInfo.is_object()) throw ResponseError("The version answer is not a map");
    // A missing key and a null both count as an empty text, which lets the caller fall back to the
    // next key.
    auto textOf = [&](const char* key) -> std::string {
        auto it = versionInfo.find(key);
        if (it == versionInfo.end() || it->is_null()) return {};
        return common::pycompat::str(*it);
    };
    std::string text = textOf("server_serie");
    if (text.empty()) {
        // The longer version text carries suffixes: "17.0+e-1" is cut at the dash to "17.0+e",
        // then at the plus to "17.0". An 'e' attached directly, as in "17.0e", is erased, or the
        // text would not read as a number.
        text = textOf("server_version");
        text = text.substr(0, text.find('-'));
        text = text.substr(0, text.find('+'));
        std::erase(text, 'e');
    }
    // Hosted servers name their series "saas~18.2": the major version follows the tilde. Not
    // read past, the login would fail on a server of 18 (see readVersionForLogin).
    if (text.rfind("saas~", 0) == 0) text = text.substr(5);
    const auto number = common::pycompat::parseFloat(text);
    if (!number) throw ValueError("could not convert string to float: " + common::pycompat::repr(std::string_view(text)));
    // "nan", "inf", "1e10", "0" and "-5" read as floats but name no version: a major version
    // is a positive number.
    if (!std::isfinite(*number) || *number >= 1e6 || *number < 1)
        throw ValueError("The server version " + common::pycompat::repr(std::string_view(text)) +
                         " is not a version number");
    // Truncation drops the minor version, so "18.2" gives 18. The range check above has to come
    // first: converting NaN or a value too large for an int is undefined.
    return static_cast<int>(*number);
}

OdooTransport::OdooTransport(std::string userName_, std::string userPassword_, std::string databaseName_,
                             Value xmlrpcPort_, std::string scheme_, std::string xmlrpcServerIP_, bool secure_,
                             Timeouts timeouts, HttpOptions httpOptions)
    : userName(std::move(userName_)),
      userPassword(std::move(userPassword_)),
      databaseName(std::move(databaseName_)),
      xmlrpcPort(std::move(xmlrpcPort_)),
      scheme(std::move(scheme_)),
      xmlrpcServerIP(std::move(xmlrpcServerIP_)),
      secure(secure_),
      timeout(timeouts.call),
      login_timeout(timeouts.version),
      httpOptions_([&] {
          HttpOptions options = std::move(httpOptions);
          // A secure connection forces this option on whatever the caller passed; otherwise the
          // caller's own setting stands.
          if (secure_) options.tlsOnly = true;
          return options;
      }()) {}

OdooTransport::~OdooTransport() = default;

// `secure` wins over the configured scheme, so "http" together with secure gives "https".
std::string OdooTransport::urlScheme() const { return secure ? "https" : scheme; }

std::string OdooTransport::serverBase() const {
    return urlScheme() + "://" + xmlrpcServerIP + ":" + common::pycompat::str(xmlrpcPort);
}

// Probes whether the port speaks plain HTTP, even when this connection is set to TLS. It works on
// a copy of the options and a session of its own, so neither the transport's settings nor a
// thread's open session is touched. The request asks for the version and carries no user name or
// password.
bool OdooTransport::answersPlainHttp(double timeoutSeconds) const {
    HttpOptions options = httpOptions_;
    options.tlsOnly = false;
    options.cookies = false;
    options.maxAnswerBytes = size_t(64) << 10;
    HttpSession session(options);
    HttpRequest request;
    request.url = "http://" + xmlrpcServerIP + ":" + common::pycompat::str(xmlrpcPort) + "/jsonrpc";
    request.body = R"({"jsonrpc": "2.0", "method": "call", "params": {"service": "common", "method": "version", )"
                   R"("args": []}, "id": 1})";
    request.headers = {{"Content-Type", "application/json"}};
    // The same number limits both the time-out and the whole exchange, so the probe cannot outlast
    // what the caller allows by much more than one wait.
    request.timeoutSeconds = timeoutSeconds;
    request.deadlineSeconds = timeoutSeconds;
    try {
        // Any status counts, a 404 or 500 included: the question is only whether something
        // answered in HTTP. A failed exchange means no.
        return session.post(request).status > 0;
    } catch (const std::exception&) {
        return false;
    }
}

// "context_get" is renamed for version 14 alone, "fields_view_get" for every version. The result
// depends on serverVersion, so the version must have been read before the first model call.
std::string OdooTransport::sanitizeVersionFunction(const std::string& functionName) const {
    std::string name = functionName;
    if (serverVersion.load() == 14 && name == "context_get") name = "zav_context_get";
    if (name == "fields_view_get") name = "zav_fields_view_get";
    return name;
}

// Lent arguments take precedence over `args`. The list built here copies them, which callModel
// does only for the log line of a failed call.
Value ModelCall::positional() const {
    if (lentArgs.empty()) return args;
    Value list = Value::array();
    for (const Value* arg : lentArgs) list.push_back(*arg);
    return list;
}

Value OdooTransport::callOdooFunction(const std::string& odooObj, const std::string& functionName, Value parameters,
                                      Value kwargParameters, bool, bool) {
    return callModel(ModelCall{odooObj, functionName, std::move(parameters), std::move(kwargParameters), {}});
}

Value OdooTransport::callModel(ModelCall call) {
    // Thrown outside the try block, so this error is neither logged nor wrapped, and nothing is
    // sent.
    if (!loggedIn()) throw OdooConnectionError("Not logged in", call.model, call.method);
    call.method = sanitizeVersionFunction(call.method);
    // From here the call holds a list and a map, so sendModelCall and the log line need not deal
    // with null arguments.
    if (call.args.is_null()) call.args = Value::array();
    if (call.kwargs.is_null()) call.kwargs = Value::object();
    // `error` is taken by its concrete type, so the throw keeps that type for callers that catch,
    // say, OdooServerError. The log line is written first, with its texts masked when the method's
    // name hints at a secret.
    auto fail = [this, &call](auto error) {
        detail::logLine("error",
                        error.text() + " -- arguments " +
                            detail::shortArguments(call.positional(), call.kwargs,
                                                   detail::methodCarriesSecrets(call.method)),
                        "callOdooFunction");
        // Where the call went and as whom, for the words of a failure shown far from here (a
        // list's search, a form's button).
        error.setServerUrl(urlYesLogin());
        error.setLogin(userName);
        throw error;
    };
    // RpcFault is a std::runtime_error, so its handler must stand before the one for
    // std::exception, or a server refusal would lose its fault code and traceback. What `fail`
    // throws inside one handler is not caught by the handlers beside it.
    try {
        return sendModelCall(call);
    } catch (const RpcFault& fault) {
        // The server's own message whole: Odoo's refusals say on their first lines what was
        // refused and who may; their last line is the same for every one. The traceback goes to
        // the log and the details of a window only.
        FaultWords words = faultWords(fault.faultCode(), fault.faultString(), fault.odooName(), fault.traceback());
        // Without a usable message in the fault's parts, the plain fault text is shown rather than
        // nothing.
        if (words.message.empty()) words.message = fault.what();
        if (!words.traceback.empty())
            detail::logLine("info", "The server's traceback of " + call.model + "." + call.method + ":\n" + words.traceback,
                            "serverTraceback");
        OdooServerError refused(words.message, call.model, call.method, fault.faultCode(), fault.faultString(),
                                std::current_exception(), std::move(words.odooName), std::move(words.traceback));
        // The login's password no longer works (changed on the server, or the user archived):
        // from here the connection counts itself logged out, so that the next command goes
        // through the login again rather than meeting the same refusal until a restart.
        if (refusesTheCredentials(refused) && !credentialsRefused_.exchange(true))
            detail::logLine("warning",
                            "The server refused the password of " + detail::reprText(userName) +
                                " on a call: the login no longer counts",
                            "callOdooFunction");
        // `refused` is moved away here, so the credentials check has to come before. The exchange
        // there returns the flag's old value: when several threads are refused at once, one logs
        // the warning and the flag stays set for all.
        fail(std::move(refused));
    } catch (const SocketError& failure) {
        fail(OdooConnectionError(std::string("Unable to communicate with the server: ") + failure.what(), call.model,
                                 call.method, "", "", std::current_exception()));
    } catch (const std::exception& failure) {
        // The remaining failures, such as an answer of the wrong shape or arguments that cannot be
        // sent, keep their kind in the message and the original exception as the cause.
        fail(OdooRpcError(errorKind(failure) + ": " + failure.what(), call.model, call.method, "", "",
                          std::current_exception()));
    }
    return nullptr;  // not reached
}

Value OdooTransport::execute_kw(const std::string& obj, const std::string& method, const Value& args,
                                const Value& kwargs) {
    return callOdooFunction(obj, method, args, kwargs);
}

// Accepts a call wrapped in "execute_kw" and unwraps it: the values ["res.partner", "read", [[7]],
// {}] become a read on res.partner with the arguments [[7]]. The outer `obj` plays no part then,
// as the model comes from the first value.
Value OdooTransport::execute(const std::string& obj, const std::string& method, const Value& args) {
    if (method == "execute_kw") {
        if (!args.is_array() || args.size() != 4)
            throw ValueError("execute_kw takes exactly 4 further values: model, method, args and kwargs (" +
                             std::to_string(args.is_array() ? args.size() : 0) + " given)");
        return callOdooFunction(args[0].get<std::string>(), args[1].get<std::string>(), args[2], args[3]);
    }
    return callOdooFunction(obj, method, args, Value::object());
}

Value OdooTransport::search(const std::string& obj, const Value& filterList, const Value& limit, const Value& offset,
                            const std::string& order, const Value& context) {
    Value kwargs = Value::object();
    kwargs["context"] = context;
    // Null and either boolean mean "not given" and are left out. A 0 is a real number here and is
    // sent.
    if (!limit.is_null() && !limit.is_boolean()) kwargs["limit"] = limit;
    if (!offset.is_null() && !offset.is_boolean()) kwargs["offset"] = offset;
    if (!order.empty()) kwargs["order"] = order;
    // The filter is one positional argument, so it gets a list around it: [["id", "=", 5]] is sent
    // as [[["id", "=", 5]]]. Without it, each condition would count as an argument of its own.
    return callOdooFunction(obj, "search", Value::array({filterList}), kwargs);
}

Value OdooTransport::read(const std::string& obj, const Value& fields, const Value& ids, const Value&,
                          const Value& context, const std::string& load) {
    Value kwargs = Value::object();
    kwargs["context"] = context;
    kwargs["load"] = load;
    // The ids go first on the wire although this method takes the fields first; swapping them
    // would ask for the wrong thing.
    return callOdooFunction(obj, "read", Value::array({ids, fields}), kwargs);
}

Value OdooTransport::fieldsGet(const std::string& obj, const Value& attributesToRead, const Value& context) {
    Value kwargs = Value::object();
    kwargs["attributes"] = attributesToRead;
    kwargs["context"] = context;
    // The attributes travel by name, so the positional list stays empty.
    return callOdooFunction(obj, "fields_get", Value::array(), kwargs);
}

Value OdooTransport::defaultGet(const std::string& obj, const Value& fieldsToRead, const Value& context) {
    return callOdooFunction(obj, "default_get", Value::array({fieldsToRead}), Value{{"context", context}});
}

Value OdooTransport::readSearch(const std::string& obj, const Value& fields, const Value& filterList,
                                const Value& order, const Value& context) {
    Value kwargs = Value::object();
    kwargs["fields"] = fields;
    kwargs["context"] = context;
    if (common::pycompat::truthy(order)) kwargs["order"] = order;
    return callOdooFunction(obj, "search_read", Value::array({filterList}), kwargs);
}

// Because the call holds only a pointer, `values` must stay alive and unchanged until callModel
// returns, which it does as the call is finished or has thrown by then.
Value OdooTransport::create(const std::string& obj, const Value& values, const Value& context) {
    // The values are lent to the call, not copied into its arguments.
    return callModel(ModelCall{obj, "create", Value::array(), Value{{"context", context}}, {&values}});
}

Value OdooTransport::write(const std::string& obj, const Value& values, const Value& idsToWrite, const Value& context,
                           const Value& kargs) {
    // A copy, so the caller's map stays as it is; anything but a map is replaced by an empty one.
    Value kwargs = kargs.is_object() ? kargs : Value::object();
    // A context inside `kargs` wins over the separate parameter, which only fills the gap.
    if (!kwargs.contains("context")) kwargs["context"] = context;
    return callOdooFunction(obj, "write", Value::array({idsToWrite, values}), kwargs);
}

Value OdooTransport::delete_(const std::string& obj, const Value& idsToDelete, const Value& context) {
    return callOdooFunction(obj, "unlink", Value::array({idsToDelete}), Value{{"context", context}});
}

Value OdooTransport::searchCount(const std::string& obj, const Value& filterList, const Value& context) {
    return callOdooFunction(obj, "search_count", Value::array({filterList}), Value{{"context", context}});
}

Value OdooTransport::fieldsViewGet(const std::string& odooObj, const Value& view_id, const std::string& view_type,
                                   const Value& context) {
    // A view id that is null, 0 or otherwise not truthy is sent as false, so the server sees one
    // form of "no particular view".
    const Value id = common::pycompat::truthy(view_id) ? view_id : Value(false);
    return callOdooFunction(odooObj, "fields_view_get", Value::array({id, view_type}), Value{{"context", context}});
}

Value OdooTransport::on_change(const std::string& odooObj, const Value& activeIds, const Value& allVals,
                               const Value& fieldName, const Value& allOnchanges, const Value& context) {
    detail::logLine("debug", "Onchange field " + detail::reprValue(fieldName), "on_change");
    Value answer = callOdooFunction(odooObj, "onchange", Value::array({activeIds, allVals, fieldName, allOnchanges}),
                                    Value{{"context", context}});
    // An empty answer becomes an empty map, so callers can look for keys without testing for null
    // or false first.
    return isEmptyAnswer(answer) ? Value::object() : answer;
}

// Returns a copy made under the lock, so a thread that stores a newer answer cannot change it
// while the caller reads it.
std::optional<DatedAnswer> OdooTransport::versionAnswerDate() const {
    std::lock_guard lock(versionDateMutex_);
    return versionDate_;
}

void OdooTransport::rememberVersionDate(const DatedAnswer& dated) {
    std::lock_guard lock(versionDateMutex_);
    versionDate_ = dated;
}

// Returns null on success and the failure otherwise. With raise_error set, _logError rethrows and
// the failure leaves as an exception instead.
std::exception_ptr OdooTransport::_assignServerVersion() {
    try {
        detail::logLine("info", "Trying to compute server version", "_assignServerVersion");
        // Reading and parsing finish before the assignment, so a failure leaves the previous
        // serverVersion in place.
        const int version = parseServerVersion(checkVersion());
        serverVersion = version;
        detail::logLine("info", "Server version is " + std::to_string(version), "_assignServerVersion");
        return nullptr;
    } catch (...) {
        const auto failure = std::current_exception();
        _logError(failure, "Unable to read server version", "_assignServerVersion");
        return failure;
    }
}

// Answers false with the reason in last_exception. When raise_error is set, the exception from
// _assignServerVersion passes through here and last_exception is not set.
bool OdooTransport::readVersionForLogin() {
    const auto failure = _assignServerVersion();
    if (!failure) return true;
    // Without its version the server's calls cannot be chosen: the login fails, with the reason,
    // rather than going on as though the server were Odoo 8 (the transport's first value). A
    // server of 18 taken for 8 is asked the calls of 8 (the views' names, the PLM module's
    // methods), and every form and save then fails later, far from its cause.
    std::string why;
    // Keeps a server that could not be reached apart from one that answered unusably: the first is
    // stored as OdooConnectionError, the second as OdooRpcError. Both carry the original failure
    // as their cause.
    bool unreachable = false;
    try {
        std::rethrow_exception(failure);
    } catch (const SocketError& e) {
        why = e.what();
        unreachable = true;
    } catch (const std::exception& e) {
        why = e.what();
    }
    const std::string message = "Unable to read the server version: " + why;
    last_exception = unreachable ? std::make_exception_ptr(OdooConnectionError(message, "", "version", "", "", failure))
                                 : std::make_exception_ptr(OdooRpcError(message, "", "version", "", "", failure));
    return false;
}

void OdooTransport::logLoginFailure(const std::exception& error) {
    detail::logLine("error", "Error during login with user: " + detail::reprError(error), "loginWithUser");
}

void OdooTransport::logLoginSuccess() {
    detail::logLine("info",
                    "Successfull connection to Odoo with user " + detail::reprText(userName) + " and database " +
                        detail::reprText(databaseName),
                    "loginWithUser");
}

// Must be called from inside the catch handler, since std::current_exception gives null outside
// one and the stored exception would be lost.
void OdooTransport::logListDbFailure(const std::exception& error, const std::string& prefix) {
    last_list_db_exception = std::current_exception();
    std::cout << "Unable to list database: " << errorKind(error) << ": " << error.what() << std::endl;
    detail::logLine("warning", prefix + detail::reprError(error), "listDb");
}

void OdooTransport::_logError(const std::exception_ptr& ex, const std::string& message,
                              const std::string& function_name) {
    detail::logLine("error", message + " Error: " + detail::reprError(ex), function_name);
    // Comes last so that the failure is logged even when it is thrown on. A null `ex` is logged as
    // "None" and never thrown, because rethrowing a null pointer is undefined.
    if (raise_error && ex) std::rethrow_exception(ex);
}

}  // namespace tabulo::rpc
