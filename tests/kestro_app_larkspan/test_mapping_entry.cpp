// The Mapping entry and the detection of installed and running CADs, against the simulated
// Inventor and the in-memory ERP; and the left-click save through the real application against
// the simulated Inventor and the Odoo-protocol test server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include <QAction>
#include <QDialog>
#include <QProgressDialog>

#include <map>
#include <optional>

#include "app_support.h"
#include "python/time_bound.h"
#include "kestro_app_larkspan/application/mapping_editor.h"
#include "kestro_app_larkspan/application/tray_app.h"
#include "kestro_erp_odoo/backend.h"
#include "kestro_app_larkspan/save_form/larkspan_save_dialog.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/relation_model_object.h"
#include "kestro_plm_core/model_object/structure.h"
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"
#include "kestro_plm_core/cad/configuration.h"
#include "live_support.h"
#include "tabulo/utils_odoo_conn/login_file.h"

using namespace app_testing;
namespace lk = kestro_app_larkspan;

namespace {

// The simulated Inventor running the cell fixture, the in-memory ERP behind the application.
class MappingEntry : public live_testing::LiveTest {
protected:
    TestLarkspan& loggedIn(const Value& options) {
        auto& larkspan = makeApp(options);
        fake->connect(vuvidevur::core::Credentials{"memory", "anna", "", "prod"});
        return larkspan;
    }
};

// Inventor runs with no file open.
class MappingNoFile : public MappingEntry {
protected:
    std::string fixture() const override { return "idle.json"; }
};

}  // namespace

TEST_F(MappingEntry, AvailabilityReasonsInTheirOrder) {
    auto& larkspan = makeApp(Value{{"settings_writer", false}});
    EXPECT_EQ(larkspan.installed_cads(), std::vector<std::string>{"inventor"});
    EXPECT_EQ(larkspan.running_cads(), std::vector<std::string>{"inventor"});
    EXPECT_EQ(larkspan.mapping_unavailable(), lk::MAPPING_NO_LOGIN_MESSAGE);
    fake->connect(vuvidevur::core::Credentials{"memory", "anna", "", "prod"});
    EXPECT_EQ(larkspan.mapping_unavailable(), lk::MAPPING_NOT_ADMIN_MESSAGE);
    auto& writer = loggedIn(Value{{"settings_writer", true}});
    EXPECT_EQ(writer.mapping_unavailable(), "");
    runtime_->unregisterClass("Inventor.Application");
    EXPECT_EQ(writer.mapping_unavailable(),
              "No CAD Larkspan works with (Inventor, Solidedge, Solidworks) is installed on this computer.");
    EXPECT_EQ(writer.cad_state("inventor"), lk::CAD_NOT_INSTALLED);
    EXPECT_EQ(writer.cad_state("catia"), "") << "a CAD without a ProgID";
}

