// The ERP connector against the test server: its logins (without user, with user, from and to
// the stored login file), companies, the form button call, and the view definition cache with
// its factories.
#include <QCoreApplication>
#include <fstream>

#include "connector_fixture.h"
#include "tabulo/rpc/errors.h"
#include "tabulo/rpc/transport.h"
#include "tabulo/views/form_obj.h"
#include "tabulo/views/search_obj.h"
#include "tabulo/views/tree_list_obj.h"
#include "tabulo/views/tree_tree_obj.h"

namespace tabulo_test {
namespace {

using common::Value;
using tabulo::MainConnector;

// A file that cannot be opened gives an empty string and no error, so looking for text that must
// be absent proves something only beside a check that the content is there.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---------------------------------------------------------------- construction and logins

TEST_F(ConnectorServerTest, ConstructionKeepsItsOwnContextAndCallsNoServer) {
    server().clearLog();
    auto first = newConnector(Value{{"fennix", true}, {"lang", "de_DE"}});
    auto second = newConnector();
    EXPECT_EQ(first->rpc_connector().contextUser().value("fennix", Value(false)), Value(true));
    // A language given at construction is not yet the active one: before a login the answer is
    // en_US, not de_DE.
    EXPECT_EQ(first->activeLanguage(), "en_US");
    EXPECT_FALSE(second->rpc_connector().contextUser().contains("fennix"));
    EXPECT_NE(&first->rpc_connector(), &second->rpc_connector());
    EXPECT_FALSE(first->userLogged());
    EXPECT_EQ(first->odoo_version, 12.0);
    EXPECT_TRUE(first->loadedViews.empty());
    EXPECT_EQ(first->deltaTime().count(), 0);
    EXPECT_TRUE(server().requests().empty());
}

TEST_F(ConnectorServerTest, LoginWithUserOverEachTransport) {
    for (const std::string type : {"jsonrpc", "xmlrpc"}) {
        SCOPED_TRACE(type);
        auto connector = newConnector();
        // The checks are the same for both transports, so what a login yields must not depend on
        // the one in use. The version goes from the 12.0 of a new connector to the server's 18.0,
        // the language from en_US to it_IT.
        EXPECT_TRUE(connector->loginWithUser("admin", kConnAdminPassword, "larkspan", "127.0.0.1", port(), "http", type));
        EXPECT_TRUE(connector->userLogged());
        EXPECT_EQ(connector->activeLanguage(), "it_IT");
        EXPECT_EQ(connector->odoo_version, 18.0);
        EXPECT_EQ(connector->companies().size(), 3u);
        EXPECT_EQ(connector->companyId(), 1);
        EXPECT_EQ(connector->companyName(), "Larkspan Spa");
        EXPECT_TRUE(connector->isMultiCompany());
    }
}

TEST_F(ConnectorServerTest, LoginContextWinsOverTheServersAndTravelsWithEveryCall) {
    auto connector = newConnector();
    // Without the context given here this user's language would be it_IT, as the login test above
    // shows, so fr_FR can only come from the last argument.
    connector->loginWithUser("admin", kConnAdminPassword, "larkspan", "127.0.0.1", port(), "http", "jsonrpc",
                             Value{{"lang", "fr_FR"}});
    EXPECT_EQ(connector->activeLanguage(), "fr_FR");
    server().clearLog();
    connector->rpc_connector().search("res.partner", Value::array());
    const auto searches = calls("search");
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0]["model_kwargs"]["context"]["lang"], "fr_FR");
}

TEST_F(ConnectorServerTest, FailedLoginsRaiseNothingAndEmptyTheCache) {
    auto connector = loggedConnector();
    // The test owns the view it is given. Declared after the connector, it is destroyed before it,
    // so the view is gone before the connector it was opened from.
    std::unique_ptr<tabulo::views::TemplateFormView> form(connector->initFormViewObj("res.partner"));
    // There has to be an entry before the login fails, or the empty cache afterwards would prove
    // nothing.
    ASSERT_EQ(connector->loadedViews.size(), 1u);

    EXPECT_NO_THROW(connector->loginWithUser("admin", "wrong", "larkspan", "127.0.0.1", port(), "http", "jsonrpc"));
    EXPECT_FALSE(connector->userLogged());
    EXPECT_TRUE(connector->loadedViews.empty());

}

