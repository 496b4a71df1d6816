#include "tabulo/rpc/json_rpc/json_rpc.h"

#include "common/pycompat.h"
#include "common/pycompat_append.h"
#include "tabulo/rpc/errors.h"
#include "tabulo/rpc/json_rpc/json_answer.h"
#include "tabulo/rpc/rpc_log.h"

namespace tabulo::rpc::json_rpc {

using common::Value;

namespace {

// The text of one value written at the end of the body; a value JSON cannot carry is a ValueError.
void appendText(std::string& body, const Value& value) {
    common::pycompat::DumpsOptions options;
    options.allowNan = false;
    try {
        common::pycompat::jsonDumpsAppend(body, value, options);
    } catch (const std::invalid_argument& e) {
        throw ValueError(e.what());
    } catch (const nlohmann::json::exception& e) {
        throw ValueError(e.what());
    }
}

// The envelope around the arguments, members in the server's order: the same text as the dump
// of the whole request. The body is sized once for the arguments and each argument written
// straight into it (a list of products with their previews is megabytes: never a copy more).
template <typename WriteArgs>
std::string envelope(const std::string& service, const std::string& method, std::size_t argsSize, long long id,
                     WriteArgs writeArgs) {
    static constexpr std::string_view head = R"({"jsonrpc": "2.0", "method": "call", "params": {"service": )";
    std::string body;
    // A little room beyond the hint for the escapes it does not count.
    body.reserve(head.size() + service.size() + method.size() + argsSize + argsSize / 32 + 64);
    body += head;
    appendText(body, Value(service));
    body += R"(, "method": )";
    appendText(body, Value(method));
    body += R"(, "args": )";
    writeArgs(body);
    body += R"(}, "id": )";
    body += std::to_string(id);
    body += "}";
    return body;
}

}  // namespace

std::string jsonRpcBody(const std::string& service, const std::string& method, const Value& args, long long id) {
    return envelope(service, method, common::pycompat::jsonDumpsSizeHint(args), id,
                    [&](std::string& body) { appendText(body, args); });
}

namespace {

// The size hint and the text of a list of values given one by one: the text of their list.
template <typename Items, typename Each>
std::size_t listSizeHint(const Items& items, Each size) {
    std::size_t total = 2;
    for (const auto& item : items) total += size(item) + 2;
    return total;
}

template <typename Items, typename Each>
void appendList(std::string& body, const Items& items, Each write) {
    body += '[';
    bool first = true;
    for (const auto& item : items) {
        if (!first) body += ", ";
        first = false;
        write(body, item);
    }
    body += ']';
}

std::size_t valueSizeHint(const Value* value) { return common::pycompat::jsonDumpsSizeHint(*value); }
void appendValue(std::string& body, const Value* value) { appendText(body, *value); }

std::size_t argSizeHint(const BodyArg& arg) {
    return arg.items ? listSizeHint(*arg.items, valueSizeHint) : valueSizeHint(arg.value);
}
void appendArg(std::string& body, const BodyArg& arg) {
    if (arg.items)
        appendList(body, *arg.items, appendValue);
    else
        appendValue(body, arg.value);
}

}  // namespace

std::string jsonRpcBody(const std::string& service, const std::string& method, std::initializer_list<BodyArg> args,
                        long long id) {
    return envelope(service, method, listSizeHint(args, argSizeHint), id,
                    [&](std::string& body) { appendList(body, args, appendArg); });
}

namespace {

// What an answer that cannot be read was: the reader's words, and for a text that is no JSON at
// all the status and the kind of content that came instead (a proxy's or a portal's page).
std::string notJsonText(const HttpResponse& response, const JsonAnswerError& error) {
    switch (error.problem()) {
        case JsonAnswerProblem::NotUtf8:
            return "The answer is not valid UTF-8 text (HTTP " + statusText(response) + ")";
        case JsonAnswerProblem::TooDeep:
            return std::string("The answer is not a valid answer: its ") + error.what();
        case JsonAnswerProblem::NumberRange:
            return std::string("The answer is not a valid answer: ") + error.what();
        case JsonAnswerProblem::NotJson:
            break;
    }
    const std::string* type = response.header("Content-Type");
    return "The answer is not JSON (HTTP " + statusText(response) +
           (type && !type->empty() ? ", " + *type : std::string()) + "): " + error.what();
}

}  // namespace

JsonRpcConnection::JsonRpcConnection(std::string userName, std::string userPassword, std::string databaseName,
                                     Value xmlrpcPort, std::string scheme, std::string xmlrpcServerIP, bool secure,
                                     Timeouts timeouts, HttpOptions httpOptions)
    : OdooTransport(std::move(userName), std::move(userPassword), std::move(databaseName), std::move(xmlrpcPort),
                    std::move(scheme), std::move(xmlrpcServerIP), secure, timeouts, httpOptions),
      _local(httpOptions_) {}

std::string JsonRpcConnection::urlCommon() const { return serverBase() + xmlrpcType; }

void JsonRpcConnection::close() { _local.close(); }

Value JsonRpcConnection::_call(const std::string& service, const std::string& method, const Value& args,
                               std::optional<double> callTimeout, DatedAnswer* dated) {
    const long long id = ++_request_id;
    return _post(jsonRpcBody(service, method, args, id), callTimeout, dated);
}

Value JsonRpcConnection::_post(std::string body, std::optional<double> callTimeout, DatedAnswer* dated) {
    HttpRequest request;
    request.url = urlCommon();
    request.body = std::move(body);
    request.headers = {{"Content-Type", "application/json"}};
    request.timeoutSeconds = (callTimeout && *callTimeout > 0) ? *callTimeout : timeout;
    if (dated) dated->before = std::chrono::system_clock::now();
    // The answer is decoded as it arrives, unless its status says it is none: then it is let go.
    Value answer;
    std::optional<SocketError> notJson;
    const HttpResponse response = session().post(request, [&](const HttpResponse& head, BodyStream& body) {
        if (head.status >= 300 && head.status <= 599) return;
        try {
            answer = decodeJsonAnswer(body);
        } catch (const JsonAnswerError& e) {
            notJson.emplace(notJsonText(head, e), SocketError::Reason::NotJson, 0, head.status, head.url);
        }
    });
    if (dated) {
        dated->after = std::chrono::system_clock::now();
        const std::string* date = response.header("Date");
        dated->date = date ? std::optional<std::string>(*date) : std::nullopt;
    }
    raiseForStatus(response);
    raiseForRedirect(response);
    if (notJson) throw *notJson;
    if (!answer.is_object()) throw ResponseError("The answer is not a JSON object");
    auto error = answer.find("error");
    if (error != answer.end() && common::pycompat::truthy(*error)) {
        if (!error->is_object()) throw ResponseError("The answer's error is not an object: " + error->dump());
        Value data = Value::object();
        if (auto d = error->find("data"); d != error->end() && common::pycompat::truthy(*d)) {
            if (!d->is_object()) throw ResponseError("The answer's error data is not an object: " + d->dump());
            data = *d;
        }
        Value code = error->contains("code") ? (*error)["code"] : Value(nullptr);
        auto firstText = [](const Value& v) -> std::optional<Value> {
            if (common::pycompat::truthy(v)) return v;
            return std::nullopt;
        };
        Value faultString;
        if (auto m = firstText(data.value("message", Value(nullptr)))) faultString = *m;
        else if (auto m2 = firstText(error->value("message", Value(nullptr)))) faultString = *m2;
        else faultString = common::pycompat::str(*error);
        throw JsonRpcFault(std::move(code), std::move(faultString));
    }
    auto result = answer.find("result");
    return result == answer.end() ? Value(nullptr) : std::move(*result);
}

Value JsonRpcConnection::checkVersion() {
    DatedAnswer dated;
    Value answer = _call("common", "version", Value::array(), login_timeout, &dated);
    rememberVersionDate(dated);
    return answer;
}

bool JsonRpcConnection::loginNoUser() {
    socketNoLogin = true;
    detail::logLine("info", "Successfull connection to Odoo using login No User", "loginNoUser");
    return true;
}

bool JsonRpcConnection::loginWithUser() {
    if (!socketNoLogin) loginNoUser();
    last_exception = nullptr;
    try {
        userId = _call("common", "login", Value::array({databaseName, userName, userPassword}));
    } catch (const std::exception& e) {
        last_exception = std::current_exception();
        logLoginFailure(e);
        return false;
    }
    if (isEmptyAnswer(userId)) return false;
    socketYesLogin = true;
    if (!readVersionForLogin()) {
        socketYesLogin = false;
        return false;
    }
    logLoginSuccess();
    return true;
}

Value JsonRpcConnection::listDb() {
    try {
        Value names = _call("db", "list", Value::array());
        return names.is_null() ? Value::array() : names;
    } catch (const std::exception& e) {
        logListDbFailure(e, "Unable to list database. EX: ");
        return Value::array();
    }
}

Value JsonRpcConnection::sendModelCall(const ModelCall& call) {
    // The arguments are written where they lie: a model call's values (a list of products with
    // their previews) are not copied into one more list first.
    const Value database(databaseName), password(userPassword), model(call.model), method(call.method);
    const long long id = ++_request_id;
    if (!call.lentArgs.empty())
        return _post(jsonRpcBody("object", "execute_kw",
                                 {&database, &userId, &password, &model, &method, &call.lentArgs, &call.kwargs}, id));
    return _post(jsonRpcBody("object", "execute_kw", {&database, &userId, &password, &model, &method, &call.args, &call.kwargs}, id));
}

}  // namespace tabulo::rpc::json_rpc
