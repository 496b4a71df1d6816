/*
 * Sends HTTP requests through libcurl, one easy handle per request, over a share handle that each
 * session keeps for cookies, names, TLS sessions and connections. Both send and stream go to
 * perform, which sets the options, runs the transfer and turns a failure into an exception. While
 * it runs, onHeader, onBody and beforeEachRequest are called back with that request's Transfer,
 * which carries the answer, the sink and the reason for an early end. Since exceptions may not
 * cross libcurl, the callbacks leave what went wrong in the Transfer and perform throws it
 * afterwards. The free functions at the end need no session.
 */
#include "kestrova/web/http.h"
#include "kestrova/web/trust.h"

#include <curl/curl.h>

#include <QString>
#include <QSysInfo>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <mutex>

namespace kestrova::web {

namespace {

// Runs libcurl's global set-up once for the process. Threads that arrive while the first one is
// still inside wait for it, so none goes on with a half-initialised library.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The lambda takes unsigned char because std::tolower is undefined for a negative char, which a
// byte above 127 can be.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trim(const std::string& text) {
    size_t a = 0, b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
    return text.substr(a, b - a);
}

// The state of one request. It lives on perform's stack and the callbacks reach it through their
// user pointer, so it must not move or end before curl_easy_perform returns.
struct Transfer {
    CURL* easy = nullptr;
    Response response;
    BodySink* sink = nullptr;
    bool wanted = true;
    // Set at the first body chunk, so that begin is called once. If it is still false after the
    // transfer, perform calls begin itself.
    bool begun = false;
    std::exception_ptr sinkError;
    std::string host;             // the host the request was made to, lower case
    std::string refusedLocation;  // a redirect to another host, not followed
};

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    std::string line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new answer (after a redirect or an interim 100): its headers replace the earlier.
        t->response.headers.clear();
        // Returning a count other than the one received makes libcurl fail the transfer, so even
        // lines that are not kept report n.
        return n;
    }
    const auto colon = line.find(':');
    if (colon != std::string::npos)
        t->response.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    return n;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (!t->sink) {
        t->response.body.append(data, n);
        return n;
    }
    // libcurl is C code that an exception must not unwind through. Whatever the sink throws is
    // kept here, the transfer is stopped, and perform throws the same exception again.
    try {
        if (!t->begun) {
            t->begun = true;
            // The status is needed before the transfer ends, because begin decides from it whether
            // the body is wanted. A sink without begin gets the whole body.
            curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &t->response.status);
            t->wanted = !t->sink->begin || t->sink->begin(t->response.status, t->response.headers);
        }
        if (t->wanted && t->sink->write) t->sink->write(std::string_view(data, n));
    } catch (...) {
        t->sinkError = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
    return n;
}

// Declared ahead of its definition because beforeEachRequest needs it.
std::pair<std::string, std::string> schemeAndHost(const std::string& url);

// Before each request goes out, a redirect's included: one that leads to another host is not
// sent (issue 84 asked for it, with no redirect from https to plain http, which limitProtocols
// refuses). libcurl keeps the session's cookies to their own host, but it sends a 307 or 308's
// body again wherever the server points (the login form with its password, a file), and a
// custom "Cookie" header goes along with it on the same host name; so no request follows a
// server to another one.
int beforeEachRequest(void* user, char*, char*, int, int) {
    auto* t = static_cast<Transfer*>(user);
    long follows = 0;
    curl_easy_getinfo(t->easy, CURLINFO_REDIRECT_COUNT, &follows);
    // With no redirect followed yet, this is the request the caller asked for, so there is nothing
    // to compare.
    if (follows == 0) return CURL_PREREQFUNC_OK;
    char* now = nullptr;
    curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &now);
    const std::string url = now ? now : "";
    if (schemeAndHost(url).second == t->host) return CURL_PREREQFUNC_OK;
    // Kept before aborting: the result code alone does not name the refused address, and
    // refusedRedirect recognises this case by the field being filled.
    t->refusedLocation = url;
    return CURL_PREREQFUNC_ABORT;
}

