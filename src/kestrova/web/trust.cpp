#include "kestrova/web/trust.h"

#include <curl/curl.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string_view>

#include "common/logging.h"
#include "kestrova/web/http.h"

namespace kestrova::web {

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// A word about the certificates trusted is logged once per text, not at every request.
void sayOnce(const std::string& text) {
    static std::mutex mutex;
    static std::set<std::string> said;
    std::lock_guard lock(mutex);
    if (!said.insert(text).second) return;
    LK_WARNING(text);
}

#ifndef _WIN32
// How much of a file is read to find a certificate in it: a bundle begins with one within its
// first few kilobytes, even one written with each certificate's text before it (about 4 KiB).
constexpr std::size_t CERTIFICATE_SEARCH_BYTES = 64 * 1024;

// What keeps `path` from being a file of certificates, or none.
std::optional<std::string> fileProblem(const std::string& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) return "which is not there";
    if (std::filesystem::is_directory(status)) return "which is a folder, not a file of certificates";
    if (!std::filesystem::is_regular_file(status)) return "which is not a file of certificates";
    std::ifstream in(path, std::ios::binary);
    if (!in) return "which cannot be read";
    std::string head(CERTIFICATE_SEARCH_BYTES, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    for (const char* marker : {"-----BEGIN CERTIFICATE-----", "-----BEGIN TRUSTED CERTIFICATE-----",
                               "-----BEGIN X509 CERTIFICATE-----"})
        if (head.find(marker) != std::string::npos) return std::nullopt;
    return "which holds no certificate";
}

// What keeps `path` from being a folder of certificates, or none.
std::optional<std::string> folderProblem(const std::string& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) return "which is not there";
    if (!std::filesystem::is_directory(status)) return "which is a file, not a folder of certificates";
    return std::nullopt;
}

bool othersMayWrite(const std::filesystem::path& path, bool evenSticky) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    // In a folder with the sticky bit (/tmp) another user may add files but not replace one.
    return (st.st_mode & S_IWOTH) && (evenSticky || !(st.st_mode & S_ISVTX));
}

// How any user of this computer may change what `path` trusts, or none: the file itself, or
// the folder that holds it (which lets them put another file in its place); for a folder of
// certificates, the folder (where a certificate added is trusted).
std::optional<std::string> changeableByAnyone(const std::string& path, bool folder) {
    const std::filesystem::path place(path);
    if (othersMayWrite(place, true)) return "which any user of this computer may change";
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::absolute(place, ec).parent_path();
    if (!folder && othersMayWrite(parent, false))
        return "whose folder any user of this computer may write in, putting another file in its place";
    return std::nullopt;
}
#endif

std::string passedOverWords(const char* name, const std::string& value, const std::string& problem) {
    return std::string(name) + " names " + value + ", " + problem + ": it was passed over.";
}

std::string changeableWords(const std::string& named, const std::string& problem) {
    return named + ", " + problem + ": whoever changes it chooses the servers this computer trusts. Have it made "
                                    "writable by its owner only.";
}

