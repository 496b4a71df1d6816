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
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/value.h"
#include "tabulo/rpc/http_session.h"

namespace tabulo::rpc::testing {

class RpcTestServer {
public:
    static std::string defaultSeed() { return std::string(LARKSPAN_SOURCE_DIR) + "/tests/fixtures/tabulo/rpc/seed.json"; }
    static std::string script() { return std::string(LARKSPAN_SOURCE_DIR) + "/sim/odoo/odoo_server.py"; }

    // The certificate a TLS server presents; trust it with HttpOptions::caFile.
    static std::string tlsCertificate() { return LARKSPAN_FIXTURES_DIR "/tabulo/rpc/tls_cert.pem"; }
    static std::string tlsKey() { return LARKSPAN_FIXTURES_DIR "/tabulo/rpc/tls_key.pem"; }

    // With `tls` the server speaks HTTPS only.
    explicit RpcTestServer(const std::string& seed = defaultSeed(), bool tls = false)
        : tls_(tls), controlSession_(HttpOptions{false, tls ? tlsCertificate() : std::string(), false}) {
        keepLoopbackOffProxies();
        int toChild[2], fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
            throw std::runtime_error("test server: no pipes");
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("test server: fork failed");
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(1);
            dup2(toChild[0], STDIN_FILENO);
            dup2(fromChild[1], STDOUT_FILENO);
            const std::string path = script(), cert = tlsCertificate(), key = tlsKey();
            if (tls)
                execl("/usr/bin/python3", "python3", path.c_str(), "--seed", seed.c_str(), "--host", "127.0.0.1",
                      "--port", "0", "--tls-cert", cert.c_str(), "--tls-key", key.c_str(), static_cast<char*>(nullptr));
            else
                execl("/usr/bin/python3", "python3", path.c_str(), "--seed", seed.c_str(), "--host", "127.0.0.1",
                      "--port", "0", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        stdin_ = toChild[1];
        stdout_ = fromChild[0];
        port_ = readPort();
        if (port_ <= 0) {
            stop();
            throw std::runtime_error("test server: it did not say its port");
        }
    }

    ~RpcTestServer() { stop(); }
    RpcTestServer(const RpcTestServer&) = delete;
    RpcTestServer& operator=(const RpcTestServer&) = delete;

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    std::string host() const { return "127.0.0.1"; }
    std::string baseUrl() const { return (tls_ ? "https" : "http") + std::string("://127.0.0.1:") + std::to_string(port_); }

    // POST /__control/<command> with a JSON body; answers the JSON answer.
    common::Value control(const std::string& command, const common::Value& body = common::Value::object()) {
        HttpRequest request;
        request.url = baseUrl() + "/__control/" + command;
        request.body = body.dump();
        request.headers = {{"Content-Type", "application/json"}};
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
    static void keepLoopbackOffProxies() {
        const char* current = std::getenv("no_proxy");
        std::string value = current ? current : "";
        if (value.find("127.0.0.1") == std::string::npos) {
            value += std::string(value.empty() ? "" : ",") + "127.0.0.1,localhost";
            setenv("no_proxy", value.c_str(), 1);
            setenv("NO_PROXY", value.c_str(), 1);
        }
    }

    int readPort() {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd pfd{stdout_, POLLIN, 0};
            if (poll(&pfd, 1, 200) <= 0) continue;
            char c;
            const ssize_t n = ::read(stdout_, &c, 1);
            if (n <= 0) return -1;
            if (c == '\n') break;
            line += c;
        }
        if (line.rfind("PORT ", 0) != 0) return -1;
        return std::atoi(line.c_str() + 5);
    }

    void stop() {
        if (pid_ <= 0) return;
        if (stdin_ >= 0) close(stdin_);  // the server ends when its input closes
        stdin_ = -1;
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (stdout_ >= 0) close(stdout_);
        stdout_ = -1;
    }

    bool tls_;
    HttpSession controlSession_;
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    int port_ = 0;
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
