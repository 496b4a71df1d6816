// The model-call path both transports share: what each operation puts on the wire, the method
// names per server version, and how every kind of failure becomes one error with one log line.
#include <gtest/gtest.h>

#include "common/pycompat.h"
#include "rpc_test_fixture.h"
#include "tabulo/rpc/errors.h"

namespace tabulo::rpc::testing {
namespace {

using common::Value;

class RpcCallPathTest : public RpcServerTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        RpcServerTest::SetUp();
        connection_ = loggedIn(GetParam());
        server().clearLog();
        clearLogLines();
    }
    OdooTransport& transport() { return *connection_->sockInstance(); }
    // The one model call the server got since the log was cleared.
    Value lastCall() {
        const Value requests = server().requests();
        EXPECT_FALSE(requests.empty());
        return requests.empty() ? Value() : requests.back();
    }

    std::unique_ptr<RpcConnection> connection_;
};

TEST_P(RpcCallPathTest, OperationsBuildTheirArguments) {
    auto& t = transport();
    const Value ctx = {{"lang", "en_US"}};
    const Value domain = Value::array({Value::array({"name", "ilike", "a"})});
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string method;
        Value args;
        Value kwargs;
    };
    const Case cases[] = {
        {"search with limit 0", [&] { t.search("res.partner", domain, 0, 2, "name desc", ctx); }, "search",
         Value::array({domain}), {{"context", ctx}, {"limit", 0}, {"offset", 2}, {"order", "name desc"}}},
        {"search without limit", [&] { t.search("res.partner", domain, false, nullptr, "", ctx); }, "search",
         Value::array({domain}), {{"context", ctx}}},
        {"search with limit true", [&] { t.search("res.partner", domain, true, true, "", ctx); }, "search",
         Value::array({domain}), {{"context", ctx}}},
        {"read keeps its limit to itself",
         [&] { t.read("res.partner", Value::array({"name"}), Value::array({11}), 5, ctx); }, "read",
         Value::array({Value::array({11}), Value::array({"name"})}), {{"context", ctx}, {"load", "_classic_read"}}},
        {"fields_get of all attributes", [&] { t.fieldsGet("res.partner", nullptr, ctx); }, "fields_get",
         Value::array(), {{"attributes", nullptr}, {"context", ctx}}},
        {"search_read without order", [&] { t.readSearch("res.partner", Value::array({"name"}), domain, false, ctx); },
         "search_read", Value::array({domain}), {{"fields", Value::array({"name"})}, {"context", ctx}}},
        {"search_read with order", [&] { t.readSearch("res.partner", Value::array({"name"}), domain, "id", ctx); },
         "search_read", Value::array({domain}), {{"fields", Value::array({"name"})}, {"context", ctx}, {"order", "id"}}},
        {"write with its own named arguments",
         [&] { t.write("res.partner", {{"ref", "X"}}, Value::array({11}), ctx, {{"context", {{"k", 1}}}}); }, "write",
         Value::array({Value::array({11}), {{"ref", "X"}}}), {{"context", {{"k", 1}}}}},
        {"unlink", [&] { t.delete_("res.partner", Value::array({12}), ctx); }, "unlink",
         Value::array({Value::array({12})}), {{"context", ctx}}},
        {"view of a none id", [&] { t.fieldsViewGet("res.partner", nullptr, "form", ctx); }, "zav_fields_view_get",
         Value::array({false, "form"}), {{"context", ctx}}},
        {"view of id 0", [&] { t.fieldsViewGet("res.partner", 0, "form", ctx); }, "zav_fields_view_get",
         Value::array({false, "form"}), {{"context", ctx}}},
        {"execute passes execute_kw on", [&] {
             t.execute("ignored", "execute_kw",
                       Value::array({"res.partner", "search_count", Value::array({domain}), Value::object()}));
         }, "search_count", Value::array({domain}), Value::object()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server().clearLog();
        c.call();
        const Value call = lastCall();
        EXPECT_EQ(call["model_method"], c.method);
        EXPECT_EQ(call["model_args"], c.args);
        EXPECT_EQ(call["model_kwargs"], c.kwargs);
    }
    // The credentials go as the first three values of every model call (the server, which
    // answered them, keeps no password in its log).
    const Value args = lastCall()["args"];
    EXPECT_EQ(args[0], "larkspan");
    EXPECT_EQ(args[1], 2);
    EXPECT_EQ(args[2], "********");
    // execute_kw through execute needs exactly four values, and sends nothing otherwise.
    server().clearLog();
    EXPECT_THROW(t.execute("m", "execute_kw", Value::array({"res.partner", "read", Value::array()})), ValueError);
    EXPECT_TRUE(server().requests().empty());
}

TEST_P(RpcCallPathTest, ContextGetIsRenamedOnlyForVersion14) {
    for (int version : {14, 18}) {
        server().reset();
        server().setVersion(version);
        auto connection = loggedIn(GetParam());
        EXPECT_EQ(connection->serverVersion(), version);
        EXPECT_EQ(server().modelCalls(version == 14 ? "zav_context_get" : "context_get").size(), 1u);
        EXPECT_EQ(connection->activeLanguage(), "it_IT");
    }
}

