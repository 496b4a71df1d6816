#pragma once
// The XML-RPC transport: the services "common", "db" and "object" under "/xmlrpc/", the version
// read from "/xmlrpc/2/common". Each server proxy keeps one connection (one HTTP session) with
// its own time-out. Threads that share a proxy take turns on its connection: a request waits
// for the one another thread has under way.
#include <memory>
#include <mutex>
#include <string>

#include "tabulo/rpc/http_session.h"
#include "tabulo/rpc/short_repr.h"
#include "tabulo/rpc/transport.h"

namespace tabulo::rpc::xml_rpc {

// The shortened text form of the failed calls' arguments, as both transports write it.
using detail::_SHORT;

// The server answered with an XML-RPC fault.
class XmlRpcFault : public RpcFault {
public:
    using RpcFault::RpcFault;
};

// The connection factory of a proxy: one held HTTP session, made by the first request, with
// the time-out of connecting and of every wait for data in force when it was made. Requests
// from several threads are sent one after the other.
class TimeoutTransport {
public:
    explicit TimeoutTransport(bool use_https = false, HttpOptions options = {});
    void set_timeout(double seconds) {
        std::lock_guard lock(mutex_);
        timeout = seconds;
    }
    // One POST of an XML-RPC body, its answer's body read by `reader` as it arrives; a status
    // other than 200 throws SocketError (the reader is not called to read such a body). `dated`,
    // when given, gets this computer's clock around the exchange and the answer's "Date".
    void request(const std::string& url, const std::string& body, const BodyReader& reader,
                 DatedAnswer* dated = nullptr);
    bool holdsConnection() const;
    // The connection for a request to `host` (the address's host and port): the held one when
    // it was made for that host, else a new one, TLS when use_https, with the time-out now in
    // force, held in place of any earlier one. A connection keeps the time-out it was made
    // with: a later set_timeout reaches only the connections made after it.
    HttpSession& make_connection(const std::string& host);

    double timeout = 5.0;
    const bool use_https;

private:
    HttpOptions options_;
    mutable std::recursive_mutex mutex_;  // the connection and its one request at a time
    std::string host_;                    // what the held connection was made for
    double connectionTimeout_ = 0;        // and its time-out
    std::unique_ptr<HttpSession> session_;
};

// One address on the server; calling a method sends one request there.
class ServerProxy {
public:
    ServerProxy(std::string url, std::shared_ptr<TimeoutTransport> transport, bool allowNil);
    common::Value call(const std::string& method, const common::Value& params = common::Value::array(),
                       DatedAnswer* dated = nullptr);
    TimeoutTransport& transport() { return *transport_; }
    const std::string& url() const { return url_; }
    bool allowNil() const { return allowNil_; }

private:
    std::string url_;
    std::shared_ptr<TimeoutTransport> transport_;
    bool allowNil_;
};

class XmlRpcConnection : public OdooTransport {
public:
    XmlRpcConnection(std::string userName, std::string userPassword, std::string databaseName,
                     common::Value xmlrpcPort = 8069, std::string scheme = "http",
                     std::string xmlrpcServerIP = "127.0.0.1", bool secure = false, Timeouts timeouts = {},
                     HttpOptions httpOptions = {});

    bool loginNoUser() override;
    bool loginWithUser() override;
    common::Value listDb() override;
    common::Value checkVersion() override;
    std::string urlCommon() const override;
    std::string urlNoLogin() const override { return urlCommon() + "common"; }
    std::string urlListDB() const override { return urlCommon() + "db"; }
    std::string urlYesLogin() const override { return urlCommon() + "object"; }
    std::string urlVersion() const { return urlCommon() + "2/common"; }
    bool loggedIn() const override { return socketYesLogin != nullptr; }

    // A new connection factory; `force` (seconds, 0 for none) or the call time-out.
    std::shared_ptr<TimeoutTransport> timeoutTransport(double force = 0) const;

    const std::string xmlrpcType = "/xmlrpc/";
    std::unique_ptr<ServerProxy> socketNoLogin;
    std::unique_ptr<ServerProxy> socketYesLogin;

protected:
    common::Value sendModelCall(const ModelCall& call) override;
};

}  // namespace tabulo::rpc::xml_rpc
