#include "tabulo/rpc/http_session.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <sstream>

#include "kestrova/web/errors.h"
#include "kestrova/web/http.h"
#include "kestrova/web/trust.h"
#include "tabulo/rpc/errors.h"

namespace tabulo::rpc {
namespace {

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Room kept past an answer body for readers that look a few bytes beyond its end.
constexpr size_t kBodySlack = 64;

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

std::string trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

SocketError::Reason reasonOf(CURLcode code) {
    using R = SocketError::Reason;
    switch (code) {
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return R::Connect;
        case CURLE_COULDNT_RESOLVE_HOST:
            return R::Resolve;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_PROXY:
            return R::Proxy;
        case CURLE_OPERATION_TIMEDOUT:
            return R::Timeout;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_USE_SSL_FAILED:
            return R::Tls;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
            return R::Protocol;
        default:
            return R::Other;
    }
}

}  // namespace

bool sameHeaderName(std::string_view a, std::string_view b) { return iequals(a, b); }

const std::string* HttpResponse::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (sameHeaderName(key, name)) return &value;
    return nullptr;
}

struct HttpSession::Impl {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;  // keeps the session's open connections between requests
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // Transfer state of the request in progress.
    HttpResponse* response = nullptr;
    std::string* sink = nullptr;  // where the body goes: the response's body or the stream's window
    size_t received = 0;          // bytes of the body so far
    bool reserveBody = false;     // make room for the announced length at the first bytes
    double idleLimit = 60.0;
    std::chrono::steady_clock::time_point lastActivity;
    std::chrono::steady_clock::time_point deadline;
    bool idleTimedOut = false;
    bool deadlinePassed = false;
    size_t maxBody = 0;
    bool tooLarge = false;
    std::string_view sending;  // what remains of the request body's piece being sent
    const std::string_view* nextPiece = nullptr;  // the pieces after it, up to `lastPiece`
    const std::string_view* lastPiece = nullptr;
    size_t sent = 0;
    bool running = false;   // the easy handle is on the multi handle
    bool finished = false;  // the transfer ended, with `result`
    bool waitFirst = false;  // the next round waits for the connection before it reads
    CURLcode result = CURLE_OK;
    curl_off_t lastCount = -1;
    std::string window;  // a streamed body's window; its memory serves the next answer
    // A streamed body is taken in a round at a time: once a round holds kStreamRoundBytes, the
    // transfer pauses until the reader asks for more, and the rest waits on the connection. Not
    // a compressed one: libcurl would keep all that one piece inflates to while paused, outside
    // the answer's size limit.
    bool paced = false;
    size_t roundBytes = 0;
    bool paused = false;

