// The application class: what the product names, its templates laid over the mapping, its
// command set, the COM cache folder, and the connector's context and button choice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QDialog>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app_support.h"
#include "kestro_app_larkspan/application/build_info.h"
#include "kestro_app_larkspan/application/cad_templates.h"
#include "kestro_app_larkspan/application/com_cache.h"
#include "kestro_app_larkspan/application/configuration.h"
#include "kestro_app_larkspan/application/window_icon.h"
#include "kestro_cad_inventor/tessarix/inventor_integration.h"
#include "kestro_cad_solidedge/tessarix/solidedge_integration.h"
#include "kestro_cad_solidworks/tessarix/constant.h"
#include "kestro_cad_solidworks/tessarix/solidworks_integration.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/configuration_template.h"
#include "kestro_plm_core/fennix_commands.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"
#include "kestrova/filesystem/folders.h"
#include "tabulo/rpc/connection.h"
#include "tessarix/utils.h"
#include "vuvidevur/core/errors.h"
#include "vuvidevur/core/registry.h"

using namespace app_testing;
namespace cad = kestro_plm_core::cad;
namespace fs = std::filesystem;

namespace {

class ApplicationClassTest : public AppTest {};

std::vector<std::string> keysOf(const cad::AttributeDict& dict) {
    std::vector<std::string> out;
    for (const auto& [key, entry] : dict) out.push_back(key);
    return out;
}

std::string fieldOf(const cad::AttributeDict& dict, const std::string& property) {
    for (const auto& [key, entry] : dict)
        if (key == property) return entry->odoo.value_or("<none>");
    return "<absent>";
}

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The placeholder preview the product ships.
std::string shippedPreview() {
    return bytesOf(fs::path(LARKSPAN_SOURCE_DIR) / "src" / "images" / "icons" / "Larkspan_preview.png");
}

}  // namespace

TEST_F(ApplicationClassTest, ApplicationLayerAloneMapsTheTwoProductEntries) {
    makeApp();
    auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
    EXPECT_TRUE(tpl->document_attributes().empty());
    EXPECT_EQ(keysOf(tpl->product_attributes()),
              (std::vector<std::string>{"odoo_product_default_code", "odoo_product_name"}));
    EXPECT_EQ(fieldOf(tpl->product_attributes(), "odoo_product_default_code"), tpl->odoo_product_default_code());
    EXPECT_EQ(tpl->odoo_product_code(), "default_code");
    EXPECT_EQ(tpl->odoo_product_mandatory(), (std::vector<std::string>{"name", "default_code"}));
    EXPECT_EQ(tpl->product_search_fields(), (std::vector<std::string>{"default_code"}));
    EXPECT_EQ(keysOf(tpl->relation_attributes()), (std::vector<std::string>{"RELQTY", "EXCLUDE", "link_kind"}));
}

TEST_F(ApplicationClassTest, CadTemplateReplacesThePreviousCadLayer) {
    makeApp();
    auto& configuration = cad::GLOBAL_CONFIGURATION();
    const auto& templates = kestro_app_larkspan::TEMPLATE_AVAILABLE_EXTENTION();
    struct Case {
        std::string cad;
        std::vector<std::pair<std::string, std::string>> products;
        std::vector<std::string> gone;
        std::string revision;  // the CAD property of the file's revision
    };
    const std::vector<Case> cases{
        {"inventor",
         {{"Part Number", "default_code"}, {"Stock Number", "name"}, {"Description", "description"}},
         {},
         "Revision Number"},
        {"solidedge", {{"Title", "name"}, {"Subject", "default_code"}}, {"Part Number", "Stock Number"}, "Revision Number"},
        {"solidworks", {{"default_code", "default_code"}, {"product_name", "name"}}, {"Title", "Subject"}, "Revision"},
    };
    for (const auto& c : cases) {
        configuration.setCadExtention(templates.at(c.cad), c.cad);
        auto tpl = configuration._configT();
        for (const auto& [property, field] : c.products) EXPECT_EQ(fieldOf(tpl->product_attributes(), property), field) << c.cad;
        for (const auto& property : c.gone) EXPECT_EQ(fieldOf(tpl->product_attributes(), property), "<absent>") << c.cad;
        // The application's entries under other names stay beside the CAD's.
        EXPECT_NE(fieldOf(tpl->product_attributes(), "odoo_product_name"), "<absent>") << c.cad;
        EXPECT_EQ(fieldOf(tpl->document_attributes(), "DOCNAME"), "name") << c.cad;
        // The file's revision is its document's (and its product's where the company links none):
        // the property New Revision writes.
        EXPECT_EQ(fieldOf(tpl->document_attributes(), c.revision), "document_revision") << c.cad;
        EXPECT_EQ(tpl->erp_prop_name("document", **tpl->document_attributes().find(c.revision)),
                  tpl->odoo_document_revision())
            << c.cad;
        EXPECT_EQ((*tpl->document_attributes().find(c.revision))->value_type, cad::ValueType::revision()) << c.cad;
        EXPECT_EQ(fieldOf(tpl->product_attributes(), c.revision), "<absent>") << c.cad;
        const auto* qty = tpl->relation_attributes().find("RELQTY");
        ASSERT_TRUE(qty) << c.cad;
        EXPECT_EQ((*qty)->odoo, "product_qty");
        EXPECT_EQ((*qty)->value_type, cad::ValueType::real());
        EXPECT_EQ(configuration.activeCadName, c.cad);
    }
}

