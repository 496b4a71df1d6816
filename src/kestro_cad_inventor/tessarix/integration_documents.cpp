// Finding, opening, activating, closing and saving Inventor documents; saving under new paths
// and repointing references; file states; model states and parameters.
#include <QString>
#include <filesystem>
#include <regex>
#include <unordered_set>

#include "common/logging.h"
#include "kestro_cad_inventor/tessarix/com_access.h"
#include "kestro_cad_inventor/tessarix/inventor_integration.h"
#include "kestrova/filesystem/paths.h"

namespace kestro_cad_inventor {

using namespace access;
namespace c = constant;

// ---- open documents ---------------------------------------------------------------------------------

CadObject InventorIntegration::_checkifopened(const std::string& fileName) {
    // Every member of Documents is a document: its file name is asked of it directly (two calls
    // a document where the generic name look-up takes four; a large assembly holds thousands).
    // The name's own key is worked out once, not once for each open document. A path is found
    // by its key too: Windows names one file in any letter case and with either separator, and
    // the document of that file is the one open however the caller wrote its path.
    const std::string key = pathKey(fileName);
    for (const auto& doc : enumerate(object(app(), "Documents"))) {
        const std::string fullName = text(doc, "FullFileName");
        if (fullName.empty() || fileName.empty() ? fullName == fileName : fullName == fileName || pathKey(fullName) == key)
            return doc;
        if (text(doc, "DisplayName") == fileName) return doc;
    }
    return nullptr;
}

CadObject InventorIntegration::_open(const std::string& fileName) {
    LK_DEBUG("Trying to open file : " + q(fileName) + ".");
    if (CadObject doc = _checkifopened(fileName)) return doc;
    return _openClosed(fileName);
}

// Opens (invisibly) a file known not to be open.
CadObject InventorIntegration::_openClosed(const std::string& fileName) {
    if (!fileExists(fileName)) return nullptr;
    try {
        return invoke(object(app(), "Documents"), "Open", {Variant(fileName), Variant(false)}).toDispatch();
    } catch (const std::exception& e) {
        LK_ERROR("_open : Error opening " + q(fileName) + ", as emerged from : " + errorText(e));
        throw tessarix::CadError("Probably requested file \n(" + q(fileName) +
                                 ")\n is in an inconsistent state.\n Please, close all documents and open new one from DB.");
    }
}

std::pair<CadObject, bool> InventorIntegration::GetOpenedFileStatus(const std::string& fileName, bool activateDocument) {
    bool mustBeClose = false;
    CadObject doc = _checkifopened(fileName);
    if (!doc) {
        LK_DEBUG("Trying to open file : " + q(fileName) + ".");
        doc = _openClosed(fileName);
        mustBeClose = true;
    }
    if (activateDocument) ActivateDocument(doc);
    return {doc, mustBeClose};
}

bool InventorIntegration::Open(const std::string& fileName) {
    try {
        const CadObject doc = _open(fileName);
        if (!doc) return false;
        invoke(object(app(), "Documents"), "Open", {Variant(text(doc, "FullFileName")), Variant(true)});
        return true;
    } catch (const std::exception& e) {
        LK_ERROR("Error on opening file: " + errorText(e));
        return false;
    }
}

CadObject InventorIntegration::_openHidden(const std::string& fileName) { return _open(fileName); }

CadObject InventorIntegration::OpenHidden(const std::string& fileName, bool) { return _openHidden(fileName); }

void InventorIntegration::closeFromName(const std::string& filePath) { Close(filePath); }

void InventorIntegration::Close(const std::string& filePath) {
    const CadObject doc = filePath.empty() ? _activeDocument() : _checkifopened(filePath);
    if (!doc && !filePath.empty()) return;
    invoke(doc, "Close", {Variant(true)});
}

void InventorIntegration::CloseAll() { invoke(object(app(), "Documents"), "CloseAll", {Variant(false)}); }

Value InventorIntegration::getOpenedFiles() {
    Value out = Value::array();
    for (const auto& doc : enumerate(object(app(), "Documents"))) out.push_back(_getFileNameByDoc(doc));
    return out;
}

bool InventorIntegration::Import(const std::string& fileName) {
    const CadObject assembly = _activeDocument();
    if (!_isAssembly(assembly)) throw tessarix::CadError("Current document is not an assembly, impossible import");
    const bool wasOpen = static_cast<bool>(_checkifopened(fileName));
    const CadObject doc = _open(fileName);
    if (!_isModel(doc)) {
        // A file opened only to be refused is closed again: left open, it would stay loaded
        // without a window, where the user can neither see nor close it.
        if (doc && !wasOpen) {
            try {
                invoke(doc, "Close", {Variant(true)});
            } catch (const std::exception& e) {
                LK_WARNING("Unable to close document " + errorText(e));
            }
        }
        throw tessarix::CadError("Imported document is not allowed " + q(fileName));
    }
    const CadObject matrix = invoke(object(app(), "TransientGeometry"), "CreateMatrix").toDispatch();
    invoke(object(object(assembly, "ComponentDefinition"), "Occurrences"), "Add", {Variant(fileName), Variant(matrix)});
    ActivateDocument(assembly);
    return true;
}

bool InventorIntegration::_checkimport(const CadObject& oiDocument, const std::string& fileName) {
    if (!oiDocument || !_isAssembly(oiDocument)) return false;
    // The extension as the file's name carries it, whichever separator its folders use; a name
    // that only begins with a dot (".ipt") has none.
    const std::string name = kestrova::filesystem::paths::baseName(fileName);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.find_first_not_of('.') > dot) return false;
    std::string extension = name.substr(dot);
    for (char& ch : extension) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const auto listed = [&](const std::vector<std::string>& extensions) {
        return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
    };
    return listed(_setting->PARTEXTENSIONS) || listed(_setting->ASSYEXTENSIONS);
}

