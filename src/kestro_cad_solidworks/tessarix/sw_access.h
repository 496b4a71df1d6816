/*
 * Turns calls on SolidWorks objects into plain C++ answers, so that callers handle strings,
 * numbers, flags and object handles instead of raw variants. Member calls pass through get, which
 * checks the object and throws CadError when there is none; the typed helpers and the sldworks
 * wrappers then convert its answer. The one exception is the property write in sldworks::Visible,
 * which goes to the object directly and makes the same check itself. An object answer may be null
 * without an error, and that null only throws once it is used for the next call. Path comparison
 * and file names are handed to the shared kestrova path functions.
 */
#pragma once
// Short forms of the late-bound calls the SolidWorks integration makes, and the path rule it
// compares files by.
#include <filesystem>
#include <string>
#include <vector>

#include "common/pycompat.h"
#include "common/value.h"
#include "kestrova/filesystem/paths.h"
#include "tessarix/com/dispatch.h"
#include "tessarix/errors.h"
#include "tessarix/operation.h"

namespace kestro_cad_solidworks::access {

using tessarix::CadObject;
using tessarix::com::Variant;

// A member read or called as late binding does; an error naming the member for no object.
inline Variant get(const CadObject& obj, const char* name, const std::vector<Variant>& args = {}) {
    // The message has Python's wording: reading GetTitle of a null object gives "'NoneType' object
    // has no attribute 'GetTitle'".
    if (!obj) throw tessarix::CadError(std::string("'NoneType' object has no attribute '") + name + "'");
    return obj->call(name, args);
}
inline std::string text(const CadObject& obj, const char* name) {
    const Variant v = get(obj, name);
    // A none answer and an empty text both come back as "", so a caller can't tell them apart.
    return v.isNone() ? std::string() : v.toString();
}
// Unlike text and flag, a none answer isn't replaced by a default here; it goes to toInt as it is.
inline long long number(const CadObject& obj, const char* name) { return get(obj, name).toInt(); }
inline bool flag(const CadObject& obj, const char* name) {
    const Variant v = get(obj, name);
    // None counts as false and is tested first, so toBool never sees it.
    return !v.isNone() && v.toBool();
}
inline CadObject object(const CadObject& obj, const char* name, const std::vector<Variant>& args = {}) {
    const Variant v = get(obj, name, args);
    // Any answer that isn't an object, none included, becomes null, so callers test the result
    // before calling through it.
    return v.isObject() ? v.toDispatch() : nullptr;
}
// The texts of an array answer; none for an empty answer.
std::vector<std::string> texts(const Variant& v);
// The objects of an array answer.
std::vector<CadObject> objects(const Variant& v);
// The Python-style quoted form of a value, for use in messages.
inline std::string q(const std::string& textValue) { return common::pycompat::repr(textValue); }
inline std::string q(const common::Value& value) { return common::pycompat::repr(value); }
std::string errorText(const std::exception& error);

// Paths compare by one rule: "/" and "\" alike, letter case ignored.
inline bool samePath(const std::string& a, const std::string& b) {
    // Two empty paths are equal and an empty one never equals a filled one; the shared rule is
    // asked only about two non-empty paths.
    if (a.empty() || b.empty()) return a == b;
    return kestrova::filesystem::paths::samePath(a, b);
}
// A key for looking paths up or grouping them; unlike samePath it has no case of its own for an
// empty path.
inline std::string pathKey(const std::string& path) { return kestrova::filesystem::paths::comparisonKey(path); }
bool fileExists(const std::string& path);

// The last level of a path ("\" or "/" separated).
inline std::string baseName(const std::string& path) { return kestrova::filesystem::paths::baseName(path); }

// The members of SolidWorks' interfaces the integration calls with arguments, typed as a
// generated wrapper gives them (the call itself is late-bound, by the member's name): of the
// application (ISldWorks), an assembly (IAssemblyDoc), a document (IModelDoc2) and a component
// (IComponent2).
namespace sldworks {
inline CadObject GetOpenDocumentByName(const CadObject& app, const std::string& documentName) {
    // Null means no such document is open, which is an answer and not an error.
    return object(app, "GetOpenDocumentByName", {Variant(documentName)});
}
inline CadObject OpenDoc6(const CadObject& app, const std::string& fileName, int type, int options, const std::string& configuration,
                          const Variant& errors, const Variant& warnings) {
    // errors and warnings are SolidWorks' output arguments, so the caller supplies variants fit to
    // receive them and reads them there; the returned object is null when nothing was opened.
    return object(app, "OpenDoc6", {Variant(fileName), Variant(type), Variant(options), Variant(configuration), errors, warnings});
}
// Sets how documents of this type open from now on, for the whole application, so a caller that
// hides them has to switch it back.
inline void DocumentVisible(const CadObject& app, bool visible, int type) { get(app, "DocumentVisible", {Variant(visible), Variant(type)}); }
inline void CloseDoc(const CadObject& app, const std::string& documentName) { get(app, "CloseDoc", {Variant(documentName)}); }
inline std::vector<CadObject> GetDocuments(const CadObject& app) { return objects(get(app, "GetDocuments")); }
inline void SetCurrentWorkingDirectory(const CadObject& app, const std::string& folder) {
    get(app, "SetCurrentWorkingDirectory", {Variant(folder)});
}
inline CadObject ActivateDoc(const CadObject& app, const std::string& name) { return object(app, "ActivateDoc", {Variant(name)}); }
inline CadObject ActivateDoc3(const CadObject& app, const std::string& name, bool useUserPreferences, int option, const Variant& errors) {
    // errors is an output argument supplied by the caller, as in OpenDoc6.
    return object(app, "ActivateDoc3", {Variant(name), Variant(useUserPreferences), Variant(option), errors});
}
inline bool AddMenu(const CadObject& app, int docType, const std::string& menu, int position) {
    return get(app, "AddMenu", {Variant(docType), Variant(menu), Variant(position)}).toBool();
}
inline void AddMenuItem4(const CadObject& app, int docType, long long cookie, const std::string& menuItem, int position,
                         const std::string& callback, const std::string& enableMethod, const std::string& hint, const std::string& bitmap) {
    get(app, "AddMenuItem4", {Variant(docType), Variant(cookie), Variant(menuItem), Variant(position), Variant(callback), Variant(enableMethod),
                              Variant(hint), Variant(bitmap)});
}
inline long long AddToolbar4(const CadObject& app, long long cookie, const std::string& title, const std::string& smallBitmap,
                             const std::string& largeBitmap, int dock, int docTemplateType) {
    // The answer is the toolbar's id, which AddToolbarCommand2 needs as toolbarId; the toolbar
    // therefore has to be added before its commands.
    return get(app, "AddToolbar4", {Variant(cookie), Variant(title), Variant(smallBitmap), Variant(largeBitmap), Variant(dock), Variant(docTemplateType)})
        .toInt();
}
inline void AddToolbarCommand2(const CadObject& app, long long cookie, long long toolbarId, int index, const std::string& callback,
                               const std::string& enableMethod, const std::string& toolTip, const std::string& hint) {
    get(app, "AddToolbarCommand2", {Variant(cookie), Variant(toolbarId), Variant(index), Variant(callback), Variant(enableMethod), Variant(toolTip),
                                    Variant(hint)});
}
inline bool AddComponent(const CadObject& assembly, const std::string& compName, double x, double y, double z) {
    // Tells only whether the insertion succeeded; AddComponent5 gives the component itself.
    // Coordinates are in metres, as throughout the SolidWorks API.
    return get(assembly, "AddComponent", {Variant(compName), Variant(x), Variant(y), Variant(z)}).toBool();
}
inline CadObject AddComponent5(const CadObject& assembly, const std::string& compName, int configOption, const std::string& configuration,
                               bool useConfigForPartReferences, const std::string& existingConfiguration, double x, double y, double z) {
    return object(assembly, "AddComponent5", {Variant(compName), Variant(configOption), Variant(configuration), Variant(useConfigForPartReferences),
                                              Variant(existingConfiguration), Variant(x), Variant(y), Variant(z)});
}
// A none answer reads as not loaded.
inline bool IsLoaded(const CadObject& component) { return flag(component, "IsLoaded"); }
inline void Visible(const CadObject& document, bool visible) {
    // A property write uses put and so bypasses get; without this check a null document would be
    // dereferenced.
    if (!document) throw tessarix::CadError("'NoneType' object has no attribute 'Visible'");
    document->put("Visible", Variant(visible));
}
}  // namespace sldworks

}  // namespace kestro_cad_solidworks::access