std::string trimmedText(std::string_view text) {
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
            return trimmedText(text.substr(name.size() + 1));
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

// ---- distinguished names ----

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isTypeCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Where an attribute's type begins at `at` ("CN", " O ", "2.5.4.3", then "="): the position of
// its "=", else npos.
std::size_t attributeEquals(std::string_view text, std::size_t at) {
    while (at < text.size() && isBlank(text[at])) ++at;
    const std::size_t begin = at;
    if (at >= text.size() || !std::isalnum(static_cast<unsigned char>(text[at]))) return std::string_view::npos;
    while (at < text.size() && isTypeCharacter(text[at])) ++at;
    if (at == begin) return std::string_view::npos;
    while (at < text.size() && isBlank(text[at])) ++at;
    return at < text.size() && text[at] == '=' ? at : std::string_view::npos;
}

// One escape after a backslash at `at` (which it passes): "\2C" and OpenSSL's "\x2C" as the
// byte they name, any other character as itself.
void unescape(std::string_view text, std::size_t& at, std::string& out) {
    ++at;  // the backslash
    if (at >= text.size()) return;
    std::size_t hex = at;
    if ((text[hex] == 'x' || text[hex] == 'X') && hex + 2 < text.size() && hexValue(text[hex + 1]) >= 0 &&
        hexValue(text[hex + 2]) >= 0)
        ++hex;
    if (hex + 1 < text.size() && hexValue(text[hex]) >= 0 && hexValue(text[hex + 1]) >= 0) {
        out += static_cast<char>(hexValue(text[hex]) * 16 + hexValue(text[hex + 1]));
        at = hex + 2;
        return;
    }
    out += text[at++];
}

// The value that begins at `at` and the position of the separator that ends it (or the end).
// `separators` end a value only where an attribute follows them.
std::string readValue(std::string_view text, std::size_t& at, std::string_view separators) {
    while (at < text.size() && isBlank(text[at])) ++at;
    std::string value;
    if (at < text.size() && text[at] == '"') {
        ++at;
        while (at < text.size() && text[at] != '"') {
            if (text[at] == '\\') unescape(text, at, value);
            else value += text[at++];
        }
        if (at < text.size()) ++at;  // the closing quote
        // What follows a quoted value up to its separator (blanks only, in the forms written).
        while (at < text.size() &&
               !(separators.find(text[at]) != std::string_view::npos &&
                 attributeEquals(text, at + 1) != std::string_view::npos))
            ++at;
        return value;
    }
    std::size_t kept = 0;  // the value's length up to its last character not a plain blank
    while (at < text.size()) {
        const char c = text[at];
        if (separators.find(c) != std::string_view::npos && attributeEquals(text, at + 1) != std::string_view::npos)
            break;
        if (c == '\\') {
            unescape(text, at, value);
            kept = value.size();
            continue;
        }
        value += c;
        ++at;
        if (!isBlank(c)) kept = value.size();
    }
    value.resize(kept);
    return value;
}

// Control characters (a line break, a tab) as blanks: a name stays on its line.
std::string onOneLine(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return text;
}

bool isCommonNameType(const std::string& type) {
    std::string lower;
    for (const char c : type) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "cn" || lower == "commonname" || lower == "2.5.4.3" || lower == "oid.2.5.4.3";
}

}  // namespace

TrustedCertificates trustedCertificates(const std::string& caFile) {
    TrustedCertificates trusted;
    if (!caFile.empty()) {
        trusted.file = caFile;
#ifndef _WIN32
        if (auto problem = changeableByAnyone(caFile, false))
            trusted.warnings.push_back(changeableWords("The file of trusted certificates " + caFile, *problem));
#endif
    }
#ifndef _WIN32
    for (const char* name : CERTIFICATE_FILE_VARIABLES) {
        if (!caFile.empty()) break;
        const std::string value = variable(name);
        if (value.empty()) continue;
        if (auto problem = fileProblem(value)) {
            trusted.passedOver.push_back(passedOverWords(name, value, *problem));
            continue;
        }
        trusted.file = value;
        trusted.fileVariable = name;
        if (auto problem = changeableByAnyone(value, false))
            trusted.warnings.push_back(changeableWords(std::string(name) + " names " + value, *problem));
        break;
    }
    const std::string folder = caFile.empty() ? variable(CERTIFICATE_FOLDER_VARIABLE) : std::string();
    if (!folder.empty()) {
        if (auto problem = folderProblem(folder)) {
            trusted.passedOver.push_back(passedOverWords(CERTIFICATE_FOLDER_VARIABLE, folder, *problem));
        } else {
            trusted.folder = folder;
            if (auto changeable = changeableByAnyone(folder, true))
                trusted.warnings.push_back(
                    changeableWords(std::string(CERTIFICATE_FOLDER_VARIABLE) + " names " + folder, *changeable));
        }
    }
    // Said in the log too, once each: in their place the system's certificates are used.
    for (const std::string& words : trusted.passedOver) sayOnce(words + " The system's trusted certificates are used.");
    for (const std::string& words : trusted.warnings) sayOnce(words);
#endif
    return trusted;
}

