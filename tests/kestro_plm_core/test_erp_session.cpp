// What runs after every login, against the in-memory ERP.
#include <gtest/gtest.h>

#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/erp_session.h"
#include "kestro_plm_core/notices.h"
#include "python/time_bound.h"
#include "support.h"

namespace kestro_plm_core::erp_session {
namespace {

using common::Value;
namespace fake = vuvidevur::backends::fake;
namespace core = vuvidevur::core;

class ScriptedNotices : public NoticeSink {
public:
    void notify(const Notice& notice) override { told.push_back(notice); }
    std::vector<Notice> told;
};

// A backend whose settings read the ERP refuses.
class RefusingBackend : public fake::FakeBackend {
public:
    using FakeBackend::FakeBackend;
    Value custom_settings(const std::string&) override { throw core::ErpServerError("Access Denied"); }
};

// A backend without the settings facet, counting its document look-ups.
class PlainBackend : public fake::FakeBackend {
public:
    using FakeBackend::FakeBackend;
    bool supports(const std::string& capability) const override {
        return capability != "settings" && FakeBackend::supports(capability);
    }
    Value custom_settings(const std::string& name) override {
        ++settingsReads;
        return FakeBackend::custom_settings(name);
    }
    std::vector<core::ErpRef> find_documents(const std::string& code, const Value& revision) override {
        asked.emplace_back(code, revision);
        return FakeBackend::find_documents(code, revision);
    }
    int settingsReads = 0;
    std::vector<std::pair<std::string, Value>> asked;
};

template <class Backend>
std::shared_ptr<Backend> connected(const Value& options, const std::string& user = "anna",
                                   const std::string& database = "prod") {
    auto backend = std::make_shared<Backend>(core::BackendOptions(options));
    core::Credentials credentials;
    credentials.user = user;
    credentials.database = database;
    backend->connect(credentials);
    return backend;
}

const char* SETTINGS = R"({"mapping": {"inventor": [
    {"cad": "Part Number", "erp_field": "default_code", "erp_type": "char",
     "to_erp": "def f(value):\n    return value + '@' + erp.server_info()['user']\n"}]}})";

class SessionTest : public testing::BoundConfiguration {
protected:
    SessionTest() : BoundConfiguration("settings") {}
    void SetUp() override {
        BoundConfiguration::SetUp();
        config.setCadExtention(std::make_shared<cad::FixedLayer>(), "inventor");
        sink = std::make_shared<ScriptedNotices>();
        setNotices(sink);
    }
    void TearDown() override { setNotices(nullptr); }
    Value toErp(const Value& value) {
        return config.PRODUCT()->ODOO_CAll.at("Part Number")(nullptr, value);
    }

    std::shared_ptr<ScriptedNotices> sink;
};

TEST(ServerMajorVersion, DigitsOnlyBecomeANumber) {
    struct Case {
        const char* version;
        Value expected;
    };
    for (const Case& c : {Case{"18", 18}, Case{"18.0", "18.0"}, Case{"", ""}, Case{"saas~18", "saas~18"}}) {
        core::ServerInfo info;
        info.version = c.version;
        EXPECT_EQ(server_major_version(info), c.expected) << c.version;
    }
}

TEST_F(SessionTest, LoginSetsVersionWorkSpaceAndATrustedMapping) {
    auto backend = connected<fake::FakeBackend>(
        {{"settings", Value::parse(SETTINGS)}, {"settings_author", "admin"}, {"settings_admins", {"admin"}}});
    testing::LogCapture log;
    core::ServerInfo info = session_started(backend, config);
    EXPECT_EQ(config.odoo_version, server_major_version(info));
    EXPECT_EQ(config.current_pws_path(), (temp.path() / "pws" / info.database / info.user).string());
    EXPECT_TRUE(std::filesystem::is_directory(config.current_pws_path()));
    EXPECT_EQ(log.matching("PWS of this session: " + config.current_pws_path()).size(), 1u);
    EXPECT_EQ(toErp("P-1"), "P-1@anna");
    EXPECT_TRUE(config.server_mapping()->errors().empty());
    EXPECT_TRUE(sink->told.empty());
    // The mapping keeps the backend of its login: its functions reach that ERP also once the
    // caller has let go of it.
    backend.reset();
    EXPECT_EQ(toErp("P-2"), "P-2@anna");

    // A second login to another database moves the work space and takes that ERP's mapping.
    auto second = connected<fake::FakeBackend>(
        {{"settings", Value::parse(SETTINGS)}, {"settings_author", "root"}, {"settings_admins", {"root"}}}, "anna",
        "test");
    // The in-memory ERP names one database; the session of another is recorded the same way.
    config.setPwsForSession("test", "anna");
    EXPECT_EQ(config.current_pws_path(), (temp.path() / "pws" / "test" / "anna").string());
    session_started(second, config);
    EXPECT_EQ(config.current_pws_path(), (temp.path() / "pws" / info.database / info.user).string());
    EXPECT_EQ(config.server_mapping()->erp()->_backend_provider(), second);
}

