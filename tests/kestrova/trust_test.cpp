// The certificates a TLS connection trusts and the words of one that is not trusted, against the
// test server presenting a certificate a test authority signed (as a company's own authority
// signs its servers') and one that signed itself: not trusted, the sentence names who issued it;
// named by any of the usual variables, the authority makes the server trusted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "kestrova/web/errors.h"
#include "kestrova/web/http.h"
#include "kestrova/web/network_problem.h"
#include "kestrova/web/trust.h"
#include "request_failure.h"
#include "web_test_server.h"

namespace kestrova::web {
namespace {

using test_servers::OdooServerProcess;

// The certificate and proxy variables for one test, all unset but those given; the earlier values
// come back afterwards.
class ScopedTrustEnvironment {
public:
    // The variables are process-wide, so a test holds one of these objects in a scope for as long
    // as its requests need the settings. The steps run in a fixed order: save and clear, then
    // exempt the local server from proxies, then apply the given values.
    explicit ScopedTrustEnvironment(const std::map<std::string, std::string>& values = {}) {
        for (const char* name : kNames) {
            // The text is copied into saved_ before unsetenv, because the pointer from getenv need
            // not stay valid once the environment changes. A variable set to an empty text is
            // saved too; only one that was not set leaves no entry.
            if (const char* v = std::getenv(name)) saved_[name] = v;
            unsetenv(name);
        }
        setenv("no_proxy", "127.0.0.1,localhost", 1);
        for (const auto& [k, v] : values) setenv(k.c_str(), v.c_str(), 1);
    }
    // Clearing comes first, so that a variable the test set, but that was unset before it, does
    // not stay behind. After that the saved values are put back.
    ~ScopedTrustEnvironment() {
        for (const char* name : kNames) unsetenv(name);
        for (const auto& [k, v] : saved_) setenv(k.c_str(), v.c_str(), 1);
    }

private:
    // Only the names listed here are saved, cleared and restored. A variable passed to the
    // constructor has to be in this list, or its value would outlive the test.
    static constexpr const char* kNames[] = {"SSL_CERT_FILE", "SSL_CERT_DIR", "CURL_CA_BUNDLE", "REQUESTS_CA_BUNDLE",
                                             "http_proxy",    "HTTP_PROXY",   "https_proxy",    "HTTPS_PROXY",
                                             "all_proxy",     "ALL_PROXY",    "no_proxy",       "NO_PROXY"};
    std::map<std::string, std::string> saved_;
};

// Sends one request for the URL and hands back what it threw; a null pointer means that the
// request went through. The qualified call picks the helper that takes a whole Request, not this
// function again.
std::exception_ptr failureOf(const std::string& url) {
    Request request;
    request.url = url;
    request.timeouts = Timeouts{10.0, 10.0};
    return testing::failureOf(request);
}

// One server runs through the whole test while each block changes the environment around it. The
// same URL has to fail, then succeed, then fail again in one process, so the variables must take
// effect per request and not be remembered from the first one.
TEST(TrustedCertificates, ACompanysAuthorityIsTrustedWhereverTheUsualVariablesNameIt) {
    testing::WebTestServer server{testing::WebTestServer::SignedByTestAuthority{}};
    const std::string url = server.baseUrl() + "/web/webclient/version_info";
    // The sentence names the server by address and port, without scheme or path. The port is asked
    // of the running server, so the expected text is put together here.
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    {
        // With the variables cleared, a bundle set on the machine that runs the tests cannot
        // change the outcome.
        ScopedTrustEnvironment none;
        const auto error = failureOf(url);
        // An assertion that ends the test, since without an error there is no sentence to compare
        // below.
        ASSERT_TRUE(error) << "the system does not trust the test authority";
        // The advice covers two readings, a company's own authority and an intermediate that the
        // server left out. When the presented chain reaches its own root, as in the first case of
        // EachVerificationFailureHasItsOwnWords, the second reading is dropped.
        EXPECT_EQ(network_problem(error, "Odoo", url),
                  "The certificate of Odoo at " + host +
                      " is not trusted by this computer: it was issued by \"Larkspan Test Authority\", which this "
                      "computer cannot trace to an authority it trusts. When that is your company's authority, have "
                      "its certificate added to this computer's trusted certificates (the system's bundle, or a file "
                      "named by SSL_CERT_FILE). When it is an intermediate authority, the server leaves its "
                      "certificate out: the server's administrator has to send it along with the server's own (in "
                      "its certificate chain). (SSL certificate problem: unable to get local issuer certificate)");
    }
    struct Case {
        const char* variable;
        std::string value;
    };
    // Three of the variables name a bundle file, while SSL_CERT_DIR names a folder, so its case
    // gets the authority's folder.
    for (const Case& c : {Case{"SSL_CERT_FILE", OdooServerProcess::testAuthority()},
                          Case{"CURL_CA_BUNDLE", OdooServerProcess::testAuthority()},
                          Case{"REQUESTS_CA_BUNDLE", OdooServerProcess::testAuthority()},
                          Case{"SSL_CERT_DIR", OdooServerProcess::testAuthorityFolder()}}) {
        SCOPED_TRACE(c.variable);
        // Built and destroyed in each round, so a variable from one case cannot make the next one
        // pass.
        ScopedTrustEnvironment trusting({{c.variable, c.value}});
        EXPECT_EQ(failureOf(url), nullptr);
    }
    // The first file variable set wins; one naming nothing there is passed over for the next.
    {
        ScopedTrustEnvironment both(
            {{"SSL_CERT_FILE", "/nonexistent/bundle.pem"}, {"CURL_CA_BUNDLE", OdooServerProcess::testAuthority()}});
        EXPECT_EQ(trustedCertificates().file, OdooServerProcess::testAuthority());
        // The variable's name is reported with the file, which shows that the missing bundle was
        // passed over and not merely replaced by the same path from elsewhere.
        EXPECT_EQ(trustedCertificates().fileVariable, "CURL_CA_BUNDLE");
        // The request has to come to the same choice as trustedCertificates() did above.
        EXPECT_EQ(failureOf(url), nullptr);
    }
    // A file the caller names is trusted in place of what the variables say.
    {
        // This bundle exists, so it is not passed over like the missing one above; it simply does
        // not hold the test authority.
        ScopedTrustEnvironment elsewhere({{"SSL_CERT_FILE", OdooServerProcess::tlsCertificate()}});
        EXPECT_EQ(trustedCertificates(OdooServerProcess::testAuthority()).file, OdooServerProcess::testAuthority());
        // The request names no file of its own, so the variable's bundle applies and verification
        // fails. The argument in the line above affected that call alone.
        EXPECT_TRUE(failureOf(url)) << "a bundle without the authority";
    }
}

// A certificate that signed itself is said to be signed by itself, and what a server presented is
// read without trusting it, its chain's authority included.
TEST(TrustedCertificates, ASelfSignedCertificateIsSaidAsSuchAndThePresentedChainIsRead) {
    ScopedTrustEnvironment none;
    // The argument true gives a server whose certificate signed itself; the tagged constructor
    // further down gives one signed by the test authority.
    testing::WebTestServer selfSigned(true);
    const std::string url = selfSigned.baseUrl() + "/web/webclient/version_info";
    const auto error = failureOf(url);
    ASSERT_TRUE(error);
    const std::string sentence = network_problem(error, "Odoo", url);
    // Searching with rfind from position 0 can match only at the start, so this is a prefix test.
    // What follows the first sentence, such as the advice and the TLS library's own text, is left
    // open.
    EXPECT_EQ(sentence.rfind("The certificate of Odoo at 127.0.0.1:" + std::to_string(selfSigned.port()) +
                                 " is not trusted by this computer: it is signed by itself (\"127.0.0.1\"), not by an "
                                 "authority this computer trusts.",
                             0),
              0u)
        << sentence;
    // A certificate that was refused proves that the server was reached, so the words must not
    // blame a blocked connection.
    EXPECT_EQ(sentence.find("firewall"), std::string::npos) << sentence;

    testing::WebTestServer signedOne{testing::WebTestServer::SignedByTestAuthority{}};
    // The environment still trusts nothing extra here, so a result shows that the certificate is
    // read even though verification would refuse it.
    const auto presented = presentedCertificate(signedOne.baseUrl() + "/jsonrpc");
    // The lines below dereference the result, so the test stops here when nothing was read.
    ASSERT_TRUE(presented);
    EXPECT_EQ(commonName(presented->subject), "127.0.0.1");
    // The test authority signed the server's certificate directly, so the issuer and the authority
    // at the end of the chain are the same name. With an intermediate between them they would
    // differ.
    EXPECT_EQ(commonName(presented->issuer), "Larkspan Test Authority");
    EXPECT_EQ(commonName(presented->authority), "Larkspan Test Authority");
    EXPECT_FALSE(presented->selfSigned);
    // Nothing went over the connection that read it: the server logged no request.
    EXPECT_TRUE(signedOne.requests().empty());
}

// A distinguished name as each TLS library writes it: a value's commas, slashes, quotes and escapes
// are the value's own, never where it ends ("Example, Inc. Issuing CA" read '"Example').
TEST(TrustedCertificates, DistinguishedNamesAreReadInEachFormTheTlsLibrariesWrite) {
    struct Case {
        const char* form;
        std::string name, common;
    };
    // In the rows without escapes, the comma before "Inc." and the slash before "B Corp" begin no
    // new TYPE=value, so they stay in the value. Escaped bytes are put together as UTF-8: \C3\BC
    // becomes one ü, and \2C is a comma. The line feed \0A comes out as a space, which keeps the
    // name on one line.
    for (const Case& c : std::vector<Case>{
             {"OpenSSL's line, values quoted", R"(C = US, O = "Example, Inc.", CN = "Example, Inc. Issuing CA")",
              "Example, Inc. Issuing CA"},
             {"OpenSSL's line, quotes and bytes escaped", R"(O = X, CN = "a/b+c \"q\" M\C3\BCller")",
              "a/b+c \"q\" M\u00fcller"},
             {"RFC 2253, commas escaped", R"(CN=Example\, Inc. Issuing CA,O=Example\, Inc.,C=US)",
              "Example, Inc. Issuing CA"},
             {"RFC 4514, a comma in hex", R"(CN=Example\2C Inc.,O=X)", "Example, Inc."},
             {"the Windows TLS's quotes", R"(CN="Example, Inc. Issuing CA", O="Example, Inc.")",
              "Example, Inc. Issuing CA"},
             {"values of one level joined by +", "CN=Ops CA+OU=Ops,O=X", "Ops CA"},
             {"OpenSSL's slash form", "/C=US/O=Example, Inc./CN=Example, Inc. Issuing CA", "Example, Inc. Issuing CA"},
             {"a slash inside a slash-form value", "/O=A/B Corp/CN=A/B Issuing CA", "A/B Issuing CA"},
             {"a slash escaped in the slash form", R"(/O=X/CN=A\/B CA)", "A/B CA"},
             {"the attribute by its number", "O=X,2.5.4.3=Numbered CA", "Numbered CA"},
             {"a comma left unescaped", "O = Example, Inc., CN = Plain CA", "Plain CA"},
             {"a line break in the name", R"(CN = "two\0Alines")", "two lines"},
             {"no common name: the name whole", R"(O = "Example, Inc.")", R"(O = "Example, Inc.")"},
             {"no name at all", "garbage", "garbage"}}) {
        SCOPED_TRACE(c.form);
        // Without a common name, commonName gives its input back as it stands, so a sentence still
        // has something to quote.
        EXPECT_EQ(commonName(c.name), c.common) << c.name;
    }
    const auto attributes = nameAttributes(R"(C = US, O = "Example, Inc.", CN = Issuing CA)");
    // Three attributes, not four: the comma inside the quotes does not split. The quotes
    // themselves are dropped from the value, and the order of the text is kept. The size is
    // asserted because the lines below index into the result.
    ASSERT_EQ(attributes.size(), 3u);
    EXPECT_EQ(attributes[1].type, "O");
    EXPECT_EQ(attributes[1].value, "Example, Inc.");
    EXPECT_EQ(attributes[2].value, "Issuing CA");
}

// The words of each way a certificate fails verification, from the TLS library's text and what
// the server presented (OpenSSL's texts and the Windows TLS's).
TEST(TrustedCertificates, EachVerificationFailureHasItsOwnWords) {
    ScopedTrustEnvironment none;
    // No server is asked in this test. The errors are built by hand from a text, this URL and a
    // chain, so TLS texts of more than one library can be checked on one machine.
    const std::string url = "https://erp.example.com:8443/jsonrpc";
    // A chain of three: the root signs the issuing authority, which signs the leaf. The names
    // differ, so an expected sentence shows which certificate it speaks about.
    const std::string leaf = "O = Example, CN = erp.example.com", issuing = "O = Example, CN = Example Issuing CA",
                      root = "O = Example, CN = Example Root CA";
    // The server sent its chain whole, up to its root.
    const PresentedCertificate company{leaf, issuing, root, false,
                                       {{leaf, issuing, "sha256WithRSAEncryption", "rsaEncryption", 2048},
                                        {issuing, root, "sha256WithRSAEncryption", "rsaEncryption", 2048},
                                        {root, root, "sha256WithRSAEncryption", "rsaEncryption", 4096}}};
    // Its authority's key too weak, its authority's certificate signed with SHA-1.
    const PresentedCertificate weakAuthority{leaf, issuing, root, false,
                                             {{leaf, issuing, "sha256WithRSAEncryption", "rsaEncryption", 2048},
                                              {issuing, root, "sha1WithRSAEncryption", "rsaEncryption", 1024}}};
    // Only the names are given, without the list of certificates. The subject differs from the
    // host in the URL, and that subject is what the sentence quotes.
    const PresentedCertificate other{"CN=other.example.com", "CN=Example Root CA", "CN=Example Root CA", false};
    struct Case {
        const char* name;
        std::string text;
        // Empty when the server's certificate could not be read; the sentence then has to do
        // without an issuer's name.
        std::optional<PresentedCertificate> presented;
        std::string sentence;
    };
    const std::string of = "The certificate of Odoo at erp.example.com:8443";
    // Begins with a space because it is joined directly to "to" in the sentences below.
    const std::string place = " this computer's trusted certificates (the system's bundle, or a file named by SSL_CERT_FILE)";
    // Both weakness cases use the same chain, so the library's text decides which defect is named:
    // 1024 bits for the key, SHA-1 for the digest. Both values stand in the second entry, so the
    // authority quoted is the issuing one, not the root. In the first case it is the other way
    // round: the root is named, though the intermediate signed the leaf.
    for (const Case& c : {
             Case{"an authority nobody here trusts, read through the chain",
                  "SSL certificate problem: unable to get local issuer certificate", company,
                  of + " is not trusted by this computer: it was issued by \"Example Root CA\", an authority this "
                       "computer does not trust. When that is your company's authority, have its certificate added "
                       "to" + place + ". (SSL certificate problem: unable to get local issuer certificate)"},
             Case{"the Windows TLS's words, nothing read",
                  "schannel: SEC_E_UNTRUSTED_ROOT (0x80090325) - The certificate chain was issued by an authority "
                  "that is not trusted.",
                  std::nullopt,
                  of + " is not trusted by this computer: the authority that issued it is not one this computer "
                       "trusts. When that is your company's authority, have its certificate added to" + place +
                       ". (schannel: SEC_E_UNTRUSTED_ROOT (0x80090325) - The certificate chain was issued by an "
                       "authority that is not trusted.)"},
             Case{"another server's name",
                  "SSL: no alternative certificate subject name matches target host name 'erp.example.com'", other,
                  of + " is for another server: it was issued for \"other.example.com\". Connect with the address "
                       "its certificate names, or have the server given a certificate for erp.example.com. (SSL: no "
                       "alternative certificate subject name matches target host name 'erp.example.com')"},
             Case{"out of date", "SSL certificate problem: certificate has expired", company,
                  of + " is out of date (expired, or not valid yet): the server's administrator has to renew it. "
                       "(SSL certificate problem: certificate has expired)"},
             Case{"the authority's key too weak", "SSL certificate problem: CA certificate key too weak",
                  weakAuthority,
                  of + " is refused by this computer: the key of its authority \"Example Issuing CA\" is too weak "
                       "(an RSA key of 1024 bits). The server's administrator has to have its certificate issued by "
                       "an authority with a stronger key (RSA of 2048 bits or more, or an elliptic-curve key). (SSL "
                       "certificate problem: CA certificate key too weak)"},
             Case{"the authority's certificate signed with SHA-1",
                  "SSL certificate problem: CA signature digest algorithm too weak", weakAuthority,
                  of + " is refused by this computer: the certificate of its authority \"Example Issuing CA\" is "
                       "signed with sha1WithRSAEncryption, a digest too weak to be trusted. The server's administrator "
                       "has to have the server's certificate issued by an authority signed with SHA-256 or stronger. "
                       "(SSL certificate problem: CA signature digest algorithm too weak)"},
         }) {
        SCOPED_TRACE(c.name);
        // The error passes through both steps, certificateError and then network_problem, and is
        // compared whole, including the library's text in brackets at the end.
        EXPECT_EQ(network_problem(certificateError(c.text, url, c.presented), "Odoo", url), c.sentence);
    }
    // A TLS failure that is no verification keeps the handshake's words.
    const auto handshake = transferError(35, "OpenSSL: wrong version number", url, false, true, 0);
    // Again a prefix test: the opening words are fixed and the details after them are left open.
    EXPECT_EQ(network_problem(handshake, "Odoo", url).rfind("The secure connection to Odoo at erp.example.com:8443 "
                                                            "failed (certificate or TLS)",
                                                            0),
              0u);
}

}  // namespace
}  // namespace kestrova::web
