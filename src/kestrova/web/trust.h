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
};

// The environment variables that name a file of trusted certificates, the first set one winning.
inline constexpr const char* CERTIFICATE_FILE_VARIABLES[] = {"SSL_CERT_FILE", "CURL_CA_BUNDLE", "REQUESTS_CA_BUNDLE"};
// The one that names a folder of them.
inline constexpr const char* CERTIFICATE_FOLDER_VARIABLE = "SSL_CERT_DIR";

// The certificates to trust: `caFile` when the caller gives one; else, outside Windows, what the
// variables name (a variable naming nothing that exists is passed over, logged); else none beside
// the system's. On Windows the store is the system's: the variables are not read there.
TrustedCertificates trustedCertificates(const std::string& caFile = {});

// Sets a libcurl handle (a CURL*) to verify servers against those certificates: the system's
// store on Windows, the system's bundle and folder elsewhere, and what trustedCertificates adds.
void trustCertificates(void* easy, const std::string& caFile = {});

// The certificates a server presented for its TLS connection, first its own.
struct PresentedCertificate {
    std::string subject;  // whom the server's certificate names ("O = ..., CN = ...")
    std::string issuer;   // who signed it
    // The authority the presented chain leads to: the issuer of its last certificate.
    std::string authority;
    // The server's certificate signed itself (no authority vouches for it).
    bool selfSigned = false;
};

// Connects to the host and port of `url` and completes a TLS handshake only, to read what the
// server presents, without trusting it: nothing is sent over the connection, which is closed at
// once. For the words of a certificate that failed verification; none when nothing could be read.
std::optional<PresentedCertificate> presentedCertificate(const std::string& url, double timeoutSeconds = 5.0);

// The common name of a distinguished name as the TLS library writes it ("O = X, CN = Y" or
// "CN=Y,O=X"), else the name whole.
std::string commonName(const std::string& distinguishedName);

// Where this computer keeps the certificates it trusts, in words for the user that end a
// sentence: "the Windows certificate store ..." or the system's bundle and the variables.
std::string trustedCertificatesPlace();

}  // namespace kestrova::web