TEST_F(ConnectorServerTest, UnsupportedConnectionTypeRaisesBeforeAnyCall) {
    auto connector = newConnector();
    server().clearLog();
    for (const std::string type : {"", "soap"}) {
        // Caught by hand and not with EXPECT_THROW because the text matters too: a stored login
        // that lacks its type puts the same words in the log.
        try {
            connector->loginWithUser("admin", kConnAdminPassword, "larkspan", "127.0.0.1", port(), "http", type);
            ADD_FAILURE() << "no error for " << type;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Missing value connectionType for initConnection function");
        }
        EXPECT_THROW(connector->loginNoUser("127.0.0.1", port(), "http", type), std::invalid_argument);
    }
    EXPECT_TRUE(server().requests().empty());
}

TEST_F(ConnectorServerTest, NewLoginsDefaultToSecureJsonRpc) {
    auto connector = newConnector();
    // The test server speaks plain HTTP: a secure login fails there, and says so in its type.
    connector->loginWithUser("admin", kConnAdminPassword, "larkspan", "127.0.0.1", port());
    EXPECT_EQ(connector->rpc_connector().connectionType(), "secure-jsonrpc");
    EXPECT_FALSE(connector->userLogged());
    // True says that the connection is readied, not that the server can be spoken to: the type is
    // still the secure one, with which the login just failed.
    EXPECT_TRUE(connector->loginNoUser("127.0.0.1", port()));
    EXPECT_EQ(connector->rpc_connector().connectionType(), "secure-jsonrpc");
}

TEST_F(ConnectorServerTest, LoginNoUserReadiesTheConnectionWithoutAUser) {
    auto connector = newConnector();
    EXPECT_TRUE(connector->loginNoUser("127.0.0.1", port(), "http", "jsonrpc"));
    EXPECT_FALSE(connector->userLogged());
    EXPECT_EQ(connector->rpc_connector().listDb(), Value::array({"larkspan", "archive"}));
    EXPECT_EQ(connector->activeLanguage(), "en_US");
}

TEST_F(ConnectorServerTest, CompanyGivenAtLoginAndItsErrors) {
    auto connector = newConnector();
    // The company is chosen by name as part of the login: Larkspan Ltd has id 3, while this user's
    // default is 1.
    connector->loginWithUser("admin", kConnAdminPassword, "larkspan", "127.0.0.1", port(), "http", "jsonrpc",
                             Value::object(), "Larkspan Ltd");
    EXPECT_EQ(connector->companyId(), 3);

    auto twins = newConnector();
    try {
        // The error concerns the company alone and comes after the login has succeeded. A caller
        // that catches it holds a logged connector, here in company 4, and must not take the
        // exception for a refused login.
        twins->loginWithUser("twins", "pw-twins", "larkspan", "127.0.0.1", port(), "http", "jsonrpc", Value::object(),
                             "Twin");
        ADD_FAILURE() << "a shared company name was accepted";
    } catch (const tabulo::rpc::ValueError& e) {
        EXPECT_EQ(std::string(e.what()), "The user 'twins' has more companies named 'Twin': use the id");
    }
    EXPECT_TRUE(twins->userLogged());
    EXPECT_EQ(twins->companyId(), 4);
}

TEST_F(ConnectorServerTest, UpdateCompanyByIdOrNameEmptiesTheCacheOnlyWhenItSwitches) {
    auto connector = loggedConnector();
    std::unique_ptr<tabulo::views::TemplateFormView> form(connector->initFormViewObj("res.partner"));
    // An id given as text is looked for among the names.
    EXPECT_THROW(connector->updateCompany("2"), tabulo::rpc::ValueError);
    // The refused change has to leave things as they were: the company in use and the definition
    // read for it.
    EXPECT_EQ(connector->companyId(), 1);
    EXPECT_EQ(connector->loadedViews.size(), 1u);

    EXPECT_EQ(connector->updateCompany(2), 2);
    EXPECT_EQ(connector->companyId(), 2);
    // Definitions are kept for the company they were read under, so a real switch drops them.
    EXPECT_TRUE(connector->loadedViews.empty());
    EXPECT_EQ(connector->updateCompany("Larkspan Ltd"), 3);
    server().clearLog();
    connector->rpc_connector().search("res.partner", Value::array());
    EXPECT_EQ(calls("search")[0]["model_kwargs"]["context"]["allowed_company_ids"], Value::array({3}));
}

