// What a document needs besides its occurrence tree: every referenced file of the active
// document, the parts a part is derived from, the parts it takes parameters from, repeated
// standard parts counted into one row, and the small lists of occurrences of an assembly.
#include <algorithm>

#include "common/logging.h"
#include "kestro_cad_inventor/tessarix/com_access.h"
#include "kestro_cad_inventor/tessarix/inventor_integration.h"

namespace kestro_cad_inventor {

using namespace access;
namespace c = constant;

namespace {

std::string nodePath(const Value& node) {
    const Value& path = node[0][5];
    return path.is_string() ? path.get<std::string>() : std::string();
}

Value plusOne(const Value& quantity) {
    if (quantity.is_number_integer()) return quantity.get<long long>() + 1;
    if (quantity.is_number()) return quantity.get<double>() + 1.0;
    return 1;
}

// The document an occurrence places, through its descriptor; null when it places none.
CadObject referencedDocumentOf(const CadObject& occurrence) {
    if (!occurrence) return nullptr;
    const CadObject descriptor = object(occurrence, "ReferencedDocumentDescriptor");
    return descriptor ? object(descriptor, "ReferencedDocument") : nullptr;
}

}  // namespace

// ---- everything the active document needs -------------------------------------------------------

Value InventorIntegration::GetAllReferenced() {
    LK_DEBUG("[GetAllReferenced] : Start.");
    std::string end = "Regular";
    std::vector<std::string> names;
    try {
        const CadObject active = _activeDocument();
        std::vector<CadObject> documents;
        if (Is2D()) {
            for (const auto& doc : _getReferredModels(active)) documents.push_back(doc);
        }
        if (IsModel()) documents.push_back(active);
        if (_isAssembly(active)) {
            for (const auto& occurrence : _componentStructure()) {
                if (const CadObject doc = referencedDocumentOf(occurrence)) documents.push_back(doc);
            }
        }
        std::vector<CadObject> all = documents;
        for (const auto& doc : documents) {
            for (const auto& base : _getDerivedModel(doc, true)) all.push_back(base);
        }
        for (const auto& doc : all) names.push_back(_getFileNameByDoc(doc));
    } catch (const std::exception& e) {
        LK_ERROR("[GetAllReferenced] : Exception raised. " + errorText(e));
        end = " with Exception";
    }
    LK_DEBUG("[GetAllReferenced] : End = " + q(end) + ".");
    Value out = Value::array();
    for (const auto& name : names) {
        if (std::find(out.begin(), out.end(), Value(name)) == out.end()) out.push_back(name);
    }
    return out;
}

// ---- derived and parameter-linked parts -----------------------------------------------------------

Value& InventorIntegration::readAllStructureGetDerivedModels(const CadObject& document, Value& children) {
    if (!_isPart(document)) return children;
    for (const auto& base : _getDerivedModel(document, true)) {
        const Value tuple = GetProperties2(Any(base), false, false, "RfTree", false, true);
        children.push_back(Value::array({tuple, Value::array()}));
    }
    return children;
}

namespace {

// One level of the parameter-part walk; `walking` holds the files from the first document
// down to `modelDoc`.
struct ParameterWalk {
    InventorIntegration& self;
    Value& children;
    DescentPath walking;

