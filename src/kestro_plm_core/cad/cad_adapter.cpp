/*
 * Carries the operations of a CAD adapter to one Tessarix Application object, which the
 * constructor makes only after the facade module has loaded. The result of that load is kept for
 * the whole process, so a failure is remembered and reported to each later adapter. Operations
 * that an integration may lack first pass requireOptional, which asks offers whether the
 * integration's registered object resolves them. Before a linked PDF is printed, the folder of the
 * model is searched for a drawing; while a OneFolderListing is alive, that search answers from
 * folder listings shared by all threads.
 */
#include "kestro_plm_core/cad/cad_adapter.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/model_object/path_rules.h"
#include "kestrova/filesystem/paths.h"
#include "kestrova/progress/progress.h"
#include "tessarix/application/application.h"
#include "tessarix/cad_utils.h"
#include "tessarix/errors.h"
#include "tessarix/operation.h"

namespace kestro_plm_core::cad {

// The size is part of the type, so a new name needs a new count. A count larger than the list
// would leave null pointers at its end, which isForwarding would compare with a text.
const std::array<const char*, 23> REQUIRED_METHODS = {
    "getProperty",       "bulkGetPropertyValue",    "setPropertyValue",     "bulkSetPropertyValue",
    "getActiveObject",   "getCadStructure",         "getCadStructureSelected", "getParentFlatListPath",
    "saveAs",            "save",                    "open",                 "import_document",
    "close",             "setActiveDocument",       "hasToBeSaved",         "getActiveSuitableProps",
    "activeFileName",    "generatePdf",             "getSelectedObject",    "setAllPropertyValue",
    "generateImage",     "getAllSelectedObject",    "renameSelectedComponent"};

// Each pair holds the adapter's name for an operation and then the name that offers resolves on
// the integration's object: "saveFileAs" is offered when "SaveAsByPath" resolves.
const std::array<std::pair<const char*, const char*>, 7> OPTIONAL_METHODS = {{
    {"saveFileAs", "SaveAsByPath"},
    {"replaceReference", "ReplaceReferenceByPath"},
    {"setOpenDocumentsWritable", "SetWritableByPaths"},
    {"setAllPropertyValueOnTarget", "SetPropertyValuesToObject"},
    {"openStates", "GetOpenStatesByPaths"},
    {"setFileLabel", "SetFileLabel"},
    {"saveNewDocument", "SaveNewDocument"},
}};

namespace {

// The forwarding operations beyond REQUIRED_METHODS: every CadAdapter has them, an adapter of
// its own may not (it says so through `offers`).
constexpr const char* MORE_FORWARDING_METHODS[] = {
    "mappingPropertyNames", "hasActiveDocument", "isOpened", "getFileExtension", "getRelatedModels",
    "drawingExtensions",    "is2D",              "readDocumentPropertiesByPath", "setAllPropertyFromFile",
    "generateLinkedPdf"};

bool isForwarding(const std::string& name) {
    auto named = [&](const char* member) { return name == member; };
    return std::any_of(REQUIRED_METHODS.begin(), REQUIRED_METHODS.end(), named) ||
           std::any_of(std::begin(MORE_FORWARDING_METHODS), std::end(MORE_FORWARDING_METHODS), named);
}

// Null means that the name is not an optional operation; offers then looks for it among the
// forwarding ones.
const char* integrationOperationOf(const std::string& name) {
    for (const auto& [adapterName, integrationName] : OPTIONAL_METHODS) {
        if (name == adapterName) return integrationName;
    }
    return nullptr;
}

Value pathList(const std::vector<std::string>& paths) {
    Value out = Value::array();
    for (const auto& path : paths) out.push_back(path);
    return out;
}

// The facade's failure once it was asked for: none until then and when it loaded.
std::mutex& facadeMutex() {
    static std::mutex mutex;
    return mutex;
}
// The outer optional tells whether the load was tried, the inner one how it ended: outer empty is
// not tried yet, inner empty is loaded, and a text is the failure's message. Hold facadeMutex for
// every use of it.
std::optional<std::optional<std::string>>& facadeState() {
    static std::optional<std::optional<std::string>> state;
    return state;
}

}  // namespace

// The first call loads the module with the mutex held, so other threads wait for its result and
// the load is not run twice. The mutex is not recursive: loadModule must not call back into this
// function.
std::optional<std::string> facadeFailure() {
    std::lock_guard lock(facadeMutex());
    auto& state = facadeState();
    if (!state) {
        try {
            tessarix::application::loadModule();
            // This fills the outer optional with an empty inner one. Assigning std::nullopt
            // instead would clear the outer one, and the next call would load the module again.
            state = std::optional<std::string>();
        } catch (const std::exception& error) {
            // A failure is kept like a success and is not retried. Something thrown that is not a
            // std::exception leaves the state unset, so the next call tries again.
            state = std::optional<std::string>(error.what());
        }
    }
    return *state;
}

// After this call facadeFailure answers the given value without loading anything. Passing none
// counts as loaded; it does not bring back the state of not having been asked.
void setFacadeFailure(std::optional<std::string> failure) {
    std::lock_guard lock(facadeMutex());
    facadeState() = std::move(failure);
}

CadAdapter::CadAdapter(const std::string& integrationName,
                       const std::shared_ptr<tessarix::com::Dispatch>& cadObject)
    : _integrationName(integrationName) {
    // Asked before the Application is made, so a facade that failed to load ends here with its own
    // message rather than in a later call.
    if (const auto failure = facadeFailure())
        throw std::runtime_error(common::pycompat::percentFill("Tessarix's Application is not available here: %s", {*failure}));
    _cadObject = std::make_unique<tessarix::application::Application>(cadObject, integrationName, false, true);
    _cadObject->_createComObject();
}

// Makes no facade and does not ask for its module. An operation that still reaches facade() on
// such an adapter throws NotImplementedOperation.
CadAdapter::CadAdapter(OwnAdapterTag, std::string integrationName) : _integrationName(std::move(integrationName)) {}

// Defaulted here because deleting the Application needs its complete type, which this file
// includes.
CadAdapter::~CadAdapter() = default;

tessarix::application::Application& CadAdapter::facade() {
    if (!_cadObject) throw NotImplementedOperation(_integrationName + " has no CAD facade");
    return *_cadObject;
}

std::string CadAdapter::repr() const { return "CadAdapter(" + common::pycompat::repr(_integrationName) + ")"; }

// There are three outcomes. A forwarding name such as "save" is true without a look at the
// integration, an optional one such as "setFileLabel" depends on the registered object, and a name
// in neither list throws MissingOperation instead of answering false.
bool CadAdapter::offers(const std::string& name) const {
    const char* operation = integrationOperationOf(name);
    if (!operation) {
        if (isForwarding(name)) return true;
        throw MissingOperation(name);
    }
    auto& registry = tessarix::cadUtils::SUPPORTED_CAD();
    auto entry = registry.find(_integrationName);
    // An integration that is not registered, or is registered without an object, offers no
    // optional operation. Both tests must come before resolve, which needs the object.
    if (entry == registry.end() || !entry->second.object) return false;
    return entry->second.object->resolve(operation) != nullptr;
}

// Turns a false answer into the exception that offers throws for an unknown name, so callers have
// one type to catch for both.
void CadAdapter::requireOptional(const std::string& name) const {
    if (!offers(name)) throw MissingOperation(name);
}

// The forwarding methods from here on go through facade(), so without a facade they throw before
// any CAD call. Methods that return bool reduce the facade's answer with truthy.
Value CadAdapter::activeFileName() { return facade().getActiveFileName(); }
Value CadAdapter::getActiveObject() { return facade().getActiveObject(); }
Value CadAdapter::mappingPropertyNames() { return facade().mappingPropertyNames(); }
bool CadAdapter::hasActiveDocument() { return common::pycompat::truthy(facade().hasActiveDocument()); }
Value CadAdapter::getSelectedObject() { return facade().getSelectedObject(); }
Value CadAdapter::getAllSelectedObject() { return facade().getSelectedFiles(); }
Value CadAdapter::open(const std::string& filePath) { return facade().openFile(filePath); }
Value CadAdapter::import_document(const std::string& filePath) { return facade().importDocument(filePath); }
Value CadAdapter::close(const std::string& filePath) { return facade().closeDocument(filePath); }

bool CadAdapter::isOpened(const std::string& filePath) {
    try {
        return common::pycompat::truthy(facade().isOpened(filePath));
    } catch (const std::exception& error) {
        // The error goes no further than the debug log: to the caller, a document whose state
        // could not be read looks the same as one that is not open.
        LK_DEBUG("isOpened " + common::pycompat::repr(filePath) + ": " + tessarix::errorRepr(error));
        return false;
    }
}

Value CadAdapter::setActiveDocument(const std::string& filePath) { return facade().setCurrentDoc(filePath); }
Value CadAdapter::hasToBeSaved() { return facade().hasToBeSaved(); }
Value CadAdapter::save() { return facade().saveActiveFile(); }
Value CadAdapter::saveAs(const std::string& fileName, bool saveAsCopy) { return facade().saveAs(fileName, saveAsCopy); }
Value CadAdapter::getFileExtension() { return facade().getFileExtension(); }
Value CadAdapter::getRelatedModels() { return facade().GetReferenced(); }

std::vector<std::string> CadAdapter::drawingExtensions() {
    const Value all = facade().getAllExtentions();
    std::vector<std::string> out;
    // An answer of another shape gives an empty list instead of an error, and entries that are not
    // texts are dropped: {"drawing": [".a", 5]} gives just ".a".
    if (all.is_object()) {
        auto drawing = all.find("drawing");
        if (drawing != all.end() && drawing->is_array()) {
            for (const auto& extension : *drawing) {
                if (extension.is_string()) out.push_back(extension.get<std::string>());
            }
        }
    }
    return out;
}

bool CadAdapter::is2D() { return common::pycompat::truthy(facade().is2D()); }
Value CadAdapter::getProperty(const Value& propertyName, const Value& readMode) {
    return facade().getProperty(propertyName, readMode);
}
Value CadAdapter::setPropertyValue(const Value& value, const Value& propertyName, const Value& documentPath) {
    return facade().setPropertyValue(value, propertyName, documentPath);
}
Value CadAdapter::bulkGetPropertyValue() { throw NotImplementedOperation("bulkGetPropertyValue"); }
Value CadAdapter::bulkSetPropertyValue() { throw NotImplementedOperation("bulkSetPropertyValue"); }
Value CadAdapter::getActiveSuitableProps(const Value&) { return facade().readActiveDocumentProperties("", true); }
Value CadAdapter::readDocumentPropertiesByPath(const std::string& file_path, const std::string& config_name) {
    return facade().readDocumentPropertiesByPath(file_path, config_name, true);
}
Value CadAdapter::setAllPropertyValue(const Value& comp_props, const Value& doc_props, const std::string& writeMode,
                                      const std::string& configuration) {
    // Only the exact text "selected" gives true; every other write mode, an empty one included,
    // gives false.
    return facade().SetSelectPropertyValues(comp_props, doc_props, writeMode == "selected", configuration);
}
Value CadAdapter::setAllPropertyFromFile(const std::string& fileName, const Value& comp_props, const Value& doc_props,
                                         const std::string& configuration) {
    return facade().writeDocumentConfigurationProperty(fileName, comp_props, doc_props, configuration);
}

Value CadAdapter::getCadStructure(const std::string& level, const Value& saveCutListRawMaterialBom,
                                  bool skipCADReadonlyFileStructure, bool summarize, const Value& bomPhantom,
                                  std::shared_ptr<kestrova::progress::ProgressReporter> progress) {
    // The integration is always handed a reporter: the one given, else one that does nothing.
    facade().setProgress(progress ? std::move(progress) : std::make_shared<kestrova::progress::ProgressReporter>());
    // The reporter has to be set before this call, which has no argument for it. Mind the order:
    // level comes first in this method's parameters but third here.
    return facade().readAssemlblyStructure(saveCutListRawMaterialBom, skipCADReadonlyFileStructure, level, summarize,
                                           bomPhantom);
}

Value CadAdapter::getCadStructureSelected(const Value& direction) { return facade().getCadStructureSelected({direction}); }
void CadAdapter::setPropertyNeeds(std::shared_ptr<const std::unordered_set<std::string>> needs) {
    facade().setPropertyNeeds(std::move(needs));
}
Value CadAdapter::getParentFlatListPath() { return facade().getWhereUsedStructure(); }
Value CadAdapter::renameSelectedComponent(const std::string& name, const std::string& description) {
    return facade().renameSelectedComponent(name, description);
}
std::string CadAdapter::generatePdf(const std::string& path) { return facade().generatePdf(path); }
Value CadAdapter::generateLinkedPdf(const std::string& path) {
    // The integrations print the first drawing beside the model and answer "" when there is
    // none: a model without one costs no call (the extensions are asked once).
    std::optional<std::vector<std::string>> extensions;
    {
        // The lock covers the question to the facade, so two first calls at once ask only once. It
        // ends before the folder search and the printing, so a long print does not hold up other
        // threads here.
        std::lock_guard lock(linkedDrawingMutex_);
        // An empty list is kept as an answer too, and then every later call returns "". If the
        // question throws, nothing is kept and the next call asks again.
        if (!linkedDrawingExtensions_) linkedDrawingExtensions_ = drawingExtensions();
        extensions = linkedDrawingExtensions_;
    }
    if (!drawingBeside(path, *extensions)) return "";
    return facade().generateLinkedPdf(path);
}

namespace {

// A file name as the file system compares it: as it is, but on Windows by Windows rules.
std::string comparedName(const std::filesystem::path& name) {
#ifdef _WIN32
    // On Windows, string() converts the name to the code page and throws when it cannot; listed
    // catches this while it reads a folder.
    return kestrova::filesystem::paths::comparisonKey(name.string());
#else
    return name.string();
#endif
}

struct FolderListings {
    std::mutex mutex;
    // The number of OneFolderListing objects alive. It is a count and not a flag so that they may
    // nest or overlap between threads: with two alive it is 2, the end of one leaves 1 and the
    // listings stay, and the end of the other clears them.
    int depth = 0;
    // Per folder, its names as compared; none when it could not be listed.
    std::unordered_map<std::string, std::optional<std::unordered_set<std::string>>> folders;
};

FolderListings& folderListings() {
    static FolderListings listings;
    return listings;
}

// Inside a OneFolderListing, whether the folder's listing holds the name (then it still has to be
// a file); none outside one or for a folder that cannot be listed.
std::optional<bool> listed(const std::string& folder, const std::string& name) {
    auto& listings = folderListings();
    // Held while the folder is read as well, so a folder is read once for all threads; the others
    // wait meanwhile.
    std::lock_guard lock(listings.mutex);
    // With no OneFolderListing alive nothing would clear a stored listing, so none is made and the
    // caller asks the file system.
    if (listings.depth == 0) return std::nullopt;
    auto known = listings.folders.find(folder);
    if (known == listings.folders.end()) {
        // Stays none for a folder that cannot be read, which differs from an empty set: an empty
        // folder surely lacks the name, an unreadable one leaves the question open.
        std::optional<std::unordered_set<std::string>> names;
        std::error_code ec;
        // An empty folder text stands for the current directory, which has to be named "." because
        // an empty path cannot be opened. With ec given, a failure to open is reported there and
        // not thrown.
        std::filesystem::directory_iterator entries(folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder), ec);
        if (!ec) {
            names.emplace();
            try {
                // A failed increment sets ec and ends the walk, so ec is tested here and again
                // after the loop.
                for (const auto end = std::filesystem::directory_iterator(); !ec && entries != end; entries.increment(ec))
                    names->insert(comparedName(entries->path().filename()));
            } catch (const std::exception&) {
                ec = std::make_error_code(std::errc::illegal_byte_sequence);  // a name this code page cannot hold
            }
            // A listing that broke off halfway is dropped whole. Kept, it would answer a firm no
            // for names it had not reached, and an existing drawing would be passed over.
            if (ec) names.reset();
        }
        // A failed reading is stored as well, so the folder is not tried again until the listings
        // are cleared.
        known = listings.folders.emplace(folder, std::move(names)).first;
    }
    if (!known->second) return std::nullopt;
    // The name must go through the same comparedName as the stored ones, or equal names could fail
    // to match. Folders are in the listing too, so true does not yet mean a file.
    return known->second->count(comparedName(std::filesystem::path(name))) > 0;
}

}  // namespace

