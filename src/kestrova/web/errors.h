#pragma once
// The errors of the HTTP client, in one typed chain that the user's network sentence reads:
//
//   RequestError                 anything raised for a request (with its URL, and the answer
//   ├─ ConnectionError           when a server or a proxy answered)
//   │  ├─ ProxyError             the proxy failed or refused
//   │  ├─ SSLError               certificate or TLS
//   │  └─ ConnectTimeout         (also a Timeout) the connection was not made in time
//   ├─ Timeout
//   │  └─ ReadTimeout            the answer did not come in time
//   ├─ HTTPError                 the server answered with an error status
//   └─ RedirectRefused           the server sent the request on where it is not followed
//
// A request error raised for a failed connection carries the client's retry-exhausted error
// (MaxRetryError) as its first argument, whose reason is what really happened:
// NewConnectionError, NameResolutionError, ConnectTimeoutError, ProxyFailure or SSLFailure,
// with the operating system's own words in its message.
//
// Every error of this family may carry an explicit cause (the error it was raised from); the
// error being handled when it was raised is its context, kept with std::throw_with_nested.
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "kestrova/web/trust.h"

namespace kestrova::web {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The first header of that name, compared without regard to case; null when none.
const std::string* findHeader(const HeaderList& headers, const std::string& name);

// What a server or a proxy answered, as far as an error keeps it.
struct ResponseInfo {
    long status = 0;
    HeaderList headers;
    std::string body;
};

// The base of the family: a message and an optional explicit cause.
class WebError : public std::runtime_error {
public:
    explicit WebError(const std::string& message, std::exception_ptr cause = nullptr)
        : std::runtime_error(message), cause_(std::move(cause)) {}
    std::exception_ptr cause() const { return cause_; }

private:
    std::exception_ptr cause_;
};

class RequestError : public WebError {
public:
    explicit RequestError(const std::string& message, std::string url = {}, std::exception_ptr firstArg = nullptr,
                          std::optional<ResponseInfo> response = std::nullopt, std::exception_ptr cause = nullptr)
        : WebError(message, std::move(cause)),
          url_(std::move(url)),
          firstArg_(std::move(firstArg)),
          response_(std::move(response)) {}
    // The URL of the request it was raised for; empty when unknown.
    const std::string& url() const { return url_; }
    // The first of its arguments when that is an error (the retry-exhausted error), or null.
    std::exception_ptr firstArg() const { return firstArg_; }
    const std::optional<ResponseInfo>& response() const { return response_; }

protected:
    // For the kinds in the middle of the tree: the most derived kind fills the shared base.
    RequestError() : WebError("") {}

private:
    std::string url_;
    std::exception_ptr firstArg_;
    std::optional<ResponseInfo> response_;
};

class ConnectionError : public virtual RequestError {
public:
    using RequestError::RequestError;
};
class ProxyError : public ConnectionError {
public:
    template <class... A>
    explicit ProxyError(A&&... a) : RequestError(std::forward<A>(a)...) {}
};
class SSLError : public ConnectionError {
public:
    template <class... A>
    explicit SSLError(A&&... a) : RequestError(std::forward<A>(a)...) {}
};
class Timeout : public virtual RequestError {
public:
    using RequestError::RequestError;
};
class ConnectTimeout : public ConnectionError, public Timeout {
public:
    template <class... A>
    explicit ConnectTimeout(A&&... a) : RequestError(std::forward<A>(a)...) {}
};
class ReadTimeout : public Timeout {
public:
    template <class... A>
    explicit ReadTimeout(A&&... a) : RequestError(std::forward<A>(a)...) {}
};
class HTTPError : public RequestError {
public:
    using RequestError::RequestError;
};

// The server answered with a redirect that is not followed: from a secure request to plain
// HTTP, or to another host, which would be sent the session's cookies, the login's password or
// the file. Nothing was sent to the address it named.
class RedirectRefused : public RequestError {
public:
    enum class Kind { PlainHttp, AnotherHost };
    RedirectRefused(const std::string& message, std::string url, std::string location, Kind kind)
        : RequestError(message, std::move(url)), location_(std::move(location)), kind_(kind) {}
    // The address the server named.
    const std::string& location() const { return location_; }
    Kind kind() const { return kind_; }

private:
    std::string location_;
    Kind kind_;
};

// The client's inner errors: a reason (the inner failure) and an optional first argument.
class ClientInnerError : public WebError {
public:
    explicit ClientInnerError(const std::string& message, std::exception_ptr reason = nullptr)
        : WebError(message), reason_(std::move(reason)) {}
    std::exception_ptr reason() const { return reason_; }

private:
    std::exception_ptr reason_;
};
// The retries ran out; its reason says why.
class MaxRetryError : public ClientInnerError {
public:
    using ClientInnerError::ClientInnerError;
};
// No new connection was made.
class NewConnectionError : public ClientInnerError {
public:
    using ClientInnerError::ClientInnerError;
};
// The host name did not resolve.
class NameResolutionError : public NewConnectionError {
public:
    using NewConnectionError::NewConnectionError;
};
// The connection was not made in time.
class ConnectTimeoutError : public ClientInnerError {
public:
    using ClientInnerError::ClientInnerError;
};
class ProxyFailure : public ClientInnerError {
public:
    using ClientInnerError::ClientInnerError;
};
class SSLFailure : public ClientInnerError {
public:
    using ClientInnerError::ClientInnerError;
};
// The server's certificate failed verification: not trusted, expired, or for another name. What
// the server presented is kept when it could be read, for the words of the failure.
class CertificateVerificationFailure : public SSLFailure {
public:
    CertificateVerificationFailure(const std::string& message, std::optional<PresentedCertificate> presented)
        : SSLFailure(message), presented_(std::move(presented)) {}
    const std::optional<PresentedCertificate>& presented() const { return presented_; }

private:
    std::optional<PresentedCertificate> presented_;
};
// The certificates to trust could not be read (a file of them that is not one).
class TrustedCertificatesFailure : public SSLFailure {
public:
    using SSLFailure::SSLFailure;
};
// The server closed the connection or broke the exchange.
class ProtocolFailure : public ClientInnerError {
public:
    using ClientInnerError::ClientInnerError;
};
// The connection was closed or reset on the server's side during the call (nothing or only
// part of an answer came): a server that stopped or restarted, or a proxy or firewall that cut
// it. Not a server that answered something other than HTTP.
class RemoteDisconnected : public ProtocolFailure {
public:
    using ProtocolFailure::ProtocolFailure;
};

// The error of a request that failed below HTTP, from libcurl's result code, its error text
// and what the exchange showed. `viaProxy`: the request went through a proxy;
// `connected`: a connection to the server (or proxy) was made; `proxyStatus`: the status a
// proxy answered to the tunnel request (0 when none); `osErrno`: the operating system's error
// number of the failure (0 when none), whose words join the text.
std::exception_ptr transferError(int curlCode, const std::string& curlText, const std::string& url, bool viaProxy,
                                 bool connected, long proxyStatus, int osErrno = 0);

// The same, read from the libcurl handle `easy` (a CURL*) of the transfer that failed: whether
// a connection was made, the proxy's answer to the tunnel request, the operating system's error
// number. `proxyUrl`: the URL whose proxy of this computer tells whether one was in the way.
// A certificate that failed verification is read again from the server (presentedCertificate)
// for its words.
std::exception_ptr transferErrorOf(void* easy, int curlCode, const std::string& curlText, const std::string& url,
                                   const std::string& proxyUrl);

// The error of a request whose server certificate failed verification with libcurl's text
// `curlText`, with what the server presented (none when it could not be read).
std::exception_ptr certificateError(const std::string& curlText, const std::string& url,
                                    std::optional<PresentedCertificate> presented);

// Raises HTTPError "<status> Error for url: <url>" with the answer for a status from 400 to 599.
void raiseForStatus(long status, const HeaderList& headers, const std::string& body, const std::string& url);

}  // namespace kestrova::web
