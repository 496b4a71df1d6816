#pragma once
// A loopback HTTP server that answers every request with the same scripted bytes, for the
// tests of servers that misbehave on purpose: the head and body given, the body optionally
// dripped one byte at a time with a pause between bytes. It reads each request whole first (by its
// Content-Length) and answers on one connection after the other.
//
//   HostileHttpServer server(HostileHttpServer::answer(200, "application/json", "{\"result\": 1e999}"));
//   ... post to server.url("/jsonrpc") ...
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

namespace tabulo::rpc::testing {

class HostileHttpServer {
public:
    struct Script {
        std::string bytes;  // the whole answer: status line, headers and body
        std::chrono::milliseconds dripPause{0};  // > 0: the body one byte at a time with this pause
        std::chrono::seconds dripFor{20};        // how long a drip goes on at most
    };

    // A complete answer with the status, content type, extra header lines and body.
    static std::string answer(int status, const std::string& contentType, const std::string& body,
                              const std::string& extraHeaders = {}) {
        return "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\nContent-Type: " + contentType +
               "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
    }

    explicit HostileHttpServer(Script script) : script_(std::move(script)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (listener_ < 0) throw std::runtime_error("hostile server: no socket");
        int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0)
            throw std::runtime_error("hostile server: cannot listen");
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    explicit HostileHttpServer(std::string bytes) : HostileHttpServer(Script{std::move(bytes)}) {}

    ~HostileHttpServer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    HostileHttpServer(const HostileHttpServer&) = delete;
    HostileHttpServer& operator=(const HostileHttpServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int requestCount() const { return requests_; }

private:
    static std::string reason(int status) {
        switch (status) {
            case 200: return "OK";
            case 301: return "Moved Permanently";
            case 302: return "Found";
            case 500: return "Internal Server Error";
            default: return "Status";
        }
    }

    bool readable(int fd, int milliseconds) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, milliseconds) > 0;
    }

    void serve() {
        while (!stop_) {
            if (!readable(listener_, 50)) continue;
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            if (readRequest(client)) {
                ++requests_;
                sendAnswer(client);
            }
            ::close(client);
        }
    }

    bool readRequest(int client) {
        std::string got;
        char buffer[4096];
        size_t headEnd = std::string::npos;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!stop_ && std::chrono::steady_clock::now() < deadline) {
            if (!readable(client, 50)) continue;
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            got.append(buffer, static_cast<size_t>(n));
            if (headEnd == std::string::npos) headEnd = got.find("\r\n\r\n");
            if (headEnd == std::string::npos) continue;
            size_t length = 0;
            const auto at = got.find("Content-Length:");
            if (at != std::string::npos && at < headEnd) length = std::stoul(got.substr(at + 15));
            if (got.size() >= headEnd + 4 + length) return true;
        }
        return false;
    }

    void sendAnswer(int client) {
        const std::string& bytes = script_.bytes;
        if (script_.dripPause.count() <= 0) {
            size_t sent = 0;
            while (sent < bytes.size() && !stop_) {
                const ssize_t n = ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) return;
                sent += static_cast<size_t>(n);
            }
            return;
        }
        const size_t head = bytes.find("\r\n\r\n") + 4;
        if (::send(client, bytes.data(), head, MSG_NOSIGNAL) <= 0) return;
        const auto until = std::chrono::steady_clock::now() + script_.dripFor;
        for (size_t i = head; i < bytes.size() && !stop_ && std::chrono::steady_clock::now() < until; ++i) {
            if (::send(client, bytes.data() + i, 1, MSG_NOSIGNAL) <= 0) return;
            std::this_thread::sleep_for(script_.dripPause);
        }
    }

    Script script_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

}  // namespace tabulo::rpc::testing
