// RpcConnection against the test server: state and transport choice, login with the user
// context, companies and clock, model calls with the merged context, caches, record look-ups
// and the web session.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "rpc_test_fixture.h"
#include "tabulo/rpc/errors.h"

namespace tabulo::rpc::testing {
namespace {

using common::Value;

// Needs no server: initConnection just takes the values and builds a transport, so state, defaults
// and URLs can be checked without a request. The steps build on one another, as each looks at what
// the one before left in the same connection.
TEST(RpcConnectionState, NewConnectionAndTransportChoice) {
    RpcConnection connection;
    // The seven places are user, password, database, port, protocol, host and type, as the filled
    // array further down shows. Before initConnection they are all empty strings, the port too,
    // which is a number later on.
    EXPECT_EQ(connection.getLoginInfos(), Value::array({"", "", "", "", "", "", ""}));
    EXPECT_EQ(connection.availableConnTypes,
              (std::vector<std::string>{"jsonrpc", "secure-jsonrpc", "xmlrpc", "secure-xmlrpc"}));
    EXPECT_FALSE(connection.userLogged());
    EXPECT_EQ(connection.deltaTime(), std::chrono::seconds(0));
    EXPECT_THROW(connection.url(), std::logic_error);

    // ConnectionValues is filled by position: type, user, password, database, port, protocol,
    // host. Swapping two of them still compiles where the types agree, so keep this order.
    connection.initConnection(ConnectionValues{"xmlrpc", "admin", "pw", "prod", 8069, "http", "10.0.0.5"});
    // Kept so that the transport can be compared by identity after the refused initConnection
    // below.
    const auto held = connection.sockInstance();
    // url() is the address model calls go to, with the path of the transport; getCleanServer()
    // stops after the port.
    EXPECT_EQ(connection.url(), "http://10.0.0.5:8069/xmlrpc/object");
    EXPECT_EQ(connection.getCleanServer(), "http://10.0.0.5:8069");
    EXPECT_EQ(connection.toString(), "UID: admin DB: prod URL 10.0.0.5");

    try {
        connection.initConnection(ConnectionValues{"soap", "u2", "p2", "db2"});
        ADD_FAILURE() << "an unknown type was accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Missing value connectionType for initConnection function");
    }
    EXPECT_EQ(connection.getLoginInfos(), Value::array({"u2", "p2", "db2", 8069, "http", "127.0.0.1", "soap"}));
    EXPECT_EQ(connection.sockInstance(), held);

    // Given a transport, a login without user ignores the values it is given.
    connection.initConnection(ConnectionValues{"jsonrpc", "a", "b", "c", "8069"});
    // The port may be given as text: "8069" ends up in the URL just as the number does.
    const auto jsonTransport = connection.sockInstance();
    EXPECT_TRUE(connection.loginNoUser(ConnectionValues{"xmlrpc", "x", "y", "z"}));
    EXPECT_EQ(connection.sockInstance(), jsonTransport);
    EXPECT_EQ(connection.getLoginInfos()[0], "a");
    EXPECT_EQ(connection.url(), "http://127.0.0.1:8069/jsonrpc");

