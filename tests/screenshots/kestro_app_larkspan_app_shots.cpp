// The tray's menu, its busy window and the About box of the application.
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QProgressDialog>

#include "kestro_app_larkspan/application/application.h"
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"
#include "kestro_app_larkspan/application/tray_app.h"
#include "kestro_plm_core/client/kestro_plm_core.h"
#include "screenshot_registry.h"

namespace {

// One tray for the shots, kept for the life of the program (its menu belongs to it).
kestro_app_larkspan::PlmTrayIcon& appShotTray() {
    kestro_app_larkspan::load_application_packages();
    static auto* tray = new kestro_app_larkspan::PlmTrayIcon(kestro_app_larkspan::larkspanClass());
    return *tray;
}

// A menu copied from the tray's, open on its Options submenu, so both show in one picture.
QWidget* appShotMenu(QMenu* source) {
    auto* menu = new QMenu();
    menu->setToolTipsVisible(true);
    for (QAction* action : source->actions()) menu->addAction(action);
    menu->adjustSize();
    return menu;
}

}  // namespace

LARK_SCREENSHOT("kestro_app_larkspan_tray_menu") { return appShotMenu(appShotTray().menu()); }

LARK_SCREENSHOT("kestro_app_larkspan_tray_options") { return appShotMenu(appShotTray().options_menu); }

LARK_SCREENSHOT("kestro_app_larkspan_busy_window") {
    auto& tray = appShotTray();
    tray.processEvents = [] {};
    QProgressDialog* busy = tray.showBusy(QStringLiteral("Looking for inventor..."));
    busy->setMaximum(12);
    busy->setValue(5);
    busy->setLabelText(QStringLiteral("Reading part7.ipt (5 of 12)"));
    busy->adjustSize();
    return busy;
}

LARK_SCREENSHOT("kestro_app_larkspan_about") {
    auto& client = appShotTray().client();
    // The About command's own box, taken while it is up.
    QPixmap taken;
    kestro_plm_core::odoo_interface::setConnectorDialogRunner([&taken](QDialog& box) {
        box.adjustSize();
        taken = box.grab();
        return 0;
    });
    client.About();
    kestro_plm_core::odoo_interface::setConnectorDialogRunner({});
    auto* picture = new QLabel();
    picture->setPixmap(taken);
    picture->adjustSize();
    return picture;
}