TEST_F(SessionTest, SettingsWrittenByANonAdministratorRunNoFunction) {
    struct Case {
        Value options;
        const char* reason;
    };
    const Case cases[] = {
        {{{"settings_author", "bob"}, {"settings_admins", {"admin"}}},
         "they were last written by 'bob', who may not write the company settings."},
        {Value::object(), "who last wrote them cannot be established."},
    };
    for (const auto& c : cases) {
        Value options = c.options;
        options["settings"] = Value::parse(SETTINGS);
        sink->told.clear();
        auto mapping = load_server_settings(connected<fake::FakeBackend>(options), config);
        const std::string reason = std::string("The functions of the mapping settings settings were not run: ") + c.reason;
        EXPECT_EQ(mapping->errors(), (std::vector<cad::MappingIssue>{{"functions", reason}}));
        // The link stands, without its function.
        EXPECT_EQ(config.PRODUCT()->CAD_ODOO.at("Part Number"), "default_code");
        EXPECT_FALSE(config.PRODUCT()->ODOO_CAll.at("Part Number"));
        ASSERT_EQ(sink->told.size(), 1u);
        EXPECT_EQ(sink->told[0].text, reason);
        // Read again at the next CAD activation: not told again.
        load_server_settings(connected<fake::FakeBackend>(options), config);
        EXPECT_EQ(sink->told.size(), 1u);
    }
}

// A function of the company's whose top-level statements never end is stopped at its bound, the
// login goes on with the rest of the mapping, and the user is told which, and who wrote them.
TEST_F(SessionTest, AFunctionThatNeverEndsIsStoppedAndTheLoginGoesOnSayingSo) {
    const testing::CodeTimeBoundFor shortBound(std::chrono::milliseconds(100));
    const Value settings = Value::parse(R"({"mapping": {"inventor": [
        {"cad": "Part Number", "erp_field": "default_code", "erp_type": "char",
         "to_erp": "n = 0\nwhile True:\n    n += 1\ndef code(value):\n    return value\n"},
        {"cad": "Stock Number", "erp_field": "name", "erp_type": "char"}]},
      "events": {"after_save": "while True:\n    pass\ndef after_save(context):\n    pass\n"}})");
    const auto started = std::chrono::steady_clock::now();
    auto mapping = load_server_settings(
        connected<fake::FakeBackend>({{"settings", settings}, {"settings_author", "admin"}, {"settings_admins", {"admin"}}}),
        config);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(config.server_mapping(), mapping);
    EXPECT_EQ(config.PRODUCT()->CAD_ODOO.at("Stock Number"), "name") << "the rest of the mapping is in force";
    std::vector<std::string> stopped;
    for (const auto& issue : mapping->errors())
        if (issue.stopped) stopped.push_back(issue.label);
    EXPECT_EQ(stopped, (std::vector<std::string>{"event after_save", "Part Number -> default_code to ERP"}));
    ASSERT_EQ(sink->told.size(), 1u);
    EXPECT_EQ(sink->told[0].title, "Mapping functions stopped");
    EXPECT_EQ(sink->told[0].text,
              "Functions of the mapping settings settings (last written by 'admin') did not end within 0.1 s and were "
              "stopped (event after_save, Part Number -> default_code to ERP). Larkspan goes on without them: a save "
              "that needs one fails where it would run, until the mapping is mended in the Mapping dialog.");
}

