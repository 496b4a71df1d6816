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
#include "tessarix/registration.h"
#include "tessarix/structure_rows.h"
#include "tessarix/com/variant_value.h"
#include "tessarix/utils.h"

namespace kestro_cad_solidworks {

using namespace access;
using namespace constant;

// What one structure read carries through the walk. The positions map the builders hand on
// (positions_mapping, a new one below each component) is not among it: no step reads or
// writes its entries, so the walk carries none; the operations by name still take it.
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

namespace {

// The occurrence key: the document's full path by the path rule and its configuration, so
// that two files of the same name in two folders, and two configurations of one file, stay
// apart.
std::string occurrenceKey(const std::string& path, const std::string& configuration) { return pathKey(path) + '\x1f' + configuration; }
// The key of a level's node: a document in a configuration, excluded from the BOM or not.
std::string levelKey(const std::string& occurrence, bool excluded) { return occurrence + (excluded ? "\x1f" "excluded" : ""); }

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

}  // namespace

// ---- dispatch ids of tree items, shared name maps ----------------------------------------------

const std::map<std::string, tessarix::com::DispId>& SolidWorksIntegration::_treeItemIds(const CadObject& rawItem) {
    SW_TIMED("_treeItemIds");
    if (!_tree_item_ids) {
        std::map<std::string, tessarix::com::DispId> ids;
        for (const auto& member : _TREE_ITEM_NAMES) {
            ++treeItemIdLookups_;
            ids[member] = rawItem->idOfName(member);
        }
        _tree_item_ids = std::move(ids);
    }
    return *_tree_item_ids;
}

Variant SolidWorksIntegration::_treeItemGet(const CadObject& item, const std::string& name) {
    SW_TIMED("_treeItemGet");
    const auto& ids = _treeItemIds(item);
    const auto it = ids.find(name);
    if (it == ids.end()) throw tessarix::AttributeError("no tree item member " + q(name));
    return item->invoke(it->second, tessarix::com::DISPATCH_METHOD | tessarix::com::DISPATCH_PROPERTYGET, {});
}

// The first object of a kind leaves its name map behind for every later object of that kind.
// Taking a kept map over cannot fail here: the map asks for a member's dispatch id only when the
// member is first called, so there is no type information to copy and no step that could fail
// with "Cannot reuse the %r name map: %r"; a name an object lacks fails at its own call instead.
Carried SolidWorksIntegration::_wrapCarriedObject(const CadObject& object, const std::string& kind) {
    SW_TIMED("_wrapCarriedObject");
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

namespace {
// At the end of a read: the documents it opened closed (a close that fails is logged with its
// error, and the next is closed), the document that was active made active again. Also after an
// error, as issue 29 asked ("what a read opened is closed and the active document restored on
// every path"): a read that failed part-way would otherwise leave the user's SolidWorks with
// documents the user never opened, and another document active than the one the user worked on;
// there the read's own error reaches the caller, and an activation that fails too is only logged.
class LevelGuard {
public:
    LevelGuard(SolidWorksIntegration& sw, std::vector<std::string>& toClose, CadObject former)
        : sw_(sw), toClose_(toClose), former_(std::move(former)) {}
    // The read ended: an activation that fails reaches the caller.
    void finish() {
        done_ = true;
        closeOpened();
        if (former_) sw_.ActivateDocument(former_);
    }
    ~LevelGuard() {
        if (done_) return;
        closeOpened();
        try {
            if (former_) sw_.ActivateDocument(former_);
        } catch (const std::exception& e) {
            LK_ERROR("Unable to activate the former document again: " + std::string(e.what()));
        }
    }
    LevelGuard(const LevelGuard&) = delete;
    LevelGuard& operator=(const LevelGuard&) = delete;

private:
    void closeOpened() {
        for (const auto& path : toClose_) {
            try {
                sw_.Close(path);
            } catch (const std::exception& e) {
                LK_ERROR(e.what());
            }
        }
    }
    SolidWorksIntegration& sw_;
    std::vector<std::string>& toClose_;
    CadObject former_;
    bool done_ = false;
};
}  // namespace

// The walk below the document runs in the mode that keeps both cut lists and raw material,
// whatever mode the caller names: the walk by name is where another mode is asked for.
Value SolidWorksIntegration::getLevelStructure(const CadObject& doc, const std::string& /*bomMode*/, bool skipReadonly,
                                               const Value& parentProps, bool summarize, const std::string& level, bool withInstanceName) {
    SW_TIMED("getLevelStructure");
    Walk walk;
    walk.bomMode = "cut_plus_raw_bom";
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
    guard.finish();
    // What the walk kept goes first, so that the rows placed once are moved into the answer.
    walk.stored.clear();
    return tessarix::structure::nodes(std::move(nodes));
}

void SolidWorksIntegration::updateQty(Value& outDict, const std::string& childPath) {
    SW_TIMED("updateQty");
    if (!outDict.is_object() || !outDict.contains(childPath)) return;
    Value& entry = outDict[childPath];
    if (!entry.is_array() || entry.empty() || !entry[0].is_array()) return;
    for (Value& triple : entry[0]) {
        if (!triple.is_array() || triple.size() < 2 || triple[0] != "FORCE_QTY") continue;
        triple[1] = triple[1].is_number_integer() ? Value(triple[1].get<long long>() + 1) : Value(triple[1].get<double>() + 1);
        return;
    }
}

void SolidWorksIntegration::hookLevelStructure(const CadObject& /*activeDocument*/, const CadObject& /*rootPart*/) {
    SW_TIMED("hookLevelStructure");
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
    const Variant first = _treeItemGet(_rawDispatch(parentItem), "GetFirstChild");
    CadObject item = first.isObject() ? first.toDispatch() : nullptr;
    // An item that carries no object (SolidWorks answers Nothing for one it cannot load) is
    // passed over like an item of another type: there is nothing to wrap or read.
    while (item) {
        const long long type = _treeItemGet(item, "ObjectType").toInt();
        if (type == swFeatureManagerItem_Component) {
            const Variant carried = _treeItemGet(item, "Object");
            if (carried.isObject() && !carried.isNothing())
                pos = readStructureTreeItemsStandardParts(_wrapCarriedObject(carried.toDispatch(), "component"), level, walk, children, pos, item);
        } else if (type == swFeatureManagerItem_Feature) {
            const Variant carried = _treeItemGet(item, "Object");
            if (carried.isObject() && !carried.isNothing()) {
                FeatureRows made = readStructureTreeItemsFeatures(_wrapCarriedObject(carried.toDispatch(), "feature"), parentItem, item, level,
                                                                  walk, parentTuple, children, pos, rawRows);
                pos = made.pos;
                for (auto& row : made.cutRows) cutRows.push_back(std::move(row));
            }
        }
        const Variant next = _treeItemGet(item, "GetNext");
        item = next.isObject() ? next.toDispatch() : nullptr;
    }
    walk.levelIndex.erase(&children);
    readStructureTreeItemsCutListRawMat(walk.bomMode, cutRows, rawRows, children);
    return tessarix::structure::finished(std::move(children));
}

void SolidWorksIntegration::readStructureTreeItemsCutListRawMat(const std::string& bomMode, Value& cuttedItems,
                                                               tessarix::structure::Rows& rawComponents, tessarix::structure::Rows& outChildren) {
    SW_TIMED("readStructureTreeItemsCutListRawMat");
    // A cut-list row stands without children; a raw-material row keeps the base part's tree.
    const auto addCut = [&] {
        for (const auto& row : cuttedItems) outChildren.emplace_back(row);
    };
    const auto addRaw = [&] {
        for (const auto& row : rawComponents) outChildren.push_back(row);
    };
    if (bomMode == "cut_list_bom") {
        addCut();
    } else if (bomMode == "cut_list_or_raw") {
        if (!cuttedItems.empty()) {
            addCut();
        } else {
            addRaw();
        }
    } else if (bomMode == "raw_material_bom") {
        addRaw();
    } else if (bomMode == "cut_plus_raw_bom") {
        addRaw();
        addCut();
    }
}

bool SolidWorksIntegration::checkComponentVirtual(const Carried& component) {
    SW_TIMED("checkComponentVirtual");
    return component.call("IsVirtual").toBool();
}

bool SolidWorksIntegration::checkComponentSuppressed(const Carried& component) {
    SW_TIMED("checkComponentSuppressed");
    return component.call("IsSuppressed").toBool();
}

Value& SolidWorksIntegration::_addInstanceName(Value& properties, const Carried& component, bool withInstanceName) {
    SW_TIMED("_addInstanceName");
    if (withInstanceName) properties[2].push_back(Value::array({"CAD_INSTANCE_NAME", textOf(component.call("Name2"))}));
    return properties;
}

tessarix::structure::Row* SolidWorksIntegration::readStructureTreeItemsStandardPartsMatchChild(tessarix::structure::Rows& outChildren,
                                                                                             const std::string& targetPath,
                                                                                             const LevelMatch* match) {
    SW_TIMED("readStructureTreeItemsStandardPartsMatchChild");
    if (match) {
        // The level's own index: the node of this file, configuration and exclusion.
        const auto at = match->index.find(match->key);
        return at == match->index.end() ? nullptr : &outChildren[at->second];
    }
    for (auto& node : outChildren) {
        const Value& props = node.props();
        if (!props.is_array() || props.size() <= 5) continue;
        const Value& path = props[5];
        if (path.is_string() && path.get_ref<const std::string&>() == targetPath) return &node;
    }
    return nullptr;
}

tessarix::structure::Rows& SolidWorksIntegration::readStructureTreeItemsStandardPartsSummarize(tessarix::structure::Rows& outChildren,
                                                                                              tessarix::structure::Row* childMatch,
                                                                                              const tessarix::structure::Row& saved,
                                                                                              const std::string& occuranceDocumentIndex) {
    SW_TIMED("readStructureTreeItemsStandardPartsSummarize");
    if (childMatch) {
        const Value& relations = saved.props()[2];
        for (std::size_t i = 0; i < relations.size(); ++i) {
            if (relations[i][0] != "RELQTY") continue;
            Value& pair = childMatch->ownProps()[2][i];
            pair = Value::array({"RELQTY", pair[1].get<long long>() + 1});
            return outChildren;
        }
        LK_ERROR("Cannot summarize quantity for " + q(occuranceDocumentIndex));
    }
    outChildren.push_back(saved);
    return outChildren;
}

int SolidWorksIntegration::readStructureTreeItemsStandardParts(const Carried& component, int level, Walk& walk,
                                                              tessarix::structure::Rows& children, int pos, const CadObject& item) {
    using tessarix::structure::Row;
    SW_TIMED("readStructureTreeItemsStandardParts");
    const std::string path = textOf(component.call("GetPathName"));
    if (checkComponentVirtual(component)) {
        LK_INFO("Component virtual " + q(path) + ", skipped");
        return pos;
    }
    if (checkComponentSuppressed(component)) {
        LK_INFO("Component missing or suppressed " + q(path) + ", skipped");
        return pos;
    }
    const std::string configuration = getActiveConfigurationName(component);
    LK_DEBUG(std::string(static_cast<std::size_t>(level), '-') + "Evaluate " + path);
    if (progress) progress->step("Reading " + baseName(path));
    // The component's own exclusion from the bill of materials is kept on its row, as the
    // other CADs' rows keep theirs, so that a component the user left out of SolidWorks' bill
    // of materials is not written into the ERP's as a part of it.
    const bool excluded = component.call("ExcludeFromBOM").toBool();
    const std::string key = occurrenceKey(path, configuration);
    // Summed per level by file, configuration and exclusion, found through the level's index.
    auto& index = walk.levelIndex[&children];
    const std::string nodeKey = levelKey(key, excluded);
    const auto found = walk.stored.find(key);
    if (found != walk.stored.end()) {
        Row saved = found->second;
        setRelation(saved, "EXCLUDE", excluded);
        if (walk.summarize) {
            const LevelMatch match{index, nodeKey};
            Row* into = readStructureTreeItemsStandardPartsMatchChild(children, path, &match);
            const std::size_t before = children.size();
            readStructureTreeItemsStandardPartsSummarize(children, into, saved, key);
            if (!into) index.emplace(nodeKey, before);
        } else {
            _addInstanceName(saved.ownProps(), component, walk.withInstanceName);
            children.push_back(std::move(saved));
        }
        return pos + 1;
    }
    const Variant modelVariant = component.call("GetModelDoc2");
    const CadObject model = modelVariant.isObject() ? modelVariant.toDispatch() : nullptr;
    // A component SolidWorks gives no document for is left out as a missing one: read with
    // no document, its row would take the props of the current document instead of its own.
    if (!model) {
        LK_INFO("Component missing or suppressed " + q(path) + ", skipped");
        return pos;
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
        // A document that holds itself further down would be walked without end (what
        // SolidWorks answers is outside data, bounded like any): its row stands without children.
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
    if (walk.summarize) index.emplace(nodeKey, children.size());
    _addInstanceName(row.ownProps(), component, walk.withInstanceName);
    children.push_back(std::move(row));
    return pos + 1;
}

Value SolidWorksIntegration::getRawMaterialProps(const CadObject& rawComp, bool /*writePropsInDocumentTab*/) {
    SW_TIMED("getRawMaterialProps");
    Value raw = GetProperties2(rawComp, false, false, "RfTree", true);
    raw[3] = getActiveConfigurationName(rawComp);
    return raw;
}

SolidWorksIntegration::FeatureRows SolidWorksIntegration::readStructureTreeItemsFeatures(
    const Carried& feature, const CadObject& parentItem, const CadObject& item, int level, Walk& walk, const Value& parentTuple,
    tessarix::structure::Rows& children, int pos, tessarix::structure::Rows& rawRows) {
    SW_TIMED("readStructureTreeItemsFeatures");
    FeatureRows made{pos, Value::array()};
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
            // A base part whose own tree leads back to a document being walked would be read
            // without end: it is passed over with a warning.
            if (std::find(walk.descent.begin(), walk.descent.end(), pathKey(path)) != walk.descent.end()) {
                LK_WARNING("Reference cycle at " + q(path) + ", not followed further");
                continue;
            }
            const auto [base, opened] = GetOpenedFileStatus(path, true);
            if (opened && base) walk.toClose.push_back(path);
            if (base) doc = base;
        }
    } else if (type == "FtrFolder") {
        // A folder of the tree is a node of its own: the props of the level that holds it, with
        // the folder's contents, read at this same level, as its children.
        tessarix::structure::Level inside = readStructureTreeItems(item, level, walk, parentTuple);
        children.emplace_back(parentTuple, std::move(inside));
        return made;
    }
    if (!doc || !_isPart(doc)) return made;
    if (type == "SolidBodyFolder") {
        if (isCutMode(walk.bomMode)) {
            auto [rows, next] = setupCutted(feature, getActiveConfigurationName(doc), made.pos);
            made.pos = next;
            made.cutRows = std::move(rows);
        }
        return made;
    }
    // A stock feature: the raw-material row of its base part, with the base part's own tree.
    Value raw = getRawMaterialProps(doc, false);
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
    ++made.pos;
    return made;
}

// The cut-list rows of a solid-body folder. An item excluded from the cut list gets no row;
// the items after it still do: the user excluded that one item, and ending the scan there
// would drop the cut-list items behind it from the bill of materials without a word.
std::pair<Value, int> SolidWorksIntegration::setupCutted(const Carried& feature, const std::string& partConfiguration, int pos) {
    SW_TIMED("setupCutted");
    Value rows = Value::array();
    Variant sub = feature.call("GetFirstSubFeature");
    while (sub.isObject() && !sub.isNothing()) {
        const Carried item = _wrapCarriedObject(sub.toDispatch(), "feature");
        const std::string name = textOf(item.call("Name"));
        // An item the user excluded from the cut list gets no row and no position, and the
        // scan goes on past it: ending the scan there would drop every later cut-list item of
        // the weldment from the bill of materials, though the user excluded only the one.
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
        const std::string evaluated = "Evaluate feature " + q(textOf(feature.call("Name"))) + "    " + q(textOf(feature.call("Description"))) + "\n";
        std::fputs(evaluated.c_str(), stdout);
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
    SW_TIMED("_getViewFromModelModel");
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
    return tessarix::utils::mesureTime("SolidWorksIntegration._getModelDocObjFromViews", [&] {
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

Value SolidWorksIntegration::GetModelOfLayout() {
    const Value models = ModelFromLayout();
    return models.empty() ? Value("") : models[0];
}

// ---- references ----------------------------------------------------------------------------------------

std::string SolidWorksIntegration::RootFileName() { return _getFileNameByDoc(_activeDocument()); }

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

namespace {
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
}  // namespace

std::map<std::string, std::string> SolidWorksIntegration::_resolvedDependencies(const CadObject& modelDoc2) {
    SW_TIMED("_resolvedDependencies");
    std::map<std::string, std::string> resolved;
    try {
        const auto deps = texts(get(modelDoc2, "GetDependencies2", {Variant(false), Variant(true), Variant(false)}));
        for (std::size_t i = 1; i < deps.size(); i += 2)
            if (!deps[i].empty()) resolved[lowerFileName(deps[i])] = deps[i];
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
        const auto paths = listedTexts(listing[1]);
        const auto types = listedTexts(listing[3]);
        // Asked only of a document that lists references.
        const std::map<std::string, std::string> resolved = paths.empty() ? std::map<std::string, std::string>() : _resolvedDependencies(d);
        std::vector<std::string> mine;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            std::string type = i < types.size() ? types[i] : std::string();
            std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            const auto found = resolved.find(lowerFileName(paths[i]));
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
            collect(base, list);
            walking.pop_back();
            if (opened) Close(p);
        }
    };
    collect(doc, out);
    return out;
}

Value SolidWorksIntegration::DerivedFromModel() {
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

// The documents whose bodies a document takes in, each once, as SolidWorks has them open; a
// file not open is opened hidden for the read and its path handed back in `toBeClosed`.
std::vector<CadObject> SolidWorksIntegration::_getReferredDocs(const CadObject& objDocument, std::vector<std::string>& toBeClosed) {
    SW_TIMED("_getReferredDocs");
    const CadObject former = ActiveDocument();
    std::vector<CadObject> out;
    std::vector<std::string> paths;
    const std::string own = text(objDocument, "GetPathName");
    for (const auto& path : _getDerivedModel(objDocument, false)) {
        if (!fileExists(path) || path == own) continue;
        CadObject doc = _checkifopened(path);
        if (!doc) {
            doc = _openHidden(path);
            toBeClosed.push_back(path);
        }
        if (!doc || std::any_of(paths.begin(), paths.end(), [&](const std::string& p) { return samePath(p, path); })) continue;
        paths.push_back(path);
        out.push_back(doc);
    }
    if (!out.empty() && former) ActivateDocument(former);
    return out;
}

std::vector<CadObject> SolidWorksIntegration::_getReferredModels(const CadObject& activeDoc) {
    SW_TIMED("_getReferredModels");
    std::vector<std::string> opened;
    std::vector<CadObject> out;
    for (const auto& doc : _getReferredDocs(activeDoc ? activeDoc : _activeDocument(), opened)) {
        if (_isModel(doc) && std::none_of(out.begin(), out.end(), [&](const CadObject& d) { return tessarix::com::sameObject(d, doc); }))
            out.push_back(doc);
    }
    return out;
}

Value SolidWorksIntegration::recursiveRawComponents(const CadObject& doc, bool previewFromCAD, bool createBomFlag) {
    SW_TIMED("recursiveRawComponents");
    std::vector<std::string> descent{pathKey(_getFileNameByDoc(doc))};
    return rawComponents(doc, previewFromCAD, createBomFlag, descent);
}

// One level of the referenced documents, depth first; a reference that leads back to a
// document being read further up ends there. The files this level opened are closed at its end.
Value SolidWorksIntegration::rawComponents(const CadObject& doc, bool previewFromCAD, bool createBomFlag, std::vector<std::string>& descent) {
    Value nodes = Value::array();
    std::vector<std::string> toClose;
    const auto closeOpened = [&] {
        for (const auto& path : toClose) Close(path);
    };
    try {
        for (const auto& base : _getReferredDocs(doc, toClose)) {
            const std::string path = _getFileNameByDoc(base);
            // References that lead back to a document being read would be followed without
            // end: the chain ends there, with a warning.
            if (std::find(descent.begin(), descent.end(), pathKey(path)) != descent.end()) {
                LK_WARNING("Reference cycle at " + q(path) + ", not followed further");
                continue;
            }
            Value row = GetProperties2(base, false, !createBomFlag, "RfTree", true);
            descent.push_back(pathKey(path));
            Value below = rawComponents(base, previewFromCAD, createBomFlag, descent);
            descent.pop_back();
            nodes.push_back(Value::array({std::move(row), std::move(below)}));
        }
    } catch (...) {
        // Issue 29 asked for it: what a read opened is closed on every path, a read that
        // failed included.
        closeOpened();
        throw;
    }
    closeOpened();
    return nodes;
}

// The part, the parts whose bodies it takes in (as deep as they go), then, when asked, the
// drawings beside it named like it.
Value SolidWorksIntegration::readPartStructure(const CadObject& given, bool rawInBom, bool getRelated2D, bool getPdf2D) {
    SW_TIMED("readPartStructure");
    const CadObject doc = given ? given : ActiveDocument();
    Value tuple = GetProperties2(doc, false, !rawInBom, "HiTree", true);
    Value children = recursiveRawComponents(doc, false, rawInBom);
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
            // A model the drawing shows must be open in SolidWorks: one that is not has no row.
            const CadObject m = GetOpenedFile(model.get<std::string>());
            if (!m) throw tessarix::CadError("The model " + q(model) + " of the drawing is not open in SolidWorks");
            Value mrow = Value::array();
            const Value props = GetProperties(Any(m));
            for (const auto& [k, v] : props.items()) mrow.push_back(Value::array({k, v, ""}));
            mrow.push_back(Value::array({"FILE_PATH", model, ""}));
            mrow.push_back(Value::array({"CREATE_BOM", false, ""}));
            mrow.push_back(Value::array({"REFERRED", true, ""}));
            mrow.push_back(Value::array({"DOC_TYPE", _getDocType(m), ""}));
            if (previewFromCAD && isFileWritable(m)) mrow.push_back(Value::array({"PREVIEW_PATH", SavePreview(Value(), m), ""}));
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


// ---- the walk by name ----------------------------------------------------------------------------

namespace walk_by_name {

using namespace tessarix::registration;  // obj, str, yes, of, none
using tessarix::structure::Row;
using tessarix::structure::Rows;

constexpr auto fn = tessarix::registration::routine<SolidWorksIntegration>;

std::string textOr(const Any& a, const std::string& fallback) { return !a.isObject() && a.value().is_string() ? a.value().get<std::string>() : fallback; }
int numberOr(const Any& a, int fallback) { return !a.isObject() && a.value().is_number() ? a.value().get<int>() : fallback; }

// A level given by name, [[props tuple, children], ...], as the walk's rows.
Rows rowsOf(const Value& nodes) {
    Rows rows;
    if (!nodes.is_array()) return rows;
    for (const auto& node : nodes) {
        if (!node.is_array() || node.empty()) continue;
        rows.emplace_back(node[0], node.size() > 1 ? tessarix::structure::finished(rowsOf(node[1])) : nullptr);
    }
    return rows;
}
Value nodesOf(Rows rows) { return tessarix::structure::nodes(tessarix::structure::finished(std::move(rows))); }

}  // namespace walk_by_name

// A walk started by name: its parameters as the walk's own, the occurrence store given as a
// mapping of occurrence keys to [props tuple, children]. What it opens only for itself is
// closed again when it ends, since a caller by name never gets the list of such documents.
class SolidWorksIntegration::WalkByName {
public:
    WalkByName(SolidWorksIntegration& sw, const Value& stored, const std::string& bomMode, bool skipReadonly, bool summarize,
               const std::string& levelStop, bool withInstanceName)
        : sw_(sw) {
        walk.bomMode = bomMode;
        walk.skipReadonly = skipReadonly;
        walk.summarize = summarize;
        walk.levelStop = levelStop;
        walk.withInstanceName = withInstanceName;
        if (stored.is_object()) {
            for (const auto& [key, pair] : stored.items()) {
                if (!pair.is_array() || pair.empty()) continue;
                walk.stored.emplace(key, tessarix::structure::Row(pair[0], tessarix::structure::finished(walk_by_name::rowsOf(pair.size() > 1 ? pair[1] : Value()))));
            }
        }
    }
    ~WalkByName() {
        for (const auto& path : walk.toClose) {
            try {
                sw_.Close(path);
            } catch (const std::exception& e) {
                LK_ERROR(e.what());
            }
        }
    }
    WalkByName(const WalkByName&) = delete;
    WalkByName& operator=(const WalkByName&) = delete;
    Walk walk;

private:
    SolidWorksIntegration& sw_;
};

void SolidWorksIntegration::walkMembers(IntegrationClass& c) {
    using namespace walk_by_name;
    const Value no = false;
    c.routine("readStructureTreeItems",
              {"parentControlItem", {"writePropsInDocumentTab", no}, {"level", 1}, {"skipCADReadonlyFileStructure", true},
               {"saveCutListRawMaterialBom", ""}, {"to_close_docs", Value::array()}, {"positions_mapping", Value::object()},
               {"parent_tuple_props", Value::array()}, {"summarize", true}, {"occurance_stored", Value::object()}, {"level_stop", "ALL"},
               {"withInstanceName", no}},
              fn([](auto& i, auto& a) {
                  WalkByName by(i, a.v(9), textOr(a[4], ""), yes(a[3]), yes(a[8]), textOr(a[10], "ALL"), yes(a[11]));
                  by.walk.descent.push_back(pathKey(i._getFileNameByDoc(i.ActiveDocument())));
                  return Any(tessarix::structure::nodes(i.readStructureTreeItems(obj(a[0]), numberOr(a[2], 1), by.walk, a.v(7))));
              }));
    c.routine("readStructureTreeItemsStandardParts",
              {"rel_object", "level", "occurance_stored", "summarize", "out_children", "pos", "skipCADReadonlyFileStructure",
               "writePropsInDocumentTab", "saveCutListRawMaterialBom", "to_close_docs", "child", {"level_stop", "ALL"}, {"withInstanceName", no}},
              fn([](auto& i, auto& a) {
                  WalkByName by(i, a.v(2), textOr(a[8], ""), yes(a[6]), yes(a[3]), textOr(a[11], "ALL"), yes(a[12]));
                  Rows children = rowsOf(a.v(4));
                  // The nodes given count as the level's own: an occurrence of one of them is summed into it.
                  auto& index = by.walk.levelIndex[&children];
                  for (std::size_t k = 0; k < children.size(); ++k) {
                      const Value& props = children[k].props();
                      if (!props.is_array() || props.size() <= 5 || !props[5].is_string() || !props[3].is_string()) continue;
                      const bool excluded = relation(props, "EXCLUDE") == true;
                      index.emplace(levelKey(occurrenceKey(props[5].get<std::string>(), props[3].get<std::string>()), excluded), k);
                  }
                  const int pos = i.readStructureTreeItemsStandardParts(i._wrapCarriedObject(obj(a[0]), "component"), numberOr(a[1], 1), by.walk,
                                                                        children, numberOr(a[5], 1), obj(a[10]));
                  return Any(Value::array({nodesOf(std::move(children)), pos}));
              }));
    c.routine("readStructureTreeItemsFeatures",
              {"rel_object", "parentControlItem", "to_close_docs", "child", "writePropsInDocumentTab", "skipCADReadonlyFileStructure",
               "saveCutListRawMaterialBom", "level", "summarize", "occurance_stored", "positions_mapping", "parent_tuple_props", "pos",
               "out_children", "raw_components", {"level_stop", "ALL"}, {"withInstanceName", no}},
              fn([](auto& i, auto& a) {
                  WalkByName by(i, a.v(9), textOr(a[6], ""), yes(a[5]), yes(a[8]), textOr(a[15], "ALL"), yes(a[16]));
                  Rows children = rowsOf(a.v(13));
                  Rows raw = rowsOf(a.v(14));
                  FeatureRows made = i.readStructureTreeItemsFeatures(i._wrapCarriedObject(obj(a[0]), "feature"), obj(a[1]), obj(a[3]),
                                                                      numberOr(a[7], 1), by.walk, a.v(11), children, numberOr(a[12], 1), raw);
                  return Any(Value::array({nodesOf(std::move(children)), made.pos, made.cutRows, nodesOf(std::move(raw))}));
              }));
    c.routine("readStructureTreeItemsCutListRawMat", {"saveCutListRawMaterialBom", "cutted_items", "raw_components", "out_children"},
              fn([](auto&, auto& a) {
                  Value cut = a.v(1).is_array() ? a.v(1) : Value::array();
                  Rows raw = rowsOf(a.v(2));
                  Rows children = rowsOf(a.v(3));
                  const Value rawNodes = nodesOf(raw);
                  readStructureTreeItemsCutListRawMat(textOr(a[0], ""), cut, raw, children);
                  return Any(Value::array({nodesOf(std::move(children)), cut, rawNodes}));
              }));
    c.routine("readStructureTreeItemsStandardPartsMatchChild", {"out_children", "target_path"}, fn([](auto&, auto& a) {
                  Rows children = rowsOf(a.v(0));
                  const Row* match = readStructureTreeItemsStandardPartsMatchChild(children, str(a[1]));
                  if (!match) return Any(Value(false));
                  Rows one{*match};
                  return Any(nodesOf(std::move(one))[0]);
              }));
    c.routine("readStructureTreeItemsStandardPartsSummarize",
              {"out_children", "child_match", "saved_properties", "saved_children_structure", "occurance_document_index"},
              fn([](auto&, auto& a) {
                  Rows children = rowsOf(a.v(0));
                  // The node to sum into is the one of the level that equals the match given.
                  Row* match = nullptr;
                  if (a[1].truthy()) {
                      const Value given = a.v(1);
                      for (std::size_t k = 0; k < children.size() && !match; ++k)
                          if (a.v(0)[k] == given) match = &children[k];
                  }
                  const Row saved(a.v(2), tessarix::structure::finished(rowsOf(a.v(3))));
                  readStructureTreeItemsStandardPartsSummarize(children, match, saved, str(a[4]));
                  return Any(nodesOf(std::move(children)));
              }));
    c.routine("checkComponentVirtual", {"component"},
              fn([](auto& i, auto& a) { return Any(Value(i.checkComponentVirtual(i._wrapCarriedObject(obj(a[0]), "component")))); }));
    c.routine("checkComponentSuppressed", {"iComponent"},
              fn([](auto& i, auto& a) { return Any(Value(i.checkComponentSuppressed(i._wrapCarriedObject(obj(a[0]), "component")))); }));
    c.routine("_addInstanceName", {"properties", "component", "withInstanceName"}, fn([](auto& i, auto& a) {
                  Value properties = a.v(0);
                  return Any(_addInstanceName(properties, i._wrapCarriedObject(obj(a[1]), "component"), yes(a[2])));
              }));
    c.routine("getFeatureProps", {"swFeat"}, fn([](auto& i, auto& a) { return Any(i.getFeatureProps(i._wrapCarriedObject(obj(a[0]), "feature"))); }));
    c.routine("getRawMaterialProps", {"raw_comp", "writePropsInDocumentTab"},
              fn([](auto& i, auto& a) { return Any(i.getRawMaterialProps(obj(a[0]), yes(a[1]))); }));
    c.routine("setupCutted", {"feature_obj", "part_conf_name", "pos"}, fn([](auto& i, auto& a) {
                  auto [rows, next] = i.setupCutted(i._wrapCarriedObject(obj(a[0]), "feature"), str(a[1]), numberOr(a[2], 1));
                  return Any(Value::array({rows, next}));
              }));
    c.routine("featurePath", {"swFeat"}, fn([](auto& i, auto& a) {
                  Value out = Value::array();
                  for (const auto& path : i.featurePath(i._wrapCarriedObject(obj(a[0]), "feature"))) out.push_back(path);
                  return Any(out);
              }));
    c.routine("_treeItemIds", {"rawItem"}, fn([](auto& i, auto& a) {
                  Value out = Value::object();
                  for (const auto& [name, id] : i._treeItemIds(obj(a[0]))) out[name] = static_cast<long long>(id);
                  return Any(out);
              }));
    c.routine("_treeItemGet", {"rawItem", "name"}, fn([](auto& i, auto& a) {
                  const Variant v = i._treeItemGet(obj(a[0]), str(a[1]));
                  if (v.isObject()) return v.isNothing() ? none() : Any(v.toDispatch());
                  return Any(tessarix::com::toValue(v));
              }));
    // The objects crossing by name are the interfaces themselves: no wrapper stands between.
    c.routine("_wrapCarriedObject", {"rawObject", "kind"}, fn([](auto& i, auto& a) { return of(i._wrapCarriedObject(obj(a[0]), str(a[1])).object()); }));
    c.routine("_rawDispatch", {"comObject"}, fn([](auto&, auto& a) { return of(_rawDispatch(obj(a[0]))); }));
    c.routine("getLevelStructure",
              {"partOccurrence", {"saveCutListRawMaterialBom", "cut_plus_raw_bom"}, {"skipCADReadonlyFileStructure", true},
               {"writePropsInDocumentTab", no}, {"parentProps", Value::array()}, {"summarize", true}, {"level", "ALL"}, {"withInstanceName", no}},
              fn([](auto& i, auto& a) {
                  return Any(i.getLevelStructure(obj(a[0]), textOr(a[1], "cut_plus_raw_bom"), yes(a[2]), a.v(4), yes(a[5]), textOr(a[6], "ALL"),
                                                 yes(a[7])));
              }));
}

}  // namespace kestro_cad_solidworks