    // Logging out drops the transport and empties user and password. What needs a transport, such
    // as listDb, then throws a logic_error instead of trying to connect.
    connection.logout();
    EXPECT_EQ(connection.sockInstance(), nullptr);
    EXPECT_EQ(connection.getLoginInfos()[0], "");
    EXPECT_EQ(connection.getLoginInfos()[1], "");
    EXPECT_THROW(connection.listDb(), std::logic_error);
}

// Runs each TEST_P below once per transport type, against the test server of the base fixture.
// GetParam() is the type's name, and goes into values() or loggedIn() to pick the transport.
class RpcConnectionTest : public RpcServerTest, public ::testing::WithParamInterface<std::string> {};

// Versions on both sides of 17 are taken, since the login reads user and companies in another way
// from there on. What the connection knows afterwards must be the same for all four.
TEST_P(RpcConnectionTest, LoginFillsContextCompaniesAndClockPerVersion) {
    for (int version : {16, 18, 19, 20}) {
        SCOPED_TRACE(version);
        // The whole list of requests is compared further down, so it has to start empty for each
        // version.
        server().reset();
        server().setVersion(version);
        auto connection = loggedIn(GetParam());
        EXPECT_EQ(connection->serverVersion(), version);
        EXPECT_TRUE(connection->userLogged());
        EXPECT_EQ(connection->userId(), 2);
        const Value context = connection->contextUser();
        EXPECT_EQ(context["lang"], "it_IT");
        EXPECT_EQ(context["tz"], "Europe/Rome");
        // The login makes just the default company active, here 1, though the user has three.
        EXPECT_EQ(context["allowed_company_ids"], Value::array({1}));
        // In the companies' own order, as Odoo answers them (sequence, then name).
        EXPECT_EQ(connection->userCompanies(),
                  Value::parse(R"([{"id":2,"name":"Larkspan GmbH"},{"id":3,"name":"Larkspan Ltd"},)"
                               R"({"id":1,"name":"Larkspan Spa"}])"));
        EXPECT_EQ(connection->companyId(), 1);
        EXPECT_EQ(connection->companyName(), "Larkspan Spa");
        EXPECT_TRUE(connection->isMultiCompany());
        // An HTTP Date counts whole seconds, so even with equal clocks the difference may come out
        // as one second.
        EXPECT_LE(std::abs(connection->deltaTime().count()), 1);

        // The order of the login's calls: the version is asked once, and the clock offset is
        // read from that answer's "Date", whatever the type; the user with its companies in one
        // read where the server has web_read (from 17 on), else the user, then the companies.
        std::vector<std::string> calls;
        // Model calls are listed under their model method, the calls of other services (login,
        // version) under the service's own method. The path is added because XML-RPC spreads them
        // over several endpoints, where JSON-RPC has one.
        for (const auto& r : server().requests())
            calls.push_back(r.value("model_method", r["method"].get<std::string>()) + "@" +
                            r["path"].get<std::string>());
        const std::string common = GetParam() == "jsonrpc" ? "/jsonrpc" : "/xmlrpc/common";
        const std::string object = GetParam() == "jsonrpc" ? "/jsonrpc" : "/xmlrpc/object";
        const std::string versionPath = GetParam() == "jsonrpc" ? "/jsonrpc" : "/xmlrpc/2/common";
        // For version 16 this makes five requests: login, version, context_get, read, search_read.
        // For 18 it makes four, with web_read in place of the last two. The version has to come
        // before the user is read, as it decides which of the two ways is taken.
        std::vector<std::string> expected{"login@" + common, "version@" + versionPath, "context_get@" + object};
        if (version >= 17)
            expected.push_back("web_read@" + object);
        else
            expected.insert(expected.end(), {"read@" + object, "search_read@" + object});
        EXPECT_EQ(calls, expected);
    }
}

// The context sent is built for each call from the user's context with the call's own laid over
// it, and neither of the two is changed by that.
TEST_P(RpcConnectionTest, EveryCallCarriesTheMergedContext) {
    auto connection = loggedIn(GetParam());
    connection->setContextValue("fennix-Sorvane", true);
    // One key the user's context has too and one it lacks: "lang" must win over the user's it_IT,
    // "own_key" must be added.
    const Value own = {{"lang", "en_US"}, {"own_key", 5}};
    server().clearLog();
    clearLogLines();
    connection->search("res.partner", Value::array(), false, false, own);
    const Value sent = server().requests().back()["model_kwargs"]["context"];
    EXPECT_EQ(sent, Value::parse(R"({"lang":"en_US","tz":"Europe/Rome","uid":2,"allowed_company_ids":[1],)"
                                 R"("fennix-Sorvane":true,"own_key":5})"));
    // The merge works on a copy. If it wrote into the connection's context, the en_US of this one
    // call would be used by the calls after it.
    EXPECT_EQ(connection->contextUser()["lang"], "it_IT");
    EXPECT_FALSE(connection->contextUser().contains("own_key"));
    EXPECT_EQ(own["lang"], "en_US");

    // A call's own named "context" is replaced by the call context; its other entries stay.
    const Value kwargs = {{"context", {{"mine", 1}}}, {"limit", 5}};
    // Unlike the context argument of search above, a "context" among the named arguments is not
    // merged: "mine" is gone from what is sent, while the caller's own map still holds it.
    connection->callCustomMethod("res.partner", "name_search", Value::array({"Ac"}), kwargs);
    const Value sentKwargs = server().requests().back()["model_kwargs"];
    EXPECT_EQ(sentKwargs["limit"], 5);
    EXPECT_FALSE(sentKwargs["context"].contains("mine"));
    EXPECT_EQ(sentKwargs["context"]["lang"], "it_IT");
    EXPECT_EQ(kwargs["context"], Value({{"mine", 1}}));
    // Two calls were made since the log lines were cleared, and just one of them leaves a timing
    // line.
    EXPECT_EQ(logLinesWith("[timeit] ").size(), 1u);
}

// Takes the user without companies on purpose: for a user with a company the login would add
// allowed_company_ids, and the context would not stay empty.
TEST_P(RpcConnectionTest, EmptyUserContextAddsNoContextKey) {
    server().addRule({{"match", {{"model_method", "context_get"}}}, {"action", "result"}, {"result", Value::object()}});
    auto connection = loggedIn(GetParam(), "designer", "pw-designer");
    EXPECT_EQ(connection->contextUser(), Value::object());
    // An empty answer is reported in the log but does not stop the login.
    EXPECT_EQ(logLinesWith("Unable to get user context.").size(), 1u);
    server().clearLog();
    connection->callCustomMethod("res.partner", "search", Value::array({Value::array()}), {{"limit", 1}});
    // Compared whole: the named arguments must hold no "context" at all, not even an empty one.
    EXPECT_EQ(server().requests().back()["model_kwargs"], Value({{"limit", 1}}));
}

// Having no company is a valid state. companyId() is then nullopt, so test it before use, while
// companyName() is an empty string and the context lacks the companies' key instead of holding an
// empty list.
TEST_P(RpcConnectionTest, UserWithoutCompanies) {
    auto connection = loggedIn(GetParam(), "designer", "pw-designer");
    EXPECT_FALSE(connection->contextUser().contains("allowed_company_ids"));
    EXPECT_EQ(connection->companyId(), std::nullopt);
    EXPECT_EQ(connection->companyName(), "");
    EXPECT_FALSE(connection->isMultiCompany());
    EXPECT_TRUE(server().modelCalls("search_read").empty());  // no search of companies
}

// What a refused login clears and what it leaves: login state, companies and the active company
// go, while the other context keys and the clock offset stay as the last good login set them.
TEST_P(RpcConnectionTest, RefusedLoginKeepsEarlierKeysAndOffset) {
    auto connection = loggedIn(GetParam());
    server().configure({{"clock_offset", 120}});
    // A second login on the same connection measures the clock again, so the offset moves from
    // about 0 to about 120 seconds.
    ASSERT_TRUE(connection->loginWithUser(values(GetParam())));
    const auto offset = connection->deltaTime();
    EXPECT_NEAR(static_cast<double>(offset.count()), 120.0, 1.0);

    // A wrong password is an answer, not an exception: the login returns false.
    EXPECT_FALSE(connection->loginWithUser(values(GetParam(), "admin", "wrong")));
    EXPECT_FALSE(connection->userLogged());
    EXPECT_EQ(connection->userCompanies(), Value::array());
    EXPECT_FALSE(connection->contextUser().contains("allowed_company_ids"));
    EXPECT_EQ(connection->contextUser()["lang"], "it_IT");
    EXPECT_EQ(connection->deltaTime(), offset);
    EXPECT_EQ(connection->lastLoginError(), nullptr);  // refused, not failed
}

// The password changed on the server after the login (or the user archived): the object service
// refuses the login's credentials on every call, from any thread. The call says so in the user's
// words, and the connection stops counting itself logged in, so that the next command logs in
// again; the server, database and user stay for the login dialog. A refusal of rights is no
// refusal of the login: it keeps the server's own words and the login.
TEST_P(RpcConnectionTest, ACallRefusingTheLoginsPasswordSaysSoAndLeavesTheConnectionLoggedOut) {
    auto connection = loggedIn(GetParam());
    try {
        // Odoo refuses methods whose name begins with an underscore to remote callers. That gives
        // a refusal of rights with correct credentials, the case that must not be taken for a
        // changed password.
        connection->callCustomMethod("res.partner", "_read", Value::array({Value::array({1})}));
        ADD_FAILURE() << "a private method was called";
    } catch (const OdooServerError& error) {
        EXPECT_EQ(CallFailure(error).kind(), FailureKind::AccessRefused);
        EXPECT_FALSE(failedCallWords(error)) << failedCallWords(error)->sentence;
    }
    EXPECT_TRUE(connection->userLogged()) << "a refusal of rights logged the user out";

    // Changed on the server alone; the connection still holds the old password and learns of it
    // from its next call.
    server().control("user", {{"login", "admin"}, {"set", {{"password", "changed"}}}});
    const std::string sentence = "Odoo at 127.0.0.1:" + std::to_string(server().port()) +
                                 " refused the password of \"admin\": it was changed, or the login was archived or "
                                 "removed. Log in again (Login in the tray's menu, or run the command again)";
    // The first refusal on a worker thread, as the Upload's calls are made; the next on this one.
    for (const bool worker : {true, false}) {
        SCOPED_TRACE(worker ? "on a worker thread" : "on the caller's thread");
        // Carries the error over to this thread. An exception leaving a std::thread's function
        // would end the program, so the call catches everything and the checks rethrow it here.
        std::exception_ptr refused;
        auto call = [&] {
            try {
                connection->searchCount("res.partner", Value::array());
            } catch (...) {
                refused = std::current_exception();
            }
        };
        if (worker)
            std::thread(call).join();
        else
            call();
        ASSERT_TRUE(refused) << "the old password was accepted";
        try {
            std::rethrow_exception(refused);
        } catch (const OdooServerError& error) {
            // Empty for errors that have no special words, as for the private method above, so it
            // must be tested before its members are used.
            const auto words = failedCallWords(error);
            ASSERT_TRUE(words) << error.what();
            EXPECT_EQ(words->sentence, sentence);
            EXPECT_EQ(words->header, "Odoo no longer accepts this login\n\n" + sentence);
        }
        // True after the first refusal already. The second pass thus calls on a connection that
        // counts itself logged out and still gets the same sentence, where a call after logout()
        // fails as not logged in.
        EXPECT_FALSE(connection->userLogged());
    }
    // logout() would have emptied the user; here it must survive, as must the database and the
    // server.
    EXPECT_EQ(connection->userName(), "admin");
    EXPECT_EQ(connection->databaseName(), "larkspan");
    EXPECT_EQ(connection->getCleanServer(), "http://127.0.0.1:" + std::to_string(server().port()));
    // The login itself is refused as before, with no words of its own; the new password logs in.
    EXPECT_FALSE(connection->loginWithUser(values(GetParam())));
    EXPECT_EQ(connection->lastLoginError(), nullptr);
    EXPECT_FALSE(connection->userLogged());
    EXPECT_TRUE(connection->loginWithUser(values(GetParam(), "admin", "changed")));
    EXPECT_TRUE(connection->userLogged());
    EXPECT_NO_THROW(connection->searchCount("res.partner", Value::array()));
}

// Context and companies are extras of the login: each may be refused by the server, and the login
// still succeeds with what could be read. The rules have no "times", so they hold for the whole
// test.
TEST_P(RpcConnectionTest, UserContextOrCompaniesRefusedStillLogsIn) {
    server().addRule({{"match", {{"model_method", "context_get"}}}, {"action", "fault"}, {"kind", "access_error"},
                      {"message", "No context for you"}});
    // The user and the companies in one read refused: they are read apart, the companies refused.
    server().addRule({{"match", {{"model_method", "web_read"}}}, {"action", "fault"}, {"kind", "access_error"},
                      {"message", "No read of both for you"}});
    server().addRule({{"match", {{"model_method", "search_read"}}}, {"action", "fault"}, {"kind", "access_error"},
                      {"message", "No companies for you"}});
    auto connection = loggedIn(GetParam());
    // The two texts differ after "context": with a colon the line names the failed call and its
    // cause, with a full stop it is the line an empty context gets. A refusal leaves one of each,
    // so it is handled as an empty context after being logged.
    EXPECT_EQ(logLinesWith("Unable to get user context: res.users.context_get: ").size(), 1u);
    EXPECT_EQ(logLinesWith("Unable to get user context.").size(), 1u);
    EXPECT_EQ(logLinesWith("Unable to get user companies: res.company.search_read: ").size(), 1u);
    // The default company was read before the companies failed; no active company is set.
    EXPECT_EQ(connection->userDefaultCompanyId(), 1);
    EXPECT_FALSE(connection->contextUser().contains("allowed_company_ids"));
    EXPECT_EQ(connection->userCompanies(), Value::array());
}

// A company is given by name or by id, and looked up among those the login read. An id the user
// does not have is refused as well, not passed on.
TEST_P(RpcConnectionTest, CompanyLookupAndSwitch) {
    auto connection = loggedIn(GetParam());
    EXPECT_EQ(connection->getCompanyId("Larkspan GmbH"), 2);
    EXPECT_EQ(connection->getCompanyId(3), 3);
    EXPECT_THROW(connection->getCompanyId(9), ValueError);
    try {
        connection->updateCompany("Nowhere Inc");
        ADD_FAILURE() << "an unknown company was accepted";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "The user 'admin' has no company 'Nowhere Inc'");
    }
    // The look-up comes before any change, so a refused switch leaves the active company as it
    // was.
    EXPECT_EQ(connection->contextUser()["allowed_company_ids"], Value::array({1}));

