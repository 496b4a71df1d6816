// The customer settings module in the user data folder and the hooks of its layer.
#include <gtest/gtest.h>

#include <fstream>

#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/custom_hooks.h"
#include "kestro_plm_core/client_options.h"
#include "support.h"

namespace kestro_plm_core::cad {
namespace {

namespace fs = std::filesystem;
using common::Value;

class CustomerSettingsTest : public testing::BoundConfiguration {
protected:
    void SetUp() override {
        BoundConfiguration::SetUp();
        config.setCadExtention(std::make_shared<FixedLayer>(), "inventor");
    }
    // Puts a fixture in place as the customer module, readable and writable by its owner only.
    void install(const std::string& fixture) {
        fs::path target = temp.path() / "fennix_custom_settings.py";
        fs::copy_file(fs::path(LARKSPAN_FIXTURES_DIR) / "kestro_plm_core" / "custom_settings" / fixture, target,
                      fs::copy_options::overwrite_existing);
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    }
    bool hasProduct(const std::string& cad) { return config._configT()->product_attributes().contains(cad); }
};

TEST_F(CustomerSettingsTest, LayerOfTheModuleIsLaidLastAndFollowsEdits) {
    install("layer_v1.py");
    config.load_local_settings("inventor");
    EXPECT_EQ(config.getProductCadPropNameFromOdoo("default_code"), "Customer Code");
    EXPECT_EQ(config.getProductPropValTypeFromOdoo("Customer Code"), ValueType::text());
    EXPECT_EQ(config._configT()->odoo_product_name(), "description");
    // Its forced options reach the option precedence.
    for (const auto& [key, option] : client_options::resolve("inventor", config)) {
        if (key == "autoLogin") {
            EXPECT_EQ(option, (client_options::ResolvedOption{false, true}));
        }
    }

    install("layer_v2.py");
    config.load_local_settings("inventor");
    EXPECT_FALSE(hasProduct("Customer Code"));
    EXPECT_TRUE(config.PRODUCT()->CAD_READONLY.at("Customer Code v2"));
}

// What a save reads of the CAD: the properties the lookup tables name, while nothing else can
// look at the others; a customer module, or a function of the mapping's events, can.
TEST_F(CustomerSettingsTest, ASaveReadsThePropertiesItsTablesNameWhileNothingElseLooks) {
    config.load_local_settings("inventor");
    const auto needs = config.savePropertyNeeds();
    ASSERT_TRUE(needs);
    for (const auto* tables : std::initializer_list<const LookupTables*>{config.PRODUCT().get(), config.DOCUMENT().get(),
                                                                          config.RELATION().get()})
        for (const auto& [name, field] : tables->CAD_ODOO) EXPECT_TRUE(needs->count(name)) << name;

    config.setServerMapping(std::make_shared<ServerMapping>(
        Value{{"events", {{"after_cad_read", "def after_cad_read(context):\n    return context"}}}}, nullptr,
        FunctionTrust::trusted()));
    EXPECT_FALSE(config.savePropertyNeeds()) << "the event is handed the structure";
    config.setServerMapping(nullptr);
    EXPECT_TRUE(config.savePropertyNeeds());

    install("layer_v1.py");
    config.load_local_settings("inventor");
    EXPECT_FALSE(config.savePropertyNeeds()) << "the customer's module may look at any property";
}

TEST_F(CustomerSettingsTest, FailedLoadsAreLoggedAndKeepThePreviousLayer) {
    testing::LogCapture log;
    config.load_local_settings("inventor");  // no module yet
    EXPECT_EQ(log.matching("ERROR:Unable to import custom settings ").size(), 1u);
    // The failure's own text, without the Python type name before it.
    EXPECT_EQ(log.matching("ERROR:Unable to import custom settings No module named 'fennix_custom_settings'").size(),
              1u)
        << log.lines().back();

    install("layer_v1.py");
    config.load_local_settings("inventor");
    ASSERT_TRUE(hasProduct("Customer Code"));
    // A broken module keeps the layer of the same integration.
    install("layer_broken.py");
    config.load_local_settings("inventor");
    EXPECT_EQ(log.matching("Unable to import custom settings ").size(), 2u);
    EXPECT_TRUE(hasProduct("Customer Code"));

    // Another integration's failed load does not keep inventor's layer.
    install("layer_v1.py");
    config.load_local_settings("solidedge");  // no member for it
    EXPECT_EQ(log.matching("Unable to import custom settings ").size(), 3u);
    EXPECT_FALSE(hasProduct("Customer Code"));
    config.load_local_settings("inventor");
    ASSERT_TRUE(hasProduct("Customer Code"));
    config.load_local_settings("solidworks");  // the member answers None
    EXPECT_EQ(log.matching("WARNING:Unable to set template config solidworks ").size(), 1u);
    EXPECT_FALSE(hasProduct("Customer Code"));
}

TEST_F(CustomerSettingsTest, ModuleOthersCanWriteIsNotRun) {
    install("layer_v1.py");
    fs::permissions(temp.path() / "fennix_custom_settings.py", fs::perms::others_write, fs::perm_options::add);
    testing::LogCapture log;
    config.load_local_settings("inventor");
    EXPECT_FALSE(hasProduct("Customer Code"));
    EXPECT_EQ(log.matching("Unable to import custom settings ").size(), 1u);

    // The same for a folder others can write.
    install("layer_v1.py");
    fs::permissions(temp.path(), fs::perms::others_all | fs::perms::group_all, fs::perm_options::add);
    config.load_local_settings("inventor");
    EXPECT_FALSE(hasProduct("Customer Code"));
    EXPECT_EQ(log.matching("Unable to import custom settings ").size(), 2u);
}

TEST_F(CustomerSettingsTest, HooksAreFoundAndCalledByName) {
    EXPECT_FALSE(customHook("hookAfterContainer", config));
    testing::LogCapture log;
    EXPECT_EQ(callHook("hookAfterContainer", {"tree"}, Value::object(), config), nullptr);
    EXPECT_TRUE(log.matching("Calling the custom hook").empty());

    install("layer_v1.py");
    config.load_local_settings("inventor");
    EXPECT_TRUE(customHook("hookAfterContainer", config));
    EXPECT_FALSE(customHook("hookRenameFlags", config));
    EXPECT_EQ(callHook("hookAfterContainer", {"tree"}, {{"suffix", "!"}}, config), "seen tree!");
    EXPECT_EQ(log.matching("DEBUG:Calling the custom hook hookAfterContainer").size(), 1u);
    // A member that is no function is found, and calling it fails into the caller.
    EXPECT_TRUE(customHook("notCallable", config));
    EXPECT_ANY_THROW(callHook("notCallable", {}, Value::object(), config));
}

}  // namespace
}  // namespace kestro_plm_core::cad
