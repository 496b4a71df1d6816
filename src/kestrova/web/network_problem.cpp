#include "kestrova/web/network_problem.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <QString>
#include <set>
#include <stdexcept>
#include <vector>

#include "common/pycompat.h"
#include "kestrova/filesystem/traced_error.h"
#include "kestrova/web/errors.h"
#include "kestrova/web/http.h"
#include "kestrova/web/trust.h"

namespace kestrova::web {

namespace {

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

// A connection closed or reset on the server's side during the call: told by the HTTP client's
// kind, else by the words the operating systems and HTTP clients use for it.
bool isDisconnection(const std::exception* cause, const std::string& text) {
    return dynamic_cast<const RemoteDisconnected*>(cause) != nullptr ||
           hasWord(text, {"RemoteDisconnected", "ConnectionResetError", "Connection reset", "reset by peer",
                          "forcibly closed", "Empty reply from server", "Broken pipe"});
}

std::string plainNumber(double value) {
    if (std::floor(value) == value && std::fabs(value) < 1e15) return std::to_string(static_cast<long long>(value));
    return common::pycompat::floatRepr(value);
}

// The most characters of a name a sentence quotes: a certificate's common name holds no more
// than 64 (X.520's upper bound), so a real one is never cut, and one that a server in the
// middle chose (a 100,000-character issuer) keeps the sentence to a few lines.
constexpr int QUOTED_NAME_CHARACTERS = 64;

// The text cut to QUOTED_NAME_CHARACTERS characters (not bytes), "…" standing for the rest.
std::string shortened(const std::string& text) {
    const QString whole = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (whole.size() <= QUOTED_NAME_CHARACTERS) return text;
    int end = QUOTED_NAME_CHARACTERS;
    if (whole.at(end - 1).isHighSurrogate()) --end;  // a character in two halves stays whole
    return whole.left(end).toStdString() + "\u2026";
}

// The quoted name of a certificate's holder or issuer: its common name, cut to what a line holds
// (issue 84 asked for it).
std::string quotedName(const std::string& distinguishedName) {
    return "\"" + shortened(commonName(distinguishedName)) + "\"";
}

// What the variables of trusted certificates did that the user should know beside a refused
// certificate: each one passed over and why, and what is trusted that anyone may change. Begins
// with a blank; empty when there is nothing to say.
std::string trustNotes() {
    const TrustedCertificates trusted = trustedCertificates();
    std::string notes;
    for (const auto* list : {&trusted.passedOver, &trusted.warnings})
        for (const std::string& words : *list) notes += " " + words;
    return notes;
}

bool isWeakDigest(const std::string& algorithm) {
    const QString name = QString::fromStdString(algorithm).toLower();
    return name.contains(QStringLiteral("sha1")) || name.contains(QStringLiteral("md5")) ||
           name.contains(QStringLiteral("md2")) || name.contains(QStringLiteral("md4"));
}

// A certificate whose key (or its authority's) or digest the TLS library refuses as too weak,
// with what the server must change; empty for any other failure.
std::string weakSentence(const std::string& text, const std::optional<PresentedCertificate>& presented,
                         const std::string& of, const std::string& detail) {
    const std::string stronger = "a stronger key (RSA of 2048 bits or more, or an elliptic-curve key)";
    const std::vector<PresentedLink> noChain;
    const std::vector<PresentedLink>& chain = presented ? presented->chain : noChain;
    if (hasWord(text, {"EE certificate key too weak", "EE_KEY_TOO_SMALL"})) {
        const std::string key = !chain.empty() && chain[0].rsaBits > 0
                                    ? " (an RSA key of " + std::to_string(chain[0].rsaBits) + " bits)"
                                    : std::string();
        return of + " is refused by this computer: its key is too weak" + key +
               ". The server's administrator has to give it a certificate with " + stronger + ". (" + detail + ")";
    }
    if (hasWord(text, {"CA certificate key too weak", "CA_KEY_TOO_SMALL"})) {
        std::string whose = "the key of an authority of its chain is too weak";
        for (std::size_t i = 1; i < chain.size(); ++i)
            if (chain[i].rsaBits > 0 && chain[i].rsaBits < 2048) {
                whose = "the key of its authority " + quotedName(chain[i].subject) + " is too weak (an RSA key of " +
                        std::to_string(chain[i].rsaBits) + " bits)";
                break;
            }
        return of + " is refused by this computer: " + whose +
               ". The server's administrator has to have its certificate issued by an authority with " + stronger +
               ". (" + detail + ")";
    }
    if (hasWord(text, {"digest algorithm too weak", "CA_MD_TOO_WEAK"})) {
        for (std::size_t i = 0; i < chain.size(); ++i) {
            if (!isWeakDigest(chain[i].signatureAlgorithm) || chain[i].subject == chain[i].issuer) continue;
            if (i == 0)
                return of + " is refused by this computer: it is signed with " + chain[0].signatureAlgorithm +
                       ", a digest too weak to be trusted. The server's administrator has to have it issued again, "
                       "signed with SHA-256 or stronger. (" + detail + ")";
            return of + " is refused by this computer: the certificate of its authority " +
                   quotedName(chain[i].subject) + " is signed with " + chain[i].signatureAlgorithm +
                   ", a digest too weak to be trusted. The server's administrator has to have the server's "
                   "certificate issued by an authority signed with SHA-256 or stronger. (" + detail + ")";
        }
        return of + " is refused by this computer: its chain is signed with a digest too weak to be trusted (such "
                    "as SHA-1). The server's administrator has to have its certificate issued again, signed with "
                    "SHA-256 or stronger. (" + detail + ")";
    }
    return {};
}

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
    // A key or digest too weak is the server's to change, not an authority to trust: its
    // authority may well be trusted (asked for by issue 84).
    if (std::string weak = weakSentence(text, presented, of, detail); !weak.empty()) return weak;
    const std::string notes = trustNotes();
    if (presented && presented->selfSigned)
        return of + " is not trusted by this computer: it is signed by itself (" + quotedName(presented->subject) +
               "), not by an authority this computer trusts. Have it added to " + trustedCertificatesPlace() +
               ", or give the server a certificate of a trusted authority." + notes + " (" + detail + ")";
    const std::string advice = "When that is your company's authority, have its certificate added to " +
                               trustedCertificatesPlace() + ".";
    if (!presented)
        return of + " is not trusted by this computer: the authority that issued it is not one this computer trusts. " +
               advice + notes + " (" + detail + ")";
    // The chain sent whole up to its root: that root is not trusted here.
    if (presented->endsAtRoot())
        return of + " is not trusted by this computer: it was issued by " + quotedName(presented->authority) +
               ", an authority this computer does not trust. " + advice + notes + " (" + detail + ")";
    // A chain that stops short of a root reads the same whether its last authority is one this
    // computer does not trust or an intermediate one the server leaves out, whose own authority
    // it may trust: both are said, with what each asks (asked for by issue 84; told as an
    // authority not trusted, the server's missing certificate was looked for on this computer).
    return of + " is not trusted by this computer: it was issued by " + quotedName(presented->authority) +
           ", which this computer cannot trace to an authority it trusts. " + advice +
           " When it is an intermediate authority, the server leaves its certificate out: the server's "
           "administrator has to send it along with the server's own (in its certificate chain)." +
           notes + " (" + detail + ")";
}

// The address a redirect named, as the sentences show it: its scheme, host and port, cut to
// what a line holds.
std::string redirectTarget(const std::string& location) {
    const auto scheme = location.find("://");
    const std::string shown = scheme == std::string::npos ? location : location.substr(0, location.find_first_of("/?#", scheme + 3));
    return shortened(shown);
}

std::string redirectSentence(const RedirectRefused& refused, const std::string& Server, const std::string& host) {
    const std::string target = redirectTarget(refused.location());
    if (refused.kind() == RedirectRefused::Kind::PlainHttp)
        return Server + " at " + host + " sent the request on to plain HTTP (" + target +
               "), where the password and the session would travel unencrypted: it was not followed. The server's "
               "administrator has to have it send its users on over https (its web.base.url, or its proxy's "
               "redirects).";
    return Server + " at " + host + " sent the request on to another server (" + target +
           "): it was not followed, so that the password and the session go to no server but the one logged in "
           "to. When that is the same server under another name, log in with that address; else ask the server's "
           "administrator.";
}

// The certificates to trust could not be read: which file, and how to mend it.
std::string unreadableTrustSentence(const std::string& server, const std::string& host, const std::string& detail) {
    const TrustedCertificates trusted = trustedCertificates();
    const std::string which =
        trusted.fileVariable.empty()
            ? "the file of certificates to trust cannot be read as certificates. Correct it"
            : trusted.fileVariable + " names " + trusted.file + ", whose certificates cannot be read. Correct the "
                                                                 "file, or remove " + trusted.fileVariable +
                  " so that the system's certificates are used";
    return "The secure connection to " + server + " at " + host + " was not made: " + which + ". (" + detail + ")";
}

}  // namespace

