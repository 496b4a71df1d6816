// SolidWorks' own window and dialogs: the main window's handle, the local time, running one of
// SolidWorks' commands and its file-open dialog; pointing a drawing's views at another model and
// giving the active document a new file name.
#include <algorithm>
#include <cctype>
#include <ctime>

#include "common/logging.h"
#include "kestro_cad_solidworks/tessarix/method_timing.h"
#include "kestro_cad_solidworks/tessarix/solidworks_integration.h"
#include "kestro_cad_solidworks/tessarix/sw_access.h"
#include "kestrova/filesystem/detail/calendar.h"
#include "tessarix/com/dispatch.h"

namespace kestro_cad_solidworks {

using namespace access;
using tessarix::com::VT_BSTR;
using tessarix::com::VT_I4;
using tessarix::com::VT_VARIANT;

long long SolidWorksIntegration::Hwnd() { return get(object(app(), "Frame"), "GetHWnd").toInt(); }

std::string SolidWorksIntegration::_now() {
    return kestrova::filesystem::detail::formatFields(
        kestrova::filesystem::detail::localFields(static_cast<std::int64_t>(std::time(nullptr))), "%d/%m/%Y %H:%M:%S");
}

void SolidWorksIntegration::runCommand(long long integerParam, const std::string& window_name) {
    SW_TIMED("runCommand");
    get(app(), "RunCommand", {Variant::byRef(VT_I4, Variant(integerParam)), Variant::byRef(VT_VARIANT, Variant(window_name))});
}

Value SolidWorksIntegration::openFileByWindow(const std::string& curr_file_name, const std::string& filter_string,
                                              const std::string& window_title) {
    SW_TIMED("openFileByWindow");
    const std::string fileName = baseName(curr_file_name);
    std::string filter = filter_string;
    if (filter.empty()) {
        const auto dot = fileName.rfind('.');
        std::string ext = dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
        for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (ext == "SLDPRT") filter = "part";
        else if (ext == "SLDASM") filter = "assembly";
        else if (ext == "SLDDRW") filter = "drawing";
    }
    std::string kind = filter;
    for (char& c : kind) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const std::vector<std::pair<std::string, std::string>> filters = {
        {"ASSEMBLY", "SOLIDWORKS Files (*.sldasm;)|%s;|Filter name (*.fil)|*.fil|All Files (*.*)|*.*|"},
        {"PART", "SOLIDWORKS Files (*.sldprt;)|%s;|Filter name (*.fil)|*.fil|All Files (*.*)|*.*|"},
        {"DRAWING", "SOLIDWORKS Files (*.slddrw;)|%s;|Filter name (*.fil)|*.fil|All Files (*.*)|*.*|"},
    };
    for (const auto& [name, pattern] : filters) {
        if (kind != name) continue;
        filter = pattern;
        filter.replace(filter.find("%s"), 2, fileName);
        break;
    }
    const Variant answer = get(app(), "GetOpenFileName",
                               {Variant(window_title), Variant(curr_file_name), Variant(filter), Variant::byRef(VT_I4, Variant(0)),
                                Variant::byRef(VT_BSTR, Variant("")), Variant::byRef(VT_BSTR, Variant(""))});
    return answer.isNone() ? Value() : Value(answer.toString());
}

Value SolidWorksIntegration::setActiveLayoutNewModel(const std::string& newRefModel) {
    SW_TIMED("setActiveLayoutNewModel");
    if (!IsLayout()) throw tessarix::CadError("Active model is not a layout");
    const CadObject doc = _activeDocument();
    return get(doc, "ReplaceViewModel", {Variant(newRefModel), get(doc, "GetViews"), Variant()}).toBool();
}

void SolidWorksIntegration::SetCurrentName(const Value& FileName) {
    SW_TIMED("SetCurrentName");
    try {
        app()->put("CommandInProgress", Variant(true));
        const bool saved = _setCurrentName(FileName.is_string() ? FileName.get<std::string>() : std::string());
        LK_DEBUG("SetCurrentName: " + q(FileName) + " new file has " + q(std::string(saved ? "saved or proposed to save." : "not saved")) + ".");
    } catch (const std::exception& e) {
        LK_ERROR(errorText(e));
    }
    try {
        app()->put("CommandInProgress", Variant(false));
    } catch (const std::exception& e) {
        LK_ERROR(errorText(e));
    }
}

bool SolidWorksIntegration::_setCurrentName(const std::string& FileName) {
    SW_TIMED("_setCurrentName");
    if (FileName.empty()) return false;
    const CadObject doc = _activeDocument();
    const Value ext = getFileExtension();
    const auto dot = FileName.rfind('.');
    const auto slash = FileName.find_last_of("/\\");
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? FileName.substr(0, dot) : FileName;
    const std::string name = stem + (ext.is_string() ? ext.get<std::string>() : std::string());
    if (!_getFileNameByDoc(doc).empty()) return get(doc, "SaveAs", {Variant(name)}).toBool();
    return get(doc, "SetTitle2", {Variant(_getNameByFile(baseName(name)))}).toBool();
}

// SolidWorks' save-as writes over a file already at the new name without asking; a name that
// is another file on disk (not the document's own, by the path rule) is refused before the
// document is touched.
Value SolidWorksIntegration::_execSaveAs(const std::string& FileName) {
    SW_TIMED("_execSaveAs");
    const CadObject doc = _activeDocument();
    std::string name = FileName;
    std::replace(name.begin(), name.end(), '\\', '/');
    // The extension's SaveAs writes over a file already at the new name without a word; that
    // file is another document's (or another user's), so the save is refused instead.
    if (!samePath(name, _getFileNameByDoc(doc)) && fileExists(name))
        throw tessarix::CadError("The file " + q(FileName) + " already exists: SolidWorks would save over it. Choose another name.");
    get(doc, "Rebuild", {Variant(constant::swRebuildAll)});
    const Variant errors = Variant::byRef(VT_I4, 0);
    const Variant warnings = Variant::byRef(VT_I4, 0);
    const Variant saved = get(object(doc, "Extension"), "SaveAs",
                              {Variant(name), Variant(constant::swSaveAsCurrentVersion), Variant(constant::swSaveAsOptions_SaveReferenced),
                               Variant::null(), errors, warnings});
    if (!saved.toBool())
        LK_DEBUG("_execSaveAs: File " + q(FileName) + " has error " + std::to_string(errors.deref().toInt()) + " and warn " +
                 std::to_string(warnings.deref().toInt()) + ".");
    return saved.isNone() ? Value() : Value(saved.toBool());
}

}  // namespace kestro_cad_solidworks

