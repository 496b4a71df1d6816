// The in-memory backend: store, session, settings, catalogue, translations, native calls.
#include <gtest/gtest.h>

#include "fake_helpers.h"

using namespace fake_testing;

TEST(FakeStore, KeysComeFromOneCounterAndSeedsFillDefaults) {
    FakeBackend backend;
    const auto doc = backend.add_document("A");
    const auto product = backend.add_product("P");
    EXPECT_EQ(doc.str(), "fake:document:1");
    EXPECT_EQ(product.str(), "fake:product:2");
    EXPECT_EQ(backend.next_document_name(), "DOC000003");
    EXPECT_EQ(key(backend.add_document("B")), 4);

    EXPECT_EQ(backend.read_document(doc, {"document_code", "document_revision", "document_file_name", "state",
                                          "checked_out_by", "children", "product", "api_id", "missing"}),
              (Value{{"document_code", "A"}, {"document_revision", 0}, {"document_file_name", "A.fake"},
                     {"state", "draft"}, {"checked_out_by", nullptr}, {"children", Value::array()},
                     {"product", nullptr}, {"api_id", nullptr}, {"missing", nullptr}}));
    EXPECT_EQ(backend.read_product(product, {"product_name", "bom"}),
              (Value{{"product_name", "P"}, {"bom", Value::array()}}));
    EXPECT_EQ(backend.read_product(product, {}), Value::object());
    // The tables by their names, records in creation order.
    std::vector<std::int64_t> documents;
    for (const auto& [k, record] : backend.documents()) documents.push_back(k);
    EXPECT_EQ(documents, (std::vector<std::int64_t>{1, 4}));
    ASSERT_EQ(backend.products().size(), 1u);
    EXPECT_EQ(backend.products().begin()->second["product_code"], "P");
    EXPECT_EQ(backend.settings(), (std::map<std::string, std::string>{{"settings", "{}"}}));
}

TEST(FakeStore, ReferencesThisBackendDidNotMakeAreServerErrors) {
    FakeBackend backend;
    const auto doc = backend.add_document("A");
    const auto product = backend.add_product("P");
    struct Case {
        const char* title;
        core::ErpRef ref;
        bool as_document;
        const char* message;
    };
    const Case cases[] = {
        {"another ERP", core::ErpRef("odoo", "document", 1), true, "odoo:document:1 is not a fake document"},
        {"a document asked as a product", doc, false, "fake:document:1 is not a fake product"},
        {"a key nobody has", core::ErpRef("fake", "document", 99), true, "fake:document:99 does not exist"},
        {"a key that is no record key", core::ErpRef("fake", "document", "1"), true, "fake:document:1 does not exist"},
        {"a product key asked as a document", core::ErpRef("fake", "document", key(product)), true,
         "fake:document:2 does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto call = [&] {
            if (c.as_document)
                backend.read_document(c.ref, {});
            else
                backend.read_product(c.ref, {});
        };
        EXPECT_THROW(call(), core::ErpServerError);
        EXPECT_EQ(error_of(call), c.message);
    }
    backend.delete_product(product);
    EXPECT_EQ(error_of([&] { backend.read_product(product, {}); }), "fake:product:2 does not exist");
}

TEST(FakeStore, LoginsAndServerInfo) {
    FakeBackend open;
    EXPECT_FALSE(open.is_connected());
    EXPECT_EQ(open.server_info().user, "");
    EXPECT_EQ(open.server_info().user_key, "");
    EXPECT_EQ(error_of([&] { open.connect(core::Credentials{"", ""}); }), "Login refused for ''");
    open.connect(core::Credentials{"", "anna", "anything"});
    EXPECT_TRUE(open.is_connected());

    FakeBackend guarded(core::BackendOptions(Value{{"password", "pw"}}));
    guarded.connect(core::Credentials{"", "anna", "pw"});
    EXPECT_THROW(guarded.connect(core::Credentials{"", "bob", "nope"}), core::ErpConnectionError);
    const core::ServerInfo info = guarded.server_info();
    EXPECT_EQ(info, (core::ServerInfo{"fake", "1.0", "memory", "anna", "anna", "fake-instance"}));
}

