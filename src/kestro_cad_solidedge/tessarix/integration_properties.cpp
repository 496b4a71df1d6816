// Solid Edge's property sets read into props mappings and props tuples, values written back,
// and the assembly structure read made of them.
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_cad_solidedge/tessarix/constant.h"
#include "kestro_cad_solidedge/tessarix/solidedge_integration.h"
#include "kestrova/progress/progress.h"
#include "tessarix/access.h"
#include "tessarix/com/variant_value.h"
#include "tessarix/structure_rows.h"
#include "tessarix/utils.h"

namespace kestro_cad_solidedge {

using namespace tessarix::access;
namespace c = constant;
namespace fs = std::filesystem;

namespace {

bool truthy(const Value& v) { return common::pycompat::truthy(v); }

// Lays the entries of `from` over `into`: a key present keeps its place and takes the new value.
void mergeInto(Value& into, const Value& from) {
    for (auto it = from.begin(); it != from.end(); ++it) into[it.key()] = it.value();
}

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    return s;
}

// The value of pair `name` in a list of (name, value) pairs; null when absent.
Value pairValue(const Value& pairs, const std::string& name) {
    for (const auto& p : pairs) {
        if (p.is_array() && p.size() >= 2 && p[0] == name) return p[1];
    }
    return Value();
}

// Sets pair `name` in place, or appends it.
void setPair(Value& pairs, const std::string& name, const Value& value) {
    for (auto& p : pairs) {
        if (p.is_array() && p.size() >= 2 && p[0] == name) {
            p[1] = value;
            return;
        }
    }
    pairs.push_back(Value::array({name, value}));
}


}  // namespace

// ---- property sets ----------------------------------------------------------------------------

Value SolidEdgeIntegration::GetProperties(const Any& entity, bool getTuple) {
    Value map = Value::object();
    CadObject doc;
    if (!entity.isObject() && !truthy(entity.value())) {
        doc = _activeDocument();
    } else if (!entity.isObject() && entity.value().is_string()) {
        doc = _checkifopened(entity.value().get<std::string>());
    } else if (entity.isObject() && entity.object()) {
        try {
            doc = object(entity.object(), "PartDocument");
        } catch (const std::exception&) {
            doc = entity.object();
        }
    }
    if (!doc) return map;
    const auto sets = enumerate(object(doc, "Properties"));
    for (std::size_t i = 0; i < sets.size(); ++i) {
        try {
            for (const auto& property : enumerate(sets[i])) {
                map[text(property, "Name")] = tessarix::com::toValue(get(property, "Value"));
            }
        } catch (const std::exception& e) {
            LK_ERROR("Error loading properties from set " + std::to_string(i) + ": " + errorText(e));
        }
    }
    if (!getTuple) return map;
    Value list = Value::array();
    for (auto it = map.begin(); it != map.end(); ++it)
        list.push_back(Value::array({it.key(), it.value(), tessarix::utils::getValueType(it.value())}));
    return list;
}

int SolidEdgeIntegration::getValueType(const Value& value) {
    if (value.is_boolean()) return c::propTypes.at("seBoolean");
    if (value.is_number_float()) return c::propTypes.at("seDouble");
    if (value.is_number_integer()) return c::propTypes.at("seDouble");
    if (value.is_string()) {
        const std::string s = value.get<std::string>();
        if (tessarix::utils::numberOf(value)) return c::propTypes.at("seDouble");
        const std::string u = upper(s);
        if (u == "TRUE" || u == "FALSE") return c::propTypes.at("seBoolean");
    }
    if (value.is_object() && value.contains("_isoformat")) return c::propTypes.at("seDate");
    return c::propTypes.at("seStringstr");
}

Value SolidEdgeIntegration::_getProp(const CadObject& doc, const std::string& name) {
    try {
        Value found = "";
        const CadObject sets = object(doc, "Properties");
        for (const char* setName : {"SummaryInformation", "Custom"}) {
            for (const auto& property : enumerate(invoke(sets, "Item", {Variant(setName)}).toDispatch())) {
                if (text(property, "Name") == name) {
                    found = tessarix::com::toValue(get(property, "Value"));
                    break;
                }
            }
        }
        return getValueType(found);
    } catch (const std::exception& e) {
        LK_ERROR("Property " + q(name) + " not found. Err: " + errorText(e));
        return false;
    }
}