namespace kestro_cad_solidworks {

using namespace access;

// Points the root document (the active one, or the drawing at `activeDocPath`) at a new model
// file. The three files are closed first, since SolidWorks replaces references only in files
// that are not open; none is closed while one of them holds changes not saved, which closing
// would lose.
void SolidWorksIntegration::replaceReferenceModel(const std::string& oldModelPath, const std::string& newModelPath,
                                                  const std::string& activeDocPath) {
    SW_TIMED("replaceReferenceModel");
    std::string root;
    if (const CadObject doc = _activeDocument()) root = text(doc, "GetPathName");
    std::string oldModel = oldModelPath;
    if (!activeDocPath.empty()) {
        root = activeDocPath;
        activateDocumentFromPath(activeDocPath);
        const Value models = ModelFromLayout();
        oldModel = models.empty() || !models[0].is_string() ? std::string() : models[0].get<std::string>();
    }
    if (root.empty()) throw tessarix::CadError("Active document missing or activeDocPath is not set");
    const std::vector<std::string> paths = {root, oldModel, newModelPath};
    for (const auto& p : paths) {
        const CadObject doc = p.empty() ? nullptr : _checkifopened(p);
        if (doc && flag(doc, "GetSaveFlag"))
            throw tessarix::CadError("The document " + q(p) + " has changes that are not saved. Save or close it in SolidWorks first.");
    }
    for (const auto& p : paths) {
        try {
            Close(p);
        } catch (const std::exception&) {
            LK_WARNING("Unable to close the document " + p);
        }
    }
    if (!get(app(), "ReplaceReferencedDocument", {Variant(root), Variant(oldModel), Variant(newModelPath)}).toBool())
        throw tessarix::CadError("Unable to perform replace on " + root + " from " + oldModel + " to " + newModelPath);
    Open(root);
}

// The distinct root drawing components of the views of a drawing (the active document when
// none is given), in the order the views list them.
std::vector<CadObject> SolidWorksIntegration::_getComponentObjFromViews(const CadObject& objoc) {
    SW_TIMED("_getComponentObjFromViews");
    std::vector<CadObject> out;
    for (const CadObject& view : _getViewFromModelModel(objoc ? objoc : _activeDocument())) {
        const CadObject root = object(view, "RootDrawingComponent");
        if (std::none_of(out.begin(), out.end(), [&](const CadObject& seen) { return tessarix::com::sameObject(seen, root); }))
            out.push_back(root);
    }
    return out;
}

}  // namespace kestro_cad_solidworks
