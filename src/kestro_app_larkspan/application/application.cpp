#include "kestro_app_larkspan/application/application.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QSettings>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "common/logging.h"
#include "kestro_app_larkspan/application/build_info.h"
#include "kestro_app_larkspan/application/cad_detection.h"
#include "kestro_app_larkspan/application/cad_templates.h"
#include "kestro_app_larkspan/application/configuration.h"
#include "kestro_app_larkspan/application/connector.h"
#include "kestro_app_larkspan/application/save_form.h"
#include "kestro_cad_inventor/package.h"
#include "kestro_cad_solidedge/package.h"
#include "kestro_cad_solidworks/package.h"
#include "kestro_erp_odoo/backend.h"
#include "kestro_erp_odoo/package.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/core_utils.h"
#include "kestro_plm_core/cad/integration_manager.h"
#include "kestro_plm_core/cad/server_mapping.h"
#include "kestro_plm_core/cad/server_mapping_check.h"
#include "kestro_plm_core/cad/server_mapping_py.h"
#include "kestro_plm_core/client/prompts.h"
#include "kestro_plm_core/erp_requirements.h"
#include "kestro_plm_core/erp_session.h"
#include "kestro_plm_core/fennix_commands.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/model_object_py.h"
#include "kestro_plm_core/model_object/relation_model_object.h"
#include "kestro_plm_core/model_object/structure.h"
#include "kestro_plm_core/notices.h"
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"
#include "kestrova/filesystem/logs.h"
#include "kestrova/filesystem/thumbnails.h"
#include "python/host.h"
#include "tessarix/cad_utils.h"
#include "tessarix/running_cads.h"
#include "vuvidevur/core/contract.h"