Value SolidEdgeIntegration::_checkProperty(const CadObject& entityDocument, const std::string& propertyName) {
    LK_DEBUG("Trying to evaluate new property PropID on 'User Defined Properties' PropertySet.");
    return _getProp(entityDocument, propertyName);
}

void SolidEdgeIntegration::_setProp(const CadObject& doc, const std::string& name, const Value& value,
                                    const std::string& setName) {
    std::string target = setName;
    const CadObject sets = object(doc, "Properties");
    for (const char* candidate : {"SummaryInformation", "ExtendedSummaryInformation", "Custom"}) {
        for (const auto& property : enumerate(invoke(sets, "Item", {Variant(candidate)}).toDispatch())) {
            if (text(property, "Name") == name) {
                target = candidate;
                break;
            }
        }
    }
    LK_DEBUG("Write property (" + q(name) + ") value (" + q(value) + ").");
    const Value type = _checkProperty(doc, name);
    if (_assignProp(doc, name, value, type, target)) LK_DEBUG("_setProp : Assigned property class (" + q(name) + ").");
    else LK_DEBUG("_setProp : Not assigned property class (" + q(name) + ").");
}

bool SolidEdgeIntegration::_assignProp(const CadObject& doc, const std::string& name, const Value& value,
                                       const Value& propertyType, const std::string& setName) {
    const Variant given = tessarix::com::fromValue(value);
    try {
        const CadObject sets = object(doc, "Properties");
        CadObject set;
        // A set the document lacks may come back as nothing or as DISP_E_BADINDEX, the answer
        // of a collection asked for a name it does not hold: both are the set missing, and it is
        // made. Taken for a failure, the value would be lost while the file is saved and the
        // write reported done. Any other refusal is a failure of the write.
        try {
            set = invoke(sets, "Item", {Variant(setName)}).toDispatch();
        } catch (const tessarix::com::ComError& e) {
            if (e.hresult() != tessarix::com::DISP_E_BADINDEX) throw;
        }
        if (!set) {
            set = invoke(sets, "Add", {Variant(setName)}).toDispatch();
            invoke(set, "Add", {Variant(name), given});
            return true;
        }
        const long long count = number(set, "Count");
        for (long long i = 1; i <= count; ++i) {
            const CadObject property = invoke(set, "Item", {Variant(static_cast<int>(i))}).toDispatch();
            if (upper(text(property, "Name")) != upper(name)) continue;
            LK_ERROR("_assignProp : Write existing property (" + q(name) + ") value (" + q(value) + ") propertyType (" +
                     q(propertyType) + ")");
            try {
                put(property, "Value", given);
            } catch (const std::exception&) {
                tessarix::utils::printAndLog("Error during setting property " + q(text(property, "Name")) + ". Try to delete and add.",
                                             "WARNING");
                invoke(property, "Delete");
                invoke(set, "Add", {Variant(name), given});
            }
            return true;
        }
        invoke(set, "Add", {Variant(name), given});
        return true;
    } catch (const std::exception& e) {
        LK_ERROR("_assignProp : Write property (" + q(name) + ") value (" + q(value) + ") exception (" + errorText(e) + ").");
        return false;
    }
}

Value SolidEdgeIntegration::_getValueProp(const std::string& className, const Value& value) {
    LK_DEBUG("_getValueProp : Reading property " + q(className) + " value " + q(value));
    return tessarix::utils::forceCastToValue(tessarix::utils::getValueType(value), value, defaultencoding);
}

Value SolidEdgeIntegration::GetFileData(const CadObject& oiModelDoc) { return GetProperties(Any(Value(text(oiModelDoc, "FullName")))); }

void SolidEdgeIntegration::_cleanProperties(const CadObject& /*Document*/) {
    LK_WARNING("_cleanProperties is not implemented for solidedge integration");
}

Value SolidEdgeIntegration::ReadRelProperties(const CadObject& ent) {
    if (!_isPartObject(ent)) return GetProperties(Any(ent));
    Value map = GetProperties(Any(object(ent, "PartDocument")));
    if (!map.contains("RELQTY")) map["RELQTY"] = get(ent, "Quantity").toDouble();
    if (!map.contains("itemnum")) map["itemnum"] = tessarix::com::toValue(get(ent, "Index"));
    return map;
}

