// Login, the call set per server version and the error translation.
#include "odoo_fixture.h"

#include "kestro_erp_odoo/package.h"
#include "kestro_erp_odoo/versions.h"
#include "tabulo/rpc/errors.h"
#include "vuvidevur/core/registry.h"

using namespace odoo_testing;
namespace versions = kestro_erp_odoo::versions;

INSTANTIATE_TEST_SUITE_P(Plm, OdooVersions, ::testing::Values(18, 19, 20));

TEST_P(OdooVersions, LogsInAndTellsTheServer) {
    auto backend = login();
    EXPECT_TRUE(backend->is_connected());
    const core::ServerInfo info = backend->server_info();
    EXPECT_EQ(info.erp, "odoo");
    EXPECT_EQ(info.version, std::to_string(GetParam()));
    EXPECT_EQ(info.database, "plm");
    EXPECT_EQ(info.user, "admin");
    EXPECT_EQ(info.user_key, 2);
    // Every call of the backend's own connection carries the client's flag.
    EXPECT_EQ(backend->activedbConnection()->contextUser()["fennix"], true);
    // A worker thread gets a backend of its own, logged in with the same credentials.
    auto worker = std::static_pointer_cast<OdooBackend>(backend->for_thread());
    EXPECT_NE(worker, backend);
    EXPECT_NE(worker->activedbConnection(), backend->activedbConnection());
    EXPECT_EQ(worker->server_info().user, "admin");
}

TEST_P(OdooVersions, TheLoggedUsersGroupsAreAnsweredAsHasGroupAnswersThem) {
    // The groups a client checks: the settings writers' and a save's. A system administrator is
    // asked the first of has_group, and the others by their ids in one request; any other user
    // may not read the ids (Odoo refuses them, and logs each refusal): has_group, once a group.
    std::vector<std::string> groups{"base.group_system"};
    for (const auto& right : versions::save_rights(GetParam()))
        for (const auto& group : right.groups)
            if (std::find(groups.begin(), groups.end(), group.first) == groups.end()) groups.push_back(group.first);
    for (const std::string user : {"admin", "bob", "engineer", "stockman"}) {
        auto backend = login(user, {}, user == "admin" || user == "bob" ? "" : user + "-pw");
        auto rpc = backend->activedbConnection();
        ASSERT_TRUE(rpc->userGroupIds()) << user;
        std::map<std::string, bool> answers;
        for (const auto& group : groups)
            answers[group] = rpc->callCustomMethod("res.users", "has_group", Value::array({Value::array({rpc->userId()}), group}));
        const std::size_t logged = server().control("server_log")["lines"].size();
        server().clearLog();
        for (const auto& group : groups) {
            EXPECT_EQ(backend->_user_in_group(rpc->userId(), group), answers[group]) << user << " " << group;
            EXPECT_EQ(backend->_user_in_group(rpc->userId(), group), answers[group]) << user << " " << group;
        }
        const std::vector<std::string> asked =
            user == "admin" ? std::vector<std::string>{"res.users.has_group", "ir.model.data.search_read"}
                            : std::vector<std::string>(groups.size(), "res.users.has_group");
        EXPECT_EQ(modelCalls(), asked) << user;
        const Value lines = server().control("server_log")["lines"];
        for (std::size_t i = logged; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].get<std::string>().find("Access Denied by ACLs"), std::string::npos) << user << ": " << lines[i];
    }
    // The login reads the groups with the user and its companies, in the field of the server's
    // version, in one request.
    server().clearLog();
    login();
    const auto reads = server().modelCalls("web_read");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0]["model"], "res.users");
    EXPECT_TRUE(reads[0]["model_args"][1].contains(GetParam() >= 19 ? "all_group_ids" : "groups_id"));
    EXPECT_TRUE(server().modelCalls("search_read").empty());
}

