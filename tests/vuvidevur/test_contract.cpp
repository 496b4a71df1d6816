// The backend contract and the validation of backend classes.
#include <gtest/gtest.h>

#include <functional>

#include "backends.h"
#include "common/logging.h"
#include "vuvidevur/core/contract.h"

namespace core = vuvidevur::core;
namespace tb = testing_backends;
using core::BackendClass;
using core::HostRequirements;
using Strings = std::vector<std::string>;

namespace {

// Captures the root logger's lines while a test runs.
class LogCapture {
public:
    // Registers the handler on the process-wide root logger and the destructor takes the same one
    // off again. An instance must therefore be created before the call whose lines are wanted, and
    // one left alive would also collect the lines of later calls.
    LogCapture() : handler_(std::make_shared<common::logging::MemoryHandler>()) {
        handler_->setFormatter(common::logging::Formatter("%(levelname)s %(message)s"));
        common::logging::root().addHandler(handler_);
    }
    ~LogCapture() { common::logging::root().removeHandler(handler_); }
    std::vector<std::string> lines() const { return handler_->lines(); }

private:
    std::shared_ptr<common::logging::MemoryHandler> handler_;
};

// Describes T with capabilities chosen by the test. Declared capabilities and overridden
// operations are independent here, which lets the cases below make the two disagree.
template <class T>
BackendClass cls(std::set<std::string> capabilities, std::string name = "x") {
    return core::describe<T>("Test", std::move(name), std::move(capabilities));
}

// Keeps the order of FACETS, so the result can be compared as a list with the missing facets of a
// report. An empty argument gives the names of all 22 facets.
Strings all_facets_but(const Strings& but) {
    Strings out;
    for (const auto& f : core::FACETS())
        if (std::find(but.begin(), but.end(), f.name) == but.end()) out.emplace_back(f.name);
    return out;
}

}  // namespace

TEST(Contract, FacetsAndFlags) {
    EXPECT_EQ(core::FACETS().size(), 22u);
    std::size_t entries = 0;
    for (const auto& f : core::FACETS()) entries += f.operations.size();
    // An operation is counted once for each facet that lists it, so this sum may be larger than
    // the number of contract methods: 56 entries against 54 methods.
    EXPECT_EQ(entries, 56u);
    EXPECT_EQ(core::_CONTRACT_METHODS().size(), 54u);
    EXPECT_EQ(core::_CONTRACT_METHODS().count("for_thread"), 0u);
    EXPECT_TRUE(core::is_flag("where_used"));
    EXPECT_FALSE(core::is_flag("session"));
}

TEST(Contract, ImplementedMethodsFollowTheCppClass) {
    EXPECT_TRUE(core::base_backend_class().implemented_methods().empty());
    // The result is a set of names, so only membership is compared, not the order of declaration.
    EXPECT_EQ(cls<tb::SessionOnly>({}).implemented_methods(), (std::set<std::string>{"connect", "is_connected", "server_info"}));
    EXPECT_EQ(cls<tb::Files>({}).implemented_methods(),
              (std::set<std::string>{"connect", "is_connected", "server_info", "download", "attach_file"}));
    // An operation overridden by a class in between counts for the class asked.
    EXPECT_TRUE(cls<tb::SearchesToo>({}).implemented_methods().count("search"));
    // The factory converts to true only when there is something to build the class with.
    EXPECT_TRUE(cls<tb::SessionOnly>({}).factory);
    EXPECT_FALSE(core::describe<tb::ConnectOnly>("C", "c").factory);  // abstract: cannot be built
}

