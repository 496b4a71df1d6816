#include "kestrova/web/network_problem.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <QString>
#include <set>
#include <stdexcept>

#include "common/pycompat.h"
#include "kestrova/filesystem/traced_error.h"
#include "kestrova/web/errors.h"
#include "kestrova/web/http.h"
#include "kestrova/web/trust.h"

namespace kestrova::web {

namespace network_problem_detail {

const std::exception* deref(const std::exception_ptr& p) {
    if (!p) return nullptr;
    try {
        std::rethrow_exception(p);
    } catch (const std::exception& e) {
        return &e;
    } catch (...) {
        return nullptr;
    }
}

// The explicit cause of an error, else the error it was raised while handling.
const std::exception* causeOrContext(const std::exception& error) {
    if (const auto* web = dynamic_cast<const WebError*>(&error); web && web->cause()) return deref(web->cause());
    if (const auto* nested = dynamic_cast<const std::nested_exception*>(&error); nested && nested->nested_ptr())
        return deref(nested->nested_ptr());
    return nullptr;
}

struct UrlParts {
    std::string host;  // lower case, without brackets
    std::optional<int> port;
};

UrlParts parseUrl(const std::string& url) {
    std::string rest = url.find("://") == std::string::npos ? url : url.substr(url.find("://") + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
    UrlParts parts;
    std::string portText;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string::npos) throw std::invalid_argument("Invalid IPv6 URL");
        parts.host = rest.substr(1, close - 1);
        const std::string after = rest.substr(close + 1);
        if (!after.empty() && after.front() == ':') portText = after.substr(1);
    } else {
        if (rest.find(']') != std::string::npos) throw std::invalid_argument("Invalid IPv6 URL");
        const auto colon = rest.find(':');
        parts.host = rest.substr(0, colon);
        if (colon != std::string::npos) portText = rest.substr(colon + 1);
    }
    std::transform(parts.host.begin(), parts.host.end(), parts.host.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (!portText.empty()) {
        if (!std::all_of(portText.begin(), portText.end(), [](unsigned char c) { return std::isdigit(c); }) ||
            portText.size() > 5 || std::stoi(portText) > 65535)
            throw std::invalid_argument("Port could not be cast to integer value as " + common::pycompat::repr(portText));
        parts.port = std::stoi(portText);
    }
    return parts;
}

bool hasWord(const std::string& text, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (text.find(w) != std::string::npos) return true;
    return false;
}

std::string plainNumber(double value) {
    if (std::floor(value) == value && std::fabs(value) < 1e15) return std::to_string(static_cast<long long>(value));
    return common::pycompat::floatRepr(value);
}

// The quoted name of a certificate's holder or issuer: its common name.
std::string quotedName(const std::string& distinguishedName) { return "\"" + commonName(distinguishedName) + "\""; }

// The sentence of a server certificate that failed verification: for another name, out of date,
// or issued by an authority this computer does not trust (the case of a company's own).
std::string certificateSentence(const CertificateVerificationFailure& failure, const std::string& server,
                                const std::string& host, const std::string& hostName, const std::string& detail) {
    const std::string text = failure.what();
    const auto& presented = failure.presented();
    const std::string of = "The certificate of " + server + " at " + host;
    if (hasWord(text, {"subject name", "does not match", "WRONG_PRINCIPAL", "CN_NO_MATCH"})) {
        const std::string holder = presented ? " it was issued for " + quotedName(presented->subject) + "." : "";
        return of + " is for another server:" + (holder.empty() ? " it does not name " + hostName + "." : holder) +
               " Connect with the address its certificate names, or have the server given a certificate for " +
               hostName + ". (" + detail + ")";
    }
    if (hasWord(text, {"expired", "not yet valid", "CERT_EXPIRED", "CERT_DATE_INVALID"}))
        return of + " is out of date (expired, or not valid yet): the server's administrator has to renew it. (" +
               detail + ")";
    if (presented && presented->selfSigned)
        return of + " is not trusted by this computer: it is signed by itself (" + quotedName(presented->subject) +
               "), not by an authority this computer trusts. Have it added to " + trustedCertificatesPlace() +
               ", or give the server a certificate of a trusted authority. (" + detail + ")";
    const std::string issuer =
        presented ? "it was issued by " + quotedName(presented->authority) + ", an authority this computer does not trust"
                  : "the authority that issued it is not one this computer trusts";
    return of + " is not trusted by this computer: " + issuer +
           ". When that is your company's authority, have its certificate added to " + trustedCertificatesPlace() +
           ". (" + detail + ")";
}

}  // namespace network_problem_detail

const RequestError* requests_error(const std::exception& error) {
    std::set<const void*> seen;
    const std::exception* current = &error;
    while (current && seen.insert(current).second) {
        if (const auto* request = dynamic_cast<const RequestError*>(current)) return request;
        current = network_problem_detail::causeOrContext(*current);
    }
    return nullptr;
}

const std::exception* root_cause(const std::exception& error) {
    namespace d = network_problem_detail;
    std::set<const void*> seen;
    const std::exception* current = &error;
    while (current) {
        if (!seen.insert(current).second) return current;
        const std::exception* inner = nullptr;
        if (const auto* client = dynamic_cast<const ClientInnerError*>(current)) inner = d::deref(client->reason());
        if (!inner)
            if (const auto* request = dynamic_cast<const RequestError*>(current)) inner = d::deref(request->firstArg());
        if (!inner) return current;
        current = inner;
    }
    return nullptr;
}

std::optional<std::string> system_proxy(const std::string& url) {
    // The environment's proxies, the ones the HTTP client uses (asked for by issue 13): naming
    // a Windows setting it does not use would put the failure on a proxy never asked.
    try {
        std::string proxy = environmentProxy(url);
        if (proxy.empty()) return std::nullopt;
        return proxy;
    } catch (...) {
        return std::nullopt;
    }
}

std::string _host(const std::string& url) {
    const auto parts = network_problem_detail::parseUrl(url);
    if (parts.port && *parts.port != 0) return parts.host + ":" + std::to_string(*parts.port);
    return parts.host.empty() ? url : parts.host;
}

std::string _proxy_name(const std::string& proxy) {
    return proxy.find("://") != std::string::npos ? _host(proxy) : proxy;
}

std::string _capital(const std::string& words) {
    if (words.empty()) return words;
    std::string out = words;
    const QString first = QString::fromUtf8(out.c_str(), static_cast<int>(out.size()));
    if (!first.isEmpty()) {
        // The first character may be more than one byte: let Qt upper-case the first code point.
        const int n = first.at(0).isHighSurrogate() && first.size() > 1 ? 2 : 1;
        const std::string head = first.left(n).toUpper().toStdString();
        const std::string tail = first.mid(n).toStdString();
        return head + tail;
    }
    return out;
}

std::string network_problem(const std::exception& given, const std::string& server, const std::string& urlArg,
                            const NetworkProblemOptions& options) {
    namespace d = network_problem_detail;
    const RequestError* request = requests_error(given);
    const std::exception& error = request ? static_cast<const std::exception&>(*request) : given;
    std::string url = request && !request->url().empty() ? request->url() : urlArg;
    const std::string host = _host(url);
    const bool explicitProxy = !options.proxy.empty();
    const std::optional<std::string> proxy = explicitProxy ? std::optional<std::string>(options.proxy) : system_proxy(url);
    const std::string proxyLabel = !proxy ? std::string() : explicitProxy ? options.proxy : _proxy_name(*proxy);
    const std::exception* cause = root_cause(error);
    const std::string causeMessage = cause ? filesystem::exceptionText(*cause) : std::string();
    const std::string text = (cause ? filesystem::exceptionTypeName(*cause) : std::string()) + " " + causeMessage;
    const std::string detail = causeMessage.empty() ? filesystem::exceptionText(given) : causeMessage;
    std::string around;
    if (!explicitProxy) {
        std::string hostName = d::parseUrl(url).host;
        if (hostName.empty()) hostName = host;
        around = " or add " + hostName + " to the proxy exceptions of Windows (\"Do not use the proxy server for "
                 "addresses beginning with\")";
    }
    const std::string proxyWords = proxyLabel.empty() ? "The proxy of this computer" : "The proxy " + proxyLabel;
    const std::optional<ResponseInfo>* response = request ? &request->response() : nullptr;
    const bool hasStatus = response && response->has_value();
    const long status = hasStatus ? (*response)->status : 0;
    const std::string Server = _capital(server);

    const bool isProxy = dynamic_cast<const ProxyError*>(&error) != nullptr;
    if (isProxy || (hasStatus && status == 407)) {
        if (text.find("407") != std::string::npos || (hasStatus && status == 407))
            return proxyWords + " could not reach " + server + " at " + host +
                   ": the proxy asks for a login, which is not supported. Use a proxy that does not" + around + ". (" +
                   detail + ")";
        if (text.find("403") != std::string::npos)
            return proxyWords + " could not reach " + server + " at " + host + ": the proxy refuses it. Ask for it to be allowed" +
                   around + ". (" + detail + ")";
        if (d::hasWord(text, {"NewConnectionError", "Connection refused", "actively refused", "ConnectTimeout", "timed out"}))
            return proxyWords + " could not reach " + server + " at " + host +
                   ": the proxy does not answer. Start the proxy, or set the right one" + around + ". (" + detail + ")";
        return proxyWords + " could not reach " + server + " at " + host +
               ": check the proxy address and that it lets this computer out. (" + detail + ")";
    }
    if (hasStatus && status == 403 && proxy &&
        (findHeader((*response)->headers, "X-Squid-Error") || findHeader((*response)->headers, "Via")))
        return proxyWords + " could not reach " + server + " at " + host +
               ": the proxy refuses it (HTTP 403). Ask for it to be allowed" + around + ".";
    // A certificate that failed verification is said as such, with who issued it, rather than
    // put down to a firewall: asked for by issue 76 (a company's own authority, not yet trusted).
    if (const auto* certificate = dynamic_cast<const CertificateVerificationFailure*>(cause);
        certificate && dynamic_cast<const SSLError*>(&error))
        return d::certificateSentence(*certificate, server, host, d::parseUrl(url).host, detail);
    if (dynamic_cast<const SSLError*>(&error))
        return "The secure connection to " + server + " at " + host +
               " failed (certificate or TLS): a firewall or proxy that inspects HTTPS can cause it. (" + detail + ")";
    if (dynamic_cast<const Timeout*>(&error)) {
        if (options.timeout != 0)
            return Server + " at " + host + " did not answer within " + d::plainNumber(options.timeout) +
                   " seconds. Try again later.";
        return Server + " at " + host + " did not answer in time. Try again later. (" + detail + ")";
    }
    if (d::hasWord(text, {"NameResolutionError", "getaddrinfo", "Name or service not known", "nodename nor servname",
                          "Temporary failure in name resolution"})) {
        if (proxy)
            return "The name of the proxy " + proxyLabel + " or of " + server + " at " + host +
                   " cannot be resolved: check the proxy address. (" + detail + ")";
        return Server + " at " + host +
               " cannot be found: this computer cannot resolve its name. It has no access to that network, or it "
               "reaches it only through a proxy" +
               (options.proxy_hint.empty() ? std::string(".") : ": " + options.proxy_hint);
    }
    if (hasStatus) return Server + " at " + host + " answered with an error (HTTP " + std::to_string(status) + "). Try again later.";
    if (dynamic_cast<const ConnectionError*>(&error)) {
        if (d::hasWord(text, {"Connection refused", "actively refused"}))
            return Server + " at " + host + " does not answer: the server is stopped, or the address or the port is wrong. (" +
                   detail + ")";
        return "This computer cannot connect to " + server + " at " + host +
               ": no access to that network, or a firewall blocks it. (" + detail + ")";
    }
    return Server + " at " + host + " could not be used: " + detail;
}

std::string network_problem(const std::exception_ptr& error, const std::string& server, const std::string& url,
                            const NetworkProblemOptions& options) {
    const std::exception* e = network_problem_detail::deref(error);
    if (!e) return _capital(server) + " at " + _host(url) + " could not be used: ";
    return network_problem(*e, server, url, options);
}

}  // namespace kestrova::web
