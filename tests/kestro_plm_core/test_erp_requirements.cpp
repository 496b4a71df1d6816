// The core's requirements of every ERP backend and the loading of an application's ERPs.
#include <gtest/gtest.h>

#include "kestro_plm_core/erp_requirements.h"
#include "support.h"

namespace kestro_plm_core::erp_requirements {
namespace {

namespace core = vuvidevur::core;
using vuvidevur::backends::fake::FakeBackend;

// A backend class as a package would offer it: the in-memory one under another name, with
// the legacy calls the form connector hands on.
core::BackendClass shippedBackend(const std::string& name) {
    core::BackendClass cls = FakeBackend::backend_class();
    cls.name = name;
    for (const auto& operation : main_db_call_shim()) cls.operations.insert(operation);
    return cls;
}

core::ErpModules package(const core::BackendClass& cls) {
    return {{cls.name, core::ErpPackage{"kestro_erp_" + cls.name, cls, std::nullopt}}};
}

std::string refusal(const std::function<void()>& body) {
    try {
        body();
    } catch (const core::ErpValidationError& error) {
        return error.what();
    }
    return "(accepted)";
}

TEST(ErpRequirements, ShimInterfaceListsTheDelegatedCallsInOrderAndTheRenamedLast) {
    auto shim = main_db_call_shim();
    ASSERT_EQ(shim.size(), 48u);
    EXPECT_EQ(shim.front(), "attachmentCanBeSaved");
    EXPECT_EQ(shim[46], "writeUpdateNode");
    EXPECT_EQ(shim.back(), "archiveBomId");
    EXPECT_TRUE(std::is_sorted(shim.begin(), shim.end() - 1));
    EXPECT_EQ(CLIENT_METHODS().size(), 13u);
}

TEST(ErpRequirements, MissingPackageIsLoggedAndLeftOut) {
    core::Registry registry;
    registry.register_backend(FakeBackend::backend_class());
    testing::LogCapture log;
    load_erps("Larkspan", {}, core::ImportErrors{{"odoo", "No module named 'kestro_erp_odoo'"}}, &registry);
    EXPECT_EQ(log.matching("ERP odoo not loaded: No module named 'kestro_erp_odoo'").size(), 1u);
    EXPECT_EQ(registry.names(), (std::vector<std::string>{"fake"}));
    // Left out import errors read as none.
    core::Registry other;
    load_erps("Larkspan", package(shippedBackend("odoo")), std::nullopt, &other);
    EXPECT_EQ(other.names(), (std::vector<std::string>{"odoo"}));
}

TEST(ErpRequirements, BackendLackingWhatTheCoreCallsIsRefused) {
    core::BackendClass inheritsSave = shippedBackend("odoo");
    inheritsSave.overrides.erase("save");
    core::Registry registry;
    std::string text = refusal([&] { load_erps("Larkspan", package(inheritsSave), std::nullopt, &registry); });
    EXPECT_NE(text.find("Larkspan requires the interface 'client', which lacks save"), std::string::npos) << text;

    core::BackendClass noArchive = shippedBackend("odoo");
    noArchive.operations.erase("archiveBomId");
    noArchive.operations.erase("postNote");
    noArchive.operations.insert("archive_bom");
    core::Registry second;
    text = refusal([&] { load_erps("Larkspan", package(noArchive), std::nullopt, &second); });
    EXPECT_NE(text.find("requires the interface 'main_db_call_shim', which lacks postNote, archiveBomId"),
              std::string::npos)
        << text;
    EXPECT_TRUE(second.names().empty());
}

}  // namespace
}  // namespace kestro_plm_core::erp_requirements