TEST(FakeStore, OptionsOfAnUnknownShapeAreRefused) {
    struct Case {
        Value options;
        const char* message;
    };
    const Case cases[] = {
        {{{"languages", Value::array({"de_DE"})}},
         "The in-memory ERP's option 'languages' must be a list of [code, label] pairs, not ['de_DE']"},
        {{{"password", 1234}}, "The in-memory ERP's option 'password' must be a text, not 1234"},
        {{{"settings_admins", "admin"}}, "The in-memory ERP's option 'settings_admins' must be a list of logins, not 'admin'"},
        {{{"settings", Value::array()}}, "The in-memory ERP's option 'settings' must be a mapping, not []"},
        {{{"settings_writer", Value::array({"admin"})}},
         "The in-memory ERP's option 'settings_writer' must be true or false, not ['admin']"},
        {{{"product_fields", Value::array({"name"})}},
         "The in-memory ERP's option 'product_fields' must be a list of mappings, not ['name']"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { FakeBackend backend{core::BackendOptions(c.options)}; }), c.message) << c.options;
        EXPECT_THROW(FakeBackend{core::BackendOptions(c.options)}, core::ErpError);
    }
    EXPECT_NO_THROW(FakeBackend(core::BackendOptions(Value{{"password", nullptr}, {"other", 1}})));
}

TEST(FakeStore, ForThreadNeedsABackendOwnedByASharedPointer) {
    auto shared = std::make_shared<FakeBackend>();
    EXPECT_EQ(shared->for_thread(), shared);
    FakeBackend onTheStack;
    EXPECT_THROW(onTheStack.for_thread(), core::ErpError);
    EXPECT_NE(error_of([&] { onTheStack.for_thread(); }).find("fake cannot be handed to another thread"),
              std::string::npos);
}

TEST(FakeStore, OptionsAreCopied) {
    core::BackendOptions options(Value{{"languages", Value::array({Value::array({"de_DE", "Deutsch"})})}});
    FakeBackend backend(options);
    options.set_value("languages", Value::array());
    EXPECT_EQ(backend.languages(), (core::Languages{{"de_DE", "Deutsch"}}));
}

TEST(FakeSettings, DocumentsReadWriteAndWhoMayWrite) {
    FakeBackend fresh;
    EXPECT_EQ(fresh.custom_settings(), Value::object());
    EXPECT_EQ(fresh.custom_settings("never"), Value::object());

    FakeBackend backend(core::BackendOptions(Value{{"settings", {{"mapping", {{"a", 1}}}}}}));
    Value read = backend.custom_settings();
    read["mapping"]["a"] = 2;
    EXPECT_EQ(backend.custom_settings(), (Value{{"mapping", {{"a", 1}}}}));
    Value written = {{"version", 1}};
    backend.write_custom_settings("mapping", written);
    written["version"] = 2;
    EXPECT_EQ(backend.custom_settings("mapping"), (Value{{"version", 1}}));

    for (const Value& refusing : {Value(false), Value(0), Value("")}) {
        SCOPED_TRACE(refusing.dump());
        FakeBackend locked(core::BackendOptions(Value{{"settings_writer", refusing}, {"settings", {{"old", true}}}}));
        EXPECT_FALSE(locked.can_write_custom_settings());
        EXPECT_EQ(error_of([&] { locked.write_custom_settings("settings", Value::object()); }),
                  " may not write the settings");
        EXPECT_EQ(locked.custom_settings(), (Value{{"old", true}}));
    }
}

