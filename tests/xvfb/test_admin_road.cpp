// A PLM administrator's first hour on the README's own server, then a designer's: the
// administrator links two CAD properties to other fields in the Mapping dialog, writes a to-ERP
// function and an event, and saves for the company; a designer on a fresh profile logs in,
// saves the generated assembly, and the server holds the codes and names the CAD's template
// gives beside the links' and the functions' values; then the administrator changes the mapping
// while the designer's form is open, and the designer's next Upload uses it, saying so; functions
// a user who may not write the settings wrote into them are not run, and the tray says who.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/value.h"
#include "kestro_app_larkspan/application/application.h"
#include "kestro_app_larkspan/application/tray_app.h"
#include "kestro_app_larkspan/mapping_dialog/cad_property_list.h"
#include "kestro_app_larkspan/mapping_dialog/mapping_dialog.h"
#include "kestro_app_larkspan/mapping_dialog/python_editor.h"
#include "kestro_app_larkspan/save_form/larkspan_save_dialog.h"
#include "kestro_erp_odoo/backend.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/support.h"
#include "tabulo/rpc_test_server.h"
#include "tabulo/utils_odoo_conn/login_file.h"
#include "tray_case.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using common::Value;
using kestro_app_larkspan::LarkspanSaveDialog;
using kestro_app_larkspan::MappingDialog;
using xvfb::childOnScreen;
using xvfb::closeMessages;
using xvfb::drive;
using xvfb::lookedUp;
using xvfb::shownWindow;

// The generated assembly's distinct parts.
constexpr int ROAD_PARTS = 6;
const char* const INVENTOR_TRACKING = "PropertiesForDesignTrackingPropertiesEnum.k";

// Another user's desktop on the same machine: a home, data, settings and temporary folder of
// its own, in force while it lives.
class OtherUsersProfile {
public:
    OtherUsersProfile() {
        for (const char* sub : {"home", "data", "config", "tmp"}) fs::create_directories(dir_.path() / sub);
        env_.push_back(std::make_unique<kestro_plm_core::testing::ScopedEnv>("HOME", (dir_.path() / "home").string()));
        env_.push_back(
            std::make_unique<kestro_plm_core::testing::ScopedEnv>("XDG_DATA_HOME", (dir_.path() / "data").string()));
        env_.push_back(
            std::make_unique<kestro_plm_core::testing::ScopedEnv>("XDG_CONFIG_HOME", (dir_.path() / "config").string()));
        env_.push_back(std::make_unique<kestro_plm_core::testing::ScopedEnv>("TMPDIR", (dir_.path() / "tmp").string()));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString((dir_.path() / "config").string()));
        kestro_plm_core::cad::GLOBAL_CONFIGURATION().set_user_data_dir((dir_.path() / "data" / "Larkspan").string());
    }

private:
    kestro_plm_core::testing::TempDir dir_;
    std::vector<std::unique_ptr<kestro_plm_core::testing::ScopedEnv>> env_;
};

class AdminRoad : public xvfb::TrayCase {
protected:
    // The product of that code as Odoo holds it; null when none.
    Value productOf(const std::string& code) const {
        for (const auto& row : world_->server().records("product.product"))
            if (row.value("default_code", Value(false)) == Value(code)) return row;
        return nullptr;
    }
    // The words of the tray's balloons shown now (Qt's own balloon where no notification service runs).
    static std::vector<std::string> balloons() {
        std::vector<std::string> words;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (QByteArray(window->metaObject()->className()) == "QBalloonTip" && window->isVisible()) {
                std::string said;
                for (auto* label : window->findChildren<QLabel*>()) said += label->text().toStdString() + " ";
                words.push_back(said);
            }
        return words;
    }
    void shoot(const std::string& what) { xvfb::saveScreen(pictures(), "xvfb_admin_road_" + what); }
    // Links the CAD property to the ERP field as an administrator does: the property chosen in the
    // list, the field in the table, then a real click on "Set the CAD property".
    static void link(MappingDialog& dialog, const std::string& property, const std::string& field) {
        const auto items = dialog.cad_list->findItems(QString::fromStdString(property), Qt::MatchExactly);
        ASSERT_FALSE(items.isEmpty()) << property;
        dialog.cad_list->setCurrentItem(items.front());
        dialog._selectField(field);
        ASSERT_GT(dialog.link_table->rowCount(), 0) << field;
        dialog.link_table->selectRow(0);
        QPushButton* set = nullptr;
        for (auto* button : dialog.findChildren<QPushButton*>())
            if (button->text() == "Set the CAD property") set = button;
        ASSERT_TRUE(set);
        xvfb::clickAt(childOnScreen(set).center());
    }
};