    // Fills the cache before the switch. The same request after it must reach the server again,
    // which makes two fields_get in all; with a cache left standing the count would stay at one.
    connection->fieldsGet("res.partner");
    EXPECT_EQ(connection->updateCompany("Larkspan Ltd"), 3);
    EXPECT_EQ(connection->contextUser()["allowed_company_ids"], Value::array({3}));
    EXPECT_EQ(connection->companyName(), "Larkspan Ltd");
    connection->fieldsGet("res.partner");
    EXPECT_EQ(server().modelCalls("fields_get").size(), 2u);  // the switch emptied the cache
    server().clearLog();
    connection->search("res.partner", Value::array());
    EXPECT_EQ(server().requests().back()["model_kwargs"]["context"]["allowed_company_ids"], Value::array({3}));

    // This user has two companies of the same name. Picking one of them silently could make the
    // user work in the wrong company, so the name is refused and the id still works.
    auto twins = loggedIn(GetParam(), "twins", "pw-twins");
    try {
        twins->getCompanyId("Twin");
        ADD_FAILURE() << "an ambiguous name was accepted";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "The user 'twins' has more companies named 'Twin': use the id");
    }
    EXPECT_EQ(twins->updateCompany(5), 5);
}

TEST_P(RpcConnectionTest, ClockOffsetFromTheDateHeader) {
    // `again`: measured by computeDeltaTime's own request after the login (its JSON-RPC id is
    // 0), else the login's version answer gives it.
    struct Case {
        const char* name;
        Value config;
        Value rule;
        bool again;
        double offset;
        bool warned;
    };
    // The rules match JSON-RPC id 0, so they touch the separate measurement and not the login
    // before it. An error status does not spoil the measurement, as its Date header is still read:
    // the offset is 30, without a warning. In the last case the login had found 50, and the failed
    // measurement sets it to 0 instead of keeping it.
    const Case cases[] = {
        {"server an hour ahead", {{"clock_offset", 3600}}, nullptr, false, 3600, false},
        {"server behind", {{"clock_offset", -90}}, nullptr, false, -90, false},
        {"no Date header", {{"date_header", "none"}}, nullptr, false, 0, true},
        {"a Date that is no date", {{"date_header", "garbage"}}, nullptr, false, 0, true},
        {"measured again", {{"clock_offset", -45}}, nullptr, true, -45, false},
        {"error status still dated", {{"clock_offset", 30}},
         {{"match", {{"rpc_id", 0}}}, {"action", "http_status"}, {"status", 500}}, true, 30, false},
        {"no answer in time", {{"clock_offset", 50}}, {{"match", {{"rpc_id", 0}}}, {"seconds", 3}}, true, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server().reset();
        server().configure(c.config);
        if (!c.rule.is_null()) server().addRule(c.rule);
        clearLogLines();
        RpcConnection connection;
        // Set before the login. The delay of 3 seconds lies within the first two time-outs, so it
        // is the third, half a second, that ends the separate measurement.
        connection.timeouts = Timeouts{10, 5, 0.5};
        ASSERT_TRUE(connection.loginWithUser(values(GetParam())));
        if (c.again) {
            server().clearLog();
            connection.computeDeltaTime();
            EXPECT_EQ(server().requests().size(), 1u);
        } else {
            // One login, one version request: the offset came from its answer.
            int versions = 0;
            // Each comparison adds 1 or 0, so the sum is the number of version requests.
            for (const auto& r : server().requests()) versions += r["method"] == "version";
            EXPECT_EQ(versions, 1);
        }
        EXPECT_NEAR(static_cast<double>(connection.deltaTime().count()), c.offset, 1.0);
        // Counted over the login and the second measurement together, as the lines were cleared
        // before both.
        EXPECT_EQ(logLinesWith("Unable to read the server time, no clock difference: ").size(), c.warned ? 1u : 0u);
    }
}

// readCached keeps records by model and id, without regard to the fields asked for. A later call
// for other fields gets the record as first read, so callers must ask for all they need the first
// time.
TEST_P(RpcConnectionTest, CachesOfReadsAndFieldDefinitions) {
    auto connection = loggedIn(GetParam());
    server().clearLog();
    // An id given twice, out of order: the answer follows the list as given, 13, 11, 13, and the
    // list goes to the server in one read, with its double.
    const Value first = connection->readCached("res.partner", Value::array({"name"}), Value::array({13, 11, 13}));
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0]["id"], 13);
    EXPECT_EQ(first[1]["name"], "Acme");
    EXPECT_EQ(first[2], first[0]);
    const auto reads = server().modelCalls("read");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0]["model_args"][0], Value::array({13, 11, 13}));
    // Other fields, same ids: nothing sent, the kept records answer.
    EXPECT_EQ(connection->readCached("res.partner", Value::array({"ref"}), 11)[0], first[1]);
    EXPECT_EQ(server().modelCalls("read").size(), 1u);

    const Value attributes1 = Value::array({"string", "type"}), attributes2 = Value::array({"type", "string"});
    // Six calls cost four requests. Asking again for the same attributes is answered from the
    // cache, while another language is asked of the server, as the labels are translated.
    connection->fieldsGet("res.partner", attributes1);
    connection->fieldsGet("res.partner", attributes2);
    connection->fieldsGet("res.partner", attributes1);
    connection->fieldsGet("res.partner", Value::array());
    connection->fieldsGet("res.partner", nullptr);
    const Value english = connection->fieldsGet("res.partner", nullptr, {{"lang", "en_US"}});
    EXPECT_EQ(server().modelCalls("fields_get").size(), 4u);
    // The English definitions were fetched last, yet a call without a language still gets the
    // Italian label: the two are kept side by side.
    EXPECT_EQ(connection->fieldsGet("res.partner")["name"]["string"], "Nome");
    EXPECT_EQ(english["name"]["string"], "Name");

    // A new login empties every cache: what was kept belongs to the previous login.
    ASSERT_TRUE(connection->loginWithUser(values(GetParam())));
    // The login sends requests of its own, reads among them for older servers, which must not
    // enter the counts below.
    server().clearLog();
    connection->fieldsGet("res.partner");
    connection->readCached("res.partner", Value::array({"name"}), 11);
    connection->cacheSearch("res.partner", Value::array({Value::array({"ref", "=", "A1"})}));
    EXPECT_EQ(server().modelCalls("fields_get").size(), 1u);
    EXPECT_EQ(server().modelCalls("read").size(), 1u);
    EXPECT_EQ(server().modelCalls("search").size(), 1u);
}