void InventorIntegration::RebuildRelations() {
    try {
        invoke(object(app(), "ActiveDocument"), "Rebuild2");
    } catch (const std::exception& e) {
        LK_WARNING("Error during object rebuild: " + errorText(e));
    }
}

void InventorIntegration::Save() {
    const CadObject doc = _activeDocument();
    if (_getFileNameByDoc(doc).empty()) throw tessarix::CadError("Empty path in current file name. Please, save manually from editor.");
    invoke(doc, "Save");
}

void InventorIntegration::SaveAS(const std::string& newFilePath, bool saveAsCopy) {
    const CadObject doc = _activeDocument();
    if (newFilePath.empty())
        throw tessarix::CadError("Empty path in current file name. Please, save manually from editor or Assign Document Name.");
    std::string path = newFilePath;
    if (path.find('.') == std::string::npos) path = GetNewFileName(path);
    // The document's own file named another way (letter case, separators) is its own path: it
    // is saved, not handed to SaveAs as another file over the one it has open.
    if (samePath(text(doc, "FullFileName"), path)) {
        invoke(doc, "Save");
        return;
    }
    const Variant answer = invoke(doc, "SaveAs", {Variant(path), Variant(saveAsCopy)});
    if (!answer.isNone() && answer.toBool()) return;
    if (!saveAsCopy && !_checkifopened(path))
        throw tessarix::CadError("Error on Inventor SaveAs Command for file (" + q(path) + ").");
    if (!fileExists(path)) throw tessarix::CadError("Error on Inventor SaveAs Copy Command for file (" + q(path) + ").");
}

Value InventorIntegration::_setCurrentName(const std::string& FileName) {
    const CadObject current = _getCurrentEnt();
    if (!_getFileNameByDoc(current).empty()) {
        if (fileExists(FileName)) return false;
        // Not as a copy: the open document now lives at the new path, the old file stays.
        invoke(current, "SaveAs", {Variant(FileName), Variant(false)});
        return fileExists(FileName);
    }
    put(current, "FullFileName", Variant(FileName));
    return FileName;
}