TEST_F(ApplicationClassTest, SolidworksHandsTheSameDictionariesInventorNewOnes) {
    kestro_app_larkspan::SolidworksTemplate solidworks;
    EXPECT_EQ(keysOf(*solidworks.attributes(cad::DictKind::Product)), keysOf(solidworks._product_attributes));
    kestro_app_larkspan::InventorTemplate inventor;
    auto first = inventor.attributes(cad::DictKind::Document);
    auto second = inventor.attributes(cad::DictKind::Document);
    EXPECT_NE(&*first, &*second);
    EXPECT_EQ(keysOf(*first), (std::vector<std::string>{"DOCNAME", "Revision Number"}));
}

TEST_F(ApplicationClassTest, WhatTheProductNames) {
    auto& larkspan = makeApp();
    const auto& table = larkspan.supported_integrations();
    ASSERT_EQ(table.size(), 3u);
    std::vector<std::string> order;
    for (const auto& [name, entry] : table) order.push_back(name);
    EXPECT_EQ(order, (std::vector<std::string>{"solidedge", "solidworks", "inventor"})) << "the picker's order";
    EXPECT_EQ(table.at("solidworks").progId, "SldWorks.Application");
    EXPECT_EQ(table.at("inventor").icon, "INV.gif");
    EXPECT_EQ(table.at("solidedge").progId, "SolidEdge.Application");
    EXPECT_EQ(larkspan.applicationVersion(), kestro_app_larkspan::build_info::VERSION);
    EXPECT_EQ(larkspan.author(), "Kestrova");
    EXPECT_EQ(*larkspan.server_settings_name(), "larkspan_settings");
    EXPECT_EQ(larkspan.cad_labels(), (std::vector<std::pair<std::string, std::string>>{
                                          {"inventor", "Inventor"}, {"solidedge", "Solidedge"}, {"solidworks", "Solidworks"}}));
    const auto actions = larkspan.option_actions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].label, "Mapping...");
    EXPECT_TRUE(actions[0].unavailable);
}

// The revision the test program was built from, as git names it; empty outside a checkout.
std::string checkoutRevision() {
    const std::string command = "git -C '" + std::string(LARKSPAN_SOURCE_DIR) + "' rev-parse --short=8 HEAD 2>/dev/null";
    std::string revision;
    if (FILE* out = popen(command.c_str(), "r")) {
        char line[64] = {};
        if (fgets(line, sizeof line, out)) revision = line;
        pclose(out);
    }
    while (!revision.empty() && std::isspace(static_cast<unsigned char>(revision.back()))) revision.pop_back();
    return revision;
}

