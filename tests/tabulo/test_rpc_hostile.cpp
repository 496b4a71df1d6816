// Servers that misbehave on purpose: every call ends with a typed error within its deadline
// and a bounded memory, whatever the server sends; a call is sent at most once; threads that
// share a connection, or call while it logs in again, never race.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <zlib.h>

#include "hostile_http_server.h"
#include "rpc_test_fixture.h"
#include "tabulo/rpc/errors.h"
#include "tabulo/rpc/http_session.h"
#include "tabulo/rpc/json_rpc/json_rpc.h"
#include "tabulo/rpc/xml_rpc/xml_rpc.h"

namespace tabulo::rpc::testing {
namespace {

using common::Value;
using json_rpc::JsonRpcConnection;

constexpr size_t kTestAnswerLimit = size_t(1) << 20;

// A JSON-RPC transport to the hostile server, with short time-outs and a 1 MB answer limit.
std::unique_ptr<JsonRpcConnection> jsonTo(const HostileHttpServer& server, double timeout = 2) {
    HttpOptions options;
    options.maxAnswerBytes = kTestAnswerLimit;
    return std::make_unique<JsonRpcConnection>("admin", "pw", "db", server.port(), "http", "127.0.0.1", false,
                                               Timeouts{timeout, timeout, timeout}, options);
}

// The error one "version" call over JSON-RPC ends with, and how long it took.
struct Ending {
    std::string kind;
    std::string text;
    SocketError::Reason reason = SocketError::Reason::Other;
    double seconds = 0;
};

Ending jsonCallEnding(const HostileHttpServer& server, double timeout = 2) {
    auto transport = jsonTo(server, timeout);
    const auto start = std::chrono::steady_clock::now();
    Ending ending;
    try {
        transport->_call("common", "version", Value::array(), timeout);
        ending.kind = "none";
    } catch (const SocketError& e) {
        ending = {"SocketError", e.what(), e.reason()};
    } catch (const std::exception& e) {
        ending = {errorKind(e), e.what()};
    }
    ending.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ending;
}

std::string gzipBomb() {
    std::ifstream in(std::string(LARKSPAN_FIXTURES_DIR) + "/tabulo/rpc/zeros_20mb.json.gz", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(HostileServer, EveryBadAnswerEndsInATypedErrorThatNamesItsCause) {
    using R = SocketError::Reason;
    struct Case {
        const char* name;
        std::string answer;
        R reason;
        std::string says;
    };
    std::string deep;
    for (int i = 0; i < 20000; ++i) deep += "[";
    for (int i = 0; i < 20000; ++i) deep += "]";
    const std::string big(2 * kTestAnswerLimit, ' ');
    const Case cases[] = {
        {"number out of range", HostileHttpServer::answer(200, "application/json", R"({"result": 1e999})"),
         R::NotJson, "a number is out of range"},
        {"deep nesting", HostileHttpServer::answer(200, "application/json", "{\"result\": " + deep + "}"), R::NotJson,
         "deeper than 1000 levels"},
        {"invalid UTF-8", HostileHttpServer::answer(200, "application/json", "{\"result\": \"\xc3\x28\"}"),
         R::NotJson, "not valid UTF-8 text (HTTP 200 OK)"},
        {"a portal's page", HostileHttpServer::answer(200, "text/html", "<html>Sign in</html>"), R::NotJson,
         "The answer is not JSON (HTTP 200 OK, text/html)"},
        {"a redirect elsewhere",
         HostileHttpServer::answer(302, "text/html", "", "Location: https://elsewhere.example/jsonrpc\r\n"),
         R::HttpStatus, "(HTTP 302 Found) to https://elsewhere.example/jsonrpc; the redirect was not followed"},
        {"an answer too large", HostileHttpServer::answer(200, "application/json", "[" + big + "]"), R::TooLarge,
         "larger than the limit of 1048576 bytes"},
        {"a gzip bomb",
         HostileHttpServer::answer(200, "application/json", gzipBomb(), "Content-Encoding: gzip\r\n"),
         R::TooLarge, "larger than the limit"},
    };
    for (const auto& c : cases) {
        HostileHttpServer server(c.answer);
        const Ending ending = jsonCallEnding(server);
        EXPECT_EQ(ending.kind, "SocketError") << c.name << ": " << ending.text;
        EXPECT_EQ(ending.reason, c.reason) << c.name << ": " << ending.text;
        EXPECT_NE(ending.text.find(c.says), std::string::npos) << c.name << ": " << ending.text;
    }
}

TEST(HostileServer, ADrippingServerIsCutOffAtTheCallsDeadline) {
    // One byte every 300 ms never lets the 1 s wait for data run out; the deadline (five times
    // the time-out) ends the call all the same.
    HostileHttpServer server(HostileHttpServer::Script{
        HostileHttpServer::answer(200, "application/json", R"({"result": ")" + std::string(1000, 'x') + "\"}"),
        std::chrono::milliseconds(300)});
    const Ending ending = jsonCallEnding(server, 1);
    EXPECT_EQ(ending.reason, SocketError::Reason::Timeout) << ending.text;
    EXPECT_NE(ending.text.find("took longer than 5 seconds in all"), std::string::npos) << ending.text;
    EXPECT_LT(ending.seconds, 8.0);
}

TEST(HostileServer, XmlRpcAnswersThatWouldBeMisreadAreErrors) {
    const std::string head = "<?xml version='1.0'?><methodResponse><params><param>";
    const std::string tail = "</param></params></methodResponse>";
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "<value><array><data>";
    const std::pair<std::string, std::string> cases[] = {
        {head + "<value><string>a&xxe;b</string></value>" + tail, "&xxe;"},
        {head + "<value><base64>@@@@</base64></value>" + tail, "bad base64"},
        {head + deep, "deeper than 1000 levels"},
    };
    for (const auto& [body, says] : cases) {
        HostileHttpServer server(HostileHttpServer::answer(200, "text/xml", body));
        auto transport = std::make_shared<xml_rpc::TimeoutTransport>(false, HttpOptions{});
        transport->set_timeout(2);
        xml_rpc::ServerProxy proxy(server.url("/xmlrpc/2/common"), transport, true);
        try {
            proxy.call("version");
            ADD_FAILURE() << "read: " << says;
        } catch (const ResponseError& e) {
            EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
        }
    }
}

// A proxy's transport holds one connection per host, made with the time-out in force when it
// was made: a later set_timeout reaches only the connections made after it, and a connection to
// another host replaces the held one.
TEST(HostileServer, AnXmlRpcConnectionKeepsTheTimeOutItWasMadeWith) {
    const std::string xml = "<?xml version='1.0'?><methodResponse><params><param><value><int>1</int></value>"
                            "</param></params></methodResponse>";
    HostileHttpServer server(
        HostileHttpServer::Script{HostileHttpServer::answer(200, "text/xml", xml), std::chrono::milliseconds(700)});
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    auto timedOutWithin = [&](xml_rpc::TimeoutTransport& transport) {
        xml_rpc::ServerProxy proxy(server.url("/xmlrpc/2/common"), std::shared_ptr<xml_rpc::TimeoutTransport>(
                                                                       &transport, [](xml_rpc::TimeoutTransport*) {}),
                                   true);
        const auto started = std::chrono::steady_clock::now();
        try {
            proxy.call("version");
            ADD_FAILURE() << "a dripping answer was read";
        } catch (const SocketError& e) {
            EXPECT_EQ(e.reason(), SocketError::Reason::Timeout) << e.what();
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    {
        xml_rpc::TimeoutTransport transport(false, HttpOptions{});
        transport.set_timeout(0.3);
        HttpSession& connection = transport.make_connection(host);
        EXPECT_EQ(&transport.make_connection(host), &connection);
        EXPECT_TRUE(transport.holdsConnection());
        transport.set_timeout(30);
        EXPECT_LT(timedOutWithin(transport), 1.5);  // the held connection's 0.3 s, not 30 s
    }
    {
        xml_rpc::TimeoutTransport transport(false, HttpOptions{});
        transport.set_timeout(30);
        transport.make_connection(host);
        transport.make_connection("127.0.0.1:1");  // another host: the first connection goes
        transport.set_timeout(0.3);
        EXPECT_LT(timedOutWithin(transport), 1.5);  // a new connection to the server, made with 0.3 s
    }
}

// The answer is decoded as it arrives: a body cut short (the connection closes before the
// announced length) is the connection's failure, never what the decoder makes of the part that
// came, and an answer past the size limit is refused the same for both transports.
TEST(HostileServer, AnAnswerCutShortOrTooLargeIsTheConnectionsFailureForBothTransports) {
    using R = SocketError::Reason;
    const std::string json = R"({"jsonrpc": "2.0", "id": 1, "result": [{"id": 1, "name": "Bracket"}, {"id": 2)";
    const std::string xml =
        "<?xml version='1.0'?>\n<methodResponse>\n<params>\n<param>\n<value><array><data>\n<value><int>1</int>"
        "</value>\n<value><string>open";
    // The announced length runs past the bytes sent; the server then closes the connection.
    auto cutShort = [](const std::string& type, const std::string& body) {
        const std::string whole = HostileHttpServer::answer(200, type, body + std::string(200, ' '));
        return whole.substr(0, whole.size() - 200);
    };
    const std::string big(2 * kTestAnswerLimit, ' ');
    struct Case {
        const char* name;
        bool xmlRpc;
        std::string answer;
        R reason;
    };
    const Case cases[] = {
        {"JSON cut short", false, cutShort("application/json", json), R::Connect},
        {"XML-RPC cut short", true, cutShort("text/xml", xml), R::Connect},
        {"JSON too large", false, HostileHttpServer::answer(200, "application/json", "[" + big + "1]"), R::TooLarge},
        {"XML-RPC too large", true,
         HostileHttpServer::answer(200, "text/xml", xml + big + "</string></value></data></array></value>"),
         R::TooLarge},
    };
    for (const auto& c : cases) {
        HostileHttpServer server(c.answer);
        Ending ending;
        if (!c.xmlRpc) {
            ending = jsonCallEnding(server);
        } else {
            HttpOptions options;
            options.maxAnswerBytes = kTestAnswerLimit;
            auto transport = std::make_shared<xml_rpc::TimeoutTransport>(false, options);
            transport->set_timeout(2);
            xml_rpc::ServerProxy proxy(server.url("/xmlrpc/2/object"), transport, true);
            try {
                proxy.call("version");
                ending.kind = "none";
            } catch (const SocketError& e) {
                ending = {"SocketError", e.what(), e.reason()};
            } catch (const std::exception& e) {
                ending = {errorKind(e), e.what()};
            }
        }
        EXPECT_EQ(ending.kind, "SocketError") << c.name << ": " << ending.text;
        EXPECT_EQ(ending.reason, c.reason) << c.name << ": " << ending.text;
    }
}

// The bytes of `text` in gzip's format, as a server compresses an answer.
std::string gzipped(const std::string& text) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A server that sends a large answer at once fills the connection faster than a reader decodes
// it: the session takes in one round of it each time the reader asks for more, never the
// megabytes waiting on the connection, and hands over every byte in order. A compressed answer
// comes whole all the same, within the answer's size limit.
TEST(HostileServer, AnAnswerSentAtOnceIsTakenInNoFasterThanTheReaderAsks) {
    std::string body = "[";
    for (int i = 0; body.size() < (size_t(4) << 20); ++i)
        body += (i ? ", " : "") + std::string("{\"id\": ") + std::to_string(i) + ", \"name\": \"Part " +
                std::to_string(i * 7919 % 100003) + "\"}";
    body += "]";
    struct Case {
        const char* name;
        std::string answer;
        bool paced;
    };
    const Case cases[] = {
        {"plain", HostileHttpServer::answer(200, "application/json", body), true},
        {"gzip", HostileHttpServer::answer(200, "application/json", gzipped(body), "Content-Encoding: gzip\r\n"),
         false},
    };
    for (const auto& c : cases) {
        HostileHttpServer server(c.answer);
        HttpSession session;
        HttpRequest request;
        request.url = server.url("/jsonrpc");
        request.body = "{}";
        std::string received;
        size_t largest = 0;
        const HttpResponse head = session.post(request, [&](const HttpResponse&, BodyStream& stream) {
            // Let the server fill the connection before the first read, as a slow reader would.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            do {
                largest = std::max(largest, stream.window().size());
                received += stream.window();
                stream.window().clear();
            } while (stream.more());
        });
        EXPECT_EQ(head.status, 200) << c.name;
        EXPECT_TRUE(received == body) << c.name << ": " << received.size() << " bytes of " << body.size();
        if (c.paced) {
            EXPECT_LE(largest, 2 * kStreamRoundBytes) << c.name;
        }
    }
}

// A server that closed the kept connection while the session was idle (it was restarted, or
// its keep-alive ran out) is left behind: the next request goes out on a new connection.
TEST(HostileServer, ARequestAfterTheServerClosedTheKeptConnectionGoesOutOnANewOne) {
    HostileHttpServer server(HostileHttpServer::answer(200, "application/json", R"({"result": 1})"));
    HttpSession session;
    HttpRequest request;
    request.url = server.url("/jsonrpc");
    request.body = "{}";
    EXPECT_EQ(session.post(request).status, 200);
    // The server closes each connection once it answered; let its close reach us.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    HttpResponse again;
    EXPECT_NO_THROW(again = session.post(request));
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(server.requestCount(), 2);
}

class HostileOdooTest : public RpcServerTest {};

TEST_F(HostileOdooTest, AVersionThatIsNoNumberFailsTheLoginWithItsReason) {
    for (const auto& type : plainTypes())
        for (const char* serie : {"1e10", "nan", "inf", "-inf"}) {
            server().configure({{"version_info", {{"server_serie", serie}}}});
            RpcConnection connection;
            EXPECT_FALSE(connection.loginWithUser(values(type))) << type << " " << serie;
            EXPECT_EQ(connection.serverVersion(), 8) << type << " " << serie;
            ASSERT_TRUE(connection.lastLoginError()) << type << " " << serie;
            try {
                std::rethrow_exception(connection.lastLoginError());
            } catch (const OdooRpcError& e) {
                EXPECT_NE(std::string(e.what()).find("' is not a version number"), std::string::npos) << e.what();
            }
        }
}

// Read with the user (web_read, from Odoo 17 on) or apart (the search of the companies, where the
// server refuses the first way), a company without id is said and the login still passes.
TEST_F(HostileOdooTest, ACompanyWithoutIdIsAWarningNotAFailedLogin) {
    const Value withTheUser = Value{{"match", {{"model", "res.users"}, {"model_method", "web_read"}}},
                                    {"action", "result"},
                                    {"result", Value::array({Value{{"id", 2},
                                                                   {"company_id", {{"id", 1}, {"display_name", "Acme"}}},
                                                                   {"company_ids", Value::array({Value{{"name", "No id"}}})}}})}};
    const Value refused = Value{{"match", {{"model", "res.users"}, {"model_method", "web_read"}}}, {"action", "fault"},
                                {"kind", "access_error"}, {"message", "No web_read for you"}};
    const Value apart = Value{{"match", {{"model", "res.company"}, {"model_method", "search_read"}}},
                              {"action", "result"},
                              {"result", Value::array({Value{{"name", "No id"}}})}};
    struct Case {
        const char* road;
        std::vector<Value> rules;
        const char* said;
    };
    const Case cases[] = {{"with the user", {withTheUser}, "res.users.web_read"},
                          {"apart", {refused, apart}, "res.company.search_read"}};
    for (const auto& c : cases)
        for (const auto& type : plainTypes()) {
            for (const auto& rule : c.rules) server().addRule(rule);
            auto connection = loggedIn(type);
            EXPECT_TRUE(connection->userCompanies().empty()) << c.road << " " << type;
            EXPECT_FALSE(logLinesWith(std::string("Unable to get user companies: ") + c.said +
                                      ": A company the server answered has no 'id'")
                             .empty())
                << c.road << " " << type;
            server().reset();
        }
}

TEST_F(HostileOdooTest, ACallIsSentAtMostOnceWhenItsKeptConnectionDies) {
    for (const auto& type : plainTypes()) {
        auto connection = loggedIn(type);
        connection->searchCount("res.partner", Value::array());  // the connection is kept alive now
        server().clearLog();
        server().addRule({{"match", {{"model_method", "create"}}}, {"action", "drop"}, {"times", 1}});
        EXPECT_THROW(connection->create("res.partner", Value{{"name", "Once"}}), OdooConnectionError) << type;
        EXPECT_EQ(server().modelCalls("create").size(), 1u) << type;
        // The next call makes a new connection and goes through.
        EXPECT_NO_THROW(connection->searchCount("res.partner", Value::array())) << type;
        server().reset();
    }
}

TEST_F(HostileOdooTest, ThreadsSharingAnXmlRpcConnectionTakeTurns) {
    auto connection = loggedIn("xmlrpc");
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                try {
                    if (connection->read("res.partner", Value::array({"name"}), 11).size() != 1) ++failures;
                } catch (const std::exception&) {
                    ++failures;
                }
            }
        });
    for (auto& w : workers) w.join();
    EXPECT_EQ(failures, 0);
}

TEST_F(HostileOdooTest, CallsDuringANewLoginWaitForItOrSayNotLoggedIn) {
    for (const auto& type : plainTypes()) {
        auto connection = loggedIn(type);
        std::atomic<bool> done{false};
        std::atomic<int> answered{0}, unexpected{0};
        std::vector<std::thread> workers;
        for (int w = 0; w < 4; ++w)
            workers.emplace_back([&] {
                while (!done) {
                    try {
                        connection->searchCount("res.partner", Value::array());
                        ++answered;
                    } catch (const OdooConnectionError& e) {
                        if (std::string(e.what()).find("Not logged in") == std::string::npos) ++unexpected;
                    } catch (const std::exception&) {
                        ++unexpected;
                    }
                }
            });
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(connection->loginWithUser(values(type)));
        done = true;
        for (auto& w : workers) w.join();
        EXPECT_EQ(unexpected, 0) << type;
        EXPECT_GT(answered, 0) << type;
    }
}

TEST_F(HostileOdooTest, WebRequestsSendARawBodyWithItsContentType) {
    auto connection = loggedIn("jsonrpc");
    const HttpResponse echoed =
        connection->http_post("/__echo", {}, {}, {{"Content-Type", "text/plain"}},
                              HttpData::raw(R"({"a": 1})", "application/json"));
    const Value answer = Value::parse(echoed.body);
    EXPECT_EQ(answer["content_type"], "application/json");
    EXPECT_EQ(answer["length"], 8);
    const Value form = Value::parse(connection->http_get("/__echo", {}, {}, {{"a", "1"}, {"b", "2"}}).body);
    EXPECT_EQ(form["content_type"], "application/x-www-form-urlencoded");
    EXPECT_EQ(form["length"], 7);
}

}  // namespace
}  // namespace tabulo::rpc::testing
