#include "kestrova/web/trust.h"

#include <curl/curl.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>

#include "common/logging.h"

namespace kestrova::web {

namespace web_trust_detail {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// A variable that names nothing there is said once per value, not at every request.
void passedOver(const char* name, const std::string& value) {
    static std::mutex mutex;
    static std::set<std::string> said;
    std::lock_guard lock(mutex);
    if (!said.insert(std::string(name) + "=" + value).second) return;
    LK_WARNING(std::string(name) + " names " + value +
               ", which is not there: the system's trusted certificates are used in its place.");
}

bool exists(const std::string& path, bool folder) {
    std::error_code ignored;
    return folder ? std::filesystem::is_directory(path, ignored) : std::filesystem::is_regular_file(path, ignored);
}

std::string trim(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(begin, end - begin + 1));
}

// The value of a "Name:value" line of a certificate's description, or none.
std::optional<std::string> field(const curl_slist* lines, std::string_view name) {
    for (const curl_slist* line = lines; line; line = line->next) {
        const std::string_view text(line->data ? line->data : "");
        if (text.size() > name.size() && text.substr(0, name.size()) == name && text[name.size()] == ':')
            return trim(text.substr(name.size() + 1));
    }
    return std::nullopt;
}

// The scheme, host and port of a URL, without its path: what a handshake needs.
std::string origin(const std::string& url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) return "https://" + url.substr(0, url.find_first_of("/?#"));
    const auto end = url.find_first_of("/?#", scheme + 3);
    return url.substr(0, end);
}

}  // namespace web_trust_detail

TrustedCertificates trustedCertificates(const std::string& caFile) {
    namespace d = web_trust_detail;
    TrustedCertificates trusted;
    if (!caFile.empty()) {
        trusted.file = caFile;
        return trusted;
    }
#ifndef _WIN32
    for (const char* name : CERTIFICATE_FILE_VARIABLES) {
        const std::string value = d::variable(name);
        if (value.empty()) continue;
        if (!d::exists(value, false)) {
            d::passedOver(name, value);
            continue;
        }
        trusted.file = value;
        trusted.fileVariable = name;
        break;
    }
    const std::string folder = d::variable(CERTIFICATE_FOLDER_VARIABLE);
    if (!folder.empty()) {
        if (d::exists(folder, true))
            trusted.folder = folder;
        else
            d::passedOver(CERTIFICATE_FOLDER_VARIABLE, folder);
    }
#endif
    return trusted;
}

void trustCertificates(void* handle, const std::string& caFile) {
    CURL* easy = static_cast<CURL*>(handle);
#ifdef _WIN32
    // The certificates Windows trusts (its store, where a company's authority is deployed), also
    // when libcurl was built over OpenSSL rather than the system's own TLS.
    curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
    // What is not named stays libcurl's own: the system's bundle and folder.
    const TrustedCertificates trusted = trustedCertificates(caFile);
    if (!trusted.file.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, trusted.file.c_str());
    if (!trusted.folder.empty()) curl_easy_setopt(easy, CURLOPT_CAPATH, trusted.folder.c_str());
}

std::optional<PresentedCertificate> presentedCertificate(const std::string& url, double timeoutSeconds) {
    namespace d = web_trust_detail;
    CURL* easy = curl_easy_init();
    if (!easy) return std::nullopt;
    struct Guard {
        CURL* easy;
        ~Guard() { curl_easy_cleanup(easy); }
    } guard{easy};
    const std::string address = d::origin(url);
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // The handshake alone: no request goes over this connection, which only reads the server's
    // certificates, so it need not trust them (the connection that failed did not).
    curl_easy_setopt(easy, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(easy, CURLOPT_CERTINFO, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutSeconds * 1000));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutSeconds * 1000));
    if (curl_easy_perform(easy) != CURLE_OK) return std::nullopt;
    curl_certinfo* chain = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CERTINFO, &chain) != CURLE_OK || !chain || chain->num_of_certs < 1)
        return std::nullopt;
    PresentedCertificate presented;
    const auto subject = d::field(chain->certinfo[0], "Subject");
    const auto issuer = d::field(chain->certinfo[0], "Issuer");
    if (!subject || !issuer) return std::nullopt;
    presented.subject = *subject;
    presented.issuer = *issuer;
    presented.authority = d::field(chain->certinfo[chain->num_of_certs - 1], "Issuer").value_or(*issuer);
    presented.selfSigned = chain->num_of_certs == 1 && presented.subject == presented.issuer;
    return presented;
}

std::string commonName(const std::string& name) {
    // "CN = Y" (OpenSSL) or "CN=Y" (the Windows TLS), between commas or slashes.
    std::string_view rest(name);
    while (!rest.empty()) {
        const auto end = rest.find_first_of(",/");
        std::string_view part = rest.substr(0, end);
        const auto equals = part.find('=');
        if (equals != std::string_view::npos && web_trust_detail::trim(part.substr(0, equals)) == "CN") {
            const std::string value = web_trust_detail::trim(part.substr(equals + 1));
            if (!value.empty()) return value;
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return name;
}

std::string trustedCertificatesPlace() {
#ifdef _WIN32
    return "the Windows certificate store (Trusted Root Certification Authorities)";
#else
    return "this computer's trusted certificates (the system's bundle, or a file named by SSL_CERT_FILE)";
#endif
}

}  // namespace kestrova::web
