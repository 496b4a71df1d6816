#pragma once
// Starts the Odoo-protocol test server (sim/odoo) on a free loopback port for the web-route
// tests and stops it again; it also ends by itself when the test process ends (it watches its
// standard input, and the kernel ends it with its parent). Controlled through its
// "/__control/<command>" route with the web client's own session.
#include <stdexcept>
#include <string>

#include "common/value.h"
#include "kestrova/web/http.h"
#include "../support/odoo_server_process.h"

namespace kestrova::testing {

class WebTestServer {
public:
    static std::string seed() { return std::string(LARKSPAN_FIXTURES_DIR) + "/tabulo/rpc/seed.json"; }
    static std::string tlsCertificate() { return test_servers::OdooServerProcess::tlsCertificate(); }
    static std::string tlsKey() { return test_servers::OdooServerProcess::tlsKey(); }

    explicit WebTestServer(bool tls = false) : tls_(tls), process_(seed(), tls) {}
    // The server speaks HTTPS only with the certificate the test authority signed.
    struct SignedByTestAuthority {};
    explicit WebTestServer(SignedByTestAuthority)
        : tls_(true),
          trusted_(test_servers::OdooServerProcess::testAuthority()),
          identity_(test_servers::OdooServerProcess::authoritySigned()),
          process_(seed(), &identity_) {}
    WebTestServer(const WebTestServer&) = delete;
    WebTestServer& operator=(const WebTestServer&) = delete;

    int port() const { return process_.port(); }
    std::string baseUrl() const { return process_.baseUrl(); }

    common::Value control(const std::string& command, const common::Value& body = common::Value::object()) {
        web::Request request;
        request.method = "POST";
        request.url = baseUrl() + "/__control/" + command;
        request.body = body.dump();
        request.headers = {{"Content-Type", "application/json"},
                           {test_servers::OdooServerProcess::CONTROL_TOKEN_HEADER, process_.controlToken()}};
        request.cookies = false;
        if (tls_) request.caFile = trusted_;
        const web::Response response = control_.send(request);
        if (response.status != 200) throw std::runtime_error("test server control failed: " + response.body);
        return common::Value::parse(response.body);
    }
    void reset() { control("reset"); }
    void addRule(const common::Value& rule) { control("rules", {{"rules", common::Value::array({rule})}}); }
    common::Value requests() { return control("log")["requests"]; }
    common::Value uploads() { return control("web_uploads")["uploads"]; }
    void serveFiles(const common::Value& files) { control("web_files", {{"files", files}}); }
    void servePackages(const common::Value& packages) { control("web_packages", {{"packages", packages}}); }

private:
    bool tls_;
    // What the test's own requests to the server trust.
    std::string trusted_ = tlsCertificate();
    // Declared before the process, so that the server starts after it and stops before it goes.
    web::Session control_;
    test_servers::OdooServerProcess::TlsIdentity identity_;
    test_servers::OdooServerProcess process_;
};

}  // namespace kestrova::testing
