// The network sentence: its eight ordered rules over built error chains, and over real
// failures of the HTTP client where this machine can make them (a closed loopback port, a
// certificate nobody trusts, a server that stays silent, one that drops the connection).
// Certificates have trust_test.cpp.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <system_error>

#include "kestrova/web/errors.h"
#include "kestrova/web/http.h"
#include "kestrova/web/network_problem.h"
#include "loopback_port.h"
#include "request_failure.h"
#include "web_test_server.h"

namespace kestrova::web {
namespace {

// The proxy variables for one test; the earlier values come back afterwards.
class ScopedProxyEnvironment {
public:
    // All eight names are cleared before the test's values are set, because a proxy configured on
    // the machine under either spelling would change the sentences. An empty map therefore means
    // "no proxy at all".
    explicit ScopedProxyEnvironment(const std::map<std::string, std::string>& values) {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                                 "no_proxy", "NO_PROXY"}) {
            // The value is copied into a string before the variable is removed, as the pointer
            // from getenv may not outlive that. A variable that was not set gets no entry, which
            // keeps "absent" apart from "empty".
            if (const char* v = std::getenv(name)) saved_[name] = v;
            unsetenv(name);
        }
        for (const auto& [k, v] : values) setenv(k.c_str(), v.c_str(), 1);
    }
    // Clearing comes first again, so a variable the test set but the machine did not have is gone
    // afterwards. The list of names must stay the same as in the constructor: a name missing here
    // would carry a test's proxy into the next test.
    ~ScopedProxyEnvironment() {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                                 "no_proxy", "NO_PROXY"})
            unsetenv(name);
        for (const auto& [k, v] : saved_) setenv(k.c_str(), v.c_str(), 1);
    }

private:
    std::map<std::string, std::string> saved_;
};

// Builds the inner two links of a chain: a MaxRetryError whose cause is the given error. Callers
// wrap it in a request error, so the rules must look through two layers. The expected sentences
// quote the innermost text, such as "Bad gateway", and not "Max retries exceeded". Inner cannot be
// deduced from the argument and has to be named in the call.
template <class Inner>
std::exception_ptr retry(const std::string& text) {
    return std::make_exception_ptr(MaxRetryError("Max retries exceeded", std::make_exception_ptr(Inner(text))));
}

// The sentences show host and port of this address without scheme or path, and kAround repeats the
// host. Changing it means changing the expected texts as well.
const std::string kUrl = "http://odoo.example.com:8069/jsonrpc";
// Advice that is expected when the proxy comes from the computer's settings. It stands before the
// full stop of the sentence, so it has none of its own.
const std::string kAround =
    " or add odoo.example.com to the proxy exceptions of Windows (\"Do not use the proxy server for addresses "
    "beginning with\")";

