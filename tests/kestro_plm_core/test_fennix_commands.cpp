// The command table, its resolution to bitmap paths, and the preview placeholder.
#include <gtest/gtest.h>

#include <fstream>

#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/fennix_commands.h"
#include "kestrova/filesystem/folders.h"
#include "support.h"

namespace kestro_plm_core::fennix_commands {
namespace {

using common::Value;
namespace fs = std::filesystem;

class LogoApplication : public testing::TestApplication {
public:
    std::string _logo_image() const override { return logo; }
    std::string logo = "fennix-logo.PNG";
};

class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::registerOdooFields();
        config.setApplication(&app);
        // The images folder is looked up first in the machine-wide data folder.
        fs::create_directories(temp.path() / "share");
        data.emplace("XDG_DATA_DIRS", (temp.path() / "share").string());
        icons = fs::path(kestrova::filesystem::getApplicationDataDir(app.applicationName(), app.author())) / "src" /
                "images" / "icons";
        fs::create_directories(icons);
    }
    void touch(const std::string& name) { std::ofstream(icons / name) << "png"; }

    testing::TempDir temp;
    std::optional<testing::ScopedEnv> data;
    LogoApplication app;
    cad::Configuration config;
    fs::path icons;
};

TEST_F(CommandsTest, ResolvedSetHasBitmapsInsteadOfIcons) {
    EXPECT_EQ(fs::path(images_directory(config)), icons.parent_path());
    Value set = commands(config);
    const Value& entries = set["commands"];
    std::vector<std::string> keys;
    for (const auto& [key, entry] : entries.items()) {
        keys.push_back(key);
        EXPECT_FALSE(entry.contains("icon")) << key;
        EXPECT_TRUE(entry.contains("img_16") && entry.contains("img_24") && entry.contains("img_32")) << key;
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"About", "Login", "CheckInRecursive", "CheckOutRecursive", "Workflow",
                                              "Save", "EditParts", "Search", "SearchImport", "OpenRelatedDocs", "Clone",
                                              "NewRevision", "Activities", "Options"}));
    EXPECT_EQ(entries["Save"]["img_16"], (icons / "SAVE_16.bmp").string());
    EXPECT_EQ(entries["Save"]["img_32"], (icons / "SAVE_32.bmp").string());
    EXPECT_EQ(set["icon_path"], icons.string());
    EXPECT_EQ(set["ribbon"], COMMAND_SET()["ribbon"]);
    EXPECT_EQ(set["ribbon"]["pannels"]["Other"]["Additions"], (Value{"Options", "Activities"}));
    EXPECT_FALSE(entries["Workflow"].contains("dirty_document"));
    EXPECT_EQ(command("open_releted_docs")["labels"], "Open related Documents");
    // The table itself is untouched.
    EXPECT_TRUE(COMMAND_SET()["commands"]["Save"].contains("icon"));
    EXPECT_FALSE(COMMAND_SET().contains("icon_path"));
}

TEST_F(CommandsTest, EmptyAndBrokenSets) {
    Value empty = {{"commands", Value::object()}, {"ribbon", Value::object()}};
    Value answer = resolved(empty, config);
    EXPECT_TRUE(answer["commands"].empty());
    EXPECT_EQ(answer["icon_path"], icons.string());
    Value broken = {{"commands", {{"X", {{"labels", "X"}}}}}};
    EXPECT_THROW(resolved(broken, config), std::out_of_range);
}

TEST_F(CommandsTest, PlaceholderPrefersTheApplicationsPreviewThenItsLogo) {
    EXPECT_EQ(preview_placeholder(config), "");
    touch("fennix-logo.PNG");
    EXPECT_EQ(preview_placeholder(config), (icons / "fennix-logo.PNG").string());
    touch("Larkspan_preview.png");
    EXPECT_EQ(preview_placeholder(config), (icons / "Larkspan_preview.png").string());
    fs::remove(icons / "Larkspan_preview.png");
    app.logo = "";
    EXPECT_EQ(preview_placeholder(config), "");
}

}  // namespace
}  // namespace kestro_plm_core::fennix_commands
