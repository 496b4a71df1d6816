#pragma once
// The product's application class: Larkspan names the product, its ERP, the name of its
// mapping settings on the ERP, its CADs with their ProgIDs and default property templates,
// its configuration template, its connector, its version and images, and the four commands it
// shows. Its Save reads the active document's structure and opens the product's save form;
// the Mapping entry and the detection of installed and running CADs are its members too.
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"
#include "kestro_app_larkspan/application/mapping_editor.h"
#include "kestro_plm_core/client/kestro_plm_core.h"
#include "kestrova/progress/progress.h"
#include "tessarix/package.h"

namespace kestro_app_larkspan {

// The CAD and ERP packages the product ships, loaded once per process and registered in the
// process's registries (again whenever they no longer hold them, after a host cleared them); a
// package that cannot be loaded is recorded with its error and left out, one that fails its
// contract stops the start (CadValidationError, ErpValidationError).
struct ApplicationPackages {
    std::vector<std::pair<std::string, tessarix::CadPackage>> CAD_PACKAGES;
    std::vector<std::pair<std::string, std::exception_ptr>> CAD_PACKAGE_ERRORS;
    std::vector<std::string> ERP_MODULES;
    std::vector<std::pair<std::string, std::string>> ERP_IMPORT_ERRORS;
};
const ApplicationPackages& load_application_packages();

// The build's version ("0.0" without a build record).
std::string BUILD_VERSION();
// The product's command set: "About", "Login", "Save" and "Options" of the core's set, and
// its ribbon of three panels.
const common::Value& COMMAND_SET_LARKSPAN();

// The reasons the Mapping entry is unavailable.
inline constexpr char MAPPING_NO_CAD_MESSAGE[] = "No CAD Larkspan works with (%s) is installed on this computer.";
inline constexpr char MAPPING_NO_LOGIN_MESSAGE[] = "Log in to Odoo first (Login, in this menu).";
inline constexpr char MAPPING_NOT_ADMIN_MESSAGE[] = "Only an Odoo administrator can edit the Mapping.";
inline constexpr char MAPPING_NO_FILE_MESSAGE[] = "Open a file in the CAD, then open the Mapping again.";

class Larkspan : public kestro_plm_core::client::KestroPlmCore {
public:
    Larkspan();
    ~Larkspan() override;

    // ---- what the product is
    std::string _applicationName() const override { return "Larkspan"; }
    std::optional<std::string> erp() const override { return "odoo"; }
    std::shared_ptr<kestro_plm_core::cad::ConfigurationTemplate> configuration_class() const override;
    std::map<std::string, std::shared_ptr<kestro_plm_core::cad::TemplateLayer>> cad_templates() const override;
    std::optional<std::string> server_settings_name() const override { return "larkspan_settings"; }
    const kestro_plm_core::cad::IntegrationTable& _supported_integrations() const override;
    std::shared_ptr<kestro_plm_core::client::FormConnector> interface_connector_class(
        QWidget* parentWindow, const common::Value& forceContext) override;
    std::any save_dialog_class() const override;
    std::optional<std::vector<std::string>> cad_integrations() const override;
    std::string _version() const override { return BUILD_VERSION(); }
    std::string _logo_image() const override { return "fennix-logo.PNG"; }
    std::string _banner_image() const override { return "fennix_2019x300.png"; }
    common::Value command_set() override;

    // ---- the save road
    // Activates the CAD with the connector made at construction (`force_interface` is not
    // used), its user context merged with `forceContext`; a failed stored login raises.
    void setIntegration(const std::string& integrationName,
                        const kestro_plm_core::cad::CadApplicationObject& integrationObject, QWidget* guiObject,
                        const common::Value& forceContext = common::Value::object(),
                        std::shared_ptr<kestro_plm_core::client::FormConnector> force_interface = nullptr,
                        bool raise_exception = true) override;
    // Reads the structure, closes the progress, shows the save form; outside the engine's
    // command wrapper: the caller logs in first and reports failures. Answers none.
    common::Value Save() override;
    std::unique_ptr<kestro_plm_core::model_object::Structure> read_active_structure();
    virtual void save_structure(kestro_plm_core::model_object::Structure& structure);
    common::Value About() override;
    // The rich text of the About box.
    std::string aboutText() const;

    // ---- Mapping entry and CAD detection
    std::vector<kestro_plm_core::client::OptionAction> option_actions() override;
    std::vector<std::pair<std::string, std::string>> cad_labels() const;
    static std::optional<std::string> cad_progid(const std::string& cad);
    static bool is_registered(const std::string& progid);
    std::vector<std::string> installed_cads() const;
    std::vector<std::string> running_cads() const;
    std::string cad_state(const std::string& cad);
    void _connect_cad(const std::string& cad);
    std::vector<std::string> read_cad_property_names(const std::string& cad);
    std::string mapping_unavailable();
    std::optional<std::string> mapping_cad();
    std::unique_ptr<MappingEditor> mapping_dialog(const std::string& cad, QWidget* parent = nullptr);
    bool open_mapping();
    void save_mapping(const common::Value& values);

    // The progress reporter of the CAD read; a caller may put its own in place.
    std::shared_ptr<kestrova::progress::ProgressReporter> progress;
};

}  // namespace kestro_app_larkspan