void InventorIntegration::SetCurrentName(const std::string& FileName) {
    std::string outcome = "not saved";
    if (common::pycompat::truthy(_setCurrentName(FileName))) {
        outcome = "saved or proposed to save.";
        if (fileExists(FileName)) {
            if (tessarix::com::sameObject(_activeDocument(), _getCurrentEnt())) _activateOiDocument(FileName);
        } else if (IsLayout()) {
            invoke(_activeDocument(), "Save2", {Variant(false)});
        }
    }
    LK_DEBUG("SetCurrentName: " + q(FileName) + " new file has " + q(outcome) + ".");
    RebuildRelations();
}

void InventorIntegration::SaveAsConverter(const std::string& newFilePath) {
    CadObject addIn;
    try {
        addIn = invoke(object(app(), "ApplicationAddIns"), "Item", {Variant(5)}).toDispatch();
    } catch (const tessarix::com::ComError&) {
        // No add-in to take at that index: the error below says so.
    }
    if (!addIn) throw tessarix::CadError("Could not access PDF translator.");
    const CadObject doc = _activeDocument();
    const CadObject transient = object(app(), "TransientObjects");
    const CadObject context = invoke(transient, "CreateTranslationContext").toDispatch();
    const CadObject options = invoke(transient, "CreateNameValueMap").toDispatch();
    const CadObject medium = invoke(transient, "CreateDataMedium").toDispatch();
    invoke(addIn, "HasSaveCopyAsOptions", {Variant(doc), Variant(context), Variant(options)});
    put(medium, "FileName", Variant(newFilePath));
    invoke(addIn, "SaveCopyAs", {Variant(doc), Variant(context), Variant(options), Variant(medium)});
}

void InventorIntegration::activateDocumentFromPath(const std::string& fileName) { _activateOiDocument(fileName); }

CadObject InventorIntegration::_activateOiDocument(const std::string& fileName) { return ActivateDocument(_open(fileName)); }

CadObject InventorIntegration::ActivateDocument(const CadObject& doc) {
    if (!doc) return doc;
    try {
        const CadObject edited = object(app(), "ActiveEditDocument");
        if (!edited) return invoke(object(app(), "Documents"), "Open", {Variant(text(doc, "FullFileName")), Variant(true)}).toDispatch();
        // Files are compared as Windows names them (any letter case, either separator): a path
        // written otherwise is still the document being edited, never a second window of it.
        const std::string target = text(doc, "FullFileName");
        if (samePath(target, text(edited, "FullFileName"))) return doc;
        const CadObject top = object(app(), "ActiveDocument");
        if (top && samePath(text(top, "FullFileName"), target)) {
            ResetCurrentTop();
            return doc;
        }
        if (!top) return doc;
        const auto openWindow = [&] { invoke(object(app(), "Documents"), "Open", {Variant(target), Variant(true)}); };
        if (IsLayout()) {
            openWindow();
            return doc;
        }
        // A drawing is never a component: it gets its window without the assembly searched.
        if (_isDrawing(doc)) {
            openWindow();
            return doc;
        }
        // An assembly that contains itself further down is not searched again there.
        DescentPath descent;
        ActivationSearch search{{}, descent};
        bool found = false;
        try {
            const auto step = descent.enter(text(top, "FullFileName"));
            found = recursionOccurrences(object(object(top, "ComponentDefinition"), "Occurrences"), target, search);
        } catch (const std::exception& e) {
            LK_ERROR(e.what());
        }
        if (!found) openWindow();
        return doc;
    } catch (const std::exception& e) {
        LK_ERROR("Error activating document: " + errorText(e));
        return nullptr;
    }
}

bool InventorIntegration::recursionOccurrences(const CadObject& occurrencesList, const std::string& targetDocFileName) {
    DescentPath descent;
    ActivationSearch search{{}, descent};
    return recursionOccurrences(occurrencesList, targetDocFileName, search);
}

