// The assembly structure and its bill of materials, read from the FeatureManager tree: the
// components, the weldment cut lists of solid-body folders and the raw material of derived
// parts, summarised per file and configuration; the models of a drawing; where-used.
#include <algorithm>
#include <cstdio>
#include <set>
#include <unordered_map>

#include "common/logging.h"
#include "kestro_cad_solidworks/tessarix/method_timing.h"
#include "kestro_cad_solidworks/tessarix/solidworks_integration.h"
#include "kestro_cad_solidworks/tessarix/sw_access.h"
#include "kestrova/progress/progress.h"
#include "tessarix/structure_rows.h"
#include "tessarix/com/variant_value.h"
#include "tessarix/utils.h"

namespace kestro_cad_solidworks {

using namespace access;
using namespace constant;

// What one structure read carries through the walk.
struct SolidWorksIntegration::Walk {
    std::string bomMode = "cut_plus_raw_bom";
    bool skipReadonly = true;
    bool summarize = true;
    std::string levelStop = "ALL";
    bool withInstanceName = false;
    // Documents the read opened only for itself, by path, to close at its end.
    std::vector<std::string> toClose;
    // A document in a configuration, read once per structure read: its row (props tuple and
    // children), shared by every node of it.
    std::unordered_map<std::string, tessarix::structure::Row> stored;
    // The documents whose trees are being walked, from the top down: a derived part that leads
    // back to one of them ends there.
    std::vector<std::string> descent;
    // Per level being read (by its node list): the node of each file, configuration and
    // exclusion, so that summing a repeated occurrence does not search the level.
    std::unordered_map<const tessarix::structure::Rows*, std::unordered_map<std::string, std::size_t>> levelIndex;
};

namespace structure_detail {

// The occurrence key: the document's full path by the path rule and its configuration, so
// that two files of the same name in two folders, and two configurations of one file, stay
// apart.
std::string occurrenceKey(const std::string& path, const std::string& configuration) { return pathKey(path) + '\x1f' + configuration; }

Value* relationPair(Value& tuple, const std::string& name) {
    for (auto& pair : tuple[2])
        if (pair[0] == name) return &pair;
    return nullptr;
}

void setRelation(Value& tuple, const std::string& name, const Value& value) {
    if (Value* pair = relationPair(tuple, name)) {
        (*pair)[1] = value;
    } else {
        tuple[2].push_back(Value::array({name, value}));
    }
}

Value relation(const Value& tuple, const std::string& name) {
    for (const auto& pair : tuple[2])
        if (pair[0] == name) return pair[1];
    return Value();
}

// setRelation on this node's tuple alone, which is copied only when the value changes.
void setRelation(tessarix::structure::Row& row, const std::string& name, const Value& value) {
    for (const auto& pair : row.props()[2])
        if (pair[0] == name && pair[1] == value) return;
    setRelation(row.ownProps(), name, value);
}

bool isCutMode(const std::string& mode) { return mode == "cut_list_bom" || mode == "cut_plus_raw_bom" || mode == "cut_list_or_raw"; }

std::string textOf(const Variant& v) { return v.isNone() ? std::string() : v.toString(); }

}  // namespace structure_detail

using namespace structure_detail;

// ---- dispatch ids of tree items, shared name maps ----------------------------------------------

Variant SolidWorksIntegration::_treeItemGet(const CadObject& item, const std::string& name) {
    if (!_tree_item_ids) {
        std::map<std::string, tessarix::com::DispId> ids;
        for (const auto& member : _TREE_ITEM_NAMES) {
            ++treeItemIdLookups_;
            ids[member] = item->idOfName(member);
        }
        _tree_item_ids = std::move(ids);
    }
    const auto it = _tree_item_ids->find(name);
    if (it == _tree_item_ids->end()) throw tessarix::AttributeError("no tree item member " + q(name));
    return item->invoke(it->second, tessarix::com::DISPATCH_METHOD | tessarix::com::DISPATCH_PROPERTYGET, {});
}

Carried SolidWorksIntegration::_wrapCarriedObject(const CadObject& object, const std::string& kind) {
    auto& names = _dispatch_prototypes[kind];
    if (!names) names = std::make_shared<NameMap>(kind);
    return Carried(object, names);
}

// ---- the structure of the active document -------------------------------------------------------

Value SolidWorksIntegration::readAssemlblyStructure(const Value&, bool skipCADReadonlyFileStructure, std::string level, bool summarize,
                                                    const Value&, bool withInstanceName) {
    SW_TIMED("readAssemlblyStructure");
    std::transform(level.begin(), level.end(), level.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const CadObject doc = _activeDocument();
    Value root = GetProperties2(doc, false, false, "HiTree", true);
    root[3] = getActiveConfigurationName(doc);
    Value children = Value::array();
    if (_isDrawing(doc) && _isLayout(doc)) {
        children = active3dFromLayout();
    } else if (level == "ALL" || level == "FIRST") {
        if (_isAssembly(doc)) get(doc, "ResolveAllLightWeightComponents", {Variant(false)});
        children = getLevelStructure(doc, "cut_plus_raw_bom", skipCADReadonlyFileStructure, root, summarize, level, withInstanceName);
    }
    Value node = Value::array();
    node.push_back(std::move(root));
    node.push_back(std::move(children));
    return node;
}

Value SolidWorksIntegration::readAssemblyStructure(const CadObject& given, bool onlyFirstLevel, bool summarizeBom) {
    SW_TIMED("readAssemblyStructure");
    const CadObject doc = given ? given : _activeDocument();
    return getLevelStructure(doc, "cut_plus_raw_bom", true, Value::array(), summarizeBom, onlyFirstLevel ? "FIRST" : "ALL", false);
}

namespace structure_detail {
// At the end of a read, however it ends: the documents it opened closed, the document that
// was active made active again.
class LevelGuard {
public:
    LevelGuard(SolidWorksIntegration& sw, std::vector<std::string>& toClose, CadObject former)
        : sw_(sw), toClose_(toClose), former_(std::move(former)) {}
    ~LevelGuard() {
        for (const auto& path : toClose_) {
            try {
                sw_.Close(path);
            } catch (const std::exception& e) {
                LK_ERROR(e.what());
            }
        }
        try {
            if (former_) sw_.ActivateDocument(former_);
        } catch (const std::exception& e) {
            LK_ERROR("Unable to activate the former document again: " + std::string(e.what()));
        }
    }
    LevelGuard(const LevelGuard&) = delete;
    LevelGuard& operator=(const LevelGuard&) = delete;

private:
    SolidWorksIntegration& sw_;
    std::vector<std::string>& toClose_;
    CadObject former_;
};
}  // namespace structure_detail

Value SolidWorksIntegration::getLevelStructure(const CadObject& doc, const std::string& bomMode, bool skipReadonly, const Value& parentProps,
                                               bool summarize, const std::string& level, bool withInstanceName) {
    SW_TIMED("getLevelStructure");
    Walk walk;
    walk.bomMode = bomMode;
    walk.skipReadonly = skipReadonly;
    walk.summarize = summarize;
    walk.levelStop = level;
    walk.withInstanceName = withInstanceName;
    const CadObject former = ActiveDocument();
    const std::string path = _getFileNameByDoc(doc);
    LevelGuard guard(*this, walk.toClose, former);
    const auto [document, opened] = GetOpenedFileStatus(path, true);
    if (opened && document) walk.toClose.push_back(path);
    const CadObject active = ActiveDocument();
    const CadObject rootItem = object(object(active, "FeatureManager"), "GetFeatureTreeRootItem");
    walk.descent.push_back(pathKey(path));
    tessarix::structure::Level nodes = readStructureTreeItems(rootItem, 1, walk, parentProps);
    // What the walk kept goes first, so that the rows placed once are moved into the answer.
    walk.stored.clear();
    return tessarix::structure::nodes(std::move(nodes));
}

tessarix::structure::Level SolidWorksIntegration::readStructureTreeItems(const CadObject& parentItem, int level, Walk& walk,
                                                                        const Value& parentTuple) {
    SW_TIMED("readStructureTreeItems");
    tessarix::structure::Rows children;
    if (walk.levelStop == "FIRST" && level > 1) return nullptr;
    if (!parentItem) return nullptr;
    Value cutRows = Value::array();
    tessarix::structure::Rows rawRows;
    int pos = 1;
    walk.levelIndex.erase(&children);  // an earlier level that ended by an error left it
    const Variant first = _treeItemGet(parentItem, "GetFirstChild");
    CadObject item = first.isObject() ? first.toDispatch() : nullptr;
    while (item) {
        const long long type = _treeItemGet(item, "ObjectType").toInt();
        if (type == swFeatureManagerItem_Component) {
            const Variant carried = _treeItemGet(item, "Object");
            if (carried.isObject() && !carried.isNothing())
                nodeForComponent(_wrapCarriedObject(carried.toDispatch(), "component"), item, level, walk, children, pos);
        } else if (type == swFeatureManagerItem_Feature) {
            const Variant carried = _treeItemGet(item, "Object");
            if (carried.isObject() && !carried.isNothing())
                nodeForFeature(_wrapCarriedObject(carried.toDispatch(), "feature"), parentItem, item, level, walk, parentTuple, children, pos,
                               cutRows, rawRows);
        }
        const Variant next = _treeItemGet(item, "GetNext");
        item = next.isObject() ? next.toDispatch() : nullptr;
    }
    walk.levelIndex.erase(&children);
    // The end of the level: the rows the BOM mode keeps.
    const std::string& mode = walk.bomMode;
    const auto addCut = [&] {
        for (auto& row : cutRows) children.emplace_back(std::move(row));
    };
    const auto addRaw = [&] {
        for (auto& row : rawRows) children.push_back(std::move(row));
    };
    if (mode == "cut_list_bom") {
        addCut();
    } else if (mode == "cut_list_or_raw") {
        if (!cutRows.empty()) {
            addCut();
        } else {
            addRaw();
        }
    } else if (mode == "raw_material_bom") {
        addRaw();
    } else if (mode == "cut_plus_raw_bom") {
        addRaw();
        addCut();
    }
    return tessarix::structure::finished(std::move(children));
}

void SolidWorksIntegration::nodeForComponent(const Carried& component, const CadObject& item, int level, Walk& walk,
                                             tessarix::structure::Rows& children, int& pos) {
    using tessarix::structure::Row;
    SW_TIMED("readStructureTreeItemsStandardParts");
    const std::string path = textOf(component.call("GetPathName"));
    if (component.call("IsVirtual").toBool()) {
        LK_INFO("Component virtual " + q(path) + ", skipped");
        return;
    }
    if (component.call("IsSuppressed").toBool()) {
        LK_INFO("Component missing or suppressed " + q(path) + ", skipped");
        return;
    }
    const std::string configuration = textOf(component.call("ReferencedConfiguration"));
    LK_DEBUG(std::string(static_cast<std::size_t>(level), '-') + "Evaluate " + path);
    if (progress) progress->step("Reading " + baseName(path));
    const bool excluded = component.call("ExcludeFromBOM").toBool();
    const std::string key = occurrenceKey(path, configuration);
    const auto found = walk.stored.find(key);
    if (found != walk.stored.end()) {
        if (walk.summarize) {
            // The node of this level with the same file, configuration and exclusion: an
            // occurrence of it raises its quantity and copies nothing.
            auto& index = walk.levelIndex[&children];
            const std::string nodeKey = key + (excluded ? "\x1f" "excluded" : "");
            const auto at = index.find(nodeKey);
            Row* match = at == index.end() ? nullptr : &children[at->second];
            if (!match) index.emplace(nodeKey, children.size());
            const bool counted = match && std::any_of(match->props()[2].begin(), match->props()[2].end(),
                                                      [](const Value& pair) { return pair[0] == "RELQTY"; });
            if (counted) {
                Value* qty = relationPair(match->ownProps(), "RELQTY");
                (*qty)[1] = (*qty)[1].get<long long>() + 1;
            } else {
                if (match) LK_ERROR("Cannot summarize quantity for " + q(key));
                Row row = found->second;
                setRelation(row, "EXCLUDE", excluded);
                children.push_back(std::move(row));
            }
        } else {
            Row row = found->second;
            setRelation(row, "EXCLUDE", excluded);
            if (walk.withInstanceName) setRelation(row, "CAD_INSTANCE_NAME", textOf(component.call("Name2")));
            children.push_back(std::move(row));
        }
        ++pos;
        return;
    }
    const Variant modelVariant = component.call("GetModelDoc2");
    const CadObject model = modelVariant.isObject() ? modelVariant.toDispatch() : nullptr;
    if (!model) {
        LK_INFO("Component missing or suppressed " + q(path) + ", skipped");
        return;
    }
    Value tuple = GetProperties2(model, configuration, false, "HiTree", true);
    tuple[3] = configuration;
    tessarix::structure::Level kids;
    bool readonly = false;
    for (const auto& pair : tuple[0])
        if (pair[0] == "READONLY") readonly = pair[1] == true;
    const std::string docKey = pathKey(path);
    if (walk.skipReadonly && readonly) {
        // Read-only documents keep their own structure.
    } else if (std::find(walk.descent.begin(), walk.descent.end(), docKey) != walk.descent.end()) {
        LK_WARNING("Reference cycle at " + q(path) + ", not followed further");
    } else {
        walk.descent.push_back(docKey);
        try {
            kids = readStructureTreeItems(item, level + 1, walk, tuple);
        } catch (...) {
            walk.descent.pop_back();
            throw;
        }
        walk.descent.pop_back();
    }
    Row row = walk.stored.insert_or_assign(key, Row(std::move(tuple), std::move(kids))).first->second;
    setRelation(row, "EXCLUDE", excluded);
    if (walk.summarize) walk.levelIndex[&children].emplace(key + (excluded ? "\x1f" "excluded" : ""), children.size());
    if (!walk.summarize && walk.withInstanceName) setRelation(row, "CAD_INSTANCE_NAME", textOf(component.call("Name2")));
    children.push_back(std::move(row));
    ++pos;
}

void SolidWorksIntegration::nodeForFeature(const Carried& feature, const CadObject& parentItem, const CadObject& item, int level, Walk& walk,
                                           const Value& parentTuple, tessarix::structure::Rows& children, int& pos, Value& cutRows,
                                           tessarix::structure::Rows& rawRows) {
    SW_TIMED("readStructureTreeItemsFeatures");
    const std::string type = textOf(feature.call("GetTypeName"));
    CadObject doc;
    if (type == "SolidBodyFolder") {
        const Variant owner = _treeItemGet(parentItem, "Object");
        if (owner.isObject() && !owner.isNothing()) {
            doc = object(owner.toDispatch(), "GetModelDoc2");
        } else {
            doc = ActiveDocument();
        }
    } else if (type == "Stock" || type == "MirrorStock") {
        for (const auto& path : featurePath(feature)) {
            if (std::find(walk.descent.begin(), walk.descent.end(), pathKey(path)) != walk.descent.end()) {
                LK_WARNING("Reference cycle at " + q(path) + ", not followed further");
                continue;
            }
            const auto [base, opened] = GetOpenedFileStatus(path, true);
            if (opened && base) walk.toClose.push_back(path);
            if (base) doc = base;
        }
    } else if (type == "FtrFolder") {
        // A folder of the tree is no item of the bill of materials: its components count on
        // this level as if they stood in it.
        const Variant first = _treeItemGet(item, "GetFirstChild");
        CadObject inner = first.isObject() ? first.toDispatch() : nullptr;
        while (inner) {
            const long long t = _treeItemGet(inner, "ObjectType").toInt();
            const Variant carried = _treeItemGet(inner, "Object");
            if (carried.isObject() && !carried.isNothing()) {
                if (t == swFeatureManagerItem_Component) {
                    nodeForComponent(_wrapCarriedObject(carried.toDispatch(), "component"), inner, level, walk, children, pos);
                } else if (t == swFeatureManagerItem_Feature) {
                    nodeForFeature(_wrapCarriedObject(carried.toDispatch(), "feature"), item, inner, level, walk, parentTuple, children, pos,
                                   cutRows, rawRows);
                }
            }
            const Variant next = _treeItemGet(inner, "GetNext");
            inner = next.isObject() ? next.toDispatch() : nullptr;
        }
        return;
    }
    if (!doc || !_isPart(doc)) return;
    if (type == "SolidBodyFolder") {
        if (isCutMode(walk.bomMode)) {
            auto [rows, next] = setupCutted(feature, getActiveConfigurationName(doc), pos);
            pos = next;
            for (auto& row : rows) cutRows.push_back(std::move(row));
        }
        return;
    }
    // A stock feature: the raw-material row of its base part, with the base part's own tree.
    Value raw = GetProperties2(doc, false, false, "RfTree", true);
    raw[3] = getActiveConfigurationName(doc);
    const std::string basePath = _getFileNameByDoc(doc);
    const CadObject rootItem = object(object(ActiveDocument(), "FeatureManager"), "GetFeatureTreeRootItem");
    const std::string saveStop = walk.levelStop;
    const bool saveNames = walk.withInstanceName;
    walk.levelStop = "ALL";
    walk.withInstanceName = false;
    walk.descent.push_back(pathKey(basePath));
    tessarix::structure::Level nodes;
    try {
        nodes = readStructureTreeItems(rootItem, level + 1, walk, parentTuple);
    } catch (...) {
        walk.descent.pop_back();
        walk.levelStop = saveStop;
        walk.withInstanceName = saveNames;
        throw;
    }
    walk.descent.pop_back();
    walk.levelStop = saveStop;
    walk.withInstanceName = saveNames;
    rawRows.emplace_back(std::move(raw), std::move(nodes));
    ++pos;
}

// The cut-list rows of a solid-body folder. An item excluded from the cut list gets no row;
// the items after it still do.
std::pair<Value, int> SolidWorksIntegration::setupCutted(const Carried& feature, const std::string& partConfiguration, int pos) {
    SW_TIMED("setupCutted");
    Value rows = Value::array();
    Variant sub = feature.call("GetFirstSubFeature");
    while (sub.isObject() && !sub.isNothing()) {
        const Carried item = _wrapCarriedObject(sub.toDispatch(), "feature");
        const std::string name = textOf(item.call("Name"));
        if (name.find("Cut") != std::string::npos && !item.call("ExcludeFromCutList").toBool()) {
            Value props = getFeatureProps(item);
            props["Configuration"] = partConfiguration;
            props["POSITION"] = pos;
            props["RELPOS"] = pos;
            props["CUTTED_COMP"] = true;
            rows.push_back(getSuitableFileProps(std::move(props), false, "RfTree"));
            ++pos;
        }
        sub = item.call("GetNextSubFeature");
    }
    return {rows, pos};
}

Value SolidWorksIntegration::getFeatureProps(const Carried& feature) {
    SW_TIMED("getFeatureProps");
    Value out = Value::object();
    const Variant managerVariant = feature.call("CustomPropertyManager");
    const CadObject manager = managerVariant.isObject() ? managerVariant.toDispatch() : nullptr;
    if (manager) {
        const Variant names = get(manager, "GetNames");
        LK_DEBUG("Evaluate feature " + q(textOf(feature.call("Name"))) + "    " + q(textOf(feature.call("Description"))));
        const Variant n = Variant::byRef(tessarix::com::VT_VARIANT, names);
        const Variant t = Variant::byRef(tessarix::com::VT_VARIANT, 0);
        const Variant v = Variant::byRef(tessarix::com::VT_VARIANT, 0);
        const Variant r = Variant::byRef(tessarix::com::VT_VARIANT, 0);
        get(manager, "GetAll2", {n, t, v, r});
        const auto keys = texts(n.deref());
        const auto values = v.deref().isArray() ? v.deref().toVector() : std::vector<Variant>{};
        if (!keys.empty() && !values.empty())
            for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i) out[keys[i]] = tessarix::com::toValue(values[i]);
    }
    out["feature_name"] = textOf(feature.call("Name"));
    return out;
}

std::vector<std::string> SolidWorksIntegration::featurePath(const Carried& feature) {
    SW_TIMED("featurePath");
    using tessarix::com::VT_BSTR;
    using tessarix::com::VT_I4;
    using tessarix::com::VT_VARIANT;
    std::vector<Variant> args;
    for (int i = 0; i < 7; ++i) args.push_back(Variant::byRef(VT_VARIANT, 0));
    args.insert(args.begin() + 7, Variant::byRef(VT_I4, 0));
    args.insert(args.begin() + 8, Variant::byRef(VT_BSTR, ""));
    feature.call("ListExternalFileReferences2", args);
    std::vector<std::string> out;
    for (const auto& path : texts(args[0].deref())) {
        if (std::none_of(out.begin(), out.end(), [&](const std::string& p) { return samePath(p, path); })) out.push_back(path);
    }
    return out;
}

// ---- drawings ----------------------------------------------------------------------------------------

std::vector<CadObject> SolidWorksIntegration::_getViewFromModelModel(const CadObject& doc) {
    std::vector<CadObject> out;
    if (!_isDrawing(doc)) return out;
    const Variant sheets = get(doc, "GetViews");
    if (sheets.isNone()) return out;
    for (const auto& sheet : sheets.toVector()) {
        const auto views = objects(sheet);
        for (std::size_t i = 1; i < views.size(); ++i) out.push_back(views[i]);
    }
    return out;
}

std::vector<CadObject> SolidWorksIntegration::_getViewFromCurrentModel() { return _getViewFromModelModel(_activeDocument()); }

// A view whose model is not loaded gives no document (a warning names the view), but its
// model's path still counts among the names.
std::pair<std::vector<CadObject>, std::vector<std::string>> SolidWorksIntegration::_getModelDocObjFromViews(const CadObject& objoc) {
    SW_TIMED("_getModelDocObjFromViews");
    return tessarix::utils::mesureTime("<function SolidWorksIntegration._getModelDocObjFromViews>", [&] {
        std::pair<std::vector<CadObject>, std::vector<std::string>> out;
        std::vector<std::string> documentPaths;
        const auto listed = [](const std::vector<std::string>& list, const std::string& path) {
            return std::any_of(list.begin(), list.end(), [&](const std::string& p) { return samePath(p, path); });
        };
        for (const CadObject& view : objoc ? _getViewFromModelModel(objoc) : _getViewFromCurrentModel()) {
            const CadObject model = object(view, "ReferencedDocument");
            const std::string name = text(view, "GetReferencedModelName");
            if (!name.empty() && !listed(out.second, name)) out.second.push_back(name);
            if (!model) {
                LK_WARNING("Missing view reference found " + q(text(view, "GetName2")));
                continue;
            }
            const std::string path = _getFileNameByDoc(model);
            if (listed(documentPaths, path)) continue;
            documentPaths.push_back(path);
            out.first.push_back(model);
        }
        return out;
    });
}

std::vector<CadObject> SolidWorksIntegration::_getModelDocFromViews() { return _getModelDocObjFromViews().first; }

std::vector<std::string> SolidWorksIntegration::_getModelDocNameFromViews() { return _getModelDocObjFromViews().second; }

std::vector<std::pair<CadObject, std::string>> SolidWorksIntegration::_getModelConfFromViews() {
    SW_TIMED("_getModelConfFromViews");
    std::vector<std::pair<CadObject, std::string>> out;
    for (const auto& view : _getViewFromCurrentModel()) {
        const CadObject model = object(view, "ReferencedDocument");
        if (!model) {
            LK_WARNING("Missing view reference found " + q(text(view, "GetName2")));
            continue;
        }
        out.emplace_back(model, text(view, "ReferencedConfiguration"));
    }
    return out;
}

Value SolidWorksIntegration::active3dFromLayout() {
    SW_TIMED("active3dFromLayout");
    Value nodes = Value::array();
    std::vector<std::string> seen;
    for (const auto& [doc, configuration] : _getModelConfFromViews()) {
        const std::string path = _getFileNameByDoc(doc);
        if (std::any_of(seen.begin(), seen.end(), [&](const std::string& p) { return samePath(p, path); })) continue;
        Value tuple = GetProperties2(doc, configuration, true, "LyTree", true);
        tuple[3] = configuration;
        nodes.push_back(Value::array({tuple, Value::array()}));
        seen.push_back(path);
    }
    return nodes;
}

Value SolidWorksIntegration::ModelFromLayout() {
    try {
        const std::vector<std::string> names = _getModelDocNameFromViews();
        for (const auto& name : names)
            if (!fileExists(name)) throw tessarix::CadError("Reference model does not exist. Save it before to proceed.");
        Value out = Value::array();
        for (const auto& name : names) out.push_back(name);
        return out;
    } catch (const std::exception& e) {
        const std::string message = std::string("ModelFromLayout ") + e.what();
        LK_ERROR(message);
        throw tessarix::CadError(message);
    }
}

// ---- references ----------------------------------------------------------------------------------------

Value SolidWorksIntegration::getAllFileReferences(const CadObject& oiDoc) {
    SW_TIMED("getAllFileReferences");
    using tessarix::com::VT_BSTR;
    using tessarix::com::VT_I4;
    using tessarix::com::VT_VARIANT;
    std::vector<Variant> args;
    for (int i = 0; i < 7; ++i) args.push_back(Variant::byRef(VT_VARIANT, Variant::array({})));
    args.push_back(Variant::byRef(VT_I4, 0));
    args.push_back(Variant::byRef(VT_BSTR, ""));
    get(object(oiDoc, "Extension"), "ListExternalFileReferences", args);
    Value listing = Value::array();
    for (const auto& arg : args) listing.push_back(tessarix::com::toValue(arg.deref()));
    return listing;
}

namespace structure_detail {
std::string lowerFileName(const std::string& path) {
    std::string key = baseName(path);
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}
// The texts of a list of the reference listing; none for anything else.
std::vector<std::string> listedTexts(const Value& list) {
    std::vector<std::string> out;
    if (!list.is_array()) return out;
    for (const auto& item : list) out.push_back(item.is_string() ? item.get<std::string>() : std::string());
    return out;
}
}  // namespace structure_detail

std::map<std::string, std::string> SolidWorksIntegration::_resolvedDependencies(const CadObject& modelDoc2) {
    SW_TIMED("_resolvedDependencies");
    std::map<std::string, std::string> resolved;
    try {
        const auto deps = texts(get(modelDoc2, "GetDependencies2", {Variant(false), Variant(true), Variant(false)}));
        for (std::size_t i = 1; i < deps.size(); i += 2)
            if (!deps[i].empty()) resolved[structure_detail::lowerFileName(deps[i])] = deps[i];
    } catch (const std::exception& e) {
        LK_WARNING("GetDependencies2 failed on " + q(_getFileNameByDoc(modelDoc2)) + ": " + errorText(e));
        resolved.clear();
    }
    return resolved;
}

// The files whose bodies the document takes in. With `recurse`, the references of those files
// too; a chain that leads back to a file already on it ends there.
std::vector<std::string> SolidWorksIntegration::_getDerivedModel(const CadObject& doc, bool recurse) {
    SW_TIMED("_getDerivedModel");
    std::vector<std::string> out;
    if (!doc) return out;
    std::vector<std::string> walking{pathKey(_getFileNameByDoc(doc))};
    std::function<void(const CadObject&, std::vector<std::string>&)> collect = [&](const CadObject& d, std::vector<std::string>& list) {
        const Value listing = getAllFileReferences(d);
        const auto paths = structure_detail::listedTexts(listing[1]);
        const auto types = structure_detail::listedTexts(listing[3]);
        // Asked only of a document that lists references.
        const std::map<std::string, std::string> resolved = paths.empty() ? std::map<std::string, std::string>() : _resolvedDependencies(d);
        std::vector<std::string> mine;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            std::string type = i < types.size() ? types[i] : std::string();
            std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            const auto found = resolved.find(structure_detail::lowerFileName(paths[i]));
            const std::string path = found != resolved.end() ? found->second : paths[i];
            if (type == "BODY" && std::none_of(mine.begin(), mine.end(), [&](const std::string& p) { return samePath(p, path); })) mine.push_back(path);
        }
        for (const auto& p : mine) list.push_back(p);
        if (!recurse) return;
        for (const auto& p : mine) {
            if (std::find(walking.begin(), walking.end(), pathKey(p)) != walking.end()) {
                LK_WARNING("Reference cycle at " + q(p) + ", not followed further");
                continue;
            }
            CadObject base = _checkifopened(p);
            const bool opened = !base;
            if (!base) base = _open(p);
            if (!base) continue;
            walking.push_back(pathKey(p));
            try {
                collect(base, list);
            } catch (...) {
                walking.pop_back();
                if (opened) Close(p);
                throw;
            }
            walking.pop_back();
            if (opened) Close(p);
        }
    };
    collect(doc, out);
    return out;
}