TEST_F(MappingEntry, CadStateAndPropertyNamesOfTheActiveFile) {
    auto& larkspan = loggedIn(Value{{"settings_writer", true}});
    EXPECT_EQ(larkspan.cad_state("inventor"), "");
    EXPECT_EQ(larkspan._cadIntegration->integrationName(), "inventor") << "asking connects the CAD";
    EXPECT_EQ(kestro_plm_core::cad::GLOBAL_CONFIGURATION().activeCadName, "inventor");
    EXPECT_EQ(larkspan._odoo_interface_connector->context.value("fennixSorvane", false), true);
    const auto names = larkspan.read_cad_property_names("inventor");
    // Every standard member of the file's property sets (an Inventor document always has them),
    // under its prefixed name.
    EXPECT_EQ(names.size(), 26u);
    for (const char* name : {"PropertiesForDesignTrackingPropertiesEnum.kPartNumberDesignTrackingProperties",
                             "PropertiesForDesignTrackingPropertiesEnum.kStockNumberDesignTrackingProperties",
                             "PropertiesForSummaryInformationEnum.kTitleSummaryInformation"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    EXPECT_EQ(larkspan.mapping_cad(), "inventor");
}

TEST_F(MappingEntry, SavingWritesTheSettingsAndSaysWhichFunctionsDoNotCompile) {
    auto& larkspan = loggedIn(Value{{"settings_writer", true}});
    const Value good{{"version", 1}, {"mapping", {{"inventor", Value::array()}}}};
    larkspan.save_mapping(good);
    EXPECT_EQ(fake->custom_settings("larkspan_settings"), good);
    const Value broken{{"version", 1},
                       {"events", {{"before_cad_read", "def before_cad_read(:\n pass"},
                                   {"after_cad_read", "x = ("}}}};
    try {
        larkspan.save_mapping(broken);
        FAIL() << "no error";
    } catch (const lk::MappingSavedWithIssues& error) {
        // Of the kind the dialog shows as written (not "Not saved: Saved, but: ...").
        const std::string text = error.what();
        EXPECT_EQ(text.rfind("Saved, but: ", 0), 0u) << text;
        EXPECT_NE(text.find("; "), std::string::npos) << "both functions are named: " << text;
    }
    EXPECT_EQ(fake->custom_settings("larkspan_settings"), broken) << "the settings stay written";

    // A function whose top-level statements never end is stopped at the bound: the Save ends,
    // saying which, named once.
    const auto bound = python::codeTimeBound();
    python::setCodeTimeBound(std::chrono::milliseconds(100));
    const Value looping{{"version", 1}, {"events", {{"after_save", "while True:\n    pass\ndef after_save(c):\n    pass\n"}}}};
    const auto started = std::chrono::steady_clock::now();
    try {
        larkspan.save_mapping(looping);
        ADD_FAILURE() << "no error";
    } catch (const lk::MappingSavedWithIssues& error) {
        EXPECT_STREQ(error.what(),
                     "Saved, but: event after_save: its top-level statements did not end within 0.1 s and were stopped");
    }
    python::setCodeTimeBound(bound);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(fake->custom_settings("larkspan_settings"), looping);
}

// Two administrators at once, the tray's and another's: the Mapping opens on what the server
// holds, the other's save included; its Save over a change the other made while it was open
// stops with words and writes nothing, and once opened again it saves over what the server holds.
TEST_F(MappingEntry, TheMappingOpensOnTheServersSettingsAndStopsOverAnotherAdministratorsSave) {
    tabulo::utils_odoo_conn::writeToFile("plm", "admin", "admin", "127.0.0.1", server().port(), "http", "jsonrpc");
    kestro_plm_core::odoo_interface::setTrayIconFactory({});
    lk::PlmTrayIcon tray(lk::larkspanClass());
    auto& a = tray.client();
    a._odoo_interface_connector->loginFromStorage();
    ASSERT_TRUE(a.is_odoo_logged());
    vuvidevur::core::BackendOptions options;
    auto b = kestro_erp_odoo::OdooBackend::backend_class().factory(options);
    b->connect(vuvidevur::core::Credentials{"127.0.0.1:" + std::to_string(server().port()), "admin", "admin", "plm"});
    const auto settingsWith = [](const char* field) {
        // As the server keeps it: its keys sorted.
        return Value{{"mapping", {{"inventor", Value::array({{{"cad", "Part Number"}, {"erp_field", field}}})}}},
                     {"version", 1}};
    };
    const auto opened = [&] {
        std::optional<lk::MappingDialogArgs> made;
        lk::setMappingDialogFactory([&](lk::MappingDialogArgs args, QWidget*) -> std::unique_ptr<lk::MappingEditor> {
            made = std::move(args);
            return nullptr;
        });
        a.mapping_dialog("inventor");
        lk::setMappingDialogFactory({});
        return *made;
    };
    a.save_mapping(settingsWith("barcode"));
    b->write_custom_settings("larkspan_settings", settingsWith("description"));
    lk::MappingDialogArgs dialog = opened();
    EXPECT_EQ(dialog.settings, settingsWith("description")) << "the dialog shows the other's save";

    b->write_custom_settings("larkspan_settings", settingsWith("weight"));
    try {
        dialog.save(settingsWith("volume"));
        ADD_FAILURE() << "saved over the other's change";
    } catch (const std::exception& error) {
        const std::string text = error.what();
        EXPECT_EQ(text.rfind("The settings larkspan_settings.json of the company were saved by ", 0), 0u) << text;
        EXPECT_NE(text.find("Close the Mapping and open it again: it then shows what they hold."), std::string::npos)
            << text;
    }
    EXPECT_EQ(b->custom_settings("larkspan_settings"), settingsWith("weight")) << "their change is kept";
    // What the tray read meanwhile (a CAD asked for its state reads the settings) changes nothing.
    a.cad_state("inventor");
    EXPECT_THROW(dialog.save(settingsWith("volume")), std::exception);
    dialog = opened();
    EXPECT_EQ(dialog.settings, settingsWith("weight"));
    dialog.save(settingsWith("volume"));
    EXPECT_EQ(b->custom_settings("larkspan_settings"), settingsWith("volume"));
    // A second save of the same dialog is checked against what the first wrote.
    dialog.save(settingsWith("name"));
    EXPECT_EQ(b->custom_settings("larkspan_settings"), settingsWith("name"));
}

TEST_F(MappingNoFile, OpeningWithoutAFileOpenWarnsAndBuildsNothing) {
    auto& larkspan = loggedIn(Value{{"settings_writer", true}});
    int built = 0;
    lk::setMappingDialogFactory([&](lk::MappingDialogArgs, QWidget*) -> std::unique_ptr<lk::MappingEditor> {
        ++built;
        return nullptr;
    });
    EXPECT_EQ(larkspan.cad_state("inventor"), lk::CAD_NO_FILE);
    EXPECT_FALSE(larkspan.open_mapping());
    lk::setMappingDialogFactory({});
    EXPECT_EQ(built, 0);
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].header, "Mapping");
    EXPECT_EQ(prompts->shown[0].message, lk::MAPPING_NO_FILE_MESSAGE);
}