// Joins the path's stem and each extension as they are, so an extension must bring its own dot:
// stem "plate" with ".drw" looks for "plate.drw". The first file found ends the search, and an
// empty list of extensions gives false.
bool drawingBeside(const std::string& path, const std::vector<std::string>& drawingExtensions) {
    const std::string folder = kestrova::filesystem::paths::dirName(path);
    const std::string stem = model_object::path_rules::stem(path);
    for (const auto& extension : drawingExtensions) {
        // Only a firm no skips the extension. An empty optional is not equal to false, so an
        // unknown answer goes on to the file check; testing with ! instead would skip the unknown
        // ones and let the firm no through.
        if (listed(folder, stem + extension) == false) continue;
        std::error_code ec;
        // Needed even after a listing's yes, since the name may belong to a folder or the file may
        // be gone by now. An error in ec counts as no file.
        if (std::filesystem::is_regular_file(std::filesystem::path(folder) / (stem + extension), ec)) return true;
    }
    return false;
}

// While one is alive, a folder's listing stays as it was first read: a drawing created after that
// is not found until the last one ends. Keep its scope to a stretch of work that adds no drawings
// it must find.
OneFolderListing::OneFolderListing() {
    auto& listings = folderListings();
    std::lock_guard lock(listings.mutex);
    ++listings.depth;
}