TEST(FakeSettings, TheWriterOfEachDocumentIsRecorded) {
    // Nobody known wrote the seeded document: cannot tell.
    FakeBackend backend(core::BackendOptions(Value{{"settings_admins", Value::array({"admin"})}}));
    EXPECT_EQ(backend.settings_writer(), core::SettingsWriter{});
    EXPECT_FALSE(backend.settings_writer("never").trusted());

    login(backend, "designer");
    EXPECT_FALSE(backend.can_write_custom_settings());
    EXPECT_THROW(backend.write_custom_settings("settings", Value::object()), core::ErpServerError);
    login(backend, "admin");
    backend.write_custom_settings("settings", {{"functions", "x = 1"}});
    EXPECT_EQ(backend.settings_writer(), (core::SettingsWriter{"admin", true}));
    EXPECT_TRUE(backend.settings_writer().trusted());

    // A writer who is no administrator (writing allowed to everyone here) is not trusted.
    FakeBackend lax(core::BackendOptions(Value{{"settings_writer", true}, {"settings_admins", Value::array({"admin"})}}));
    login(lax, "designer");
    lax.write_custom_settings("settings", {{"functions", "x = 1"}});
    EXPECT_EQ(lax.settings_writer(), (core::SettingsWriter{"designer", false}));

    // Without a list of administrators, a writer is one the backend let write.
    FakeBackend seeded(core::BackendOptions(Value{{"settings_author", "admin"}}));
    EXPECT_EQ(seeded.settings_writer(), (core::SettingsWriter{"admin", true}));
}

TEST(FakeCatalogue, FieldsAndLanguages) {
    FakeBackend backend;
    const auto fields = backend.product_fields();
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0], (core::ErpField{"product_code", "Code", "char", "", false, true, false}));
    EXPECT_EQ(fields[1], (core::ErpField{"product_name", "Name", "char", "", false, true, true}));
    EXPECT_EQ(fields[2], (core::ErpField{"product_revision", "Revision", "integer"}));
    EXPECT_EQ(backend.languages(), (core::Languages{{"en_US", "English (US)"}}));

    FakeBackend empty(core::BackendOptions(Value{{"product_fields", Value::array()}, {"languages", Value::array()}}));
    EXPECT_TRUE(empty.product_fields().empty());
    const auto product = empty.add_product("P");
    EXPECT_THROW(empty.write_translations(product, {{"product_name", {{"en_US", "x"}}}}), core::ErpServerError);
    EXPECT_EQ(empty.read_translations(product, {"product_name"}), (Value{{"product_name", Value::object()}}));
}

TEST(FakeCatalogue, TranslationsStopAtTheFirstInactiveLanguage) {
    FakeBackend backend;
    const auto product = backend.add_product("P", 0, "Bracket");
    const Value values = {{"product_name", {{"en_US", "Angle bracket"}, {"it_IT", "Staffa"}}}};
    EXPECT_EQ(error_of([&] { backend.write_translations(product, values); }), "'it_IT' is not an active language");
    EXPECT_EQ(backend.read_translations(product, {"product_name", "x_missing", "product_name"}),
              (Value{{"product_name", {{"en_US", "Angle bracket"}}}, {"x_missing", {{"en_US", nullptr}}}}));
    EXPECT_EQ(backend.read_product(product, {"product_name"})["product_name"], "Bracket");
    EXPECT_THROW(backend.write_translations(backend.ref("product", 99), Value::object()), core::ErpServerError);
    EXPECT_THROW(backend.write_translations(backend.product_template(product), Value::object()), core::ErpServerError);
}

TEST(FakeCatalogue, NativeCallsAreRecordedAndAnswered) {
    FakeBackend silent;
    EXPECT_EQ(silent.native(Value::array({"res.partner", "search"})), nullptr);
    silent.native(Value::array({"x"}), {{"limit", 1}});
    ASSERT_EQ(silent.native_calls().size(), 2u);
    EXPECT_EQ(silent.native_calls()[1].second, (Value{{"limit", 1}}));

    core::BackendOptions options;
    options.set_handle("native", vuvidevur::backends::fake::NativeHandler([](const Value& args, const Value&) -> Value {
        if (args.empty()) throw std::runtime_error("no model");
        return args.size();
    }));
    FakeBackend answering(options);
    EXPECT_EQ(answering.native(Value::array({"a", "b"})), 2);
    EXPECT_THROW(answering.native(), std::runtime_error);
    EXPECT_EQ(answering.native_calls().size(), 2u);
}