TEST(Contract, SupportsRequireAndRef) {
    // No capabilities are declared for this object, unlike the classes made by cls. It still
    // supports session, whose operations it overrides, while the flag where_used is refused.
    tb::SessionOnly backend({}, "odoo");
    EXPECT_TRUE(backend.supports("session"));
    EXPECT_FALSE(backend.supports("where_used"));
    EXPECT_NO_THROW(backend.require("session"));
    // Caught by hand because the text is checked too. FAIL ends the test if require returns
    // without raising.
    try {
        backend.require("check_out");
        FAIL();
    } catch (const core::ErpNotSupported& error) {
        EXPECT_STREQ(error.what(), "odoo does not support 'check_out'");
    }
    EXPECT_EQ(backend.ref("document", 42).str(), "odoo:document:42");
    EXPECT_THROW(backend.ref("drawing", 42), core::ValueError);
}

// A caller that can do without an operation asks the error which operation is missing: an
// operation the backend does not implement names it, a capability it lacks names none.
TEST(Contract, ANotSupportedErrorCarriesTheOperationItLacks) {
    auto backend = std::make_shared<tb::SessionOnly>(core::BackendOptions{}, "odoo");
    // The first two rows fail on an operation and must name it. The third fails on the capability
    // check_out, so its operation is the empty text.
    const struct {
        const char* operation;
        std::function<void()> call;
    } cases[] = {
        {"relatedDocuments", [&] { backend->call("relatedDocuments"); }},
        {"save", [&] { backend->save(common::Value::object(), nullptr); }},
        {"", [&] { backend->require("check_out"); }},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            // Records the failure without leaving the test, so the remaining rows still run.
            ADD_FAILURE() << c.operation;
        } catch (const core::ErpNotSupported& error) {
            EXPECT_EQ(error.operation(), c.operation) << error.what();
        }
    }
}

TEST(Contract, BaseBodiesOfTheOperationsOutsideTheFacets) {
    // Held by a shared pointer because for_thread is expected to hand back this very object,
    // compared by pointer.
    auto backend = std::make_shared<tb::SessionOnly>(core::BackendOptions{}, "odoo");
    EXPECT_EQ(backend->for_thread(), backend);
    EXPECT_TRUE(backend->download_problems().empty());
    EXPECT_FALSE(backend->document_file(backend->ref("document", 1)).has_value());
    // The base leaves both answers unset rather than false, and a writer with unset answers does
    // not count as trusted.
    const core::SettingsWriter writer = backend->settings_writer();
    EXPECT_FALSE(writer.login.has_value());
    EXPECT_FALSE(writer.may_write_settings.has_value());
    EXPECT_FALSE(writer.trusted());
    try {
        backend->save(common::Value::object(), nullptr);
        FAIL();
    } catch (const core::ErpNotSupported& error) {
        EXPECT_STREQ(error.what(), "odoo does not implement save");
    }
    try {
        backend->call("relatedDocuments");
        FAIL();
    } catch (const core::ErpNotSupported& error) {
        EXPECT_STREQ(error.what(), "odoo does not implement relatedDocuments");
    }
}

