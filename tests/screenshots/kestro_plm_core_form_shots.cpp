// The form connector's windows against the test server with the plm module's forms: the product
// form (edit, read only, new), the workflow form and the activities list. Each window is caught
// as the connector runs it and rendered into a picture.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QTableWidget>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "kestro_erp_odoo/backend.h"
#include "kestro_plm_core/cad/application_info.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"
#include "odoo_shot_server.h"
#include "screenshot_registry.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/rpc_test_server.h"
#include "tabulo/theme/apply.h"
#include "vuvidevur/core/registry.h"

namespace {

namespace koi = kestro_plm_core::odoo_interface;
using common::Value;

using FormShotServer = screenshots::OdooShotServer;

// The server and its logged-in connector are made on the first call and shared by the form shots
// after that, so seeding and login happen once. If the login throws, the static stays unmade and
// the next shot tries again.
FormShotServer& formShotServer() {
    static FormShotServer server("kestro_plm_core/form_connector_seed.json", "form-shots");
    return server;
}

// The first window the connector runs while `body` runs, as a picture.
QWidget* formShotOf(const std::function<void(koi::OdooInterfaceConnector&)>& body,
                    const std::function<void(QDialog&)>& prepare = {}) {
    auto& shots = formShotServer();
    tabulo::theme::apply(nullptr, true);
    QPixmap picture;
    // The runner takes the place of the connector's own way of running a dialog. It holds
    // references to `picture` and `prepare`, so it has to be taken out again before this function
    // returns.
    koi::setConnectorDialogRunner([&picture, &prepare](QDialog& dialog) {
        // A body may open further windows; those are answered without being shown, and the first
        // picture stays.
        if (picture.isNull()) {
            dialog.show();
            // Layout, polish and queued updates are done by the event loop, which nothing else
            // runs here. Without these passes the grab could catch a half laid out window.
            for (int i = 0; i < 5; ++i) QApplication::processEvents();
            if (prepare) prepare(dialog);
            QApplication::processEvents();
            picture = dialog.grab();
            dialog.hide();
        }
        // The dialog answers as if cancelled.
        return int(QDialog::Rejected);
    });
    // The runner is cleared on both ways out, since a later shot would otherwise call a lambda
    // whose captured locals are gone.
    try {
        body(*shots.connector);
    } catch (...) {
        koi::setConnectorDialogRunner({});
        throw;
    }
    koi::setConnectorDialogRunner({});
    if (picture.isNull()) throw std::runtime_error("the connector showed no window");
    // The dialog belongs to the connector's call, so the picture travels in a label of its own,
    // which the caller owns.
    auto* label = new QLabel;
    label->setPixmap(picture);
    label->resize(picture.size());
    return label;
}

}  // namespace

LARK_SCREENSHOT("core_connector_product_form") {
    return formShotOf([](koi::OdooInterfaceConnector& connector) {
        connector._showEditFormYesCancel(Value{{"engineering_code", "BR-1"}, {"engineering_revision", 0}});
    });
}

LARK_SCREENSHOT("core_connector_product_form_read_only") {
    return formShotOf([](koi::OdooInterfaceConnector& connector) {
        connector._showEditFormYesCancel(Value{{"engineering_code", "PL-9"}, {"engineering_revision", 0}});
    });
}

LARK_SCREENSHOT("core_connector_product_form_new") {
    return formShotOf([](koi::OdooInterfaceConnector& connector) {
        connector._showEditFormYesCancel(Value{{"engineering_code", ""}, {"name", "New bracket"}}, "",
                                         koi::PRODUCT_FORM_VIEW, "", Value::array(), true);
    });
}

LARK_SCREENSHOT("core_connector_activities") {
    return formShotOf(
        [](koi::OdooInterfaceConnector& connector) {
            connector.activitiesView(connector.getActivitiesDefDict(), "Opened Activities", &connector);
        },
        [](QDialog& dialog) {
            // This runs once the dialog is shown, and one more event pass follows it, so the
            // selection is in the picture. A dialog without a table is left as it is.
            if (auto* table = dialog.findChild<QTableWidget*>()) table->selectRow(0);
        });
}

LARK_SCREENSHOT("core_connector_workflow") {
    return formShotOf([](koi::OdooInterfaceConnector& connector) {
        connector.workflowWindow(Value::array({31}), Value::array({21}), "Workflow - BR-1 rev 0");
    });
}