// Odoo answers false or null in many places where a list or a map is meant. These checks hold the
// connection to one shape for each operation, so that callers can loop over the answer without
// testing it.
TEST_P(RpcConnectionTest, EmptyAnswersAndNoCallsForNothing) {
    auto connection = loggedIn(GetParam());
    server().clearLog();
    // An empty list, false and null all mean "no records": the answer is an empty list and nothing
    // is sent.
    for (const Value& none : {Value::array(), Value(false), Value(nullptr)})
        EXPECT_EQ(connection->read("res.partner", Value::array({"name"}), none), Value::array());
    EXPECT_TRUE(server().requests().empty());
    // A single id is put into a list before it is sent.
    connection->read("res.partner", Value::array({"name"}), 12);
    EXPECT_EQ(server().requests().back()["model_args"][0], Value::array({12}));

    server().addRule({{"match", {{"model_method", "search"}}}, {"action", "result"}, {"result", false}, {"times", 1}});
    EXPECT_EQ(connection->search("res.partner", Value::array()), Value::array());

    server().addRule({{"match", {{"model_method", "onchange"}}}, {"action", "result"}, {"result", false}, {"times", 1}});
    // Without a record the ids are sent as an empty list, not as null, and the false of the server
    // becomes an empty map.
    EXPECT_EQ(connection->onchange("res.partner", nullptr, {{"name", "x"}}, Value::array({"name"}),
                                   {{"name", Value::object()}, {"ref", Value::object()}}),
              Value::object());
    EXPECT_EQ(server().requests().back()["model_args"][0], Value::array());
    // With a record and no rule left, the server's own onchange answers; its new values lie under
    // "value".
    const Value changed = connection->onchange("res.partner", 11, {{"name", "x"}}, Value::array({"name"}),
                                               {{"name", Value::object()}, {"ref", Value::object()}});
    EXPECT_EQ(changed["value"]["ref"], "FROM-NAME");

    server().addRule({{"match", {{"model_method", "read"}}}, {"action", "result"}, {"result", Value::array()}, {"times", 1}});
    // Three answers are possible: null when no record was read, else the record's flag. A caller
    // testing it as a plain yes or no would miss the first. The rule serves one read, so the next
    // two see the real records.
    EXPECT_EQ(connection->isActive("res.partner", 99), nullptr);
    EXPECT_EQ(connection->isActive("res.partner", 13), false);
    EXPECT_EQ(connection->isActive("res.partner", 11), true);
}