// ---- props tuple --------------------------------------------------------------------------------------

Value SolidEdgeIntegration::GetProperties3(const Value& configName, bool getTuple) {
    return GetProperties2(nullptr, configName, false, "HiTree", getTuple);
}

Value SolidEdgeIntegration::GetProperties2(const CadObject& docIn, const Value& configurationName, bool excludeBom,
                                           const std::string& linkKind, bool getTuple) {
    CadObject doc = docIn;
    if (!doc) doc = GetCurrent(true);
    if (!doc) doc = _activeDocument();
    Value start = Value::object();
    if (truthy(configurationName)) start["Configuration"] = configurationName;
    Value props = _getProperties(doc, start);
    mergeInto(props, _get_integration_props(doc));
    if (getTuple) return getSuitableFileProps(std::move(props), excludeBom, linkKind);
    return props;
}

Value SolidEdgeIntegration::_getProperties(const CadObject& doc, const Value& exitArray) {
    Value out = exitArray;
    LK_DEBUG("Read properties from object : " + tessarix::com::describe(doc) + ".");
    if (!doc) return out;
    if (!truthy(out.value("Configuration", Value()))) out["Configuration"] = "";
    const Value read = GetProperties(Any(doc));
    mergeInto(out, read);
    out["default_config"] = false;
    LK_INFO("Readed \nProperties Document: " + q(read) + " \nProperties Component: {} \nProperties Merged: " + q(out));
    return out;
}

Value SolidEdgeIntegration::_get_integration_props(const CadObject& doc) {
    Value props = Value::object();
    props["INTEGRATION_FILE_PATH"] = _getFileNameByDoc(doc);
    props["INTEGRATION_FILE_TYPE"] = _getDocType(doc);
    props["INTEGRATION_FILE_EXTE"] = _getDocExteFromType(doc);
    props["CONFIGURATIONS"] = getAllConfigurations();
    props["READONLY"] = checkReadonly(doc);
    props["CAD_NAME"] = "SOLIDEDGE";
    return props;
}

Value SolidEdgeIntegration::getAllConfigurations() {
    LK_WARNING("Cannot get configuration names due to error " +
               errorText(tessarix::NotImplementedError("Solid Edge configurations are not read")));
    return Value::array();
}

bool SolidEdgeIntegration::checkReadonly(const CadObject& doc) {
    try {
        const std::string path = _getFileNameByDoc(doc);
        if (!fileExists(path)) return false;
        return !tessarix::utils::isFileWritable(path);
    } catch (const std::exception& e) {
        LK_ERROR("Cannot evaluate readonly flag due to error " + errorText(e));
        return false;
    }
}

bool SolidEdgeIntegration::isFileWritable(const CadObject& docIn) {
    const CadObject doc = docIn ? docIn : _activeDocument();
    const std::string path = _getFileNameByDoc(doc);
    if (!fileExists(path)) {
        LK_WARNING("Cannot read readonly attribute from file " + q(path));
        return true;
    }
    return tessarix::utils::isFileWritable(path);
}

Value SolidEdgeIntegration::checkPkgFiles(Value& properties) {
    const std::string path = properties.value("INTEGRATION_FILE_PATH", std::string());
    Value out = Value::array();
    try {
        const std::string kind = properties.value("INTEGRATION_FILE_TYPE", std::string());
        properties["PKG_FILES"] = Value::array();
        if (kind == "3DA") {
            const fs::path candidate = fs::path(path).parent_path() / (fs::path(path).stem().string() + ".cfg");
            if (fileExists(candidate.string())) out.push_back(candidate.string());
        }
    } catch (const std::exception& e) {
        LK_ERROR("Cannot get pkg files for document " + q(path) + " due to error " + errorText(e));
    }
    return out;
}

Value SolidEdgeIntegration::getSuitableFileProps(Value ret, bool excludeBom, const std::string& linkKind) {
    const std::string path = ret.value("INTEGRATION_FILE_PATH", std::string());
    // The package files are looked for from the document's path and type alone; what the look-up
    // notes in the map it is given is not part of the tuple, so it is given those two alone
    // rather than a copy of the whole map.
    Value located = Value::object();
    for (const char* key : {"INTEGRATION_FILE_PATH", "INTEGRATION_FILE_TYPE"})
        if (ret.contains(key)) located[key] = ret[key];
    Value packageFiles = checkPkgFiles(located);
    bool readable = false;
    if (!path.empty()) {
        std::error_code ec;
        const auto status = fs::status(path, ec);
        readable = !ec && fs::is_regular_file(status) && (status.permissions() & fs::perms::owner_read) != fs::perms::none;
    }
    return tessarix::structure::propsTuple(std::move(ret), excludeBom, linkKind, path, std::move(packageFiles), readable);
}

