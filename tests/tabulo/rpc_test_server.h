#pragma once
// Starts the Odoo-protocol test server (sim/odoo) on a free loopback port for a test and stops
// it again. The server also stops by itself when the test process ends: it watches its
// standard input, and the kernel ends it when its parent goes.
//
//   tabulo::rpc::testing::RpcTestServer server;          // the default test seed
//   server.setVersion(19);
//   server.addRule({{"match", {{"model_method", "write"}}}, {"action", "fault"}});
//   ... connect to "127.0.0.1", server.port() ...
//   for (auto& request : server.requests()) ...          // what went over the wire
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/value.h"
#include "tabulo/rpc/http_session.h"
#include "../support/odoo_server_process.h"

namespace tabulo::rpc::testing {

class RpcTestServer {
public:
    static std::string defaultSeed() { return std::string(LARKSPAN_SOURCE_DIR) + "/tests/fixtures/tabulo/rpc/seed.json"; }
    static std::string script() { return test_servers::OdooServerProcess::script(); }

    // The certificate a TLS server presents; trust it with HttpOptions::caFile.
    static std::string tlsCertificate() { return test_servers::OdooServerProcess::tlsCertificate(); }
    static std::string tlsKey() { return test_servers::OdooServerProcess::tlsKey(); }

    // With `tls` the server speaks HTTPS only.
    explicit RpcTestServer(const std::string& seed = defaultSeed(), bool tls = false)
        : controlSession_(HttpOptions{false, tls ? tlsCertificate() : std::string(), false}), process_(seed, tls) {}
    // The server speaks HTTPS only with the certificate the test authority signed; the test
    // controls it trusting that authority.
    struct SignedByTestAuthority {};
    RpcTestServer(const std::string& seed, SignedByTestAuthority)
        : controlSession_(HttpOptions{false, test_servers::OdooServerProcess::testAuthority(), false}),
          identity_(test_servers::OdooServerProcess::authoritySigned()),
          process_(seed, &identity_) {}
    RpcTestServer(const RpcTestServer&) = delete;
    RpcTestServer& operator=(const RpcTestServer&) = delete;

    int port() const { return process_.port(); }
    pid_t pid() const { return process_.pid(); }
    std::string host() const { return "127.0.0.1"; }
    std::string baseUrl() const { return process_.baseUrl(); }
    // The token the server's control requests carry.
    const std::string& controlToken() const { return process_.controlToken(); }

    // POST /__control/<command> with a JSON body and the server's token; answers the JSON answer.
    common::Value control(const std::string& command, const common::Value& body = common::Value::object()) {
        HttpRequest request;
        request.url = baseUrl() + "/__control/" + command;
        request.body = body.dump();
        request.headers = {{"Content-Type", "application/json"},
                           {test_servers::OdooServerProcess::CONTROL_TOKEN_HEADER, process_.controlToken()}};
        request.timeoutSeconds = 20;
        const HttpResponse response = controlSession_.post(request);
        if (response.status != 200) throw std::runtime_error("test server control failed: " + response.body);
        return common::Value::parse(response.body);
    }

    // Back to the seed: records, version, clock, rules and request log.
    void reset() { control("reset"); }
    void configure(const common::Value& config) { control("config", config); }
    void setVersion(int version) { configure({{"version", version}}); }
    // A rule: {"match": {...}, "action": "delay"|"drop"|"http_status"|"garbage"|"fault"|"result", ...}.
    void addRule(const common::Value& rule) { control("rules", {{"rules", common::Value::array({rule})}}); }
    // Every rule not used up yet removed.
    void clearRules() { control("clear_rules"); }
    void clearLog() { control("clear_log"); }
    // Every request the server got since the last reset or clearLog, in order.
    common::Value requests() { return control("log")["requests"]; }
    // The requests of one model method (execute_kw calls).
    std::vector<common::Value> modelCalls(const std::string& method) {
        std::vector<common::Value> found;
        for (const auto& r : requests())
            if (r.value("model_method", "") == method) found.push_back(r);
        return found;
    }
    common::Value records(const std::string& model) { return control("records", {{"model", model}})["records"]; }

private:
    // Declared before the process, so that the server starts after it and stops before it goes.
    HttpSession controlSession_;
    test_servers::OdooServerProcess::TlsIdentity identity_;
    test_servers::OdooServerProcess process_;
};

// A loopback port nothing listens on (bound, read and closed again).
inline int closedLoopbackPort() {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(socket, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(socket);
    return ntohs(address.sin_port);
}

}  // namespace tabulo::rpc::testing