TEST_P(RpcConnectionTest, WritesDeletesAndArchive) {
    auto connection = loggedIn(GetParam());
    // One map of values gives one id, not a list of ids.
    const Value id = connection->create("res.partner", {{"name", "Dyna"}});
    EXPECT_TRUE(id.is_number_integer());
    EXPECT_EQ(connection->write("res.partner", {{"ref", "D9"}}, Value::array({id})), true);
    EXPECT_EQ(connection->searchCount("res.partner", Value::array({Value::array({"ref", "=", "D9"})})), 1);

    // A search that finds nothing still sends its write, with no ids; the search ignores the
    // call's context.
    server().clearLog();
    connection->writeSearch("res.partner", {{"ref", "Z"}}, Value::array({Value::array({"name", "=", "nobody"})}),
                            {{"marker", 1}});
    const auto search = server().modelCalls("search");
    const auto write = server().modelCalls("write");
    ASSERT_EQ(search.size(), 1u);
    ASSERT_EQ(write.size(), 1u);
    EXPECT_FALSE(search[0]["model_kwargs"]["context"].contains("marker"));
    EXPECT_EQ(write[0]["model_args"][0], Value::array());
    EXPECT_EQ(write[0]["model_kwargs"]["context"]["marker"], 1);

    // Search and delete in one step. The record made above is the one with ref D9, and the count
    // after it proves that it is gone.
    EXPECT_EQ(connection->deleteSearch("res.partner", Value::array({Value::array({"ref", "=", "D9"})})), true);
    EXPECT_EQ(connection->searchCount("res.partner", Value::array({Value::array({"ref", "=", "D9"})})), 0);

    connection->action_archive("res.partner", 12);
    EXPECT_EQ(connection->isActive("res.partner", 12), false);
    // With the server's list of modules empty, the same archive call is refused, and the fault
    // reaches the caller as an error instead of being swallowed.
    server().configure({{"modules", Value::array()}});
    EXPECT_THROW(connection->action_archive("res.partner", 11), OdooServerError);

    // Refused by the server's rights: the user's own message.
    auto designer = loggedIn(GetParam(), "designer", "pw-designer");
    try {
        designer->write("res.partner", {{"ref", "X"}}, Value::array({11}));
        ADD_FAILURE() << "a read-only user wrote";
    } catch (const OdooServerError& e) {
        // Odoo's words whole, wherever the transport keeps them.
        const std::string whole =
            e.faultText() + "\n" + (e.faultCode().is_string() ? e.faultCode().get<std::string>() : "");
        // JSON-RPC gives the words as fault text and a number as code, while XML-RPC may give them
        // in the code. The two are therefore joined and the sentence searched for, not compared.
        EXPECT_NE(whole.find("You are not allowed to modify 'Contact' (res.partner) records.\n\n"
                             "This operation is allowed for the following groups:\n\t- Administration/Settings"),
                  std::string::npos)
            << whole;
        // The window says what was refused and who may, not the message's last line.
        EXPECT_EQ(e.userText().rfind("You are not allowed to modify 'Contact' (res.partner) records.\n\nThis operation is "
                                     "allowed for the following groups:\n\t- Administration/Settings",
                                     0),
                  0u)
            << e.userText();
    }
}

