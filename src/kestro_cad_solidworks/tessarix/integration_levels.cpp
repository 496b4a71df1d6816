// The component tree of an assembly without its properties: the first level, every component
// depth-first, which files are excluded from bills of materials, and the level ids that name
// the first-level components among their siblings.
#include <set>

#include "common/logging.h"

#include "kestro_cad_solidworks/tessarix/method_timing.h"
#include "kestro_cad_solidworks/tessarix/solidworks_integration.h"
#include "kestro_cad_solidworks/tessarix/sw_access.h"

namespace kestro_cad_solidworks {

using namespace access;

namespace {

// The comparison key of the file a component places; empty when SolidWorks gives none.
std::string placedKey(const CadObject& component) {
    const CadObject doc = object(component, "GetModelDoc2");
    if (!doc) return {};
    const std::string path = text(doc, "GetPathName");
    return path.empty() ? std::string() : pathKey(path);
}

// Writes a component's own entry of the exclusion map: its file and its ExcludeFromBOM. A
// component SolidWorks gives no document for stands under "NOT_FOUND", as its file name does;
// a document never saved has no file to name and no entry.
void writeExclusion(SolidWorksIntegration& sw, Value& map, const CadObject& component) {
    const CadObject doc = object(component, "GetModelDoc2");
    const std::string path = sw._getFileNameByDoc(doc);
    if (path.empty()) return;
    const Variant excluded = get(component, "ExcludeFromBOM");
    map[path] = !excluded.isNone() && excluded.toBool();
}

}  // namespace

// Every component below the starting point, each followed by its own components. A component
// placing a file that already stands above it on the way down is listed but not entered, so a
// walk ends on a reference cycle.
std::vector<CadObject> SolidWorksIntegration::_componentStructure(const CadObject& iComponent2) {
    SW_TIMED("_componentStructure");
    std::vector<CadObject> out;
    std::set<std::string> above;
    std::function<void(const CadObject&)> walk = [&](const CadObject& start) {
        for (const CadObject& child : _components(start)) {
            out.push_back(child);
            const std::string key = placedKey(child);
            if (!key.empty() && !above.insert(key).second) continue;
            walk(child);
            if (!key.empty()) above.erase(key);
        }
    };
    if (iComponent2) {
        const std::string key = placedKey(iComponent2);
        if (!key.empty()) above.insert(key);
    } else {
        const CadObject doc = _activeDocument();
        if (doc && !text(doc, "GetPathName").empty()) above.insert(pathKey(text(doc, "GetPathName")));
    }
    walk(iComponent2);
    return out;
}

// The file of each component below the starting point with its ExcludeFromBOM, written child
// subtree first; a level id met before among the siblings is skipped with its subtree. A
// component SolidWorks gives no document for stands under "NOT_FOUND" (writeExclusion); one
// whose document was never saved has no path, and no entry: all such documents would share the
// empty key. A file that stands above on the way down is not entered again (a reference cycle).
Value SolidWorksIntegration::DataStructure(const CadObject& iComponent2) {
    SW_TIMED("DataStructure");
    std::set<std::string> above;
    std::function<Value(const CadObject&)> walk = [&](const CadObject& start) {
        Value out = Value::object();
        std::set<std::string> met;
        for (const CadObject& child : _components(start)) {
            if (!met.insert(_getPartNameByDef(child)).second) continue;
            const std::string key = placedKey(child);
            if (!key.empty() && !above.insert(key).second) continue;
            const Value sub = walk(child);
            for (auto it = sub.begin(); it != sub.end(); ++it) out[it.key()] = it.value();
            if (!key.empty()) above.erase(key);
            writeExclusion(*this, out, child);
        }
        return out;
    };
    if (!iComponent2) return walk(nullptr);
    const std::string key = placedKey(iComponent2);
    if (!key.empty()) above.insert(key);
    Value out = walk(iComponent2);
    writeExclusion(*this, out, iComponent2);
    return out;
}

std::pair<std::vector<CadObject>, Value> SolidWorksIntegration::TreeStructure(bool /*getReadonlyModified*/) {
    SW_TIMED("TreeStructure");
    if (IsModel()) return {_componentStructure(nullptr), Value::object()};
    return {_getModelDocFromViews(), Value::object()};
}

SolidWorksIntegration::FirstLevel SolidWorksIntegration::FirstLevelId(const std::string& fileName) {
    SW_TIMED("FirstLevelId");
    const CadObject doc = fileName.empty() ? _activeDocument() : _checkifopened(fileName);
    if (!doc) return {};
    return _getDocFirstLevel(doc, true);
}

std::vector<std::string> SolidWorksIntegration::FirstDocLevelId(const std::string& fileName) {
    SW_TIMED("FirstDocLevelId");
    return FirstLevelId(fileName).second;
}

SolidWorksIntegration::FirstLevel SolidWorksIntegration::_getDocFirstLevel(const CadObject& modelDoc2, bool /*Action*/) {
    SW_TIMED("_getDocFirstLevel");
    FirstLevel out;
    if (!IsModel()) return out;
    out.first = _getChildComponent(modelDoc2);
    for (const CadObject& component : out.first) out.second.push_back(_getPartNameByDef(component));
    return out;
}

}  // namespace kestro_cad_solidworks

namespace kestro_cad_solidworks {

using namespace access;

// Every file the active document refers to: the models of a drawing's views or the document
// itself, the files of its components at every level, and the models derived from them. Errors
// end the walk and are logged; the paths found so far are answered. Each file the walk opened
// is closed once its derived models are read.
Value SolidWorksIntegration::GetAllReferenced() {
    LK_DEBUG("[GetAllReferenced] : Start.");
    std::string outcome = "Regular";
    std::vector<std::string> collected;
    std::set<std::string> seen;
    const auto add = [&](const std::string& p) {
        if (seen.insert(pathKey(p)).second) collected.push_back(p);
    };
    try {
        if (Is2D()) {
            for (const auto& model : ModelFromLayout()) {
                if (!model.is_string()) continue;
                add(model.get<std::string>());
                if (const CadObject doc = _checkifopened(model.get<std::string>()))
                    for (const auto& derived : _getDerivedModel(doc, true)) add(derived);
            }
        }
        if (IsModel()) {
            const CadObject doc = _activeDocument();
            add(_getFileNameByDoc(doc));
            for (const auto& derived : _getDerivedModel(doc, true)) add(derived);
        }
        struct File {
            std::string path;
            CadObject doc;
            bool wasOpen;
        };
        std::vector<File> files;
        std::set<std::string> fileKeys;
        for (const CadObject& component : _componentStructure()) {
            const std::string p = text(component, "GetPathName");
            if (p.empty() || !fileKeys.insert(pathKey(p)).second) continue;
            add(p);
            CadObject doc = _checkifopened(p);
            const bool wasOpen = static_cast<bool>(doc);
            if (!doc) doc = _open(p);
            files.push_back({p, doc, wasOpen});
        }
        for (const File& file : files) {
            if (file.doc)
                for (const auto& derived : _getDerivedModel(file.doc, true)) add(derived);
            if (!file.wasOpen) Close(file.path);
        }
    } catch (const std::exception& e) {
        LK_ERROR(std::string("[GetAllReferenced] : Exception raised. ") + e.what());
        outcome = " with Exception";
    }
    LK_DEBUG("[GetAllReferenced] : End  =  " + outcome + ".");
    Value out = Value::array();
    for (const auto& p : collected) out.push_back(p);
    return out;
}

}  // namespace kestro_cad_solidworks