bool InventorIntegration::recursionOccurrences(const CadObject& occurrencesList, const std::string& targetDocFileName,
                                               ActivationSearch& search) {
    for (const auto& occurrence : enumerate(occurrencesList)) {
        const std::string name = text(object(object(occurrence, "Definition"), "Document"), "FullFileName");
        if (search.evaluatedOccurrences.count(name) || search.descent.has(name)) continue;
        if (samePath(name, targetDocFileName)) {
            try {
                invoke(occurrence, "Edit");
                return true;
            } catch (const std::exception& e) {
                LK_ERROR("Error during activate document " + q(targetDocFileName) + ". Error: " + errorText(e));
            }
        }
        const CadObject sub = object(occurrence, "SubOccurrences");
        if (tessarix::com::count(*sub) > 0) {
            const auto step = search.descent.enter(name);
            if (recursionOccurrences(sub, targetDocFileName, search)) return true;
        }
        search.evaluatedOccurrences.insert(name);
    }
    return false;
}

void InventorIntegration::ResetCurrentTop() {
    try {
        const CadObject top = object(app(), "ActiveDocument");
        const CadObject edited = object(app(), "ActiveEditDocument");
        if (text(top, "FullFileName") == text(edited, "FullFileName")) return;
        const std::string target = text(edited, "FullFileName");
        std::vector<std::string> walked;
        // An assembly that holds itself further down (a file damaged so) is not walked into again
        // there: followed, the walk would never end.
        DescentPath descent;
        std::function<bool(const CadObject&)> walk = [&](const CadObject& list) -> bool {
            for (const auto& occurrence : enumerate(list)) {
                const std::string name = text(object(object(occurrence, "Definition"), "Document"), "FullFileName");
                if (std::find(walked.begin(), walked.end(), name) != walked.end() || descent.has(name)) continue;
                if (name == target) {
                    invoke(occurrence, "ExitEdit", {Variant(c::kExitToTop)});
                    return true;
                }
                const CadObject sub = object(occurrence, "SubOccurrences");
                if (tessarix::com::count(*sub) > 0) {
                    const auto step = descent.enter(name);
                    if (walk(sub)) return true;
                }
                walked.push_back(name);
            }
            return false;
        };
        const auto step = descent.enter(text(top, "FullFileName"));
        walk(object(object(top, "ComponentDefinition"), "Occurrences"));
    } catch (const std::exception& e) {
        LK_ERROR("Something went wrong during reset current top");
        LK_ERROR(e.what());
    }
}

// ---- new paths and references -------------------------------------------------------------------------

bool InventorIntegration::SaveAsByPath(const std::string& oldFilePath, const std::string& newFilePath) {
    if (samePath(oldFilePath, newFilePath)) return true;
    CadObject doc;
    for (const auto& d : enumerate(object(app(), "Documents"))) {
        if (samePath(text(d, "FullFileName"), oldFilePath)) {
            doc = d;
            break;
        }
    }
    bool openedHere = false;
    if (!doc) {
        doc = invoke(object(app(), "Documents"), "Open", {Variant(oldFilePath), Variant(false)}).toDispatch();
        openedHere = true;
    }
    const bool silent = flag(app(), "SilentOperation");
    put(app(), "SilentOperation", Variant(true));
    std::exception_ptr failure;
    try {
        invoke(doc, "SaveAs", {Variant(newFilePath), Variant(false)});
        if (!fileExists(newFilePath))
            throw tessarix::CadError("Inventor could not save " + q(oldFilePath) + " as " + q(newFilePath));
    } catch (...) {
        failure = std::current_exception();
    }
    // A document opened for the call is closed again, after a failure too: left open it would
    // stay loaded without a window, where the user can neither see nor close it.
    if (openedHere) {
        try {
            invoke(doc, "Close", {Variant(true)});
        } catch (const std::exception& e) {
            // After a failed save the save's error goes on, and the close's is told beside it.
            if (failure)
                LK_WARNING("Unable to close document " + errorText(e));
            else
                failure = std::current_exception();
        }
    }
    put(app(), "SilentOperation", Variant(silent));
    if (failure) std::rethrow_exception(failure);
    return true;
}

