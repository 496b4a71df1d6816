#include "tabulo/rpc/xml_rpc/xml_rpc.h"

#include "tabulo/rpc/errors.h"
#include "tabulo/rpc/rpc_log.h"
#include "tabulo/rpc/xml_rpc/marshal.h"

namespace tabulo::rpc::xml_rpc {

using common::Value;

TimeoutTransport::TimeoutTransport(bool use_https_, HttpOptions options)
    : use_https(use_https_), options_(std::move(options)) {}

bool TimeoutTransport::holdsConnection() const {
    std::lock_guard lock(mutex_);
    return session_ != nullptr;
}

HttpSession& TimeoutTransport::make_connection(const std::string& host) {
    std::lock_guard lock(mutex_);
    if (session_ && host_ == host) return *session_;
    session_ = std::make_unique<HttpSession>(options_);
    host_ = host;
    connectionTimeout_ = timeout;
    return *session_;
}

void TimeoutTransport::request(const std::string& url, const std::string& body, const BodyReader& reader,
                               DatedAnswer* dated) {
    std::lock_guard lock(mutex_);
    const auto sep = url.find("://");
    const std::string rest = sep == std::string::npos ? url : url.substr(sep + 3);
    HttpSession& connection = make_connection(rest.substr(0, rest.find('/')));
    HttpRequest request;
    request.url = url;
    request.body = body;
    request.headers = {{"Content-Type", "text/xml"}};
    request.timeoutSeconds = connectionTimeout_;
    HttpResponse response;
    try {
        if (dated) dated->before = std::chrono::system_clock::now();
        response = connection.post(request, [&](const HttpResponse& head, BodyStream& stream) {
            if (head.status == 200) reader(head, stream);
        });
        if (dated) {
            dated->after = std::chrono::system_clock::now();
            const std::string* date = response.header("Date");
            dated->date = date ? std::optional<std::string>(*date) : std::nullopt;
        }
    } catch (const SocketError&) {
        // A failed exchange leaves the connection unusable: the next request makes a new one.
        session_.reset();
        host_.clear();
        throw;
    }
    if (response.status != 200) {
        std::string where = url.substr(url.find("://") == std::string::npos ? 0 : url.find("://") + 3);
        throw SocketError("ProtocolError for " + where + ": " + std::to_string(response.status) + " " +
                              response.reason,
                          SocketError::Reason::HttpStatus, 0, response.status, url);
    }
}

ServerProxy::ServerProxy(std::string url, std::shared_ptr<TimeoutTransport> transport, bool allowNil)
    : url_(std::move(url)), transport_(std::move(transport)), allowNil_(allowNil) {
    const auto sep = url_.find("://");
    const std::string scheme = sep == std::string::npos ? std::string() : url_.substr(0, sep);
    if (scheme != "http" && scheme != "https") throw ValueError("unsupported XML-RPC protocol");
    const std::string rest = url_.substr(sep + 3);
    const std::string host = rest.substr(0, rest.find_first_of(":/"));
    if (host.empty()) throw ValueError("The XML-RPC address has no host: " + url_);
}

Value ServerProxy::call(const std::string& method, const Value& params, DatedAnswer* dated) {
    const std::string body = dumpsCall(method, params, allowNil_);
    Value value;
    transport_->request(url_, body, [&](const HttpResponse&, BodyStream& answer) { value = loadsResponse(answer); },
                        dated);
    return value;
}

XmlRpcConnection::XmlRpcConnection(std::string userName, std::string userPassword, std::string databaseName,
                                   Value xmlrpcPort, std::string scheme, std::string xmlrpcServerIP, bool secure,
                                   Timeouts timeouts, HttpOptions httpOptions)
    : OdooTransport(std::move(userName), std::move(userPassword), std::move(databaseName), std::move(xmlrpcPort),
                    std::move(scheme), std::move(xmlrpcServerIP), secure, timeouts, std::move(httpOptions)) {}

std::string XmlRpcConnection::urlCommon() const { return serverBase() + xmlrpcType; }

std::shared_ptr<TimeoutTransport> XmlRpcConnection::timeoutTransport(double force) const {
    auto made = std::make_shared<TimeoutTransport>(urlScheme() == "https", httpOptions_);
    made->set_timeout(force != 0 ? force : timeout);
    return made;
}

bool XmlRpcConnection::loginNoUser() {
    // Secure or not, every proxy gets a time-out: a secure call must not wait for ever.
    try {
        socketNoLogin = std::make_unique<ServerProxy>(urlNoLogin(), timeoutTransport(login_timeout), secure);
    } catch (const std::exception& e) {
        detail::logLine("error",
                        std::string(secure ? "Error during login without user on secure: "
                                           : "Error during login without user: ") +
                            detail::reprError(e),
                        "loginNoUser");
        return false;
    }
    detail::logLine("info", "Successfull connection to Odoo using login No User", "loginNoUser");
    return true;
}

bool XmlRpcConnection::loginWithUser() {
    if (!socketNoLogin) {
        loginNoUser();
        if (!socketNoLogin) return false;
    }
    last_exception = nullptr;
    socketNoLogin->transport().set_timeout(timeout);
    try {
        userId = socketNoLogin->call("login", Value::array({databaseName, userName, userPassword}));
    } catch (const std::exception& e) {
        // Kept as over JSON-RPC: the login dialog says an unreachable server as a network
        // failure, not as a wrong user name or password.
        last_exception = std::current_exception();
        logLoginFailure(e);
        return false;
    }
    if (isEmptyAnswer(userId)) return false;
    auto object = timeoutTransport(login_timeout);
    object->set_timeout(timeout);
    socketYesLogin = std::make_unique<ServerProxy>(urlYesLogin(), object, true);
    if (!readVersionForLogin()) {
        socketYesLogin.reset();
        return false;
    }
    logLoginSuccess();
    return true;
}

Value XmlRpcConnection::checkVersion() {
    ServerProxy proxy(urlVersion(), timeoutTransport(login_timeout), true);
    DatedAnswer dated;
    Value answer = proxy.call("version", Value::array(), &dated);
    rememberVersionDate(dated);
    return answer;
}

Value XmlRpcConnection::listDb() {
    last_list_db_exception = nullptr;
    try {
        ServerProxy proxy(urlListDB(), timeoutTransport(login_timeout), true);
        return proxy.call("list");
    } catch (const std::exception& e) {
        logListDbFailure(e, secure ? "Secure try to read database list: " : "Unable to list database. EX: ");
        return Value::array();
    }
}

Value XmlRpcConnection::sendModelCall(const ModelCall& call) {
    return socketYesLogin->call(
        "execute_kw",
        Value::array({databaseName, userId, userPassword, call.model, call.method, call.positional(), call.kwargs}));
}

}  // namespace tabulo::rpc::xml_rpc