TEST_F(ApplicationClassTest, AboutShowsTheEnginesBuildAndVersionNamesTheRevisionBuilt) {
    auto& larkspan = makeApp();
    // The application keeps the engine's build: the About box says "Build 0".
    EXPECT_EQ(larkspan.build(), "0");
    EXPECT_NE(larkspan.aboutText().find("<p>Build  <b>0</b></p>"), std::string::npos) << larkspan.aboutText();
    // The build record names the revision for "larkspan --version".
    const std::string revision = checkoutRevision();
    if (revision.empty()) {
        EXPECT_EQ(kestro_app_larkspan::build_info::build(), "0") << "no checkout, no build record";
    } else {
        EXPECT_EQ(kestro_app_larkspan::build_info::COMMIT, revision);
        EXPECT_NE(kestro_app_larkspan::build_info::build().find(revision), std::string::npos);
        EXPECT_EQ(kestro_app_larkspan::build_info::build().rfind(kestro_app_larkspan::build_info::BUILD_NUMBER, 0), 0u)
            << "the number first";
    }
    struct Case {
        const char *number, *commit, *date, *shown;
    };
    for (const Case& c : {Case{"412", "ff5f81a2", "2026-12-17 08:43:01", "412 (ff5f81a2, 2026-12-17 08:43:01)"},
                          Case{"412", "ff5f81a2", "", "412 (ff5f81a2)"}, Case{"", "", "", "0"}})
        EXPECT_EQ(kestro_app_larkspan::build_info::build(c.number, c.commit, c.date), c.shown) << c.number << c.date;
}

// The folders beside the program where the add-ins look for their command pictures: Solid
// Edge's "icons" and SolidWorks' "Icons Trans", each in its package folder there.
std::vector<fs::path> addInIconFolders() {
    const fs::path program = fs::path(LARKSPAN_EXECUTABLE).parent_path();
    return {program / "kestro_cad_solidedge" / "icons", program / "kestro_cad_solidworks" / "Icons Trans"};
}

// Every picture the program names is shipped and reads as a picture: the tray and window icon,
// the logo, the menu's, the upload's and the picker's pictures, each command's bitmaps at their
// sizes, the save form's state pictures, the view library's activity pictures and the add-ins'
// command pictures.
TEST_F(ApplicationClassTest, EveryPictureTheProgramNamesIsShipped) {
    // No images folder of the site's own: the shipped one is found.
    env.push_back(std::make_unique<ScopedEnv>("XDG_DATA_DIRS", (home->path() / "site").string()));
    auto& larkspan = makeApp();
    auto& configuration = cad::GLOBAL_CONFIGURATION();
    const fs::path images = kestro_plm_core::fennix_commands::images_directory(configuration);
    const fs::path icons = images / "icons";
    std::vector<std::pair<fs::path, QSize>> named{
        {icons / (larkspan.applicationName() + "_tray.png"), {}},
        {icons / configuration.logo_image(), {}},
        {images / configuration.banner_image(), {}},
        {images / "options.png", {}},
        {images / "dialog-icon.jpg", {}},
        {images / "update-cad.png", {}},
        {icons / "cloud-upload.png", {}}};
    for (const auto& [name, entry] : larkspan.supported_integrations()) named.push_back({icons / entry.icon, {}});
    const Value commands = kestro_plm_core::fennix_commands::commands(configuration);
    for (const auto& [key, command] : commands["commands"].items())
        for (int size : {16, 24, 32})
            named.push_back({command["img_" + std::to_string(size)].get<std::string>(), QSize(size, size)});
    for (const char* state : {"available.png", "linked.png", "cloud.png", "local_attachment.png", "server_attachment.png",
                              "unavailble_attachment.png", "configurations.png"})
        named.push_back({images / state, {}});
    // The view library's, where the program installs the library beside itself.
    const fs::path library = fs::path(LARKSPAN_EXECUTABLE).parent_path() / "Tabulo" / "images";
    for (const char* activity : {"mail.png", "phone.png", "meeting.png", "todo.png"})
        named.push_back({library / activity, {}});
    // The Solid Edge and SolidWorks add-ins' command pictures, each command's by its key.
    for (const fs::path& addIn : addInIconFolders())
        for (const auto& [key, command] : commands["commands"].items())
            for (int size : {16, 24, 32})
                named.push_back({addIn / (key + "_" + std::to_string(size) + ".BMP"), QSize(size, size)});
    for (const auto& [path, size] : named) {
        QImageReader reader(QString::fromStdString(path.string()));
        const QImage picture = reader.read();
        EXPECT_FALSE(picture.isNull()) << path << ": " << reader.errorString().toStdString();
        if (size.isValid()) {
            EXPECT_EQ(picture.size(), size) << path;
        }
        if (path.extension() == ".bmp" || path.extension() == ".BMP") {
            EXPECT_TRUE(picture.hasAlphaChannel()) << path << " keeps its transparency";
        }
    }
}