// The groups a save needs are asked once a login, in as few requests as the server lets the
// user ask (an administrator: the settings writers' group, then every group's id at once;
// another user: the settings writers' group, then has_group until each right is given): the
// save's own check asks nothing more, and says what it said before.
TEST_P(OdooVersions, TheGroupsASaveNeedsAreAskedOnceALoginAndTheSavesCheckAsksNothingMore) {
    const Value needs = Value::array({"products", "bills of materials"});
    for (const std::string user : {"admin", "bob", "stockman"}) {
        SCOPED_TRACE(user);
        auto backend = login(user, {}, user == "admin" || user == "bob" ? "" : user + "-pw");
        std::string checkedBefore;
        {
            auto other = login(user, {}, user == "admin" || user == "bob" ? "" : user + "-pw");
            checkedBefore = odoo_testing::errorOf([&] { other->checkSaveRights(needs); });
        }
        server().clearLog();
        backend->askSaveRights();
        const auto asked = modelCalls();
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.front(), "res.users.has_group") << "the settings writers' group first";
        if (user == "admin") {
            EXPECT_EQ(asked, (std::vector<std::string>{"res.users.has_group", "ir.model.data.search_read"}));
        } else {
            for (const auto& call : asked) EXPECT_EQ(call, "res.users.has_group");
        }
        server().clearLog();
        EXPECT_EQ(odoo_testing::errorOf([&] { backend->checkSaveRights(needs); }), checkedBefore);
        EXPECT_TRUE(modelCalls().empty()) << "the save asks nothing of the groups";
    }
    // A server that does not answer the login's questions leaves them to the save.
    auto backend = login();
    server().addRule({{"match", {{"model", "res.users"}, {"model_method", "has_group"}}}, {"action", "fault"},
                      {"kind", "server_error"}, {"message", "Not now"}, {"times", 1}});
    backend->askSaveRights();
    server().clearLog();
    EXPECT_EQ(odoo_testing::errorOf([&] { backend->checkSaveRights(needs); }), "");
    EXPECT_FALSE(modelCalls().empty()) << "asked by the save";
}

TEST_F(OdooServerTest, AServerThatHidesTheGroupsIsAskedGroupByGroup) {
    startAt(19);
    // The login's read with the groups is refused (with the companies at once, then apart); the
    // companies are read without them.
    server().addRule({{"match", {{"model", "res.users"}, {"model_method", "web_read"}}}, {"action", "fault"},
                      {"kind", "access_error"}, {"message", "No read of both for you"}, {"times", 1}});
    server().addRule({{"match", {{"model", "res.users"}, {"model_method", "read"}}}, {"action", "fault"},
                      {"kind", "access_error"}, {"message", "No groups for you"}, {"times", 1}});
    auto backend = login();
    auto rpc = backend->activedbConnection();
    EXPECT_FALSE(rpc->userGroupIds());
    EXPECT_EQ(rpc->userCompanies().size(), 1u);
    server().clearLog();
    EXPECT_TRUE(backend->_user_in_group(rpc->userId(), "base.group_system"));
    EXPECT_TRUE(backend->_user_in_group(rpc->userId(), "mrp.group_mrp_manager"));
    EXPECT_EQ(modelCalls(), (std::vector<std::string>{"res.users.has_group", "res.users.has_group"}));
    // The groups' ids refused to the administrator: the same.
    server().addRule({{"match", {{"model", "ir.model.data"}}}, {"action", "fault"}, {"kind", "access_error"},
                      {"message", "No data for you"}});
    backend = login();
    rpc = backend->activedbConnection();
    ASSERT_TRUE(rpc->userGroupIds());
    server().clearLog();
    EXPECT_TRUE(backend->_user_in_group(rpc->userId(), "base.group_system"));
    EXPECT_TRUE(backend->_user_in_group(rpc->userId(), "mrp.group_mrp_manager"));
    EXPECT_EQ(modelCalls(), (std::vector<std::string>{"res.users.has_group", "ir.model.data.search_read", "res.users.has_group"}));
}

TEST_F(OdooServerTest, FollowsTheConnectionTheClientHandsIn) {
    startAt(20);
    auto shared = login()->activedbConnection();
    core::BackendOptions options;
    options.set_handle("rpc", kestro_erp_odoo::RpcProvider([shared] { return shared; }));
    auto backend = std::static_pointer_cast<OdooBackend>(OdooBackend::backend_class().factory(options));
    EXPECT_TRUE(backend->is_connected());
    EXPECT_EQ(backend->activedbConnection(), shared);
    EXPECT_EQ(backend->for_thread(), backend);
    EXPECT_EQ(&backend->server_api(), &backend->server_api());
    core::BackendOptions none;
    EXPECT_FALSE(OdooBackend(none).is_connected());
}

TEST_P(OdooVersions, CallsPlmThroughTheVersionsOwnMethods) {
    auto backend = login();
    server().clearLog();
    const auto state = backend->check_out_state(backend->ref("document", 31));
    EXPECT_EQ(state.status, "free");
    const auto calls = modelCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "ir.attachment.read");
    EXPECT_EQ(calls[1], GetParam() == 18 ? "ir.attachment.clientCanCheckOut" : "plm.client.client_can_check_out");
    EXPECT_EQ(dynamic_cast<versions::IrAttachmentApi*>(&backend->server_api()) != nullptr, GetParam() == 18);
}

