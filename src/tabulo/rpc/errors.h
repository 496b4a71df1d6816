#pragma once
// The errors a failed call to the ERP raises, the one place that decides what kind of failure
// an error is (CallFailure), and the one place that keeps the words for a call that never
// reached the server. No GUI type here: scripts and worker threads raise and
// catch these too.
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/value.h"

namespace tabulo::rpc {

// A call to Odoo that did not answer. Base of the family, and raised itself for a failure
// that is neither a refusal by the server nor a failed exchange.
class OdooRpcError : public std::runtime_error {
public:
    // `message` is, as a rule, a text; `faultCode` a number or a text. A `faultString` that
    // counts as false (null, "", 0, false) is replaced by the message. `cause` is the failure
    // the error was made from, kept whole (empty when there was none).
    // `odooName` names the server's exception ("odoo.exceptions.AccessError") and
    // `serverTraceback` is the server's traceback, when the server sent them.
    explicit OdooRpcError(common::Value message, std::string model = {}, std::string method = {},
                          common::Value faultCode = "", common::Value faultString = "",
                          std::exception_ptr cause = nullptr, std::string odooName = {},
                          std::string serverTraceback = {});

    const common::Value& message() const { return message_; }
    const std::string& model() const { return model_; }
    const std::string& method() const { return method_; }
    const common::Value& faultCode() const { return faultCode_; }
    const common::Value& faultString() const { return faultString_; }
    // The fault text as plain text (a text unquoted, anything else as Python writes it).
    std::string faultText() const;
    // The last line of the fault text that says something, stripped; the error's text when
    // there is none.
    std::string summary() const;
    // What a window says of the error: for a call the server refused, the server's own message
    // whole (what was refused, on which model, which groups may; which fields are missing),
    // never its traceback; for any other error, the summary.
    std::string userText() const;
    // The server's name of its exception, "" when unknown.
    const std::string& odooName() const { return odooName_; }
    // The server's traceback, "" when it sent none: for the details of a window and the log.
    const std::string& serverTraceback() const { return serverTraceback_; }
    // "model.method: message", "method: message" or the message alone; also what().
    std::string text() const { return what(); }
    // The failure the error was made from, or null.
    std::exception_ptr cause() const { return cause_; }
    // The kind's own name: "OdooRpcError", "OdooServerError" or "OdooConnectionError".
    virtual const char* kind() const { return "OdooRpcError"; }
    // The address the call went to, "" when unknown: where the words of a failed call say the
    // server is, wherever the error is shown.
    const std::string& serverUrl() const { return serverUrl_; }
    void setServerUrl(std::string url) { serverUrl_ = std::move(url); }
    // The login the call was made as, "" when unknown: whose password the words of a refused
    // login name.
    const std::string& login() const { return login_; }
    void setLogin(std::string login) { login_ = std::move(login); }

private:
    common::Value message_;
    std::string model_;
    std::string method_;
    common::Value faultCode_;
    common::Value faultString_;
    std::exception_ptr cause_;
    std::string odooName_;
    std::string serverTraceback_;
    std::string serverUrl_;
    std::string login_;
};

// Odoo received the call and refused it: a user error, an access error, a fault in the server.
class OdooServerError : public OdooRpcError {
public:
    using OdooRpcError::OdooRpcError;
    const char* kind() const override { return "OdooServerError"; }
};

// The call did not reach Odoo, or its answer did not come back.
class OdooConnectionError : public OdooRpcError {
public:
    using OdooRpcError::OdooRpcError;
    const char* kind() const override { return "OdooConnectionError"; }
};

// The failure of an exchange with the server below the ERP protocol. Not an OdooRpcError:
// the call path turns it into OdooConnectionError, keeping it as the cause.
class SocketError : public std::runtime_error {
public:
    enum class Reason {
        Connect,      // no connection, refused or reset
        Resolve,      // the host name did not resolve
        Proxy,        // the proxy failed
        Tls,          // TLS handshake or certificate verification failed
        Timeout,      // the time-out ran out
        HttpStatus,   // the server answered with a status from 400 to 599 (XML-RPC: other than 200)
        NotJson,      // the body was not JSON
        Protocol,     // the answer broke HTTP, or a request was refused before sending
        Insecure,     // a secure connection was asked to send over plain HTTP
        TooLarge,     // the answer grew past the size limit
        Other,
    };
    // `webError`: the same failure as the HTTP client's typed error (kestrova/web/errors.h),
    // for the words the user reads; null when the failure has no such form.
    SocketError(std::string text, Reason reason, int clientCode = 0, long httpStatus = 0,
                std::string url = {}, std::exception_ptr webError = nullptr);