// The tray logs in before any CAD is active: a link's function is compiled only when its CAD is
// activated, and its stop at the bound is told then, once.
TEST_F(SessionTest, ALinksFunctionStoppedAtTheCadsActivationIsToldThere) {
    const testing::CodeTimeBoundFor shortBound(std::chrono::milliseconds(100));
    const Value settings = Value::parse(R"({"mapping": {"inventor": [
        {"cad": "Stock Number", "erp_field": "barcode", "erp_type": "char",
         "to_erp": "while True:\n    pass\ndef code(value):\n    return value\n"}]}})");
    config.setCadExtention(std::make_shared<cad::FixedLayer>(), "solidedge");
    load_server_settings(
        connected<fake::FakeBackend>({{"settings", settings}, {"settings_author", "admin"}, {"settings_admins", {"admin"}}}),
        config);
    tell_stopped_functions(config);
    EXPECT_TRUE(sink->told.empty()) << "nothing of Inventor's links ran yet";
    config.setCadExtention(std::make_shared<cad::FixedLayer>(), "inventor");
    tell_stopped_functions(config);
    ASSERT_EQ(sink->told.size(), 1u);
    EXPECT_EQ(sink->told[0].title, "Mapping functions stopped");
    EXPECT_NE(sink->told[0].text.find("(last written by 'admin') did not end within 0.1 s and were stopped (Stock Number "
                                      "-> barcode to ERP)"),
              std::string::npos)
        << sink->told[0].text;
    config.setCadExtention(std::make_shared<cad::FixedLayer>(), "inventor");
    tell_stopped_functions(config);
    EXPECT_EQ(sink->told.size(), 1u) << "told once";
}

TEST_F(SessionTest, RefusedSettingsReadIsToldOnceAndTheTemplatesMappingApplies) {
    config.setServerMapping(std::make_shared<cad::ServerMapping>(Value::parse(SETTINGS)));
    auto backend = connected<RefusingBackend>(Value::object());
    testing::LogCapture log;
    session_started(backend, config);
    session_started(backend, config);
    EXPECT_EQ(log.matching("Cannot read the settings settings from the ERP: Access Denied").size(), 2u);
    ASSERT_EQ(sink->told.size(), 1u);
    EXPECT_EQ(sink->told[0].level, Notice::Level::Warning);
    EXPECT_NE(sink->told[0].text.find("Access Denied"), std::string::npos);
    EXPECT_FALSE(config.server_mapping()->has_mapping("inventor"));
    EXPECT_TRUE(config._configT()->product_attributes().contains("odoo_product_code"));
}

TEST_F(SessionTest, NoSettingsFacetOrNoSettingsNameAsksNothing) {
    auto plain = connected<PlainBackend>({{"settings", Value::parse(SETTINGS)}});
    config.setServerMapping(std::make_shared<cad::ServerMapping>(Value::parse(SETTINGS)));
    auto mapping = load_server_settings(plain, config);
    EXPECT_EQ(plain->settingsReads, 0);
    EXPECT_FALSE(mapping->has_mapping("inventor"));

    testing::TestApplication silent{"Larkspan", "odoo", std::nullopt};
    config.setApplication(&silent);
    auto kept = config.server_mapping();
    EXPECT_EQ(load_server_settings(connected<fake::FakeBackend>({{"settings", Value::parse(SETTINGS)}}), config), kept);
}

TEST_F(SessionTest, FindDocumentAsksForTheCodeAndRevisionZeroWhenNoneIsGiven) {
    auto backend = connected<PlainBackend>(Value::object());
    auto first = backend->add_document("D-7", 0, "d7.ipt");
    backend->add_document("D-7", 0, "d7-copy.ipt");
    EXPECT_EQ(find_document(*backend, {{"engineering_code", "D-7"}, {"engineering_revision", ""}}, config), first);
    EXPECT_EQ(backend->asked.back(), (std::pair<std::string, Value>{"D-7", 0}));
    EXPECT_EQ(find_document(*backend, {{"engineering_code", "D-8"}}, config), std::nullopt);
    const auto asked = backend->asked.size();
    EXPECT_EQ(find_document(*backend, {{"engineering_code", ""}}, config), std::nullopt);
    EXPECT_EQ(backend->asked.size(), asked);
}

}  // namespace
}  // namespace kestro_plm_core::erp_session