TEST_P(RpcCallPathTest, OnChangeOfOldShapeAnswersAMapForEmptyAnswers) {
    // An Odoo server answers None over JSON-RPC only: over XML-RPC it faults instead.
    std::vector<Value> empties{Value(false), Value::object()};
    if (GetParam() == "jsonrpc") empties.push_back(Value(nullptr));
    for (const Value& empty : empties) {
        server().addRule({{"match", {{"model_method", "onchange"}}}, {"action", "result"}, {"result", empty},
                          {"times", 1}});
        EXPECT_EQ(transport().on_change("res.partner", Value::array({11}), {{"name", "x"}}, "name", Value::object(),
                                        Value::object()),
                  Value::object());
    }
    EXPECT_EQ(logLinesWith("Onchange field 'name'").size(), empties.size());
}

// Odoo marshals its XML-RPC answers without None: a method answering None faults there, as a
// TypeError of the server, while JSON-RPC answers null.
TEST_P(RpcCallPathTest, ANoneAnswerFaultsOverXmlRpcAsOdooDoes) {
    server().addRule({{"match", {{"model_method", "write"}}}, {"action", "result"}, {"result", nullptr}, {"times", 1}});
    if (GetParam() == "jsonrpc") {
        EXPECT_EQ(connection_->write("res.partner", {{"name", "x"}}, Value::array({11})), Value(nullptr));
        return;
    }
    try {
        connection_->write("res.partner", {{"name", "x"}}, Value::array({11}));
        ADD_FAILURE() << "no fault";
    } catch (const OdooServerError& e) {
        EXPECT_EQ(common::pycompat::str(e.message()), "cannot marshal None unless allow_none is enabled");
        EXPECT_NE(e.serverTraceback().find("TypeError: cannot marshal None"), std::string::npos) << "kept apart";
        EXPECT_EQ(e.faultCode(), "cannot marshal None unless allow_none is enabled") << "the old route's fault code";
    }
}

struct FailureCase {
    const char* name;
    Value rule;
    const char* kind;
    std::string message;  // the error's message; "*" followed by a part: the message holds it
    Value faultCode;
};

TEST_P(RpcCallPathTest, EveryFailureIsOneErrorWithOneLogLine) {
    const bool json = GetParam() == "jsonrpc";
    const FailureCase cases[] = {
        // The old route names the kind in the fault code, with an empty fault string, as Odoo does.
        {"user error", {{"action", "fault"}, {"kind", "user_error"}, {"message", "Code already used"}},
         "OdooServerError", "Code already used", json ? Value(200) : Value("warning -- UserError\n\nCode already used")},
        {"missing record", {{"action", "fault"}, {"kind", "missing_error"}, {"message", "Record 11 is gone"}},
         "OdooServerError", "Record 11 is gone", json ? Value(200) : Value("warning -- MissingError\n\nRecord 11 is gone")},
        {"access error", {{"action", "fault"}, {"kind", "access_error"}, {"message", "Not for you"}},
         "OdooServerError", "Not for you", Value()},
        {"fault inside the server", {{"action", "fault"}, {"kind", "server_error"}, {"message", "bad value"}},
         "OdooServerError", "bad value", Value()},
        {"fault text of blank last lines", {{"action", "fault"}, {"raw", {{"json", {{"code", 200}, {"message", "x"},
         {"data", {{"message", "first\nthe point  \n \n"}}}}}, {"code", 2}, {"string", "first\nthe point  \n \n"}}}},
         "OdooServerError", "first\nthe point", Value()},
        {"empty fault text", {{"action", "fault"}, {"raw", {{"json", {{"code", 1}, {"message", ""}}},
         {"code", 1}, {"string", ""}}}},
         "OdooServerError", json ? "{'code': 1, 'message': ''}" : "1", 1},
        // Twice: a kept-alive connection found closed before any answer is opened again once.
        {"dropped connection", {{"action", "drop"}, {"times", 2}}, "OdooConnectionError", "*Unable to communicate with the server: ",
         Value()},
        {"error status", {{"action", "http_status"}, {"status", 502}}, "OdooConnectionError",
         "*Unable to communicate with the server: ", Value()},
        {"not an answer", {{"action", "garbage"}}, json ? "OdooConnectionError" : "OdooRpcError",
         json ? "*Unable to communicate with the server: The answer is not JSON" : "*ResponseError: ", Value()},
        {"too slow", {{"seconds", 3}}, "OdooConnectionError", "*timed out", Value()},
    };
    // A proxy keeps the time-out it was made with: log in again with a short one.
    connection_->timeouts.call = 0.5;
    ASSERT_TRUE(connection_->loginWithUser(values(GetParam())));
    const Value longText(std::string(10000, 'z') + " end");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearLogLines();
        server().reset();
        Value rule = c.rule;
        rule["match"] = {{"model_method", "write"}};
        if (!rule.contains("times")) rule["times"] = 1;
        server().addRule(rule);
        try {
            connection_->write("res.partner", {{"name", longText}, {"password", "pw-in-values"}}, Value::array({11}));
            ADD_FAILURE() << "no error";
            continue;
        } catch (const OdooRpcError& e) {
            EXPECT_STREQ(e.kind(), c.kind);
            EXPECT_EQ(e.model(), "res.partner");
            EXPECT_EQ(e.method(), "write");
            const std::string message = common::pycompat::str(e.message());
            if (c.message.rfind("*", 0) == 0) {
                EXPECT_NE(message.find(c.message.substr(1)), std::string::npos) << message;
            } else {
                EXPECT_EQ(message, c.message);
            }
            if (!c.faultCode.is_null()) {
                EXPECT_EQ(e.faultCode(), c.faultCode);
            }
            EXPECT_NE(e.cause(), nullptr);
            EXPECT_FALSE(e.summary().empty());
        }
        const auto lines = logLinesWith("[callOdooFunction] ");
        ASSERT_EQ(lines.size(), 1u);
        const std::string& line = lines.front();
        EXPECT_NE(line.find("res.partner.write: "), std::string::npos) << line;
        EXPECT_NE(line.find(" -- arguments ([[11], {"), std::string::npos) << line;
        EXPECT_EQ(line.find(kAdminPassword), std::string::npos) << line;
        EXPECT_EQ(line.find("pw-in-values"), std::string::npos) << line;
        EXPECT_EQ(line.find("larkspan"), std::string::npos) << line;  // the database is not logged either
        EXPECT_EQ(line.find(std::string(201, 'z')), std::string::npos) << "the long text is cut";
    }
    // The transport goes on working after every kind of failure. (The slow write may still be
    // running on the server, so read a field it does not touch.)
    EXPECT_EQ(connection_->read("res.partner", Value::array({"ref"}), 11)[0]["ref"], "A1");
}

