// The occurrence tree of the active assembly as structure nodes, the BOM item numbers, the
// selection and the where-used chain.
#include <map>
#include <regex>

#include "common/logging.h"
#include "kestro_cad_inventor/tessarix/com_access.h"
#include "kestro_cad_inventor/tessarix/inventor_integration.h"
#include "kestrova/progress/progress.h"
#include "tessarix/structure_rows.h"

namespace kestro_cad_inventor {

using namespace access;
namespace c = constant;

namespace {

using tessarix::structure::Row;
using tessarix::structure::Rows;

// A row's identity in a level: file, model state and whether this use is excluded from the
// bill of materials. An excluded use of a file never shares a row with its other uses: keyed by
// file and model state alone, an excluded occurrence read second would be recovered from the
// first read and counted into the quantity the ERP gets, and one read first would carry the
// file's other uses out of the bill of materials with it.
struct RowKey {
    InventorIntegration::StoredKey stored;
    bool excluded = false;
    auto operator<=>(const RowKey&) const = default;
};

bool excludedOf(const Value& tuple) {
    for (const auto& pair : tuple[2]) {
        if (tessarix::structure::pairNamed(pair, "EXCLUDE")) return common::pycompat::truthy(pair[1]);
    }
    return false;
}

std::string textOf(const Value& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

RowKey rowKeyOf(const Value& tuple) { return {InventorIntegration::_storedKey(textOf(tuple[5]), textOf(tuple[3])), excludedOf(tuple)}; }

Value multiplied(const Value& a, const Value& b) {
    if (a.is_number_integer() && b.is_number_integer()) return a.get<long long>() * b.get<long long>();
    return a.get<double>() * b.get<double>();
}

Value added(const Value& a, const Value& b) {
    if (a.is_number_integer() && b.is_number_integer()) return a.get<long long>() + b.get<long long>();
    return a.get<double>() + b.get<double>();
}

// The state of one walk of the occurrence tree. Each row is read once and shared, not copied,
// wherever its document appears again (tessarix/structure_rows.h).
struct Walk {
    InventorIntegration& self;
    Value saveCutListRawMaterialBom;
    bool skipReadonly = false;
    bool summarize = true;
    std::string phantomMode;  // "", "jump_panthom", "create_sublevel", "create_kit"
    std::string level;
    bool withInstanceName = false;
    // A row as first placed. Its tuple is shared with the place it went to rather than copied:
    // it carries that place's instance name at the end of its relation when `named`, and that
    // place's quantity once summed there, so a row recalled from here drops the name and takes
    // back `quantity` (its relation's RELQTY as placed, at `relqty`) before it is placed again.
    struct Stored {
        Row row;
        bool named = false;
        std::optional<std::size_t> relqty;
        Value quantity;
    };
    std::map<RowKey, Stored> stored;  // row key -> the row as first read (props tuple, children)
    std::map<RowKey, Rows> lifted;  // walk key -> lifted rows
    DescentPath descent;            // the files from the top down to here
    kestrova::progress::ProgressReporter& progress;

    struct Level {
        Rows rows;
        std::map<RowKey, std::vector<std::size_t>> positions;  // the rows of each row key, in order
    };

    // Merges rows into a level list (the rows of one parent), in order.
    void add_level(const Rows& toLoop, Level& level, const std::string& occurrenceName, const std::optional<RowKey>& forced) {
        for (const Row& row : toLoop) addRow(row, level, occurrenceName, forced);
    }

    static std::optional<std::size_t> relqtyOf(const Value& tuple) {
        for (std::size_t i = 0; i < tuple[2].size(); ++i) {
            if (tessarix::structure::pairNamed(tuple[2][i], "RELQTY")) return i;
        }
        return std::nullopt;
    }

    // Places a row in the level, or sums its quantity into the rows of the same key placed
    // there already. `recalled`: the entry of `stored` the row is taken from.
    void addRow(Row row, Level& level, const std::string& occurrenceName, const std::optional<RowKey>& forced,
                const Stored* recalled = nullptr) {
        const RowKey key = forced ? *forced : rowKeyOf(row.props());
        const auto known = stored.find(key);
        if (known != stored.end() && summarize) {
            const std::optional<std::size_t> relqty = recalled ? recalled->relqty : relqtyOf(row.props());
            const Value quantity = !relqty ? Value() : recalled ? recalled->quantity : row.props()[2][*relqty][1];
            bool changed = false;
            const auto same = level.positions.find(key);
            for (std::size_t n = 0; relqty && same != level.positions.end() && n < same->second.size(); ++n) {
                Row& held = level.rows[same->second[n]];
                if (*relqty >= held.props()[2].size()) continue;
                const Value sum = added(held.props()[2][*relqty][1], quantity);
                // A tuple held only here, by `stored` and by the row recalled from it is summed
                // in place (`stored` gives the quantity back when recalled); one held anywhere
                // else is copied first.
                const long holders = 1 + (known->second.row.tuple == held.tuple) + (row.tuple == held.tuple);
                Value& relation = held.tuple.use_count() == holders ? (*held.tuple)[2] : held.ownProps()[2];
                relation[*relqty] = Value::array({"RELQTY", sum});
                changed = true;
            }
            if (changed) return;
        }
        if (recalled) {
            const std::optional<std::size_t> at = recalled->relqty;
            const Value* now = at ? &row.props()[2][*at][1] : nullptr;
            const bool summed = now && (now->type() != recalled->quantity.type() || *now != recalled->quantity);
            if (recalled->named || summed) {
                Value& relation = row.ownProps()[2];
                if (recalled->named) relation.get_ref<Value::array_t&>().pop_back();
                if (summed) relation[*at] = Value::array({"RELQTY", recalled->quantity});
            }
        }
        if (withInstanceName) InventorIntegration::_addInstanceName(row.ownProps(), occurrenceName, true);
        if (known == stored.end()) {
            const std::optional<std::size_t> relqty = relqtyOf(row.props());
            Value quantity = relqty ? row.props()[2][*relqty][1] : Value();
            stored.emplace(key, Stored{row, withInstanceName, relqty, std::move(quantity)});
        }
        level.positions[key].push_back(level.rows.size());
        level.rows.push_back(std::move(row));
    }

    // The rows of one level: the occurrences of `parent`. `knownFile`: the parent's file when
    // the caller has read it already.
    tessarix::structure::Level getChildrenStructure(const CadObject& parent, const Value& parentBomIndexes,
                                        const std::optional<std::string>& knownFile = std::nullopt) {
        Level levelOut;
        long long counter = 1;
        std::vector<CadObject> occurrences;
        try {
            occurrences = enumerate(object(parent, "SubOccurrences"));
        } catch (const std::exception&) {
            occurrences = self.getSingleLevelDescriptor(parent);
        }
        const std::string parentFile = knownFile ? *knownFile : self._getFileNameByDoc(parent);
        const auto step = descent.enter(parentFile);
        const Value emptyIndexes = Value::object();
        const Value& levelBomIndexes =
            parentBomIndexes.is_object() && parentBomIndexes.contains(parentFile) ? parentBomIndexes[parentFile] : emptyIndexes;
        for (const auto& occurrence : occurrences) {
            try {
                handle(occurrence, parentFile, levelBomIndexes, counter, levelOut);
            } catch (const std::exception& e) {
                LK_ERROR(e.what());
                throw;
            }
        }
        return tessarix::structure::finished(std::move(levelOut.rows));
    }

    void handle(const CadObject& occurrence, const std::string& parentFile, const Value& levelBomIndexes, long long& counter,
                Level& levelOut) {
        const std::string name = text(occurrence, "Name");
        LK_DEBUG("Working On Occurrence " + q(name));
        progress.step("Reading " + name);
        std::optional<bool> excludeFromBOM;
        bool isVirtual = false;
        const long long bomStructure = number(occurrence, "BOMStructure");
        const bool isPhantom = bomStructure == c::kPhantomBOMStructure;
        const bool lifts = isPhantom && (phantomMode == "jump_panthom" || phantomMode == "create_sublevel");
        if (bomStructure == c::kReferenceBOMStructure) {
            excludeFromBOM = InventorIntegration::occurenceReferenceFlags(name).excludeFromBOM;
        } else if (flag(occurrence, "Excluded")) {
            excludeFromBOM = InventorIntegration::occurenceExcludedFlags(name).excludeFromBOM;
        } else if (!flag(occurrence, "Enabled")) {
            excludeFromBOM = InventorIntegration::occurenceNotEnabledFlags(name).excludeFromBOM;
        } else if (flag(occurrence, "Suppressed")) {
            LK_WARNING("Suppressed Occurrence " + q(name) + ", skipped");
            return;
        } else if (!lifts) {
            const CadObject descriptor = object(occurrence, "ReferencedDocumentDescriptor");
            if (descriptor && flag(descriptor, "ReferenceMissing")) {
                LK_WARNING("Unresolved Occurrence " + q(name) + ", skipped");
                return;
            }
        }
        std::string childFile;
        // What the occurrence's read asks Inventor more than once (the definition's type, the
        // document's kind) is asked once, up to its children, which are read apart.
        std::optional<InventorIntegration::OneReadOfAComponent> oneRead;
        oneRead.emplace(self);
        // The definition is read once for the occurrence: its kind, its document's file and
        // the occurrence's props all come from it.
        const CadObject definition = object(occurrence, "Definition");
        CadObject document;
        if (self.askedOnce(definition, "Type").toInt() == c::kVirtualComponentDefinitionObject) {
            isVirtual = true;
            childFile = "virtual_" + name;
        } else {
            document = object(definition, "Document");
            childFile = self.askedOnce(document, "FullFileName").toString();
        }
        if (childFile == parentFile) {
            LK_WARNING("Parent and child components has same file name " + q(childFile));
            return;
        }
        const RowKey walkKey{InventorIntegration::_storedKey(childFile, self._occurrenceConfiguration(occurrence, isVirtual)),
                             excludeFromBOM.value_or(false)};
        const std::optional<RowKey> forced = isVirtual ? std::optional<RowKey>(walkKey) : std::nullopt;
        // A phantom lifted before is taken from the lifted store rather than read again: a second
        // read lifts the same rows (its children come from the store), so the same structure
        // comes back with each distinct component asked of Inventor once per walk.
        if (auto found = stored.find(walkKey); found != stored.end() || lifted.count(walkKey)) {
            LK_DEBUG("Document Recovered " + q(childFile));
            auto liftedRows = lifted.find(walkKey);
            if (liftedRows != lifted.end() && !liftedRows->second.empty()) {
                add_level(liftedRows->second, levelOut, name, std::nullopt);
            } else if (found != stored.end()) {
                addRow(found->second.row, levelOut, name, forced, &found->second);
            }
            ++counter;
            return;
        }
        // A component whose file is being read further up (a chain of references that leads
        // back to it) would be read for ever: it is left out.
        if (!isVirtual && descent.has(childFile)) {
            LK_WARNING(cycleWarning(childFile));
            return;
        }
        LK_DEBUG("Document new " + q(childFile));
        const bool isKit = isPhantom && phantomMode == "create_kit";
        Value props = self.occurrencePropsOf(occurrence, definition, document, isVirtual, counter, levelBomIndexes, isKit, isPhantom);
        InventorIntegration::updateEraseProps(props, excludeFromBOM ? Value(*excludeFromBOM) : Value(), isVirtual);
        tessarix::structure::Level kids;
        const bool readonly = common::pycompat::truthy(tessarix::structure::valueOf(props, "READONLY", Value(false)));
        // The package files were looked for with the props, and the file was looked at for its
        // read-only flag: the tuple takes them from there.
        Value packageFiles = tessarix::structure::valueOf(props, "PKG_FILES", Value::array());
        const std::optional<bool> readable =
            self.readableAsLooked(tessarix::structure::valueOf(props, "INTEGRATION_FILE_PATH", std::string()));
        // A part places nothing: its occurrences are not asked for (its kind was read with its props).
        const bool placesNothing = document && self._isPart(document);
        oneRead.reset();
        if (!((skipReadonly && readonly) || level == "FIRST" || placesNothing))
            kids = getChildrenStructure(occurrence, levelBomIndexes, isVirtual ? std::nullopt : std::optional<std::string>(childFile));
        // The props go into the tuple: the phantom's quantity is taken first.
        const bool sublevel = isPhantom && phantomMode == "create_sublevel";
        const Value parentQty = sublevel ? tessarix::structure::valueOf(props, "RELQTY", Value(1.0)) : Value();
        Value tuple =
            self.suitableFileProps(std::move(props), excludeFromBOM.value_or(false), "HiTree", std::move(packageFiles), readable);
        if (sublevel) {
            Rows collected;
            if (kids) {
                collected.reserve(kids->size());
                for (const Row& child : *kids) {
                    Value relation = Value::array();
                    for (const auto& pair : child.props()[2]) {
                        if (tessarix::structure::pairNamed(pair, "RELQTY"))
                            relation.push_back(Value::array({"RELQTY", multiplied(pair[1], parentQty)}));
                        else
                            relation.push_back(pair);
                    }
                    Row liftedRow = child;
                    liftedRow.ownProps()[2] = std::move(relation);
                    collected.push_back(std::move(liftedRow));
                }
            }
            add_level(collected, levelOut, name, std::nullopt);
            lifted[walkKey] = std::move(collected);
        } else {
            addRow(Row(std::move(tuple), std::move(kids)), levelOut, name, forced);
        }
        ++counter;
    }
};

}  // namespace

namespace {
kestrova::progress::ProgressReporter nullProgressReporter;
}  // namespace
kestrova::progress::ProgressReporter& NULL_PROGRESS = nullProgressReporter;

Value InventorIntegration::readAssemlblyStructure(const Value& saveCutListRawMaterialBom, bool skipCADReadonlyFileStructure,
                                                  const std::string& level, bool summarize, const Value& bomPhantom,
                                                  bool withInstanceName) {
    std::string upper = level;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    const CadObject active = _activeDocument();
    const VersionDuringRead sameVersion(*this);
    Value tuple = GetProperties2(Any(active), false, false, "HiTree", false, true);
    tuple[3] = "";
    Value children = Value::array();
    if (IsLayout()) {
        children = active3dFromLayout();
    } else if (upper == "ALL" || upper == "FIRST") {
        children = getLevelStructure(active, saveCutListRawMaterialBom, skipCADReadonlyFileStructure, summarize, bomPhantom,
                                     upper, withInstanceName);
    }
    Value node = Value::array();
    node.push_back(std::move(tuple));
    node.push_back(std::move(children));
    return node;
}

Value InventorIntegration::getLevelStructure(const CadObject& partOccurrence, const Value& saveCutListRawMaterialBom,
                                             bool skipCADReadonlyFileStructure, bool summarize, const Value& bomPhantom,
                                             const std::string& level, bool withInstanceName) {
    const VersionDuringRead sameVersion(*this);
    Walk walk{*this, {}, false, true, {}, {}, false, {}, {}, {}, progress ? *progress : NULL_PROGRESS};
    walk.saveCutListRawMaterialBom = saveCutListRawMaterialBom;
    walk.skipReadonly = skipCADReadonlyFileStructure;
    walk.summarize = summarize;
    walk.phantomMode = bomPhantom.is_string() ? bomPhantom.get<std::string>() : std::string();
    walk.level = level;
    walk.withInstanceName = withInstanceName;
    const Value bomIndexes = getBomIndexesFromTable();
    tessarix::structure::Level top = walk.getChildrenStructure(partOccurrence, bomIndexes);
    // What the walk kept to recover documents goes first, so that the rows placed once are
    // moved into the answer rather than copied.
    walk.stored.clear();
    walk.lifted.clear();
    return tessarix::structure::nodes(std::move(top));
}

Value InventorIntegration::getBomIndexesFromTable() {
    Value map = Value::object();
    CadObject bom;
    std::optional<bool> firstLevelOnly, structuredEnabled;
    try {
        const CadObject definition = object(_activeDocument(), "ComponentDefinition");
        const auto description = getTypeDescription(definition);
        const std::string type = description ? description->name : std::string();
        if (type == "AssemblyComponentDefinition" || type == "kAssemblyComponentDefinitionObject") {
            bom = object(castObjType(definition), "BOM");
            firstLevelOnly = flag(bom, "StructuredViewFirstLevelOnly");
            structuredEnabled = flag(bom, "StructuredViewEnabled");
            put(bom, "StructuredViewFirstLevelOnly", Variant(false));
            put(bom, "StructuredViewEnabled", Variant(true));
            const CadObject view = invoke(object(bom, "BOMViews"), "Item", {Variant(2)}).toDispatch();
            popupateBomPosDict(map, object(view, "BOMRows"), "itemnum", GetCurrentFileName());
        }
    } catch (const std::exception& e) {
        LK_ERROR("Cannot get bom indexes from inventor BOM due to error " + errorText(e));
    }
    // The user's BOM view is left as it was found: the read needs the structured view of all
    // levels, but a save must not change how the user's own assembly shows its bill of
    // materials (nor leave the assembly modified for it).
    try {
        if (bom && structuredEnabled) put(bom, "StructuredViewEnabled", Variant(*structuredEnabled));
        if (bom && firstLevelOnly) put(bom, "StructuredViewFirstLevelOnly", Variant(*firstLevelOnly));
    } catch (const std::exception& e) {
        LK_WARNING("Cannot restore the BOM view: " + errorText(e));
    }
    return map;
}

void InventorIntegration::popupateBomPosDict(Value& bomPosDict, const CadObject& rows, const std::string& itemNumPropName,
                                            const std::string& parentPath) {
    if (!bomPosDict.contains(parentPath)) bomPosDict[parentPath] = Value::object();
    if (!rows) return;
    Value& parent = bomPosDict[parentPath];
    for (const auto& row : enumerate(rows)) {
        for (const auto& definition : enumerate(object(row, "ComponentDefinitions"))) {
            const std::string key = text(object(definition, "Document"), "FullFileName");
            if (!parent.contains(key)) parent[key] = Value{{key, Value::object()}};
            try {
                parent[key][itemNumPropName] = tessarix::com::toValue(get(row, "ItemNumber"));
            } catch (const std::exception& e) {
                LK_ERROR("Unable to compute item number");
                LK_ERROR(e.what());
            }
        }
    }
}

std::vector<CadObject> InventorIntegration::getSingleLevelDescriptor(const CadObject& doc) {
    std::vector<CadObject> out;
    if (!_isAssembly(doc)) return out;
    CadObject occurrences;
    try {
        occurrences = object(object(doc, "ComponentDefinition"), "Occurrences");
    } catch (const std::exception&) {
        occurrences = object(object(castObj(doc, "AssemblyDocument"), "ComponentDefinition"), "Occurrences");
    }
    for (const auto& occurrence : enumerate(occurrences)) {
        const long long kind = number(occurrence, "DefinitionDocumentType");
        if (kind == c::kAssemblyDocumentObject || kind == c::kPartDocumentObject || kind == c::kForeignModelDocumentObject)
            out.push_back(castObj(occurrence, "ComponentOccurrence"));
    }
    return out;
}

InventorIntegration::StoredKey InventorIntegration::_storedKey(const std::string& file_path, const std::string& configuration) {
    return {file_path, configuration};
}

Value& InventorIntegration::_addInstanceName(Value& properties, const CadObject& occurrence, bool withInstanceName) {
    return withInstanceName ? _addInstanceName(properties, text(occurrence, "Name"), true) : properties;
}

Value& InventorIntegration::_addInstanceName(Value& properties, const std::string& occurrenceName, bool withInstanceName) {
    if (withInstanceName) properties[2].push_back(Value::array({"CAD_INSTANCE_NAME", occurrenceName}));
    return properties;
}

Value& InventorIntegration::updateEraseProps(Value& properties, const Value& excludeFromBOM, bool isVirtual) {
    if (isVirtual) tessarix::structure::setEntry(properties, "VIRTUAL", true);
    if (!excludeFromBOM.is_null()) tessarix::structure::setEntry(properties, "EXCLUDE", excludeFromBOM);
    return properties;
}

InventorIntegration::OccurrenceFlags InventorIntegration::occurenceReferenceFlags(const std::string& occurrenceName) {
    LK_DEBUG("Occurence reference " + q(occurrenceName));
    return {true, true};
}
InventorIntegration::OccurrenceFlags InventorIntegration::occurenceExcludedFlags(const std::string& occurrenceName) {
    LK_DEBUG("Occurence excluded " + q(occurrenceName));
    return {true, true};
}
InventorIntegration::OccurrenceFlags InventorIntegration::occurenceNotEnabledFlags(const std::string& occurrenceName) {
    LK_DEBUG("Occurence not enabled " + q(occurrenceName));
    return {true, true};
}
InventorIntegration::OccurrenceFlags InventorIntegration::occurenceReferenceFlags(const CadObject& iPartOccurrence) {
    return occurenceReferenceFlags(text(iPartOccurrence, "Name"));
}
InventorIntegration::OccurrenceFlags InventorIntegration::occurenceExcludedFlags(const CadObject& iPartOccurrence) {
    return occurenceExcludedFlags(text(iPartOccurrence, "Name"));
}
InventorIntegration::OccurrenceFlags InventorIntegration::occurenceNotEnabledFlags(const CadObject& iPartOccurrence) {
    return occurenceNotEnabledFlags(text(iPartOccurrence, "Name"));
}
// The walk skips a suppressed occurrence before asking this; it is offered by name.
InventorIntegration::OccurrenceFlags InventorIntegration::occurenceSuppressedFlags(const CadObject& iPartOccurrence) {
    LK_DEBUG("Occurence suppressed " + q(text(iPartOccurrence, "Name")));
    return {true, true};
}

std::string InventorIntegration::_occurrenceConfiguration(const CadObject& occurrence, bool isVirtual) {
    if (isVirtual || _getVersion() < MODEL_STATES_VERSION) return "";
    const Variant state = get(occurrence, "ActiveModelState");
    return state.isNone() ? std::string() : state.toString();
}

Value InventorIntegration::active3dFromLayout() {
    Value out = Value::array();
    for (const auto& doc : _getReferredModels()) {
        Value tuple = GetProperties2(Any(doc), "", true, "LyTree", false, true);
        tuple[3] = "";
        out.push_back(Value::array({std::move(tuple), Value::array()}));
    }
    return out;
}

Value InventorIntegration::getSelectedFiles() {
    Value out = Value::array();
    const CadObject current = _getCurrentEnt();
    const CadObject selection = object(current, "SelectSet");
    if (tessarix::com::count(*selection) == 0) out.push_back(_getFileNameByDoc(current));
    for (const auto& selected : items(selection)) {
        // A selected object of a type the table does not know (one a newer Inventor brought) is
        // passed over like any other object that is no occurrence, rather than failing the
        // whole selection: it cannot be an occurrence, whose types the table holds.
        const auto description = getTypeDescription(selected);
        if (!description) continue;
        if (description->name == "kComponentOccurrenceObject" || description->name == "kComponentOccurrenceProxyObject")
            out.push_back(_getFileNameByDoc(castObjType(selected)));
    }
    return out;
}

Value InventorIntegration::getWhereUsedStructure(const CadObject& modelDoc) {
    Value out = Value::array();
    const CadObject start = modelDoc ? modelDoc : GetCurrent(true);
    std::function<void(const CadObject&)> walk = [&](const CadObject& comp) {
        if (number(comp, "Type") == c::kApplicationObject) return;
        out.push_back(GetProperties2ByAnyObj(comp));
        // An object of a type the table does not know has no parent occurrence to follow (the
        // same reasoning as for the selection above).
        const auto description = getTypeDescription(comp);
        if (description &&
            (description->name == "kComponentOccurrenceObject" || description->name == "kComponentOccurrenceProxyObject")) {
            const CadObject parent = object(comp, "ParentOccurrence");
            if (parent) walk(castObjType(parent));
        }
    };
    walk(start);
    const CadObject active = _activeDocument();
    if (_getFileNameByDoc(start) != _getFileNameByDoc(active)) out.push_back(GetProperties2(Any(active)));
    return out;
}

}  // namespace kestro_cad_inventor