Value SolidEdgeIntegration::GetProperties2ByPath(const std::string& filePath, const Value& configurationName, bool getTuple) {
    CadObject doc = _checkifopened(filePath);
    bool opened = false;
    if (!doc) {
        doc = OpenHidden(filePath);
        if (!doc) return getSuitableFileProps(Value::object());
        opened = true;
    }
    const Value answer = GetProperties2(doc, configurationName, false, "HiTree", getTuple);
    if (opened) {
        try {
            Close(filePath);
        } catch (const std::exception& e) {
            LK_WARNING("Unable to close document " + errorText(e));
        }
    }
    return answer;
}

// ---- property writing ---------------------------------------------------------------------------------

void SolidEdgeIntegration::SetPropertyValues(const Value& attribs, const CadObject& docIn) {
    LK_DEBUG("SetPropertyValues: Properties to write " + q(attribs) + ".");
    const CadObject doc = docIn ? docIn : _activeDocument();
    if (!doc || !attribs.is_object()) return;
    for (auto it = attribs.begin(); it != attribs.end(); ++it) {
        _setProp(doc, it.key(), it.value(), "Custom");
        LK_DEBUG("SetPropertyValues: Processed property (" + q(it.key()) + ") value (" + q(it.value()) + ").");
    }
}

void SolidEdgeIntegration::SetPropertyValuesToDocument(const std::string& docFilePath, const Value& attribs) {
    const CadObject doc = GetOpenedFile(docFilePath);
    // A path Solid Edge does not hold: the values go nowhere else (never into the active one).
    if (!doc) throw tessarix::CadError("The document " + q(docFilePath) + " is not open in Solid Edge: its properties were not written");
    SetPropertyValues(attribs, doc);
}