TEST_F(ConnectorServerTest, ButtonCallAnswersTheActionUnchanged) {
    auto connector = loggedConnector();
    const Value action{{"type", "ir.actions.act_window"}, {"res_model", "res.partner"}, {"action", "open"}};
    // The rule answers this one method with the action, so the comparison below shows that the
    // connector passes the answer on with no key added, lost or renamed.
    server().addRule({{"match", {{"model_method", "action_open"}}}, {"action", "result"}, {"result", action}});
    server().clearLog();
    EXPECT_EQ(connector->callButtonFunction("res.partner", 11, "object", "action_open"), action);
    const auto sent = calls("action_open");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["model_args"], Value::array({11}));

    connector->setXmlRpcError(true);
    server().addRule({{"match", {{"model_method", "action_refused"}}}, {"action", "fault"}});
    EXPECT_THROW(connector->callButtonFunction("res.partner", 11, "object", "action_refused"),
                 tabulo::rpc::OdooServerError);
}

TEST_F(ConnectorServerTest, DeltaTimeFollowsTheServerClock) {
    // Configured before the login, so that the connector meets the shifted clock from the start.
    // The offset is an hour, 3600 seconds; the tolerance of 2 allows for the time that passes
    // between the server's answer and its comparison with the local clock.
    server().configure({{"clock_offset", 3600}});
    auto connector = loggedConnector();
    EXPECT_NEAR(static_cast<double>(connector->deltaTime().count()), 3600.0, 2.0);
}

// ---------------------------------------------------------------- stored login

TEST_F(ConnectorServerTest, StoredLoginRoundTripKeepsTheCompanyAndProtectsThePassword) {
    auto connector = loggedConnector();
    // Company 2 and not the default 1: only so can the checks tell a company that was restored
    // from one that was merely fallen back to.
    connector->updateCompany(2);
    connector->loginToStorage();
    const std::string file = tabulo::utils_odoo_conn::getLoginFile("LarkTest");
    const Value stored = Value::parse(readFile(file));
    EXPECT_EQ(stored["db_list"], Value::array({"larkspan", "archive"}));
    EXPECT_EQ(stored["company_id"], 2);
    EXPECT_EQ(stored["conn_type"], "jsonrpc");
    // Looks through the whole text of the file and not one key. The password must still be
    // recoverable, since the next connector has it again below.
    EXPECT_EQ(readFile(file).find(kConnAdminPassword), std::string::npos);

    auto next = newConnector();
    EXPECT_TRUE(next->loginFromStorage());
    EXPECT_EQ(next->companyId(), 2);
    EXPECT_EQ(next->rpc_connector().userPassword(), kConnAdminPassword);
    EXPECT_EQ(next->activeLanguage(), "it_IT");
}

TEST_F(ConnectorServerTest, StoredLoginEqualToTheLiveOneCallsNoServerAndKeepsTheCache) {
    // The live connection has the port as a number, and the two still count as equal. A comparison
    // that minded the type would log in again and fail the check for no requests.
    storeLogin("admin", kConnAdminPassword, false, "jsonrpc", std::to_string(port()));  // the port as text
    auto connector = loggedConnector();
    std::unique_ptr<tabulo::views::TemplateFormView> form(connector->initFormViewObj("res.partner"));
    server().clearLog();
    EXPECT_TRUE(connector->loginFromStorage());
    EXPECT_TRUE(server().requests().empty());
    EXPECT_EQ(connector->loadedViews.size(), 1u);

    // Another stored password is another login.
    storeLogin("admin", "s3cret-changed");
    // The refused login also costs the live one its cache: the stored values differ, the server is
    // asked and says no, and nothing read before is kept.
    EXPECT_FALSE(connector->loginFromStorage());
    EXPECT_TRUE(connector->loadedViews.empty());
    EXPECT_FALSE(server().requests().empty());
}

