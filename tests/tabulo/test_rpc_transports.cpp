// The two transports against the test server: addresses, login, version, database list, the
// JSON-RPC envelope and its failures, per-thread sessions, and TLS for the secure types.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <thread>

#include "rpc_test_fixture.h"
#include "tabulo/rpc/errors.h"
#include "tabulo/rpc/json_rpc/json_rpc.h"
#include "tabulo/rpc/xml_rpc/xml_rpc.h"

namespace tabulo::rpc::testing {
namespace {

using common::Value;
using json_rpc::JsonRpcConnection;
using json_rpc::JsonRpcFault;
using xml_rpc::XmlRpcConnection;

// The two factories take the same values and differ in the transport they build. Each call gives a
// new transport that is not logged in, with its own request counter and sessions; the false after
// the host makes it a plain one.
class RpcTransportTest : public RpcServerTest {
protected:
    static std::unique_ptr<JsonRpcConnection> json(const std::string& password = kAdminPassword) {
        return std::make_unique<JsonRpcConnection>("admin", password, "larkspan", server().port(), "http",
                                                   "127.0.0.1", false, Timeouts{5, 2, 5});
    }
    static std::unique_ptr<XmlRpcConnection> xml(const std::string& password = kAdminPassword) {
        return std::make_unique<XmlRpcConnection>("admin", password, "larkspan", server().port(), "http",
                                                  "127.0.0.1", false, Timeouts{5, 2, 5});
    }
};

// A port nothing listens on: a server's, after it stopped.
int closedPort() {
    // The port is read into the return value before probe is destroyed, and its destructor stops
    // the server. The caller therefore gets a number that was in use a moment ago and is now
    // refused.
    RpcTestServer probe;
    return probe.port();
}

// Signal 0 delivers nothing and only asks whether the process exists, so it can be used on the
// server without disturbing it.
TEST(RpcTestServerHelper, StopsItsServerWithTheTest) {
    pid_t pid = 0;
    {
        RpcTestServer probe;
        pid = probe.pid();
        EXPECT_EQ(kill(pid, 0), 0);
        EXPECT_EQ(probe.control("log")["requests"], Value::array());
    }
    // ESRCH needs the process to be both ended and waited for: a child that has exited but has not
    // been reaped still answers 0 to this call. So the destructor must collect its child as well
    // as stop it.
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(RpcTransportAddresses, FollowTheConnectionValues) {
    // The port may be left out, given as text or given as a number. All three lead to 8069 here,
    // and without a scheme the address is plain http.
    const JsonRpcConnection a("u", "p", "db"), b("u", "p", "db", "8069"), tls("u", "p", "db", 8069, "https");
    EXPECT_EQ(a.urlCommon(), "http://127.0.0.1:8069/jsonrpc");
    EXPECT_EQ(b.urlCommon(), a.urlCommon());
    EXPECT_EQ(tls.urlCommon(), "https://127.0.0.1:8069/jsonrpc");
    // JSON-RPC has one address for everything, since the service is named in the body of the
    // request. XML-RPC, checked next, has a path for each service.
    for (const std::string& url : {a.urlNoLogin(), a.urlListDB(), a.urlYesLogin()}) EXPECT_EQ(url, a.urlCommon());

    const auto x = std::make_unique<XmlRpcConnection>("u", "p", "db", "8069");
    // The common address ends in a slash because it is the base the service names are added to:
    // "common", "db" and "object". Only the version address lies under /xmlrpc/2.
    EXPECT_EQ(x->urlCommon(), "http://127.0.0.1:8069/xmlrpc/");
    EXPECT_EQ(x->urlNoLogin(), "http://127.0.0.1:8069/xmlrpc/common");
    EXPECT_EQ(x->urlListDB(), "http://127.0.0.1:8069/xmlrpc/db");
    EXPECT_EQ(x->urlYesLogin(), "http://127.0.0.1:8069/xmlrpc/object");
    EXPECT_EQ(x->urlVersion(), "http://127.0.0.1:8069/xmlrpc/2/common");

    // A secure transport never writes a plain address, whatever scheme it was given.
    const JsonRpcConnection secureJson("u", "p", "db", 8069, "http", "127.0.0.1", true);
    const XmlRpcConnection secureXml("u", "p", "db", 8069, "http", "127.0.0.1", true);
    EXPECT_EQ(secureJson.urlCommon(), "https://127.0.0.1:8069/jsonrpc");
    EXPECT_EQ(secureXml.urlYesLogin(), "https://127.0.0.1:8069/xmlrpc/object");
}

// A login is two requests, so each transport uses ids 1 and 2. A counter shared between transports
// would give 1, 2, 3, 4 instead.
TEST_F(RpcTransportTest, JsonRequestIdsCountPerTransport) {
    auto first = json();
    auto second = json();
    ASSERT_TRUE(first->loginWithUser());
    ASSERT_TRUE(second->loginWithUser());
    std::vector<Value> ids;
    for (const auto& r : server().requests()) ids.push_back(r["rpc_id"]);
    // login and version of the first transport, then of the second.
    EXPECT_EQ(ids, (std::vector<Value>{1, 2, 1, 2}));
}

TEST_F(RpcTransportTest, LoginReadsTheVersionOfEachSupportedServer) {
    for (int version : {18, 19, 20}) {
        // The version is set before the transports are made, since each of them reads it once
        // while logging in.
        server().setVersion(version);
        auto j = json();
        auto x = xml();
        ASSERT_TRUE(j->loginWithUser());
        ASSERT_TRUE(x->loginWithUser());
        EXPECT_EQ(j->serverVersion.load(), version);
        EXPECT_EQ(x->serverVersion.load(), version);
        EXPECT_EQ(j->userId, 2);
        EXPECT_EQ(x->userId, 2);
    }
    // The XML-RPC version is read from the second interface's common service.
    bool versionOnSecondInterface = false;
    for (const auto& r : server().requests())
        if (r["protocol"] == "xmlrpc" && r["method"] == "version")
            versionOnSecondInterface = r["path"] == "/xmlrpc/2/common";
    EXPECT_TRUE(versionOnSecondInterface);
    const auto lines = logLinesWith("Successfull connection to Odoo with user 'admin' and database 'larkspan'");
    // Three versions times two transports, one line for each login. The text searched for has to
    // match the logged one letter for letter, its spelling included.
    EXPECT_EQ(lines.size(), 6u);
}

TEST_F(RpcTransportTest, RefusedCredentialsAnswerFalseQuietly) {
    auto j = json("wrong");
    auto x = xml("wrong");
    EXPECT_FALSE(j->loginWithUser());
    EXPECT_FALSE(x->loginWithUser());
    EXPECT_FALSE(j->loggedIn());
    EXPECT_FALSE(x->loggedIn());
    // This tells a refusal from a failure: both make loginWithUser return false, but only a login
    // that broke down, as with an unreachable server, leaves an exception here.
    EXPECT_EQ(j->last_exception, nullptr);
    // The user id holds false, as Odoo itself answers a refused login, and not a number or null.
    EXPECT_EQ(j->userId, false);
    EXPECT_TRUE(logLinesWith("Error during login").empty());
    // Only the two login requests went out: no version read after a refusal.
    const auto requests = server().requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) EXPECT_EQ(r["method"], "login");
    // And no model call is sent on a transport that is not logged in.
    EXPECT_THROW(j->read("res.partner", Value::array({"name"}), Value::array({11})), OdooConnectionError);
    EXPECT_EQ(server().requests().size(), 2u);
}

// The scheme is checked on the client's side, before any connection is opened. The login methods
// do not throw for it: they return false and the cause goes to the log.
TEST_F(RpcTransportTest, AnAddressTheClientRefusesSendsNothing) {
    XmlRpcConnection x("admin", kAdminPassword, "larkspan", server().port(), "ftp");
    EXPECT_FALSE(x.loginNoUser());
    EXPECT_FALSE(x.loginWithUser());
    // Both XML-RPC calls end in this same line, the login with a user included, hence two of them.
    EXPECT_EQ(logLinesWith("Error during login without user: ValueError('unsupported XML-RPC protocol')").size(), 2u);
    JsonRpcConnection j("admin", kAdminPassword, "larkspan", server().port(), "ftp");
    EXPECT_FALSE(j.loginWithUser());
    EXPECT_EQ(server().requests().size(), 0u);
}

TEST_F(RpcTransportTest, UnreachableServerFailsTheLoginWithItsCause) {
    const int port = closedPort();
    auto j = std::make_unique<JsonRpcConnection>("admin", "x", "larkspan", port);
    auto x = std::make_unique<XmlRpcConnection>("admin", "x", "larkspan", port);
    EXPECT_FALSE(j->loginWithUser());
    EXPECT_FALSE(x->loginWithUser());
    // Rethrowing a null exception_ptr is undefined behaviour, so the test has to stop here if no
    // cause was kept.
    ASSERT_NE(j->last_exception, nullptr);
    try {
        std::rethrow_exception(j->last_exception);
    } catch (const SocketError& e) {
        EXPECT_EQ(e.reason(), SocketError::Reason::Connect);
    }
    // One line from each transport; both report the failure as a SocketError, whichever protocol
    // was used.
    EXPECT_EQ(logLinesWith("Error during login with user: SocketError(").size(), 2u);
    // Listing databases does not throw when the server cannot be reached: the caller gets an empty
    // list, and the reason is found only in the log.
    EXPECT_EQ(j->listDb(), Value::array());
    EXPECT_EQ(x->listDb(), Value::array());
    EXPECT_EQ(logLinesWith("Unable to list database. EX: SocketError(").size(), 2u);
}

// Lets the login itself succeed and spoils only the version read after it. The transport must then
// end up logged out, with the cause kept, because a login without a known version counts as
// failed.
TEST_F(RpcTransportTest, AFailedOrSlowVersionReadFailsTheLogin) {
    struct Case {
        const char* name;
        Value rule;
        // Tells the two kinds of failure apart: a time-out or a 503 must be an
        // OdooConnectionError, while an answer that came but holds no number, such as "master",
        // must be another OdooRpcError.
        bool unreachable;
    };
    const Case cases[] = {
        {"slow", {{"match", {{"method", "version"}}}, {"seconds", 3}, {"times", 1}}, true},
        {"refused", {{"match", {{"method", "version"}}}, {"action", "http_status"}, {"status", 503}, {"times", 1}}, true},
        {"unreadable", {{"match", {{"method", "version"}}}, {"action", "result"},
                        {"result", {{"server_serie", "master"}}}, {"times", 1}}, false},
    };
    for (const auto& c : cases) {
        for (bool useJson : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (useJson ? " json" : " xml"));
            server().reset();
            server().addRule(c.rule);
            std::unique_ptr<OdooTransport> t;
            if (useJson) t = json();
            else t = xml();
            // The version read is held to the login time-out: against the server's delay of 3
            // seconds, the slow case fails after about half a second.
            t->login_timeout = 0.5;
            EXPECT_FALSE(t->loginWithUser());
            EXPECT_FALSE(t->loggedIn());
            // After a failed read the version stands at 8 and not at the 18 the test server would
            // have given, so code that looks at it must check loggedIn first.
            EXPECT_EQ(t->serverVersion.load(), 8);
            ASSERT_NE(t->last_exception, nullptr);
            try {
                std::rethrow_exception(t->last_exception);
            } catch (const OdooRpcError& e) {
                // rfind with position 0 checks that the text starts with these words; what follows
                // them is the cause, which differs from case to case.
                EXPECT_EQ(std::string(e.what()).rfind("version: Unable to read the server version: ", 0), 0u)
                    << e.what();
                EXPECT_EQ(dynamic_cast<const OdooConnectionError*>(&e) != nullptr, c.unreachable);
            }
        }
    }
    // Three cases times two transports. The lines add up over the whole test because resetting the
    // server leaves the client's log alone.
    EXPECT_EQ(logLinesWith("Unable to read server version Error: ").size(), 6u);
}

TEST_F(RpcTransportTest, DatabaseList) {
    EXPECT_EQ(json()->listDb(), Value::array({"larkspan", "archive"}));
    EXPECT_EQ(xml()->listDb(), Value::array({"larkspan", "archive"}));
    // With listing switched off the server answers with a fault. Both transports turn it into an
    // empty list and one log line each, as they do for a network failure.
    server().configure({{"db_list", false}});
    EXPECT_EQ(json()->listDb(), Value::array());
    EXPECT_EQ(xml()->listDb(), Value::array());
    EXPECT_EQ(logLinesWith("Unable to list database. EX: ").size(), 2u);
    // The server's answer as it came, an empty one too: the callers read what is no list as none.
    server().configure({{"db_list", true}});
    server().addRule({{"match", {{"service", "db"}, {"method", "list"}}}, {"action", "result"}, {"result", nullptr}});
    EXPECT_EQ(json()->listDb(), Value(nullptr));
    // Still two lines: a null result is an answer and not a failure, so nothing more is logged.
    EXPECT_EQ(logLinesWith("Unable to list database. EX: ").size(), 2u);
}

TEST_F(RpcTransportTest, JsonAnswersAndFailuresOfTheEnvelope) {
    auto j = json();
    // Odoo puts a general title in the outer message and the real reason inside data. The fault
    // must carry "Nope" and not "Odoo Server Error".
    const Value dataError = {{"code", 200},
                             {"message", "Odoo Server Error"},
                             {"data", {{"name", "odoo.exceptions.UserError"}, {"message", "Nope"}}}};
    // Here the message inside data is present but empty, so the outer one has to be used: the
    // fault says "Session expired" with code 100.
    const Value noDataMessage = {{"code", 100}, {"message", "Session expired"}, {"data", {{"message", ""}}}};
    struct Case {
        const char* name;
        Value rule;
        std::function<void()> check;
    };
    auto call = [&] { return j->_call("common", "version", Value::array()); };
    // Builds a check that runs later, from the loop below. The reason is captured by value because
    // the parameter is gone once this lambda returns; the references reach only locals of the
    // test, which outlive the checks.
    auto socketReason = [&](SocketError::Reason reason) {
        return [&, reason] {
            try {
                call();
                ADD_FAILURE() << "no error";
            } catch (const SocketError& e) {
                EXPECT_EQ(e.reason(), reason) << e.what();
            }
        };
    };
    // The code and the text are copied into the check for the same reason as the one above: they
    // are parameters of the outer lambda.
    auto fault = [&](Value code, std::string text) {
        return [&, code, text] {
            try {
                call();
                ADD_FAILURE() << "no error";
            } catch (const JsonRpcFault& f) {
                EXPECT_EQ(f.faultCode(), code);
                EXPECT_EQ(f.faultString(), text);
            }
        };
    };
    // In the first case the body holds a well-formed RPC error, yet the HTTP status decides: with
    // status 500 the caller gets a SocketError and not a JsonRpcFault.
    const Case cases[] = {
        {"status 500 with an RPC error inside",
         {{"action", "http_status"}, {"status", 500}, {"content_type", "application/json"},
          {"body", Value{{"jsonrpc", "2.0"}, {"error", dataError}}.dump()}},
         socketReason(SocketError::Reason::HttpStatus)},
        {"not JSON", {{"action", "garbage"}}, socketReason(SocketError::Reason::NotJson)},
        {"data message wins", {{"action", "fault"}, {"raw", {{"json", dataError}}}}, fault(200, "Nope")},
        {"own message when data has none", {{"action", "fault"}, {"raw", {{"json", noDataMessage}}}},
         fault(100, "Session expired")},
        {"result", {{"action", "result"}, {"result", {1, 2}}}, [&] { EXPECT_EQ(call(), Value::array({1, 2})); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value rule = c.rule;
        rule["match"] = {{"method", "version"}};
        // Each rule answers one request and is then used up, so a case cannot be answered by the
        // rule of the one before it.
        rule["times"] = 1;
        server().addRule(rule);
        c.check();
    }
    // A connection the server closes without an answer. (A kept-alive connection found closed
    // before any answer byte is opened again once, so this uses a new transport.)
    server().addRule({{"match", {{"method", "version"}}}, {"action", "drop"}, {"times", 1}});
    try {
        json()->_call("common", "version", Value::array());
        ADD_FAILURE() << "no error";
    } catch (const SocketError& e) {
        EXPECT_EQ(e.reason(), SocketError::Reason::Connect) << e.what();
    }
    try {
        server().addRule({{"match", {{"method", "version"}}}, {"action", "http_status"}, {"status", 404}, {"times", 1}});
        call();
    } catch (const SocketError& e) {
        EXPECT_EQ(std::string(e.what()), "404 Client Error: Not Found for url: " + j->urlCommon());
        EXPECT_EQ(e.httpStatus(), 404);
    }
}

TEST_F(RpcTransportTest, JsonTimeOutBoundsEachWait) {
    auto j = json();
    server().addRule({{"match", {{"method", "version"}}}, {"seconds", 3}, {"times", 1}});
    try {
        // The last argument limits this one call to 0.3 seconds and leaves the transport's own
        // time-outs as they are, so the next call runs under those.
        j->_call("common", "version", Value::array(), 0.3);
        ADD_FAILURE() << "no time-out";
    } catch (const SocketError& e) {
        EXPECT_EQ(e.reason(), SocketError::Reason::Timeout) << e.what();
    }
    // The same session goes on working after a time-out.
    EXPECT_EQ(j->_call("common", "version", Value::array())["server_serie"], "18.0");
}

// Sessions belong to threads, while the login and the request counter belong to the transport: the
// workers read without logging in again and still draw ids from one sequence.
TEST_F(RpcTransportTest, JsonSessionsArePerThread) {
    auto j = json();
    ASSERT_TRUE(j->loginWithUser());
    EXPECT_TRUE(j->hasSession());
    std::thread([&] {
        // close ends the session of the thread that calls it, and no other. Were it to end them
        // all, the check after the join would find the main thread without one.
        j->close();  // a thread without a session: nothing happens
        EXPECT_FALSE(j->hasSession());
    }).join();
    EXPECT_TRUE(j->hasSession());

    std::vector<std::thread> workers;
    // Sized before the threads start and not resized while they run. Each worker writes to its own
    // element only, so no lock is needed, and the elements are read after all the joins.
    std::vector<Value> answers(4);
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&, i] {
            for (int k = 0; k < 5; ++k) answers[i] = j->read("res.partner", Value::array({"name"}), Value::array({11}));
        });
    for (auto& w : workers) w.join();
    for (const auto& a : answers) EXPECT_EQ(a[0]["name"], "Acme");
    // The one left is the calling thread's, opened at login. Sessions that outlived their threads
    // would make this five.
    EXPECT_EQ(j->sessionCount(), 1u);  // the workers' sessions ended with their threads
    // Each worker's session went with its thread; the calling thread's stays.
    EXPECT_EQ(j->read("res.partner", Value::array({"name"}), Value::array({12}))[0]["name"], "Bolt Works");
    std::set<long long> ids;
    for (const auto& r : server().requests()) ids.insert(r["rpc_id"].get<long long>());
    // There are 23 requests by now: login and version, four workers with five reads each, and the
    // read just above. Two threads drawing the same id would make the set smaller than the log.
    EXPECT_EQ(ids.size(), server().requests().size());  // every request had its own id

    j->close();
    EXPECT_FALSE(j->hasSession());
    // Closing drops the session but not the login: the next call opens a new one by itself, and no
    // second loginWithUser is needed.
    EXPECT_EQ(j->read("res.partner", Value::array({"name"}), Value::array({11}))[0]["name"], "Acme");
    EXPECT_TRUE(j->hasSession());
}

// The secure connection types over a TLS server; and never over plain HTTP.
class RpcSecureTest : public RpcServerTest {
protected:
    static void SetUpTestSuite() {
        // The base class starts the plain server first, and the TLS server is added to it; the
        // teardown goes the other way round. One TLS server is shared by the whole suite.
        RpcServerTest::SetUpTestSuite();
        if (!tlsServer_) tlsServer_ = new RpcTestServer(RpcTestServer::defaultSeed(), true);
    }
    static void TearDownTestSuite() {
        delete tlsServer_;
        // Set to null so that the test in SetUpTestSuite starts a new server if the suite is run
        // again in the same process.
        tlsServer_ = nullptr;
        RpcServerTest::TearDownTestSuite();
    }
    void SetUp() override {
        RpcServerTest::SetUp();
        // Both servers are reset before each test, so request counts start at zero and a rule left
        // by one test cannot reach the next.
        tlsServer_->reset();
    }
    inline static RpcTestServer* tlsServer_ = nullptr;
};

TEST_F(RpcSecureTest, SecureTypesLogInOverTls) {
    for (const std::string type : {"secure-jsonrpc", "secure-xmlrpc"}) {
        SCOPED_TRACE(type);
        RpcConnection connection;
        // The client is told to accept the test server's own certificate. Without this the
        // handshake fails, as the last test of this suite shows, so it has to be set before the
        // login.
        connection.httpOptions.caFile = RpcTestServer::tlsCertificate();
        connection.timeouts = Timeouts{5, 2, 5};
        // The login dialog pairs secure types with https; a plain scheme is lifted to TLS.
        for (const std::string scheme : {"https", "http"}) {
            ASSERT_TRUE(connection.loginWithUser(
                ConnectionValues{type, "admin", kAdminPassword, "larkspan", tlsServer_->port(), scheme, "127.0.0.1"}));
            EXPECT_EQ(connection.serverVersion(), 18);
            // The address reads https on both passes, also when the values said http, so what the
            // user is shown agrees with what was really used.
            EXPECT_EQ(connection.getCleanServer(), "https://127.0.0.1:" + std::to_string(tlsServer_->port()));
            EXPECT_EQ(connection.read("res.partner", Value::array({"name"}), 11)[0]["name"], "Acme");
        }
    }
}

TEST_F(RpcSecureTest, SecureXmlCallsHaveThePlainTimeOuts) {
    RpcConnection connection;
    connection.httpOptions.caFile = RpcTestServer::tlsCertificate();
    // The first value is the limit for model calls, as the check on the object service's transport
    // below confirms. It is kept well under the 3 seconds the server will wait.
    connection.timeouts = Timeouts{0.5, 2, 5};
    ASSERT_TRUE(connection.loginWithUser(
        ConnectionValues{"secure-xmlrpc", "admin", kAdminPassword, "larkspan", tlsServer_->port(), "https", "127.0.0.1"}));
    auto* transport = dynamic_cast<xml_rpc::XmlRpcConnection*>(connection.sockInstance().get());
    // The cast gives null for any other kind of transport, so the test stops here before reaching
    // into it.
    ASSERT_NE(transport, nullptr);
    EXPECT_EQ(transport->socketYesLogin->transport().timeout, 0.5);
    // Added after the login and matched on the model method, so that it delays the read below and
    // not the login or the version request.
    tlsServer_->addRule({{"match", {{"model_method", "read"}}}, {"seconds", 3}, {"times", 1}});
    try {
        connection.read("res.partner", Value::array({"name"}), 11);
        ADD_FAILURE() << "a slow secure call did not time out";
    } catch (const OdooConnectionError& e) {
        // At this level a time-out surfaces as an OdooConnectionError, where the bare transport
        // throws a SocketError, so the wording is what shows that it was a time-out.
        EXPECT_NE(std::string(e.what()).find("timed out"), std::string::npos) << e.what();
    }
}

TEST_F(RpcSecureTest, SecureTypesNeverSendOverPlainHttp) {
    for (const std::string type : {"secure-jsonrpc", "secure-xmlrpc"}) {
        SCOPED_TRACE(type);
        RpcConnection connection;
        connection.timeouts = Timeouts{2, 1, 1};
        // The port is that of the plain server, and the scheme says http as well: the secure type
        // alone has to make the client start a TLS handshake, which this server cannot answer.
        const ConnectionValues values{type, "admin", kAdminPassword, "larkspan", server().port(), "http", "127.0.0.1"};
        EXPECT_FALSE(connection.loginWithUser(values));
        EXPECT_NE(connection.lastLoginError(), nullptr);
        EXPECT_EQ(connection.listDb(), Value::array());
        // The three calls report the same failure differently: the login returns false and keeps
        // the error, the list comes back empty, and getSessionId throws.
        EXPECT_THROW(connection.getSessionId(), SocketError);
        // The plain server heard nothing it could read: no request, so no password, went out.
        EXPECT_EQ(server().requests().size(), 0u);
    }
    // Nor does a transport made by hand with a plain address.
    JsonRpcConnection handMade("admin", kAdminPassword, "larkspan", server().port(), "http", "127.0.0.1", true);
    EXPECT_THROW(handMade._call("common", "version", Value::array()), SocketError);
    EXPECT_EQ(server().requests().size(), 0u);
}

TEST_F(RpcSecureTest, UntrustedCertificateFailsLikeANetworkFailure) {
    // No certificate file is given here, so the server's certificate is checked against the
    // defaults only and is not accepted.
    auto j = std::make_unique<JsonRpcConnection>("admin", kAdminPassword, "larkspan", tlsServer_->port(), "https");
    try {
        j->_call("common", "version", Value::array());
        ADD_FAILURE() << "an untrusted certificate was accepted";
    } catch (const SocketError& e) {
        EXPECT_EQ(e.reason(), SocketError::Reason::Tls) << e.what();
    }
    // The handshake ends before any HTTP is sent, so the server has no request in its log.
    EXPECT_EQ(tlsServer_->requests().size(), 0u);
}

}  // namespace
}  // namespace tabulo::rpc::testing
