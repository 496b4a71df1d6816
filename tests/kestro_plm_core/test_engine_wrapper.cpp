// The command wrapper of the engine: the automatic login, the old-server warning, the
// application's hooks around a command and the one report of a failure.
#include <gtest/gtest.h>

#include "engine_support.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestrova/web/errors.h"
#include "kestrova/web/network_problem.h"
#include "tabulo/rpc/errors.h"

namespace kestro_plm_core::testing {
namespace {

using client::KestroPlmCore;
using common::Value;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class CommandWrapper : public EngineTest {};

TEST_F(CommandWrapper, WithoutALoginTheCommandIsRefusedAndTheCadIsNotRead) {
    // Set before start, so that the automatic login has nothing to log in with when Save asks for
    // it.
    connector->storedLogin = false;
    start(assemblyFixture());
    EXPECT_EQ(app->Save(), Value()) << "a refused command answers none";
    // An assertion that ends the test, since the next lines index the first message and would read
    // past an empty list.
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].type, client::MSG_ERROR);
    EXPECT_EQ(prompts->shown[0].header, "Perform login to odoo before continue !!");
    EXPECT_TRUE(connector->dialogs.empty()) << "the save form was never reached";
    EXPECT_EQ(fake->document_count(), 0u);
    EXPECT_EQ(app->sessionsReady, 0);
}

TEST_F(CommandWrapper, TheStoredLoginIsTriedBeforeACommandAndTheSessionPrepared) {
    // The engine starts without a login and only then gets one, so the first command that needs a
    // session is the one that has to log in.
    connector->storedLogin = false;
    start(assemblyFixture());
    connector->storedLogin = true;
    // Logins are compared with this count rather than with zero, so attempts made during start do
    // not matter.
    const int before = connector->logins;
    app->About();  // no login for About
    EXPECT_EQ(connector->logins, before);
    app->Workflow();
    EXPECT_EQ(connector->logins, before + 1);
    EXPECT_TRUE(fake->is_connected());
    EXPECT_EQ(app->sessionsReady, 1);
    app->Workflow();
    EXPECT_EQ(connector->logins, before + 1) << "a connected engine does not log in again";
    EXPECT_EQ(app->sessionsReady, 2) << "session_ready runs before every command";
}

TEST_F(CommandWrapper, HooksRunAroundTheCommandOrInsteadOfIt) {
    start(assemblyFixture());
    std::vector<std::string> calls;
    KestroPlmCore* seen = nullptr;
    // A hook is found by its name: a fixed prefix for before, after or replace, followed by the
    // command's name.
    app->setHook("hook_before_command_Workflow", [&](KestroPlmCore& core, const Value&) {
        seen = &core;
        calls.push_back("before");
        return Value();
    });
    app->setHook("hook_after_command_Workflow", [&](KestroPlmCore&, const Value& kwargs) {
        // The after hook gets the command's answer under "ret", null for Workflow, and what it
        // returns becomes the answer the caller sees.
        calls.push_back("after ret=" + kwargs.at("ret").dump());
        return Value("from the hook");
    });
    EXPECT_EQ(app->Workflow(), Value("from the hook"));
    EXPECT_EQ(calls, (std::vector<std::string>{"before", "after ret=null"}));
    EXPECT_EQ(seen, app.get());
    ASSERT_EQ(connector->dialogs.size(), 1u);

    // The before and after hooks stay installed, so a list holding only "replace" shows that they
    // were passed over. The dialog count staying at one shows the same for the command itself.
    app->setHook("hook_replace_command_Workflow", [&](KestroPlmCore&, const Value&) {
        calls.push_back("replace");
        return Value(5);
    });
    calls.clear();
    EXPECT_EQ(app->Workflow(), Value(5));
    EXPECT_EQ(calls, std::vector<std::string>{"replace"}) << "neither the command nor the other hooks run";
    EXPECT_EQ(connector->dialogs.size(), 1u);
}