TEST_P(RpcConnectionTest, RecordLookUps) {
    auto connection = loggedIn(GetParam());
    const Value condition = Value::array({Value::array({"name", "ilike", "acme"})});
    // The key is the model and the condition: the second limit gets the first answer.
    EXPECT_EQ(connection->cacheSearch("res.partner", condition, 1), Value::array({11}));
    EXPECT_EQ(connection->cacheSearch("res.partner", condition, 5), Value::array({11}));
    EXPECT_EQ(server().modelCalls("search").size(), 1u);

    // An empty condition would match every record of the model, so it is refused before a search
    // could take them all for the one wanted.
    EXPECT_THROW(connection->cacheSearchCreate("res.partner", {{"name", "x"}}, Value::array()), ValueError);
    const Value missing = Value::array({Value::array({"ref", "=", "NEW-1"})});
    // The last argument asks for a search without a create: nothing found gives false. That miss
    // is not kept, or the next call, with the same condition, could not send the search checked
    // below.
    EXPECT_EQ(connection->cacheSearchCreate("res.partner", {{"name", "N"}, {"ref", "NEW-1"}}, missing,
                                            Value::object(), false, true),
              false);
    const Value created = connection->cacheSearchCreate("res.partner", {{"name", "N"}, {"ref", "NEW-1"}}, missing,
                                                        {{"marker", 2}});
    ASSERT_EQ(created.size(), 1u);
    // The condition alone decides: the ids of the created record are kept for it, so the other
    // name makes no second record.
    EXPECT_EQ(connection->cacheSearchCreate("res.partner", {{"name", "other"}}, missing), created);
    EXPECT_EQ(server().modelCalls("create").size(), 1u);
    const auto searches = server().modelCalls("search");
    // The last search sent is the one of the creating call, with its marker. The repeated call
    // after it was answered from the cache, without a search.
    EXPECT_EQ(searches.back()["model_kwargs"]["context"]["marker"], 2);
    EXPECT_FALSE(searches.back()["model_kwargs"].contains("limit"));

    const Value acme = Value::array({Value::array({"ref", "in", Value::array({"A1", "A4"})})});
    // The fifth argument asks to write the values to what is found. The condition matches two
    // records, and both ids go in one write.
    connection->cacheSearchCreate("res.partner", {{"ref", "A1"}}, acme, Value::object(), true);
    EXPECT_EQ(server().modelCalls("write").back()["model_args"][0], Value::array({11, 14}));

    // Names the field that holds a record's id in the database it came from. The look-ups by old
    // id below search in it, so it is set before them.
    connection->db_from_field = "old_id";
    EXPECT_EQ(connection->searchObjectFromOldId("res.partner", 502), 12);
    EXPECT_EQ(connection->searchObjectFromOldId("res.partner", 502), 12);
    // An old id nobody has gives false, not an error.
    EXPECT_EQ(connection->searchObjectFromOldId("res.partner", 999), false);
    server().clearLog();
    // Traced: "id" 501 is searched as old_id and finds 11 and 14; "id" itself is not written,
    // "tmp" is left out as asked, and the pair name, ref copies the value of "name" to "ref". One
    // write goes to both records, and the first id, 11, is returned.
    const Value wrote = connection->writeOrCreateObject(
        "res.partner", {{"id", 501}, {"name", "Acme New"}, {"tmp", 1}}, Value::array({"tmp"}), {{"name", "ref"}});
    EXPECT_EQ(wrote, 11);
    const auto writes = server().modelCalls("write");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0]["model_args"], Value::parse(R"([[11, 14], {"name": "Acme New", "ref": "Acme New"}])"));
    // No record has the old id 777, so one is created, and it gets 777 in old_id. The next call
    // with the same id can then find it.
    const Value made = connection->writeOrCreateObject("res.partner", {{"id", 777}, {"name", "Fresh"}});
    EXPECT_EQ(server().modelCalls("create").back()["model_args"][0], Value::parse(R"({"name":"Fresh","old_id":777})"));
    EXPECT_TRUE(made.is_number_integer());
    // Without an "id" there is nothing to look the record up by, so the call is refused instead of
    // creating one on each run.
    EXPECT_THROW(connection->writeOrCreateObject("res.partner", {{"name", "no id"}}), ValueError);
}