// The Inventor add-in places its commands only where its package beside the program has an icons
// folder: without one the ribbon was never made in an installed program.
// So does the Solid Edge add-in, from the layer folder of its own package.
TEST_F(ApplicationClassTest, TheInventorAddInFindsItsIconsFolderBesideTheProgram) {
    const fs::path package = fs::path(LARKSPAN_EXECUTABLE).parent_path() / "kestro_cad_inventor";
    const Value found = kestro_cad_inventor::iconsPathFrom(package / "tessarix");
    ASSERT_TRUE(found.is_string()) << found.dump();
    EXPECT_TRUE(fs::equivalent(found.get<std::string>(), package / "icons"));
    const fs::path solidEdge = fs::path(LARKSPAN_EXECUTABLE).parent_path() / "kestro_cad_solidedge";
    const Value solidEdgeFound = tessarix::utils::addinIconsPath((solidEdge / "tessarix").string());
    ASSERT_TRUE(solidEdgeFound.is_string()) << solidEdgeFound.dump();
    EXPECT_TRUE(fs::equivalent(solidEdgeFound.get<std::string>(), solidEdge / "icons"));
}

// Each add-in joins its toolbar strips from the command pictures shipped where it looks for them:
// place n of a strip shows the n-th command's own icon on the strip's ground, at every size.
TEST_F(ApplicationClassTest, AddInStripsAreJoinedFromTheCommandPictures) {
    makeApp();
    const Value commands = kestro_plm_core::fennix_commands::commands(cad::GLOBAL_CONFIGURATION())["commands"];
    // The methods list an add-in's host hands over: one entry per command, named by its key.
    Value methods = Value::array();
    for (const auto& [key, command] : commands.items())
        methods.push_back({{"Method", key}, {"Name", key}, {"DocumentRequired", 0}, {"DocumentType", 1}});
    kestro_cad_solidedge::SolidEdgeIntegration solidEdge;
    kestro_cad_solidworks::SolidWorksIntegration solidWorks;
    // The SolidWorks add-in finds its folder from its package folder beside the program.
    const std::string moduleBefore = kestro_cad_solidworks::SolidWorksIntegration::iconsModuleFolder();
    kestro_cad_solidworks::SolidWorksIntegration::iconsModuleFolder() =
        (addInIconFolders()[1].parent_path() / "tessarix").string();
    const auto solidWorksFolder = solidWorks._getIconsPath();
    kestro_cad_solidworks::SolidWorksIntegration::iconsModuleFolder() = moduleBefore;
    ASSERT_TRUE(solidWorksFolder);
    EXPECT_TRUE(fs::equivalent(*solidWorksFolder, addInIconFolders()[1]));

    struct Case {
        const char* addIn;
        fs::path shipped;
        QColor ground;
        std::function<std::vector<std::string>(const std::string&)> join;
    };
    const std::vector<Case> cases{
        {"solidedge", addInIconFolders()[0], Qt::white,
         [&](const std::string& folder) {
             std::vector<std::string> strips;
             for (const auto& path : solidEdge._getBitmaps(methods, folder)) strips.push_back(path.get<std::string>());
             return strips;
         }},
        {"solidworks", *solidWorksFolder, QColor(0xC0, 0xC0, 0xC0),
         [&](const std::string& folder) {
             return solidWorks._getBitmaps(methods, folder, kestro_cad_solidworks::constant::swDocTemplateTypePART);
         }}};
    for (const Case& c : cases) {
        // The strips are written into the folder: join in a copy of its command pictures (not of
        // strips an earlier run of the program left there, which a join would take as they are).
        const fs::path folder = home->path() / c.addIn;
        fs::create_directories(folder);
        for (const auto& entry : fs::directory_iterator(c.shipped))
            if (entry.path().filename().string().rfind("JOINED_BITMAP", 0) != 0) fs::copy(entry.path(), folder / entry.path().filename());
        const std::vector<std::string> strips = c.join(folder.string());
        ASSERT_EQ(strips.size(), 3u) << c.addIn;
        const int sides[] = {16, 24, 32};
        for (std::size_t s = 0; s < 3; ++s) {
            const int side = sides[s];
            const QImage strip = QImage(QString::fromStdString(strips[s])).convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(strip.size(), QSize(side * static_cast<int>(commands.size()), side)) << strips[s];
            QImage blank(side, side, QImage::Format_RGB32);
            blank.fill(c.ground);
            int n = 0;
            for (const auto& [key, command] : commands.items()) {
                QImage expected = blank.copy();
                {
                    QPainter painter(&expected);
                    painter.drawImage(0, 0, QImage(QString::fromStdString(command["img_" + std::to_string(side)].get<std::string>())));
                }
                const QImage place = strip.copy(n * side, 0, side, side);
                EXPECT_NE(expected, blank) << key << " " << side << ": the command's icon is drawn";
                EXPECT_EQ(place, expected) << c.addIn << " " << key << " " << side << ": place " << n;
                ++n;
            }
        }
    }
}

