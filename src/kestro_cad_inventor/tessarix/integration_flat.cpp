// The flat structure reads: one row per document (its properties, then its file path, BOM and
// reference flags, kind and preview) with the rows of the documents below it.
#include <set>

#include "common/logging.h"
#include "kestro_cad_inventor/tessarix/com_access.h"
#include "kestro_cad_inventor/tessarix/inventor_integration.h"
#include "tessarix/utils.h"

namespace kestro_cad_inventor {

using namespace access;

namespace {

Value tripleOf(const std::string& name, const Value& value) { return Value::array({name, value, ""}); }

Value dictionaryTriples(const Value& map) {
    Value row = Value::array();
    for (auto it = map.begin(); it != map.end(); ++it) row.push_back(tripleOf(it.key(), it.value()));
    return row;
}

}  // namespace

void InventorIntegration::appendStructureEntries(Value& row, const CadObject& doc, const std::optional<bool>& createBom, bool referred,
                                                 const std::string& kind, bool previewFromCAD) {
    row.push_back(tripleOf("FILE_PATH", text(doc, "FullFileName")));
    if (createBom) row.push_back(tripleOf("CREATE_BOM", *createBom));
    row.push_back(tripleOf("REFERRED", referred));
    row.push_back(tripleOf("DOC_TYPE", kind));
    if (previewFromCAD && isFileWritable(doc)) {
        const Value preview = SavePreview(Value(), doc);
        row.push_back(tripleOf("PREVIEW_PATH", preview.is_string() ? preview : Value("")));
    }
}

Value InventorIntegration::readAllStructure(bool previewFromCAD, bool onlyFirstLevel, bool rawInBom) {
    tessarix::utils::printAndLog("[readAllStructure] Read structure with preview flag: " + std::string(previewFromCAD ? "True" : "False"),
                                 "debug");
    if (Is2D()) return read2dStructure(nullptr, previewFromCAD);
    if (isAssembly()) return readAssemblyStructure(nullptr, previewFromCAD, onlyFirstLevel);
    return readPartStructure(nullptr, previewFromCAD, rawInBom);
}

// The drawing asked for is the one described: its own properties and its own models. Taking
// the active drawing's, as an older read did, gave a drawing passed in the properties and models
// of whichever drawing the user had in front, under the passed drawing's file path.
Value InventorIntegration::read2dStructure(const CadObject& given, bool previewFromCAD) {
    const CadObject drawing = given ? given : _activeDocument();
    Value row = GetProperties(Any(drawing), false, true);
    appendStructureEntries(row, drawing, std::nullopt, false, "2D", previewFromCAD);
    Value children = Value::array();
    for (const auto& model : modelFilesOfLayout(drawing)) {
        const std::string name = model.get<std::string>();
        const CadObject doc = GetOpenedFile(name);
        if (!doc) throw tessarix::CadError("The model " + q(name) + " of the drawing is not open");
        Value modelRow = dictionaryTriples(GetProperties(Any(doc)));
        appendStructureEntries(modelRow, doc, false, true, _getDocType(doc), previewFromCAD);
        children.push_back(Value::array({std::move(modelRow), Value::array()}));
    }
    return Value::array({std::move(row), std::move(children)});
}

Value InventorIntegration::readAssemblyStructure(const CadObject& given, bool previewFromCAD, bool onlyFirstLevel) {
    std::map<std::string, Value> flatStorage;
    DescentPath descent;
    std::function<Value(const CadObject&)> level = [&](const CadObject& doc) -> Value {
        const std::string name = text(doc, "FullFileName");
        const auto step = descent.enter(name);
        Value node;
        if (auto stored = flatStorage.find(name); stored != flatStorage.end()) {
            node = stored->second;
        } else {
            Value row = dictionaryTriples(GetProperties(Any(doc)));
            appendStructureEntries(row, doc, true, false, _getDocType(doc), previewFromCAD);
            Value children = Value::array();
            if (!onlyFirstLevel && isFileWritable(doc)) {
                if (_isPart(doc)) {
                    DescentPath walking;
                    const auto top = walking.enter(name);
                    children = recursiveRawComponents(doc, previewFromCAD, false, walking);
                } else {
                    // Every occurrence gives a child, whatever its state; one whose file is
                    // missing has no definition, and Inventor's error ends the read. A virtual
                    // component's definition belongs to the assembly itself: it is left out.
                    for (const auto& occurrence : enumerate(object(object(doc, "ComponentDefinition"), "Occurrences"))) {
                        const CadObject child = object(object(occurrence, "Definition"), "Document");
                        const std::string childName = text(child, "FullFileName");
                        if (childName == name) continue;
                        // An assembly that contains itself further down is not read again there:
                        // the walk would otherwise go round the loop until the stack gives out.
                        if (descent.has(childName) && !flatStorage.count(childName)) {
                            LK_WARNING(cycleWarning(childName));
                            continue;
                        }
                        children.push_back(level(child));
                    }
                }
            }
            node = Value::array({std::move(row), std::move(children)});
            flatStorage[name] = node;
        }
        tessarix::utils::printAndLog("[readAssemblyStructure] Stored Prop " + std::to_string(flatStorage.size()) + "    " + q(name), "debug");
        return node;
    };
    return level(given ? given : _activeDocument());
}

Value InventorIntegration::readPartStructure(const CadObject& given, bool previewFromCAD, bool rawInBom) {
    const CadObject doc = given ? given : _activeDocument();
    Value row = GetProperties(Any(doc), false, true);
    appendStructureEntries(row, doc, false, false, _getDocType(doc), previewFromCAD);
    DescentPath walking;
    const auto top = walking.enter(text(doc, "FullFileName"));
    return Value::array({std::move(row), recursiveRawComponents(doc, previewFromCAD, rawInBom, walking)});
}

// A document that references one being walked above it ends the chain there, with a warning:
// followed, the chain would go round until the stack gives out.
Value InventorIntegration::recursiveRawComponents(const CadObject& doc, bool previewFromCAD, bool createBomFlag,
                                                  DescentPath& walking) {
    Value nodes = Value::array();
    for (const auto& referred : _getReferredDocs(doc)) {
        const std::string name = text(referred, "FullFileName");
        Value row = GetProperties(Any(referred), false, true);
        appendStructureEntries(row, referred, createBomFlag, true, _getDocType(referred), previewFromCAD);
        Value children = Value::array();
        if (!walking.has(name)) {
            const auto step = walking.enter(name);
            children = recursiveRawComponents(referred, previewFromCAD, createBomFlag, walking);
        } else {
            LK_WARNING(cycleWarning(name));
        }
        nodes.push_back(Value::array({std::move(row), std::move(children)}));
    }
    return nodes;
}

}  // namespace kestro_cad_inventor