TEST_F(OdooServerTest, RefusedCredentialsAndAnUnreachableServerAreToldApart) {
    startAt(19);
    EXPECT_EQ(errorOf([&] { login("admin", {}); }), "");
    core::BackendOptions none;
    OdooBackend refused(none);
    const std::string host = "127.0.0.1:" + std::to_string(server().port());
    EXPECT_EQ(errorOf([&] { refused.connect(core::Credentials{host, "admin", "wrong", "plm"}); }),
              "Login refused for 'admin' on " + host + "/plm");
    OdooBackend unreachable(none);
    // A port nobody listens on: the login never reached a server. The failure reads as every
    // network failure of the client does, also to whoever asks the explainer about the wrapper
    // (the command that shows "The server cannot be reached"), never in the HTTP library's words.
    kestro_erp_odoo::network::register_explainer();
    const std::string sentence =
        "Odoo at 127.0.0.1:9 does not answer: the server is stopped, or the address or the port is wrong.";
    try {
        unreachable.connect(core::Credentials{"127.0.0.1:9", "admin", "admin", "plm"});
        FAIL() << "the login passed";
    } catch (const core::ErpConnectionError& error) {
        const std::string text = error.what();
        EXPECT_EQ(text.rfind("Cannot log in to 127.0.0.1:9: " + sentence, 0), 0u) << text;
        const auto explained = tabulo::rpc::connection_problem(error, "http://127.0.0.1:9");
        ASSERT_TRUE(explained) << "the wrapper's nested failure is explained";
        EXPECT_EQ(explained->rfind(sentence, 0), 0u) << *explained;
    }
    EXPECT_FALSE(unreachable.is_connected());
    EXPECT_EQ(errorOf([&] { unreachable.connect(core::Credentials{"127.0.0.1:notaport", "a", "b", "c"}); }).rfind(
                  "Cannot log in to 127.0.0.1:notaport: ", 0),
              0u);
}

TEST_F(OdooServerTest, ServerFaultsBecomeContractErrors) {
    startAt(19);
    auto backend = login();
    server().addRule({{"match", {{"model_method", "client_can_check_out"}}},
                      {"action", "fault"},
                      {"kind", "user_error"},
                      {"message", "first line\nThe document is locked"},
                      {"times", 1}});
    try {
        backend->check_out_state(backend->ref("document", 31));
        FAIL() << "no error";
    } catch (const core::ErpServerError& error) {
        // The server's message whole, not its last line only.
        EXPECT_EQ(std::string(error.what()), "first line\nThe document is locked");
    }
    server().addRule({{"match", {{"model_method", "client_can_check_out"}}}, {"action", "drop"}});
    EXPECT_THROW(backend->check_out_state(backend->ref("document", 31)), core::ErpConnectionError);
    // A reference of another kind is refused before anything is sent.
    server().clearLog();
    EXPECT_EQ(errorOf([&] { backend->check_out_state(backend->ref("product", 31)); }),
              "ErpRef(erp='odoo', kind='product', key=31) is not an Odoo document");
    EXPECT_TRUE(modelCalls().empty());
}

TEST(OdooPackage, RegistersAsTheOdooBackend) {
    vuvidevur::core::Registry registry;
    const auto [modules, failures] = vuvidevur::core::import_packages({kestro_erp_odoo::erp_loader()});
    ASSERT_TRUE(failures.empty());
    const auto reports = registry.load(modules, failures);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].ok()) << testing::PrintToString(reports[0].errors);
    EXPECT_EQ(registry.names(), (std::vector<std::string>{"odoo"}));
    EXPECT_EQ(registry.fields("odoo").native("product", "product_code"), "engineering_code");
    EXPECT_EQ(OdooBackend::NAMES().size(), 74u);
}

TEST(OdooVersionsTable, PicksTheCallSetAndTheContentField) {
    EXPECT_EQ(versions::api_class(18), versions::ApiClass::IrAttachment);
    EXPECT_EQ(versions::api_class(19), versions::ApiClass::PlmClient);
    EXPECT_EQ(versions::api_class(20), versions::ApiClass::PlmClient);
    EXPECT_EQ(versions::api_class(17), versions::ApiClass::IrAttachment);
    EXPECT_EQ(versions::api_class(21), versions::ApiClass::PlmClient);
    EXPECT_EQ(versions::api_class("19"), versions::ApiClass::PlmClient);
    EXPECT_EQ(versions::api_class("18.0"), versions::ApiClass::PlmClient);
    EXPECT_EQ(versions::content_field(18), "datas");
    EXPECT_EQ(versions::content_field(19), "datas");
    EXPECT_EQ(versions::content_field(20), "raw");
    EXPECT_EQ(versions::content_field(nullptr), "raw");
}