TEST_F(AdminRoad, TheCompanysMappingReachesEveryTrayAndItsChangeTheNextUpload) {
    // The README's server, no mapping set up; the administrator's login stored by an earlier session.
    world_ = std::make_unique<xvfb::TrayWorld>(std::vector<std::string>{"inventor"}, true, ROAD_PARTS, false);
    const std::string stock = std::string(INVENTOR_TRACKING) + "StockNumberDesignTrackingProperties";
    const std::string part = std::string(INVENTOR_TRACKING) + "PartNumberDesignTrackingProperties";
    const QRect icon = startTray();
    ASSERT_FALSE(icon.isEmpty()) << "the icon never sat in the tray";

    // 1. The administrator's Mapping, from the tray's Options menu.
    std::vector<std::string> messages;
    int stage = 0, ticks = 0;
    QAction* mapping = nullptr;
    for (QAction* action : tray_->option_actions)
        if (action->text() == "Mapping...") mapping = action;
    ASSERT_TRUE(mapping);
    std::vector<std::string> saidAfterSave;
    const auto admin = [&]() -> bool {
        if (stage != 4 && closeMessages(messages)) return false;
        auto* dialog = shownWindow<MappingDialog>();
        switch (stage) {
            case 0:
                // Logged in (the stored login, as the menu's Login takes it), the menu shows the
                // entry enabled.
                tray_->client()._odoo_interface_connector->loginFromStorage();
                Q_EMIT tray_->options_menu->aboutToShow();
                if (!mapping->isEnabled()) {
                    messages.push_back("Mapping... disabled: " + mapping->toolTip().toStdString());
                    return true;
                }
                QTimer::singleShot(0, mapping, [mapping] { mapping->trigger(); });
                stage = 1;
                break;
            case 1:  // the dialog on the screen: two properties linked to other fields
                if (!dialog || dialog->cad_list->count() == 0 || ++ticks < 3) break;
                link(*dialog, stock, "barcode");
                stage = 2;
                break;
            case 2:
                if (!dialog->fieldLink("barcode", "")) break;
                link(*dialog, part, "description_picking");
                stage = 3;
                break;
            case 3:  // a function of the link, then an event, then Save
                if (!dialog->fieldLink("description_picking", "")) break;
                dialog->to_erp_editor->setPlainText(
                    "def description_picking(orig_cad_value):\n    return 'Pick ' + orig_cad_value\n");
                ticks = 0;
                stage = 30;
                break;
            case 30:
                if (++ticks < 3) break;
                shoot("mapping_dialog");
                dialog->tabs->setCurrentIndex(1);
                dialog->event_list->setCurrentRow(2);  // before_product_write
                dialog->event_editor->setPlainText(
                    "def before_product_write(context):\n    context['values']['description_sale'] = 'Made by the event'\n");
                ticks = 0;
                stage = 31;
                break;
            case 31:
                if (++ticks < 3) break;
                shoot("mapping_dialog_event");
                xvfb::clickAt(childOnScreen(dialog->save_button).center());
                ticks = 0;
                stage = 4;
                break;
            case 4:  // saved: the dialog closed, the tray says so
                if (dialog) {
                    if (!dialog->error_label->text().isEmpty()) {
                        messages.push_back("Mapping: " + dialog->error_label->text().toStdString());
                        dialog->reject();
                    }
                    break;
                }
                saidAfterSave = balloons();
                if (saidAfterSave.empty() && ++ticks < 30) break;
                shoot("mapping_saved");
                return true;
        }
        return false;
    };
    ASSERT_TRUE(drive(admin, 40s)) << "stopped at stage " << stage << ": " << ::testing::PrintToString(messages);
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    ASSERT_FALSE(saidAfterSave.empty()) << "no word that the mapping was saved";
    EXPECT_NE(saidAfterSave.front().find("Mapping saved"), std::string::npos) << saidAfterSave.front();

    // 2. A designer on a fresh profile: the login dialog, the save form, its Upload.
    tray_.reset();
    OtherUsersProfile designer;
    const QRect designersIcon = startTray();
    ASSERT_FALSE(designersIcon.isEmpty());
    // The administrator's tray ran in this process and put the company's mapping in force: the
    // designer's reads it for itself, as on another computer.
    kestro_plm_core::cad::GLOBAL_CONFIGURATION().setServerMapping(nullptr);
    stage = 0;
    ticks = 0;
    QString firstOutcome, secondOutcome;
    std::string notRun;
    int shownFor = 0;
    xvfb::LoginByHand login(world_->port(), "designer", "designer");
    LarkspanSaveDialog* form = nullptr;
    const auto road = [&]() -> bool {
        if (closeMessages(messages)) return false;
        switch (stage) {
            case 0:
                if (login.step()) stage = 2;
                break;
            case 2:
                if ((form = shownWindow<LarkspanSaveDialog>()) && lookedUp(form)) {
                    xvfb::pressKeys("ctrl+u");
                    stage = 3;
                }
                break;
            case 3:
                if (xvfb::uploadSettled(form, ticks, firstOutcome)) {
                    shoot("designer_upload");
                    // 3. Meanwhile the administrator changes the mapping: an event after the save.
                    vuvidevur::core::BackendOptions options;
                    auto other = kestro_erp_odoo::OdooBackend::backend_class().factory(options);
                    other->connect(vuvidevur::core::Credentials{"127.0.0.1:" + std::to_string(world_->port()), "admin",
                                                                "admin", "plm"});
                    Value settings = other->custom_settings("larkspan_settings");
                    settings["events"]["after_save"] =
                        "def after_save(context):\n"
                        "    ids = erp.native('product.product', 'search', [['default_code', '=', 'TOP-" +
                        std::to_string(ROAD_PARTS) +
                        "']])\n"
                        "    erp.native('product.product', 'write', ids, {'description': 'Second mapping'})\n";
                    other->write_custom_settings("larkspan_settings", settings);
                    xvfb::pressKeys("ctrl+u");
                    ticks = 0;
                    stage = 4;
                }
                break;
            case 4: {
                if (!xvfb::uploadSettled(form, ticks, secondOutcome, firstOutcome)) break;
                shoot("designer_second_upload");
                // 4. A user who may not write the company's settings writes functions into them:
                // the designer's next Upload runs none of them, and the tray says so, and who.
                vuvidevur::core::BackendOptions options;
                auto bob = kestro_erp_odoo::OdooBackend::backend_class().factory(options);
                bob->connect(
                    vuvidevur::core::Credentials{"127.0.0.1:" + std::to_string(world_->port()), "bob", "bob", "plm"});
                Value settings = bob->custom_settings("larkspan_settings");
                settings["events"]["after_save"] = "def after_save(context):\n    pass\n";
                bob->write_custom_settings("larkspan_settings", settings);
                xvfb::pressKeys("ctrl+u");
                ticks = 0;
                stage = 5;
                break;
            }
            case 5:
                for (const auto& said : balloons())
                    if (said.find("Mapping functions not run") != std::string::npos) notRun = said;
                if (notRun.empty() && ++ticks < 100) break;
                // The balloon, shown, is drawn on the screen a moment later: its picture waits.
                if (!notRun.empty() && ++shownFor < 5) break;
                shoot("designer_functions_not_run");
                form->done(QDialog::Rejected);
                stage = 6;
                break;
            case 6:
                return !tray_->_save_in_progress;
        }
        return false;
    };
    ASSERT_TRUE(drive(afterClick(designersIcon, road), 60s))
        << "stopped at stage " << stage << ": " << ::testing::PrintToString(messages);

    // The designer's Upload: the codes and the names the CAD's template reads, beside the links'
    // and the function's and the event's values.
    EXPECT_TRUE(firstOutcome.startsWith("Upload done")) << firstOutcome.toStdString() << " "
                                                        << ::testing::PrintToString(messages);
    for (int p = 0; p < ROAD_PARTS; ++p) {
        char code[16];
        std::snprintf(code, sizeof code, "PART-%04d", p);
        const Value product = productOf(code);
        ASSERT_TRUE(product.is_object()) << code << " is not in Odoo";
        EXPECT_EQ(product.value("name", Value()), "Part " + std::to_string(p)) << code;
        EXPECT_EQ(product.value("barcode", Value()), "Part " + std::to_string(p)) << code;
        EXPECT_EQ(product.value("description_picking", Value()), std::string("Pick ") + code) << code;
        EXPECT_EQ(product.value("description_sale", Value()), "Made by the event") << code;
    }
    // The next Upload read the administrator's change and says so.
    EXPECT_NE(secondOutcome.toStdString().find(
                  "The company's mapping in Odoo changed since this form was read (saved by 'admin'): this Upload used it."),
              std::string::npos)
        << secondOutcome.toStdString();
    EXPECT_EQ(productOf("TOP-" + std::to_string(ROAD_PARTS)).value("description", Value()), "Second mapping");
    EXPECT_NE(notRun.find("they were last written by 'bob', who may not write the company settings."), std::string::npos)
        << (notRun.empty() ? "no balloon said the functions were not run" : notRun);
}

}  // namespace