// Each row pairs a described class with the report it must give. The lists are compared in order,
// so the sequence of facets and errors is part of the expectation.
TEST(Validation, ReportsOfBackendClassesAgainstTheContract) {
    struct Case {
        const char* title;
        BackendClass cls;
        Strings implemented;
        std::vector<std::pair<std::string, Strings>> partial;
        Strings errors;
    };
    // Downloads shows how facets overlap: its download operation completes the facet download and
    // also starts files, which then lacks only attach_file. A partial facet is no error until it
    // is declared. The base and ConnectOnly rows pass no capabilities, yet session is reported as
    // declared. In the row of unknown capabilities, workflow is accepted although no operation
    // stands behind it.
    const std::vector<Case> cases{
        {"the base itself", core::base_backend_class(), {}, {},
         {"the backend has no name", "declares 'session' but lacks connect, is_connected, server_info"}},
        {"session only", cls<tb::SessionOnly>({"session"}), {"session"}, {}, {}},
        {"download without files", cls<tb::Downloads>({"session", "download"}), {"session", "download"},
         {{"files", {"attach_file"}}}, {}},
        {"files declared but partial", cls<tb::Downloads>({"session", "download", "files"}), {"session", "download"},
         {{"files", {"attach_file"}}}, {"declares 'files' but lacks attach_file"}},
        {"download implemented, not declared", cls<tb::Files>({"session", "files"}), {"session", "files", "download"},
         {}, {"implements 'download' without declaring it"}},
        {"session not declared", cls<tb::SessionOnly>({"check_out"}), {"session"}, {},
         {"declares 'check_out' but lacks check_out_state, request_check_out, analyse_check_out, check_out",
          "implements 'session' without declaring it"}},
        {"unknown capabilities, sorted", cls<tb::SessionOnly>({"session", "zeta", "alpha", "workflow"}), {"session"},
         {}, {"unknown capability 'alpha'", "unknown capability 'zeta'"}},
        {"partial session", core::describe<tb::ConnectOnly>("ConnectOnly", "c"), {},
         {{"session", {"is_connected", "server_info"}}},
         {"declares 'session' but lacks is_connected, server_info"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Created anew for each row and before validate, so the lines compared below come from
        // this row alone.
        LogCapture log;
        const core::ValidationReport report = c.cls.validate();
        EXPECT_EQ(report.implemented, c.implemented);
        // With equal sizes, finding each expected facet below is enough to show that no unexpected
        // one is partial.
        ASSERT_EQ(report.partial.size(), c.partial.size());
        for (const auto& [facet, lacking] : c.partial) {
            // Must stop the test on failure, since the next line dereferences the result of the
            // same lookup.
            ASSERT_TRUE(report.partial.find(facet));
            EXPECT_EQ(*report.partial.find(facet), lacking);
        }
        // Implemented, partial and missing together have to account for all 22 facets. A facet
        // that was dropped, or listed in two groups, would change the sum.
        EXPECT_EQ(report.implemented.size() + report.partial.size() + report.missing.size(), 22u);
        EXPECT_EQ(report.errors, c.errors);
        EXPECT_EQ(report.ok(), c.errors.empty());
        // Validation also logs its errors, one line each and in the order of the report. A sound
        // class must log nothing, as the expected list is then empty.
        Strings expected_log;
        for (const auto& e : c.errors) expected_log.push_back("ERROR ERP backend " + report.backend + ": " + e);
        EXPECT_EQ(log.lines(), expected_log);
    }
}

namespace {

// A method of a contract operation's name with another signature hides the operation and
// implements nothing.
class LookAlikeSettings : public tb::SessionOnly {
public:
    using SessionOnly::SessionOnly;
    // Takes an int, so it is a new method and not an override. The two methods below do override,
    // which leaves the settings facet incomplete by custom_settings.
    common::Value custom_settings(int) { return nullptr; }
    void write_custom_settings(const std::string&, const common::Value&) override {}
    bool can_write_custom_settings() override { return true; }
};

}  // namespace

TEST(Validation, AnOperationCountsOnlyWithTheContractsSignature) {
    const BackendClass described = cls<LookAlikeSettings>({"session", "settings"});
    // The overrides are what validate works from, so the look-alike is already absent here, before
    // any report is made.
    EXPECT_EQ(described.overrides.count("custom_settings"), 0u);
    EXPECT_EQ(described.overrides.count("write_custom_settings"), 1u);
    LogCapture log;
    const core::ValidationReport report = described.validate();
    EXPECT_FALSE(report.ok());
    ASSERT_EQ(report.errors.size(), 1u);
    // Matched as part of the text, so the list of lacking operations may continue after
    // custom_settings.
    EXPECT_NE(report.errors[0].find("declares 'settings' but lacks custom_settings"), std::string::npos)
        << report.errors[0];
    // The hiding method can still be called directly on the class; it just does not count for the
    // contract.
    EXPECT_EQ(LookAlikeSettings().custom_settings(1), nullptr);
}

TEST(Validation, TheBaseIsNamedByItsClassAndMissesEveryFacet) {
    const auto report = core::base_backend_class().validate();
    // The base has no name of its own, so the report falls back to the class name.
    EXPECT_EQ(report.backend, "ErpBackend");
    EXPECT_EQ(report.missing, all_facets_but({}));
    const auto sound = cls<tb::SessionOnly>({"session"}).validate();
    EXPECT_EQ(sound.missing, all_facets_but({"session"}));
    EXPECT_TRUE(sound.ok());
}

TEST(Validation, WhatTheHostAsks) {
    struct Case {
        const char* title;
        BackendClass cls;
        HostRequirements requirements;
        Strings errors;
    };
    // SessionOnly overrides connect but leaves save to the base, whose body only raises. Of these
    // two names, save alone must be reported as lacking.
    const core::Interfaces client{{"client", {"connect", "save"}}};
    // The arguments of HostRequirements are the host's name, the capabilities it needs, its
    // interfaces and its UI interfaces. An empty name reads as "the host" in the errors. Facets
    // and interfaces are reported in sorted order, but the names inside an interface keep their
    // order and repetitions: relatedDocuments asked twice is listed twice.
    const std::vector<Case> cases{
        {"facets, sorted", cls<tb::SessionOnly>({"session"}), HostRequirements("app", {"check_out", "browse"}),
         {"app requires 'browse', which the backend does not declare",
          "app requires 'check_out', which the backend does not declare"}},
        {"facets, unnamed host", cls<tb::SessionOnly>({"session"}), HostRequirements("", {"notes"}),
         {"the host requires 'notes', which the backend does not declare"}},
        {"a flag is met by declaring it", cls<tb::SessionOnly>({"session", "where_used"}),
         HostRequirements("app", {"where_used"}), {}},
        {"a contract operation left to the base", cls<tb::SessionOnly>({"session"}),
         HostRequirements("app", {}, client), {"app requires the interface 'client', which lacks save"}},
        {"interfaces sorted, names repeated", cls<tb::SessionOnly>({"session"}),
         HostRequirements("app", {}, {{"zeta", {"save"}}, {"alpha", {"relatedDocuments", "relatedDocuments"}}}),
         {"app requires the interface 'alpha', which lacks relatedDocuments, relatedDocuments",
          "app requires the interface 'zeta', which lacks save"}},
        {"what the base offers outside the facets", cls<tb::SessionOnly>({"session"}),
         HostRequirements("app", {}, {{"i", {"for_thread", "download_problems", "document_file"}}}), {}},
        {"UI interfaces are not looked at here", cls<tb::SessionOnly>({"session"}),
         HostRequirements("app", {}, {}, {{"ui", {"show"}}}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The backend of each row is sound by itself, so an error found here can only come from
        // the host's requirements.
        EXPECT_EQ(c.cls.validate(c.requirements).errors, c.errors);
    }
}

TEST(Validation, MissingMethodsOfNamedOperations) {
    // Extra names are added by hand to the description. Of the three asked for, relatedDocuments
    // is met by the operations, while archiveBomId is listed only among the attributes and still
    // counts as lacking, like the unknown name.
    BackendClass with_calls = cls<tb::SessionOnly>({"session"});
    with_calls.operations = {"relatedDocuments"};
    with_calls.attributes = {"archiveBomId"};
    EXPECT_EQ(core::missing_methods(with_calls, {{"shim", {"relatedDocuments", "archiveBomId", "nothing"}}}, "app"),
              (Strings{"app requires the interface 'shim', which lacks archiveBomId, nothing"}));
    // A class that is no backend offers exactly what it names, contract names included.
    const core::UiClass ui{"Ui", {"save", "connect"}};
    // For a backend, save would be lacking when left to the base. This class has no such base to
    // compare with, so naming it is enough.
    EXPECT_TRUE(core::missing_methods(ui, {{"ui", {"save", "connect"}}}).empty());
    EXPECT_EQ(core::missing_methods(ui, {{"ui", {"show"}}}), (Strings{"the host requires the interface 'ui', which lacks show"}));
}
