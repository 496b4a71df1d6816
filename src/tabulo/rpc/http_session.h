#pragma once
// One HTTP session over libcurl: one easy handle that keeps its connections open, keeps
// cookies, takes proxies from the environment and verifies TLS certificates. A session is used
// by one thread at a time; PerThreadSessions gives each thread its own.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tabulo::rpc {

class SocketError;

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
    std::string body;  // sent as it is, unless `form`, `files` or `bodyPieces` are given
    // The body as pieces sent one after another from where they lie, in place of `body` (the
    // long texts of a request's arguments need not be copied into it); they must stay alive and
    // unchanged until the exchange ends.
    std::vector<std::string_view> bodyPieces;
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
    // A file of trusted certificates in place of the system's; empty: the system's, with what the
    // environment adds (kestrova/web/trust.h).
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

// The body of an answer as it arrives, for a reader that takes it in piece by piece rather than
// waiting for all of it: what arrived and is still needed stays in the window, the reader erases
// from its front what it has read.
class BodyStream {
public:
    virtual ~BodyStream() = default;
    virtual std::string& window() = 0;
    // Waits for more of the body and appends it to the window; false once the body has ended
    // (nothing appended). Throws SocketError when the exchange fails meanwhile.
    virtual bool more() = 0;
};

// What one more() of a session's streamed answer appends at most, give or take the last piece
// the connection delivered: the rest waits on the connection until the reader asks for it.
inline constexpr size_t kStreamRoundBytes = size_t(256) << 10;

// Reads an answer's body as it arrives; called once its status and headers are in.
using BodyReader = std::function<void(const HttpResponse& head, BodyStream& body)>;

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
    // One POST whose answer's body goes to `reader` as it arrives instead of into the response:
    // the session never holds more of it than the reader keeps in the window. What the reader
    // leaves unread is received and let go. Answers the response without its body. A failed
    // exchange throws SocketError as post() does, and before anything the reader throws: the
    // exchange is always ended first.
    HttpResponse post(const HttpRequest& request, const BodyReader& reader);
    const HttpOptions& options() const { return options_; }

private:
    struct Impl;
    struct Exchange;
    class Stream;
    // Sets the handle up for one exchange and starts it; the body goes to `sink`.
    void begin(const HttpRequest& request, Exchange& exchange, HttpResponse& response, std::string* sink);
    // The failure of an exchange that ended with the client's code `code`.
    SocketError failure(const Exchange& exchange, int code);
    // Ends an exchange: its status into `response`; throws its failure when `code` is one.
    void end(const Exchange& exchange, HttpResponse& response, int code);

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
