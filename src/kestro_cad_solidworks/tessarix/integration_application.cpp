// SolidWorks' own window and dialogs: the main window's handle, the local time, running one of
// SolidWorks' commands and its file-open dialog; pointing a drawing's views at another model and
// giving the active document a new file name.
#include <cctype>
#include <ctime>

#include "common/logging.h"
#include "kestro_cad_solidworks/tessarix/solidworks_integration.h"
#include "kestro_cad_solidworks/tessarix/sw_access.h"
#include "kestrova/filesystem/detail/calendar.h"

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
    get(app(), "RunCommand", {Variant::byRef(VT_I4, Variant(integerParam)), Variant::byRef(VT_VARIANT, Variant(window_name))});
}

Value SolidWorksIntegration::openFileByWindow(const std::string& curr_file_name, const std::string& filter_string,
                                              const std::string& window_title) {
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
    if (!IsLayout()) throw tessarix::CadError("Active model is not a layout");
    const CadObject doc = _activeDocument();
    return get(doc, "ReplaceViewModel", {Variant(newRefModel), get(doc, "GetViews"), Variant()}).toBool();
}

void SolidWorksIntegration::SetCurrentName(const Value& FileName) {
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
    if (FileName.empty()) return false;
    const CadObject doc = _activeDocument();
    const Value ext = _getDocExteFromType(doc);
    const auto dot = FileName.rfind('.');
    const auto slash = FileName.find_last_of("/\\");
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? FileName.substr(0, dot) : FileName;
    const std::string name = stem + (ext.is_string() ? ext.get<std::string>() : std::string());
    if (!_getFileNameByDoc(doc).empty()) return get(doc, "SaveAs", {Variant(name)}).toBool();
    return get(doc, "SetTitle2", {Variant(_getNameByFile(baseName(name)))}).toBool();
}

}  // namespace kestro_cad_solidworks