bool InventorIntegration::ReplaceReferenceByPath(const std::string& referencingPath, const std::string& oldModelPath,
                                                 const std::string& newModelPath) {
    const CadObject before = _activeDocument();
    const auto [doc, opened] = GetOpenedFileStatus(referencingPath, false);
    if (!doc) throw tessarix::CadError("Unable to open " + q(referencingPath));
    std::exception_ptr failure;
    try {
        int replaced = 0;
        for (const auto& descriptor : enumerate(object(object(doc, "File"), "ReferencedFileDescriptors"))) {
            if (samePath(text(descriptor, "FullFileName"), oldModelPath)) {
                invoke(descriptor, "ReplaceReference", {Variant(newModelPath)});
                ++replaced;
            }
        }
        if (replaced == 0) throw tessarix::CadError(q(referencingPath) + " has no reference to " + q(oldModelPath));
        invoke(doc, "Save");
    } catch (...) {
        failure = std::current_exception();
    }
    // A close Inventor refuses is the call's error, as any refusal of the repointing is; after
    // an earlier failure that one goes on, and the close's is told beside it.
    _finishByPath(doc, opened, before, failure, true);
    return true;
}

// A close that fails is a warning (unless the caller has it go on after nothing else failed):
// what was written and saved stays done and is answered so, and the user's own document is made
// the edited one again all the same.
void InventorIntegration::_finishByPath(const CadObject& doc, bool opened, const CadObject& before, std::exception_ptr failure,
                                        bool closeFailureGoesOn) {
    if (opened) {
        try {
            invoke(doc, "Close", {Variant(true)});
        } catch (const std::exception& e) {
            if (closeFailureGoesOn && !failure)
                failure = std::current_exception();
            else
                LK_WARNING("Unable to close document " + errorText(e));
        }
    }
    if (before) ActivateDocument(before);
    if (failure) std::rethrow_exception(failure);
}

void InventorIntegration::replaceReferenceModel(const std::string& oldModelPath, const std::string& newModelPath,
                                                const std::string& activeDocPath) {
    if (!activeDocPath.empty()) activateDocumentFromPath(activeDocPath);
    for (const auto& descriptor : enumerate(object(object(_activeDocument(), "File"), "ReferencedFileDescriptors"))) {
        if (text(descriptor, "FullFileName") == oldModelPath) invoke(descriptor, "ReplaceReference", {Variant(newModelPath)});
    }
}

// The file is matched by Windows' rules (any letter case, either separator), as every path in
// this system is: the caller's spelling of a component's path (from the ERP, or typed) must not
// leave its occurrences in the assembly it asked to change.
std::vector<CadObject> InventorIntegration::getUniqueOccurenceFromFile(const std::string& path) {
    std::vector<CadObject> out;
    for (const auto& occurrence : enumerate(object(object(_activeDocument(), "ComponentDefinition"), "Occurrences"))) {
        if (samePath(text(object(object(occurrence, "Definition"), "Document"), "FullFileName"), path)) out.push_back(occurrence);
    }
    return out;
}

void InventorIntegration::removeOccourance(const std::string& componentName) {
    for (const auto& occurrence : getUniqueOccurenceFromFile(componentName)) invoke(occurrence, "Delete");
}

void InventorIntegration::replaceOccourance(const std::string& fromDocument, const std::string& toDocument) {
    for (const auto& occurrence : getUniqueOccurenceFromFile(fromDocument))
        invoke(occurrence, "Replace", {Variant(toDocument), Variant(false)});
}

// ---- file states ------------------------------------------------------------------------------------------

void InventorIntegration::SetUnchangedFile() { put(_getCurrentEnt(), "Dirty", Variant(false)); }
void InventorIntegration::SetChangedFile() { put(_getCurrentEnt(), "Dirty", Variant(true)); }
void InventorIntegration::SetReadOnlyState(const Value& value) {
    put(_getCurrentEnt(), "ReservedForWriteByMe", tessarix::com::fromValue(value));
}

