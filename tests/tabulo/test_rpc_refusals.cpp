// Odoo's refusals as the user reads them: the server's own message whole (what was refused, on
// which model, which groups may; which fields are missing), never its traceback, on both
// transports and every route's fault shape; the traceback kept for the details and the log.
// The answers are those a real Odoo 18 gave (the shared recordings), played back by the test
// server; the shapes are also read without a server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTextEdit>

#include <filesystem>

#include "common/pycompat.h"
#include "odoo18_recordings.h"
#include "rpc_test_fixture.h"
#include "tabulo/rpc/errors.h"
#include "tabulo/rpc/text_lines.h"
#include "tabulo/rpc/xml_rpc/marshal.h"
#include "tabulo/rpc/xml_rpc/xml_rpc.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "test_support.h"

namespace tabulo::rpc::testing {
namespace {

using common::Value;

// The text keeps its inner line breaks and tabs, because the tests below compare the shown message
// character for character: a client that reflowed, trimmed or shortened the list of groups would
// fail them.
const std::string ACCESS =
    "You are not allowed to create 'Product Variant' (product.product) records.\n\nThis operation is allowed for the "
    "following groups:\n\t- Extra Rights/Product Creation\n\t- Inventory/Administrator\n\t- "
    "Manufacturing/Administrator\n\nContact your administrator to request access if necessary.";
// The last line has the form kind, colon, message. That is the line the /xmlrpc/2 case below draws
// on, giving "ValueError" as the kind and the rest as the message.
const std::string TRACEBACK =
    "Traceback (most recent call last):\n  File \"/opt/odoo/odoo/models.py\", line 4111, in _determine_fields_to_fetch\n"
    "    raise ValueError(f\"Invalid field {field_name!r} on model {self._name!r}\")\n"
    "ValueError: Invalid field 'no_such_field' on model 'product.product'\n";

// Feeds faultWords the code, string, name and traceback that each route would deliver, and checks
// the three things it returns. The message can come from the string, from the code, from the last
// line of a traceback or, when there is nothing else, from the code's number: code 1 alone gives
// "1".
TEST(FaultWords, EveryRouteGivesTheServersOwnMessage) {
    struct Case {
        const char* name;
        // The code is a Value and not a number because the routes differ: JSON-RPC and /xmlrpc/2
        // send 200, 4 or 1, while /xmlrpc puts text there, such as "warning -- AccessError", a
        // blank line and then the message.
        Value code;
        Value string;
        std::string odooName, traceback;  // as a JSON-RPC error gives them
        std::string message, kind, keptTraceback;
    };
    const Case cases[] = {
        {"JSON-RPC: the message beside its traceback", 200, ACCESS, "odoo.exceptions.AccessError", TRACEBACK, ACCESS,
         "odoo.exceptions.AccessError", TRACEBACK},
        {"/xmlrpc: an Odoo exception in the code, the string empty", "warning -- AccessError\n\n" + ACCESS, "", "", "",
         ACCESS, "AccessError", ""},
        {"/xmlrpc: a validation error is said a user error there",
         "warning -- UserError\n\nThe operation cannot be completed:\n- Create/update: a mandatory field is not set.\n\n"
         "Model: Product (product.template)\nField: Name (name)",
         "", "", "",
         "The operation cannot be completed:\n- Create/update: a mandatory field is not set.\n\nModel: Product "
         "(product.template)\nField: Name (name)",
         "UserError", ""},
        {"/xmlrpc: any other exception, its message the code and its traceback the string",
         "Invalid field 'no_such_field' on model 'product.product'", TRACEBACK, "", "",
         "Invalid field 'no_such_field' on model 'product.product'", "", TRACEBACK},
        {"/xmlrpc: a refused password", "AccessDenied", "Access Denied", "", "", "Access Denied", "AccessDenied", ""},
        {"/xmlrpc/2: an access error", 4, ACCESS, "", "", ACCESS, "", ""},
        {"/xmlrpc/2: any other exception, the traceback's last line without its kind", 1, TRACEBACK, "", "",
         "Invalid field 'no_such_field' on model 'product.product'", "ValueError", TRACEBACK},
        {"blank lines around the message", 200, "\n  first\nthe point  \n \n", "", "", "first\nthe point", "", ""},
        {"nothing but a code", 1, "", "", "", "1", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A traceback is kept whether it came in its own field or in the fault string, and it must
        // not be mistaken for the message. An ordinary message in the string, as with code 4,
        // leaves the kept traceback empty.
        const FaultWords words = faultWords(c.code, c.string, c.odooName, c.traceback);
        EXPECT_EQ(words.message, c.message);
        EXPECT_EQ(words.odooName, c.kind);
        EXPECT_EQ(words.traceback, c.keptTraceback);
    }
}

TEST(FaultWords, AServerRefusalSaysItsMessageWholeAndAnyOtherErrorItsSummary) {
    // The name and the traceback travel beside the message, so userText gives the message alone
    // while both stay available through their own accessors.
    const OdooServerError refused(ACCESS, "product.product", "create", 200, ACCESS, nullptr,
                                  "odoo.exceptions.AccessError", TRACEBACK);
    EXPECT_EQ(refused.userText(), ACCESS);
    EXPECT_EQ(refused.serverTraceback(), TRACEBACK);
    EXPECT_EQ(refused.odooName(), "odoo.exceptions.AccessError");
    const OdooConnectionError lost("Unable to communicate with the server: timed out", "m", "read");
    EXPECT_EQ(lost.userText(), "Unable to communicate with the server: timed out");
}

// The recorded refusals, played back by the test server over each transport's route, read as
// the user reads them.
class RecordedRefusals : public RpcServerTest, public ::testing::WithParamInterface<std::string> {
protected:
    // The base SetUp runs before the skip, since gtest still calls TearDown for a test skipped
    // here. The skip keeps the test body from reading recordings that are not there.
    void SetUp() override {
        RpcServerTest::SetUp();
        if (const std::string why = odoo18RecordingsMissing(); !why.empty()) GTEST_SKIP() << why;
    }
    // The recorded answer as a rule of the test server that answers `method` of `model`.
    Value ruleOf(const Value& recording, const std::string& model, const std::string& method) {
        Value raw;
        if (GetParam() == "jsonrpc") {
            raw = {{"json", recording["answer"]["error"]}};
        } else {
            // The recorded answer is XML text, so the client's own parser turns it into a fault,
            // whose code and string then go into the rule. An answer that is no fault is reported
            // without ending the test, and raw stays null.
            try {
                xml_rpc::loadsResponse(recording["answer"].get<std::string>());
                ADD_FAILURE() << "the recorded XML-RPC answer is no fault";
            } catch (const xml_rpc::XmlRpcFault& fault) {
                raw = {{"code", fault.faultCode()}, {"string", fault.faultString()}};
            }
        }
        // The match is on model and method only, so the arguments of the call play no part in
        // choosing the answer.
        return {{"match", {{"model", model}, {"model_method", method}}}, {"action", "fault"}, {"raw", raw}};
    }
};
INSTANTIATE_TEST_SUITE_P(Transports, RecordedRefusals, ::testing::ValuesIn(plainTypes()));

TEST_P(RecordedRefusals, TheWindowSaysOdoosMessageWholeAndTheTracebackIsInTheDetailsOnly) {
    const char* names[] = {"reader_create_product", "reader_read_bom", "reader_create_bom",
                           "reader_create_attachment_on_company", "create_product_without_name",
                           "create_bom_line_without_product", "unknown_field_in_fields", "unknown_field_in_domain",
                           "bad_domain_operator", "bad_selection_value", "method_missing", "private_method",
                           "model_missing"};
    auto connection = loggedIn(GetParam());
    struct Shown {
        QString label, details;
    };
    std::vector<Shown> shown;
    // The presenter takes the place of the real window: it copies both texts out of the popup as
    // plain strings, so the checks do not depend on how long the popup lives.
    utils_odoo_conn::setPopupPresenter([&shown](utils_odoo_conn::AdvancedErrorPopUP& popup) {
        shown.push_back({popup._messageShortError->text(), popup.lineEdit->toPlainText()});
    });
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string suffix = GetParam() == "jsonrpc" ? ".jsonrpc.json" : ".xmlrpc.json";
        const Value recording = odoo18Recording(std::string("05_errors/") + name + suffix);
        // Odoo's own words are the JSON-RPC error's message, whatever the transport.
        const Value json = odoo18Recording(std::string("05_errors/") + name + ".jsonrpc.json");
        // Stripped because the client also drops blank space around a message; line breaks inside
        // it stay and are compared.
        const std::string expected = text_lines::strip(json["answer"]["error"]["data"]["message"].get<std::string>());
        // These are the positional arguments of execute_kw: database, user id, password, then the
        // model at 3, the method at 4 and the method's own arguments at 5. The call is repeated
        // with those, and with no keyword arguments.
        const Value& args = json["request"]["params"]["args"];
        const std::string model = args[3].get<std::string>(), method = args[4].get<std::string>();
        // Each recording starts from a reset server, so that an answer set up for the previous
        // name cannot be taken for this one's.
        server().reset();
        server().addRule(ruleOf(recording, model, method));
        try {
            connection->callCustomMethod(model, method, args[5], Value::object());
            ADD_FAILURE() << "no refusal";
            continue;
        } catch (const OdooServerError& error) {
            EXPECT_EQ(error.userText(), expected);
            EXPECT_EQ(common::pycompat::str(error.message()), expected);
            EXPECT_EQ(error.userText().find("Traceback"), std::string::npos);
            // Emptied just before the popup is asked for, so that a count of one means exactly one
            // window for this error.
            shown.clear();
            tabulo_test::app();
            utils_odoo_conn::showRpcError(nullptr, error);
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].label.toStdString(), expected) << "the window's text is the message whole";
            EXPECT_EQ(shown[0].label.indexOf("Traceback"), -1);
            const bool traceback = !error.serverTraceback().empty();
            // The JSON-RPC error always carries the traceback; the XML-RPC fault only for an
            // exception that is not one of Odoo's own.
            EXPECT_EQ(traceback, GetParam() == "jsonrpc" || json["answer"]["error"]["data"]["name"].get<std::string>().rfind(
                                                                 "odoo.exceptions.", 0) != 0);
            if (traceback) {
                EXPECT_NE(shown[0].details.indexOf("Traceback (most recent call last):"), -1) << "the details keep it";
                EXPECT_FALSE(logLinesWith("[serverTraceback] ").empty()) << "and so does the log";
            }
        }
    }
    // The presenter refers to the local list of shown windows, so it is taken out before that list
    // goes out of scope.
    utils_odoo_conn::setPopupPresenter({});
}

