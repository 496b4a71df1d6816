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
#include "screenshot_registry.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/rpc_test_server.h"
#include "tabulo/theme/apply.h"
#include "vuvidevur/core/registry.h"

namespace {

namespace koi = kestro_plm_core::odoo_interface;
using common::Value;

class FormShotApplication : public kestro_plm_core::cad::ApplicationInfo {
public:
    std::string applicationName() const override { return "LarkspanShots"; }
    std::optional<std::string> erp() const override { return "odoo"; }
};

// The test server with the plm forms seed and a connector logged in to it, for the program's life.
struct FormShotServer {
    FormShotServer()
        : server(std::string(LARKSPAN_FIXTURES_DIR) + "/kestro_plm_core/form_connector_seed.json"),
          folder(std::filesystem::temp_directory_path() / ("larkspan-form-shots-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(folder / "pws");
        // The field names of the mapping come from the process-wide registry's Odoo.
        vuvidevur::core::REGISTRY().register_backend(kestro_erp_odoo::OdooBackend::backend_class());
        auto& configuration = kestro_plm_core::cad::GLOBAL_CONFIGURATION();
        configuration.setApplication(&application);
        configuration.set_user_data_dir(folder.string());
        configuration.setPwsPath((folder / "pws").string());
        connector = std::make_unique<koi::OdooInterfaceConnector>(nullptr);
        if (!connector->loginWithUser("admin", "admin", "plm", "127.0.0.1", server.port(), "http", "jsonrpc"))
            throw std::runtime_error("no login to the test server");
    }
    ~FormShotServer() {
        connector.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    tabulo::rpc::testing::RpcTestServer server;
    std::filesystem::path folder;
    FormShotApplication application;
    std::unique_ptr<koi::OdooInterfaceConnector> connector;
};

FormShotServer& formShotServer() {
    static FormShotServer server;
    return server;
}

// The first window the connector runs while `body` runs, as a picture.
QWidget* formShotOf(const std::function<void(koi::OdooInterfaceConnector&)>& body,
                    const std::function<void(QDialog&)>& prepare = {}) {
    auto& shots = formShotServer();
    tabulo::theme::apply(nullptr, true);
    QPixmap picture;
    koi::setConnectorDialogRunner([&picture, &prepare](QDialog& dialog) {
        if (picture.isNull()) {
            dialog.show();
            for (int i = 0; i < 5; ++i) QApplication::processEvents();
            if (prepare) prepare(dialog);
            QApplication::processEvents();
            picture = dialog.grab();
            dialog.hide();
        }
        return int(QDialog::Rejected);
    });
    try {
        body(*shots.connector);
    } catch (...) {
        koi::setConnectorDialogRunner({});
        throw;
    }
    koi::setConnectorDialogRunner({});
    if (picture.isNull()) throw std::runtime_error("the connector showed no window");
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
            dialog.resize(760, 360);
            if (auto* table = dialog.findChild<QTableWidget*>()) table->selectRow(0);
        });
}

LARK_SCREENSHOT("core_connector_workflow") {
    return formShotOf([](koi::OdooInterfaceConnector& connector) {
        connector.workflowWindow(Value::array({31}), Value::array({21}), "Workflow - BR-1 rev 0");
    });
}