    static size_t onWrite(char* data, size_t size, size_t count, void* self) {
        auto* impl = static_cast<Impl*>(self);
        const size_t bytes = size * count;
        if (impl->paced && impl->roundBytes >= kStreamRoundBytes) {
            impl->paused = true;
            return CURL_WRITEFUNC_PAUSE;  // libcurl keeps these bytes and hands them over again
        }
        if (impl->maxBody && impl->received + bytes > impl->maxBody) {
            impl->tooLarge = true;
            return 0;  // ends the transfer
        }
        if (impl->received == 0 && impl->paced) {
            const std::string* encoding = impl->response->header("Content-Encoding");
            if (encoding && !encoding->empty() && !iequals(*encoding, "identity")) impl->paced = false;
        }
        if (impl->received == 0 && impl->reserveBody) {
            // The answer's announced length (compressed answers grow past it), a little more
            // for the readers that look a few bytes past the end.
            curl_off_t announced = -1;
            curl_easy_getinfo(impl->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
            if (announced > 0) {
                size_t want = static_cast<size_t>(announced);
                if (impl->maxBody) want = std::min(want, impl->maxBody);
                impl->sink->reserve(want + kBodySlack);
            }
        }
        impl->received += bytes;
        impl->roundBytes += bytes;
        impl->sink->append(data, bytes);
        return bytes;
    }

    // Starts a new round of a paced body: a paused transfer goes on (libcurl hands over the
    // bytes it kept at once). False when the transfer failed meanwhile, its code in `result`.
    bool nextRound() {
        roundBytes = 0;
        if (!paused) return true;
        paused = false;
        const CURLcode code = curl_easy_pause(easy, CURLPAUSE_CONT);
        return code == CURLE_OK || finish(code);
    }

    // The request body comes through here rather than as fields libcurl may send again: when
    // a kept-alive connection dies after the request went out, libcurl would post it anew on a
    // fresh connection, and must rewind this to do so, which it cannot.
    static size_t onRead(char* buffer, size_t size, size_t count, void* self) {
        auto* impl = static_cast<Impl*>(self);
        const size_t room = size * count;
        size_t n = 0;
        // Nothing written means the end of the body: empty pieces are passed over.
        while (n < room) {
            if (impl->sending.empty()) {
                if (impl->nextPiece == impl->lastPiece) break;
                impl->sending = *impl->nextPiece++;
                continue;
            }
            const size_t take = std::min(room - n, impl->sending.size());
            std::memcpy(buffer + n, impl->sending.data(), take);
            impl->sending.remove_prefix(take);
            n += take;
        }
        impl->sent += n;
        return n;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* self) {
        auto* impl = static_cast<Impl*>(self);
        const std::string_view line(data, size * count);
        if (startsWithNoCase(line, "HTTP/")) {
            // A new response starts (an interim 100 or a proxy's answer came first).
            impl->response->headers.clear();
            impl->response->reason.clear();
            const auto sp1 = line.find(' ');
            if (sp1 != std::string_view::npos) {
                const auto sp2 = line.find(' ', sp1 + 1);
                if (sp2 != std::string_view::npos) impl->response->reason = trim(line.substr(sp2 + 1));
            }
        } else {
            const auto colon = line.find(':');
            if (colon != std::string_view::npos)
                impl->response->headers.emplace_back(trim(line.substr(0, colon)),
                                                     trim(line.substr(colon + 1)));
        }
        return size * count;
    }

    // Runs the transfer on the session's own multi handle, one round at a time, waking at least
    // every 50 ms, so that the wait for data is bounded to the time-out itself.
    void start() {
        if (!multi) multi = curl_multi_init();
        finished = false;
        waitFirst = false;
        result = CURLE_OK;
        lastCount = -1;
        if (multi) {
            curl_multi_add_handle(multi, easy);
            running = true;
        }
    }

    // One round of the transfer: what arrived meanwhile goes to the sink. False once the
    // transfer has ended, its code in `result`.
    bool step() {
        if (finished) return false;
        if (!running) {  // no multi handle: the whole transfer at once
            result = curl_easy_perform(easy);
            finished = true;
            return false;
        }
        if (waitFirst) curl_multi_poll(multi, nullptr, 0, 50, nullptr);
        int stillRunning = 0;
        if (curl_multi_perform(multi, &stillRunning) != CURLM_OK) return finish(CURLE_RECV_ERROR);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued))
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) return finish(message->data.result);
        curl_off_t up = 0, down = 0;
        long headerBytes = 0;
        curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &up);
        curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &down);
        curl_easy_getinfo(easy, CURLINFO_HEADER_SIZE, &headerBytes);
        const curl_off_t count = up + down + headerBytes;
        const auto now = std::chrono::steady_clock::now();
        if (now > deadline) {
            deadlinePassed = true;
            return finish(CURLE_OPERATION_TIMEDOUT);
        }
        // The next round waits for the connection first unless this one moved bytes: a reader
        // taking in what came meanwhile is not held up.
        waitFirst = count == lastCount;
        if (count != lastCount) {
            lastCount = count;
            lastActivity = now;
        } else if (std::chrono::duration<double>(now - lastActivity).count() > idleLimit) {
            idleTimedOut = true;
            return finish(CURLE_OPERATION_TIMEDOUT);
        }
        return true;
    }

    bool finish(CURLcode code) {
        result = code;
        finished = true;
        if (running) curl_multi_remove_handle(multi, easy);
        running = false;
        return false;
    }

    // Runs the transfer to its end; answers its code.
    CURLcode runToEnd() {
        while (step()) {
        }
        return result;
    }
};

// The body of a streamed answer, read through the session's transfer.
class HttpSession::Stream : public BodyStream {
public:
    explicit Stream(Impl& impl) : impl_(impl) {}
    std::string& window() override { return impl_.window; }
    bool more() override {
        const size_t before = impl_.window.size();
        if (impl_.nextRound())
            while (impl_.window.size() == before && impl_.step()) {
            }
        if (impl_.window.size() > before) return true;
        if (impl_.result != CURLE_OK) throw failure();
        return false;
    }
    // Receives and lets go of what is left of the body; answers the transfer's code.
    CURLcode drain() {
        impl_.paced = false;
        if (impl_.nextRound())
            while (impl_.step()) impl_.window.clear();
        impl_.window.clear();
        return impl_.result;
    }
    std::function<SocketError()> failure;

private:
    Impl& impl_;
};

