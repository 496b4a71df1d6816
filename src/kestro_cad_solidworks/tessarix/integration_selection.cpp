// Working on the FeatureManager tree of the active document through SolidWorks' selection:
// components chosen by their component reference (marked, deleted), folders found by name and
// their members selected.
#include "kestro_cad_solidworks/tessarix/solidworks_integration.h"
#include "kestro_cad_solidworks/tessarix/sw_access.h"
#include "tessarix/errors.h"

namespace kestro_cad_solidworks {

using namespace access;
using namespace constant;

namespace {

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

void clearSelection(const CadObject& doc) { get(doc, "ClearSelection2", {Variant(true)}); }

}  // namespace

bool SolidWorksIntegration::selectComponentByNameFolder(const std::string& /*parentFolderName*/, const std::string& componentReference) {
    if (componentReference.empty()) throw tessarix::NotImplementedError("selectComponentByNameFolder option not implemented");
    const CadObject doc = _activeDocument();
    clearSelection(doc);
    const CadObject selectData = object(object(doc, "SelectionManager"), "CreateSelectData");
    const CadObject root = object(object(object(doc, "ConfigurationManager"), "ActiveConfiguration"), "GetRootComponent3", {Variant(true)});
    const std::string wanted = trimmed(componentReference);
    for (const CadObject& child : objects(get(root, "GetChildren"))) {
        if (trimmed(text(child, "ComponentReference")) == wanted) get(child, "Select4", {Variant(true), Variant(selectData), Variant(false)});
    }
    return true;
}

void SolidWorksIntegration::mark_tag(const std::string& componentName, const std::string& componentTag) {
    selectComponentByNameFolder(componentName, componentTag);
    const CadObject doc = _activeDocument();
    const CadObject selection = object(doc, "SelectionManager");
    const long long count = get(selection, "GetSelectedObjectCount2", {Variant(0)}).toInt();
    for (long long index = 1; index <= count; ++index) {
        const CadObject component = object(selection, "GetSelectedObjectsComponent4", {Variant(index), Variant(0)});
        if (!component) continue;
        component->put("ComponentReference", Variant("API-" + text(component, "ComponentReference")));
    }
    clearSelection(doc);
}

CadObject SolidWorksIntegration::getFolder(const std::string& folderName) {
    const CadObject doc = _activeDocument();
    CadObject feature = object(doc, "FirstFeature");
    while (feature) {
        const std::string name = text(feature, "Name");
        if (text(feature, "GetTypeName2") == "FtrFolder" && name.find("EndTag") == std::string::npos) {
            const CadObject folder = object(feature, "GetSpecificFeature2");
            if (folder && text(folder, "Name") == folderName) return folder;
        }
        feature = object(feature, "GetNextFeature");
    }
    return nullptr;
}

void SolidWorksIntegration::selectChildrenElement(const CadObject& objParent, const std::string& objName) {
    // An empty name never selects anything: the caller acts on the selection next and must
    // not act on whatever was selected before.
    if (!objName.empty()) {
        const CadObject doc = _activeDocument();
        for (const CadObject& member : objects(get(objParent, "GetFeatures"))) {
            clearSelection(doc);
            if (text(member, "Description") != objName) continue;
            if (get(member, "Select2", {Variant(false), Variant(0)}).toBool()) return;
            throw tessarix::CadError("Unable to select item " + objName);
        }
    }
    throw tessarix::CadError("No child item found");
}

std::vector<CadObject> SolidWorksIntegration::getChildElements(const CadObject& objParent, const std::string& objName, bool first) {
    std::vector<CadObject> out;
    const CadObject doc = _activeDocument();
    for (const CadObject& member : objects(get(objParent, "GetFeatures"))) {
        clearSelection(doc);
        if (!get(member, "Select2", {Variant(false), Variant(0)}).toBool()) continue;
        const CadObject selected = object(object(doc, "SelectionManager"), "GetSelectedObject6", {Variant(1), Variant(-1)});
        if (!selected) continue;
        if (text(selected, "name2").find(objName) == std::string::npos) continue;
        if (first) return {selected};
        out.push_back(selected);
    }
    return out;
}

void SolidWorksIntegration::removeOccourance(const std::string& componentName, const std::string& componentTag) {
    selectComponentByNameFolder(componentName, componentTag);
    const int options = swDeleteSelectionOptions_e::swDelete_Absorbed + swDeleteSelectionOptions_e::swDelete_Children;
    if (!get(object(_activeDocument(), "Extension"), "DeleteSelection2", {Variant(options)}).toBool())
        throw tessarix::CadError("Unable to delete the item " + componentName + " with tag " + componentTag);
}

}  // namespace kestro_cad_solidworks