    Value level(const CadObject& modelDoc) {
        Value found = Value::array();
        const CadObject descriptors = object(modelDoc, "ReferencedFileDescriptors");
        const long long count = number(descriptors, "Count");
        const std::string own = self._getFileNameByDoc(modelDoc);
        LK_DEBUG("Check parameter part for " + q(own));
        const auto step = walking.enter(own);
        std::vector<std::string> known;
        for (const auto& node : children) {
            const std::string path = nodePath(node);
            if (std::find(known.begin(), known.end(), path) == known.end()) known.push_back(path);
        }
        for (long long index = 1; index <= count; ++index) {
            const std::string path = text(invoke(descriptors, "Item", {Variant(index)}).toDispatch(), "FullFileName");
            if (!fileExists(path)) {
                LK_WARNING("Parameter Part not found " + q(path));
                continue;
            }
            if (std::find(known.begin(), known.end(), path) != known.end()) continue;
            // A part that references, through its parameters, one being walked is not walked
            // again: the walk went round the cycle until the stack overflowed (a crash mended).
            if (walking.has(path)) {
                LK_WARNING(cycleWarning(path));
                continue;
            }
            LK_DEBUG("Parameter found " + q(path));
            const auto [doc, opened] = self.GetOpenedFileStatus(path, false);
            Value tuple = self.GetProperties2(Any(doc), false, false, "RfTree", false, true);
            tuple[3] = self.getActiveConfigurationName(Any(doc));
            found.push_back(tuple);
            level(doc);
            if (opened) self.Close(path);
            // Its own parameter parts stand beside it in `children`: the node is a leaf.
            children.push_back(Value::array({tuple, Value::array()}));
        }
        return found;
    }
};

}  // namespace

Value InventorIntegration::getParameterLinkedParts(const CadObject& modelDoc, Value& children) {
    ParameterWalk walk{*this, children, {}};
    return walk.level(modelDoc);
}

// ---- standard parts summed into one row ---------------------------------------------------------

Value* InventorIntegration::readStructureTreeItemsStandardPartsMatchChild(Value& out_children, const std::string& target_path) {
    // Compared exactly: a path differing only in letter case does not match.
    for (auto& node : out_children) {
        if (nodePath(node) == target_path) return &node;
    }
    return nullptr;
}

Value& InventorIntegration::readStructureTreeItemsStandardPartsSummarize(Value& out_children, Value* child_match,
                                                                        const Value& saved_properties,
                                                                        const Value& saved_children_structure,
                                                                        const Value& occurance_document_index) {
    if (child_match) {
        const Value& saved = saved_properties[2];
        Value& matched = (*child_match)[0][2];
        std::optional<std::size_t> position;
        for (std::size_t i = 0; i < saved.size() && !position; ++i) {
            if (saved[i][0] == "RELQTY") position = i;
        }
        // The matched row is expected to keep RELQTY where the new piece has it; where it
        // does not, its own RELQTY pair counts the piece.
        if (position && (*position >= matched.size() || matched[*position][0] != "RELQTY")) {
            position.reset();
            for (std::size_t i = 0; i < matched.size() && !position; ++i) {
                if (matched[i][0] == "RELQTY") position = i;
            }
        }
        if (position) {
            matched[*position] = Value::array({"RELQTY", plusOne(matched[*position][1])});
            return out_children;
        }
        LK_ERROR("Cannot summarize quantity for " + q(occurance_document_index));
    }
    out_children.push_back(Value::array({saved_properties, saved_children_structure}));
    return out_children;
}

// ---- occurrence lists ----------------------------------------------------------------------------

std::vector<CadObject> InventorIntegration::getUniqueOccurence(const CadObject& fromDocument) {
    std::vector<CadObject> out;
    const std::string own = text(fromDocument, "FullFileName");
    for (const auto& occurrence : enumerate(object(object(fromDocument, "ComponentDefinition"), "Occurrences"))) {
        if (text(object(object(occurrence, "Definition"), "Document"), "FullFileName") != own) out.push_back(occurrence);
    }
    return out;
}

std::vector<CadObject> InventorIntegration::_components(const CadObject& partOccurrence) {
    std::string logName = "root";
    try {
        if (partOccurrence) {
            logName = text(partOccurrence, "Name");
            return getUniqueOccurence(object(object(partOccurrence, "Definition"), "Document"));
        }
        const CadObject active = _activeDocument();
        if (_isAssembly(active)) return getUniqueOccurence(active);
        return {};
    } catch (const std::exception& e) {
        LK_ERROR("Occurrences for " + q(logName) + ". ERR: " + errorText(e));
        return {};
    }
}

namespace {

void appendComponentStructure(InventorIntegration& self, const CadObject& partOccurrence, DescentPath& walking,
                              std::vector<CadObject>& out) {
    for (const auto& occurrence : self._components(partOccurrence)) {
        const long long type = number(occurrence, "Type");
        if (std::find(c::componentTypes.begin(), c::componentTypes.end(), type) == c::componentTypes.end()) continue;
        out.push_back(occurrence);
        // An assembly met again below itself is listed, not walked once more.
        const std::string file = text(object(object(occurrence, "Definition"), "Document"), "FullFileName");
        if (walking.has(file)) {
            LK_WARNING(cycleWarning(file));
            continue;
        }
        const auto step = walking.enter(file);
        appendComponentStructure(self, occurrence, walking, out);
    }
}

}  // namespace

std::vector<CadObject> InventorIntegration::_componentStructure(const CadObject& partOccurrence) {
    std::vector<CadObject> out;
    DescentPath walking;
    std::string topFile;
    try {
        topFile = text(partOccurrence ? object(object(partOccurrence, "Definition"), "Document") : _activeDocument(), "FullFileName");
    } catch (const std::exception&) {
        // No top to name: its occurrences answer for themselves (none, logged, when it has none).
    }
    if (topFile.empty()) {
        appendComponentStructure(*this, partOccurrence, walking, out);
    } else {
        const auto top = walking.enter(topFile);
        appendComponentStructure(*this, partOccurrence, walking, out);
    }
    return out;
}

std::vector<CadObject> InventorIntegration::TreeStructure() {
    if (!_isAssembly(object(app(), "ActiveEditDocument"))) return {};
    return _componentStructure();
}

Value InventorIntegration::DataStructure(const CadObject& componentOccurrence) {
    Value map = Value::object();
    std::vector<CadObject> occurrences;
    if (!componentOccurrence) {
        occurrences = _getChildComponent();
    } else if (flag(componentOccurrence, "IsiAssemblyMember")) {
        occurrences = enumerate(object(componentOccurrence, "SubOccurrences"));
    } else {
        return map;
    }
    for (const auto& occurrence : occurrences) {
        if (!occurrence) continue;
        const CadObject descriptor = object(occurrence, "ReferencedDocumentDescriptor");
        if (!descriptor) continue;
        const std::string name = text(descriptor, "FullDocumentName");
        if (map.contains(name)) continue;
        map.update(DataStructure(occurrence));
        map[name] = flag(occurrence, "Excluded");
    }
    return map;
}

InventorIntegration::LevelPair InventorIntegration::_getDocFirstLevel(const CadObject& document) {
    LevelPair pair;
    if (!_isAssembly(document)) return pair;
    pair.occurrences = enumerate(object(object(document, "ComponentDefinition"), "Occurrences"));
    for (const auto& occurrence : pair.occurrences) {
        const bool places = occurrence && object(occurrence, "ReferencedDocumentDescriptor");
        pair.names.push_back(places ? _getPartNameByDef(occurrence) : std::string());
    }
    return pair;
}

InventorIntegration::LevelPair InventorIntegration::_getLevelId(const std::string& fileName) {
    const CadObject doc = fileName.empty() ? object(app(), "ActiveEditDocument") : _checkifopened(fileName);
    if (!doc) return {};
    return _getDocFirstLevel(doc);
}

std::vector<CadObject> InventorIntegration::_getChildComponent(const CadObject& document) {
    const CadObject active = _activeDocument();
    const CadObject doc = document ? document : active;
    if (!_isModel(active) || !_isAssembly(doc)) return {};
    return _getDocFirstLevel(doc).occurrences;
}

std::string InventorIntegration::_getPartNameByDef(const CadObject& occurrence) { return text(occurrence, "Name"); }

}  // namespace kestro_cad_inventor