HttpSession::HttpSession(HttpOptions options) : impl_(std::make_unique<Impl>()), options_(std::move(options)) {
    globalInit();
    impl_->easy = curl_easy_init();
}

HttpSession::~HttpSession() {
    if (impl_->easy) curl_easy_cleanup(impl_->easy);
    if (impl_->multi) curl_multi_cleanup(impl_->multi);
}

// What one exchange sets up, until it ends.
struct HttpSession::Exchange {
    std::string url;
    double timeout = 60.0;
    double deadline = 0;
    curl_slist* headers = nullptr;
    curl_mime* mime = nullptr;
    std::string formBody;
    ~Exchange() {
        if (headers) curl_slist_free_all(headers);
        if (mime) curl_mime_free(mime);
    }
};

void HttpSession::begin(const HttpRequest& request, Exchange& exchange, HttpResponse& response, std::string* sink) {
    std::string& url = exchange.url;
    url = request.url;
    if (!request.query.empty())
        url += (url.find('?') == std::string::npos ? "?" : "&") + urlEncode(request.query);
    if (options_.tlsOnly && !startsWithNoCase(url, "https://"))
        throw SocketError("Refused to send over plain HTTP on a secure connection: " + url,
                          SocketError::Reason::Insecure, 0, 0, url);
    if (!impl_->easy) throw SocketError("The HTTP client could not start", SocketError::Reason::Other);

    CURL* easy = impl_->easy;
    curl_easy_reset(easy);  // live connections and cookies stay with the handle
    response.url = url;
    impl_->response = &response;
    impl_->sink = sink;
    impl_->received = 0;
    impl_->roundBytes = 0;
    impl_->paused = false;
    impl_->errorBuffer[0] = '\0';
    const double timeout = request.timeoutSeconds > 0 ? request.timeoutSeconds : 60.0;
    exchange.timeout = timeout;
    impl_->idleLimit = timeout;
    impl_->lastActivity = std::chrono::steady_clock::now();
    impl_->idleTimedOut = false;
    exchange.deadline = request.deadlineSeconds > 0   ? request.deadlineSeconds
                        : options_.deadlineSeconds > 0 ? options_.deadlineSeconds
                                                       : 5 * timeout;
    impl_->deadline = impl_->lastActivity + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                std::chrono::duration<double>(exchange.deadline));
    impl_->deadlinePassed = false;
    impl_->maxBody = options_.maxAnswerBytes;
    impl_->tooLarge = false;

    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, impl_->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    if (options_.cookies) curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::ceil(timeout * 1000)));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::ceil(timeout)) + 1);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::onWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, impl_.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, impl_.get());
    kestrova::web::limitProtocols(easy, options_.tlsOnly);
    kestrova::web::trustCertificates(easy, options_.caFile);

    for (const auto& [name, value] : request.headers)
        exchange.headers = curl_slist_append(exchange.headers, (name + ": " + value).c_str());
    exchange.headers = curl_slist_append(exchange.headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, exchange.headers);

    if (!request.files.empty()) {
        curl_mime* mime = exchange.mime = curl_mime_init(easy);
        for (const auto& [name, value] : request.form) {
            curl_mimepart* part = curl_mime_addpart(mime);
            curl_mime_name(part, name.c_str());
            curl_mime_data(part, value.data(), value.size());
        }
        for (const auto& [name, file] : request.files) {
            curl_mimepart* part = curl_mime_addpart(mime);
            curl_mime_name(part, name.c_str());
            curl_mime_filename(part, file.fileName.c_str());
            curl_mime_type(part, file.contentType.c_str());
            curl_mime_data(part, file.content.data(), file.content.size());
        }
        curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime);
    } else {
        const std::string* body = &request.body;
        if (!request.form.empty()) {
            exchange.formBody = urlEncode(request.form);
            body = &exchange.formBody;
        }
        impl_->sending = *body;
        size_t bodySize = body->size();
        if (request.form.empty() && !request.bodyPieces.empty()) {
            impl_->sending = {};
            impl_->nextPiece = request.bodyPieces.data();
            impl_->lastPiece = request.bodyPieces.data() + request.bodyPieces.size();
            bodySize = 0;
            for (const std::string_view piece : request.bodyPieces) bodySize += piece.size();
        }
        impl_->sent = 0;
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Impl::onRead);
        curl_easy_setopt(easy, CURLOPT_READDATA, impl_.get());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodySize));
    }
    impl_->start();
}