// The web routes need a session cookie beside the login of the model calls. It is asked for when
// first needed, kept, and sent with each web request.
TEST_P(RpcConnectionTest, WebSession) {
    auto connection = loggedIn(GetParam());
    const std::string id = connection->getSessionId();
    EXPECT_EQ(id.size(), 40u);
    EXPECT_EQ(connection->getSessionId(), id);
    // Passing true asks for a new session even though one is kept. Three calls so far thus make
    // two authentications.
    const std::string reloaded = connection->getSessionId(true);
    EXPECT_NE(reloaded, id);
    int authentications = 0;
    // Requests of the model calls may carry no "route", hence the empty default.
    for (const auto& r : server().requests()) authentications += r.value("route", "") == "/web/session/authenticate";
    EXPECT_EQ(authentications, 2);

    // http_get sends a POST with its parameters in the query. The caller's own session cookie does
    // not get through: the server still sees user 2, the one logged in.
    const HttpResponse echoed = connection->http_get("/__echo", {{"q", "1"}}, {{"Cookie", "session_id=forged"}});
    const Value answer = Value::parse(echoed.body);
    EXPECT_EQ(answer["method"], "POST");
    EXPECT_EQ(answer["session_uid"], 2);
    EXPECT_EQ(answer["path"], "/__echo?q=1");
    // A file turns the body into a multipart form, with the plain values beside it. Its content
    // type ends in a boundary that varies, so the beginning alone is compared.
    const HttpResponse uploaded = connection->http_post(
        "/__echo", {}, {{"ufile", HttpFilePart{"a.txt", "hello", "text/plain"}}}, {}, {{"model", "ir.attachment"}});
    EXPECT_EQ(Value::parse(uploaded.body)["content_type"].get<std::string>().rfind("multipart/form-data", 0), 0u);

    // A new login forgets the session; the next web request asks for one of the new user.
    ASSERT_TRUE(connection->loginWithUser(values(GetParam(), "designer", "pw-designer")));
    // sessionId() tells what is kept and asks for nothing, where getSessionId() would log in to
    // the web at once.
    EXPECT_EQ(connection->sessionId(), std::nullopt);
    EXPECT_EQ(Value::parse(connection->http_get("/__echo").body)["session_uid"], 6);

    // A refused web login is an error, not a session (the server sets a cookie all the same).
    RpcConnection refused;
    // No loginWithUser here: getSessionId authenticates with the values given to initConnection,
    // and so meets the refusal itself.
    refused.initConnection(values(GetParam(), "admin", "wrong"));
    try {
        refused.getSessionId();
        ADD_FAILURE() << "a refused login gave a session";
    } catch (const OdooServerError& e) {
        EXPECT_NE(std::string(e.what()).find("refused the web session login"), std::string::npos) << e.what();
    }
    EXPECT_EQ(refused.sessionId(), std::nullopt);
    // With no session kept, the post has to ask for one first and fails with the refusal of that
    // login.
    EXPECT_THROW(refused.http_post("/__echo"), OdooServerError);
}