Value SolidWorksIntegration::DerivedFromModel() {
    SW_TIMED("DerivedFromModel");
    Value out = Value::array();
    const CadObject doc = _activeDocument();
    if (!doc) return out;
    for (const auto& p : _getDerivedModel(doc, false))
        if (!p.empty() && std::find(out.begin(), out.end(), Value(p)) == out.end()) out.push_back(p);
    return out;
}

// The selection first, then the sub-assemblies above it, then the active document.
Value SolidWorksIntegration::getWhereUsedStructure(const CadObject& given) {
    SW_TIMED("getWhereUsedStructure");
    CadObject current = given ? given : GetCurrent();
    const CadObject start = current;
    Value out = Value::array();
    while (current) {
        CadObject model;
        try {
            model = object(current, "GetModelDoc2");
        } catch (const std::exception&) {
            out.push_back(GetProperties2(current));
            break;
        }
        out.push_back(GetProperties2(model));
        current = object(current, "GetParent");
    }
    const CadObject active = ActiveDocument();
    if (!samePath(text(start, "GetPathName"), _getFileNameByDoc(active))) out.push_back(GetProperties2(active));
    return out;
}

// The part, the parts whose bodies it takes in (as deep as they go, each once), then, when
// asked, the drawings beside it named like it.
Value SolidWorksIntegration::readPartStructure(const CadObject& given, bool rawInBom, bool getRelated2D, bool getPdf2D) {
    SW_TIMED("readPartStructure");
    const CadObject doc = given ? given : ActiveDocument();
    Value tuple = GetProperties2(doc, false, !rawInBom, "HiTree", true);
    Value children = Value::array();
    std::vector<std::string> seen{pathKey(_getFileNameByDoc(doc))};
    std::function<Value(const CadObject&)> referred = [&](const CadObject& d) {
        Value nodes = Value::array();
        for (const auto& path : _getDerivedModel(d, false)) {
            if (!fileExists(path) || std::find(seen.begin(), seen.end(), pathKey(path)) != seen.end()) continue;
            CadObject base = _checkifopened(path);
            const bool opened = !base;
            if (!base) base = _openHidden(path);
            if (!base) continue;
            seen.push_back(pathKey(path));
            Value row = GetProperties2(base, false, !rawInBom, "RfTree", true);
            Value below;
            try {
                below = referred(base);
            } catch (...) {
                if (opened) Close(path);
                throw;
            }
            if (opened) Close(path);
            nodes.push_back(Value::array({row, below}));
        }
        return nodes;
    };
    children = referred(doc);
    if (getRelated2D) {
        std::string partPath;
        if (tuple.is_array() && !tuple.empty() && tuple[0].is_array())
            for (const auto& pair : tuple[0])
                if (pair.is_array() && pair.size() == 2 && pair[0] == "INTEGRATION_FILE_PATH" && pair[1].is_string()) partPath = pair[1].get<std::string>();
        for (const auto& drawing : this->getRelated2D(partPath, getPdf2D)) children.push_back(drawing);
    }
    return Value::array({tuple, children});
}