std::string trustWarnings(const std::string& caFile) {
    std::string text;
    for (const std::string& words : trustedCertificates(caFile).warnings) text += (text.empty() ? "" : " ") + words;
    return text;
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
    CURL* easy = curl_easy_init();
    if (!easy) return std::nullopt;
    struct Guard {
        CURL* easy;
        ~Guard() { curl_easy_cleanup(easy); }
    } guard{easy};
    const std::string address = origin(url);
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    limitProtocols(easy, true);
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
    for (int i = 0; i < chain->num_of_certs; ++i) {
        const curl_slist* lines = chain->certinfo[i];
        PresentedLink link;
        link.subject = field(lines, "Subject").value_or("");
        link.issuer = field(lines, "Issuer").value_or("");
        link.signatureAlgorithm = field(lines, "Signature Algorithm").value_or("");
        link.keyAlgorithm = field(lines, "Public Key Algorithm").value_or("");
        const std::string bits = field(lines, "RSA Public Key").value_or("");
        link.rsaBits = !bits.empty() && bits.size() < 7 &&
                               std::all_of(bits.begin(), bits.end(), [](unsigned char c) { return std::isdigit(c); })
                           ? std::stoi(bits)
                           : 0;
        presented.chain.push_back(std::move(link));
    }
    const auto subject = field(chain->certinfo[0], "Subject");
    const auto issuer = field(chain->certinfo[0], "Issuer");
    if (!subject || !issuer) return std::nullopt;
    presented.subject = *subject;
    presented.issuer = *issuer;
    presented.authority = presented.chain.back().issuer.empty() ? *issuer : presented.chain.back().issuer;
    presented.selfSigned = chain->num_of_certs == 1 && presented.subject == presented.issuer;
    return presented;
}

std::vector<NameAttribute> nameAttributes(const std::string& name) {
    std::vector<NameAttribute> attributes;
    const std::string_view text(name);
    std::size_t at = 0;
    while (at < text.size() && isBlank(text[at])) ++at;
    // OpenSSL's slash form separates with "/" alone, every other form with "," (";" in older
    // ones), and "+" between the values of one level.
    const bool slashes = at < text.size() && text[at] == '/';
    const std::string_view separators = slashes ? std::string_view("/") : std::string_view(",;+");
    if (slashes) ++at;
    while (at < text.size()) {
        const std::size_t equals = attributeEquals(text, at);
        if (equals == std::string_view::npos) break;
        NameAttribute attribute;
        attribute.type = trimmedText(text.substr(at, equals - at));
        at = equals + 1;
        attribute.value = readValue(text, at, separators);
        attributes.push_back(std::move(attribute));
        if (at >= text.size()) break;
        ++at;  // the separator
    }
    return attributes;
}

std::string commonName(const std::string& name) {
    for (const NameAttribute& attribute : nameAttributes(name)) {
        if (!isCommonNameType(attribute.type)) continue;
        const std::string value = trimmedText(onOneLine(attribute.value));
        if (!value.empty()) return value;
    }
    return onOneLine(name);
}

std::string trustedCertificatesPlace() {
#ifdef _WIN32
    return "the Windows certificate store (Trusted Root Certification Authorities)";
#else
    // The file a variable put in place of the system's bundle is the one to add to: told to add
    // it to "a file named by SSL_CERT_FILE", the user of CURL_CA_BUNDLE looked in vain.
    const TrustedCertificates trusted = trustedCertificates();
    if (!trusted.fileVariable.empty())
        return "the file of trusted certificates " + trusted.fileVariable + " names (" + trusted.file + ")";
    return "this computer's trusted certificates (the system's bundle, or a file named by SSL_CERT_FILE)";
#endif
}

}  // namespace kestrova::web
