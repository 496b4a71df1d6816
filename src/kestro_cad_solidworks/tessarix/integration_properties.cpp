// Custom properties: reading the file tab and one configuration tab of a document into a
// property map and a props tuple, and writing properties into documents, configurations and
// weldment cut-list items.
#include <algorithm>
#include <fstream>
#include <optional>

#include "common/logging.h"
#include "kestro_cad_solidworks/tessarix/method_timing.h"
#include "kestro_cad_solidworks/tessarix/solidworks_integration.h"
#include "kestro_cad_solidworks/tessarix/sw_access.h"
#include "tessarix/com/variant_value.h"
#include "tessarix/structure_rows.h"
#include "tessarix/utils.h"

namespace kestro_cad_solidworks {

using namespace access;
using namespace constant;

namespace {

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool truthy(const Value& v) {
    if (v.is_null()) return false;
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0.0;
    if (v.is_string() || v.is_array() || v.is_object()) return !v.empty();
    return true;
}

// A property value as SolidWorks takes it: a date as its text, anything else as it is.
Variant toVariant(const Value& value) {
    if (value.is_object() && value.contains("_isoformat")) return Variant(value["_isoformat"].get<std::string>());
    if (value.is_null()) return Variant("");
    return tessarix::com::fromValue(value);
}

// Runs an operation on a file and closes the file again when the operation opened it for
// itself, however the operation ends: what it changed and could not save (a refused save, a
// read-only file) is dropped with it, the file on disk stays as it was, and no hidden, modified
// document is left behind for the next call to find open and never close. A close that fails
// reaches the caller, in place of the operation's own error as a `finally` would.
template <class F>
auto closingWhatItOpened(SolidWorksIntegration& sw, const std::string& path, bool opened, F&& operation) {
    std::exception_ptr failure;
    std::optional<decltype(operation())> answer;
    try {
        answer.emplace(operation());
    } catch (...) {
        failure = std::current_exception();
    }
    if (opened) sldworks::CloseDoc(sw.app(), path);
    if (failure) std::rethrow_exception(failure);
    return std::move(*answer);
}

// Writes every entry, then raises one error naming those SolidWorks refused: a refused value is
// a failure the caller sees (a file saved without it would pass for written), and one refusal
// does not stop the others, as a refusal only logged did not.
class RefusedWrites {
public:
    template <class F>
    void attempt(const std::string& name, F&& write) {
        try {
            write();
        } catch (const std::exception& e) {
            failures_.push_back(name + ": " + e.what());
        }
    }
    void raise(const std::string& where) const {
        if (failures_.empty()) return;
        std::string message = "SolidWorks refused to write " + std::to_string(failures_.size()) + " propert" +
                              (failures_.size() == 1 ? "y" : "ies") + " of " + where + ":";
        for (const auto& f : failures_) message += "\n" + f;
        throw tessarix::CadError(message);
    }

private:
    std::vector<std::string> failures_;
};

}  // namespace

// ---- reading ----------------------------------------------------------------------------------------

// The file tab, then the tab of the map's "Configuration". Names are taken as SolidWorks gives
// them (UTF-8), so names outside ASCII read as they are.
Value SolidWorksIntegration::_getProperties(const CadObject& doc, Value exitArray, bool getTuple) {
    SW_TIMED("_getProperties");
    Value records = Value::array();
    if (!doc) return exitArray;
    if (!exitArray.contains("Configuration") || exitArray["Configuration"] == "") exitArray["Configuration"] = _activeConfiguration(doc);
    const auto readTab = [&](const std::string& tab) {
        for (const auto& name : texts(get(doc, "GetCustomInfoNames2", {Variant(tab)}))) {
            const std::string value = get(doc, "GetCustomInfoValue", {Variant(tab), Variant(name)}).toString();
            exitArray[name] = value;
            records.push_back(Value::array({name, value, tessarix::utils::getValueType(value)}));
        }
    };
    readTab("");
    const Value& configuration = exitArray["Configuration"];
    readTab(configuration.is_string() ? configuration.get<std::string>() : configuration.dump());
    return getTuple ? records : exitArray;
}

// With `cleanProperties`, the names the company keeps on the file tab only (documentProperties)
// are deleted from the active configuration's tab first, so that the file tab's values are read.
Value SolidWorksIntegration::GetProperties(const Any& what, bool cleanProperties, bool getTuple) {
    SW_TIMED("GetProperties");
    return tessarix::utils::mesureTime("SolidWorksIntegration.GetProperties", [&] {
        Value map = Value::object();
        CadObject doc;
        // No value reads the active document; any other value that is neither a path nor an
        // object (false among them) is taken as the document itself, which is none: nothing read.
        if (!what.isObject() && what.value().is_null()) {
            doc = _activeDocument();
        } else if (!what.isObject() && what.value().is_string()) {
            doc = _checkifopened(what.value().get<std::string>());
        } else if (what.isObject()) {
            const CadObject obj = what.object();
            try {
                get(obj, "IsRoot");
                const CadObject model = object(obj, "GetModelDoc2");
                map["Configuration"] = text(obj, "ReferencedConfiguration");
                doc = model;
            } catch (const std::exception&) {
                map = Value::object();
                doc = obj;
            }
        }
        if (cleanProperties) _cleanProperties(doc);
        if (!doc) return map;
        return _getProperties(doc, map, getTuple);
    });
}

void SolidWorksIntegration::_cleanProperties(const CadObject& doc) {
    SW_TIMED("_cleanProperties");
    if (_isDrawing(doc)) return;
    const std::string configuration = _activeConfiguration(doc);
    const auto names = texts(get(doc, "GetCustomInfoNames2", {Variant(configuration)}));
    if (!documentProperties) throw tessarix::AttributeError("'SolidWorksIntegration' object has no attribute 'documentProperties'");
    for (const auto& name : *documentProperties) {
        if (!name.is_string()) continue;
        if (std::find(names.begin(), names.end(), name.get<std::string>()) == names.end()) continue;
        get(doc, "DeleteCustomInfo2", {Variant(configuration), Variant(name.get<std::string>())});
    }
}

// A property text as a value: numbers only where the number's own text gives it back, so part
// numbers such as "0042" stay texts.
Value SolidWorksIntegration::_getValueProp(const std::string& className, const Value& value) {
    SW_TIMED("_getValueProp");
    LK_DEBUG("_getValueProp : Reading property " + q(className) + " value " + q(value));
    return tessarix::utils::forceCastToValue(tessarix::utils::getValueType(value), value, defaultencoding);
}

Value SolidWorksIntegration::GetFileData(const CadObject& oiModelDoc) {
    SW_TIMED("GetFileData");
    return GetProperties(Any(Value(text(oiModelDoc, "GetPathName"))));
}

Value SolidWorksIntegration::ReadRelProperties(const CadObject& ent) {
    SW_TIMED("ReadRelProperties");
    Value map = GetProperties(ent ? Any(ent) : Any());
    if (ent) map["_internalReference"] = text(ent, "ComponentReference");
    return map;
}

Value SolidWorksIntegration::GetProperties2(const CadObject& given, const Value& configurationName, bool exclude_bom,
                                            const std::string& link_kind, bool getTuple) {
    SW_TIMED("GetProperties2");
    const CadObject doc = given ? given : _activeDocument();
    Value map = Value::object();
    if (configurationName.is_string() && !configurationName.get<std::string>().empty()) map["Configuration"] = configurationName;
    map = _getProperties(doc, map);
    const Value integration = _get_integration_props(doc);
    for (const auto& [key, value] : integration.items()) map[key] = value;
    if (getTuple) return getSuitableFileProps(std::move(map), exclude_bom, link_kind);
    return map;
}

// The active document's props tuple; with no document an error says so (a tuple of a made-up
// "NOT_FOUND" file would be read as a document).
Value SolidWorksIntegration::GetProperties3(const Value& config_name, bool getTuple) {
    SW_TIMED("GetProperties3");
    const CadObject doc = _activeDocument();
    if (!doc) throw tessarix::CadError("SolidWorks has no active document");
    return GetProperties2(doc, config_name, false, "HiTree", getTuple);
}

Value SolidWorksIntegration::GetProperties2ByPath(const std::string& filePath, const Value& configurationName, bool getTuple) {
    SW_TIMED("GetProperties2ByPath");
    CadObject doc = _checkifopened(filePath);
    bool opened = false;
    if (!doc) {
        doc = _openHidden(filePath);
        if (!doc) return getSuitableFileProps(Value::object());
        opened = true;
    }
    // Closed again also when the read fails (left open, it would stay hidden in SolidWorks);
    // a close that fails costs a warning, and the read's answer is given all the same.
    Value answer;
    std::exception_ptr failure;
    try {
        answer = GetProperties2(doc, configurationName, false, "HiTree", getTuple);
    } catch (...) {
        failure = std::current_exception();
    }
    if (opened) {
        try {
            sldworks::CloseDoc(app(), filePath);
        } catch (const std::exception& e) {
            LK_WARNING("Unable to close document " + errorText(e));
        }
    }
    if (failure) std::rethrow_exception(failure);
    return answer;
}

Value SolidWorksIntegration::readActiveConfigurationProperties() {
    SW_TIMED("readActiveConfigurationProperties");
    const CadObject doc = _activeDocument();
    Value out = Value::object();
    if (!doc) return out;
    const std::string configuration = _activeConfiguration(doc);
    for (const auto& name : texts(get(doc, "GetCustomInfoNames2", {Variant(configuration)})))
        out[name] = get(doc, "GetCustomInfoValue", {Variant(configuration), Variant(name)}).toString();
    return out;
}

Value SolidWorksIntegration::getSuitableFileProps(Value ret, bool exclude_bom, const std::string& link_kind) {
    SW_TIMED("getSuitableFileProps");
    const std::string path = ret.value("INTEGRATION_FILE_PATH", std::string());
    bool readable = false;
    // "NOT_FOUND" stands for no document: no file of that name is looked for beside the program.
    if (!path.empty() && path != "NOT_FOUND") {
        std::ifstream probe(path, std::ios::binary);
        readable = static_cast<bool>(probe);
    }
    // The package files are looked for from the document's path and kind; what the look-up
    // notes goes into a map of its own, not into the tuple.
    Value noted = Value::object();
    for (const char* key : {"INTEGRATION_FILE_PATH", "INTEGRATION_FILE_TYPE"})
        if (ret.contains(key)) noted[key] = ret[key];
    Value packageFiles = checkPkgFiles(noted);
    return tessarix::structure::propsTuple(std::move(ret), exclude_bom, link_kind, path, std::move(packageFiles), readable);
}

Value SolidWorksIntegration::_get_integration_props(const CadObject& doc) {
    SW_TIMED("_get_integration_props");
    const std::string path = _getFileNameByDoc(doc);
    const std::string kind = doc ? _getDocType(doc) : std::string();
    Value out = Value::object();
    out["INTEGRATION_FILE_PATH"] = path;
    out["INTEGRATION_FILE_TYPE"] = kind;
    out["INTEGRATION_FILE_EXTE"] = getDocExteFromDocType(kind);
    out["CONFIGURATIONS"] = getAllConfigurations(doc);
    out["READONLY"] = checkReadonlyFileName(path);
    out["CAD_NAME"] = "SOLIDWORKS";
    out["OBJ_TYPE"] = kind;
    out["LOCAL_COMPONENT"] = _IsLocal(doc);
    return out;
}

bool SolidWorksIntegration::checkReadonlyFileName(const std::string& filePath) {
    SW_TIMED("checkReadonlyFileName");
    try {
        if (!fileExists(filePath)) return false;
        return kestrova::filesystem::paths::isReadOnly(filePath);
    } catch (const std::exception& e) {
        LK_ERROR("Cannot evaluate readonly flag due to error " + errorText(e));
        return false;
    }
}

// The document's path and kind are read from `props` ("" when absent), texts both; SolidWorks
// documents travel alone in their package, so the list is empty whatever the kind.
Value SolidWorksIntegration::checkPkgFiles(Value& props) {
    SW_TIMED("checkPkgFiles");
    Value out = Value::array();
    try {
        for (const char* key : {"INTEGRATION_FILE_PATH", "INTEGRATION_FILE_TYPE"})
            if (props.contains(key) && !props[key].is_string()) throw tessarix::TypeError(std::string(key) + " must be a text");
        props["PKG_FILES"] = out;
    } catch (const std::exception& e) {
        const Value path = props.is_object() ? props.value("INTEGRATION_FILE_PATH", Value("")) : Value("");
        LK_ERROR(common::pycompat::percentFill("Cannot get pkg files for document %r due to error %r",
                                               {common::pycompat::repr(path), errorText(e)}));
    }
    return out;
}

// ---- writing ------------------------------------------------------------------------------------------

int SolidWorksIntegration::getValueType(const Value& value) {
    SW_TIMED("getValueType");
    if (value.is_boolean()) return swCustomInfoYesOrNo;
    if (value.is_number_float()) return swCustomInfoDouble;
    if (value.is_number_integer()) return swCustomInfoNumber;
    if (value.is_string()) {
        const std::string u = upper(value.get<std::string>());
        if (u == "TRUE" || u == "FALSE") return swCustomInfoYesOrNo;
        return swCustomInfoText;
    }
    if (value.is_object() && value.contains("_isoformat")) return swCustomInfoDate;
    return swCustomInfoUnknown;
}

void SolidWorksIntegration::_setProp(const CadObject& doc, const std::string& name, const Value& value, const std::string& configurationName) {
    SW_TIMED("_setProp");
    LK_DEBUG("_setProp : Write property " + q(name) + " value " + q(value));
    const int type = getValueType(value);
    LK_DEBUG("_setProp : Chosen type class (" + std::to_string(type) + ")");
    _assignProp(doc, name, value, type, configurationName);
}

void SolidWorksIntegration::_assignProp(const CadObject& modelDoc2, const std::string& propertyName, const Value& propertyVal, int propertyType,
                                        const std::string& configurationName) {
    SW_TIMED("_assignProp");
    _writeProperty(modelDoc2, propertyName, propertyVal, propertyType, configurationName);
}

// SolidWorks answers every value as a text, so the probe tells a Yes/No text from any other
// text; it does not tell whether the tab holds the property.
Value SolidWorksIntegration::_getProp(const CadObject& entityDocument, const std::string& propName) {
    SW_TIMED("_getProp");
    try {
        const std::string tab = _activeConfiguration(entityDocument);
        const Variant value = get(entityDocument, "GetCustomInfoValue", {Variant(tab), Variant(propName)});
        return getValueType(tessarix::com::toValue(value));
    } catch (const std::exception& e) {
        LK_ERROR("Property " + q(propName) + " not found. Err: " + errorText(e));
        return false;
    }
}

Value SolidWorksIntegration::_checkProperty(const CadObject& entityDocument, const std::string& propertyName) {
    SW_TIMED("_checkProperty");
    LK_DEBUG("Trying to evaluate new property PropID on 'User Defined Properties' PropertySet.");
    return _getProp(entityDocument, propertyName);
}

// Updates a property the tab holds, adds a missing one. What SolidWorks refuses is an error
// naming the property, on every SolidWorks version: a property that was not written is never
// reported as written. So an add refused (Add2 false, an Add3 answer other than 0, among them
// 2, a property of another type, and 3, a value the type cannot hold) raises after its warning,
// and SolidWorks before 18, which cannot add a property, raises rather than drop the value
// without a word: the caller (an Upload, a check-in) would otherwise save the file and go on
// as though the value were in it.
void SolidWorksIntegration::_writeProperty(const CadObject& doc, const std::string& name, Value value, int type, const std::string& tab) {
    SW_TIMED("_writeProperty");
    if (type == swCustomInfoYesOrNo) {
        bool yes;
        if (value.is_string()) {
            const std::string u = upper(value.get<std::string>());
            yes = u == "TRUE" ? true : u == "FALSE" ? false : !u.empty();
        } else {
            yes = truthy(value);
        }
        value = yes ? "Yes" : "No";
    }
    LK_DEBUG("Trying to assign existing property " + q(name) + " with value (" + q(value) + "), property ref. " + std::to_string(type) +
             ", active configuration " + q(tab) + " ");
    const CadObject manager = object(object(doc, "Extension"), "CustomPropertyManager", {Variant(tab)});
    if (!manager) throw tessarix::CadError("the configuration " + q(tab) + " does not exist");
    if (get(manager, "GetType2", {Variant(name)}).toInt() != swCustomInfoUnknown) {
        LK_DEBUG("Trying to update property.");
        const Variant answer = get(manager, "Set", {Variant(name), toVariant(value)});
        if (!answer.isNone() && answer.toInt() != 0) throw tessarix::CadError("SolidWorks did not update the value");
        LK_DEBUG("Updated property.");
        return;
    }
    const int version = _getVersion();
    LK_DEBUG("Trying to add new property.");
    if (version >= 18 && version <= 21) {
        if (!get(manager, "Add2", {Variant(name), Variant(type), toVariant(value)}).toBool()) {
            LK_WARNING("Unable to add new property.");
            throw tessarix::CadError("Unable to add new property.");
        }
        LK_DEBUG("Added property.");
        return;
    }
    if (version < 18) throw tessarix::CadError("SolidWorks " + std::to_string(version) + " cannot add custom properties");
    const long long answer = get(manager, "Add3", {Variant(name), Variant(type), toVariant(value), Variant(swCustomPropertyReplaceValue)}).toInt();
    const char* message = answer == 0   ? nullptr
                          : answer == 1 ? "Unable to add new property."
                          : answer == 2 ? "Existing custom property with the same name has a different type."
                          : answer == 3 ? "Specified value of the custom property does not match the specified type."
                                        : "Unknown add property response.";
    if (!message) {
        LK_DEBUG("Added property.");
        return;
    }
    LK_WARNING(message);
    throw tessarix::CadError(message);
}

Value SolidWorksIntegration::setDefaultStrVal(const Value& val) { return truthy(val) ? val : Value(""); }

std::pair<int, Value> SolidWorksIntegration::getSWPropType(const std::string& pyType, const Value& value) {
    SW_TIMED("getSWPropType");
    if (pyType == "char" || value.is_string()) return {swCustomInfoText, setDefaultStrVal(value)};
    if (pyType == "bool") {
        const bool yes = (value.is_boolean() && value.get<bool>()) || (value.is_number() && value.get<double>() == 1.0);
        return {swCustomInfoYesOrNo, yes ? "Yes" : "No"};
    }
    if (pyType == "int" || value.is_number_integer() || value.is_boolean()) return {swCustomInfoNumber, value};
    if (pyType == "float" || value.is_number_float()) return {swCustomInfoDouble, value};
    if (pyType == "date") return {swCustomInfoDate, setDefaultStrVal(value)};
    return {swCustomInfoText, setDefaultStrVal(value)};
}

void SolidWorksIntegration::_propManagerAddProp(const CadObject& manager, const std::string& name, int type, const Value& value) {
    SW_TIMED("_propManagerAddProp");
    const int version = _getVersion();
    LK_DEBUG("Trying to add new property.");
    namespace pyc = common::pycompat;
    // A refused add is logged as SolidWorks answered it, and then raised: the caller reports the
    // property as not written (a refusal logged alone would count as a write done). SolidWorks
    // before 18, which cannot add a property, raises for the same reason.
    if (version >= 18 && version <= 21) {
        if (!get(manager, "Add2", {Variant(name), Variant(type), toVariant(value)}).toBool()) {
            LK_WARNING(pyc::percentFill("Unable to add new property. Parameters propertyName: %r, propertyType: %r, propertyVal: %r",
                                        {q(name), std::to_string(type), q(value)}));
            throw tessarix::CadError("Unable to add new property.");
        }
        return;
    }
    if (version < 18) throw tessarix::CadError("SolidWorks " + std::to_string(version) + " cannot add custom properties");
    const auto add = [&](const Value& v, int option) {
        return get(manager, "Add3", {Variant(name), Variant(type), toVariant(v), Variant(option)}).toInt();
    };
    if (type == swCustomInfoYesOrNo) add(false, swCustomPropertyReplaceValue);
    long long answer = add(value, swCustomPropertyReplaceValue);
    if (answer == 1) {
        answer = add(value, swCustomPropertyReplaceValue);
        if (answer != 0) answer = add(value, swCustomPropertyDeleteAndAdd);
    }
    if (answer == 0) return;
    const char* warning =
        answer == 1   ? "Unable to add new property. propertyName: %r, propertyType: %r, propertyVal: %r, swCustomPropertyReplaceValue: %r"
        : answer == 2 ? "Existing custom property with the same name has a different type. propertyName: %r, propertyType: %r, "
                        "propertyVal: %r, swCustomPropertyReplaceValue: %r"
        : answer == 3 ? "Specified value of the custom property does not match the specified type. propertyName: %r, "
                        "propertyType: %r, propertyVal: %r, swCustomPropertyReplaceValue: %r"
                      : "Unknown add property response. propertyName: %r, propertyType: %r, propertyVal: %r, "
                        "swCustomPropertyReplaceValue: %r";
    LK_WARNING(pyc::percentFill(warning, {q(name), std::to_string(type), q(value), std::to_string(swCustomPropertyReplaceValue)}));
    const std::string text(warning);
    throw tessarix::CadError(text.substr(0, text.find(" propertyName:")));
}

void SolidWorksIntegration::writeFeatureProps(const CadObject& feature, const Value& attribs) {
    SW_TIMED("writeFeatureProps");
    const CadObject manager = object(feature, "CustomPropertyManager");
    RefusedWrites refused;
    for (const auto& [name, value] : attribs.items()) {
        refused.attempt(name, [&] {
            const auto [type, written] = getSWPropType("", value);
            _propManagerAddProp(manager, name, type, written);
        });
    }
    refused.raise("the cut-list item " + q(text(feature, "Name")));
}

void SolidWorksIntegration::SetPropertyValues(const Value& props, const CadObject& given) {
    SW_TIMED("SetPropertyValues");
    LK_DEBUG("SetPropertyValues: Properties to write " + q(props) + ".");
    const CadObject doc = given ? given : _getCurrentEnt();
    if (!doc) return;
    RefusedWrites refused;
    for (const auto& [name, value] : props.items()) {
        refused.attempt(name, [&] { _setProp(doc, name, value, ""); });
        LK_DEBUG("SetPropertyValues: Processed property " + q(name) + " value " + q(value));
    }
    refused.raise(q(_getFileNameByDoc(doc)));
}

// The current document, or what is selected in it. A component selected in an assembly is
// written into its own document, which is where its properties live: a component has no
// property manager of its own, and the values would be dropped while the write is told done.
void SolidWorksIntegration::SetSelectPropertyValues(const Value& comp_props, const Value& doc_props, bool selectedItem,
                                                    const std::string& configurationName) {
    SW_TIMED("SetSelectPropertyValues");
    CadObject entity = GetCurrent(selectedItem);
    if (!entity) return;
    const bool component = [&] {
        try {
            get(entity, "IsRoot");
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }();
    if (component) {
        const std::string name = text(entity, "Name2");
        entity = object(entity, "GetModelDoc2");
        if (!entity) throw tessarix::CadError("The document of the selected component " + q(name) + " is not loaded in SolidWorks");
    } else if (isCuttedItem(entity)) {
        writeFeatureProps(entity, comp_props);
        return;
    }
    RefusedWrites refused;
    for (const auto& [name, value] : comp_props.items()) refused.attempt(name, [&] { _setProp(entity, name, value, configurationName); });
    for (const auto& [name, value] : doc_props.items()) refused.attempt(name, [&] { _setProp(entity, name, value, ""); });
    refused.raise(q(_getFileNameByDoc(entity)));
}

namespace {
// Saves a document; SolidWorks' refusal (a read-only file, among others) is an error. Save3 tells
// whether SolidWorks saved, where the plain Save answers nothing and a refusal would pass for a
// save done.
void saveOrFail(const CadObject& doc, const std::string& path) {
    const Variant errors = Variant::byRef(tessarix::com::VT_I4, 0);
    const Variant warnings = Variant::byRef(tessarix::com::VT_I4, 0);
    if (!get(doc, "Save3", {Variant(1), errors, warnings}).toBool())
        throw tessarix::CadError("SolidWorks could not save " + q(path) + " (error " + std::to_string(errors.deref().toInt()) + ")");
}
}  // namespace

void SolidWorksIntegration::SetPropertyValuesToDocument(const std::string& path, const Value& attribs) {
    SW_TIMED("SetPropertyValuesToDocument");
    CadObject doc = _checkifopened(path);
    bool opened = false;
    if (!doc) {
        doc = _openHidden(path);
        opened = static_cast<bool>(doc);
    }
    if (!doc) throw tessarix::CadError("Unable to open " + q(path) + " to write its properties");
    closingWhatItOpened(*this, path, opened, [&] {
        SetPropertyValues(attribs, doc);
        saveOrFail(doc, path);
        if (opened) LK_INFO("Closing documentt");
        return true;
    });
}

bool SolidWorksIntegration::SetPropertyValuesToDocumentConfiguration(const std::string& path, const Value& comp_props, const Value& doc_props,
                                                                     const std::string& configurationName) {
    SW_TIMED("SetPropertyValuesToDocumentConfiguration");
    CadObject doc = _checkifopened(path);
    bool opened = false;
    if (!doc) {
        doc = _openHidden(path);
        opened = static_cast<bool>(doc);
    }
    if (!doc) throw tessarix::CadError("Unable to open " + q(path) + " to write its properties");
    return closingWhatItOpened(*this, path, opened, [&] {
        RefusedWrites refused;
        for (const auto& [name, value] : comp_props.items()) refused.attempt(name, [&] { _setProp(doc, name, value, configurationName); });
        for (const auto& [name, value] : doc_props.items()) refused.attempt(name, [&] { _setProp(doc, name, value, ""); });
        saveOrFail(doc, path);
        refused.raise(q(path));
        return true;
    });
}

void SolidWorksIntegration::setActiveDocumentProperty(Value parameters) {
    SW_TIMED("setActiveDocumentProperty");
    std::map<std::string, std::string> keys;
    for (const auto& [key, value] : parameters.items()) keys[upper(key)] = key;
    if (keys.count("COMPNAME")) parameters["EK_COMP_NAME"] = parameters[keys["COMPNAME"]];
    if (keys.count("DOCNAME")) {
        if (!keys.count("DOCEXTE")) parameters["DOCEXTE"] = getActiveExtention();
        if (!keys.count("DOCFILE")) {
            const Value& name = parameters[keys["DOCNAME"]];
            parameters["DOCFILE"] = (name.is_string() ? name.get<std::string>() : name.dump()) + "_0";
        }
    } else {
        parameters["DOCNAME"] = "";
    }
    SetPropertyValues(parameters);
}

}  // namespace kestro_cad_solidworks