TEST(NetworkProblem, TheRulesInTheirOrder) {
    // Without this, a proxy set on the machine would be blamed in the rows that name none.
    ScopedProxyEnvironment noProxy({});
    struct Case {
        const char* name;
        std::exception_ptr error;
        std::string sentence;
        // Rows that leave this out have no named proxy, no seconds and no hint. The others fill it
        // in that order: proxy, seconds, hint.
        NetworkProblemOptions options = {};
    };
    const ResponseInfo forbiddenViaProxy{403, {{"Via", "1.1 squid"}}, ""};
    // The kind of error chooses the rule and the inner text chooses within it: 407 and 403 in the
    // tunnel message give different advice, and "refused" separates a stopped server from a
    // network out of reach. Given 60 seconds, the time-out sentence states them and drops the
    // detail in brackets; without seconds it says "in time" and keeps it. A hint follows a colon
    // and ends the sentence without a full stop. The last row has no request error at all and is
    // recognised by its words.
    const std::vector<Case> cases{
        {"proxy does not answer", std::make_exception_ptr(ProxyError("proxy", kUrl, retry<NewConnectionError>("[Errno 111] actively refused"))),
         "The proxy 10.0.0.1:3128 could not reach Odoo at odoo.example.com:8069: the proxy does not answer. Start the "
         "proxy, or set the right one. ([Errno 111] actively refused)",
         {"10.0.0.1:3128"}},
        {"proxy asks for a login", std::make_exception_ptr(ProxyError("proxy", kUrl, retry<ProxyFailure>("Tunnel connection failed: 407 Proxy Authentication Required"))),
         "The proxy 10.0.0.1:3128 could not reach Odoo at odoo.example.com:8069: the proxy asks for a login, which is "
         "not supported. Use a proxy that does not. (Tunnel connection failed: 407 Proxy Authentication Required)",
         {"10.0.0.1:3128"}},
        {"proxy refuses", std::make_exception_ptr(ProxyError("proxy", kUrl, retry<ProxyFailure>("Tunnel connection failed: 403 Forbidden"))),
         "The proxy 10.0.0.1:3128 could not reach Odoo at odoo.example.com:8069: the proxy refuses it. Ask for it to be "
         "allowed. (Tunnel connection failed: 403 Forbidden)",
         {"10.0.0.1:3128"}},
        {"proxy otherwise", std::make_exception_ptr(ProxyError("proxy", kUrl, retry<ProxyFailure>("Bad gateway"))),
         "The proxy 10.0.0.1:3128 could not reach Odoo at odoo.example.com:8069: check the proxy address and that it "
         "lets this computer out. (Bad gateway)",
         {"10.0.0.1:3128"}},
        {"403 without proxy", std::make_exception_ptr(HTTPError("403 Client Error", kUrl, nullptr, forbiddenViaProxy)),
         "Odoo at odoo.example.com:8069 answered with an error (HTTP 403). Try again later."},
        {"403 through a named proxy", std::make_exception_ptr(HTTPError("403 Client Error", kUrl, nullptr, forbiddenViaProxy)),
         "The proxy 10.0.0.1:3128 could not reach Odoo at odoo.example.com:8069: the proxy refuses it (HTTP 403). Ask "
         "for it to be allowed.",
         {"10.0.0.1:3128"}},
        {"tls", std::make_exception_ptr(SSLError("tls", kUrl, retry<SSLFailure>("certificate verify failed"))),
         "The secure connection to Odoo at odoo.example.com:8069 failed (certificate or TLS): a firewall or proxy that "
         "inspects HTTPS can cause it. (certificate verify failed)"},
        {"time-out with seconds", std::make_exception_ptr(ConnectTimeout("slow", kUrl, retry<ConnectTimeoutError>("timed out"))),
         "Odoo at odoo.example.com:8069 did not answer within 60 seconds. Try again later.", {"", 60}},
        {"time-out", std::make_exception_ptr(ReadTimeout("Read timed out.", kUrl)),
         "Odoo at odoo.example.com:8069 did not answer in time. Try again later. (Read timed out.)"},
        {"name without proxy", std::make_exception_ptr(ConnectionError("name", kUrl, retry<NameResolutionError>("Failed to resolve"))),
         "Odoo at odoo.example.com:8069 cannot be found: this computer cannot resolve its name. It has no access to "
         "that network, or it reaches it only through a proxy."},
        {"name with a hint", std::make_exception_ptr(ConnectionError("name", kUrl, retry<NameResolutionError>("Failed to resolve"))),
         "Odoo at odoo.example.com:8069 cannot be found: this computer cannot resolve its name. It has no access to "
         "that network, or it reaches it only through a proxy: set the proxy in the options",
         {"", 0, "set the proxy in the options"}},
        {"name through a proxy", std::make_exception_ptr(ConnectionError("name", kUrl, retry<NameResolutionError>("Failed to resolve"))),
         "The name of the proxy 10.0.0.1:3128 or of Odoo at odoo.example.com:8069 cannot be resolved: check the proxy "
         "address. (Failed to resolve)",
         {"10.0.0.1:3128"}},
        {"refused", std::make_exception_ptr(ConnectionError("refused", kUrl, retry<NewConnectionError>("[WinError 10061] actively refused"))),
         "Odoo at odoo.example.com:8069 does not answer: the server is stopped, or the address or the port is wrong. "
         "([WinError 10061] actively refused)"},
        {"no route", std::make_exception_ptr(ConnectionError("unreachable", kUrl, retry<NewConnectionError>("Network is unreachable"))),
         "This computer cannot connect to Odoo at odoo.example.com:8069: no access to that network, or a firewall "
         "blocks it. (Network is unreachable)"},
        {"anything else", std::make_exception_ptr(std::runtime_error("boom")), "Odoo at odoo.example.com:8069 could not be used: boom"},
        {"words of a plain error", std::make_exception_ptr(std::runtime_error("getaddrinfo failed")),
         "Odoo at odoo.example.com:8069 cannot be found: this computer cannot resolve its name. It has no access to "
         "that network, or it reaches it only through a proxy."},
    };
    // The row's name is printed with a mismatch, and the loop goes on, so one run shows every row
    // that differs.
    for (const auto& c : cases) EXPECT_EQ(network_problem(c.error, "Odoo", kUrl, c.options), c.sentence) << c.name;
}

