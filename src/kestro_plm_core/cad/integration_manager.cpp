/*
 * Turns the set of known CADs into wrappers and routes the engine's calls through the one it
 * activated. CadCore creates the manager, whose constructor fills _availableExtention;
 * setIntegration then picks a wrapper by name, has its factory build the adapter for the given
 * application object, and leaves the wrapper in activeIntegrationSet. From there the wrapper
 * produces nodes and structures that share its _extentionObject and _odooConnector. Activation
 * therefore has to come before any call that reaches the adapter, since _extentionObject is null
 * until _load has run.
 */
#include "kestro_plm_core/cad/integration_manager.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/core_utils.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestrova/filesystem/resources.h"
#include "kestro_plm_core/model_object/structure.h"
#include "tessarix/cad_utils.h"
#include "tessarix/errors.h"

namespace kestro_plm_core::cad {

namespace fs = std::filesystem;
namespace pyc = common::pycompat;
using model_object::FileModelObject;
using model_object::Structure;

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Lowers the rest of the word too, so "myCAD" becomes "Mycad". Empty text stays empty, as there is
// no first character to raise.
std::string capitalize(const std::string& text) {
    std::string out = lower(text);
    if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

// The name shown to users, looked up without regard to case: "SOLIDWORKS" gives "SolidWorks". A
// name outside the table, such as "othercad", falls back to "Othercad", and an empty one to the
// generic "CAD".
std::string displayName(const std::string& integrationName) {
    static const std::map<std::string, std::string> names = {
        {"solidworks", "SolidWorks"}, {"solidedge", "SolidEdge"}, {"inventor", "Inventor"},
        {"autocad", "AutoCAD"},       {"draftsight", "DraftSight"}, {"rhino", "Rhino"},
        {"zwcad", "ZWCAD"},           {"thinkdesign", "ThinkDesign"}};
    if (integrationName.empty()) return "CAD";
    auto found = names.find(lower(integrationName));
    return found == names.end() ? capitalize(integrationName) : found->second;
}

}  // namespace

// An empty result means the members cover every required operation. Extra members are ignored, as
// only the required names are looked up.
std::vector<std::string> missing_methods(const std::set<std::string>& members) {
    std::vector<std::string> out;
    for (const char* name : REQUIRED_METHODS) {
        if (!members.count(name)) out.emplace_back(name);
    }
    return out;
}

// Gathers the failures of all modules before throwing, so one run reports everything. With "a"
// lacking its class and "b" lacking operations x and y, the message has the line "  a: no class
// FennixCadExtention" followed by "  b: lacks x, lacks y".
void check_own_adapters(const std::map<std::string, OwnAdapterModule>& modules) {
    std::vector<std::pair<std::string, std::vector<std::string>>> failures;
    for (const auto& [name, module] : modules) {  // std::map: ascending names
        std::vector<std::string> reasons;
        // Without a class, that is the only reason given; listing each missing operation as well
        // would add nothing.
        if (!module.FennixCadExtention) {
            reasons.push_back(std::string("no class ") + OWN_ADAPTER_CLASS);
        } else {
            for (const auto& missing : missing_methods(module.members)) reasons.push_back("lacks " + missing);
        }
        if (!reasons.empty()) failures.emplace_back(name, std::move(reasons));
    }
    if (failures.empty()) return;
    std::string message = "CAD adapters that do not pass their validation:\n";
    for (std::size_t i = 0; i < failures.size(); ++i) {
        std::string reasons;
        for (const auto& reason : failures[i].second) reasons += (reasons.empty() ? "" : ", ") + reason;
        message += (i ? "\n" : "") + std::string("  ") + failures[i].first + ": " + reasons;
    }
    throw tessarix::CadValidationError(message);
}

// ---- the integration wrapper ----------------------------------------------------------------

TemplateCadExtention::TemplateCadExtention(std::string integrationName, std::string integrationPath,
                                           AdapterFactory integrationObjectModule)
    : _integrationName(std::move(integrationName)),
      _integrationPath(std::move(integrationPath)),
      _integrationObjectModule(std::move(integrationObjectModule)),
      validatorMethod(REQUIRED_METHODS.begin(), REQUIRED_METHODS.end()) {}

std::string TemplateCadExtention::repr() const {
    return capitalize(_integrationName) + " Template Extension TemplateCadExtention";
}

// The adapter is made first, then checked. The result of validate is not used here: a lacking
// operation is logged and listed in _unvalidatedMethod but does not stop the activation, whereas a
// missing factory throws from _load.
void TemplateCadExtention::setActiveObject(const CadApplicationObject& cadObject) {
    _load(cadObject);
    validate();
}

void TemplateCadExtention::_load(const CadApplicationObject& cadObject) {
    LK_DEBUG("Loading CadObject" + std::string(cadObject ? "<CAD application>" : "None"));
    // A wrapper without a factory would load its adapter class from a module file beside
    // `_integrationPath`. Adapters of our own are classes the application registers by name
    // (its own_cad_adapters), never code read from a folder at run time, so there is no such
    // module to load: the wrapper says which class it lacks instead.
    if (!_integrationObjectModule)
        throw std::runtime_error("The integration " + _integrationName + " has no adapter class " + OWN_ADAPTER_CLASS +
                                 " (" + _integrationPath + ")");
    // Replaces the adapter of an earlier activation. If the factory throws, the assignment does
    // not happen and the earlier adapter stays in place.
    _extentionObject = _integrationObjectModule(cadObject);
}

// Compares names only and calls nothing on the adapter. Without ownMembers there is nothing to
// compare, because such a wrapper holds a CadAdapter, which offers every operation.
bool TemplateCadExtention::validate() {
    LK_DEBUG("Validating Extension " + _integrationName);
    if (ownMembers) {
        for (const auto& name : validatorMethod) {
            if (ownMembers->count(name)) continue;
            LK_WARNING("Integration " + _integrationName + " does not implement " + name);
            _unvalidatedMethod.push_back(name);
        }
    }
    return _unvalidatedMethod.empty();
}

// An own adapter may lack hasActiveDocument. It is then asked for its active object instead, and
// only the string "NOT_FOUND" counts as no document; any other value, even one that is not a
// string, counts as an open one. The adapter must already be loaded.
bool TemplateCadExtention::hasActiveDocument() {
    if (!ownMembers || ownMembers->count("hasActiveDocument")) return _extentionObject->hasActiveDocument();
    const common::Value active = _extentionObject->getActiveObject();
    return !(active.is_string() && active.get<std::string>() == "NOT_FOUND");
}

// The guard for operations that work on the open document: it returns quietly when there is one
// and otherwise throws a message meant for the user, with the CAD's display name in it.
void TemplateCadExtention::checkActiveModel() {
    if (hasActiveDocument()) return;
    throw std::runtime_error(_("No active document found! Please open a document in " +
                               displayName(_integrationName) + " and try again."));
}

// The node gets the connector as it is at this moment, so setActiveExtention must have stored it
// before. The caller owns the node.
std::unique_ptr<FileModelObject> TemplateCadExtention::getActiveNodeObject() {
    checkActiveModel();
    auto node = std::make_unique<FileModelObject>(_odooConnector);
    node->setTemplateCadExtention(_extentionObject);
    return node;
}

// Needs no active document, unlike getActiveNodeObject, because the path itself names the file.
// The path is stored as given, without a check that it exists.
std::unique_ptr<FileModelObject> TemplateCadExtention::getNodeFromPath(const std::string& file_path) {
    auto node = std::make_unique<FileModelObject>(_odooConnector);
    node->_cadExtention = _extentionObject;
    node->_fileName = file_path;
    return node;
}

std::unique_ptr<Structure> TemplateCadExtention::getActiveStructure(bool generateImage, bool generatePdf) {
    checkActiveModel();
    return std::make_unique<Structure>(_extentionObject, _odooConnector, generateImage, generatePdf);
}

// Yields one node per selected path, in the adapter's order. An answer that is not an array gives
// an empty list rather than an error.
std::vector<std::unique_ptr<FileModelObject>> TemplateCadExtention::getSelectedListNodes() {
    std::vector<std::unique_ptr<FileModelObject>> out;
    const common::Value selected = _extentionObject->getAllSelectedObject();
    if (!selected.is_array()) return out;
    for (const auto& path : selected) {
        // The error_code overload keeps fs::exists from throwing, so a path that cannot be queried
        // is skipped like a missing one and the remaining selection is still returned.
        std::error_code ec;
        if (!path.is_string() || !fs::exists(path.get<std::string>(), ec)) continue;
        out.push_back(getNodeFromPath(path.get<std::string>()));
    }
    return out;
}

// Here the adapter delivers properties instead of paths. Each node is filled from its own array
// element, so no parent document has to be the active one, and no entry is filtered out.
std::vector<std::unique_ptr<FileModelObject>> TemplateCadExtention::getParentsListNodes() {
    std::vector<std::unique_ptr<FileModelObject>> out;
    const common::Value parents = _extentionObject->getParentFlatListPath();
    if (!parents.is_array()) return out;
    for (const auto& props : parents) {
        auto node = std::make_unique<FileModelObject>(_odooConnector);
        node->_cadExtention = _extentionObject;
        node->reloadCadProps(props);
        out.push_back(std::move(node));
    }
    return out;
}

std::unique_ptr<FileModelObject> TemplateCadExtention::ReadProps() {
    auto node = getActiveNodeObject();
    node->reloadCadProps();
    return node;
}

// Binds the node to this wrapper's current adapter before writing, so a node made elsewhere or
// before a new activation is written through the CAD that is active now.
void TemplateCadExtention::WriteProps(FileModelObject& fileModelObject) {
    fileModelObject.setTemplateCadExtention(_extentionObject);
    fileModelObject.write();
}

// ---- the manager ----------------------------------------------------------------------------

std::string getExtentionDir() {
    // create_directories does nothing when the folder already exists, so repeated calls are
    // harmless; it throws when the folder cannot be made.
    const fs::path folder = fs::path(GLOBAL_CONFIGURATION().user_data_dir()) / "CadExtention";
    fs::create_directories(folder);
    return folder.string();
}

std::string getDeveloperAddonsDir() {
    // __FILE__ is fixed at build time and may be relative or name a source tree this machine does
    // not have. Only an absolute path that exists is passed on.
    const fs::path source(__FILE__);
    std::error_code ec;
    const std::string module = source.is_absolute() && fs::exists(source, ec) ? source.string() : std::string();
    return (kestrova::filesystem::getEclipseWorkspace(module) / "FennixClientExtention" / "FennixClientCadExt").string();
}

ExtentionManager::ExtentionManager() {
    LK_DEBUG("ExtentionManager");
    // Runs outside the try block of _loadExtention, so a user data folder that cannot be created
    // makes the constructor throw, while trouble with the adapters is only logged.
    getExtentionDir();
    _loadExtention();
    LK_DEBUG("Done ExtentionManager");
}

// Works in two stages: candidates are collected from the CAD layer's registry and the
// application's own adapters, and only then wrapped and made available. An exception while
// collecting therefore leaves _availableExtention as it was. On a first load that means empty, and
// setActiveExtention then reports each name as not available.
void ExtentionManager::_loadExtention() {
    LK_DEBUG("Load the CAD adapters");
    try {
        const auto& registry = tessarix::cadUtils::SUPPORTED_CAD();
        const auto offered = GLOBAL_CONFIGURATION().cad_integrations();
        std::map<std::string, std::pair<AdapterFactory, std::optional<std::set<std::string>>>> candidates;
        for (const auto& [name, entry] : registry) {
            const std::string key = name;
            // The factory outlives this loop inside the wrapper, so it holds its own copy of the
            // name. The nullopt beside it marks an adapter that offers every operation and needs
            // no check.
            candidates[key] = {[key](const CadApplicationObject& cadObject) {
                                   return std::make_shared<CadAdapter>(key, cadObject);
                               },
                               std::nullopt};
        }
        // Comes after the registry loop, so an own adapter takes the place of a registry entry
        // with the same name.
        for (const auto& [name, module] : GLOBAL_CONFIGURATION().own_cad_adapters()) {
            // The pointer form of any_cast gives null for another type instead of throwing, which
            // lets the wrong type and the missing class share one message.
            const auto* own = std::any_cast<OwnAdapterModule>(&module);
            if (!own || !own->FennixCadExtention)
                throw std::runtime_error("the own adapter " + name + " has no class " + OWN_ADAPTER_CLASS);
            candidates[name] = {own->FennixCadExtention, own->members};
        }
        for (const auto& [name, candidate] : candidates) {
            // Without a list of offered integrations every candidate is loaded. With one, the
            // names must match exactly, including case.
            if (offered && std::find(offered->begin(), offered->end(), name) == offered->end()) continue;
            LK_INFO("Cad adapter " + name + " is loaded");
            auto wrapper = std::make_shared<TemplateCadExtention>(name, "", candidate.first);
            wrapper->ownMembers = candidate.second;
            _availableExtention.set(name, wrapper);
        }
    } catch (const std::exception& error) {
        LK_WARNING(std::string("Unable to load the CAD adapters: ") + error.what());
    }
    LK_INFO("Loaded Extentions");
    for (const auto& [name, wrapper] : _availableExtention) LK_INFO(name);
    LK_INFO("Loaded Extentions Unvalidated");
}

// Makes new wrappers but leaves activeIntegrationSet alone, so the engine keeps working with the
// wrapper it activated until the next setActiveExtention.
void ExtentionManager::reload() { _loadExtention(); }

// Names match without regard to case. The loop does not stop at a match, so among names differing
// only in case the last one ends up active; that is also why the connector is copied rather than
// moved.
void ExtentionManager::setActiveExtention(const std::string& extentionName, const CadApplicationObject& cadObject,
                                          std::shared_ptr<model_object::ErpConnector> odooConnector) {
    bool matched = false;
    const std::string wanted = lower(extentionName);
    for (const auto& [name, wrapper] : _availableExtention) {
        if (lower(name) != wanted) continue;
        matched = true;
        // Comes before the wrapper is made active: if loading the adapter throws,
        // activeIntegrationSet still points to the previous integration.
        wrapper->setActiveObject(cadObject);
        activeIntegrationSet = wrapper;
        wrapper->_odooConnector = odooConnector;
    }
    if (!matched) throw std::runtime_error("Extension " + extentionName + " not available");
}

CadCore::CadCore() {
    LK_DEBUG("Init CadCore");
    extentionManager = std::make_unique<ExtentionManager>();
}

void CadCore::setIntegration(const std::string& integrationName, const CadApplicationObject& integrationObject,
                             std::shared_ptr<model_object::ErpConnector> odooConnector) {
    LK_DEBUG("Set Integration " + integrationName + " with object " + (integrationObject ? "<CAD application>" : "None") +
             " with connector " + (odooConnector ? "<connector>" : "None"));
    // The connector is moved only here, after the log line above has tested it.
    extentionManager->setActiveExtention(integrationName, integrationObject, std::move(odooConnector));
}

}  // namespace kestro_plm_core::cad