bool SolidEdgeIntegration::SetPropertyValuesToDocumentConfiguration(const std::string& docFilePath, const Value& compProps,
                                                                    const Value& docProps) {
    const CadObject before = _activeDocument();
    const auto [doc, mustBeClose] = GetOpenedFileStatus(docFilePath);
    if (!doc) throw tessarix::CadError("Unable to open " + q(docFilePath) + " to write its properties");
    std::exception_ptr failure;
    bool saved = false;
    try {
        Value merged = docProps.is_object() ? docProps : Value::object();
        if (compProps.is_object()) mergeInto(merged, compProps);
        // The user's own unsaved edits are not saved behind their back: a document that held
        // changes of theirs is written into but not saved, and the answer is false, with a
        // warning that says so (saving it would put the user's half-done work in the file).
        const bool hadChanges = !mustBeClose && flag(doc, "Dirty");
        SetPropertyValues(merged, doc);
        if (hadChanges) {
            LK_WARNING("The properties were written into " + q(docFilePath) +
                       ", which has unsaved changes in Solid Edge: it was not saved, save it there");
        } else {
            invoke(doc, "Save");
            saved = true;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (mustBeClose) Close(docFilePath);
    if (before) ActivateDocument(before);
    if (failure) std::rethrow_exception(failure);
    return saved;
}

void SolidEdgeIntegration::SetSelectPropertyValues(const Value& compProps, const Value& docProps, bool selectedItem) {
    const CadObject doc = GetCurrent(selectedItem);
    if (!doc) return;
    for (const Value* props : {&compProps, &docProps}) {
        if (!props->is_object()) continue;
        for (auto it = props->begin(); it != props->end(); ++it) _setProp(doc, it.key(), it.value());
    }
}

// ---- structure -------------------------------------------------------------------------------------------

struct SolidEdgeIntegration::ReadCache {
    // By the path key of each document met: its row as first read (props tuple and children),
    // shared by every node of that document.
    std::map<std::string, tessarix::structure::Row> byPath;
};

Value SolidEdgeIntegration::readAssemlblyStructure(bool skipCADReadonlyFileStructure, std::string level, bool summarize,
                                                   bool withInstanceName) {
    level = upper(level);
    const CadObject doc = _activeDocument();
    Value props = GetProperties2(doc, false);
    props[3] = getActiveConfigurationName(doc);
    Value children = Value::array();
    if (IsLayout()) {
        children = active3dFromLayout();
    } else if (level == "ALL" || level == "FIRST") {
        children = getLevelStructure(doc, skipCADReadonlyFileStructure, summarize, level, withInstanceName);
    }
    Value node = Value::array();
    node.push_back(std::move(props));
    node.push_back(std::move(children));
    return node;
}

Value SolidEdgeIntegration::getLevelStructure(const CadObject& docIn, bool skipCADReadonlyFileStructure, bool summarize,
                                              const std::string& level, bool withInstanceName) {
    const CadObject active = _activeDocument();
    ReadCache cache;
    ActivateDocument(active);
    const CadObject doc = docIn ? docIn : active;
    std::vector<std::string> descent{pathKey(_getFileNameByDoc(doc))};
    tessarix::structure::Level nodes =
        getChildrenStructure(doc, level, cache, skipCADReadonlyFileStructure, summarize, withInstanceName, 1, descent);
    // The cache lets go first, so that the rows placed once are moved into the answer.
    cache.byPath.clear();
    return tessarix::structure::nodes(std::move(nodes));
}

namespace {
kestrova::progress::ProgressReporter nullProgressReporter;
}  // namespace
kestrova::progress::ProgressReporter& NULL_PROGRESS = nullProgressReporter;

tessarix::structure::Level SolidEdgeIntegration::getChildrenStructure(const CadObject& doc, const std::string& levelStop,
                                                                      ReadCache& cache, bool skipCADReadonlyFileStructure,
                                                                      bool summarize, bool withInstanceName, int depth,
                                                                      std::vector<std::string>& descent) {
    using tessarix::structure::Row;
    tessarix::structure::Rows nodes;
    if (levelStop == "FIRST" && depth > 1) return nullptr;
    auto& reporter = progress ? *progress : NULL_PROGRESS;
    // The rows of this level by file path and exclusion, so that merging an occurrence into its
    // row does not scan the level (a level of 50,000 occurrences stays linear).
    std::map<std::pair<std::string, bool>, std::size_t> rowOf;
    const auto rowKey = [](const Value& props, const Value& excluded) {
        return std::make_pair(props[5].get<std::string>(), truthy(excluded));
    };
    // The row of a document for this occurrence: the shared row, its tuple copied only where the
    // occurrence changes it (its exclusion, its instance name).
    const auto placed = [&](const Row& read, const std::optional<bool>& excluded, const std::string* instanceName) {
        Row row = read;
        if (excluded && pairValue(read.props()[2], "EXCLUDE") != Value(*excluded))
            setPair(row.ownProps()[2], "EXCLUDE", *excluded);
        if (withInstanceName && instanceName) _addInstanceName(row.ownProps(), *instanceName, true);
        return row;
    };
    for (const auto& occurrence : _getChildComponent(doc)) {
        const std::string name = text(occurrence, "Name");
        reporter.step("Reading " + name);
        if (invoke(occurrence, "FileMissing").toBool()) {
            LK_WARNING("File " + name + " is missing !!");
            continue;
        }
        const CadObject child = object(occurrence, "OccurrenceDocument");
        // Keyed by the full path: two files of one name in two folders are two products.
        const std::string key = pathKey(text(child, "FullName"));
        if (auto hit = cache.byPath.find(key); hit != cache.byPath.end()) {
            const Row& read = hit->second;
            const std::optional<bool> excluded = _occurrenceExclusion(occurrence);
            const Value exclusion = excluded ? Value(*excluded) : _excluded(read.props());
            if (summarize) {
                const auto at = rowOf.find(rowKey(read.props(), exclusion));
                if (at != rowOf.end()) {
                    // An occurrence of a row already on this level raises its quantity, as
                    // readStructureTreeItemsStandardPartsSummarize does; no tuple is copied.
                    if (const auto relqty = relQtyPosition(read.props())) {
                        Value& pair = nodes[at->second].ownProps()[2][*relqty];
                        pair[1] = pair[1].get<long long>() + 1;
                        continue;
                    }
                    LK_ERROR("Cannot summarize quantity for " + q(text(child, "Name")));
                }
                // A row made on the merging path carries no instance name of its own.
                Row row = placed(read, excluded, nullptr);
                rowOf.emplace(rowKey(row.props(), exclusion), nodes.size());
                nodes.push_back(std::move(row));
            } else {
                nodes.push_back(placed(read, excluded, &name));
            }
            continue;
        }
        Value props = GetProperties2(child, false);
        props[3] = getActiveConfigurationName(child);
        const bool readOnly = truthy(pairValue(props[0], "READONLY"));
        tessarix::structure::Level children;
        if (std::find(descent.begin(), descent.end(), key) != descent.end()) {
            // An assembly that holds itself further down would be read without end (what Solid
            // Edge answers is outside data, bounded like any): the read goes on without it.
            LK_WARNING("Reference cycle at " + q(text(child, "FullName")) + ", not followed further");
        } else if (!(skipCADReadonlyFileStructure && readOnly)) {
            descent.push_back(key);
            children = getChildrenStructure(child, levelStop, cache, skipCADReadonlyFileStructure, summarize, withInstanceName,
                                            depth + 1, descent);
            descent.pop_back();
        }
        const Row& read = cache.byPath.emplace(key, Row(std::move(props), std::move(children))).first->second;
        const std::optional<bool> excluded = _occurrenceExclusion(occurrence);
        Row row = placed(read, excluded, &name);
        rowOf.emplace(rowKey(row.props(), _excluded(row.props())), nodes.size());
        nodes.push_back(std::move(row));
    }
    return tessarix::structure::finished(std::move(nodes));
}

Value* SolidEdgeIntegration::readStructureTreeItemsStandardPartsMatchChild(Value& outChildren, const std::string& targetPath,
                                                                          const Value& excluded) {
    for (auto& node : outChildren) {
        const Value& props = node[0];
        if (props[5] != targetPath) continue;
        if (!excluded.is_null() && _excluded(props) != excluded) continue;
        return &node;
    }
    return nullptr;
}

std::optional<std::size_t> SolidEdgeIntegration::relQtyPosition(const Value& properties) {
    const Value& saved = properties[2];
    for (std::size_t i = 0; i < saved.size(); ++i)
        if (saved[i][0] == "RELQTY") return i;
    return std::nullopt;
}

Value& SolidEdgeIntegration::readStructureTreeItemsStandardPartsSummarize(Value& outChildren, Value* childMatch,
                                                                         const Value& savedProperties,
                                                                         const Value& savedChildren, const std::string& key) {
    if (childMatch) {
        if (const auto relqty = relQtyPosition(savedProperties)) {
            Value& pair = (*childMatch)[0][2][*relqty];
            pair[1] = pair[1].get<long long>() + 1;
            return outChildren;
        }
        LK_ERROR("Cannot summarize quantity for " + q(key));
    }
    outChildren.push_back(Value::array({savedProperties, savedChildren}));
    return outChildren;
}

std::optional<bool> SolidEdgeIntegration::_occurrenceExclusion(const CadObject& occurrence) {
    try {
        return !flag(occurrence, "IncludeInBom");
    } catch (const std::exception& e) {
        std::string who;
        try {
            who = q(text(occurrence, "Name"));
        } catch (const std::exception&) {
            who = tessarix::com::describe(occurrence);
        }
        LK_WARNING("Cannot read IncludeInBom of " + who + ": " + errorText(e));
        return std::nullopt;
    }
}

Value& SolidEdgeIntegration::_withOccurrenceExclude(Value& properties, const CadObject& occurrence) {
    if (const auto excluded = _occurrenceExclusion(occurrence)) setPair(properties[2], "EXCLUDE", *excluded);
    return properties;
}

Value SolidEdgeIntegration::_excluded(const Value& properties) {
    const Value v = pairValue(properties[2], "EXCLUDE");
    return v.is_null() ? Value(false) : v;
}

Value& SolidEdgeIntegration::_addInstanceName(Value& properties, const std::string& name, bool withInstanceName) {
    if (withInstanceName) properties[2].push_back(Value::array({"CAD_INSTANCE_NAME", name}));
    return properties;
}

}  // namespace kestro_cad_solidedge
