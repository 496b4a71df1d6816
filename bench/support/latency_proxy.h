#pragma once
// The loopback proxy the ERP benchmarks talk through (bench/latency_proxy.py): it adds a fixed
// delay to every request, as a server that far away would, and counts the requests it passed on.
// The proxy runs as a child process; it ends with this object, or with this process.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"
#include "tabulo/rpc/http_session.h"

namespace larkspan_bench {

class LatencyProxy {
public:
    LatencyProxy(int upstreamPort, int delayMs) {
        std::vector<std::string> argv{"/usr/bin/python3", std::string(LARKSPAN_SOURCE_DIR) + "/bench/latency_proxy.py",
                                      std::to_string(upstreamPort), std::to_string(delayMs)};
        int toChild[2], fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) throw std::runtime_error("no pipes");
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(toChild[0], STDIN_FILENO);
            dup2(fromChild[1], STDOUT_FILENO);
            std::vector<char*> args;
            for (auto& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        in_ = toChild[1];
        out_ = fromChild[0];
        std::string line;
        char c;
        while (::read(out_, &c, 1) == 1 && c != '\n') line += c;
        if (line.rfind("PORT ", 0) != 0) throw std::runtime_error("the proxy did not start: " + line);
        port_ = std::atoi(line.c_str() + 5);
    }
    ~LatencyProxy() {
        close(in_);
        close(out_);
        waitpid(pid_, nullptr, 0);
    }
    LatencyProxy(const LatencyProxy&) = delete;
    LatencyProxy& operator=(const LatencyProxy&) = delete;

    int port() const { return port_; }
    // The requests passed on since the last reset.
    long requests() { return control("/__proxy/count").value("requests", 0L); }
    // The longest time a request took since the last reset, from its arrival to its answer (the
    // added delay included), and which call it was ("product.product.load").
    std::pair<double, std::string> longest() {
        const common::Value counted = control("/__proxy/count");
        return {counted.value("longest", 0.0), counted.value("longest_call", std::string())};
    }
    // Each request passed on since the last reset, in order: which call it was and the time it
    // took, from its arrival to its answer (the added delay included).
    std::vector<std::pair<std::string, double>> calls() {
        std::vector<std::pair<std::string, double>> out;
        const common::Value counted = control("/__proxy/count");
        for (const auto& call : counted.value("calls", common::Value::array()))
            if (call.is_array() && call.size() == 2 && call[0].is_string() && call[1].is_number())
                out.emplace_back(call[0].get<std::string>(), call[1].get<double>());
        return out;
    }
    void reset() { control("/__proxy/reset"); }

private:
    common::Value control(const std::string& path) {
        tabulo::rpc::HttpRequest request;
        request.url = "http://127.0.0.1:" + std::to_string(port_) + path;
        request.headers = {{"Content-Type", "application/json"}};
        request.body = "{}";
        const auto response = session_.post(request);
        return common::Value::parse(response.body.empty() ? "{}" : response.body);
    }

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, port_ = 0;
    tabulo::rpc::HttpSession session_;
};

}  // namespace larkspan_bench
