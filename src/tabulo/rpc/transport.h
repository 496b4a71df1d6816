#pragma once
// What both transports share: the connection values, the login state the call path reads, the
// server version, and the model-call operations, each one "execute_kw" call on the server's
// "object" service through callOdooFunction, which turns every failure into one error of the
// OdooRpcError family after one log line.
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/value.h"
#include "tabulo/rpc/http_session.h"

namespace tabulo::rpc {

// A request the server answered with a fault: the shape of an XML-RPC fault, so both transports'
// refusals read alike. Its text is the fault string. A JSON-RPC error also names the server's
// exception (`odooName`, "odoo.exceptions.AccessError") and carries its traceback apart
// (`traceback`); an XML-RPC fault holds both inside its code and string.
class RpcFault : public std::runtime_error {
public:
    RpcFault(common::Value faultCode, common::Value faultString, std::string odooName = {},
             std::string traceback = {});
    const common::Value& faultCode() const { return faultCode_; }
    const common::Value& faultString() const { return faultString_; }
    const std::string& odooName() const { return odooName_; }
    const std::string& traceback() const { return traceback_; }

private:
    common::Value faultCode_;
    common::Value faultString_;
    std::string odooName_;
    std::string traceback_;
};

// An answer of a shape the protocol does not allow (not an object, not XML-RPC, ...).
class ResponseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A value that the wire format cannot carry (NaN, a too large integer, nil where not allowed).
class ValueError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// What a transport's useInterface holds until its connection sets it; nothing reads it.
inline constexpr bool USE_INTERFACE = false;

// The time-outs of a transport, in seconds.
struct Timeouts {
    double call = 60.0;     // the login, the database list of JSON-RPC, every model call
    double version = 2.0;   // the version read (and the XML-RPC database list)
    double clock = 5.0;     // the clock measurement of the connection
};

// This computer's clock just before a request and just after its answer, and the answer's
// "Date" header (none when it had none): what the server's clock offset is measured from.
struct DatedAnswer {
    std::chrono::system_clock::time_point before;
    std::chrono::system_clock::time_point after;
    std::optional<std::string> date;
};

// The seven values of a model call, the database, user and password left to the transport.
struct ModelCall {
    std::string model;
    std::string method;  // as sent, after the version's renaming
    common::Value args = common::Value::array();
    common::Value kwargs = common::Value::object();
    // When not empty, the positional arguments instead of `args`, lent by the caller for the
    // call: a create's values (for a list of products, megabytes of previews) are written where
    // they lie rather than copied into a list of their own first.
    std::vector<const common::Value*> lentArgs;
    // The positional arguments as one list: `args`, or a copy of the lent ones.
    common::Value positional() const;
};

class OdooTransport {
public:
    OdooTransport(std::string userName, std::string userPassword, std::string databaseName,
                  common::Value xmlrpcPort, std::string scheme, std::string xmlrpcServerIP, bool secure,
                  Timeouts timeouts, HttpOptions httpOptions);
    virtual ~OdooTransport();
    OdooTransport(const OdooTransport&) = delete;
    OdooTransport& operator=(const OdooTransport&) = delete;

    // ---- the transport's own half ----
    virtual bool loginNoUser() = 0;
    // True when logged in; false when refused or failed (the failure kept in lastException).
    virtual bool loginWithUser() = 0;
    virtual common::Value listDb() = 0;
    // The server's version map; throws what the request throws.
    virtual common::Value checkVersion() = 0;
    virtual std::string urlCommon() const = 0;
    virtual std::string urlNoLogin() const = 0;
    virtual std::string urlListDB() const = 0;
    virtual std::string urlYesLogin() const = 0;
    // Only the JSON-RPC transport has something to close.
    virtual bool hasClose() const { return false; }
    virtual void close() {}
    // The logged-in marker the call path reads.
    virtual bool loggedIn() const = 0;
    // Whether the server refused this transport's credentials on a model call since its login
    // (the password changed, the user archived): its login no longer counts, though calls are
    // still sent (each is refused alike, and says so). Any thread may read it.
    bool credentialsRefused() const { return credentialsRefused_.load(); }