TEST_F(ConnectorServerTest, StoredLoginFailuresAreLoggedNotRaised) {
    auto connector = newConnector();
    // Nothing is stored yet, so the connection type is missing. The exception that a direct login
    // raises for it is turned into one logged line and a false answer.
    EXPECT_FALSE(connector->loginFromStorage());
    EXPECT_EQ(logs->matching("Unable to autologin").size(), 1u);
    EXPECT_EQ(logs->matching("ERROR|Unable to autologin Missing value connectionType for initConnection function").size(),
              1u);

    // The stream is a temporary, closed at the end of the statement, so the broken text is written
    // out before the login reads it.
    std::ofstream(tabulo::utils_odoo_conn::getLoginFile("LarkTest")) << "{not json";
    logs->clear();
    server().clearLog();
    EXPECT_FALSE(connector->loginFromStorage());
    EXPECT_EQ(logs->matching("ERROR|Unable to autologin").size(), 1u);
    EXPECT_TRUE(server().requests().empty());

    storeLogin("admin", "wrong");
    EXPECT_FALSE(connector->loginFromStorage());
}

TEST_F(ConnectorServerTest, StoredCompanyNoLongerTheUsersFallsBackToTheDefault) {
    // Company 99 is none of this user's. The login still succeeds, with the default company, so a
    // company that was taken away does not lock the user out.
    storeLogin("admin", kConnAdminPassword, 99);
    auto connector = newConnector();
    EXPECT_TRUE(connector->loginFromStorage());
    EXPECT_EQ(connector->companyId(), 1);
    const auto warnings = logs->matching("Stored company not available, using the default one: ");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("The user 'admin' has no company 99"), std::string::npos);
    // rfind from position 0 can match only at the start, so this checks the level the line was
    // logged with.
    EXPECT_EQ(warnings[0].rfind("WARNING|", 0), 0u);
}

// ---------------------------------------------------------------- view definition cache

TEST_F(ConnectorServerTest, SameFormTwiceReadsTheServerOnceAndSharesTheDefinition) {
    auto connector = loggedConnector();
    server().clearLog();
    std::unique_ptr<tabulo::views::TemplateFormView> first(connector->initFormViewObj("res.partner"));
    std::unique_ptr<tabulo::views::TemplateFormView> second(connector->initFormViewObj("res.partner"));
    // Each call makes a new widget, but both point to the same definition. Whatever one view
    // changed in it would show in the other, so a definition has to be treated as fixed once it is
    // cached.
    EXPECT_EQ(calls("get_views").size(), 1u);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->viewObj, second->viewObj);
    EXPECT_EQ(logs->matching("INFO|").size() >= 2, true);
    // This line is logged for each opening, also when the definition comes from the cache, so its
    // count says nothing about calls to the server.
    EXPECT_EQ(logs->matching("Loading view [res.partner -- ").size(), 2u);
    EXPECT_NE(first->fields.getFieldObj("ref"), nullptr);
}

TEST_F(ConnectorServerTest, CacheKeyKeepsNoPasswordButTellsLoginsApart) {
    auto connector = loggedConnector();
    std::unique_ptr<tabulo::views::TemplateFormView> form(connector->initFormViewObj("res.partner"));
    ASSERT_EQ(connector->loadedViews.size(), 1u);
    const auto& cached = *connector->loadedViews.front();
    EXPECT_EQ(cached.loginInfos.dump().find(kConnAdminPassword), std::string::npos);
    EXPECT_EQ(cached.loginInfos.dump().find("admin"), std::string::npos);
    // The counterpart of the last check: under the login values it was stored with, the same
    // request does match.
    EXPECT_TRUE(tabulo::hasMatch(cached, tabulo::ViewRequest{"form", "res.partner"}, cached.loginInfos));

    // The same request under other login values (here another password) is not the cached one.
    connector->rpc_connector().initConnection(tabulo::rpc::ConnectionValues{
        "jsonrpc", "admin", "other", "larkspan", port(), "http", "127.0.0.1"});
    EXPECT_EQ(connector->checkAlreadyLoadedView(tabulo::ViewRequest{"form", "res.partner"}), nullptr);
}

// One way to open a view, with a name for the trace. The result is a plain QWidget so that forms
// and lists fit one table; the caller owns it and can delete it through that type, since QWidget's
// destructor is virtual.
struct CacheKeyCase {
    const char* name;
    std::function<QWidget*(MainConnector&)> open;
};

