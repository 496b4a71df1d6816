#include "tabulo/rpc/json_rpc/json_rpc.h"

#include <cstdint>
#include <string>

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
// of the whole request. Each argument is written straight into the body (a list of products
// with their previews is megabytes: never a copy more).
template <typename WriteArgs>
void envelope(std::string& body, const std::string& service, const std::string& method, long long id,
              WriteArgs writeArgs) {
    body += R"({"jsonrpc": "2.0", "method": "call", "params": {"service": )";
    appendText(body, Value(service));
    body += R"(, "method": )";
    appendText(body, Value(method));
    body += R"(, "args": )";
    writeArgs();
    body += R"(}, "id": )";
    body += std::to_string(id);
    body += "}";
}

// The body's size for arguments of about `argsSize`, with a little room for the escapes the
// hint does not count.
std::size_t envelopeSize(const std::string& service, const std::string& method, std::size_t argsSize) {
    return 96 + service.size() + method.size() + argsSize + argsSize / 32;
}

}  // namespace

std::string jsonRpcBody(const std::string& service, const std::string& method, const Value& args, long long id) {
    std::string body;
    body.reserve(envelopeSize(service, method, common::pycompat::jsonDumpsSizeHint(args)));
    envelope(body, service, method, id, [&] { appendText(body, args); });
    return body;
}

// Writes a body's text and lends it the long texts of the arguments.
class BodyWriter {
public:
    std::string& text() { return body_.written_; }
    void lend(std::string_view lent) {
        close();
        body_.pieces_.push_back({lent.data(), 0, lent.size()});
    }
    BodyPieces finish() {
        close();
        return std::move(body_);
    }

private:
    // Ends the piece of written text since the last lent one.
    void close() {
        const std::size_t size = body_.written_.size();
        if (size > mark_) body_.pieces_.push_back({nullptr, mark_, size - mark_});
        mark_ = size;
    }
    BodyPieces body_;
    std::size_t mark_ = 0;
};

std::vector<std::string_view> BodyPieces::views() const {
    std::vector<std::string_view> views;
    views.reserve(pieces_.size());
    for (const Piece& piece : pieces_)
        views.emplace_back(piece.lent ? piece.lent : written_.data() + piece.at, piece.size);
    return views;
}

std::string BodyPieces::text() const {
    std::size_t size = 0;
    for (const Piece& piece : pieces_) size += piece.size;
    std::string text;
    text.reserve(size);
    for (const std::string_view view : views()) text += view;
    return text;
}

