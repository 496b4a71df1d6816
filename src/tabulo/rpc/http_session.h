#pragma once
// One HTTP session over libcurl: one easy handle that keeps its connections open, keeps
// cookies, takes proxies from the environment and verifies TLS certificates. A session is used
// by one thread at a time; PerThreadSessions gives each thread its own.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tabulo::rpc {

struct HttpResponse {
    long status = 0;
    std::string reason;  // the reason phrase of the status line
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string url;
    // The first header of that name (case-insensitive), or none.
    const std::string* header(const std::string& name) const;
};

// A file part of a multipart body.
struct HttpFilePart {
    std::string fileName;
    std::string content;
    std::string contentType = "application/octet-stream";
};

struct HttpRequest {
    std::string url;
    std::string body;  // sent as it is, unless `form` or `files` are given
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::pair<std::string, std::string>> query;  // appended to the url, encoded
    std::vector<std::pair<std::string, std::string>> form;   // form fields
    std::vector<std::pair<std::string, HttpFilePart>> files;  // makes the body multipart
    // Bounds the connection attempt and every wait for data.
    double timeoutSeconds = 60.0;
    // Bounds the whole exchange, however the server spreads its bytes; 0: the session's
    // deadline, else five times the time-out.
    double deadlineSeconds = 0;
};

struct HttpOptions {
    // Send over TLS only: a plain "http" address is refused before anything is sent.
    bool tlsOnly = false;
    // A file of trusted certificates in place of the system's; empty: the system's.
    std::string caFile;
    // Keep the cookies the server sets and send them back.
    bool cookies = true;
    // The largest answer body taken, counted after decompression; a larger one is refused
    // (SocketError, reason TooLarge) as soon as it grows past it. 0: no limit. The default
    // takes the largest pages a client reads (5,000 records in one list) many times over.
    size_t maxAnswerBytes = kDefaultMaxAnswerBytes;
    // The deadline of every exchange in seconds when its request names none; 0: five times
    // the request's time-out.
    double deadlineSeconds = 0;

    static constexpr size_t kDefaultMaxAnswerBytes = size_t(64) << 20;
};

class HttpSession {
public:
    explicit HttpSession(HttpOptions options = {});
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // One POST. Answers the response whatever its status; throws SocketError when the exchange
    // itself fails (no connection, name, proxy, TLS, time-out or deadline, an answer over the
    // size limit, a plain address on a TLS-only session). The request is sent at most once:
    // when a kept-alive connection turns out dead after the request went out, the exchange
    // fails with a connection error rather than sending it again on a new connection (the
    // server may have run it).
    HttpResponse post(const HttpRequest& request);
    const HttpOptions& options() const { return options_; }
    // Hands back the body of an answer read to the end: the next answer is received into its
    // memory instead of new memory (large ones are let go).
    void recycle(std::string&& body);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    HttpOptions options_;
};

// Raises SocketError for a status from 400 to 599: "500 Server Error: <reason> for url: <url>".
void raiseForStatus(const HttpResponse& response);
// Raises SocketError for a redirect (a status from 300 to 399), naming where it pointed: no
// request is sent on to another address.
void raiseForRedirect(const HttpResponse& response);
// "302 Found": the status and its reason phrase.
std::string statusText(const HttpResponse& response);
// Whether two header names are the same: they compare without regard to case.
bool sameHeaderName(std::string_view a, std::string_view b);

// "key=value&..." with the values percent-encoded.
std::string urlEncode(const std::vector<std::pair<std::string, std::string>>& pairs);

// The HTTP sessions of one owner, one per thread, made on a thread's first use and released
// when that thread ends or the owner goes, whichever comes first.
class PerThreadSessions {
public:
    explicit PerThreadSessions(HttpOptions options = {});
    ~PerThreadSessions();
    PerThreadSessions(const PerThreadSessions&) = delete;
    PerThreadSessions& operator=(const PerThreadSessions&) = delete;

    // The calling thread's session.
    HttpSession& session();
    // Closes the calling thread's session; its next request makes a new one.
    void close();
    // Whether the calling thread holds a session.
    bool hasSession() const;
    size_t sessionCount() const;

    struct Table;

private:
    std::shared_ptr<Table> table_;
};

}  // namespace tabulo::rpc
