// The older structure reads (flat rows nested in pairs), the documents a document derives from
// or refers to, and the older tree reads.
#include <algorithm>

#include "common/logging.h"
#include "kestro_cad_solidedge/tessarix/solidedge_integration.h"
#include "tessarix/access.h"
#include "tessarix/utils.h"

namespace kestro_cad_solidedge {

using namespace tessarix::access;

// ---- derived and referred documents ---------------------------------------------------------------

Value SolidEdgeIntegration::DerivedFromModel() {
    const CadObject doc = _activeDocument();
    if (!doc || _isDrawing(doc)) return Value::array();
    return _getDerivedModel(doc, false);
}

Value SolidEdgeIntegration::_getDerivedModel(const CadObject& doc, bool recurse) {
    Value out = Value::array();
    if (!doc) return out;
    std::vector<std::string> descent{pathKey(_getFileNameByDoc(doc))};
    derivedInto(doc, recurse, out, descent);
    return out;
}

void SolidEdgeIntegration::derivedInto(const CadObject& doc, bool recurse, Value& out, std::vector<std::string>& descent) {
    std::vector<std::string> found;
    if (_isPart(doc)) {
        for (const auto& model : items(object(doc, "Models"))) {
            for (const auto& copied : items(object(model, "CopiedParts"))) {
                if (number(copied, "ModelingModeType") == 2) found.push_back(text(copied, "FileName"));
            }
        }
    } else if (_isAssembly(doc) && _getVersion() >= 105) {
        for (const auto& copy : items(object(doc, "AssemblyCopies"))) {
            if (number(copy, "AssemblyCopyType") != 2) found.push_back(text(object(copy, "SourceDocument"), "FullName"));
        }
    }
    for (const auto& path : found) {
        if (std::none_of(out.begin(), out.end(), [&](const Value& v) { return samePath(v.get<std::string>(), path); }))
            out.push_back(path);
        if (!recurse) continue;
        // A chain of copies that leads back to a file on it would be followed without end (what
        // Solid Edge answers is outside data, bounded like any): it ends there, with a warning.
        if (std::find(descent.begin(), descent.end(), pathKey(path)) != descent.end()) {
            LK_WARNING(cycleWarning(path));
            continue;
        }
        CadObject base = _checkifopened(path);
        const bool opened = !base;
        if (!base) base = _open(path);
        if (!base) continue;
        descent.push_back(pathKey(path));
        derivedInto(base, true, out, descent);
        descent.pop_back();
        if (opened) Close(path);
    }
}

std::vector<CadObject> SolidEdgeIntegration::_getReferredDocs(const CadObject& doc) {
    std::vector<CadObject> out;
    std::vector<std::string> paths;
    // Every document is asked for its occurrences: a part refuses, and its refusal is logged.
    // Documents are told apart by their full path, which names one document: on Windows each
    // answer of Solid Edge is a handle of its own, so comparing handles would keep repeats.
    try {
        for (const auto& occurrence : enumerate(object(doc, "Occurrences"))) {
            const CadObject child = _getDocumentOccurrence(occurrence);
            if (!child) continue;
            const std::string path = _getFileNameByDoc(child);
            if (std::any_of(paths.begin(), paths.end(), [&](const std::string& p) { return samePath(p, path); })) continue;
            paths.push_back(path);
            out.push_back(child);
        }
    } catch (const std::exception& e) {
        LK_ERROR(errorText(e));
    }
    return out;
}

std::vector<CadObject> SolidEdgeIntegration::_getAllReferredDocs(const CadObject& objDocument) {
    // The document itself heads the descent, so that a chain leading back to it ends there; one
    // that gives no path is still walked, and what fails below it is logged there.
    std::vector<std::string> descent;
    try {
        descent.push_back(pathKey(_getFileNameByDoc(objDocument)));
    } catch (const std::exception&) {
    }
    return allReferredDocs(objDocument, descent);
}

std::vector<CadObject> SolidEdgeIntegration::allReferredDocs(const CadObject& objDocument, std::vector<std::string>& descent) {
    std::vector<CadObject> out;
    // The full path of each document of `out`, those the levels below gave included: a document
    // already in the list, met there or on this level, is not added again.
    std::vector<std::string> paths;
    try {
        for (const auto& occurrence : enumerate(object(objDocument, "Occurrences"))) {
            const CadObject child = _getDocumentOccurrence(occurrence);
            if (!child) continue;
            const std::string path = _getFileNameByDoc(child);
            if (std::any_of(paths.begin(), paths.end(), [&](const std::string& p) { return samePath(p, path); })) continue;
            // A document that holds itself further down is not walked again: the walk would
            // never end (a CAD's references are outside data, bounded like any).
            if (std::find(descent.begin(), descent.end(), pathKey(path)) != descent.end()) {
                LK_WARNING(cycleWarning(path));
                continue;
            }
            descent.push_back(pathKey(path));
            const std::vector<CadObject> below = allReferredDocs(child, descent);
            descent.pop_back();
            for (const auto& doc : below) {
                out.push_back(doc);
                paths.push_back(_getFileNameByDoc(doc));
            }
            out.push_back(child);
            paths.push_back(path);
        }
    } catch (const std::exception& e) {
        LK_ERROR("[_getAllReferredDocs] Exception (" + errorText(e) + ").");
    }
    return out;
}

std::vector<CadObject> SolidEdgeIntegration::_getReferredModels(const CadObject& docIn) {
    const CadObject doc = docIn ? docIn : _activeDocument();
    std::vector<CadObject> out;
    for (const auto& child : _getReferredDocs(doc)) {
        if (_isPart(child) || _isAssembly(child)) out.push_back(child);
    }
    return out;
}

// ---- older structure reads ------------------------------------------------------------------------

Value SolidEdgeIntegration::flatRow(const CadObject& doc, bool asTuple) {
    Value row = Value::array();
    if (asTuple) {
        row = GetProperties(Any(doc), true);
    } else {
        const Value map = GetProperties(Any(doc));
        for (auto it = map.begin(); it != map.end(); ++it) row.push_back(Value::array({it.key(), it.value(), ""}));
    }
    return row;
}

namespace {
void addTriple(Value& row, const char* name, const Value& value) { row.push_back(Value::array({name, value, ""})); }
}  // namespace

Value SolidEdgeIntegration::readAllStructure(bool previewFromCAD, bool onlyFirstLevel, bool rawInBom) {
    tessarix::utils::printAndLog("[readAllStructure] Read structure with preview flag: " + q(Value(previewFromCAD)));
    if (Is2D()) return read2dStructure(nullptr, previewFromCAD);
    if (isAssembly()) return readAssemblyStructure(nullptr, previewFromCAD, onlyFirstLevel);
    return readPartStructure(nullptr, previewFromCAD, rawInBom);
}

Value SolidEdgeIntegration::readPartStructure(const CadObject& docIn, bool previewFromCAD, bool rawInBom) {
    const CadObject doc = docIn ? docIn : _activeDocument();
    Value row = flatRow(doc, true);
    addTriple(row, "FILE_PATH", _getFileNameByDoc(doc));
    addTriple(row, "CREATE_BOM", false);
    addTriple(row, "REFERRED", false);
    addTriple(row, "DOC_TYPE", _getDocType(doc));
    if (previewFromCAD && isFileWritable(doc)) addTriple(row, "PREVIEW_PATH", SavePreview(Value(), doc));
    return Value::array({row, recursiveRawComponents(doc, previewFromCAD, rawInBom)});
}

Value SolidEdgeIntegration::recursiveRawComponents(const CadObject& doc, bool previewFromCAD, bool createBomFlag) {
    std::vector<std::string> descent{pathKey(_getFileNameByDoc(doc))};
    return rawComponents(doc, previewFromCAD, createBomFlag, descent);
}

Value SolidEdgeIntegration::rawComponents(const CadObject& doc, bool previewFromCAD, bool createBomFlag,
                                          std::vector<std::string>& descent) {
    Value out = Value::array();
    for (const auto& child : _getReferredDocs(doc)) {
        const std::string path = _getFileNameByDoc(child);
        Value row = flatRow(child, true);
        addTriple(row, "FILE_PATH", path);
        addTriple(row, "CREATE_BOM", createBomFlag);
        addTriple(row, "REFERRED", true);
        addTriple(row, "DOC_TYPE", _getDocType(child));
        if (previewFromCAD && isFileWritable(child)) addTriple(row, "PREVIEW_PATH", SavePreview(Value(), child));
        Value children = Value::array();
        // Documents that refer to each other in a ring would be read without end: the ring ends
        // at the document already on the way down, with a warning.
        if (std::find(descent.begin(), descent.end(), pathKey(path)) != descent.end()) {
            LK_WARNING(cycleWarning(path));
        } else {
            descent.push_back(pathKey(path));
            children = rawComponents(child, previewFromCAD, createBomFlag, descent);
            descent.pop_back();
        }
        out.push_back(Value::array({row, children}));
    }
    return out;
}

Value SolidEdgeIntegration::read2dStructure(const CadObject& docIn, bool previewFromCAD) {
    const CadObject doc = docIn ? docIn : _activeDocument();
    Value row = flatRow(_activeDocument(), false);
    addTriple(row, "FILE_PATH", _getFileNameByDoc(doc));
    addTriple(row, "REFERRED", false);
    addTriple(row, "DOC_TYPE", "2D");
    if (previewFromCAD && isFileWritable(doc)) addTriple(row, "PREVIEW_PATH", SavePreview(Value(), doc));
    Value children = Value::array();
    ModelFromLayout();  // every model saved and on disk, else its error
    // Each model through the draft's own link: Solid Edge holds a draft's models without
    // listing them among its documents.
    for (const auto& model : _modelDocuments(doc)) {
        Value modelRow = flatRow(model, true);
        addTriple(modelRow, "FILE_PATH", _getFileNameByDoc(model));
        addTriple(modelRow, "CREATE_BOM", false);
        addTriple(modelRow, "REFERRED", true);
        addTriple(modelRow, "DOC_TYPE", _getDocType(model));
        if (previewFromCAD && isFileWritable(model)) addTriple(modelRow, "PREVIEW_PATH", SavePreview(Value(), model));
        children.push_back(Value::array({modelRow, Value::array()}));
    }
    return Value::array({row, children});
}

Value SolidEdgeIntegration::readAssemblyStructure(const CadObject& docIn, bool previewFromCAD, bool onlyFirstLevel) {
    const CadObject top = docIn ? docIn : _activeDocument();
    std::map<std::string, Value> flatStorage;
    std::vector<std::string> descent;
    const auto storedProp = [&flatStorage](const std::string& path) {
        tessarix::utils::printAndLog("[readAssemblyStructure] Stored Prop " + std::to_string(flatStorage.size()) + "    " + q(path));
    };
    std::function<Value(const CadObject&, const CadObject&)> level = [&](const CadObject& doc, const CadObject& parent) {
        const std::string path = _getFileNameByDoc(doc);
        const std::string key = pathKey(path);
        if (auto hit = flatStorage.find(key); hit != flatStorage.end()) {
            storedProp(path);
            return hit->second;
        }
        Value row = flatRow(doc, false);
        addTriple(row, "FILE_PATH", path);
        addTriple(row, "CREATE_BOM", true);
        addTriple(row, "REFERRED", false);
        addTriple(row, "DOC_TYPE", _getDocType(doc));
        const bool writable = isFileWritable(doc);
        if (previewFromCAD && writable) addTriple(row, "PREVIEW_PATH", SavePreview(Value(), doc));
        Value children = Value::array();
        // A file that is not writable (checked in, read-only) gets no children here.
        if (!onlyFirstLevel && writable) {
            if (_isPart(doc)) {
                children = recursiveRawComponents(doc, previewFromCAD, false);
            } else if (std::find(descent.begin(), descent.end(), key) != descent.end()) {
                // An assembly that holds itself further down would be read without end.
                LK_WARNING(cycleWarning(path));
            } else {
                descent.push_back(key);
                for (const auto& occurrence : _components(parent)) {
                    if (text(occurrence, "OccurrenceFileName") == path) continue;
                    children.push_back(level(object(occurrence, "OccurrenceDocument"), occurrence));
                }
                descent.pop_back();
            }
        }
        Value node = Value::array({row, children});
        flatStorage[key] = node;
        storedProp(path);
        return node;
    };
    return level(top, nullptr);
}

// ---- older tree reads -----------------------------------------------------------------------------

SolidEdgeIntegration::ComponentStructure SolidEdgeIntegration::_componentStructure(const CadObject& partOccurrence) {
    std::vector<std::string> descent;
    if (partOccurrence) {
        descent.push_back(pathKey(text(partOccurrence, "OccurrenceFileName")));
    } else if (const CadObject top = _activeDocument()) {
        descent.push_back(pathKey(_getFileNameByDoc(top)));
    }
    return componentStructure(partOccurrence, descent);
}

SolidEdgeIntegration::ComponentStructure SolidEdgeIntegration::componentStructure(const CadObject& partOccurrence,
                                                                                  std::vector<std::string>& descent) {
    ComponentStructure out;
    auto& [list, map] = out;
    const auto find = [&map](const std::string& path) {
        return std::find_if(map.begin(), map.end(), [&](const auto& e) { return samePath(e.first, path); });
    };
    for (const auto& occurrence : _components(partOccurrence)) {
        list.push_back(occurrence);
        // Every occurrence is descended into, also when its file was met before, but never
        // into a file that holds it (a reference cycle): the walk would never end.
        const std::string file = text(occurrence, "OccurrenceFileName");
        ComponentStructure sub;
        if (std::find(descent.begin(), descent.end(), pathKey(file)) != descent.end()) {
            LK_WARNING(cycleWarning(file));
        } else {
            descent.push_back(pathKey(file));
            sub = componentStructure(occurrence, descent);
            descent.pop_back();
        }
        list.insert(list.end(), sub.first.begin(), sub.first.end());
        const CadObject doc = _getDocumentOccurrence(occurrence);
        if (!doc) continue;
        const std::string path = _getFileNameByDoc(doc);
        if (find(path) != map.end()) continue;
        for (auto& entry : sub.second) {
            if (auto at = find(entry.first); at != map.end()) at->second = entry.second;
            else map.push_back(std::move(entry));
        }
        if (auto at = find(path); at != map.end()) at->second = occurrence;
        else map.emplace_back(path, occurrence);
    }
    return out;
}

Value SolidEdgeIntegration::DataStructure(const CadObject& partOccurrence) {
    Value out = Value::object();
    for (const auto& [path, occurrence] : _getAssyStructure(partOccurrence)) out[path] = !flag(occurrence, "IncludeInBom");
    return out;
}

std::pair<std::vector<CadObject>, Value> SolidEdgeIntegration::TreeStructure(bool /*getReadonlyModified*/) {
    std::vector<CadObject> list;
    if (_isAssembly(_activeDocument())) {
        auto [components, map] = _componentStructure();
        list = std::move(components);
        assyStructure = std::move(map);
        assyStructureKept = !assyStructure.empty();
    }
    return {list, Value::object()};
}

SolidEdgeIntegration::LevelLists SolidEdgeIntegration::FirstLevelId(const std::string& fileName) { return _getLevelId(fileName); }

Value SolidEdgeIntegration::FirstDocLevelId(const std::string& fileName) {
    Value out = Value::array();
    for (const auto& name : _getLevelId(fileName).second) out.push_back(name);
    return out;
}

SolidEdgeIntegration::LevelLists SolidEdgeIntegration::_getLevelId(const std::string& fileName) {
    const CadObject doc = fileName.empty() ? _activeDocument() : GetOpenedFile(fileName);
    if (!doc) return {};
    return _getDocFirstLevel(doc);
}

SolidEdgeIntegration::LevelLists SolidEdgeIntegration::_getDocFirstLevel(const CadObject& doc, bool /*Action*/) {
    LevelLists out;
    if (!_isAssemblyDoc(doc)) return out;
    out.first = _getChildComponent(doc);
    for (const auto& occurrence : out.first) out.second.push_back(_getPartNameByDef(occurrence));
    return out;
}

}  // namespace kestro_cad_solidedge