namespace kestro_app_larkspan {

using common::Value;
namespace cad = kestro_plm_core::cad;
namespace client = kestro_plm_core::client;
namespace core = vuvidevur::core;
namespace mo = kestro_plm_core::model_object;

namespace {

common::logging::Logger& log() {
    static common::logging::Logger& logger = common::logging::getLogger("kestro_app_larkspan.application");
    return logger;
}

// The forced context with which the tray's save and the Mapping entry activate a CAD.
Value contextFlag() { return Value{{"fennixSorvane", true}}; }

std::string labelOf(const std::string& cad) {
    std::string label = cad;
    for (std::size_t i = 0; i < label.size(); ++i)
        label[i] = static_cast<char>(i == 0 ? std::toupper(static_cast<unsigned char>(label[i]))
                                            : std::tolower(static_cast<unsigned char>(label[i])));
    return label;
}

// Once per process, before the first activation: has the fonts found and the interpreter ready
// to check mapping functions. The windows that follow an activation (the Mapping dialog, the
// save form) lay their texts out in those fonts, and the first text laid out has the font
// database read (on Linux fontconfig parses its configuration, about 10 ms); the first function
// checked or compiled has the interpreter make its syntax tree types; the first part without a
// preview of its own has the types of file names read (about 4 ms). Done ahead, that time passes
// while a CAD attached to just now is given its time to come up.
void prepareAhead() {
    static bool prepared = false;
    if (prepared) return;
    prepared = true;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QFontMetrics(QGuiApplication::font()).horizontalAdvance(QStringLiteral("Mapping"));
    cad::prepare_function_checks();
    kestrova::filesystem::prepareFileTypes();
}

}  // namespace

// ---- module values --------------------------------------------------------------------------

namespace {

// The ERP packages as imported, for registering them again.
core::ErpModules& erpModules() {
    static core::ErpModules modules;
    return modules;
}

// Whether the process's registries hold what the packages registered: a host that reloads its
// CADs or ERPs (clearRegistry, a registry of its own put in place) has them registered again at
// its next call.
bool registered(const ApplicationPackages& packages) {
    const auto& registry = core::REGISTRY();
    if (registry.requirements().host() != "Larkspan") return false;
    const auto names = registry.names();
    for (const auto& name : packages.ERP_MODULES)
        if (std::find(names.begin(), names.end(), name) == names.end()) return false;
    for (const auto& [name, package] : packages.CAD_PACKAGES)
        if (!tessarix::cadUtils::CAD_PACKAGES().count(name)) return false;
    return true;
}

void registerPackages(const ApplicationPackages& packages) {
    tessarix::cadUtils::load(packages.CAD_PACKAGES, packages.CAD_PACKAGE_ERRORS);
    // The running-CAD picker finds the CADs through the automation layer's running-object
    // table (Windows' own, or the simulated one where the CADs are simulated).
    tessarix::installRunningObjectLookup();
    kestro_plm_core::erp_requirements::load_erps("Larkspan", erpModules(), packages.ERP_IMPORT_ERRORS);
}

}  // namespace

const ApplicationPackages& load_application_packages() {
    static ApplicationPackages packages;
    static std::once_flag once;
    static std::mutex registering;
    std::call_once(once, [] {
        // This build ships the SolidWorks, Solid Edge and Inventor integrations, loaded in that order.
        for (auto [name, make] : std::vector<std::pair<const char*, tessarix::CadPackage (*)()>>{
                 {"solidworks", &kestro_cad_solidworks::package},
                 {"solidedge", &kestro_cad_solidedge::package},
                 {"inventor", &kestro_cad_inventor::package}}) {
            try {
                auto package = make();
                package.loadLayer();
                packages.CAD_PACKAGES.emplace_back(name, std::move(package));
            } catch (...) {
                packages.CAD_PACKAGE_ERRORS.emplace_back(name, std::current_exception());
            }
        }
        auto [modules, errors] = core::import_packages({kestro_erp_odoo::erp_loader()});
        for (const auto& [name, package] : modules) packages.ERP_MODULES.push_back(name);
        packages.ERP_IMPORT_ERRORS = errors;
        erpModules() = std::move(modules);
    });
    std::lock_guard lock(registering);
    if (!registered(packages)) registerPackages(packages);
    return packages;
}

std::string BUILD_VERSION() {
    const std::string version = build_info::VERSION;
    return version.empty() ? "0.0" : version;
}

const Value& COMMAND_SET_LARKSPAN() {
    static const Value set = [] {
        Value commands = Value::object();
        for (const char* name : {"About", "Login", "Save", "Options"}) {
            commands[name] = kestro_plm_core::fennix_commands::COMMAND_SET()["commands"].value(name, Value());
        }
        Value ribbon{{"pannels",
                      {{"General", {{"General", Value::array({"About", "Login"})}}},
                       {"Save", {{"Save in DB", Value::array({"Save"})}}},
                       {"Other", {{"Additions", Value::array({"Options"})}}}}},
                     {"order", Value::array({"General", "Save", "Other"})}};
        return Value{{"commands", commands}, {"ribbon", ribbon}};
    }();
    return set;
}

// ---- the class --------------------------------------------------------------------------------

Larkspan::Larkspan() : progress(std::make_shared<kestrova::progress::ProgressReporter>()) {}
Larkspan::~Larkspan() = default;

std::shared_ptr<cad::ConfigurationTemplate> Larkspan::configuration_class() const {
    return std::make_shared<LarkspanConfigurationTemplate>();
}

std::map<std::string, std::shared_ptr<cad::TemplateLayer>> Larkspan::cad_templates() const {
    return TEMPLATE_AVAILABLE_EXTENTION();
}

const cad::IntegrationTable& Larkspan::_supported_integrations() const { return SUPPORTED_INTEGRATIONS(); }

std::shared_ptr<client::FormConnector> Larkspan::interface_connector_class(QWidget* parentWindow,
                                                                           const Value& forceContext) {
    return std::make_shared<LarkspanInterfaceConnector>(parentWindow, forceContext);
}

std::any Larkspan::save_dialog_class() const { return std::any(saveFormClass()); }

std::optional<std::vector<std::string>> Larkspan::cad_integrations() const {
    return std::vector<std::string>{"inventor", "solidedge", "solidworks"};
}

Value Larkspan::command_set() {
    return kestro_plm_core::fennix_commands::resolved(COMMAND_SET_LARKSPAN(), cad::GLOBAL_CONFIGURATION());
}

void Larkspan::setIntegration(const std::string& integrationName, const cad::CadApplicationObject& integrationObject,
                              QWidget* guiObject, const Value& forceContext,
                              std::shared_ptr<client::FormConnector>, bool) {
    prepareAhead();
    auto connector = _odoo_interface_connector;
    auto* own = dynamic_cast<LarkspanInterfaceConnector*>(connector.get());
    if (own)
        own->setParentWindow(guiObject);
    else
        connector->_parentWindow = guiObject;
    if (forceContext.is_object() && !forceContext.empty()) {
        if (own)
            own->mergeContext(forceContext);
        else if (connector->context.is_object())
            for (const auto& [key, value] : forceContext.items()) connector->context[key] = value;
    }
    KestroPlmCore::setIntegration(integrationName, integrationObject, guiObject, forceContext, connector, true);
}

std::unique_ptr<mo::Structure> Larkspan::read_active_structure() {
    progress->step("Loading File Structure...");
    auto& configuration = cad::GLOBAL_CONFIGURATION();
    auto mapping = configuration.server_mapping();
    const std::string name = integration().integrationName();
    if (mapping) mapping->fire("before_cad_read", Value{{"cad", name}});
    auto structure = integration().getActiveStructure(false);
    structure->progress = progress;
    {
        // The save reads the CAD properties its mapping names, while nothing else can look at
        // the others (Configuration::savePropertyNeeds); every property again after it.
        const std::shared_ptr<cad::CadAdapter> adapter = integration()._extentionObject;
        struct EveryPropertyAfter {
            cad::CadAdapter* adapter;
            ~EveryPropertyAfter() {
                if (adapter) adapter->setPropertyNeeds(nullptr);
            }
        } after{adapter.get()};
        if (adapter) adapter->setPropertyNeeds(configuration.savePropertyNeeds());
        structure->load("all");
    }
    if (mapping && mapping->eventFunction("after_cad_read")) {
        python::GilGuard gil;
        pybind11::dict context;
        context["cad"] = name;
        context["structure"] = mo::relationToPython(structure->_root_relation.get());
        cad::fire_py(*mapping, "after_cad_read", context);
    }
    if (settings()->value(client::SETTING_CODE_FROM_FILE_NAME, false).toBool())
        for (auto* relation : structure->getFlatRelation())
            if (auto* node = relation->innerFileNode()) node->assignProductCodeFromFileIfMissing();
    return structure;
}

void Larkspan::save_structure(mo::Structure&) {}

Value Larkspan::Save() {
    auto structure = read_active_structure();
    progress->done();
    _odoo_interface_connector->showAdvancedSave(*structure);
    save_structure(*structure);
    return nullptr;
}

std::string Larkspan::aboutText() const {
    return "<div align=\"center\">"
           "<p><a href=\"https://www.kestrova.example/larkspan\"><b>Larkspan</b> is a PLM connector for Odoo</a></p>"
           "<p>Developed by <b>" + author() + "</b></p>"
           "<p>This is the Official Release  <b>" + applicationVersion() + "</b></p>"
           "<p>Build  <b>" + build() + "</b></p>"
           "<p><a href=\"https://docs.kestrova.example/larkspan\">Documentation Website</a></p>"
           "<p></p><p>Icons came from:</p><p></p>"
           "<p><a href=\"https://www.kestrova.example\">Kestrova</a>, drawn for Larkspan "
           "(<a href=\"https://creativecommons.org/licenses/by/4.0/\">CC BY 4.0</a>)</p>"
           "</div>";
}

Value Larkspan::About() {
    auto answer = cad::command([this] {
        auto& configuration = cad::GLOBAL_CONFIGURATION();
        const std::filesystem::path logo = std::filesystem::path(kestro_plm_core::fennix_commands::images_directory(
                                               configuration)) / "icons" / configuration.logo_image();
        if (auto* own = dynamic_cast<kestro_plm_core::odoo_interface::OdooInterfaceConnector*>(_odoo_interface_connector.get()))
            own->showAbout(applicationName(), aboutText(), QString::fromStdString(logo.lexically_normal().string()));
        else
            _odoo_interface_connector->showAbout(applicationName(), aboutText());
        return Value(nullptr);
    });
    return answer ? *answer : Value(nullptr);
}

// ---- Mapping entry and CAD detection ------------------------------------------------------------

std::vector<client::OptionAction> Larkspan::option_actions() {
    return {client::OptionAction{"Mapping...",
                                 "The CAD properties and the ERP fields linked, and the functions of the save.",
                                 [this] { open_mapping(); }, [this] { return mapping_unavailable(); }}};
}

std::vector<std::pair<std::string, std::string>> Larkspan::cad_labels() const {
    std::vector<std::pair<std::string, std::string>> out;
    const auto cads = cad_integrations().value_or(std::vector<std::string>{});
    for (const auto& cad : cads) out.emplace_back(cad, labelOf(cad));
    return out;
}

std::optional<std::string> Larkspan::cad_progid(const std::string& cad) {
    const auto& table = cad::GLOBAL_CONFIGURATION().supported_integrations();
    auto it = table.find(cad);
    if (it == table.end() || it->second.progId.empty()) return std::nullopt;
    return it->second.progId;
}

bool Larkspan::is_registered(const std::string& progid) { return kestro_app_larkspan::is_registered(progid); }

std::vector<std::string> Larkspan::installed_cads() const {
    std::vector<std::string> out;
    const auto cads = cad_integrations().value_or(std::vector<std::string>{});
    for (const auto& cad : cads)
        if (auto progid = cad_progid(cad); progid && is_registered(*progid)) out.push_back(cad);
    return out;
}

std::vector<std::string> Larkspan::running_cads() const {
    std::vector<std::string> out;
    for (const auto& cad : installed_cads())
        if (isCadReachable(*cad_progid(cad))) out.push_back(cad);
    return out;
}

void Larkspan::_connect_cad(const std::string& cad) {
    setIntegration(cad, nullptr, _odoo_interface_connector->_parentWindow, contextFlag());
}

std::string Larkspan::cad_state(const std::string& cad) {
    const auto progid = cad_progid(cad);
    if (!progid) return "";
    if (!is_registered(*progid)) return CAD_NOT_INSTALLED;
    if (!isCadReachable(*progid)) return CAD_NOT_RUNNING;
    try {
        _connect_cad(cad);
        return _cadIntegration->hasActiveDocument() ? "" : CAD_NO_FILE;
    } catch (const std::exception& error) {
        LK_LOG_TO(log(), common::logging::ERROR,
                  "Whether " + cad + " has a file open, not read\n" + kestrova::filesystem::html_traceback(error));
        return "";
    }
}

std::vector<std::string> Larkspan::read_cad_property_names(const std::string& cad) {
    if (const auto progid = cad_progid(cad)) {
        if (!is_registered(*progid)) throw std::runtime_error(labelOf(cad) + " is not installed on this computer.");
        if (!isCadReachable(*progid))
            throw std::runtime_error(cad + " is not running: open the file in " + cad + " and try again.");
    }
    _connect_cad(cad);
    _cadIntegration->checkActiveModel();
    auto adapter = _cadIntegration->_extentionObject;
    const Value names = adapter->mappingPropertyNames();
    Value tuple;
    if (names.is_array()) {
        Value pairs = Value::array();
        for (const auto& name : names) pairs.push_back(Value::array({name, ""}));
        tuple = Value::array({pairs});
    } else {
        tuple = adapter->getActiveSuitableProps();
    }
    return property_names(tuple);
}

std::string Larkspan::mapping_unavailable() {
    if (installed_cads().empty()) {
        std::string labels;
        for (const auto& [cad, label] : cad_labels()) labels += (labels.empty() ? "" : ", ") + label;
        std::string text = MAPPING_NO_CAD_MESSAGE;
        text.replace(text.find("%s"), 2, labels);
        return text;
    }
    if (!is_odoo_logged()) return MAPPING_NO_LOGIN_MESSAGE;
    if (!erp_backend()->can_write_custom_settings()) return MAPPING_NOT_ADMIN_MESSAGE;
    return "";
}

std::optional<std::string> Larkspan::mapping_cad() {
    const auto running = running_cads();
    const std::string active = cad::GLOBAL_CONFIGURATION().activeCadName;
    std::vector<std::string> candidates;
    if (std::find(running.begin(), running.end(), active) != running.end()) candidates.push_back(active);
    for (const auto& cad : running)
        if (cad != active) candidates.push_back(cad);
    for (const auto& cad : candidates)
        if (cad_state(cad).empty()) return cad;
    return std::nullopt;
}

std::unique_ptr<MappingEditor> Larkspan::mapping_dialog(const std::string& cadName, QWidget* parent) {
    // The dialog's opening is one operation: the CADs it activates for their state and their
    // properties take the company settings it read.
    const vuvidevur::core::ErpOperation operation;
    auto backend = erp_backend();
    const std::string name = *server_settings_name();
    MappingDialogArgs args;
    args.settings = backend->custom_settings(name);
    // What the dialog edits is what the server held at this read: its save is checked against it,
    // whatever the tray reads meanwhile (each CAD asked for its state reads the settings again).
    // Issue 88 asked for it: a save wrote over another administrator's newer one unseen.
    auto* odoo = dynamic_cast<kestro_erp_odoo::OdooBackend*>(backend.get());
    auto seen = std::make_shared<std::optional<kestro_erp_odoo::SettingsSeen>>(
        odoo ? odoo->settings_seen(name) : std::nullopt);
    args.cads = cad_labels();
    args.active_cad = cadName;
    args.can_write = backend->can_write_custom_settings();
    // Why the ERP refuses the write: a user who tried a save was told "Mapping not saved: " and nothing after it.
    if (!args.can_write && odoo) args.read_only_reason = odoo->settings_refusal();
    args.running_cads = running_cads();
    args.product_fields = [backend] { return backend->product_fields(); };
    args.languages = [backend] { return backend->languages(); };
    args.read_cad_properties = [this](const std::string& cad) { return read_cad_property_names(cad); };
    args.save = [this, backend, odoo, name, seen](const Value& values) {
        if (odoo && *seen) odoo->settings_read_as(name, **seen);
        try {
            save_mapping(values);
        } catch (const kestro_erp_odoo::SettingsChangedSinceRead& error) {
            throw std::runtime_error(std::string(error.what()) +
                                     " Close the Mapping and open it again: it then shows what they hold.");
        } catch (const MappingSavedWithIssues&) {
            if (odoo) *seen = odoo->settings_seen(name);
            throw;
        }
        // A second save from the same dialog (after one that listed unusable functions) is
        // checked against what the first wrote.
        if (odoo) *seen = odoo->settings_seen(name);
        // Said (issue 88 asked for it): the dialog closed on a save without a word.
        kestro_plm_core::notices().notify(
            {kestro_plm_core::Notice::Level::Information, "Mapping saved",
             "The company's mapping is saved in Odoo and in force in this tray; every other tray uses it from its "
             "next Upload."});
    };
    args.cad_state = [this](const std::string& cad) { return cad_state(cad); };
    args.cad_defaults = [](const std::string& cad) { return cad_default_links(cad); };
    args.cad_mapping_name = [](const std::string& cad, const std::string& property) {
        return cad_mapping_name(cad, property);
    };
    {
        const auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
        args.product_identity = {{tpl->odoo_product_code(), "product code"}, {tpl->odoo_product_name(), "name"}};
    }
    return makeMappingDialog(std::move(args), parent);
}

bool Larkspan::open_mapping() {
    QWidget* parent = _odoo_interface_connector->_parentWindow;
    std::unique_ptr<MappingEditor> dialog;
    try {
        // Up to the dialog's showing, one operation: the company settings are read once.
        const vuvidevur::core::ErpOperation operation;
        if (!is_odoo_logged()) _odoo_interface_connector->loginFromStorage();
        if (!is_odoo_logged()) _odoo_interface_connector->loginWithDial();
        if (!is_odoo_logged()) return false;
        const auto cad = mapping_cad();
        if (!cad) {
            client::prompts().popMessage(parent, MAPPING_NO_FILE_MESSAGE, client::MessageKind::Warning, "Mapping", 0);
            return false;
        }
        dialog = mapping_dialog(*cad, parent);
    } catch (const std::exception& error) {
        LK_LOG_TO(log(), common::logging::ERROR,
                  "Mapping not opened\n" + kestrova::filesystem::html_traceback(error));
        client::prompts().popError(parent, error);
        return false;
    }
    return dialog->exec();
}

void Larkspan::save_mapping(const Value& values) {
    auto backend = erp_backend();
    const std::string name = *server_settings_name();
    backend->write_custom_settings(name, values);
    auto mapping = kestro_plm_core::erp_session::load_server_settings(backend, cad::GLOBAL_CONFIGURATION());
    if (!mapping) return;
    const auto errors = mapping->errors();
    if (errors.empty()) return;
    std::string text;
    // A message that names its function already is not prefixed with the name again.
    for (const auto& issue : errors)
        text += (text.empty() ? "" : "; ") +
                (issue.message.rfind(issue.label, 0) == 0 ? issue.message : issue.label + ": " + issue.message);
    // Said as written: the dialog said "Not saved: Saved, but: ..." of settings in force.
    throw MappingSavedWithIssues("Saved, but: " + text);
}

}  // namespace kestro_app_larkspan
