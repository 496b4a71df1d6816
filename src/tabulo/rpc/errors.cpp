#include "tabulo/rpc/errors.h"

#include <cctype>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "common/pycompat.h"
#include "kestrova/filesystem/traced_error.h"
#include "kestrova/web/network_problem.h"
#include "tabulo/rpc/text_lines.h"
#include "tabulo/rpc/transport.h"
#include "vuvidevur/core/errors.h"

namespace tabulo::rpc {
namespace {

std::string placedText(const std::string& model, const std::string& method,
                       const common::Value& message) {
    const std::string place = model.empty() ? method : model + "." + method;
    const std::string text = common::pycompat::str(message);
    return place.empty() ? text : place + ": " + text;
}

std::mutex& explainerMutex() {
    static std::mutex m;
    return m;
}

ConnectionExplainer& explainerSlot() {
    static ConnectionExplainer slot;
    return slot;
}

// How deep RPC errors made of RPC errors are followed to the exchange beneath them.
constexpr int MOST_CAUSES = 32;

// The name of the server's exception without its module ("AccessDenied").
std::string exceptionKind(const OdooRpcError& error) {
    const std::string& name = error.odooName();
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

// Whether Odoo refused the user rather than what was asked, by the name of its exception or, on
// /xmlrpc/2, which names its refusals by number, by its fault code: 3 the credentials, 4 the
// rights.
bool refusesTheUser(const OdooRpcError& error) {
    const std::string kind = exceptionKind(error);
    if (kind == "AccessDenied" || kind == "AccessError" || kind == "SessionExpiredException") return true;
    const common::Value& code = error.faultCode();
    return code == common::Value("AccessDenied") || code == common::Value(3) || code == common::Value(4);
}

bool connectionLost(const std::exception& error) {
    return dynamic_cast<const OdooConnectionError*>(&error) || dynamic_cast<const SocketError*>(&error) ||
           dynamic_cast<const vuvidevur::core::ErpConnectionError*>(&error);
}

}  // namespace

bool refusesTheCredentials(const OdooRpcError& error) {
    // A connection error named so is no answer of the server.
    if (!dynamic_cast<const OdooServerError*>(&error)) return false;
    // By name: JSON-RPC names the exception, /xmlrpc/<service> gives the name as the fault code.
    // The calls go to no route that numbers its faults (/xmlrpc/2), whose 3 names no exception.
    return exceptionKind(error) == "AccessDenied" || error.faultCode() == common::Value("AccessDenied");
}

CallFailure::CallFailure(const std::exception& error)
    : error_(error), rpc_(dynamic_cast<const OdooRpcError*>(&error)) {
    namespace core = vuvidevur::core;
    const bool contractRefused = dynamic_cast<const core::ErpServerError*>(&error) != nullptr;
    fromErp_ = rpc_ || contractRefused || dynamic_cast<const core::ErpConnectionError*>(&error);
    if (connectionLost(error))
        kind_ = FailureKind::ConnectionLost;
    else if (rpc_)
        kind_ = refusesTheUser(*rpc_) ? FailureKind::AccessRefused : FailureKind::ServerRefused;
    else if (contractRefused)
        kind_ = FailureKind::ServerRefused;
    else if (dynamic_cast<const core::ErpNotSupported*>(&error))
        kind_ = FailureKind::NotSupported;

    // The exchange beneath: the cause an RPC error was made from, through RPC errors made of one
    // another.
    exchange_ = rpc_ ? nullptr : &error;
    const OdooRpcError* made = rpc_;
    for (int depth = 0; made && made->cause() && depth < MOST_CAUSES; ++depth) {
        exchangeHeld_ = made->cause();
        made = nullptr;
        try {
            std::rethrow_exception(exchangeHeld_);
        } catch (const OdooRpcError& inner) {
            made = &inner;
        } catch (const std::exception& inner) {
            exchange_ = &inner;
        } catch (...) {
        }
    }
    if (!exchange_) exchangeHeld_ = nullptr;
    socket_ = dynamic_cast<const SocketError*>(exchange_);
}

std::string CallFailure::words() const { return rpc_ ? rpc_->userText() : std::string(error_.what()); }

ConnectionExplainer _connection_explainer() {
    std::lock_guard lock(explainerMutex());
    return explainerSlot();
}

OdooRpcError::OdooRpcError(common::Value message, std::string model, std::string method,
                           common::Value faultCode, common::Value faultString,
                           std::exception_ptr cause, std::string odooName, std::string serverTraceback)
    : std::runtime_error(placedText(model, method, message)),
      message_(std::move(message)),
      model_(std::move(model)),
      method_(std::move(method)),
      faultCode_(std::move(faultCode)),
      faultString_(common::pycompat::truthy(faultString) ? std::move(faultString) : message_),
      cause_(std::move(cause)),
      odooName_(std::move(odooName)),
      serverTraceback_(std::move(serverTraceback)) {}

std::string OdooRpcError::faultText() const { return common::pycompat::str(faultString_); }

std::string OdooRpcError::summary() const {
    if (auto line = text_lines::lastMeaningfulLine(faultText())) return *line;
    return text();
}

std::string OdooRpcError::userText() const {
    if (dynamic_cast<const OdooServerError*>(this)) {
        std::string words = text_lines::strip(common::pycompat::str(message_));
        if (!words.empty()) return words;
    }
    return summary();
}

namespace {

bool isTraceback(const std::string& text) {
    return text_lines::strip(text).rfind("Traceback (most recent call last):", 0) == 0;
}

// "Kind: message" as the last line of a Python traceback writes an exception: the kind when
// the text before the first ": " is a dotted name.
std::optional<std::pair<std::string, std::string>> exceptionLine(const std::string& line) {
    const auto colon = line.find(": ");
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = line[i];
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.')) return std::nullopt;
    }
    return std::make_pair(line.substr(0, colon), line.substr(colon + 2));
}

}  // namespace

FaultWords faultWords(const common::Value& faultCode, const common::Value& faultString, std::string odooName,
                      std::string traceback) {
    FaultWords words;
    words.odooName = std::move(odooName);
    words.traceback = std::move(traceback);
    const std::string code = faultCode.is_string() ? faultCode.get<std::string>() : std::string();
    const std::string string = common::pycompat::truthy(faultString) ? common::pycompat::str(faultString) : "";
    static const std::string warning = "warning -- ";
    if (code.rfind(warning, 0) == 0) {
        // Odoo's own exception on /xmlrpc/<service>: its kind, a blank line, its message.
        const std::string rest = code.substr(warning.size());
        const auto end = rest.find('\n');
        if (words.odooName.empty()) words.odooName = text_lines::strip(rest.substr(0, end));
        const auto blank = rest.find("\n\n");
        words.message = blank != std::string::npos ? rest.substr(blank + 2)
                        : end != std::string::npos ? rest.substr(end + 1)
                                                   : std::string();
        if (words.traceback.empty() && isTraceback(string)) words.traceback = string;
    } else if (isTraceback(string)) {
        // Any other exception: the message is the code (/xmlrpc/<service>), else the traceback's
        // last line without the exception's kind (/xmlrpc/2/<service>).
        if (words.traceback.empty()) words.traceback = string;
        if (!code.empty()) {
            words.message = code;
        } else {
            words.message = text_lines::lastMeaningfulLine(string).value_or("");
            if (auto kind = exceptionLine(words.message)) {
                if (words.odooName.empty()) words.odooName = kind->first;
                words.message = kind->second;
            }
        }
    } else if (!string.empty()) {
        words.message = string;
        if (words.odooName.empty() && code == "AccessDenied") words.odooName = code;
    } else {
        words.message = common::pycompat::str(faultCode);
    }
    words.message = text_lines::strip(words.message);
    return words;
}

namespace {

// The texts a login failure carries: its own, and a fault's code and string.
std::vector<std::string> failureTexts(const std::exception& error) {
    std::vector<std::string> texts{error.what()};
    if (const auto* fault = dynamic_cast<const RpcFault*>(&error)) {
        texts.push_back(common::pycompat::str(fault->faultCode()));
        texts.push_back(common::pycompat::str(fault->faultString()));
    } else if (const auto* rpc = dynamic_cast<const OdooRpcError*>(&error)) {
        texts.push_back(common::pycompat::str(rpc->faultCode()));
        texts.push_back(rpc->faultText());
    }
    return texts;
}

}  // namespace

std::optional<std::string> missingDatabase(const std::exception& error, const std::string& database,
                                           const std::string& server) {
    // Odoo opens the database of a login first: PostgreSQL's refusal names it.
    const std::string named = "database \"" + database + "\" does not exist";
    for (const std::string& text : failureTexts(error)) {
        if (text.find(named) == std::string::npos) continue;
        return "The database \"" + database + "\" does not exist on " + server +
               ": check the database name, or ask the server's administrator which databases it holds.";
    }
    return std::nullopt;
}

std::optional<std::string> missingDatabaseName(const std::exception& error) {
    static constexpr std::string_view opening = "database \"", closing = "\" does not exist";
    for (const std::string& text : failureTexts(error)) {
        const auto end = text.find(closing);
        if (end == std::string::npos) continue;
        const auto start = text.rfind(opening, end);
        if (start == std::string::npos) continue;
        const std::string name = text.substr(start + opening.size(), end - start - opening.size());
        // A name within one line of the refusal; anything longer is no database's name.
        if (!name.empty() && name.size() <= 63 && name.find_first_of("\"\n") == std::string::npos) return name;
    }
    return std::nullopt;
}

SocketError::SocketError(std::string text, Reason reason, int clientCode, long httpStatus,
                         std::string url, std::exception_ptr webError)
    : std::runtime_error(std::move(text)),
      reason_(reason),
      clientCode_(clientCode),
      httpStatus_(httpStatus),
      url_(std::move(url)),
      webError_(std::move(webError)) {}

std::string errorKind(const std::exception& error) {
    if (auto* rpcError = dynamic_cast<const OdooRpcError*>(&error)) return rpcError->kind();
    return kestrova::filesystem::exceptionTypeName(error);
}

// The printable form of an error is the file utilities' one, for every package above them.
std::string errorRepr(const std::exception& error) { return kestrova::filesystem::exceptionRepr(error); }

namespace {

// The first answer `find` gives for the error, else for the error it wraps (a layer that wraps
// the failure, such as a backend's "Cannot log in to ...", keeps it as its nested error), the
// outermost first, MOST_CAUSES errors deep at most; an empty answer when it gives none. A wrapped
// error lives as long as the one that holds it, so an answer may point into it.
template <class Answer, class Find>
Answer firstInChain(const std::exception& error, const Find& find, int depth = 0) {
    if (Answer found = find(error)) return found;
    const auto* nested = dynamic_cast<const std::nested_exception*>(&error);
    if (!nested || !nested->nested_ptr() || depth >= MOST_CAUSES) return Answer{};
    try {
        std::rethrow_exception(nested->nested_ptr());
    } catch (const std::exception& inner) {
        return firstInChain<Answer>(inner, find, depth + 1);
    } catch (...) {
    }
    return Answer{};
}

// The explainer's words for the error or one it wraps; an explainer that fails says nothing.
std::optional<std::string> askChain(const ConnectionExplainer& explainer, const std::exception& error,
                                    const std::string& url) {
    return firstInChain<std::optional<std::string>>(error, [&](const std::exception& one) -> std::optional<std::string> {
        try {
            auto words = explainer(one, url);
            if (words && !words->empty()) return words;
        } catch (...) {
        }
        return std::nullopt;
    });
}

}  // namespace

void set_connection_explainer(ConnectionExplainer explainer) {
    std::lock_guard lock(explainerMutex());
    explainerSlot() = std::move(explainer);
}

std::optional<std::string> connection_problem(const std::exception& error, const std::string& url) {
    const ConnectionExplainer explainer = _connection_explainer();
    if (!explainer) return std::nullopt;
    return askChain(explainer, error, url);
}

std::string explain_connection_error(const std::exception& error, const std::string& url) {
    if (auto words = connection_problem(error, url)) return *words;
    return error.what();
}

namespace {

// The address an error says its call went to: an ERP error's own, its failed exchange's, else
// that of an error it wraps, the outermost first.
std::string serverUrlOf(const std::exception& error) {
    const std::optional<std::string> url =
        firstInChain<std::optional<std::string>>(error, [](const std::exception& one) -> std::optional<std::string> {
            const CallFailure failure(one);
            if (failure.rpc() && !failure.rpc()->serverUrl().empty()) return failure.rpc()->serverUrl();
            if (failure.socket() && !failure.socket()->url().empty()) return failure.socket()->url();
            return std::nullopt;
        });
    return url.value_or(std::string());
}

// The refusal of the login's credentials the error is, or wraps (a backend's error made of it,
// such as the settings read's), the outermost first; none for any other error.
const OdooRpcError* refusedCredentials(const std::exception& error) {
    return firstInChain<const OdooRpcError*>(error, [](const std::exception& one) -> const OdooRpcError* {
        const auto* rpc = dynamic_cast<const OdooRpcError*>(&one);
        return rpc && refusesTheCredentials(*rpc) ? rpc : nullptr;
    });
}

// "host:port" of an address, as the network sentences name a server.
std::string hostOf(const std::string& url) {
    try {
        return kestrova::web::_host(url);
    } catch (const std::exception&) {
        return url;
    }
}

}  // namespace

std::optional<FailedCallWords> failedCallWords(const std::exception& error, const std::string& given) {
    const std::string url = !given.empty() ? given : serverUrlOf(error);
    const std::string at = url.empty() ? std::string() : " at " + hostOf(url);
    auto unreachable = [](std::string sentence) {
        return FailedCallWords{std::string(UNREACHABLE_HEADER) + "\n\n" + sentence, sentence};
    };
    if (auto words = connection_problem(error, url); words && !words->empty()) return unreachable(*words);
    // An exchange that failed in a way the network sentences do not tell apart.
    if (const auto* connection = dynamic_cast<const OdooConnectionError*>(&error); connection && connection->cause())
        return unreachable("Odoo" + at + " cannot be reached (" + std::string(error.what()) + ")");
    // A password changed on the server since the login (or the user archived) answers every call
    // with the server's bare "Access Denied": said as what happened and what mends it, the login.
    if (const OdooRpcError* rpc = refusedCredentials(error)) {
        const std::string whose = rpc->login().empty() ? std::string("the password of this login")
                                                        : "the password of \"" + rpc->login() + "\"";
        const std::string sentence = "Odoo" + at + " refused " + whose +
                                     ": it was changed, or the login was archived or removed. Log in again "
                                     "(Login in the tray's menu, or run the command again)";
        return FailedCallWords{std::string(LOGIN_REFUSED_HEADER) + "\n\n" + sentence, sentence, true};
    }
    // A database dropped or renamed on the server answers every call with PostgreSQL's refusal:
    // said as what it means for the user, not as a call that failed.
    if (auto database = missingDatabaseName(error)) {
        const std::string sentence =
            "Odoo" + at + " no longer has the database \"" + *database + "\": ask the server's administrator";
        return FailedCallWords{sentence, sentence};
    }
    return std::nullopt;
}

}  // namespace tabulo::rpc