TEST_F(ApplicationClassTest, CommandSetHasFourCommandsResolvedToBitmaps) {
    auto& larkspan = makeApp();
    const Value set = larkspan.command_set();
    std::vector<std::string> names;
    for (const auto& [name, entry] : set["commands"].items()) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"About", "Login", "Save", "Options"}));
    EXPECT_EQ(set["ribbon"]["order"], Value::array({"General", "Save", "Other"}));
    EXPECT_EQ(set["ribbon"]["pannels"]["Save"]["Save in DB"], Value::array({"Save"}));
    for (const auto& [name, entry] : set["commands"].items()) {
        EXPECT_FALSE(entry.contains("icon")) << name;
        for (const char* key : {"img_16", "img_24", "img_32"}) EXPECT_TRUE(entry.contains(key)) << name << key;
    }
    EXPECT_NE(set["commands"]["Save"]["img_32"].get<std::string>().find("SAVE_32.bmp"), std::string::npos);
    EXPECT_TRUE(kestro_app_larkspan::COMMAND_SET_LARKSPAN()["commands"]["Save"].contains("icon"));
}

TEST_F(ApplicationClassTest, ComCacheFolderUnderLocalAppDataElseHome) {
    using kestro_app_larkspan::own_cache_folder;
    using kestro_app_larkspan::use_own_makepy_cache;
    const std::map<std::string, std::string> withBase{{"LOCALAPPDATA", "C:\\Users\\ada\\AppData\\Local"}};
    EXPECT_EQ(own_cache_folder(withBase), "C:\\Users\\ada\\AppData\\Local\\Kestrova\\Larkspan\\gen_py\\3.12");
    const std::string home = (this->home->path() / "home").string();
    EXPECT_EQ(own_cache_folder(std::map<std::string, std::string>{{"LOCALAPPDATA", ""}}),
              home + "\\Kestrova\\Larkspan\\gen_py\\3.12");
    EXPECT_EQ(use_own_makepy_cache(withBase, "linux"), std::nullopt);
    const std::string base = (this->home->path() / "local").string();
    const auto made = use_own_makepy_cache(std::map<std::string, std::string>{{"LOCALAPPDATA", base}}, "win32");
    ASSERT_TRUE(made);
    EXPECT_TRUE(fs::is_directory(fs::path(base) / "Kestrova" / "Larkspan" / "gen_py" / "3.12"));
    // Made again: nothing changes and the folder is answered all the same.
    EXPECT_EQ(use_own_makepy_cache(std::map<std::string, std::string>{{"LOCALAPPDATA", base}}, "win32"), made);
}