// A drawing node: the drawing's row with its preview and PDF paths, and, unless only the first
// level is asked for, one row per model its views show (with the model's preview).
Value SolidWorksIntegration::read2dStructure(const CadObject& activeDocument, bool previewFromCAD, bool onlyFirstLevel, bool getPdf2D) {
    SW_TIMED("read2dStructure");
    const CadObject doc = activeDocument ? activeDocument : ActiveDocument();
    Value row = GetProperties(Any(doc), false, true);
    if (!row.is_array()) row = Value::array();
    row.push_back(Value::array({"FILE_PATH", _getFileNameByDoc(doc), ""}));
    row.push_back(Value::array({"REFERRED", false, ""}));
    row.push_back(Value::array({"DOC_TYPE", "2D", ""}));
    row.push_back(Value::array({"PREVIEW_PATH", previewFromCAD && isFileWritable(doc) ? SavePreview(Value(), doc) : std::string(), ""}));
    row.push_back(Value::array({"PDF_PATH", getPdf2D ? PrintPDF(doc) : Value(""), ""}));
    Value children = Value::array();
    if (!onlyFirstLevel) {
        for (const auto& model : ModelFromLayout()) {
            const CadObject m = _checkifopened(model.get<std::string>());
            Value mrow = Value::array();
            const Value props = GetProperties(Any(m));
            for (const auto& [k, v] : props.items()) mrow.push_back(Value::array({k, v, ""}));
            mrow.push_back(Value::array({"FILE_PATH", model, ""}));
            mrow.push_back(Value::array({"CREATE_BOM", false, ""}));
            mrow.push_back(Value::array({"REFERRED", true, ""}));
            mrow.push_back(Value::array({"DOC_TYPE", m ? _getDocType(m) : std::string(), ""}));
            if (previewFromCAD && m && isFileWritable(m)) mrow.push_back(Value::array({"PREVIEW_PATH", SavePreview(Value(), m), ""}));
            children.push_back(Value::array({mrow, Value::array()}));
        }
    }
    return Value::array({row, children});
}

Value SolidWorksIntegration::readAllStructure(bool onlyFirstLevel, bool rawInBom, bool summarizeBom, bool previewFromCAD, bool getPdf2D,
                                              bool getRelated2D) {
    SW_TIMED("readAllStructure");
    LK_DEBUG("[readAllStructure] Read structure with preview flag: " + std::string(previewFromCAD ? "True" : "False"));
    const CadObject doc = ActiveDocument();
    const std::string path = _getFileNameByDoc(doc);
    Value answer;
    if (Is2D()) {
        answer = read2dStructure(doc, previewFromCAD, onlyFirstLevel, getPdf2D);
    } else if (isAssembly()) {
        answer = readAssemblyStructure(doc, onlyFirstLevel, summarizeBom);
    } else {
        answer = readPartStructure(doc, rawInBom, getRelated2D, getPdf2D);
    }
    activateDocumentFromPath(path);
    return answer;
}

}  // namespace kestro_cad_solidworks
