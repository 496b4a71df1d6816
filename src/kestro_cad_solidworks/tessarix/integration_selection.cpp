// Working on the FeatureManager tree of the active document through SolidWorks' selection:
// components chosen by their component reference (marked, deleted, replaced), folders found by
// name and their members selected and replaced.
#include <cctype>

#include "common/pycompat.h"
#include "kestro_cad_solidworks/tessarix/method_timing.h"
#include "kestro_cad_solidworks/tessarix/solidworks_integration.h"
#include "kestro_cad_solidworks/tessarix/sw_access.h"
#include "tessarix/errors.h"

namespace kestro_cad_solidworks {

using namespace access;
using namespace constant;

namespace {

// Trims the six ASCII whitespace characters at both ends. The early return is needed because a
// blank string has no first kept character, and npos as a start would make substr throw. For "  A1
// " first is 2 and the last kept index is 3, so the length is 3 - 2 + 1 = 2 and "A1" comes back.
std::string stripped(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

void clearSelection(const CadObject& doc) { get(doc, "ClearSelection2", {Variant(true)}); }

}  // namespace

// Adds to the selection each direct child of the active configuration's root component whose
// reference equals the given one, both trimmed; components deeper in sub-assemblies are not looked
// at. The folder name plays no part in the choice. True is returned even when no child matched, so
// callers must judge by the selection itself.
bool SolidWorksIntegration::selectComponentByNameFolder(const std::string& /*parentFolderName*/, const std::string& componentReference) {
    SW_TIMED("selectComponentByNameFolder");
    if (componentReference.empty()) throw tessarix::NotImplementedError("selectComponentByNameFolder option not implemented");
    const CadObject doc = _activeDocument();
    // The loop below appends, so anything selected earlier would stay in the set that mark_tag
    // renames or removeOccourance deletes.
    clearSelection(doc);
    const CadObject selectData = object(object(doc, "SelectionManager"), "CreateSelectData");
    const CadObject root = object(object(object(doc, "ConfigurationManager"), "ActiveConfiguration"), "GetRootComponent3", {Variant(true)});
    const std::string wanted = stripped(componentReference);
    for (const CadObject& child : objects(get(root, "GetChildren"))) {
        // The first true means append: several instances may share one reference and all must end
        // up selected together.
        if (stripped(text(child, "ComponentReference")) == wanted) get(child, "Select4", {Variant(true), Variant(selectData), Variant(false)});
    }
    return true;
}

// Prefixes the reference of the components that selectComponentByNameFolder picked. With the tag
// "A12" they become "API-A12", so a second call with "A12" no longer matches them.
void SolidWorksIntegration::mark_tag(const std::string& componentName, const std::string& componentTag) {
    SW_TIMED("mark_tag");
    selectComponentByNameFolder(componentName, componentTag);
    const CadObject doc = _activeDocument();
    const CadObject selection = object(doc, "SelectionManager");
    const long long count = get(selection, "GetSelectedObjectCount2", {Variant(0)}).toInt();
    // SolidWorks counts selected objects from 1, so the loop runs up to and including count.
    for (long long index = 1; index <= count; ++index) {
        const CadObject component = object(selection, "GetSelectedObjectsComponent4", {Variant(index), Variant(0)});
        if (!component) continue;
        component->put("ComponentReference", Variant("API-" + text(component, "ComponentReference")));
    }
    clearSelection(doc);
}

// Walks the feature list from its first feature and returns the first folder of that name, or
// nullptr when there is none; getReplaceComp turns that null into an error.
CadObject SolidWorksIntegration::getFolder(const std::string& folderName) {
    SW_TIMED("getFolder");
    const CadObject doc = _activeDocument();
    CadObject feature = object(doc, "FirstFeature");
    while (feature) {
        const std::string name = text(feature, "Name");
        // SolidWorks lists a folder twice, as an opening feature and as a closing one whose name
        // contains EndTag. Only the opening one is wanted.
        if (text(feature, "GetTypeName2") == "FtrFolder" && name.find("EndTag") == std::string::npos) {
            const CadObject folder = object(feature, "GetSpecificFeature2");
            if (text(folder, "Name") == folderName) return folder;
        }
        feature = object(feature, "GetNextFeature");
    }
    return nullptr;
}

// Leaves exactly one member selected, the first whose Description equals objName in full, case
// included. It returns only on success; both a missing member and a refused selection throw, so
// the caller need not check.
void SolidWorksIntegration::selectChildrenElement(const CadObject& objParent, const std::string& objName) {
    SW_TIMED("selectChildrenElement");
    // An empty name never selects anything: the caller acts on the selection next and must
    // not act on whatever was selected before.
    if (!objName.empty()) {
        const CadObject doc = _activeDocument();
        for (const CadObject& member : objects(get(objParent, "GetFeatures"))) {
            // Cleared before the comparison, so that when no member matches, the last one looked
            // at is not followed by a leftover selection.
            clearSelection(doc);
            if (text(member, "Description") != objName) continue;
            if (get(member, "Select2", {Variant(false), Variant(0)}).toBool()) return;
            throw tessarix::CadError("Unable to select item " + objName);
        }
    }
    throw tessarix::CadError("No child item found");
}

// Matches by substring of name2, unlike selectChildrenElement: "Bolt" finds "Bolt-1" and "Bolt-2",
// and an empty objName matches every member that can be selected. With first set, the result holds
// at most one element. The user's selection is lost, and the last member tried may remain
// selected.
std::vector<CadObject> SolidWorksIntegration::getChildElements(const CadObject& objParent, const std::string& objName, bool first) {
    SW_TIMED("getChildElements");
    std::vector<CadObject> out;
    const CadObject doc = _activeDocument();
    for (const CadObject& member : objects(get(objParent, "GetFeatures"))) {
        clearSelection(doc);
        if (!get(member, "Select2", {Variant(false), Variant(0)}).toBool()) continue;
        // Selecting the member is how its selected object is obtained. It is the sole selection,
        // hence index 1, and -1 accepts any selection mark.
        const CadObject selected = object(object(doc, "SelectionManager"), "GetSelectedObject6", {Variant(1), Variant(-1)});
        if (text(selected, "name2").find(objName) == std::string::npos) continue;
        if (first) return {selected};
        out.push_back(selected);
    }
    return out;
}

void SolidWorksIntegration::removeOccourance(const std::string& componentName, const std::string& componentTag) {
    SW_TIMED("removeOccourance");
    selectComponentByNameFolder(componentName, componentTag);
    // The two options are separate bits, so adding them combines them.
    const int options = swDeleteSelectionOptions_e::swDelete_Absorbed + swDeleteSelectionOptions_e::swDelete_Children;
    if (!get(object(_activeDocument(), "Extension"), "DeleteSelection2", {Variant(options)}).toBool())
        throw tessarix::CadError("Unable to delete the item " + componentName + " with tag " + componentTag);
}

bool SolidWorksIntegration::getReplaceCompByRef(const Value& componentReference, const std::string& filePathToReplace,
                                                const std::string& configuration) {
    SW_TIMED("getReplaceCompByRef");
    // Without a reference there is nothing to look for, which counts as success and leaves the
    // document untouched.
    if (!common::pycompat::truthy(componentReference)) return true;
    const std::string reference = componentReference.is_string() ? componentReference.get<std::string>() : common::pycompat::str(componentReference);
    const CadObject doc = _activeDocument();
    const CadObject selectData = object(object(doc, "SelectionManager"), "CreateSelectData");
    const CadObject root = object(object(object(doc, "ConfigurationManager"), "ActiveConfiguration"), "GetRootComponent3", {Variant(true)});
    const std::string wanted = stripped(reference);
    // Compares file names without folder or ASCII case, so "Bolt.sldprt" and "BOLT.SLDPRT" in
    // different folders count as the same file.
    const auto upperBase = [](const std::string& path) {
        std::string base = baseName(path);
        for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return base;
    };
    for (const CadObject& child : objects(get(root, "GetChildren"))) {
        // Read before the replacement and kept untrimmed, because the prefixed reference written
        // afterwards is built from it.
        const std::string own = text(child, "ComponentReference");
        if (stripped(own) != wanted) continue;
        get(child, "Select4", {Variant(false), Variant(selectData), Variant(false)});
        // A child already on that file name is neither replaced nor prefixed.
        if (upperBase(text(child, "GetPathName")) == upperBase(filePathToReplace)) continue;
        // A failure stops the loop, while children replaced before it stay replaced.
        if (!replaceSelected(doc, filePathToReplace, configuration))
            throw tessarix::CadError("Unable to replace reference " + reference + "  -> with " + filePathToReplace);
        child->put("ComponentReference", Variant("API-" + own));
    }
    return true;
}

// Here componentTag is the folder's name and componentName the Description of a member in it. Only
// that one member is replaced, and its reference is not prefixed.
bool SolidWorksIntegration::getReplaceComp(const std::string& componentName, const std::string& componentTag,
                                           const std::string& filePathToReplace, const std::string& configuration) {
    SW_TIMED("getReplaceComp");
    const CadObject folder = getFolder(componentTag);
    if (!folder)
        throw tessarix::CadError("Folder " + componentTag + " not found in " + text(_activeDocument(), "GetTitle") +
                                 ": unable to replace component " + componentName + " with " + filePathToReplace);
    // Must come before replaceSelected, which works on whatever is selected.
    selectChildrenElement(folder, componentName);
    if (replaceSelected(_activeDocument(), filePathToReplace, configuration)) return true;
    throw tessarix::CadError("Unable to replace " + componentTag + " " + componentName + " -> with " + filePathToReplace);
}

// Replaces the selected components by a file: only the selected instances, the configuration
// matched by name, mates re-attached.
bool SolidWorksIntegration::replaceSelected(const CadObject& doc, const std::string& filePath, const std::string& configuration) {
    // A refusal comes back as false, and both callers turn it into a CadError that names the file.
    return get(doc, "ReplaceComponents2",
               {Variant(filePath), Variant(configuration), Variant(false),
                Variant(swReplaceComponentsConfiguration_MatchName), Variant(true)})
        .toBool();
}

}  // namespace kestro_cad_solidworks