TEST_F(ApplicationClassTest, ConnectorContextAndStoredLoginName) {
    auto& larkspan = makeApp();
    auto& own = connector();
    EXPECT_EQ(own.context, (Value{{"fennix-Sorvane", true}}));
    const Value sent = own.rpc_connector().contextUser();
    EXPECT_EQ(sent.value("fennix-Sorvane", Value(false)), true) << sent.dump();
    EXPECT_FALSE(sent.contains("fennix")) << "the core's own flag is not the product's";
    EXPECT_EQ(own.app_name, "Tabulo");
    EXPECT_EQ(own.translator, nullptr);
    EXPECT_NE(own.loginStorageFile().find(".Tabulo_trayUserLogin"), std::string::npos);
    ASSERT_TRUE(own.settings_obj);
    EXPECT_NE(own.settings_obj->fileName().toStdString().find("Larkspan-Settings.cfg"), std::string::npos);
    kestro_app_larkspan::LarkspanInterfaceConnector flagged(nullptr, Value{{"fennixSorvane", true}});
    EXPECT_EQ(flagged.context, (Value{{"fennixSorvane", true}}));
    EXPECT_FALSE(flagged.rpc_connector().contextUser().contains("fennix-Sorvane"));
    // Activating a CAD merges the tray's flag into every later call, keeping the product's.
    flagged.mergeContext(Value{{"lang", "it_IT"}});
    EXPECT_EQ(flagged.rpc_connector().contextUser().value("fennixSorvane", Value(false)), true);
    EXPECT_EQ(flagged.rpc_connector().contextUser().value("lang", Value("")), "it_IT");
    (void)larkspan;
}

TEST_F(ApplicationClassTest, ButtonChoiceAnswersThePressedButtonsRet) {
    using kestro_plm_core::client::ChoiceButton;
    makeApp();
    const std::vector<ChoiceButton> buttons{{"a", "Product", "", "product"}, {"b", "Document", "", "document"},
                                            {"c", "Both", "/nowhere/missing.png", "both"}};
    std::vector<QPushButton*> shown;
    kestro_plm_core::odoo_interface::setConnectorDialogRunner([&shown](QDialog& dialog) {
        for (auto* button : dialog.findChildren<QPushButton*>()) shown.push_back(button);
        EXPECT_EQ(shown.size(), 3u);
        EXPECT_EQ(shown[0]->text(), "Product");
        EXPECT_EQ(shown[2]->text(), "") << "a button with an icon path shows no text";
        for (auto* button : shown) EXPECT_EQ(button->size(), QSize(100, 100));
        shown[1]->click();
        return dialog.result();
    });
    EXPECT_EQ(connector().showButtonChoice(buttons), "document");
    kestro_plm_core::odoo_interface::setConnectorDialogRunner([](QDialog& dialog) {
        dialog.reject();
        return dialog.result();
    });
    EXPECT_EQ(connector().showButtonChoice(buttons), "") << "closed without a button";
    kestro_plm_core::odoo_interface::setConnectorDialogRunner({});
}

// The packages are tried SolidWorks first, then Solid Edge, then Inventor; the one ERP backend
// registers through the ERP requirements alone.
TEST_F(ApplicationClassTest, CadPackagesLoadInTheirOrderAndTheErpIsRegistered) {
    const auto& packages = kestro_app_larkspan::load_application_packages();
    std::vector<std::string> tried;
    for (const auto& [name, package] : packages.CAD_PACKAGES) tried.push_back(name);
    for (const auto& [name, error] : packages.CAD_PACKAGE_ERRORS) tried.push_back(name);
    EXPECT_EQ(tried, (std::vector<std::string>{"solidworks", "solidedge", "inventor"}));
    EXPECT_EQ(packages.ERP_MODULES, (std::vector<std::string>{"odoo"}));
    const auto names = vuvidevur::core::REGISTRY().names();
    EXPECT_NE(std::find(names.begin(), names.end(), "odoo"), names.end());
}

TEST_F(ApplicationClassTest, AFileWithoutAPreviewGetsTheShippedPlaceholder) {
    makeApp();
    LogCapture log(common::logging::WARNING);
    const fs::path preview = home->path() / "bolt.ipt.png";
    EXPECT_EQ(kestro_plm_core::model_object::FileModelObject::_previewPlaceholder(preview.string()), preview.string());
    const std::string shipped = shippedPreview();
    ASSERT_FALSE(shipped.empty());
    EXPECT_EQ(bytesOf(preview), shipped);
    EXPECT_TRUE(log.matching("placeholder").empty()) << log.matching("placeholder").front();
}