    Reason reason() const { return reason_; }
    // The failure as the HTTP client's typed error (a connection error, a time-out, ...), or null.
    std::exception_ptr webError() const { return webError_; }
    // The HTTP client's own error number (libcurl's CURLcode), 0 when none.
    int clientCode() const { return clientCode_; }
    // The HTTP status of the answer, 0 when none came.
    long httpStatus() const { return httpStatus_; }
    const std::string& url() const { return url_; }
    // Whether the request never reached the server: no connection was made to it (refused, its
    // name or its proxy's unknown), so nothing of it can have been done there.
    bool neverSent() const { return neverSent_; }
    void setNeverSent() { neverSent_ = true; }

private:
    bool neverSent_ = false;
    Reason reason_;
    int clientCode_;
    long httpStatus_;
    std::string url_;
    std::exception_ptr webError_;
};

// What kind of failure an error of a call to the ERP is, decided here once for every caller,
// beside the failed exchange beneath it (an RPC error's causes are walked once): callers ask the
// kind, never the error's class or its text. The words a window says it in are userText (above)
// and failedCallWords (below).
enum class FailureKind {
    // The call did not reach the server, or its answer did not come back: OdooConnectionError, a
    // SocketError, the contract's ErpConnectionError.
    ConnectionLost,
    // The server refused the user rather than what was asked: the credentials (a password
    // changed, the user archived), the session, the user's rights.
    AccessRefused,
    // The server received the call and answered with an error of any other kind (a record's
    // values refused, a fault in the server, an answer the client cannot use), or the contract's
    // ErpServerError.
    ServerRefused,
    // The backend, or its server, does not offer the operation: the contract's ErpNotSupported.
    NotSupported,
    // No failure of a call to the ERP.
    Other,
};

// Whether the server refused the credentials a model call carried (the object service's
// AccessDenied: the password changed or the user archived since the login), rather than the
// user's rights (AccessError) or what was asked: no call with that login can succeed again.
bool refusesTheCredentials(const OdooRpcError& error);

// An error of a call taken apart once. It borrows the error, which outlives it.
class CallFailure {
public:
    explicit CallFailure(const std::exception& error);

    FailureKind kind() const { return kind_; }
    // Whether the error is of the ERP's own families (an RPC error, or the contract's connection
    // or server error), which the ERP's error popup shows.
    bool fromErp() const { return fromErp_; }
    // The error as an RPC error; none for an error of another family.
    const OdooRpcError* rpc() const { return rpc_; }
    // The failure beneath the ERP protocol the call ended in: the error itself when it is no RPC
    // error, else the cause the RPC error was made from (through RPC errors made of one
    // another); none for an RPC error made of nothing.
    const std::exception* exchange() const { return exchange_; }
    // The exchange as the RPC error keeps it; null when the exchange is the error itself.
    const std::exception_ptr& exchangeHeld() const { return exchangeHeld_; }
    // The exchange when it is a SocketError, else none.
    const SocketError* socket() const { return socket_; }
    // What a window says of the failure: the server's own words for an RPC error (userText),
    // else the error's text.
    std::string words() const;

private:
    const std::exception& error_;
    FailureKind kind_ = FailureKind::Other;
    bool fromErp_ = false;
    const OdooRpcError* rpc_ = nullptr;
    std::exception_ptr exchangeHeld_;
    const std::exception* exchange_ = nullptr;
    const SocketError* socket_ = nullptr;
};

// An Odoo fault taken apart. Odoo answers its own refusals (UserError and its kinds) and
// other failures in different shapes on each route: a JSON-RPC error's message with its
// traceback beside it; an XML-RPC code "warning -- <Kind>\n\n<message>" with an empty string;
// a code that is the message with the traceback as the string; an integer code with the
// message, or the traceback, as the string.
struct FaultWords {
    std::string message;    // the server's own message, whole, without white space around it
    std::string odooName;   // the exception's name as the server gave it; "" when unknown
    std::string traceback;  // the server's traceback; "" when it sent none
};
FaultWords faultWords(const common::Value& faultCode, const common::Value& faultString, std::string odooName = {},
                      std::string traceback = {});

// The words for a login the server refused with an error rather than an answer of false: that
// the database does not exist on the server (Odoo fails to open it); none for any other error.
std::optional<std::string> missingDatabase(const std::exception& error, const std::string& database,
                                           const std::string& server);

// The database PostgreSQL's refusal names when Odoo could not open it ('database "x" does not
// exist': a database dropped or renamed on the server); none for any other error.
std::optional<std::string> missingDatabaseName(const std::exception& error);

// The kind name of any error: its class's own name without namespaces ("OdooServerError",
// "SocketError", "invalid_argument").
std::string errorKind(const std::exception& error);
// An error as Python writes it with %r: its kind and its quoted text, "Kind('text')".
std::string errorRepr(const std::exception& error);

// The connection explainer: words for the user when `error` kept a call from reaching the
// server at `url`, none (or "") for any other error. It may throw; that counts as none.
using ConnectionExplainer =
    std::function<std::optional<std::string>(const std::exception& error, const std::string& url)>;

// The process-wide explainer slot: what it holds now (an empty function when nobody explains).
ConnectionExplainer _connection_explainer();
// Fills the process-wide explainer slot (an empty function empties it).
void set_connection_explainer(ConnectionExplainer explainer);
// The registered explainer's words for the error or, failing that, for an error nested in it
// (the outermost first), or none.
std::optional<std::string> connection_problem(const std::exception& error, const std::string& url);
// The registered explainer's words, else the error's own text.
std::string explain_connection_error(const std::exception& error, const std::string& url);

// The one header of a window that says a call did not reach its server.
inline constexpr char UNREACHABLE_HEADER[] = "The server cannot be reached";
// The one header of a window that says the server no longer accepts the login calls are made as.
inline constexpr char LOGIN_REFUSED_HEADER[] = "Odoo no longer accepts this login";

// A call that failed for want of its server, of its database or of a login the server still
// accepts, in the user's words, as every window of the client says it: `sentence` alone (a status
// line, a strip), and `header`, the short text a message window shows whatever its size (the
// sentence under UNREACHABLE_HEADER for a server out of reach, under LOGIN_REFUSED_HEADER for a
// password the server refuses now, the sentence alone for a database gone). `loginRefused` is
// set for the refused password: asking the server again cannot help until the user logs in again.
struct FailedCallWords {
    std::string header;
    std::string sentence;
    bool loginRefused = false;
};
// The words of such a failure; none for any other error (a refusal keeps the server's own
// words). The address is `url` when given, else the one the failed call went to.
std::optional<FailedCallWords> failedCallWords(const std::exception& error, const std::string& url = {});

}  // namespace tabulo::rpc