namespace {

// Texts from this length on are lent to the body when JSON writes them as they are.
constexpr std::size_t kLentText = 512;
// How deep in an argument texts are lent: a create's list of values, each a dictionary of
// fields; deeper values are written whole.
constexpr int kLentDepth = 3;

// Whether JSON writes the text as it is between its quotes.
bool writtenAsItIs(std::string_view text) { return common::pycompat::jsonPlainRunEnd(text) == text.size(); }

// A value that is neither a text nor a list or dictionary, written without the general writer
// where JSON writes it the one way whatever its options: a whole number, true, false and null.
// False, writing nothing, for any other value (a number with a fraction).
bool appendPlain(std::string& body, const Value& value) {
    switch (value.type()) {
        case Value::value_t::number_integer: body += std::to_string(value.get<std::int64_t>()); return true;
        case Value::value_t::number_unsigned: body += std::to_string(value.get<std::uint64_t>()); return true;
        case Value::value_t::boolean: body += value.get<bool>() ? "true" : "false"; return true;
        case Value::value_t::null: body += "null"; return true;
        default: return false;
    }
}

// About the length of the text written for `value`, long texts counted as lent.
std::size_t writtenSizeHint(const Value& value, int depth) {
    if (value.is_string() && value.get_ref<const std::string&>().size() >= kLentText) return 2;
    if (depth >= kLentDepth || !value.is_structured()) return common::pycompat::jsonDumpsSizeHint(value);
    std::size_t total = 2;
    if (value.is_object())
        for (const auto& [key, item] : value.items()) total += key.size() + 6 + writtenSizeHint(item, depth + 1);
    else
        for (const Value& item : value) total += 2 + writtenSizeHint(item, depth + 1);
    return total;
}

// The text of `value` as appendText writes it, its long texts lent where JSON writes them as
// they are.
void appendLending(BodyWriter& writer, const Value& value, int depth) {
    std::string& body = writer.text();
    if (value.is_string()) {
        // A text with nothing to escape is written as it is, and lent when long.
        const std::string& text = value.get_ref<const std::string&>();
        const bool asItIs = writtenAsItIs(text);
        if (asItIs && text.size() >= kLentText) {
            body += '"';
            writer.lend(text);
            body += '"';
        } else if (asItIs) {
            body += '"';
            body += text;
            body += '"';
        } else {
            appendText(body, value);
        }
        return;
    }
    if (!value.is_structured()) {
        if (!appendPlain(body, value)) appendText(body, value);
        return;
    }
    if (depth >= kLentDepth || value.empty()) {
        appendText(body, value);
        return;
    }
    bool first = true;
    if (value.is_array()) {
        body += '[';
        for (const Value& item : value) {
            if (!first) body += ", ";
            first = false;
            appendLending(writer, item, depth + 1);
        }
        body += ']';
        return;
    }
    body += '{';
    for (const auto& [key, item] : value.items()) {
        if (!first) body += ", ";
        first = false;
        if (writtenAsItIs(key)) {
            body += '"';
            body += key;
            body += '"';
        } else {
            appendText(body, Value(key));
        }
        body += ": ";
        appendLending(writer, item, depth + 1);
    }
    body += '}';
}

// The size hint and the text of a list of values given one by one: the text of their list.
template <typename Items, typename Each>
std::size_t listSizeHint(const Items& items, Each size) {
    std::size_t total = 2;
    for (const auto& item : items) total += size(item) + 2;
    return total;
}

template <typename Items, typename Each>
void appendList(BodyWriter& writer, const Items& items, Each write) {
    writer.text() += '[';
    bool first = true;
    for (const auto& item : items) {
        if (!first) writer.text() += ", ";
        first = false;
        write(writer, item);
    }
    writer.text() += ']';
}

std::size_t valueSizeHint(const Value* value) { return writtenSizeHint(*value, 0); }
void appendValue(BodyWriter& writer, const Value* value) { appendLending(writer, *value, 0); }

std::size_t argSizeHint(const BodyArg& arg) {
    return arg.items ? listSizeHint(*arg.items, valueSizeHint) : valueSizeHint(arg.value);
}
void appendArg(BodyWriter& writer, const BodyArg& arg) {
    if (arg.items)
        appendList(writer, *arg.items, appendValue);
    else
        appendValue(writer, arg.value);
}

}  // namespace

BodyPieces jsonRpcBodyPieces(const std::string& service, const std::string& method,
                             std::initializer_list<BodyArg> args, long long id) {
    BodyWriter writer;
    writer.text().reserve(envelopeSize(service, method, listSizeHint(args, argSizeHint)));
    envelope(writer.text(), service, method, id, [&] { appendList(writer, args, appendArg); });
    return writer.finish();
}

std::string jsonRpcBody(const std::string& service, const std::string& method, std::initializer_list<BodyArg> args,
                        long long id) {
    return jsonRpcBodyPieces(service, method, args, id).text();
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
    request.body = std::move(body);
    return _send(std::move(request), callTimeout, dated);
}

Value JsonRpcConnection::_post(const BodyPieces& body) {
    HttpRequest request;
    request.bodyPieces = body.views();
    return _send(std::move(request), std::nullopt, nullptr);
}

Value JsonRpcConnection::_send(HttpRequest request, std::optional<double> callTimeout, DatedAnswer* dated) {
    request.url = urlCommon();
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
        // Odoo's error data names the exception and keeps its traceback beside the message.
        auto textOf = [&data](const char* key) {
            const auto it = data.find(key);
            return it != data.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        throw JsonRpcFault(std::move(code), std::move(faultString), textOf("name"), textOf("debug"));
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
    last_list_db_exception = nullptr;
    try {
        return _call("db", "list", Value::array());
    } catch (const std::exception& e) {
        logListDbFailure(e, "Unable to list database. EX: ");
        return Value::array();
    }
}

Value JsonRpcConnection::sendModelCall(const ModelCall& call) {
    // The arguments are written where they lie: a model call's values (a list of products with
    // their previews) are not copied into one more list first, nor their long texts into the body.
    const Value database(databaseName), password(userPassword), model(call.model), method(call.method);
    const long long id = ++_request_id;
    if (!call.lentArgs.empty())
        return _post(jsonRpcBodyPieces("object", "execute_kw",
                                       {&database, &userId, &password, &model, &method, &call.lentArgs, &call.kwargs}, id));
    return _post(
        jsonRpcBodyPieces("object", "execute_kw", {&database, &userId, &password, &model, &method, &call.args, &call.kwargs}, id));
}

}  // namespace tabulo::rpc::json_rpc