TEST_F(ConnectorServerTest, RequestsThatDifferInTheirKeyAreCachedApart) {
    auto connector = loggedConnector();
    using tabulo::FormViewArgs;
    using tabulo::TreeListViewArgs;
    // Each case differs from the plain form or the plain list in one option. The header comes with
    // two values, true and statusbar, because the value itself counts and not only whether one is
    // given.
    const std::vector<CacheKeyCase> cases{
        {"form", [](MainConnector& c) { return c.initFormViewObj("res.partner", FormViewArgs{}); }},
        {"form header", [](MainConnector& c) { return c.initFormViewObj("res.partner", FormViewArgs{.useHeader = true}); }},
        {"form statusbar",
         [](MainConnector& c) { return c.initFormViewObj("res.partner", FormViewArgs{.useHeader = "statusbar"}); }},
        {"form chatter", [](MainConnector& c) { return c.initFormViewObj("res.partner", FormViewArgs{.useChatter = true}); }},
        {"form hidden", [](MainConnector& c) {
             return c.initFormViewObj("res.partner", FormViewArgs{.hideFormContent = "ONLY-WORKFLOW"});
         }},
        {"list", [](MainConnector& c) { return c.initTreeListViewObject("res.partner", TreeListViewArgs{}); }},
        {"list boxes",
         [](MainConnector& c) { return c.initTreeListViewObject("res.partner", TreeListViewArgs{.viewCheckBoxes = true}); }},
        {"list filter",
         [](MainConnector& c) { return c.initTreeListViewObject("res.partner", TreeListViewArgs{.viewFilter = true}); }},
    };
    // Runs along with the loop: the five forms bring it to 5, the two lists without a filter to 7,
    // and the list with a filter, which brings its search view too, to 9.
    size_t expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> view(c.open(*connector));
        ASSERT_NE(view, nullptr);
        // A list with a search view also caches the search view's definition.
        expected += std::string(c.name) == "list filter" ? 2 : 1;
        EXPECT_EQ(connector->loadedViews.size(), expected);
        std::unique_ptr<QWidget> again(c.open(*connector));
        EXPECT_EQ(connector->loadedViews.size(), expected);
    }
    // The list's default filter and remove buttons are the widget's, not the definition's.
    std::unique_ptr<QWidget> filtered(connector->initTreeListViewObject(
        "res.partner", TreeListViewArgs{.default_filter = Value::array({Value::array({"ref", "=", "A1"})}),
                                        .remove_button = true}));
    EXPECT_EQ(connector->loadedViews.size(), expected);
}

TEST_F(ConnectorServerTest, ViewsByNameAndByIdAreTwoEntries) {
    auto connector = loggedConnector();
    server().clearLog();
    std::unique_ptr<tabulo::views::TemplateFormView> byName(
        connector->initFormViewObj("res.partner", tabulo::FormViewArgs{.viewName = "res.partner.form.short"}));
    const auto searches = calls("search");
    // The name is resolved by a search of its own. Its domain also holds the model and the type,
    // so a view of the same name that belongs to another model or is of another type is not taken.
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0]["model"], "ir.ui.view");
    EXPECT_EQ(searches[0]["model_args"][0],
              Value::parse(R"([["name","=","res.partner.form.short"],["model","=","res.partner"],["type","=","form"]])"));
    EXPECT_EQ(byName->viewObj->odooViewId, 91);
    // The default form has this field, as the test of the shared definition shows, so its absence
    // tells that the short form was read.
    EXPECT_EQ(byName->fields.getFieldObj("ref"), nullptr);

    std::unique_ptr<tabulo::views::TemplateFormView> byId(
        connector->initFormViewObj("res.partner", tabulo::FormViewArgs{.view_id = 91}));
    // View 91 is cached twice: the key is made from the request as given and not from the view it
    // led to.
    EXPECT_EQ(connector->loadedViews.size(), 2u);
    // A name together with an id: the id serves, no name search.
    server().clearLog();
    std::unique_ptr<tabulo::views::TemplateFormView> both(connector->initFormViewObj(
        "res.partner", tabulo::FormViewArgs{.viewName = "no such view", .view_id = 91}));
    EXPECT_TRUE(calls("search").empty());
    EXPECT_EQ(both->viewObj->odooViewId, 91);
}

