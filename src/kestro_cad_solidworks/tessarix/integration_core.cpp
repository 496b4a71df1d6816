// Attaching to SolidWorks, the active document and its kind, configurations, the current
// entity and the selection, file names and the major version.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "common/logging.h"
#include "kestro_cad_solidworks/tessarix/method_timing.h"
#include "kestro_cad_solidworks/tessarix/solidworks_integration.h"
#include "kestro_cad_solidworks/tessarix/sw_access.h"
#include "tessarix/dispatch.h"
#include "tessarix/errors.h"
#include "tessarix/utils.h"

namespace kestro_cad_solidworks {

using namespace access;
using namespace constant;
namespace fs = std::filesystem;

namespace access {

// Entries that are None become empty strings instead of being dropped, so the positions in the
// result still match those in the SolidWorks array. A value that is None or not an array gives an
// empty list.
std::vector<std::string> texts(const Variant& v) {
    std::vector<std::string> out;
    if (v.isNone() || !v.isArray()) return out;
    for (const auto& item : v.toVector()) out.push_back(item.isNone() ? std::string() : item.toString());
    return out;
}

// An entry that is not an object is kept as a null pointer, so the list has the length of the
// source array and a caller has to test an element before using it.
std::vector<CadObject> objects(const Variant& v) {
    std::vector<CadObject> out;
    if (v.isNone() || !v.isArray()) return out;
    for (const auto& item : v.toVector()) out.push_back(item.isObject() ? item.toDispatch() : nullptr);
    return out;
}

std::string errorText(const std::exception& error) { return tessarix::errorRepr(error); }

bool fileExists(const std::string& path) {
    // The error_code form of the check makes a path that cannot be examined answer false instead
    // of throwing. A folder answers false too, since it is not a regular file.
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

}  // namespace access

IntegrationSetting::IntegrationSetting() {
    // Extensions are held in upper case with their dot, because upperExtension raises a file's
    // extension to upper case before it is looked up here. An entry written ".sldprt" would match
    // no file.
    PARTEXTENSIONS = {".SLDPRT"};
    ASSYEXTENSIONS = {".SLDASM"};
    DRAWINGEXTENSIONS = {".SLDDRW"};
    OPENINGEXTENSIONS = {};
}

// ---- shared name maps ---------------------------------------------------------------------------

tessarix::com::DispId NameMap::id(tessarix::com::Dispatch& object, const std::string& name) {
    // The ids are those of the object that was asked first, and they are reused for whatever
    // object comes later. A map may therefore be shared only among objects of one type.
    const auto it = ids_.find(name);
    if (it != ids_.end()) return it->second;
    ++lookups_;
    const auto id = object.idOfName(name);
    // Stored after idOfName has answered: a name that makes it throw leaves no entry and is looked
    // up again next time, though lookups_ has already counted the attempt.
    ids_.emplace(name, id);
    return id;
}

const std::string& NameMap::typeName(tessarix::com::Dispatch& object) {
    // Asked of the first object and kept, under the same rule as the ids: the objects that share a
    // map share a type.
    if (!typeName_) typeName_ = object.typeName();
    return *typeName_;
}

Variant Carried::call(const std::string& name, const std::vector<Variant>& args) const {
    if (!object_) throw tessarix::CadError("'NoneType' object has no attribute '" + name + "'");
    // Both flags are passed so that one call serves a property read as well as a method, without
    // the caller having to say which of the two the name is.
    return object_->invoke(names_->id(*object_, name), tessarix::com::DISPATCH_METHOD | tessarix::com::DISPATCH_PROPERTYGET, args);
}

std::string Carried::typeName() const { return object_ ? names_->typeName(*object_) : std::string("NoneType"); }

// ---- attach --------------------------------------------------------------------------------------

SolidWorksIntegration::SolidWorksIntegration(const CadObject& editorObject, const Value& editorCLSID) {
    LK_DEBUG("SolidWorks Integration Start");
    _checkifexec = _checkifexecutable();
    // Without an editor object the integration is still built and configured, but app() throws
    // until setEditor or startEditor has attached SolidWorks.
    if (editorObject)
        setEditor(editorObject, editorCLSID);
    else
        LK_DEBUG("Editor com object not set");
    setSettings(std::make_shared<IntegrationSetting>());
    LK_DEBUG("SolidWorks Integration Configured");
}

void SolidWorksIntegration::setEditor(const CadObject& application, const Value& classId) {
    SW_TIMED("setEditor");
    LK_DEBUG("SolidWorks Integration : Start");
    if (!application) throw tessarix::CadError("No SolidWorks object was given to attach to");
    _application = application;
    tessarix::utils::printAndLog("[setEditor] Integration : self._application (" + tessarix::com::describe(_application) + ")");
    // Null, false and an empty string all count as "no class id"; startEditor passes false for
    // this reason. Anything else is taken as an id and has its form checked below.
    const bool given = classId.is_string() ? !classId.get<std::string>().empty() : (!classId.is_null() && classId != false);
    if (given) {
        const std::string textForm = classId.is_string() ? classId.get<std::string>() : classId.dump();
        std::string hex;
        // Braces and hyphens are dropped and letters lowered, so several spellings reach one form:
        // "{ABCDEF01-2345-6789-ABCD-EF0123456789}" becomes 32 hex digits, which are cut 8-4-4-4-12
        // into "abcdef01-2345-6789-abcd-ef0123456789".
        for (char ch : textForm)
            if (ch != '{' && ch != '}' && ch != '-') hex += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (hex.size() == 32 && hex.find_first_not_of("0123456789abcdef") == std::string::npos) {
            _CLSID = hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" + hex.substr(20);
        } else {
            // A malformed id is logged and goes no further: _application is already set, so the
            // attachment stands and _CLSID keeps whatever value it had.
            LK_ERROR("Unable to compute UUID due to error " +
                     tessarix::errorRepr(tessarix::ValueError("badly formed hexadecimal UUID string")));
        }
    } else {
        LK_DEBUG("[setEditor] No Clsid procided from invocation");
    }
    LK_DEBUG(common::pycompat::percentFill("Integration : solidworks (%r) tmpappl (%r)",
                                           {tessarix::com::describe(application), tessarix::com::describe(_application)}));
}

CadObject dispatchSolidWorks() { return tessarix::utils::dispatchObject("SldWorks.Application"); }

void SolidWorksIntegration::startEditor() {
    SW_TIMED("startEditor");
    setEditor(dispatchSolidWorks(), false);
}

// The base takes the record over; a record that carries ALTERNATE_CONFIGURATION also names the
// default configuration (defaultConfigurationNaming), whatever its value, empty or false included.
void SolidWorksIntegration::setSettings(std::shared_ptr<tessarix::TemplateIntegrationSetting> setting) {
    SW_TIMED("setSettings");
    // A second owner of the record, taken because the parameter is moved into the base on the next
    // line and would be empty when the fields are read.
    const std::shared_ptr<tessarix::TemplateIntegrationSetting> record = setting;
    TemplateIntegration::setSettings(std::move(setting));
    for (const auto& [name, value] : record->publicFields())
        if (name == "ALTERNATE_CONFIGURATION") defaultConfigurationNaming = value;
}

// The customer's attributes this integration reads itself; any other goes to the base.
void SolidWorksIntegration::setAttribute(const std::string& name, const Value& value) {
    if (name == "defaultConfigurationNaming") {
        defaultConfigurationNaming = value;
    } else if (name == "printer_settings") {
        printer_settings = value;
    } else if (name == "documentProperties") {
        documentProperties = value;
    } else if (name == "_cookie") {
        // A value that is not an integer is ignored and the cookie already held stays.
        if (value.is_number_integer()) _cookie = value.get<long long>();
    } else if (name == "macroFolders") {
        // The list is emptied before the value is examined, so a value that is not an array leaves
        // a list that is set but empty. Elements that are not strings are skipped.
        macroFolders.emplace();
        if (value.is_array())
            for (const auto& v : value)
                if (v.is_string()) macroFolders->push_back(v.get<std::string>());
    } else {
        TemplateIntegration::setAttribute(name, value);
    }
}

std::optional<Value> SolidWorksIntegration::attribute(const std::string& name) const {
    if (name == "defaultConfigurationNaming") return defaultConfigurationNaming;
    if (name == "printer_settings") return printer_settings;
    if (name == "documentProperties") return documentProperties;
    return TemplateIntegration::attribute(name);
}

// The gate to the application object: a method that goes through it fails with a clear error when
// nothing is attached, instead of calling into a null pointer.
const CadObject& SolidWorksIntegration::app() const {
    if (!_application) throw tessarix::CadError("SolidWorks is not attached");
    return _application;
}

void SolidWorksIntegration::SetWorkingDirectory(const std::string& filename) {
    SW_TIMED("SetWorkingDirectory");
    sldworks::SetCurrentWorkingDirectory(app(), filename);
}

void SolidWorksIntegration::SetUserDirectory(const std::string& filename) {
    SW_TIMED("SetUserDirectory");
    // The path is just remembered here; unlike SetWorkingDirectory, nothing is sent to SolidWorks.
    userDirectoryPath = filename;
}

Value SolidWorksIntegration::getProcessId() {
    SW_TIMED("getProcessId");
    return get(app(), "GetProcessID").toInt();
}

Value SolidWorksIntegration::quitApplication() {
    SW_TIMED("quitApplication");
    get(app(), "ExitApp");
    return Value();
}

// ---- active document and kinds ---------------------------------------------------------------------

// ActiveDoc read once for its kind and its edit target: a faster road to the same document.
CadObject SolidWorksIntegration::_activeDocument() {
    // While a component is being edited inside an assembly, the edit target is that component's
    // document, so methods built on this one act on the part being edited and not on the assembly
    // around it. With no document open the result is null, which _isAssembly lets through.
    const CadObject doc = object(app(), "ActiveDoc");
    if (_isAssembly(doc)) return object(doc, "GetEditTarget");
    return doc;
}

bool SolidWorksIntegration::_isPart(const CadObject& doc) {
    SW_TIMED("_isPart");
    return number(doc, "GetType") == swDocPART;
}
bool SolidWorksIntegration::_isAssembly(const CadObject& doc) {
    SW_TIMED("_isAssembly");
    // The null test comes first because _activeDocument passes on whatever ActiveDoc gave, and
    // that is null when no document is open.
    return doc && number(doc, "GetType") == swDocASSEMBLY;
}
bool SolidWorksIntegration::_isDrawing(const CadObject& doc) {
    SW_TIMED("_isDrawing");
    return number(doc, "GetType") == swDocDRAWING;
}
// The type is read once for both kinds: a faster road to the answer of _isPart, then _isAssembly.
bool SolidWorksIntegration::_isModel(const CadObject& doc) {
    SW_TIMED("_isModel");
    if (!doc) return false;
    const long long type = number(doc, "GetType");
    return type == swDocPART || type == swDocASSEMBLY;
}
bool SolidWorksIntegration::_isLayout(const CadObject& doc) {
    SW_TIMED("_isLayout");
    // A document counts as a layout when _getViewFromModelModel finds at least one entry for it.
    // _getDocType uses this to tell "2DLY" from a plain "2D" drawing.
    return !_getViewFromModelModel(doc).empty();
}
bool SolidWorksIntegration::IsModel() { return _isModel(_activeDocument()); }
bool SolidWorksIntegration::isAssembly() { return _isAssembly(_activeDocument()); }
bool SolidWorksIntegration::Is2D() { return _isDrawing(_activeDocument()); }
bool SolidWorksIntegration::IsLayout() { return _isLayout(_activeDocument()); }
bool SolidWorksIntegration::HasToBeSaved() { return flag(_activeDocument(), "GetSaveFlag"); }

Value SolidWorksIntegration::_IsLocal(const CadObject& doc) {
    SW_TIMED("_IsLocal");
    // The document has to be the assembly in which the editing takes place. A part, such as
    // _activeDocument gives during an edit in context, is answered false here before its component
    // is looked for.
    if (!_isAssembly(doc)) return false;
    const CadObject component = object(doc, "GetEditTargetComponent");
    if (!component) return false;
    // A virtual component is stored inside the assembly and has no file of its own, which is what
    // local means here.
    return flag(component, "IsVirtual");
}

Value SolidWorksIntegration::IsLocal() { return _IsLocal(ActiveDocument()); }

std::string SolidWorksIntegration::_getDocType(const CadObject& doc) {
    SW_TIMED("_getDocType");
    const long long type = number(doc, "GetType");
    if (type == swDocPART) return "3DP";
    if (type == swDocASSEMBLY) return "3DA";
    if (type == swDocDRAWING) return _isLayout(doc) ? "2DLY" : "2D";
    // A type outside the three kinds gives an empty string, for which getDocExteFromDocType in
    // turn answers null.
    return "";
}

Value SolidWorksIntegration::getDocExteFromDocType(const std::string& docType) {
    SW_TIMED("getDocExteFromDocType");
    if (docType == "3DP") return ".sldprt";
    if (docType == "3DA") return ".sldasm";
    if (docType == "2DLY" || docType == "2D") return ".slddrw";
    return Value();
}

Value SolidWorksIntegration::_getDocExteFromType(const CadObject& doc) {
    SW_TIMED("_getDocExteFromType");
    if (_isPart(doc)) return ".sldprt";
    if (_isAssembly(doc)) return ".sldasm";
    if (_isDrawing(doc)) return ".slddrw";
    return Value();
}

Value SolidWorksIntegration::getFileExtension(const CadObject& objDocument) {
    SW_TIMED("getFileExtension");
    // A null argument stands for the active document, which during an edit in context is the
    // component being edited.
    return _getDocExteFromType(objDocument ? objDocument : _activeDocument());
}

std::string SolidWorksIntegration::getActiveExtention() {
    SW_TIMED("getActiveExtention");
    if (isAssembly()) return ".sldasm";
    if (IsLayout()) return ".slddrw";
    return ".sldprt";
}

// ---- configurations ---------------------------------------------------------------------------------

std::string SolidWorksIntegration::_activeConfiguration(const CadObject& given) {
    SW_TIMED("_activeConfiguration");
    const CadObject doc = given ? given : _activeDocument();
    // Drawings have no configurations, so they are answered with an empty name before the
    // configuration is asked for, which would otherwise end in the error below.
    if (_isDrawing(doc)) return "";
    CadObject configuration;
    // The major version picks the road: below 20 the document is asked directly, from 20 on its
    // ConfigurationManager is.
    if (_getVersion() < 20) {
        configuration = object(doc, "GetActiveConfiguration");
    } else {
        configuration = object(object(doc, "ConfigurationManager"), "ActiveConfiguration");
    }
    // A missing configuration is an error here, while getActiveConfiguration answers an empty name
    // for it. IsDefaultConfiguration relies on the difference: an empty name would count as the
    // default.
    if (!configuration) throw tessarix::CadError("SolidWorks gives no active configuration of " + q(_getFileNameByDoc(doc)));
    return text(configuration, "Name");
}

namespace {

// The configuration a component shows (its ReferencedConfiguration), else a document's active
// one; `member` reads a member of the object asked, `typeName` names its type for the timing line.
template <class Member, class TypeName>
std::string configurationShown(const Member& member, const TypeName& typeName) {
    const auto started = std::chrono::steady_clock::now();
    const auto ms = [&] { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count(); };
    char line[160];
    try {
        // A component has this member and a document does not, so the read doubles as the test of
        // which one was given. The failure on a document is expected and leads to the
        // ConfigurationManager below.
        const Variant referenced = member("ReferencedConfiguration");
        // A member that exists but holds None ends the search with an empty name; the active
        // configuration is not tried in its place.
        const std::string name = referenced.isNone() ? std::string() : referenced.toString();
        // snprintf cuts the text to the size of the buffer, so a long type name shortens the log
        // line and does no more.
        std::snprintf(line, sizeof line, "[perf-conf] try ok   %6.1f ms  %s", ms(), typeName().c_str());
        LK_DEBUG(line);
        return name;
    } catch (const std::exception&) {
        std::snprintf(line, sizeof line, "[perf-conf] try KO   %6.1f ms  %s", ms(), typeName().c_str());
        LK_DEBUG(line);
    }
    const Variant manager = member("ConfigurationManager");
    const CadObject active = object(manager.isObject() ? manager.toDispatch() : nullptr, "ActiveConfiguration");
    return active ? text(active, "Name") : std::string();
}

}  // namespace

std::string SolidWorksIntegration::getActiveConfigurationName(const CadObject& compDef) {
    SW_TIMED("getActiveConfigurationName");
    return configurationShown([&](const char* name) { return get(compDef, name); },
                              [&] { return compDef ? compDef->typeName() : std::string("NoneType"); });
}

std::string SolidWorksIntegration::getActiveConfigurationName(const Carried& compDef) {
    SW_TIMED("getActiveConfigurationName");
    // The same search as for a plain object, but member names are resolved through the shared
    // NameMap, so over many components of one type each name is looked up once.
    return configurationShown([&](const char* name) { return compDef.call(name); }, [&] { return compDef.typeName(); });
}

Value SolidWorksIntegration::getAllConfigurations(const CadObject& given) {
    SW_TIMED("getAllConfigurations");
    try {
        const CadObject doc = given ? given : _activeDocument();
        Value out = Value::array();
        for (const auto& name : texts(get(doc, "GetConfigurationNames"))) out.push_back(name);
        return out;
    } catch (const std::exception& e) {
        // A failure is logged and looks to the caller like a document without configurations.
        // activateConfiguration then answers false, because the name is not in the empty list.
        LK_WARNING("Cannot get configuration names due to error " + errorText(e));
        return Value::array();
    }
}

Value SolidWorksIntegration::getConfigurationNames() {
    SW_TIMED("getConfigurationNames");
    const CadObject doc = _activeDocument();
    if (!doc || !_isModel(doc)) return Value::array();
    return getAllConfigurations(doc);
}

Value SolidWorksIntegration::getActiveConfiguration() {
    SW_TIMED("getActiveConfiguration");
    const CadObject doc = _activeDocument();
    if (!doc || !_isModel(doc)) return "";
    // The active configuration read once for its name: a faster road to the same name.
    const CadObject active = object(object(doc, "ConfigurationManager"), "ActiveConfiguration");
    return active ? text(active, "Name") : std::string();
}

Value SolidWorksIntegration::activateConfiguration(const Value& configurationName) {
    SW_TIMED("activateConfiguration");
    const Value names = getConfigurationNames();
    // The match is exact, letter case included. The list holds strings, so a value of another type
    // is turned away here and the conversion to string at the end cannot throw.
    if (std::find(names.begin(), names.end(), configurationName) == names.end()) return false;
    // A configuration that is already active counts as success and skips the rebuild that
    // setConfiguration would run.
    if (getActiveConfiguration() == configurationName) return true;
    return setConfiguration(configurationName.get<std::string>());
}

bool SolidWorksIntegration::setConfiguration(const std::string& name) {
    SW_TIMED("setConfiguration");
    const bool shown = get(_activeDocument(), "ShowConfiguration2", {Variant(name)}).toBool();
    // The rebuild follows a change that was accepted; a refused one leaves the model alone and is
    // reported by the return value. Its errors pass through, so the configuration may have changed
    // even when this method throws.
    if (shown) rebuildDocument();
    return shown;
}

void SolidWorksIntegration::rebuild() {
    SW_TIMED("rebuild");
    rebuildDocument();
}

// A rebuild SolidWorks answers false to is logged; an error of SolidWorks (no document among
// them) reaches the caller, so that a configuration change or a rebuild asked for by name is
// not taken for done.
void SolidWorksIntegration::rebuildDocument(const CadObject& given) {
    SW_TIMED("rebuildDocument");
    const CadObject doc = given ? given : _activeDocument();
    get(object(doc, "Extension"), "Rebuild", {Variant(swRebuildAll)});
    // A refusal here is a warning and the forced rebuild still runs; the outcome of that last step
    // decides whether success or an error is logged.
    if (!get(doc, "EditRebuild3").toBool()) LK_WARNING("Unable to rebuild active model");
    // The argument is SolidWorks' "top level only" switch: false rebuilds the subassemblies as
    // well.
    if (get(doc, "ForceRebuild3", {Variant(false)}).toBool()) {
        LK_INFO("rebuild success");
    } else {
        LK_ERROR("rebuild error");
    }
}

std::string SolidWorksIntegration::GetCurrentConfiguration() {
    std::string name = _activeConfiguration();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The name comes back in lower case, with "Default" in any letter case turned into the empty
    // name. "Long" gives "long", so the result cannot be compared directly with the names from
    // getConfigurationNames.
    return name == "default" ? std::string() : name;
}

Value SolidWorksIntegration::getOldestConfiguration(bool getConfigId) {
    SW_TIMED("getOldestConfiguration");
    const CadObject doc = _activeDocument();
    std::optional<long long> best;
    std::string name;
    // Of two configurations with one id, the later is the one named.
    for (const auto& n : texts(get(doc, "GetConfigurationNames"))) {
        const CadObject configuration = object(doc, "GetConfigurationByName", {Variant(n)});
        const long long id = number(configuration, "GetID");
        // The lowest id wins, ids being taken as a sign of age. With A=3, B=1 and C=1, A is taken
        // first, B replaces it and C replaces B, so C is named.
        if (!best || id <= *best) {
            best = id;
            name = n;
        }
    }
    // With the id asked for, the answer is a pair of id and name; a document without
    // configurations gives false and an empty name.
    if (getConfigId) return Value::array({best ? Value(*best) : Value(false), name});
    return name;
}

std::string SolidWorksIntegration::_getSavedConfigurationName() {
    const CadObject doc = _activeDocument();
    const auto names = texts(get(doc, "GetCustomInfoNames2", {Variant("")}));
    // The list of names is searched before the value is read, so a document that lacks the
    // property is told apart and gives an empty name.
    if (std::find(names.begin(), names.end(), "DefaultConfigName") == names.end()) return "";
    std::string saved = get(doc, "GetCustomInfoValue", {Variant(""), Variant("DefaultConfigName")}).toString();
    // Lowered because IsDefaultConfiguration compares it with the lowered active name. The
    // property in the document keeps the letter case it was written with.
    std::transform(saved.begin(), saved.end(), saved.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return saved;
}

Value SolidWorksIntegration::GetRibbonStatus(const std::string& /*ribbonName*/) {
    SW_TIMED("GetRibbonStatus");
    return Value::array();
}

void SolidWorksIntegration::_setSavedConfigurationName(const std::string& configurationName) {
    SW_TIMED("_setSavedConfigurationName");
    _writeProperty(_activeDocument(), "DefaultConfigName", configurationName, swCustomInfoText, "");
}

// Whether the active configuration is the document's default: by name (the empty name,
// "default", or the oldest configuration), or by the default name saved in the document. A
// document that has no saved name yet gets the active configuration's name saved as its
// default, and the active configuration is then its default.
bool SolidWorksIntegration::IsDefaultConfiguration() {
    std::string active = _activeConfiguration();
    std::string lower = active;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Null, false, an empty string and 0 all switch naming off, as does a setting that was not
    // given. Any other value turns it on, and its content plays no further part here.
    const bool byName = defaultConfigurationNaming && !defaultConfigurationNaming->is_null() && *defaultConfigurationNaming != false &&
                        *defaultConfigurationNaming != "" && *defaultConfigurationNaming != 0;
    // getOldestConfiguration runs last, after the two cheap tests, since it asks SolidWorks for
    // every configuration. Its name is compared with the active one in original letter case, as
    // both come straight from the document.
    if (byName) return lower.empty() || lower == "default" || active == getOldestConfiguration().get<std::string>();
    std::string saved = _getSavedConfigurationName();
    if (saved.empty()) {
        // This question can write to the document: the first call on a document without a saved
        // name stores the property. The lowered name is then used directly, as reading it back
        // would give the same.
        _setSavedConfigurationName(active);
        saved = lower;
    }
    return lower.empty() || saved == lower;
}

// ---- current entity, selection, names ------------------------------------------------------------------

CadObject SolidWorksIntegration::_getCurrentEnt() {
    const CadObject doc = _activeDocument();
    if (!doc) return nullptr;
    const long long type = number(doc, "GetType");
    if (type == swDocPART || type == swDocASSEMBLY || type == swDocDRAWING) return doc;
    return nullptr;
}

bool SolidWorksIntegration::isCuttedItem(const CadObject& obj) {
    SW_TIMED("isCuttedItem");
    try {
        // An object that fails when asked for its type is logged and taken as not being a cut-list
        // item, so GetCurrent can go on to its fallback.
        return number(obj, "GetType") == swCuttedListItemType;
    } catch (const std::exception& e) {
        LK_ERROR(e.what());
        return false;
    }
}

CadObject SolidWorksIntegration::GetCurrent(bool selectedItem) {
    SW_TIMED("GetCurrent");
    const CadObject entity = _getCurrentEnt();
    if (!entity) return nullptr;
    // A drawing is returned before the selection is looked at, so what is selected on a sheet has
    // no effect.
    if (_isDrawing(entity)) return entity;
    const CadObject selection = object(entity, "SelectionManager");
    // The component that owns the first selected object wins whatever selectedItem says: picking a
    // face in an assembly gives the component the face belongs to. SolidWorks counts selected
    // objects from 1.
    if (const CadObject component = object(selection, "GetSelectedObjectsComponent2", {Variant(1)})) return component;
    // From here on the selection belongs to no component. The caller has to ask for the item
    // itself, and even then a cut-list item is the one kind returned; anything else gives the
    // document.
    if (!selectedItem) return entity;
    const CadObject first = object(selection, "GetSelectedObject6", {Variant(1), Variant(0)});
    if (!first) return entity;
    try {
        const long long type = number(first, "GetType");
        if (isCuttedItem(first)) return first;
        std::printf("Selected entity %lld\n", type);
    } catch (const std::exception& e) {
        LK_ERROR("Error getting type from entity " + errorText(e));
    }
    return entity;
}

// The paths of what is selected, each once; "NOT_FOUND" for a selected object SolidWorks
// answers as empty.
Value SolidWorksIntegration::getSelectedFiles() {
    SW_TIMED("getSelectedFiles");
    const CadObject entity = _getCurrentEnt();
    if (!entity) return Value();
    Value out = Value::array();
    const auto add = [&](const std::string& path) {
        // A linear search keeps the order of selection while dropping repeats: two faces of one
        // part give its path once.
        if (std::find(out.begin(), out.end(), Value(path)) == out.end()) out.push_back(path);
    };
    if (_isModel(entity)) {
        const CadObject selection = object(entity, "SelectionManager");
        const long long count = get(selection, "GetSelectedObjectCount2", {Variant(-1)}).toInt();
        for (long long i = 1; i <= count; ++i) {
            const CadObject obj = object(selection, "GetSelectedObject6", {Variant(i), Variant(0)});
            std::string path;
            try {
                path = text(obj, "GetPathName");
            } catch (const std::exception&) {
                // An empty object gives "NOT_FOUND"; any other fails here the same way.
                path = _getFileNameByDoc(obj);
            }
            add(path);
        }
    }
    // Reached with an empty list when the entity is a drawing or nothing is selected; the answer
    // is then the document's own path.
    if (out.empty()) add(_getFileNameByDoc(entity));
    return out;
}

std::string SolidWorksIntegration::_getFileNameByDoc(const CadObject& doc) {
    SW_TIMED("_getFileNameByDoc");
    // A marker for "no document", distinct from the empty string SolidWorks gives for a document
    // that has not been saved yet. Callers that use the result as a path have to rule it out
    // first.
    if (!doc) return "NOT_FOUND";
    return text(doc, "GetPathName");
}

std::string SolidWorksIntegration::_getNameByFile(const std::string& fileName) {
    SW_TIMED("_getNameByFile");
    if (fileName.empty()) return "";
    const auto slash = fileName.find_last_of("/\\");
    const auto dot = fileName.rfind('.');
    // A dot before the last separator belongs to a folder, not to an extension: "C:\v1.2\bolt" is
    // returned whole, while "C:\v1.2\bolt.sldprt" becomes "C:\v1.2\bolt". The folder stays in the
    // result.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return fileName;
    return fileName.substr(0, dot);
}

std::string SolidWorksIntegration::_getPartNameByDef(const CadObject& component) {
    SW_TIMED("_getPartNameByDef");
    const std::string name = text(component, "Name2");
    const auto slash = name.find_last_of("/\\");
    // Name2 of a nested component carries its parents, separated by slashes, and just the last
    // step is kept: "frame-1/bolt-2" shown in configuration "Long" gives "bolt-2-Long".
    return (slash == std::string::npos ? name : name.substr(slash + 1)) + "-" + text(component, "ReferencedConfiguration");
}

std::string SolidWorksIntegration::ReferenceName(const CadObject& compDef) {
    SW_TIMED("ReferenceName");
    try {
        return _getPartNameByDef(compDef);
    } catch (const std::exception&) {
        // A component whose name or configuration cannot be read gives an empty name here, whereas
        // Populate calls _getPartNameByDef directly and lets the error out.
        return "";
    }
}

std::string SolidWorksIntegration::GetRealFileName() {
    const std::string name = _getFileNameByDoc(_activeDocument());
    return name;
}

std::string SolidWorksIntegration::GetCurrentFileName() {
    const std::string real = GetRealFileName();
    if (!real.empty()) return real;
    // A document that has not been saved has no path, so the window title stands in for it. The
    // result is then a bare name without a folder.
    return text(_activeDocument(), "GetTitle");
}

std::string SolidWorksIntegration::GetNewFileName(const std::string& docName) {
    SW_TIMED("GetNewFileName");
    const Value ext = _getDocExteFromType(_activeDocument());
    // An empty name becomes "Void", so a part gives "Void.sldprt". With a document of no known
    // kind the name is returned without an extension.
    return (docName.empty() ? std::string("Void") : docName) + (ext.is_string() ? ext.get<std::string>() : std::string());
}

int SolidWorksIntegration::_getVersion() {
    // Read once per integration object and kept, since the choice between older and newer calls
    // asks for it often.
    if (_version_cache) return *_version_cache;
    std::string revision = text(app(), "RevisionNumber");
    const auto dot = revision.rfind('.');
    // Only the last dotted piece is cut, so that what remains reads as a number: "28.1.0" becomes
    // "28.1", is read as 28.1 and gives 28.
    if (dot != std::string::npos) revision = revision.substr(0, dot);
    std::size_t used = 0;
    const double value = std::stod(revision, &used);
    // stod stops at the first character it cannot use, so the length is compared to reject
    // leftovers such as "28x". Either failure throws before the cache is filled, and the next call
    // tries again.
    if (used != revision.size()) throw tessarix::ValueError("could not convert string to float: " + q(revision));
    _version_cache = static_cast<int>(value);
    return *_version_cache;
}

Value SolidWorksIntegration::Populate(Value checkAttrs, const CadObject& compDef) {
    SW_TIMED("Populate");
    // The active document decides how compDef is read: with a part or assembly active it is
    // treated as a component, otherwise as a document with a path of its own.
    if (IsModel()) {
        checkAttrs["Configuration"] = text(compDef, "ReferencedConfiguration");
        checkAttrs["CADComponentID"] = _getPartNameByDef(compDef);
        checkAttrs["full_file_name"] = _getFileNameByDoc(object(compDef, "GetModelDoc2"));
        checkAttrs["ComponentDef"] = _getFileNameByDoc(object(compDef, "GetModelDoc2"));
        checkAttrs["FalseBomRelation"] = flag(compDef, "ExcludeFromBOM");
    } else {
        checkAttrs["Configuration"] = _activeConfiguration(compDef);
        checkAttrs["CADComponentID"] = text(compDef, "GetPathName");
        checkAttrs["full_file_name"] = text(compDef, "GetPathName");
        checkAttrs["ComponentDef"] = text(compDef, "GetPathName");
    }
    // A revision the caller has already put in the record is kept; 0 is a default for a record
    // that has none.
    if (!checkAttrs.contains("revisionid")) checkAttrs["revisionid"] = 0;
    // An unsaved model has no path, and the key is then removed instead of being left empty.
    // ComponentDef, filled from the same source, stays in the record even when it is empty.
    if (checkAttrs["full_file_name"] == "") checkAttrs.erase("full_file_name");
    return checkAttrs;
}

std::vector<CadObject> SolidWorksIntegration::_components(const CadObject& given) {
    SW_TIMED("_components");
    CadObject root = given;
    if (!root) {
        const CadObject doc = _activeDocument();
        // This test applies when no root was given. A component passed in is used as it is,
        // whatever document is active.
        if (!_isAssembly(doc)) return {};
        root = object(object(doc, "GetActiveConfiguration"), "GetRootComponent3", {Variant(false)});
    }
    if (!root) return {};
    // These are the direct children of the root; a caller that wants the whole tree passes each
    // child back in as the next root.
    return objects(get(root, "GetChildren"));
}

std::vector<CadObject> SolidWorksIntegration::_getChildComponent(const CadObject& given) {
    SW_TIMED("_getChildComponent");
    // Tests the active document, not the one given: while a drawing is active the answer is empty
    // even for an assembly passed in.
    if (!IsModel()) return {};
    const CadObject doc = given ? given : _activeDocument();
    if (!_isAssembly(doc)) return {};
    return _components(object(object(doc, "GetActiveConfiguration"), "GetRootComponent3", {Variant(false)}));
}

}  // namespace kestro_cad_solidworks