bool InventorIntegration::isFileWritable(const CadObject& given) {
    const CadObject doc = given ? given : _activeDocument();
    const std::string path = text(doc, "FullFileName");
    if (!fileExists(path)) {
        LK_WARNING("Cannot read readonly attribute from file " + q(path));
        return true;
    }
    return !kestrova::filesystem::paths::isReadOnly(path);
}

std::string InventorIntegration::getFileExtension(const CadObject& doc) {
    return _getDocExteFromType(doc ? doc : _activeDocument());
}

bool InventorIntegration::openActivateComponentFromFile(const std::string& filePath) {
    if (const CadObject doc = _checkifopened(filePath)) return static_cast<bool>(ActivateDocument(doc));
    return Open(filePath);
}

// A path written in other letter case or with other separators than the open document's file
// name counts as open too: the caller opens and then closes a file it was told is not open, and
// Inventor (like Windows) would hand it the user's own document of that file to close.
bool InventorIntegration::isOpened(const std::string& filePath) { return static_cast<bool>(_checkifopened(filePath)); }

// Whether each path is open in Inventor and holds changes not saved, by the document's Dirty
// flag. A check-in asks this before it takes the file on disk: without it, a part placed in
// the assembly and not yet saved was never offered a save, the old file was checked in and
// made read-only under the designer's unsaved work.
Value InventorIntegration::GetOpenStatesByPaths(const Value& paths) {
    return tessarix::access::openStatesByPaths(
        paths, [this](const std::string& path) { return _checkifopened(path); },
        [](const CadObject& doc) { return flag(doc, "Dirty"); });
}

void InventorIntegration::setSilentOperation(bool flagValue) { put(app(), "SilentOperation", Variant(flagValue)); }

Value InventorIntegration::fixDocumentRelation(const std::string&, const Value&) {
    LK_WARNING("fixDocumentRelation is not implemented");
    return false;
}

// ---- model states and parameters -----------------------------------------------------------------------------

CadObject InventorIntegration::_modelStates(const CadObject& given) {
    if (_getVersion() < MODEL_STATES_VERSION) return nullptr;
    const CadObject doc = given ? given : _activeDocument();
    if (!doc) return nullptr;
    if (componentRead_ && componentRead_->statesOf && componentRead_->statesOf == doc) return componentRead_->states;
    CadObject definition;
    try {
        definition = askedOnce(doc, "ComponentDefinition").toDispatch();
    } catch (const std::exception&) {
        return nullptr;
    }
    if (!definition) return nullptr;
    const CadObject states = object(definition, "ModelStates");
    if (componentRead_) {
        componentRead_->statesOf = doc;
        componentRead_->states = states;
    }
    return states;
}

Value InventorIntegration::getConfigurationNames() {
    Value names = Value::array();
    const CadObject states = _modelStates();
    if (!states) return names;
    for (const auto& state : items(states)) names.push_back(text(state, "Name"));
    return names;
}

Value InventorIntegration::getActiveConfiguration() {
    if (!_modelStates()) return "";
    const Variant name = get(_activeDocument(), "ModelStateName");
    return name.isNone() ? std::string() : name.toString();
}

std::string InventorIntegration::_activeConfiguration(const CadObject& given) {
    const CadObject doc = given ? given : _activeDocument();
    if (!doc || !_modelStates(doc)) return "";
    const Variant name = get(doc, "ModelStateName");
    return name.isNone() ? std::string() : name.toString();
}

// The active model state's name in lower case, by Unicode's rules rather than byte by byte (a
// model state may be named in any script); none for the default state, however it is written.
std::string InventorIntegration::GetCurrentConfiguration() {
    const std::string name = QString::fromStdString(_activeConfiguration()).toLower().toStdString();
    return name == "default" ? std::string() : name;
}