TEST_F(CommandWrapper, AReplacingHookThatFailsIsAFailureAndTheCommandDoesNotRun) {
    start(assemblyFixture());
    // An ordinary exception is reported as the command's failure: one error message, a null answer
    // and no dialog. Only MissingAttribute, in the next test, makes the wrapper go on to the
    // command.
    app->setHook("hook_replace_command_Workflow",
                 [&](KestroPlmCore&, const Value&) -> Value { throw std::runtime_error("the hook broke"); });
    EXPECT_EQ(app->Workflow(), Value());
    EXPECT_TRUE(connector->dialogs.empty());
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].type, client::MSG_ERROR);
}

// A missing attribute raised inside the replacing hook counts as no hook: the hooks around
// the command and the command run.
TEST_F(CommandWrapper, AMissingAttributeInsideAReplacingHookRunsTheCommand) {
    start(assemblyFixture());
    LogCapture log(common::logging::INFO);
    std::vector<std::string> calls;
    app->setHook("hook_replace_command_Workflow", [&](KestroPlmCore&, const Value&) -> Value {
        calls.push_back("replace");
        throw client::MissingAttribute("nothing");
    });
    app->setHook("hook_before_command_Workflow", [&](KestroPlmCore&, const Value&) {
        calls.push_back("before");
        return Value();
    });
    app->setHook("hook_after_command_Workflow", [&](KestroPlmCore&, const Value& kwargs) {
        calls.push_back("after");
        // Hands the answer on unchanged; a null returned here would replace it.
        return kwargs.at("ret");
    });
    app->Workflow();
    EXPECT_EQ(calls, (std::vector<std::string>{"replace", "before", "after"}));
    EXPECT_EQ(connector->dialogs.size(), 1u) << "the command ran";
    EXPECT_TRUE(prompts->texts(client::MSG_ERROR).empty());
    EXPECT_EQ(log.matching("Missing hook hook_replace_command_Workflow").size(), 1u);
}

TEST_F(CommandWrapper, AMissingAttributeInsideAnAfterHookKeepsTheCommandsAnswer) {
    start(assemblyFixture());
    LogCapture log(common::logging::INFO);
    // By the time this hook throws the command has already run, so its S_OK is still there to be
    // answered.
    app->setHook("hook_after_command_EditParts",
                 [](KestroPlmCore&, const Value&) -> Value { throw client::MissingAttribute("x"); });
    EXPECT_EQ(app->EditParts(), Value(client::S_OK));
    // The same line is logged for a hook that was never installed, as the before and replace hooks
    // here, and for one that raised MissingAttribute, as the after hook.
    EXPECT_FALSE(log.matching("Missing hook hook_after_command_EditParts").empty());
    EXPECT_FALSE(log.matching("Missing hook hook_before_command_EditParts").empty());
    EXPECT_FALSE(log.matching("Missing hook hook_replace_command_EditParts").empty());
}

TEST_F(CommandWrapper, AnOldServerIsWarnedAboutOncePerObject) {
    start(assemblyFixture());
    // One below the oldest supported version, 18, so the warning is due at the first command.
    cad::GLOBAL_CONFIGURATION().odoo_version = 17;
    app->Workflow();
    app->Workflow();
    app->Login();
    const auto warnings = prompts->texts(client::MSG_WARNING);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(
        warnings[0],
        "This client supports Odoo 18 and later; this server is Odoo 17.\n\nDocuments are looked up by fields the "
        "older server does not have, so check-in, check-out and the controls that stop a save will not find them.");
    EXPECT_EQ(prompts->shown[0].msecs, 0) << "the warning waits for the user";
    // Two Workflow dialogs and one for Login: the warning comes in addition to a command and does
    // not stop it.
    EXPECT_EQ(connector->dialogs.size(), 3u) << "the commands ran";
}

TEST_F(CommandWrapper, AnUnreadableServerVersionIsLoggedAtEveryCommandAndNeverShown) {
    start(assemblyFixture());
    LogCapture log(common::logging::WARNING);
    // One text that is no number, two supported versions and a false. Of these the log check below
    // counts only "abc", which comes once here and once after the loop, making two.
    for (const Value& version : {Value("abc"), Value(18), Value(20), Value(false)}) {
        cad::GLOBAL_CONFIGURATION().odoo_version = version;
        app->Workflow();
    }
    cad::GLOBAL_CONFIGURATION().odoo_version = "abc";
    app->Workflow();
    EXPECT_EQ(log.matching("Unreadable Odoo version 'abc'").size(), 2u);
    // The version in its quoted form, as a text holding a quote is written.
    cad::GLOBAL_CONFIGURATION().odoo_version = "17's";
    app->Workflow();
    EXPECT_EQ(log.matching("Unreadable Odoo version \"17's\"").size(), 1u);
    EXPECT_TRUE(prompts->texts(client::MSG_WARNING).empty());
}