const RequestError* requests_error(const std::exception& error) {
    std::set<const void*> seen;
    const std::exception* current = &error;
    while (current && seen.insert(current).second) {
        if (const auto* request = dynamic_cast<const RequestError*>(current)) return request;
        current = causeOrContext(*current);
    }
    return nullptr;
}

const std::exception* root_cause(const std::exception& error) {
    std::set<const void*> seen;
    const std::exception* current = &error;
    while (current) {
        if (!seen.insert(current).second) return current;
        const std::exception* inner = nullptr;
        if (const auto* client = dynamic_cast<const ClientInnerError*>(current)) inner = deref(client->reason());
        if (!inner)
            if (const auto* request = dynamic_cast<const RequestError*>(current)) inner = deref(request->firstArg());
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
    const auto parts = parseUrl(url);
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
        std::string hostName = parseUrl(url).host;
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
        if (hasWord(text, {"NewConnectionError", "Connection refused", "actively refused", "ConnectTimeout", "timed out"}))
            return proxyWords + " could not reach " + server + " at " + host +
                   ": the proxy does not answer. Start the proxy, or set the right one" + around + ". (" + detail + ")";
        return proxyWords + " could not reach " + server + " at " + host +
               ": check the proxy address and that it lets this computer out. (" + detail + ")";
    }
    if (hasStatus && status == 403 && proxy &&
        (findHeader((*response)->headers, "X-Squid-Error") || findHeader((*response)->headers, "Via")))
        return proxyWords + " could not reach " + server + " at " + host +
               ": the proxy refuses it (HTTP 403). Ask for it to be allowed" + around + ".";
    // A redirect not followed, and certificates to trust that cannot be read, are said as what
    // they are, with what to change (issue 84 asked for it: the one read as an unknown protocol,
    // the other put down to a firewall).
    if (const auto* refused = dynamic_cast<const RedirectRefused*>(&error))
        return redirectSentence(*refused, Server, host);
    if (dynamic_cast<const TrustedCertificatesFailure*>(cause) && dynamic_cast<const SSLError*>(&error))
        return unreadableTrustSentence(server, host, detail);
    // A certificate that failed verification is said as such, with who issued it, rather than
    // put down to a firewall: asked for by issue 76 (a company's own authority, not yet trusted).
    if (const auto* certificate = dynamic_cast<const CertificateVerificationFailure*>(cause);
        certificate && dynamic_cast<const SSLError*>(&error))
        return certificateSentence(*certificate, server, host, parseUrl(url).host, detail);
    if (dynamic_cast<const SSLError*>(&error))
        return "The secure connection to " + server + " at " + host +
               " failed (certificate or TLS): a firewall or proxy that inspects HTTPS can cause it. (" + detail + ")";
    if (dynamic_cast<const Timeout*>(&error)) {
        if (options.timeout != 0)
            return Server + " at " + host + " did not answer within " + plainNumber(options.timeout) +
                   " seconds. Try again later.";
        return Server + " at " + host + " did not answer in time. Try again later. (" + detail + ")";
    }
    if (hasWord(text, {"NameResolutionError", "getaddrinfo", "Name or service not known", "nodename nor servname",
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
        if (hasWord(text, {"Connection refused", "actively refused"}))
            return Server + " at " + host + " does not answer: the server is stopped, or the address or the port is wrong. (" +
                   detail + ")";
        // A connection the server's side closed or reset during the call reached the server:
        // said as no access to the network, it sent the user to look at the wrong end (issue
        // 83 asked for the failures to be told apart).
        if (isDisconnection(cause, text))
            return Server + " at " + host +
                   " closed the connection during the call: the server stopped or restarted, or a proxy or firewall "
                   "on the way cut the connection. Try again later. (" + detail + ")";
        return "This computer cannot connect to " + server + " at " + host +
               ": no access to that network, or a firewall blocks it. (" + detail + ")";
    }
    return Server + " at " + host + " could not be used: " + detail;
}

std::string network_problem(const std::exception_ptr& error, const std::string& server, const std::string& url,
                            const NetworkProblemOptions& options) {
    const std::exception* e = deref(error);
    if (!e) return _capital(server) + " at " + _host(url) + " could not be used: ";
    return network_problem(*e, server, url, options);
}

}  // namespace kestrova::web