TEST_P(RecordedRefusals, ALoginToADatabaseThatDoesNotExistSaysSo) {
    const std::string suffix = GetParam() == "jsonrpc" ? ".jsonrpc.json" : ".xmlrpc.json";
    const Value recording = odoo18Recording("01_login/login_unknown_database" + suffix);
    Value rule = ruleOf(recording, "", "");
    // ruleOf matches on a model and its method, and a login call has neither, so the whole match
    // is replaced by one on the service method.
    rule["match"] = {{"method", "login"}};
    server().addRule(rule);
    RpcConnection connection;
    connection.timeouts = Timeouts{10.0, 5.0, 5.0};
    EXPECT_FALSE(connection.loginWithUser(values(GetParam(), "admin", kAdminPassword, "larkspan18_nope")));
    const auto words = connection.lastLoginMissingDatabase();
    // The words are optional: they are there only when the login failed for want of the database.
    // The assertion ends the test before an empty one could be read.
    ASSERT_TRUE(words);
    // The sentence names the database asked for and the address used, so the port is taken from
    // the running server.
    EXPECT_EQ(*words, "The database \"larkspan18_nope\" does not exist on http://127.0.0.1:" +
                          std::to_string(server().port()) +
                          ": check the database name, or ask the server's administrator which databases it holds.");
    // A wrong password is no missing database.
    RpcConnection refused;
    EXPECT_FALSE(refused.loginWithUser(values(GetParam(), "admin", "wrong")));
    EXPECT_FALSE(refused.lastLoginMissingDatabase());
}

}  // namespace
}  // namespace tabulo::rpc::testing
