// The backend registry.
#include <gtest/gtest.h>

#include "backends.h"
#include "helpers.h"
#include "common/logging.h"
#include "vuvidevur/backends/fake/backend.h"
#include "vuvidevur/core/registry.h"

namespace core = vuvidevur::core;
namespace tb = testing_backends;
using core::HostRequirements;
using core::Registry;
using vuvidevur_testing::error_of;
using Strings = std::vector<std::string>;

namespace {

core::BackendClass sound(std::string name = "odoo") {
    return core::describe<tb::SessionOnly>("SessionOnly", std::move(name), {"session"});
}

core::BackendClass faulty(std::string name = "bad") {
    return core::describe<tb::Downloads>("Downloads", std::move(name), {"session", "download", "files"});
}


}  // namespace

TEST(Registry, CheckRegistersNothingAndRefusesWhatIsNoBackend) {
    Registry registry;
    core::BackendClass not_backend = sound();
    not_backend.derives_from_backend = false;
    not_backend.class_name = "Widget";
    EXPECT_EQ(error_of([&] { registry.check(not_backend); }), "<class 'Widget'> is not an ErpBackend");
    EXPECT_FALSE(registry.check(faulty()).ok());
    EXPECT_TRUE(registry.names().empty());
    EXPECT_TRUE(registry.reports.empty());
}

TEST(Registry, UiRequirementsAreCheckedAgainstTheUiClass) {
    const core::Interfaces ui{{"ui", {"show"}}};
    Registry unnamed(HostRequirements("", {}, {}, ui));
    EXPECT_EQ(unnamed.check(sound()).errors, (Strings{"the host requires a UI, and the backend ships none"}));
    Registry named(HostRequirements("Larkspan", {}, {}, ui));
    EXPECT_EQ(named.check(sound()).errors, (Strings{"Larkspan requires a UI, and the backend ships none"}));
    EXPECT_EQ(named.check(sound(), core::UiClass{"Ui", {"hide"}}).errors,
              (Strings{"Larkspan requires the interface 'ui', which lacks show"}));
    EXPECT_TRUE(named.check(sound(), core::UiClass{"Ui", {"show"}}).ok());
}

TEST(Registry, RegisterStoresEveryReportAndOnlySoundBackends) {
    Registry registry;
    EXPECT_EQ(error_of([&] { registry.register_backend(faulty()); }),
              "ERP backend bad refused: declares 'files' but lacks attach_file");
    EXPECT_TRUE(registry.names().empty());
    EXPECT_EQ(registry.reports.count("bad"), 1u);

    registry.register_backend(sound());
    core::BackendClass second = core::describe<tb::Files>("Files", "odoo", {"session", "files", "download"});
    registry.register_backend(second);
    EXPECT_EQ(registry.names(), (Strings{"odoo"}));
    EXPECT_EQ(registry.get("odoo").first.class_name, "Files");
}

TEST(Registry, LoadRegistersAsItGoesAndNamesEveryRefusal) {
    Registry empty;
    EXPECT_TRUE(empty.load({}).empty());

    Registry registry;
    EXPECT_TRUE(registry.load({}, {{"odoo", "No module named 'curl'"}}).empty());
    EXPECT_EQ(registry.failures.at("odoo"), "No module named 'curl'");
    EXPECT_EQ(error_of([&] { registry.get("odoo"); }), "No ERP backend 'odoo': No module named 'curl'");

    const core::ErpModules modules{
        {"first", core::ErpPackage{"kestro_erp_first", faulty("first")}},
        {"second", core::ErpPackage{"kestro_erp_second", sound("second")}},
        {"odoo", core::ErpPackage{"kestro_erp_odoo", std::nullopt}},
    };
    EXPECT_EQ(error_of([&] { registry.load(modules); }),
              "ERP backend first refused: declares 'files' but lacks attach_file; "
              "ERP backend odoo refused: the package kestro_erp_odoo has no Backend");
    EXPECT_EQ(registry.names(), (Strings{"second"}));
    EXPECT_EQ(registry.reports.size(), 3u);
    // The refusal text is the module's own: one sentence per refused report, its errors
    // joined by ", ", the reports by "; ".
    const core::ValidationReport two{.backend = "two",
                                     .errors = {"the backend has no name", "unknown capability 'x'"}};
    EXPECT_EQ(core::_message({registry.reports.at("odoo"), two}),
              "ERP backend odoo refused: the package kestro_erp_odoo has no Backend; "
              "ERP backend two refused: the backend has no name, unknown capability 'x'");

    // A Backend that is no backend class ends the load there, raising nothing gathered so far.
    core::BackendClass widget = sound("widget");
    widget.derives_from_backend = false;
    Registry stopped;
    const core::ErpModules mixed{{"first", core::ErpPackage{"p1", faulty("first")}},
                                 {"third", core::ErpPackage{"p3", sound("third")}},
                                 {"widget", core::ErpPackage{"p2", widget}},
                                 {"last", core::ErpPackage{"p4", sound("last")}}};
    EXPECT_THROW(stopped.load(mixed), core::TypeError);
    EXPECT_EQ(stopped.names(), (Strings{"third"}));
    EXPECT_EQ(stopped.reports.count("last"), 0u);
}