// The HTTP client's failures as it raises them, each told apart in the user's words with the
// address: a refused connection, one the server's side closed or reset during the call, a
// time-out and a network this computer cannot reach. A connection closed by the server read
// as no access to the network.
TEST(NetworkProblem, RefusedClosedTimedOutAndUnreachableAreToldApart) {
    ScopedProxyEnvironment noProxy({});
    // Ends in an open bracket: the rows below add the detail and the closing one.
    const std::string closed = "Odoo at odoo.example.com:8069 closed the connection during the call: the server stopped "
                               "or restarted, or a proxy or firewall on the way cut the connection. Try again later. (";
    // The first three values stand for what libcurl reports about a transfer, and "connected" for
    // whether the connection had been made by then.
    struct Case {
        const char* name;
        int code;
        const char* curlText;
        bool connected;
        std::string sentence;
    };
    // "Refused" and "unreachable" carry the same curl code and are told apart by the text alone.
    // The four closed connections go the other way: four different codes lead to one sentence,
    // with "Connection aborted." put before curl's text. The time-out row passes no seconds, so
    // the sentence says "in time" and the 30000 milliseconds appear just in the quoted detail.
    for (const Case& c : std::vector<Case>{
             {"refused", CURLE_COULDNT_CONNECT, "Failed to connect to odoo.example.com port 8069: Connection refused",
              false,
              "Odoo at odoo.example.com:8069 does not answer: the server is stopped, or the address or the port is "
              "wrong. (Failed to connect to odoo.example.com port 8069: Connection refused)"},
             {"reset by the server", CURLE_RECV_ERROR, "Recv failure: Connection reset by peer", true,
              closed + "Connection aborted. Recv failure: Connection reset by peer)"},
             {"closed before an answer", CURLE_GOT_NOTHING, "Empty reply from server", true,
              closed + "Connection aborted. Empty reply from server)"},
             {"closed during the answer", CURLE_PARTIAL_FILE, "transfer closed with 120 bytes remaining to read", true,
              closed + "Connection aborted. transfer closed with 120 bytes remaining to read)"},
             {"closed while sending", CURLE_SEND_ERROR, "Send failure: Broken pipe", true,
              closed + "Connection aborted. Send failure: Broken pipe)"},
             {"timed out", CURLE_OPERATION_TIMEDOUT, "Operation timed out after 30000 milliseconds with 0 bytes received",
              true,
              "Odoo at odoo.example.com:8069 did not answer in time. Try again later. (Read timed out. "
              "(http://odoo.example.com:8069/jsonrpc: Operation timed out after 30000 milliseconds with 0 bytes "
              "received))"},
             {"unreachable", CURLE_COULDNT_CONNECT, "Failed to connect to odoo.example.com port 8069: No route to host",
              false,
              "This computer cannot connect to Odoo at odoo.example.com:8069: no access to that network, or a "
              "firewall blocks it. (Failed to connect to odoo.example.com port 8069: No route to host)"}}) {
        // The error is built straight from code and text, so these cases need no server and give
        // the same result on any machine.
        const auto error = transferError(c.code, c.curlText, kUrl, false, c.connected, 0);
        EXPECT_EQ(network_problem(error, "Odoo", kUrl), c.sentence) << c.name;
    }
    // The words of another client (Windows' own) for a connection the server reset.
    EXPECT_EQ(network_problem(std::make_exception_ptr(ConnectionError(
                                  "aborted", kUrl,
                                  retry<ProtocolFailure>("ConnectionResetError(10054, 'An existing connection was "
                                                         "forcibly closed by the remote host')"))),
                              "Odoo", kUrl)
                  .rfind("Odoo at odoo.example.com:8069 closed the connection during the call: ", 0),
              0u);
}