TEST_P(RpcCallPathTest, ACreateSendsAndLogsTheValuesItIsLent) {
    // A create writes its values where they lie: the server gets them as given, and a refused
    // create logs them as any call logs its arguments.
    const Value values{{"name", "Lent \"one\" \u00fc"}, {"ref", "L1"}};
    server().clearLog();
    const Value id = connection_->create("res.partner", values);
    const auto creates = server().modelCalls("create");
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0]["model_args"], Value::array({values}));
    EXPECT_EQ(connection_->read("res.partner", Value::array({"name"}), id)[0]["name"], values["name"]);
    // Long texts too, each longer than one send of the transfer: those written as they are go
    // out from where they lie, between pieces of the body written around them.
    std::string base64(200000, 'Q');
    for (std::size_t i = 0; i < base64.size(); i += 7) base64[i] = "AZaz09+/"[i % 8];
    const Value longValues = Value::array({{{"name", "Long"}, {"image_1920", base64 + "=="}},
                                           {{"name", std::string(90000, 'q') + "\"quoted\""}, {"comment", ""}},
                                           {{"name", "Tail"}, {"image_1920", base64}, {"ref", "L3"}}});
    server().clearLog();
    connection_->create("res.partner", longValues);
    const auto longCreates = server().modelCalls("create");
    ASSERT_EQ(longCreates.size(), 1u);
    EXPECT_EQ(longCreates[0]["model_args"], Value::array({longValues}));
    server().addRule({{"match", {{"model_method", "create"}}}, {"action", "fault"}, {"kind", "user_error"},
                      {"message", "Code already used"}, {"times", 1}});
    clearLogLines();
    EXPECT_THROW(connection_->create("res.partner", values), OdooServerError);
    const auto lines = logLinesWith("[callOdooFunction] ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines.front().find("res.partner.create: "), std::string::npos) << lines.front();
    EXPECT_NE(lines.front().find(" -- arguments ([{'name': 'Lent \"one\" \u00fc', 'ref': 'L1'}], {"), std::string::npos)
        << lines.front();
}

TEST_P(RpcCallPathTest, NotLoggedInFailsBeforeAnythingIsSent) {
    RpcConnection fresh;
    fresh.initConnection(values(GetParam()));
    server().clearLog();
    clearLogLines();
    try {
        fresh.fieldsViewGet("res.partner", false, "form");
        ADD_FAILURE() << "no error";
    } catch (const OdooConnectionError& e) {
        EXPECT_EQ(e.text(), "res.partner.fields_view_get: Not logged in");
    }
    connection_->logout();
    EXPECT_THROW(connection_->search("res.partner", Value::array()), OdooConnectionError);
    EXPECT_THROW(connection_->callCustomMethod("res.partner", "name_search"), OdooConnectionError);
    EXPECT_THROW(connection_->url(), std::logic_error);
    EXPECT_THROW(connection_->listDb(), std::logic_error);
    EXPECT_TRUE(server().requests().empty());
    EXPECT_TRUE(logLinesWith("callOdooFunction").empty());
}

INSTANTIATE_TEST_SUITE_P(Transports, RpcCallPathTest, ::testing::ValuesIn(plainTypes()));

}  // namespace
}  // namespace tabulo::rpc::testing
