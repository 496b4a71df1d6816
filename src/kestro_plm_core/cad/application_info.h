#pragma once
// What the configuration reads of the application object it is bound to: the application's
// template class, its name, vendor, ERP, settings document, CADs and images. The core
// application class answers the core's own values; a product overrides what it names.
#include <any>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestro_plm_core::cad {

class ConfigurationTemplate;
class TemplateLayer;

inline constexpr char CORE_APPLICATION_NAME[] = "KestroPLMCore";
inline constexpr char VENDOR[] = "Kestrova";

// A CAD integration the application offers: its COM ProgID and its icon file.
struct SupportedIntegration {
    std::string progId;
    std::string icon;
    friend bool operator==(const SupportedIntegration&, const SupportedIntegration&) = default;
};
using IntegrationTable = std::map<std::string, SupportedIntegration>;

class ApplicationInfo {
public:
    virtual ~ApplicationInfo() = default;

    // A new instance of the application's template class, not yet built (the configuration
    // builds it); the core's is ConfigurationTemplate itself.
    virtual std::shared_ptr<ConfigurationTemplate> configuration_class() const;
    // The class attributes a product overrides, and the questions that answer them.
    virtual std::string _applicationName() const { return CORE_APPLICATION_NAME; }
    virtual std::string _author() const { return VENDOR; }
    // The integration table; the same table at every call.
    virtual const IntegrationTable& _supported_integrations() const;
    std::string applicationName() const { return _applicationName(); }
    std::string author() const { return _author(); }
    const IntegrationTable& supported_integrations() const { return _supported_integrations(); }
    // The ERP backend's name; none in the core.
    virtual std::optional<std::string> erp() const { return std::nullopt; }
    // The name of the mapping settings document kept on the ERP; none: no settings kept.
    virtual std::optional<std::string> server_settings_name() const { return std::nullopt; }
    // The integrations offered; none: every integration that is loaded.
    virtual std::optional<std::vector<std::string>> cad_integrations() const { return std::nullopt; }
    // The save form's factory, as its owner defines it; empty: no save form.
    virtual std::any save_dialog_class() const { return {}; }
    // {CAD name: adapter module} of CADs with an adapter of their own; none: no such member.
    virtual std::optional<std::map<std::string, std::any>> own_cad_adapters() const { return std::nullopt; }
    virtual std::vector<std::string> no_process_integrations() const { return {}; }
    virtual std::string _logo_image() const { return {}; }
    virtual std::string _banner_image() const { return {}; }
    // {integration name: CAD template} handed to setCadExtention when that CAD is activated.
    virtual std::map<std::string, std::shared_ptr<TemplateLayer>> cad_templates() const { return {}; }
};

}  // namespace kestro_plm_core::cad