// The error of a redirect the transfer did not follow, or null when the failure was another.
std::exception_ptr refusedRedirect(CURL* easy, CURLcode code, const Transfer& transfer, const std::string& url) {
    if (!transfer.refusedLocation.empty())
        return std::make_exception_ptr(RedirectRefused(
            "Not sent on from " + url + " to " + transfer.refusedLocation + ": another host than the one asked",
            url, transfer.refusedLocation, RedirectRefused::Kind::AnotherHost));
    // A scheme that limitProtocols rules out ends with this code. For other codes null is returned
    // and perform hands the failure to transferErrorOf.
    if (code != CURLE_UNSUPPORTED_PROTOCOL) return nullptr;
    long follows = 0;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &follows);
    char* at = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &at);
    const std::string location = at ? at : "";
    if (follows == 0 && location == url) return nullptr;
    return std::make_exception_ptr(RedirectRefused("Not sent on from " + url + " to " + location +
                                                       ": plain HTTP from a secure request",
                                                   url, location, RedirectRefused::Kind::PlainHttp));
}

// Tells whether one no_proxy entry covers a host, which must already be in lower case.
// "example.org" and ".example.org" both cover "example.org" and "files.example.org", but not
// "myexample.org": the character before the suffix has to be a dot. "*" covers every host and an
// empty entry none.
bool hostMatches(const std::string& host, const std::string& pattern) {
    std::string p = lower(trim(pattern));
    if (p.empty()) return false;
    if (p == "*") return true;
    if (p.front() == '.') p.erase(0, 1);
    if (host == p) return true;
    return host.size() > p.size() && host.compare(host.size() - p.size(), p.size(), p) == 0 &&
           host[host.size() - p.size() - 1] == '.';
}

// Looks the name up as given, then in upper case. A variable set to nothing counts as unset, so an
// empty "no_proxy" still lets "NO_PROXY" be read.
std::string envValue(const std::string& name) {
    if (const char* v = std::getenv(name.c_str()); v && *v) return v;
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    if (const char* v = std::getenv(upper.c_str()); v && *v) return v;
    return {};
}

// Scheme and host (lower case, without brackets or port) of a URL; a URL without "://" is
// read as "http://".
std::pair<std::string, std::string> schemeAndHost(const std::string& url) {
    std::string scheme = "http", rest = url;
    if (auto p = url.find("://"); p != std::string::npos) {
        scheme = lower(url.substr(0, p));
        rest = url.substr(p + 3);
    }
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
    std::string host;
    if (!rest.empty() && rest.front() == '[') {
        host = rest.substr(1, rest.find(']') == std::string::npos ? std::string::npos : rest.find(']') - 1);
    } else {
        host = rest.substr(0, rest.find(':'));
    }
    return {scheme, lower(host)};
}

}  // namespace

struct Session::Impl {
    CURLSH* share = nullptr;
    // One mutex for each kind of shared data, indexed by libcurl's own number for it, so that a
    // thread using the cookies does not hold up one resolving a name.
    std::array<std::mutex, CURL_LOCK_DATA_LAST + 1> locks;

    // The kind of access is ignored: readers exclude each other too, which lets unlock work
    // without knowing how the lock was taken.
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Impl*>(user)->locks[static_cast<size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Impl*>(user)->locks[static_cast<size_t>(data)].unlock();
    }

    Impl() {
        globalInit();
        share = curl_share_init();
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Impl::lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
        // libcurl keeps this address for the lock callbacks, so an Impl must stay where it was
        // built. Session holds it by pointer for its whole life.
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    }
    // The mutexes are members and are destroyed only after this body, so the lock callbacks still
    // work during the clean-up. No request may be running by then, as libcurl does not free a
    // share that is in use.
    ~Impl() { curl_share_cleanup(share); }

    Response perform(const Request& request, BodySink* sink);
};