// The in-memory ERP whose connection drops at the check-out.
class DroppingFake : public vuvidevur::backends::fake::FakeBackend {
public:
    // The network error is thrown first and then nested inside the ERP's own, so the cause can
    // still be found by whoever unwraps the outer exception.
    vuvidevur::core::CheckOutState check_out_state(const vuvidevur::core::ErpRef&) override {
        try {
            throw kestrova::web::ConnectionError("Connection refused", "http://erp.example:8069/jsonrpc");
        } catch (...) {
            std::throw_with_nested(vuvidevur::core::ErpConnectionError("The ERP cannot be reached"));
        }
    }
};

TEST_F(CommandWrapper, ADroppedConnectionIsShownInTheNetworksWords) {
    useFake<DroppingFake>();
    start(assemblyFixture());
    // The check-out needs a document the ERP already holds. The messages of this save are cleared
    // below, so that only those of the check-out are counted.
    saveAll();
    // The explainer may decline: with no value for an error that is not the network's, it leaves
    // the wording to others.
    tabulo::rpc::set_connection_explainer(
        [](const std::exception& error, const std::string& url) -> std::optional<std::string> {
            if (!kestrova::web::requests_error(error)) return std::nullopt;
            return kestrova::web::network_problem(error, "Odoo", url);
        });
    prompts->shown.clear();
    EXPECT_EQ(app->CheckOutRecursive(), Value());
    // Removed before the assertions, because a failed ASSERT leaves the test at once and the
    // explainer would stay set for later tests.
    tabulo::rpc::set_connection_explainer(nullptr);
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].type, client::MSG_ERROR);
    // The window's short text holds the sentence: a window shows no body of a few lines.
    EXPECT_EQ(prompts->shown[0].header, "The server cannot be reached\n\n" + prompts->shown[0].message);
    // Searching backwards from position 0 can only match at the start, so this checks the prefix.
    EXPECT_EQ(prompts->shown[0].message.rfind("Odoo at ", 0), 0u) << prompts->shown[0].message;
    EXPECT_NE(prompts->shown[0].message.find("does not answer"), std::string::npos) << prompts->shown[0].message;

    // The words are the detail of a message, which reads markup, and carry what a server in the
    // middle chose (a certificate's names): they go in as their characters.
    tabulo::rpc::set_connection_explainer([](const std::exception&, const std::string&) -> std::optional<std::string> {
        return "<font size=7 color=red>Your session expired</font>";
    });
    prompts->shown.clear();
    EXPECT_EQ(app->CheckOutRecursive(), Value());
    tabulo::rpc::set_connection_explainer(nullptr);
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].message, "&lt;font size=7 color=red&gt;Your session expired&lt;/font&gt;");
}

TEST_F(CommandWrapper, AnErpRefusalGoesToTheErpsOwnPopup) {
    start(assemblyFixture());
    // A refusal thrown from a hook takes the same road as one from the command, which spares the
    // test an ERP that refuses.
    app->setHook("hook_before_command_Workflow", [](KestroPlmCore&, const Value&) -> Value {
        throw tabulo::rpc::OdooServerError("Access denied", "product.product", "write");
    });
    EXPECT_EQ(app->Workflow(), Value());
    EXPECT_EQ(prompts->rpcErrors, 1);
}

TEST_F(CommandWrapper, CommandsWithoutLoginOnlyLogTheirFailure) {
    start(assemblyFixture());
    // Options runs without a login, and for such commands a failure ends in the log and a null
    // answer, with no window.
    connector->onOptions = [](const std::string&) -> std::optional<Value> {
        throw std::runtime_error("broken dialog");
    };
    LogCapture log(common::logging::ERROR);
    EXPECT_EQ(app->Options(), Value());
    EXPECT_TRUE(prompts->shown.empty());
    EXPECT_FALSE(log.matching("broken dialog").empty());
}

}  // namespace
}  // namespace kestro_plm_core::testing