    // ---- the model calls (arguments as the facade gives them) ----
    common::Value search(const std::string& obj, const common::Value& filterList,
                         const common::Value& limit = false, const common::Value& offset = false,
                         const std::string& order = {}, const common::Value& context = common::Value::object());
    common::Value read(const std::string& obj, const common::Value& fields = common::Value::array(),
                       const common::Value& ids = common::Value::array(), const common::Value& limit = false,
                       const common::Value& context = common::Value::object(),
                       const std::string& load = "_classic_read");
    common::Value fieldsGet(const std::string& obj, const common::Value& attributesToRead = nullptr,
                            const common::Value& context = common::Value::object());
    common::Value defaultGet(const std::string& obj, const common::Value& fieldsToRead = common::Value::array(),
                             const common::Value& context = common::Value::object());
    common::Value readSearch(const std::string& obj, const common::Value& fields, const common::Value& filterList,
                             const common::Value& order = false, const common::Value& context = common::Value::object());
    common::Value create(const std::string& obj, const common::Value& values,
                         const common::Value& context = common::Value::object());
    common::Value write(const std::string& obj, const common::Value& values, const common::Value& idsToWrite,
                        const common::Value& context = common::Value::object(),
                        const common::Value& kargs = nullptr);
    common::Value delete_(const std::string& obj, const common::Value& idsToDelete,
                          const common::Value& context = common::Value::object());
    common::Value searchCount(const std::string& obj, const common::Value& filterList,
                              const common::Value& context = common::Value::object());
    common::Value fieldsViewGet(const std::string& odooObj, const common::Value& view_id = false,
                                const std::string& view_type = "form",
                                const common::Value& context = common::Value::object());
    common::Value on_change(const std::string& odooObj, const common::Value& activeIds, const common::Value& allVals,
                            const common::Value& fieldName, const common::Value& allOnchanges,
                            const common::Value& context);
    // The single call path: one execute_kw call, every failure one OdooRpcError kind.
    // The parameters are taken by value: a call's own list is moved into it, not copied.
    common::Value callOdooFunction(const std::string& odooObj, const std::string& functionName,
                                   common::Value parameters = common::Value::array(),
                                   common::Value kwargParameters = common::Value::object(),
                                   bool forceHideInterface = false, bool forceRaise_error = false);
    // The same path for a call already made (its arguments possibly lent).
    common::Value callModel(ModelCall call);
    common::Value execute_kw(const std::string& obj, const std::string& method,
                             const common::Value& args = common::Value::array(),
                             const common::Value& kwargs = common::Value::object());
    // `args` are the further positional values; for "execute_kw" exactly four.
    common::Value execute(const std::string& obj, const std::string& method,
                          const common::Value& args = common::Value::array());
    std::string sanitizeVersionFunction(const std::string& functionName) const;

    // The clock readings and "Date" of the last version answer (the login's), so the login's
    // clock offset needs no request of its own; none before a version was read.
    std::optional<DatedAnswer> versionAnswerDate() const;

    // Reads the version into serverVersion. On failure logs "Unable to read server version",
    // keeps the old value and answers the failure (rethrown when raise_error is set).
    std::exception_ptr _assignServerVersion();
    void _logError(const std::exception_ptr& ex, const std::string& message, const std::string& function_name);

    // The scheme written into addresses: "https" for a secure transport whatever was given.
    std::string urlScheme() const;
    // "<scheme>://<host>:<port>"
    std::string serverBase() const;

    // ---- values ----
    const std::string userName;
    const std::string userPassword;
    const std::string databaseName;
    const common::Value xmlrpcPort;
    const std::string scheme;
    const std::string xmlrpcServerIP;
    const bool secure;
    double timeout;
    double login_timeout;
    std::atomic<int> serverVersion{8};
    bool raise_error = false;
    bool useInterface = USE_INTERFACE;
    common::Value userId = false;
    // Why the last login failed; null after a login the server answered.
    std::exception_ptr last_exception;
    // Why the last database list failed (it answers an empty list then); null after one answered.
    std::exception_ptr last_list_db_exception;

    // Whether the transport's host and port answer a plain HTTP request: a server that speaks no
    // TLS there, for the words of a secure connection that failed against it. Sends no login
    // (a version call), waits `timeoutSeconds` at most; false when nothing answers.
    bool answersPlainHttp(double timeoutSeconds = 3.0) const;

protected:
    // Sends one model call; throws RpcFault, SocketError or anything else.
    virtual common::Value sendModelCall(const ModelCall& call) = 0;
    // The login's version read; false (after last_exception is set) when the login must fail.
    bool readVersionForLogin();
    // The log lines of a login request that failed and of a login that succeeded.
    void logLoginFailure(const std::exception& error);
    void logLoginSuccess();
    // The failure of a database list: its trace on the standard output and a warning line; the
    // failure being handled is kept in last_list_db_exception.
    void logListDbFailure(const std::exception& error, const std::string& prefix);
    // Kept by checkVersion for versionAnswerDate.
    void rememberVersionDate(const DatedAnswer& dated);
    const HttpOptions httpOptions_;

private:
    mutable std::mutex versionDateMutex_;
    std::optional<DatedAnswer> versionDate_;
    std::atomic<bool> credentialsRefused_{false};
};

// The major version from a "version" answer: "server_serie", else "server_version" up to its
// first "-" and "+", without "e"; a "saas~" prefix is read past. Throws when not a number.
int parseServerVersion(const common::Value& versionInfo);

// Whether a value counts as false in the server's sense (null, false, 0, "", [] or {}).
bool isEmptyAnswer(const common::Value& value);

}  // namespace tabulo::rpc
