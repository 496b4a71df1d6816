#include "kestrova/web/errors.h"

#include <curl/curl.h>

#include <cctype>
#include <cstring>

#include "kestrova/web/http.h"

namespace kestrova::web {

namespace {

bool sameHeaderName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y)) return false;
    }
    return true;
}

template <class Inner>
std::exception_ptr retriesExhausted(const std::string& url, const std::string& text) {
    auto inner = std::make_exception_ptr(Inner(text));
    return std::make_exception_ptr(MaxRetryError("Max retries exceeded with url: " + url + " (Caused by " + text + ")",
                                                 inner));
}

bool isTlsCode(int code) {
    switch (code) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_USE_SSL_FAILED:
            return true;
        default:
            return false;
    }
}

}  // namespace

const std::string* findHeader(const HeaderList& headers, const std::string& name) {
    for (const auto& [key, value] : headers)
        if (sameHeaderName(key, name)) return &value;
    return nullptr;
}

std::exception_ptr transferError(int curlCode, const std::string& curlText, const std::string& url, bool viaProxy,
                                 bool connected, long proxyStatus, int osErrno) {
    std::string text = curlText.empty() ? std::string(curl_easy_strerror(static_cast<CURLcode>(curlCode))) : curlText;
    if (osErrno != 0) {
        const std::string words = std::strerror(osErrno);
        if (text.find(words) == std::string::npos) text += " (" + words + ")";
    }
    const std::string message = url.empty() ? text : url + ": " + text;
    if (proxyStatus >= 300 || curlCode == CURLE_PROXY) {
        std::string said = proxyStatus >= 300 ? "Tunnel connection failed: " + std::to_string(proxyStatus) + " " + text
                                              : text;
        return std::make_exception_ptr(ProxyError("Unable to connect to proxy: " + said, url,
                                                  retriesExhausted<ProxyFailure>(url, said)));
    }
    switch (curlCode) {
        case CURLE_COULDNT_RESOLVE_PROXY:
            return std::make_exception_ptr(
                ProxyError(message, url, retriesExhausted<NameResolutionError>(url, text)));
        case CURLE_COULDNT_RESOLVE_HOST:
            if (viaProxy)
                return std::make_exception_ptr(
                    ProxyError(message, url, retriesExhausted<NameResolutionError>(url, text)));
            return std::make_exception_ptr(
                ConnectionError(message, url, retriesExhausted<NameResolutionError>(url, text)));
        case CURLE_COULDNT_CONNECT:
            if (viaProxy)
                return std::make_exception_ptr(
                    ProxyError(message, url, retriesExhausted<NewConnectionError>(url, text)));
            return std::make_exception_ptr(
                ConnectionError(message, url, retriesExhausted<NewConnectionError>(url, text)));
        case CURLE_OPERATION_TIMEDOUT:
            if (!connected) {
                if (viaProxy)
                    return std::make_exception_ptr(
                        ProxyError(message, url, retriesExhausted<ConnectTimeoutError>(url, text)));
                return std::make_exception_ptr(
                    ConnectTimeout(message, url, retriesExhausted<ConnectTimeoutError>(url, text)));
            }
            return std::make_exception_ptr(ReadTimeout("Read timed out. (" + message + ")", url));
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return std::make_exception_ptr(
                ConnectionError("Connection aborted. (" + message + ")", url,
                                std::make_exception_ptr(RemoteDisconnected("Connection aborted. " + text))));
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return std::make_exception_ptr(
                ConnectionError("Connection aborted. (" + message + ")", url,
                                std::make_exception_ptr(ProtocolFailure("Connection aborted. " + text))));
        case CURLE_SSL_CACERT_BADFILE:
            return std::make_exception_ptr(
                SSLError(message, url, retriesExhausted<TrustedCertificatesFailure>(url, text)));
        default:
            break;
    }
    if (isTlsCode(curlCode))
        return std::make_exception_ptr(SSLError(message, url, retriesExhausted<SSLFailure>(url, text)));
    return std::make_exception_ptr(RequestError(message, url));
}

std::exception_ptr certificateError(const std::string& curlText, const std::string& url,
                                    std::optional<PresentedCertificate> presented) {
    const std::string text = curlText.empty() ? std::string(curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION)) : curlText;
    auto failure = std::make_exception_ptr(CertificateVerificationFailure(text, std::move(presented)));
    auto retries = std::make_exception_ptr(
        MaxRetryError("Max retries exceeded with url: " + url + " (Caused by " + text + ")", failure));
    return std::make_exception_ptr(SSLError(url.empty() ? text : url + ": " + text, url, retries));
}

std::exception_ptr transferErrorOf(void* easy, int curlCode, const std::string& curlText, const std::string& url,
                                   const std::string& proxyUrl) {
    if (curlCode == CURLE_PEER_FAILED_VERIFICATION) return certificateError(curlText, url, presentedCertificate(url));
    // A reused connection has no connect time of its own: the start of the transfer tells too.
    curl_off_t connectTime = 0, pretransferTime = 0;
    curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectTime);
    curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransferTime);
    long proxyStatus = 0, osErrno = 0;
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &proxyStatus);
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
    return transferError(curlCode, curlText, url, !environmentProxy(proxyUrl).empty(),
                         connectTime > 0 || pretransferTime > 0, proxyStatus, static_cast<int>(osErrno));
}

void raiseForStatus(long status, const HeaderList& headers, const std::string& body, const std::string& url) {
    if (status < 400 || status > 599) return;
    const char* side = status < 500 ? "Client" : "Server";
    throw HTTPError(std::to_string(status) + " " + side + " Error for url: " + url, url, nullptr,
                    ResponseInfo{status, headers, body});
}

}  // namespace kestrova::web
