#pragma once
// The HTTP client of the web routes, over libcurl: one session keeps the cookies the server
// sets, a pool of open connections, resolved names and TLS sessions, and may be used by
// several threads at once (each request has its own easy handle; what they share goes
// through libcurl's share interface). Proxies come from the environment, redirects are
// followed on the host the request was made to (a secure request over HTTPS only; see
// RedirectRefused), TLS certificates are verified unless a request says otherwise, and every
// request has a time-out: one for the connection, one for a silence of the server.
//
// A failure below HTTP throws the typed errors of "kestrova/web/errors.h"; an answer with
// any status is returned.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrova/web/errors.h"

namespace kestrova::web {

struct FilePart {
    std::string name;      // the form's part name
    std::string fileName;  // the file name the part carries
    std::string content;
    std::string contentType = "application/octet-stream";
};

struct Timeouts {
    double connectSeconds = 30.0;
    // The longest the server may stay silent (no byte received or sent) before the request
    // ends in a ReadTimeout.
    double silenceSeconds = 120.0;
};

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> query;  // appended to the URL, encoded
    HeaderList headers;
    std::string body;  // sent as it is when there are no form fields and no files
    std::vector<std::pair<std::string, std::string>> form;  // url-encoded, or multipart with files
    std::vector<FilePart> files;                              // makes the body multipart
    bool verifyTls = true;
    std::string caFile;  // trusted certificates in place of the system's; empty: the system's
    bool cookies = true;  // send and keep the session's cookies
    Timeouts timeouts;
};

struct Response {
    long status = 0;
    HeaderList headers;
    std::string body;  // empty when the body went to a sink
    std::string url;   // the final URL, after redirects
    const std::string* header(const std::string& name) const { return findHeader(headers, name); }
};

// Receives the body of a streamed answer, chunk by chunk; once the headers are in, `begin`
// is called with the status and headers, and answers whether the body is wanted (false: the
// body is read and dropped).
struct BodySink {
    std::function<bool(long status, const HeaderList& headers)> begin;
    std::function<void(std::string_view chunk)> write;
};

class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // One request; the body is kept in the response.
    Response send(const Request& request);
    // One request whose body goes to the sink as it arrives, never held whole. A failure of
    // the sink ends the transfer and is thrown as it was.
    Response stream(const Request& request, BodySink sink);

    // The value of a cookie the session holds for any host; empty when none.
    std::string cookie(const std::string& name) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// What a libcurl handle (a CURL*) may speak, on its first request and on every redirect: HTTP
// only (libcurl would speak FTP, file, ... too), and with `secure` HTTPS only, so that a secure
// session is never sent on to plain HTTP. Every session of the program sets it.
void limitProtocols(void* easy, bool secure);

// "key=value&..." with the values percent-encoded.
std::string urlEncode(const std::vector<std::pair<std::string, std::string>>& pairs);

// This computer's network host name.
std::string hostName();

// The proxy the environment gives for a URL ("<scheme>_proxy", "all_proxy", upper-case forms
// too, with "no_proxy" applied), chosen for the scheme and host first, then the scheme, then
// every scheme; empty when none.
std::string environmentProxy(const std::string& url);

}  // namespace kestrova::web