SocketError HttpSession::failure(const Exchange& exchange, int clientCode) {
    const auto code = static_cast<CURLcode>(clientCode);
    CURL* easy = impl_->easy;
    const std::string& url = exchange.url;
    // The same failure as the HTTP client's typed error, from which the user's sentence is
    // made (refused, unknown name, time-out, proxy, certificate).
    auto webError = [&](const std::string& text) {
        return kestrova::web::transferErrorOf(easy, code, text, url, url);
    };
    if (impl_->tooLarge) {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        std::ostringstream text;
        text << "The answer from " << url << " is larger than the limit of " << options_.maxAnswerBytes
             << " bytes; it was refused";
        return SocketError(text.str(), SocketError::Reason::TooLarge, CURLE_WRITE_ERROR, status, url);
    }
    if (impl_->deadlinePassed) {
        std::ostringstream text;
        text << "Read timed out: the answer from " << url << " took longer than " << exchange.deadline
             << " seconds in all";
        return SocketError(text.str(), SocketError::Reason::Timeout, CURLE_OPERATION_TIMEDOUT, 0, url,
                           std::make_exception_ptr(kestrova::web::ReadTimeout(text.str(), url)));
    }
    if (code == CURLE_SEND_FAIL_REWIND)
        return SocketError("The connection to the server closed before it answered the request (" + url +
                               "); the request was not sent again",
                           SocketError::Reason::Connect, code, 0, url,
                           std::make_exception_ptr(kestrova::web::ConnectionError(
                               "Connection aborted. (" + url + ": the server closed the connection)", url)));
    const std::string clientText = impl_->errorBuffer[0] ? impl_->errorBuffer : curl_easy_strerror(code);
    if (impl_->idleTimedOut || code == CURLE_OPERATION_TIMEDOUT) {
        std::ostringstream text;
        text << "Read timed out after " << exchange.timeout << " seconds waiting for " << url;
        return SocketError(text.str(), SocketError::Reason::Timeout, CURLE_OPERATION_TIMEDOUT, 0, url,
                           webError(clientText));
    }
    auto reason = reasonOf(code);
    if (code == CURLE_UNSUPPORTED_PROTOCOL && options_.tlsOnly) reason = SocketError::Reason::Insecure;
    SocketError error(clientText + " (" + url + ")", reason, code, 0, url,
                      reason == SocketError::Reason::Insecure ? nullptr : webError(clientText));
    // No connection was made: the request is known not to have reached the server.
    if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY)
        error.setNeverSent();
    return error;
}

void HttpSession::end(const Exchange& exchange, HttpResponse& response, int code) {
    curl_easy_getinfo(impl_->easy, CURLINFO_RESPONSE_CODE, &response.status);
    impl_->response = nullptr;
    impl_->sink = nullptr;
    impl_->sending = {};
    impl_->nextPiece = impl_->lastPiece = nullptr;
    if (code == CURLE_OK) return;
    if (impl_->tooLarge) response.body = std::string();  // gives the memory back at once
    throw failure(exchange, code);
}

HttpResponse HttpSession::post(const HttpRequest& request) {
    HttpResponse response;
    Exchange exchange;
    impl_->reserveBody = true;
    impl_->paced = false;
    begin(request, exchange, response, &response.body);
    end(exchange, response, impl_->runToEnd());
    return response;
}

HttpResponse HttpSession::post(const HttpRequest& request, const BodyReader& reader) {
    // A window that held a large answer gives its memory back; a small one is kept for the next.
    constexpr size_t kKeptWindowBytes = size_t(1) << 20;
    if (impl_->window.capacity() > kKeptWindowBytes) impl_->window = std::string();
    impl_->window.clear();
    HttpResponse head;
    Exchange exchange;
    impl_->reserveBody = false;
    impl_->paced = true;
    begin(request, exchange, head, &impl_->window);
    // The status and headers are in once the body starts, or the exchange has ended.
    while (impl_->received == 0 && impl_->step()) {
    }
    if (impl_->finished && impl_->result != CURLE_OK) end(exchange, head, impl_->result);
    curl_easy_getinfo(impl_->easy, CURLINFO_RESPONSE_CODE, &head.status);
    Stream stream(*impl_);
    stream.failure = [&] { return failure(exchange, impl_->result); };
    try {
        reader(head, stream);
    } catch (...) {
        // A failed exchange is reported before whatever the reader made of a body cut short.
        end(exchange, head, stream.drain());
        throw;
    }
    end(exchange, head, stream.drain());
    if (impl_->window.capacity() > kKeptWindowBytes) impl_->window = std::string();
    return head;
}

