#pragma once
// What the configuration reads of the application object it is bound to: the application's
// template class, its name, vendor, ERP, settings document, CADs and images. The core
// application class answers the core's own values; a product overrides what it names.
#include <algorithm>
#include <any>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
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
// The CADs an application offers, in its own order (the order the CAD picker looks for them
// and shows them in), each under its lower-case name.
class IntegrationTable {
public:
    using Entry = std::pair<std::string, SupportedIntegration>;
    using const_iterator = std::vector<Entry>::const_iterator;

    IntegrationTable() = default;
    IntegrationTable(std::initializer_list<Entry> entries) : entries_(entries) {}

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    // The entry of that name; end() when there is none.
    const_iterator find(const std::string& name) const {
        return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.first == name; });
    }
    // std::out_of_range when there is no entry of that name.
    const SupportedIntegration& at(const std::string& name) const {
        const auto found = find(name);
        if (found == end()) throw std::out_of_range(name);
        return found->second;
    }
    friend bool operator==(const IntegrationTable&, const IntegrationTable&) = default;

private:
    std::vector<Entry> entries_;
};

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