TEST_F(ConnectorServerTest, ListNamesAreSearchedUnderTheServersListType) {
    auto connector = loggedConnector();
    server().clearLog();
    std::unique_ptr<tabulo::views::TemplateTreeListView> list(
        connector->initTreeListViewObject("res.partner", tabulo::TreeListViewArgs{.viewName = "res.partner.list"}));
    const auto searches = calls("search");
    ASSERT_EQ(searches.size(), 1u);
    // Place 2 in the domain is the type. The test server answers as version 18 unless told
    // otherwise, and there a list is called list, not tree.
    EXPECT_EQ(searches[0]["model_args"][0][2], Value::array({"type", "=", "list"}));
    EXPECT_EQ(list->viewObj->odooViewId, 92);
    EXPECT_TRUE(calls("fields_get").empty());
}

TEST_F(ConnectorServerTest, DefinitionsAreReadThroughThePlmModuleUnderTheServersTypeNames) {
    server().configure({{"modules", Value::array({"sorvane", "plm"})}});
    struct Case {
        int version;
        const char* listType;  // what a list is asked as
        int listId;            // the view the server then picks
    };
    for (const Case& c : {Case{17, "tree", 94}, Case{18, "list", 92}, Case{19, "list", 92}}) {
        SCOPED_TRACE(c.version);
        // The version has to be set before the connector logs in: it learns the version at login,
        // and the type name asked for follows it.
        server().setVersion(c.version);
        auto connector = loggedConnector();
        server().clearLog();
        std::unique_ptr<tabulo::views::TemplateTreeListView> list(
            connector->initTreeListViewObject("res.partner", tabulo::TreeListViewArgs{.viewCheckBoxes = true}));
        const auto read = calls("zav_fields_view_get");
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0]["model_args"], Value::array({false, c.listType}));
        EXPECT_TRUE(calls("get_views").empty());
        EXPECT_EQ(list->viewObj->odooViewId, c.listId);
        EXPECT_EQ(list->viewObj->localViewCheckBoxes, true) << "the request's setting, as asked";
        // Reading through the module must not lose the request's local options: the first column
        // is still checkable.
        EXPECT_TRUE(list->viewCheckBoxes().at(0) & Qt::ItemIsUserCheckable);
    }
    // A hierarchy is asked by its own name.
    auto connector = loggedConnector();
    server().clearLog();
    // The call ends in a server error here, but the request was sent, so the type name it asked
    // for can be read from the log.
    EXPECT_THROW(connector->initTreeTreeViewObj("res.partner"), tabulo::rpc::OdooServerError);
    ASSERT_EQ(calls("zav_fields_view_get").size(), 1u);
    EXPECT_EQ(calls("zav_fields_view_get")[0]["model_args"], Value::array({false, "tree_tree"}));

    // A server without the PLM module has no such method: Odoo's own get_views reads the view.
    server().configure({{"modules", Value::array({"sorvane"})}});
    auto plain = loggedConnector();
    server().clearLog();
    std::unique_ptr<tabulo::views::TemplateFormView> form(plain->initFormViewObj("res.partner"));
    // The module's method is tried first, and once; its failure is not raised but leads on to
    // get_views, which yields the default form, 90.
    EXPECT_EQ(calls("zav_fields_view_get").size(), 1u);
    ASSERT_EQ(calls("get_views").size(), 1u);
    EXPECT_EQ(form->viewObj->odooViewId, 90);
}

TEST_F(ConnectorServerTest, UnknownViewNameFallsBackToTheDefaultView) {
    auto connector = loggedConnector();
    std::unique_ptr<tabulo::views::TemplateFormView> form(
        connector->initFormViewObj("res.partner", tabulo::FormViewArgs{.viewName = "missing.view"}));
    EXPECT_EQ(logs->matching("View with name 'missing.view' and model 'res.partner' nor found").size(), 1u);
    EXPECT_EQ(form->viewObj->odooViewId, 90);
}

TEST_F(ConnectorServerTest, ListWithFilterGetsTheModelsSearchView) {
    auto connector = loggedConnector();
    server().clearLog();
    std::unique_ptr<tabulo::views::TemplateTreeListView> list(
        connector->initTreeListViewObject("res.partner", tabulo::TreeListViewArgs{.viewFilter = true}));
    ASSERT_NE(list->searchObj, nullptr);
    // This one call serves the search view's allFieldsDef; the list opened without a filter in an
    // earlier test made none.
    EXPECT_EQ(calls("fields_get").size(), 1u);
    EXPECT_EQ(list->searchObj->viewObj->localViewType, "search");
    EXPECT_TRUE(list->searchObj->allFieldsDef.contains("name"));
}