void raiseForStatus(const HttpResponse& response) {
    if (response.status < 400 || response.status > 599) return;
    std::ostringstream text;
    text << response.status << (response.status < 500 ? " Client Error: " : " Server Error: ")
         << response.reason << " for url: " << response.url;
    // The HTTP client's status error travels with it, the answer's status and headers kept: the
    // network sentence tells a proxy that asks for a login (407) or refuses (403) from a server
    // that answered with an error.
    auto webError = std::make_exception_ptr(kestrova::web::HTTPError(
        text.str(), response.url, nullptr, kestrova::web::ResponseInfo{response.status, response.headers, ""}));
    throw SocketError(text.str(), SocketError::Reason::HttpStatus, 0, response.status, response.url,
                      std::move(webError));
}

std::string statusText(const HttpResponse& response) {
    std::string text = std::to_string(response.status);
    if (!response.reason.empty()) text += " " + response.reason;
    return text;
}

void raiseForRedirect(const HttpResponse& response) {
    if (response.status < 300 || response.status > 399) return;
    const std::string* location = response.header("Location");
    std::string text = "The server redirected the request for " + response.url + " (HTTP " + statusText(response) + ")";
    text += location && !location->empty() ? " to " + *location : std::string(" without saying where");
    text += "; the redirect was not followed";
    throw SocketError(text, SocketError::Reason::HttpStatus, 0, response.status, response.url);
}

std::string urlEncode(const std::vector<std::pair<std::string, std::string>>& pairs) {
    auto encode = [](const std::string& s) {
        static const char* hex = "0123456789ABCDEF";
        std::string out;
        for (unsigned char c : s) {
            if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
                out += static_cast<char>(c);
            } else if (c == ' ') {
                out += '+';
            } else {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
        return out;
    };
    std::string out;
    for (const auto& [key, value] : pairs) {
        if (!out.empty()) out += '&';
        out += encode(key) + "=" + encode(value);
    }
    return out;
}

// ---- per-thread sessions ----

struct PerThreadSessions::Table {
    HttpOptions options;
    mutable std::mutex mutex;
    std::map<std::thread::id, std::unique_ptr<HttpSession>> sessions;
};

namespace {

// Drops, when its thread ends, the sessions that thread made in tables still alive.
struct ThreadSessionsGuard {
    std::vector<std::weak_ptr<PerThreadSessions::Table>> tables;
    ~ThreadSessionsGuard() {
        const auto self = std::this_thread::get_id();
        for (auto& weak : tables) {
            if (auto table = weak.lock()) {
                std::unique_ptr<HttpSession> released;
                {
                    std::lock_guard lock(table->mutex);
                    auto it = table->sessions.find(self);
                    if (it != table->sessions.end()) {
                        released = std::move(it->second);
                        table->sessions.erase(it);
                    }
                }
            }
        }
    }
};

thread_local ThreadSessionsGuard threadGuard;

}  // namespace

PerThreadSessions::PerThreadSessions(HttpOptions options) : table_(std::make_shared<Table>()) {
    table_->options = std::move(options);
}

PerThreadSessions::~PerThreadSessions() = default;

HttpSession& PerThreadSessions::session() {
    const auto self = std::this_thread::get_id();
    {
        std::lock_guard lock(table_->mutex);
        auto it = table_->sessions.find(self);
        if (it != table_->sessions.end()) return *it->second;
    }
    auto made = std::make_unique<HttpSession>(table_->options);
    HttpSession& ref = *made;
    {
        std::lock_guard lock(table_->mutex);
        table_->sessions[self] = std::move(made);
    }
    auto& tables = threadGuard.tables;
    tables.erase(std::remove_if(tables.begin(), tables.end(), [](const auto& w) { return w.expired(); }),
                 tables.end());
    tables.push_back(table_);
    return ref;
}

void PerThreadSessions::close() {
    std::unique_ptr<HttpSession> released;
    std::lock_guard lock(table_->mutex);
    auto it = table_->sessions.find(std::this_thread::get_id());
    if (it == table_->sessions.end()) return;
    released = std::move(it->second);
    table_->sessions.erase(it);
}

bool PerThreadSessions::hasSession() const {
    std::lock_guard lock(table_->mutex);
    return table_->sessions.count(std::this_thread::get_id()) > 0;
}

size_t PerThreadSessions::sessionCount() const {
    std::lock_guard lock(table_->mutex);
    return table_->sessions.size();
}

}  // namespace tabulo::rpc