// An Upload writes every part's placeholder preview from bytes it read once and sends one
// Base64 of them: each file and the text sent must still be the shipped picture's.
TEST_F(ApplicationClassTest, PlaceholderPreviewsOfOneUploadCarryTheShippedBytes) {
    makeApp();
    namespace mo = kestro_plm_core::model_object;
    const std::string shipped = shippedPreview();
    ASSERT_FALSE(shipped.empty());
    const std::string shippedBase64 = QByteArray::fromStdString(shipped).toBase64().toStdString();
    const fs::path first = home->path() / "bolt.ipt.png", second = home->path() / "nut.ipt.png";
    std::ofstream(second) << "an earlier run's picture";
    {
        const mo::OnePreviewBatch upload;
        EXPECT_FALSE(mo::placeholderCopyBase64(first.string())) << "nothing written yet";
        for (const fs::path& preview : {first, second}) {
            EXPECT_EQ(mo::FileModelObject::_previewPlaceholder(preview.string()), preview.string());
            EXPECT_TRUE(mo::previewOnDisk(preview.string())) << preview;
            EXPECT_EQ(mo::placeholderCopyBase64(preview.string()).value_or(""), shippedBase64) << preview;
        }
        EXPECT_EQ(bytesOf(second), shipped) << "what stood there is replaced at once";
        EXPECT_FALSE(mo::placeholderCopyBase64((home->path() / "other.png").string()));
    }
    for (const fs::path& preview : {first, second}) EXPECT_EQ(bytesOf(preview), shipped) << preview;
    EXPECT_FALSE(mo::placeholderCopyBase64(first.string())) << "forgotten when the Upload ends";
}

// The copies of one Upload are written while it goes on: each is on disk once it ends, and one
// that could not be written is said then and is no longer its node's preview.
TEST_F(ApplicationClassTest, PlaceholderCopiesOfOneUploadAreOnDiskWhenItEnds) {
    makeApp();
    namespace mo = kestro_plm_core::model_object;
    const std::string shipped = shippedPreview();
    ASSERT_FALSE(shipped.empty());
    mo::setThumbnailExtractor([](const std::string&, const std::string&) { throw std::runtime_error("no picture"); });
    constexpr int kParts = 60, kUnwritable = 17;
    std::vector<std::unique_ptr<mo::FileModelObject>> nodes;
    LogCapture log(common::logging::ERROR);
    {
        const mo::OnePreviewBatch upload;
        for (int i = 0; i < kParts; ++i) {
            auto& node = *nodes.emplace_back(std::make_unique<mo::FileModelObject>());
            node._fileName = (home->path() / ("part" + std::to_string(i) + ".ipt")).string();
            // No folder "gone": nothing can be written there.
            const fs::path base = (i == kUnwritable ? home->path() / "gone" : home->path()) / ("part" + std::to_string(i));
            EXPECT_EQ(node.extractImage(base.string()), base.string() + ".png");
        }
        // Asked again, a node whose copy is on its way keeps it.
        EXPECT_TRUE(mo::previewOnDisk(nodes[3]->_imagePath));
        nodes[3]->extractImage((home->path() / "part3").string());
        EXPECT_EQ(bytesOf(nodes[3]->_imagePath), shipped);
    }
    mo::setThumbnailExtractor(nullptr);
    for (int i = 0; i < kParts; ++i) {
        if (i == kUnwritable)
            EXPECT_EQ(nodes[i]->_imagePath, "");
        else
            EXPECT_EQ(bytesOf(nodes[i]->_imagePath), shipped) << i;
    }
    const auto said = log.matching("No placeholder preview either: ");
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("gone"), std::string::npos) << said[0];
}