TEST_F(MappingEntry, LeftClickSavesThroughTheRealApplicationAgainstTheServer) {
    tabulo::utils_odoo_conn::writeToFile("plm", "admin", "admin", "127.0.0.1", server().port(), "http", "jsonrpc");
    kestro_plm_core::odoo_interface::setTrayIconFactory({});
    kestro_app_larkspan::PlmTrayIcon tray(kestro_app_larkspan::larkspanClass());
    tray.processEvents = [] {};
    std::vector<std::string> steps;
    tray.picker = [&](const auto&, kestrova::progress::ProgressReporter*) {
        steps.push_back(tray._busy ? tray._busy->labelText().toStdString() : "<no busy window>");
        return std::string("inventor");
    };
    // The save form opens over the structure read; the user presses Upload, then closes it.
    std::vector<std::string> formRows;
    kestro_plm_core::odoo_interface::setConnectorDialogRunner([&](QDialog& dialog) {
        auto* form = dynamic_cast<lk::LarkspanSaveDialog*>(&dialog);
        EXPECT_NE(form, nullptr) << "the product's save form";
        if (!form) return int(QDialog::Rejected);
        EXPECT_EQ(tray._busy, nullptr) << "the busy window closed before the form";
        for (auto* relation : form->structure()->productRelations())
            formRows.push_back(relation->innerFileNode()->fileName());
        form->upload_doc_action->trigger();
        return int(QDialog::Accepted);
    });
    tray.tray_icon_clicked(QSystemTrayIcon::Trigger);
    kestro_plm_core::odoo_interface::setConnectorDialogRunner({});
    EXPECT_EQ(steps, std::vector<std::string>{"Connecting to the Odoo server..."});
    EXPECT_TRUE(prompts->shown.empty()) << (prompts->shown.empty() ? "" : prompts->shown[0].message);
    EXPECT_TRUE(tray.client().is_odoo_logged());
    EXPECT_EQ(tray.client()._cadIntegration->integrationName(), "inventor");
    EXPECT_EQ(tray._busy, nullptr);
    ASSERT_EQ(formRows.size(), 3u);
    // The Upload wrote the three products, the cell's bill of materials and its two lines.
    std::map<std::string, Value> products;
    for (const auto& product : server().records("product.product"))
        products[product.value("default_code", Value("")).get<std::string>()] = product;
    for (const char* code : {"CELL-100", "PIN-7", "PLATE-3"}) {
        ASSERT_TRUE(products.count(code)) << code << " " << server().records("product.product").dump();
        EXPECT_TRUE(products[code]["product_tmpl_id"].is_number()) << "each product has its template";
    }
    const Value boms = server().records("mrp.bom");
    ASSERT_EQ(boms.size(), 1u) << boms.dump();
    EXPECT_EQ(boms[0]["product_id"], products["CELL-100"]["id"]);
    std::vector<Value> lineProducts;
    for (const auto& line : server().records("mrp.bom.line")) {
        EXPECT_EQ(line["bom_id"], boms[0]["id"]);
        lineProducts.push_back(line["product_id"]);
    }
    EXPECT_EQ(lineProducts, (std::vector<Value>{products["PIN-7"]["id"], products["PLATE-3"]["id"]}));
    // The structure was read: the busy window showed its step before the form's turn.
    bool flagged = false;
    for (const auto& request : server().requests())
        if (request.dump().find("fennixSorvane") != std::string::npos) flagged = true;
    EXPECT_TRUE(flagged) << "the product's flag travels with the ERP calls after the activation";
}