TEST(NetworkProblem, TheProxyOfThisComputerIsNamedByHostAndPortWithTheWayAround) {
    // kUrl is an http address, so http_proxy is the variable that applies to it.
    ScopedProxyEnvironment proxy({{"http_proxy", "http://proxy.corp.example:3128"}, {"no_proxy", "localhost"}});
    const auto refused = std::make_exception_ptr(ProxyError("proxy", kUrl, retry<NewConnectionError>("Connection refused")));
    EXPECT_EQ(network_problem(refused, "Odoo", kUrl),
              "The proxy proxy.corp.example:3128 could not reach Odoo at odoo.example.com:8069: the proxy does not "
              "answer. Start the proxy, or set the right one" + kAround + ". (Connection refused)");
    // A status 407 is taken as the proxy's answer although the error is a plain HTTPError and not
    // a ProxyError. The brackets then hold that error's own message.
    const auto status407 = std::make_exception_ptr(HTTPError("407", kUrl, nullptr, ResponseInfo{407, {}, ""}));
    EXPECT_EQ(network_problem(status407, "Odoo", kUrl),
              "The proxy proxy.corp.example:3128 could not reach Odoo at odoo.example.com:8069: the proxy asks for a "
              "login, which is not supported. Use a proxy that does not" + kAround + ". (407)");
    // A host on the bypass list has no proxy.
    EXPECT_EQ(system_proxy("http://localhost:8069"), std::nullopt);
    // The setting comes back whole, with its scheme; shortening it to host and port is left to the
    // sentence.
    EXPECT_EQ(system_proxy(kUrl), "http://proxy.corp.example:3128");
}

TEST(NetworkProblem, TheChainIsFollowedThroughCausesAndContexts) {
    ScopedProxyEnvironment noProxy({});
    // An RPC error raised from an operating-system error raised from the client's connection error.
    std::exception_ptr wrapped;
    // Each throw stands in the handler of the one before, which links them. Seen from outside, the
    // chain is runtime_error, system_error, ConnectionError, MaxRetryError, NewConnectionError:
    // the first two links are standard nested exceptions, the rest are causes stored in the web
    // errors. The search has to follow both kinds.
    try {
        try {
            try {
                throw ConnectionError("refused", "http://erp.example:8069/jsonrpc", retry<NewConnectionError>("Connection refused"));
            } catch (...) {
                std::throw_with_nested(std::system_error(std::make_error_code(std::errc::connection_refused)));
            }
        } catch (...) {
            std::throw_with_nested(std::runtime_error("the call failed"));
        }
    } catch (...) {
        // Keeps the outermost error alive after the handler ends. The check below passes "odoo" in
        // lower case and another address, so it also covers the capital letter at the start of the
        // sentence.
        wrapped = std::current_exception();
    }
    // The request's own URL wins over the argument.
    EXPECT_EQ(network_problem(wrapped, "odoo", "http://other:1"),
              "Odoo at erp.example:8069 does not answer: the server is stopped, or the address or the port is wrong. "
              "(Connection refused)");
    // An explicit cause counts before anything else.
    const WebError outer("outer", std::make_exception_ptr(ReadTimeout("Read timed out.", "")));
    // The outer error is no request error itself; the time-out is found through its cause.
    EXPECT_NE(requests_error(outer), nullptr);
    // An empty name and an empty address leave their places in the sentence blank, hence the
    // leading space and the two spaces after "at".
    EXPECT_EQ(network_problem(outer, "", ""), " at  did not answer in time. Try again later. (Read timed out.)");
    const std::runtime_error plain("no chain");
    // A chain without a request error gives a null pointer, which callers must check before using
    // the result.
    EXPECT_EQ(requests_error(plain), nullptr);
    // An error without a cause is its own root. The pointer is compared by address, so it refers
    // to the caller's object, not to a copy, and is valid no longer than that object.
    EXPECT_EQ(root_cause(plain), &plain);
}

TEST(NetworkProblem, HostsAsTheSentencesNameThem) {
    // An address without a scheme is accepted too, with the port kept.
    EXPECT_EQ(_host("odoo.example.com:8069"), "odoo.example.com:8069");
    // Login, scheme and path are dropped, so a password in the address does not get into a
    // sentence. The host is put in lower case, and port 0 counts as no port.
    EXPECT_EQ(_host("https://User:pw@ODOO.example.com:0/web"), "odoo.example.com");
    // The brackets of an IPv6 address are dropped, so host and port run together with a colon.
    EXPECT_EQ(_host("http://[::1]:8069/x"), "::1:8069");
    // With no host to find, the text comes back unchanged.
    EXPECT_EQ(_host("http:///only/a/path"), "http:///only/a/path");
    EXPECT_EQ(_host(""), "");
    // Three malformed addresses throw instead of giving a name: a port that is not a number, one
    // above 65535, and a bracket that is never closed.
    EXPECT_THROW(_host("http://odoo:port/"), std::invalid_argument);
    EXPECT_THROW(_host("http://odoo:70000/"), std::invalid_argument);
    EXPECT_THROW(_host("http://[::1/"), std::invalid_argument);
    EXPECT_EQ(_proxy_name("http://proxy:3128"), "proxy:3128");
    EXPECT_EQ(_proxy_name("proxy:3128"), "proxy:3128");
    EXPECT_EQ(_capital("odoo"), "Odoo");
    // In UTF-8 this letter takes two bytes, so changing the first byte on its own would not
    // produce the capital.
    EXPECT_EQ(_capital("élan"), "Élan");
    EXPECT_EQ(_capital(""), "");
}