Value InventorIntegration::activateConfiguration(const Value& configurationName) {
    const CadObject states = _modelStates();
    if (!states) return false;
    const std::string wanted = configurationName.is_string() ? configurationName.get<std::string>() : std::string();
    for (const auto& state : items(states)) {
        if (text(state, "Name") != wanted) continue;
        if (text(_activeDocument(), "ModelStateName") != wanted) invoke(state, "Activate");
        return true;
    }
    return false;
}

namespace {
// A dimension Inventor named itself ("d0", "d1", ...): a lower-case "d" and decimal digits only.
bool plainDimensionName(const std::string& name) {
    static const std::regex pattern(R"(^d\d+$)");
    return std::regex_match(name, pattern);
}

// The parameters the reader lists: its component definition's, else the document's own.
CadObject parametersOf(const CadObject& doc) {
    try {
        return object(object(doc, "ComponentDefinition"), "Parameters");
    } catch (const std::exception&) {
        return object(doc, "Parameters");
    }
}
}  // namespace

Value InventorIntegration::readActiveDocumentParameters() {
    Value rows = Value::array();
    const CadObject doc = castDocumentType(_activeDocument());
    if (!doc) return rows;
    const CadObject parameters = parametersOf(doc);
    const CadObject units = object(doc, "UnitsOfMeasure");
    for (const auto& p : items(object(parameters, "UserParameters"))) rows.push_back(_parameterRow(units, p, true));
    for (const auto& p : items(object(parameters, "ModelParameters"))) {
        if (!plainDimensionName(text(p, "Name"))) rows.push_back(_parameterRow(units, p, false));
    }
    return rows;
}

Value InventorIntegration::_parameterRow(const CadObject& unitsOfMeasure, const CadObject& parameter, bool isGlobal) {
    Variant value = get(parameter, "Value");
    const std::string unit = text(parameter, "Units");
    if (value.isNumber() && !value.isBool()) {
        const Variant database =
            invoke(unitsOfMeasure, "GetDatabaseUnitsFromExpression", {get(parameter, "Expression"), Variant(unit)});
        value = invoke(unitsOfMeasure, "ConvertUnits", {value, database, Variant(unit)});
    }
    return Value{{"name", text(parameter, "Name")}, {"value", tessarix::com::toValue(value)},
                 {"expression", text(parameter, "Expression")}, {"is_global", isGlobal}};
}

void InventorIntegration::setActiveDocumentParameters(const Value& parameterDict) {
    if (!parameterDict.is_object() || parameterDict.empty()) return;
    const CadObject doc = _activeDocument();
    const CadObject units = object(doc, "UnitsOfMeasure");
    for (const auto& parameter : items(object(object(doc, "ComponentDefinition"), "Parameters"))) {
        const std::string name = text(parameter, "Name");
        if (!parameterDict.contains(name)) continue;
        // Values are given in the parameter's own unit, as the reader answers them, and go to
        // Inventor's database units through its own conversion: taking every number for
        // millimetres and dividing it by ten would write an angle, a count or a length kept in
        // inches wrong.
        Variant value = tessarix::com::fromValue(parameterDict[name]);
        if (value.isNumber() && !value.isBool()) {
            const std::string unit = text(parameter, "Units");
            const Variant database = invoke(units, "GetDatabaseUnitsFromExpression", {get(parameter, "Expression"), Variant(unit)});
            value = invoke(units, "ConvertUnits", {value, Variant(unit), database});
        }
        put(parameter, "Value", value);
    }
    invoke(doc, "Rebuild");
}

Value InventorIntegration::readActiveDocumentCustomProperties() {
    Value out = Value::object();
    const CadObject doc = castDocumentType(_activeDocument());
    if (!doc) return out;
    const CadObject set = invoke(object(doc, "PropertySets"), "Item", {Variant(std::string(c::USER_DEFINED_FMTID))}).toDispatch();
    for (const auto& property : enumerate(set)) out[text(property, "Name")] = tessarix::com::toValue(get(property, "Value"));
    return out;
}

Value InventorIntegration::readActiveConfigurationProperties() { return readActiveDocumentCustomProperties(); }

}  // namespace kestro_cad_inventor