// Runs one request from start to end on the calling thread. With a null sink the body gathers in
// the response; otherwise onBody passes it on.
Response Session::Impl::perform(const Request& request, BodySink* sink) {
    CURL* easy = curl_easy_init();
    if (!easy) throw RequestError("The HTTP client could not start a request", request.url);
    // Frees everything on each way out, exceptions included. The easy handle goes first because it
    // still refers to the header list and the multipart body.
    struct EasyGuard {
        CURL* easy;
        curl_slist* headers = nullptr;
        curl_mime* mime = nullptr;
        ~EasyGuard() {
            curl_easy_cleanup(easy);
            if (mime) curl_mime_free(mime);
            if (headers) curl_slist_free_all(headers);
        }
    } guard{easy};

    std::string url = request.url;
    if (!request.query.empty()) url += (url.find('?') == std::string::npos ? "?" : "&") + urlEncode(request.query);

    Transfer transfer;
    transfer.easy = easy;
    transfer.sink = sink;
    const auto [scheme, host] = schemeAndHost(url);
    transfer.host = host;
    char errorText[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(easy, CURLOPT_SHARE, share);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    // Keeps libcurl from using signals for its time-outs, which would not suit a program with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 30L);
    limitProtocols(easy, scheme == "https");
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &beforeEachRequest);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, request.verifyTls ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, request.verifyTls ? 2L : 0L);
    trustCertificates(easy, request.caFile);
    if (request.cookies) curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    // At least 1 ms, because libcurl reads 0 as its own default time-out, not as no waiting.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::max(1.0, request.timeouts.connectSeconds * 1000.0)));
    // A server silent for that long ends the request: less than one byte a second over the span.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Whole seconds, so 2.9 becomes 2. The floor of 1 matters because 0 would switch the check
    // off.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(std::max(1.0, request.timeouts.silenceSeconds)));
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024L);

    for (const auto& [name, value] : request.headers)
        guard.headers = curl_slist_append(guard.headers, (name + ": " + value).c_str());
    // Files decide the form of the body: with at least one, the form fields become parts beside
    // them and request.body is not sent.
    if (!request.files.empty()) {
        guard.mime = curl_mime_init(easy);
        for (const auto& [name, value] : request.form) {
            curl_mimepart* part = curl_mime_addpart(guard.mime);
            curl_mime_name(part, name.c_str());
            curl_mime_data(part, value.data(), value.size());
        }
        for (const auto& file : request.files) {
            curl_mimepart* part = curl_mime_addpart(guard.mime);
            curl_mime_name(part, file.name.c_str());
            curl_mime_filename(part, file.fileName.c_str());
            curl_mime_type(part, file.contentType.c_str());
            // libcurl copies the data, and the explicit size keeps content with zero bytes in it
            // whole.
            curl_mime_data(part, file.content.data(), file.content.size());
        }
        curl_easy_setopt(easy, CURLOPT_MIMEPOST, guard.mime);
        // No "Expect: 100-continue" round trip before the body.
        guard.headers = curl_slist_append(guard.headers, "Expect:");
    }
    // Declared outside the branch because libcurl keeps only a pointer to POSTFIELDS data: the
    // text has to last until the transfer is over.
    std::string formBody;
    if (request.files.empty() && !request.form.empty()) {
        formBody = urlEncode(request.form);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, formBody.c_str());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(formBody.size()));
    } else if (request.files.empty() && (request.method == "POST" || !request.body.empty())) {
        // Also taken by a POST with an empty body, which then goes out with length 0. The text
        // belongs to the caller's request, which outlives the transfer.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.c_str());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    // Replaces only the method word, so a PUT with a body still sends it through the options set
    // above. A GET that carries a form, body or files takes neither branch and goes out as the
    // POST those options imply.
    if (request.method != "GET" && request.method != "POST")
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    else if (request.method == "GET" && request.form.empty() && request.body.empty() && request.files.empty())
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    // Set after the last append, since the first append to an empty list is what creates its head.
    if (guard.headers) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, guard.headers);

    const CURLcode code = curl_easy_perform(easy);

    // Checked before the code: a failing sink also makes libcurl report a write error, which would
    // hide the real exception.
    if (transfer.sinkError) std::rethrow_exception(transfer.sinkError);
    if (code != CURLE_OK) {
        // Comes before the general translation, which would otherwise be given the bare abort or
        // protocol code of a refused redirect.
        if (auto refused = refusedRedirect(easy, code, transfer, request.url)) std::rethrow_exception(refused);
        std::rethrow_exception(transferErrorOf(easy, code, errorText, request.url, url));
    }
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &transfer.response.status);
    char* effective = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    // The effective URL belongs to the easy handle, so it is copied before the guard frees it.
    transfer.response.url = effective ? effective : url;
    // An answer without a body never reaches onBody, so the sink gets its status and headers here.
    // What begin returns no longer matters.
    if (sink && !transfer.begun && sink->begin) sink->begin(transfer.response.status, transfer.response.headers);
    return std::move(transfer.response);
}

