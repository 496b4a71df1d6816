#pragma once
// The errors a failed call to the ERP raises, and the one place that keeps the words for a
// call that never reached the server. No GUI type here: scripts and worker threads raise and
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
    explicit OdooRpcError(common::Value message, std::string model = {}, std::string method = {},
                          common::Value faultCode = "", common::Value faultString = "",
                          std::exception_ptr cause = nullptr);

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
    // "model.method: message", "method: message" or the message alone; also what().
    std::string text() const { return what(); }
    // The failure the error was made from, or null.
    std::exception_ptr cause() const { return cause_; }
    // The kind's own name: "OdooRpcError", "OdooServerError" or "OdooConnectionError".
    virtual const char* kind() const { return "OdooRpcError"; }

private:
    common::Value message_;
    std::string model_;
    std::string method_;
    common::Value faultCode_;
    common::Value faultString_;
    std::exception_ptr cause_;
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

private:
    Reason reason_;
    int clientCode_;
    long httpStatus_;
    std::string url_;
    std::exception_ptr webError_;
};

// The kind name of any error: its class's own name without namespaces ("OdooServerError",
// "SocketError", "invalid_argument").
std::string errorKind(const std::exception& error);
// An error as Python writes it with %r: its kind and its quoted text, "Kind('text')".
std::string errorRepr(const std::exception& error);

// The connection explainer: words for the user when `error` kept a call from reaching the
// server at `url`, none (or "") for any other error. It may throw; that counts as none.
using ConnectionExplainer =
    std::function<std::optional<std::string>(const std::exception& error, const std::string& url)>;

// Fills the process-wide explainer slot (an empty function empties it).
void set_connection_explainer(ConnectionExplainer explainer);
// The registered explainer's words for the error or, failing that, for an error nested in it
// (the outermost first), or none.
std::optional<std::string> connection_problem(const std::exception& error, const std::string& url);
// The registered explainer's words, else the error's own text.
std::string explain_connection_error(const std::exception& error, const std::string& url);

}  // namespace tabulo::rpc