OneFolderListing::~OneFolderListing() {
    auto& listings = folderListings();
    std::lock_guard lock(listings.mutex);
    // The last one to end drops the listings, so the next OneFolderListing reads the folders anew.
    if (--listings.depth == 0) listings.folders.clear();
}
// The two numbers have no effect here; the facade gets the path alone.
std::string CadAdapter::generateImage(const std::string& path, int, int) { return facade().generateImage(path); }

// The optional operations share this pattern: requireOptional throws MissingOperation before the
// facade is touched, then the _optional_ method makes the call. The text passed must be the
// adapter's name from OPTIONAL_METHODS, because a name in neither list throws on every call.
Value CadAdapter::saveFileAs(const std::string& oldFilePath, const std::string& newFilePath, const Value& references) {
    requireOptional("saveFileAs");
    return _optional_saveFileAs(oldFilePath, newFilePath, references);
}
Value CadAdapter::replaceReference(const std::string& referencingPath, const std::string& oldModelPath,
                                   const std::string& newModelPath) {
    requireOptional("replaceReference");
    return _optional_replaceReference(referencingPath, oldModelPath, newModelPath);
}
Value CadAdapter::setOpenDocumentsWritable(const std::vector<std::string>& filePaths) {
    requireOptional("setOpenDocumentsWritable");
    return _optional_setOpenDocumentsWritable(filePaths);
}
Value CadAdapter::openStates(const std::vector<std::string>& filePaths) {
    requireOptional("openStates");
    return _optional_openStates(filePaths);
}
Value CadAdapter::saveNewDocument(const std::string& filePath) {
    requireOptional("saveNewDocument");
    return _optional_saveNewDocument(filePath);
}
Value CadAdapter::setFileLabel(const std::string& filePath, const std::string& name, const std::string& description) {
    requireOptional("setFileLabel");
    return _optional_setFileLabel(filePath, name, description);
}
Value CadAdapter::setAllPropertyValueOnTarget(const std::string& target, const Value& comp_props,
                                              const Value& doc_props, const std::string& configuration) {
    requireOptional("setAllPropertyValueOnTarget");
    return _optional_setAllPropertyValueOnTarget(target, comp_props, doc_props, configuration);
}