Session::Session() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
Session::~Session() = default;

Response Session::send(const Request& request) { return impl_->perform(request, nullptr); }

// The sink is this function's own copy, so its address holds until perform returns.
Response Session::stream(const Request& request, BodySink sink) { return impl_->perform(request, &sink); }

// Opens a short-lived handle on the share just to list the cookies; nothing is sent. A cookie with
// an empty value and a missing one both give an empty string.
std::string Session::cookie(const std::string& name) const {
    CURL* easy = curl_easy_init();
    if (!easy) return {};
    curl_easy_setopt(easy, CURLOPT_SHARE, impl_->share);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    curl_slist* cookies = nullptr;
    std::string found;
    if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &cookies) == CURLE_OK) {
        for (curl_slist* c = cookies; c; c = c->next) {
            // Netscape format: domain, flag, path, secure, expiry, name, value (tab-separated).
            std::vector<std::string> fields;
            std::string line = c->data, field;
            for (char ch : line) {
                if (ch == '\t') {
                    fields.push_back(field);
                    field.clear();
                } else {
                    field += ch;
                }
            }
            // The last field has no tab after it, so it is added once the loop ends.
            fields.push_back(field);
            // When several hosts have a cookie of this name, the last one listed wins.
            if (fields.size() >= 7 && fields[5] == name) found = fields[6];
        }
        curl_slist_free_all(cookies);
    }
    curl_easy_cleanup(easy);
    return found;
}

// Keys are encoded as well as values: the pair "a b", "x&y" gives "a%20b=x%26y". Order and
// duplicates are kept.
std::string urlEncode(const std::vector<std::pair<std::string, std::string>>& pairs) {
    // May be called with no session created yet, so it makes sure of the set-up itself.
    globalInit();
    std::string out;
    for (const auto& [key, value] : pairs) {
        // Each pair adds at least "=", so an empty text can only mean the first pair, even when
        // its key and value are empty.
        if (!out.empty()) out += '&';
        char* k = curl_easy_escape(nullptr, key.c_str(), static_cast<int>(key.size()));
        char* v = curl_easy_escape(nullptr, value.c_str(), static_cast<int>(value.size()));
        out += k ? k : "";
        out += '=';
        out += v ? v : "";
        curl_free(k);
        curl_free(v);
    }
    return out;
}

// The handle is a void pointer so that the header can declare this without including libcurl's.
void limitProtocols(void* handle, bool secure) {
    CURL* easy = static_cast<CURL*>(handle);
    // A plain request keeps both schemes, so a redirect up to https on the same host can be
    // followed.
    const char* protocols = secure ? "https" : "http,https";
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
}

std::string hostName() { return QSysInfo::machineHostName().toStdString(); }

std::string environmentProxy(const std::string& url) {
    const auto [scheme, host] = schemeAndHost(url);
    const std::string noProxy = envValue("no_proxy");
    size_t start = 0;
    // The bound includes the end, so an empty list or a trailing comma gives one last empty entry,
    // which matches nothing.
    while (start <= noProxy.size()) {
        const size_t comma = noProxy.find(',', start);
        const std::string entry = noProxy.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        std::string pattern = trim(entry);
        // Drops a port, "example.org:8080" becoming "example.org", but only at a lone colon: an
        // IPv6 address such as "::1" would otherwise lose its end.
        if (auto colon = pattern.rfind(':'); colon != std::string::npos && pattern.find(']') == std::string::npos &&
                                             pattern.find(':') == colon)
            pattern = pattern.substr(0, colon);
        if (!host.empty() && hostMatches(host, pattern)) return {};
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Reached when no exception applies. For an https URL the order is https_proxy, HTTPS_PROXY,
    // all_proxy, ALL_PROXY, and the first that is not empty wins.
    if (std::string p = envValue(scheme + "_proxy"); !p.empty()) return p;
    return envValue("all_proxy");
}

}  // namespace kestrova::web
