// ERP configuration and sessions.
#include <gtest/gtest.h>

#include "backends.h"
#include "helpers.h"
#include "vuvidevur/backends/fake/backend.h"
#include "vuvidevur/vuvidevur.h"

namespace core = vuvidevur::core;
namespace tb = testing_backends;
using common::Value;
using core::ErpConfig;
using vuvidevur_testing::error_of;

namespace {


}  // namespace

TEST(ErpConfig, FromDict) {
    const ErpConfig plain = ErpConfig::from_dict({{"erp", "odoo"}});
    EXPECT_EQ(plain.erp, "odoo");
    EXPECT_EQ(plain.credentials, core::Credentials{});
    EXPECT_TRUE(plain.options.empty());

    // A missing, an empty and a null 'erp' all end in the same message, so callers need not tell
    // the three apart.
    for (const Value& data : {Value::object(), Value{{"erp", ""}}, Value{{"erp", nullptr}}}) {
        SCOPED_TRACE(data.dump());
        EXPECT_EQ(error_of([&] { ErpConfig::from_dict(data); }), "The ERP configuration names no 'erp'");
    }
    // Nested parts are checked strictly: credentials must be an object and may hold no unknown key
    // such as "login", and options must be an object, so even an empty array is refused.
    EXPECT_THROW(ErpConfig::from_dict({{"erp", "odoo"}, {"credentials", "anna"}}), core::TypeError);
    EXPECT_THROW(ErpConfig::from_dict({{"erp", "odoo"}, {"credentials", {{"login", "anna"}}}}), core::TypeError);
    EXPECT_THROW(ErpConfig::from_dict({{"erp", "odoo"}, {"options", Value::array()}}), core::TypeError);

    // An unknown key at the top level, here "ignored", is passed over, unlike one inside the
    // credentials.
    Value data = {{"erp", "fake"},
                  {"credentials", {{"user", "anna"}, {"password", "pw"}}},
                  {"options", {{"password", "pw"}}},
                  {"ignored", 1}};
    const ErpConfig config = ErpConfig::from_dict(data);
    // Changing the source after parsing shows that the configuration holds its own copy: the
    // options must still read "pw" below.
    data["options"]["password"] = "changed";
    EXPECT_EQ(config.credentials.user, "anna");
    EXPECT_EQ(config.credentials.host, "");
    EXPECT_EQ(config.options.value("password"), "pw");
    EXPECT_EQ(config.repr().find("'pw'") != std::string::npos, true);  // options are shown...
    EXPECT_EQ(config.credentials.repr().find("pw"), std::string::npos);  // ...the password never
    EXPECT_EQ(ErpConfig{"odoo"}, ErpConfig{"odoo"});
}

TEST(Sessions, OpenSessionOfFakeGivesAWorkingSession) {
    ErpConfig config = ErpConfig::from_dict({{"erp", "fake"}, {"options", {{"password", "pw"}}}});
    // The parent callback is there for a UI that needs a window. The fake session has no UI, so
    // the callback must not run and the flag stays false.
    bool asked = false;
    const core::ErpSession session = vuvidevur::open_session(config, [&] {
        asked = true;
        return std::any();
    });
    EXPECT_EQ(session.erp(), "fake");
    EXPECT_EQ(session.ui(), nullptr);
    EXPECT_FALSE(asked);
    // An assertion that ends the test, because the next check dereferences the optional
    // configuration.
    ASSERT_TRUE(session.config());
    EXPECT_EQ(*session.config(), config);

    // Opening a session does not connect it; connect is a separate step. The password accepted is
    // the "pw" given in the backend's options, and a refused attempt leaves the backend usable, so
    // the next connect succeeds on the same object.
    core::ErpBackend& backend = *session.backend();
    EXPECT_FALSE(backend.is_connected());
    EXPECT_THROW(backend.connect(core::Credentials{"", "anna", "wrong"}), core::ErpConnectionError);
    backend.connect(core::Credentials{"", "anna", "pw"});
    EXPECT_TRUE(backend.is_connected());
    EXPECT_EQ(backend.server_info().user, "anna");
    const auto doc = backend.ref("document", 1);
    // A document the fake does not hold is answered with a status, not with an exception.
    EXPECT_EQ(backend.check_out_state(doc).status, "not_found");
}

TEST(Sessions, TheBackendReceivesTheConfigurationsOptionsAndItsUi) {
    core::Registry registry;
    core::BackendClass cls = core::describe<tb::SessionOnly>("SessionOnly", "odoo");
    // This factory asks for the parent once when one is given, so the count checked below shows
    // that open_session hands the caller's callback through to the UI.
    registry.register_backend(cls, core::UiClass{"Ui", {}, {}, [](core::ErpBackend&, const core::ParentProvider& parent) {
                                                      auto ui = std::make_shared<core::ErpUi>();
                                                      if (parent) parent();
                                                      return ui;
                                                  }});
    ErpConfig config{"odoo"};
    config.options.set_value("timeout", 30);
    int parents = 0;
    const core::ErpSession session = core::open_session(config, [&] { ++parents; return std::any(); }, &registry);
    EXPECT_NE(session.ui(), nullptr);
    EXPECT_EQ(parents, 1);
    // The cast to a reference throws std::bad_cast if the session holds another backend type, so a
    // wrong class fails the test instead of giving a null pointer.
    EXPECT_EQ(dynamic_cast<tb::SessionOnly&>(*session.backend()).options, config.options);
    // A session made directly answers its backend's name, whatever the configuration says.
    const core::ErpSession direct(session.backend(), nullptr, ErpConfig{"sap"});
    EXPECT_EQ(direct.erp(), "odoo");
}

TEST(Sessions, UnknownErpsAreLookupErrors) {
    core::Registry registry;
    // Loads no backend, only the reason why "odoo" could not be loaded; open_session must carry
    // that reason in its error after the name.
    registry.load({}, {{"odoo", "No module named 'curl'"}});
    EXPECT_EQ(error_of([&] { core::open_session(ErpConfig{"odoo"}, {}, &registry); }),
              "No ERP backend 'odoo': No module named 'curl'");
    EXPECT_THROW(core::open_session(ErpConfig{"sap"}), core::LookupError);
    EXPECT_THROW(vuvidevur::erp_fields("sap"), core::LookupError);
}

TEST(Sessions, ErpFieldsOfTheFakeBackend) {
    EXPECT_TRUE(vuvidevur::erp_fields("fake") == core::FieldMap{});
    const auto merged = vuvidevur::erp_fields("fake", core::FieldsByKind{{"product", {{"product_code", "code"}}}});
    EXPECT_EQ(merged.native("product", "product_code"), "code");
    // The mapping passed to the call above belongs to that call's result. A later call without it
    // starts from the empty map again, where a field name without an entry is answered unchanged.
    EXPECT_EQ(vuvidevur::erp_fields("fake").native("product", "product_code"), "product_code");
    EXPECT_STREQ(vuvidevur::VERSION, "2026.1.0");
}