TEST(Registry, ImportingPackagesRecordsTheirFailures) {
    auto [modules, errors] = core::import_packages({
        {"odoo", [] { return core::ErpPackage{"kestro_erp_odoo", sound()}; }},
        {"sap", []() -> core::ErpPackage { throw std::runtime_error("libsap.so: cannot open shared object file"); }},
    });
    ASSERT_EQ(modules.size(), 1u);
    EXPECT_EQ(modules[0].first, "odoo");
    EXPECT_EQ(errors, (core::ImportErrors{{"sap", "libsap.so: cannot open shared object file"}}));
    Registry registry;
    registry.load(modules, errors);
    EXPECT_EQ(registry.names(), (Strings{"odoo"}));
    EXPECT_EQ(error_of([&] { registry.get("sap"); }), "No ERP backend 'sap': libsap.so: cannot open shared object file");
}

TEST(Registry, RequireReplacesNoneThenMergesAndRemovesWhatFails) {
    Registry registry;
    registry.register_backend(vuvidevur::backends::fake::FakeBackend::backend_class());
    registry.register_backend(sound());
    EXPECT_TRUE(registry.holds_none());

    const HostRequirements app("app", {}, {{"client", {"connect"}}});
    registry.require(app);
    EXPECT_EQ(registry.requirements(), app);
    EXPECT_EQ(error_of([&] { registry.require(HostRequirements("cad", {"check_out"})); }),
              "ERP backend odoo refused: app+cad requires 'check_out', which the backend does not declare");
    EXPECT_EQ(registry.requirements().host(), "app+cad");
    // The in-memory backend stays whatever is asked; the refused one is gone without a reason.
    EXPECT_EQ(registry.names(), (Strings{"fake"}));
    EXPECT_EQ(error_of([&] { registry.get("odoo"); }), "No ERP backend 'odoo'");
    EXPECT_EQ(error_of([&] { registry.fields("odoo"); }), "No ERP backend 'odoo'");
}

// NONE passed explicitly is the default; requirements merely equal to it are not.
TEST(Registry, NoneGivenExplicitlyIsReplacedByTheFirstRequire) {
    const HostRequirements app("Larkspan", {}, {{"client", {"connect"}}});
    struct Case {
        const char* what;
        bool shared;
        const char* host;
    };
    for (const Case& c : {Case{"NONE itself", true, "Larkspan"}, Case{"an equal copy", false, "+Larkspan"}}) {
        const HostRequirements copy = core::NONE();
        Registry registry(c.shared ? core::NONE() : copy);
        EXPECT_EQ(registry.holds_none(), c.shared) << c.what;
        registry.require(app);
        EXPECT_EQ(registry.requirements().host(), c.host) << c.what;
    }
}

TEST(Registry, FieldsAreTheClassMapWithOverrides) {
    Registry registry;
    core::BackendClass cls = sound();
    cls.fields = core::FieldMap({{"product", {{"product_code", "engineering_code"}}}});
    registry.register_backend(cls);
    EXPECT_TRUE(registry.fields("odoo") == cls.fields);
    const core::FieldMap merged = registry.fields("odoo", core::FieldsByKind{{"product", {{"product_code", "default_code"}}}});
    EXPECT_EQ(merged.native("product", "product_code"), "default_code");
    EXPECT_EQ(cls.fields.native("product", "product_code"), "engineering_code");
}

TEST(Registry, TheProcessRegistryHoldsFakeFromTheStart) {
    const Strings names = core::REGISTRY().names();
    EXPECT_NE(std::find(names.begin(), names.end(), "fake"), names.end());
    EXPECT_TRUE(core::REGISTRY().reports.at("fake").ok());
}