TEST_F(ApplicationClassTest, ApplicationIconIsLookedForAgainUntilFoundThenKept) {
    makeApp();
    // An images folder of the site's own that holds no picture yet comes before the shipped one.
    env.push_back(std::make_unique<ScopedEnv>("XDG_DATA_DIRS", (home->path() / "site").string()));
    fs::create_directories(fs::path(kestrova::filesystem::getApplicationDataDir("Larkspan", "Kestrova")) / "src" / "images");
    kestro_app_larkspan::forget_application_icon();
    LogCapture log(common::logging::WARNING);
    EXPECT_FALSE(kestro_app_larkspan::application_icon());
    EXPECT_FALSE(kestro_app_larkspan::application_icon());
    EXPECT_EQ(log.matching("No icon of the application in ").size(), 2u) << "each ask looks again and says so";
    const std::string images = kestro_plm_core::fennix_commands::images_directory(cad::GLOBAL_CONFIGURATION());
    const fs::path icons = fs::path(images) / "icons";
    std::error_code ec;
    if (!fs::create_directories(icons, ec) && !fs::is_directory(icons)) {
        GTEST_SKIP() << "no writable images folder";
    }
    QPixmap logo(16, 16);
    logo.fill(Qt::red);
    const fs::path logoFile = icons / "fennix-logo.PNG";
    const bool madeLogo = !fs::exists(logoFile);
    if (madeLogo) {
        ASSERT_TRUE(logo.save(QString::fromStdString(logoFile.string()), "PNG"));
    }
    const auto found = kestro_app_larkspan::application_icon();
    ASSERT_TRUE(found);
    if (madeLogo) fs::remove(logoFile);
    EXPECT_TRUE(kestro_app_larkspan::application_icon()) << "kept once found, even after the file went";
    kestro_app_larkspan::forget_application_icon();
}

// The windows a command shows take the application's icon while the command runs: titled
// windows and dialogs only, also over an icon of their own, and through nested scopes that
// share one filter until the outermost ends, an error included.
TEST_F(ApplicationClassTest, WindowsShownDuringACommandTakeTheApplicationIcon) {
    namespace odoo = kestro_plm_core::odoo_interface;
    makeApp();
    kestro_app_larkspan::forget_application_icon();
    const auto icon = kestro_app_larkspan::application_icon();
    ASSERT_TRUE(icon) << "the product ships its tray icon";
    // The Qt application's own icon plays no part: in a CAD's process it is not ours.
    const QIcon before = QApplication::windowIcon();
    QApplication::setWindowIcon(QIcon());
    QPixmap red(16, 16);
    red.fill(Qt::red);
    const QIcon own(red);
    struct Shown {
        std::unique_ptr<QWidget> widget;
        bool takesIcon;
    };
    auto showAll = [&](std::vector<Shown>& windows) {
        for (auto& shown : windows) {
            shown.widget->setWindowIcon(own);
            shown.widget->setWindowTitle("titled");
            shown.widget->show();
        }
        for (auto& shown : windows)
            EXPECT_EQ(shown.widget->windowIcon().cacheKey() == icon->cacheKey(), shown.takesIcon)
                << shown.widget->metaObject()->className() << " " << static_cast<int>(shown.widget->windowType());
    };
    auto windowsOf = [](bool inside) {
        std::vector<Shown> windows;
        windows.push_back({std::make_unique<QDialog>(), inside});
        windows.push_back({std::make_unique<QWidget>(), inside});
        windows.push_back({std::make_unique<QWidget>(nullptr, Qt::Tool), false});
        windows.push_back({std::make_unique<QWidget>(nullptr, Qt::ToolTip), false});
        return windows;
    };
    {
        const auto outer = odoo::windows_of_a_command();
        {
            const auto inner = odoo::windows_of_a_command();
        }
        auto windows = windowsOf(true);
        showAll(windows);  // the inner scope's end left the filter in place
        QWidget parent;
        parent.show();
        auto* child = new QWidget(&parent);
        child->setWindowIcon(own);
        child->show();
        EXPECT_EQ(child->windowIcon().cacheKey(), own.cacheKey()) << "a child widget is no window";
    }
    auto after = windowsOf(false);
    showAll(after);
    // A wrapped command answers what it answers; one that fails removes the filter all the same.
    EXPECT_EQ(odoo::withApplicationIcon([](int a, int b) { return a + b; })(2, 3), 5);
    EXPECT_THROW(odoo::withApplicationIcon([] { throw std::runtime_error("command failed"); })(), std::runtime_error);
    auto afterError = windowsOf(false);
    showAll(afterError);
    QApplication::setWindowIcon(before);
}