Value CadAdapter::_optional_saveFileAs(const std::string& oldFilePath, const std::string& newFilePath,
                                       const Value& references) {
    // The facade gets an object in every case: null or any other value that is not an object
    // becomes an empty one, and an object is copied key by key.
    Value copy = Value::object();
    if (references.is_object()) {
        for (auto it = references.begin(); it != references.end(); ++it) copy[it.key()] = it.value();
    }
    return facade().saveAsByPath(oldFilePath, newFilePath, copy);
}
Value CadAdapter::_optional_replaceReference(const std::string& referencingPath, const std::string& oldModelPath,
                                             const std::string& newModelPath) {
    return facade().replaceReferenceByPath(referencingPath, oldModelPath, newModelPath);
}
Value CadAdapter::_optional_setOpenDocumentsWritable(const std::vector<std::string>& filePaths) {
    // The facade takes a vector of Value, so the texts are first wrapped by pathList and then
    // copied over in the same order.
    const Value list = pathList(filePaths);
    return facade().setDocumentsWritable(std::vector<Value>(list.begin(), list.end()));
}
Value CadAdapter::_optional_openStates(const std::vector<std::string>& filePaths) {
    const Value list = pathList(filePaths);
    return facade().getOpenStates(std::vector<Value>(list.begin(), list.end()));
}
Value CadAdapter::_optional_saveNewDocument(const std::string& filePath) { return facade().saveNewDocument(filePath); }
Value CadAdapter::_optional_setFileLabel(const std::string& filePath, const std::string& name,
                                         const std::string& description) {
    return facade().setFileLabel(filePath, name, description);
}
// The configuration is not passed on: the facade gets only the target and the two sets of
// properties.
Value CadAdapter::_optional_setAllPropertyValueOnTarget(const std::string& target, const Value& comp_props,
                                                        const Value& doc_props, const std::string&) {
    return facade().writeObjectProperties(target, comp_props, doc_props);
}

}  // namespace kestro_plm_core::cad
