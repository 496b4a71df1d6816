#pragma once
// The Odoo-protocol test server (sim/odoo) as a child process on a free loopback port, started
// with a seed and stopped again. It also ends by itself when the test process ends: it watches
// its standard input, and the kernel ends it when its parent goes. Loopback addresses are kept
// off any proxy the environment names. The token its control requests carry is the one it
// prints after its port (controlToken(), sent in the CONTROL_TOKEN_HEADER header).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace test_servers {

class OdooServerProcess {
public:
    // The header a control request carries the server's token in.
    static constexpr const char* CONTROL_TOKEN_HEADER = "X-Control-Token";

    static std::string script() { return std::string(LARKSPAN_SOURCE_DIR) + "/sim/odoo/odoo_server.py"; }
    static std::string tlsCertificate() { return std::string(LARKSPAN_FIXTURES_DIR) + "/tabulo/rpc/tls_cert.pem"; }
    static std::string tlsKey() { return std::string(LARKSPAN_FIXTURES_DIR) + "/tabulo/rpc/tls_key.pem"; }

    // A certificate the server presents and its key.
    struct TlsIdentity {
        std::string certificate, key;
    };
    // The certificate that signed itself (tlsCertificate()).
    static TlsIdentity selfSigned() { return {tlsCertificate(), tlsKey()}; }
    // The one the test authority signed, as a company's own authority signs its servers'.
    static TlsIdentity authoritySigned() {
        const std::string folder = std::string(LARKSPAN_FIXTURES_DIR) + "/tabulo/rpc/";
        return {folder + "authority_signed_cert.pem", folder + "authority_signed_key.pem"};
    }
    // The test authority's certificate: trusted, it makes authoritySigned() trusted.
    static std::string testAuthority() { return std::string(LARKSPAN_FIXTURES_DIR) + "/tabulo/rpc/test_authority_cert.pem"; }
    // A folder holding it under its hashed name, as the system's folder of certificates does.
    static std::string testAuthorityFolder() { return std::string(LARKSPAN_FIXTURES_DIR) + "/tabulo/rpc/test_authority_certs"; }

    // With `tls` the server speaks HTTPS only, with tlsCertificate().
    OdooServerProcess(const std::string& seed, bool tls) : OdooServerProcess(seed, tls ? &selfSignedIdentity() : nullptr) {}
    // With an identity the server speaks HTTPS only and presents it.
    OdooServerProcess(const std::string& seed, const TlsIdentity* identity) : tls_(identity != nullptr) {
        std::vector<std::string> arguments{"--seed", seed, "--host", "127.0.0.1", "--port", "0"};
        if (identity) arguments.insert(arguments.end(), {"--tls-cert", identity->certificate, "--tls-key", identity->key});
        start(script(), arguments);
        token_ = readToken();
        if (token_.empty()) {
            stop();
            throw std::runtime_error("test server: it did not say its control token");
        }
    }
    // Another server program of the tests, speaking plain HTTP, that prints "PORT <n>" once it
    // listens and ends when its standard input closes, as the test server does.
    OdooServerProcess(const std::string& program, const std::vector<std::string>& arguments) : tls_(false) {
        start(program, arguments);
    }
    ~OdooServerProcess() { stop(); }
    OdooServerProcess(const OdooServerProcess&) = delete;
    OdooServerProcess& operator=(const OdooServerProcess&) = delete;

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    // The token the server's control requests carry; empty for another server program.
    const std::string& controlToken() const { return token_; }
    std::string baseUrl() const { return (tls_ ? "https" : "http") + std::string("://127.0.0.1:") + std::to_string(port_); }

private:
    static const TlsIdentity& selfSignedIdentity() {
        static const TlsIdentity identity = selfSigned();
        return identity;
    }
    void start(const std::string& program, const std::vector<std::string>& arguments) {
        keepLoopbackOffProxies();
        int toChild[2], fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
            throw std::runtime_error("test server: no pipes");
        std::vector<std::string> words{"python3", program};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("test server: fork failed");
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(1);
            dup2(toChild[0], STDIN_FILENO);
            dup2(fromChild[1], STDOUT_FILENO);
            execv("/usr/bin/python3", argv.data());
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
        const std::string line = readLine();
        if (line.rfind("PORT ", 0) != 0) return -1;
        return std::atoi(line.c_str() + 5);
    }

    std::string readToken() {
        const std::string line = readLine();
        static const std::string head = "CONTROL-TOKEN ";
        return line.rfind(head, 0) == 0 ? line.substr(head.size()) : std::string();
    }

    // The next line the server prints (at most 30 s waited for).
    std::string readLine() {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd pfd{stdout_, POLLIN, 0};
            if (poll(&pfd, 1, 200) <= 0) continue;
            char c;
            if (::read(stdout_, &c, 1) <= 0) return std::string();
            if (c == '\n') break;
            line += c;
        }
        return line;
    }

    void stop() {
        if (pid_ <= 0) return;
        if (stdin_ >= 0) close(stdin_);  // the server ends when its input closes
        stdin_ = -1;
        for (int i = 0; i < 100 && pid_ > 0; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
            else std::this_thread::sleep_for(std::chrono::milliseconds(20));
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
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    int port_ = 0;
    std::string token_;
};

}  // namespace test_servers