// One thread switches the company while another sends searches on the same connection. Each search
// must carry one company, the old or the new; a context changed in place could be sent while its
// key is missing or half replaced.
TEST_F(RpcServerTest, ConcurrentCallsSeeAWholeContext) {
    auto connection = loggedIn("jsonrpc");
    std::atomic<bool> stop{false};
    std::thread switcher([&] {
        // Alternates between companies 3 and 2, so that each round is a real change of the
        // context.
        for (int i = 0; i < 20; ++i) connection->updateCompany(i % 2 ? 2 : 3);
        stop = true;
    });
    int calls = 0;
    // Goes on as long as the switching does, and makes five calls at least, so that there is
    // something to check even when the other thread is done early.
    while (!stop || calls < 5) {
        connection->search("res.partner", Value::array(), 1);
        ++calls;
    }
    // The thread uses the connection, so it must end before the connection does; a std::thread
    // destroyed without a join would also end the program.
    switcher.join();
    for (const auto& r : server().modelCalls("search")) {
        const Value allowed = r["model_kwargs"]["context"]["allowed_company_ids"];
        ASSERT_EQ(allowed.size(), 1u);
    }
}

// Without this line GoogleTest would have no types to run the TEST_P cases above with.
INSTANTIATE_TEST_SUITE_P(Transports, RpcConnectionTest, ::testing::ValuesIn(plainTypes()));

// The same user on the same server through both transports, so a difference can come from the
// transport alone: an integer turned into text, a false into null, another order of records.
TEST_F(RpcServerTest, BothTransportsAnswerTheSame) {
    auto json = loggedIn("jsonrpc");
    auto xml = loggedIn("xmlrpc");
    // Odoo writes its operators in front: "|" joins the two conditions after it, so a record is
    // found by its name or by ref B2.
    const Value domain = Value::array({"|", Value::array({"name", "ilike", "acme"}), Value::array({"ref", "=", "B2"})});
    EXPECT_EQ(json->search("res.partner", domain), xml->search("res.partner", domain));
    EXPECT_EQ(json->readSearch("res.partner", Value::array({"name", "company_id", "active"}), domain, "name desc"),
              xml->readSearch("res.partner", Value::array({"name", "company_id", "active"}), domain, "name desc"));
    EXPECT_EQ(json->fieldsGet("res.partner"), xml->fieldsGet("res.partner"));
    EXPECT_EQ(json->defaultGet("res.partner", Value::array({"ref"})), xml->defaultGet("res.partner", Value::array({"ref"})));
    EXPECT_EQ(json->fieldsViewGet("res.partner", false, "form"), xml->fieldsViewGet("res.partner", false, "form"));
    EXPECT_EQ(json->callCustomMethod("res.partner", "name_search", Value::array({"Bolt"})),
              xml->callCustomMethod("res.partner", "name_search", Value::array({"Bolt"})));
    EXPECT_EQ(json->listDb(), xml->listDb());
    EXPECT_EQ(json->contextUser(), xml->contextUser());
    EXPECT_EQ(json->userCompanies(), xml->userCompanies());
}

}  // namespace
}  // namespace tabulo::rpc::testing