TEST_F(ConnectorServerTest, LoginAndCompanySwitchReadViewsAgain) {
    auto connector = loggedConnector();
    std::unique_ptr<QWidget> a(connector->initFormViewObj("res.partner"));
    connector->updateCompany(2);
    server().clearLog();
    std::unique_ptr<QWidget> b(connector->initFormViewObj("res.partner"));
    EXPECT_EQ(calls("get_views").size(), 1u);
    connector->loginWithUser("admin", kConnAdminPassword, "larkspan", "127.0.0.1", port(), "http", "jsonrpc");
    // Cleared after the login, so that the count holds only what opening the view needs. One
    // get_views means that the login emptied the cache, although user and company settings were
    // given as before.
    server().clearLog();
    std::unique_ptr<QWidget> c(connector->initFormViewObj("res.partner"));
    EXPECT_EQ(calls("get_views").size(), 1u);
}

TEST_F(ConnectorServerTest, ServerErrorLeavesTheCacheAndReachesTheCaller) {
    auto connector = loggedConnector();
    server().addRule({{"match", {{"model_method", "get_views"}}}, {"action", "fault"}});
    EXPECT_THROW(connector->initFormViewObj("res.partner"), tabulo::rpc::OdooServerError);
    // A failed reading leaves no entry behind, so a later request asks the server again instead of
    // finding a definition without content.
    EXPECT_TRUE(connector->loadedViews.empty());
    EXPECT_THROW(connector->initTreeListViewObject("res.partner", tabulo::TreeListViewArgs{}),
                 tabulo::rpc::OdooServerError);
    EXPECT_EQ(logs->matching("ERROR|Exception Ex OdooServerError(").size(), 1u);
}

TEST_F(ConnectorServerTest, EmptyAnswerIsWarnedOnceAndCached) {
    auto connector = loggedConnector();
    server().addRule({{"match", {{"model_method", "get_views"}}}, {"action", "result"}, {"result", Value::object()}});
    std::unique_ptr<tabulo::views::TemplateFormView> form(connector->initFormViewObj("res.partner"));
    std::unique_ptr<tabulo::views::TemplateFormView> again(connector->initFormViewObj("res.partner"));
    // One warning for two openings: the second finds the empty definition in the cache and does
    // not read it again. The view is still built, only without fields.
    EXPECT_EQ(logs->matching("Unable to read view definition for odooObjectName 'res.partner', viewName '', "
                             "view_id False").size(),
              1u);
    ASSERT_EQ(connector->loadedViews.size(), 1u);
    EXPECT_TRUE(connector->loadedViews.front()->odooArch.empty());
    EXPECT_TRUE(form->viewObj->odooFieldsNameTypeRel.empty());
}

TEST_F(ConnectorServerTest, TreeTreeFactoryUsesTheCache) {
    auto connector = loggedConnector();
    // The answer files the view under tree, while the cache entry below has the local type
    // tree_tree: the name used towards the server and the one used in the cache have to be kept
    // apart.
    server().addRule({{"match", {{"model_method", "get_views"}}}, {"action", "result"},
                      {"result", Value::parse(R"({"views": {"tree": {"arch": "<tree field_parent='parent_id'/>", "id": 7}}, "models": {}})")}});
    std::unique_ptr<tabulo::views::TemplateTreeTreeView> tree(connector->initTreeTreeViewObj("res.partner"));
    EXPECT_EQ(tree->field_parent, "parent_id") << "the hierarchy's parent field, as the arch names it";
    EXPECT_TRUE(tree->isReadonly());
    EXPECT_EQ(tree->activeIds, Value::array());
    ASSERT_EQ(connector->loadedViews.size(), 1u);
    EXPECT_EQ(connector->loadedViews.front()->localViewType, "tree_tree");
    EXPECT_EQ(connector->loadedViews.front()->odooViewId, 7);
}

}  // namespace
}  // namespace tabulo_test