// ---- real failures of the HTTP client --------------------------------------------------------

using testing::failureOf;

TEST(NetworkProblemOverRealFailures, AClosedPortATrustedNobodyCertificateASilentServerAndADroppedConnection) {
    // The servers of this test run on the loopback address, and the exception list keeps the
    // client from looking for a proxy there.
    ScopedProxyEnvironment noProxy(std::map<std::string, std::string>{{"no_proxy", "127.0.0.1,localhost"}});
    Request closed;
    // The port was free a moment ago and nobody listens on it, so the system refuses the
    // connection at once and no time-out is needed.
    closed.url = "http://127.0.0.1:" + std::to_string(kestrova::testing::freeLoopbackPort()) + "/jsonrpc";
    auto error = failureOf(closed);
    // A null pointer means that the request succeeded. Stopping here keeps the following lines
    // from describing an error that does not exist.
    ASSERT_TRUE(error);
    const std::string refused = network_problem(error, "Odoo", closed.url);
    // The sentence is checked in pieces, because the port changes from run to run and the wording
    // around "Connection refused" is libcurl's.
    EXPECT_EQ(refused.rfind("Odoo at 127.0.0.1:", 0), 0u) << refused;
    EXPECT_NE(refused.find("does not answer: the server is stopped, or the address or the port is wrong. ("),
              std::string::npos)
        << refused;
    EXPECT_NE(refused.find("Connection refused"), std::string::npos) << refused;

    kestrova::testing::WebTestServer tls(true);
    Request secure;
    secure.url = tls.baseUrl() + "/web/login";
    error = failureOf(secure);
    ASSERT_TRUE(error);
    // A certificate nobody trusts is said as such, not put down to a firewall.
    const std::string untrusted = network_problem(error, "Odoo", secure.url);
    // This sentence starts differently from the general TLS one in the table, which speaks of a
    // failed secure connection.
    EXPECT_EQ(untrusted.rfind("The certificate of Odoo at 127.0.0.1:", 0), 0u) << untrusted;
    EXPECT_NE(untrusted.find(" is not trusted by this computer: "), std::string::npos) << untrusted;
    // Trusting the server's own certificate lets the same request through.
    secure.caFile = kestrova::testing::WebTestServer::tlsCertificate();
    // Nothing but the trusted certificate file has changed since the failure, so success here
    // shows that trust was the sole obstacle.
    EXPECT_EQ(failureOf(secure), nullptr);

    kestrova::testing::WebTestServer plain;
    // The server holds its answer back for 3 seconds, while the request below gives up after 1.0,
    // so the time-out comes first and the test does not wait for the answer.
    plain.addRule({{"match", {{"path", "/web/login"}}}, {"seconds", 3}});
    Request slow;
    slow.url = plain.baseUrl() + "/web/login";
    slow.timeouts = Timeouts{5.0, 1.0};
    error = failureOf(slow);
    ASSERT_TRUE(error);
    // The 1 in the options is used for the wording and does not set the limit; it has to agree
    // with the time-out of the request above. The sentence says "1 seconds", with no singular
    // form.
    EXPECT_EQ(network_problem(error, "Odoo", slow.url, {"", 1}),
              "Odoo at 127.0.0.1:" + std::to_string(plain.port()) + " did not answer within 1 seconds. Try again later.");

    // A server that closes the connection without an answer (as one that dies mid-call does).
    plain.addRule({{"match", {{"path", "/web/content"}}}, {"action", "drop"}});
    Request dropped;
    dropped.url = plain.baseUrl() + "/web/content";
    error = failureOf(dropped);
    ASSERT_TRUE(error);
    const std::string cut = network_problem(error, "Odoo", dropped.url);
    // The port is known from the server, so the beginning can be compared in full. The detail
    // after the colon is left open, as it depends on how libcurl reports the cut.
    EXPECT_EQ(cut.rfind("Odoo at 127.0.0.1:" + std::to_string(plain.port()) + " closed the connection during the call: ", 0),
              0u)
        << cut;
}

}  // namespace
}  // namespace kestrova::web
