#pragma once
// The certificates a TLS connection of the program trusts, and what a server presented when it
// was not trusted. A company that issues its own certificates has its authority added where the
// system keeps the trusted ones: on Windows the certificate store, elsewhere the system's bundle,
// or a file or folder named by the variables other programs read (SSL_CERT_FILE, SSL_CERT_DIR,
// CURL_CA_BUNDLE, REQUESTS_CA_BUNDLE). Every HTTP session of the program trusts the same.
#include <optional>
#include <string>
#include <vector>

namespace kestrova::web {

// Where the trusted certificates come from beside the system's own.
struct TrustedCertificates {
    // A file of certificates in place of the system's bundle; empty: the system's.
    std::string file;
    // The variable that named it; empty for a file the caller gave (or none).
    std::string fileVariable;
    // A folder of certificates (hashed names, as OpenSSL keeps them) in place of the system's.
    std::string folder;
    // Each variable passed over, in words that end a sentence: "SSL_CERT_FILE names /x, which is
    // not there: it was passed over."
    std::vector<std::string> passedOver;
    // What is trusted that any user of this computer may change (the file, its folder, the
    // folder of certificates), in words that end a sentence.
    std::vector<std::string> warnings;
};

// The environment variables that name a file of trusted certificates, the first set one winning.
inline constexpr const char* CERTIFICATE_FILE_VARIABLES[] = {"SSL_CERT_FILE", "CURL_CA_BUNDLE", "REQUESTS_CA_BUNDLE"};
// The one that names a folder of them.
inline constexpr const char* CERTIFICATE_FOLDER_VARIABLE = "SSL_CERT_DIR";

// The certificates to trust: `caFile` when the caller gives one; else, outside Windows, what the
// variables name; else none beside the system's. A variable naming nothing, a folder (a file for
// SSL_CERT_DIR), a file that holds no certificate or one that cannot be read is passed over; a
// file or folder trusted that any user may change is trusted all the same and warned of. Both
// are logged, once each. On Windows the store is the system's: the variables are not read there.
TrustedCertificates trustedCertificates(const std::string& caFile = {});

// The warnings of trustedCertificates(caFile) in one text for the user, each a sentence; empty
// when there are none.
std::string trustWarnings(const std::string& caFile = {});

// Sets a libcurl handle (a CURL*) to verify servers against those certificates: the system's
// store on Windows, the system's bundle and folder elsewhere, and what trustedCertificates adds.
void trustCertificates(void* easy, const std::string& caFile = {});

// One certificate of the chain a server presented.
struct PresentedLink {
    std::string subject, issuer;
    std::string signatureAlgorithm;  // as the TLS library names it: "sha256WithRSAEncryption"
    std::string keyAlgorithm;        // "rsaEncryption", "id-ecPublicKey", ...
    int rsaBits = 0;                 // the size of an RSA key; 0 for any other key
};

// The certificates a server presented for its TLS connection, first its own.
struct PresentedCertificate {
    std::string subject;  // whom the server's certificate names ("O = ..., CN = ...")
    std::string issuer;   // who signed it
    // The authority the presented chain leads to: the issuer of its last certificate.
    std::string authority;
    // The server's certificate signed itself (no authority vouches for it).
    bool selfSigned = false;
    // The chain as the server sent it, its own certificate first; empty when it was not read.
    std::vector<PresentedLink> chain;
    // The chain ends with a certificate that signed itself (the server sent its root too).
    bool endsAtRoot() const { return !chain.empty() && chain.back().subject == chain.back().issuer; }
};

// Connects to the host and port of `url` and completes a TLS handshake only, to read what the
// server presents, without trusting it: nothing is sent over the connection, which is closed at
// once. For the words of a certificate that failed verification; none when nothing could be read.
std::optional<PresentedCertificate> presentedCertificate(const std::string& url, double timeoutSeconds = 5.0);

// One attribute of a distinguished name, its value unescaped.
struct NameAttribute {
    std::string type;   // as written: "CN", "commonName", "2.5.4.3", "O", ...
    std::string value;
};

// The attributes of a distinguished name in the order written, in any of the forms the TLS
// libraries write: OpenSSL's one line ("C = US, O = \"Example, Inc.\", CN = Y"), RFC 2253 and
// 4514 ("CN=Y,O=Example\, Inc.", also with quoted values and "\2C" escapes, "+" joining the
// values of one level), and OpenSSL's slash form ("/C=US/O=Example, Inc./CN=Y"). A separator
// counts only where an attribute follows it ("type=" after it), so that one a value holds and a
// form left unescaped does not cut it.
std::vector<NameAttribute> nameAttributes(const std::string& distinguishedName);

// The common name of a distinguished name (its first, when it names several), else the name
// whole. Control characters read as blanks.
std::string commonName(const std::string& distinguishedName);

// Where this computer keeps the certificates it trusts, in words for the user that end a
// sentence: "the Windows certificate store ..." or the system's bundle and the variables.
std::string trustedCertificatesPlace();

}  // namespace kestrova::web
