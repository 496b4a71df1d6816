// Previews, PDF printouts, equations and macros.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "common/logging.h"
#include "kestro_cad_solidworks/tessarix/method_timing.h"
#include "kestro_cad_solidworks/tessarix/solidworks_integration.h"
#include "kestro_cad_solidworks/tessarix/sw_access.h"
#include "kestrova/filesystem/constants.h"
#include "kestrova/filesystem/platform_folders.h"
#include "kestrova/filesystem/traced_error.h"
#include "tessarix/cad_utils.h"
#include "tessarix/com/variant_value.h"
#include "tessarix/utils.h"

namespace kestro_cad_solidworks {

using namespace access;
using namespace constant;
namespace fs = std::filesystem;

namespace {

// Literal values of the printer settings: numbers, True, False, None, quoted texts.
std::optional<Value> literal(const Value& v) {
    if (!v.is_string()) return v;
    const std::string t = v.get<std::string>();
    if (t == "True") return Value(true);
    if (t == "False") return Value(false);
    if (t == "None") return Value();
    if (t.size() >= 2 && (t.front() == '"' || t.front() == '\'') && t.back() == t.front()) return Value(t.substr(1, t.size() - 2));
    try {
        std::size_t used = 0;
        const long long n = std::stoll(t, &used);
        if (used == t.size()) return Value(n);
        const double d = std::stod(t, &used);
        if (used == t.size()) return Value(d);
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

bool plainName(const std::string& key) {
    return !key.empty() && std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

// Applies one entry of the print settings (a method's arguments or a property's value).
void applyEntry(const CadObject& spec, const std::string& key, const Value& value, bool asLiteral) {
    if (!plainName(key)) throw tessarix::ValueError("not a member name");
    const auto convert = [&](const Value& v) {
        if (!asLiteral) return tessarix::com::fromValue(v);
        const auto lit = literal(v);
        if (!lit) throw tessarix::ValueError("not a literal");
        return tessarix::com::fromValue(*lit);
    };
    if (value.is_array()) {
        std::vector<Variant> args;
        for (const auto& a : value) args.push_back(convert(a));
        spec->call(key, args);
    } else {
        spec->put(key, convert(value));
    }
}

std::string equationName(const std::string& equation) {
    std::string left = equation.substr(0, equation.find('='));
    left.erase(std::remove(left.begin(), left.end(), '"'), left.end());
    const auto b = left.find_first_not_of(" \t");
    const auto e = left.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : left.substr(b, e - b + 1);
}

std::string trimmed(const std::string& text) {
    const auto b = text.find_first_not_of(" \t");
    const auto e = text.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
}

// The most equations a document's equations are read or written over; a count past it is a
// broken answer, refused at once rather than walked item by item.
constexpr long long kMaxEquations = 100000;

long long equationCount(const CadObject& manager) {
    const long long count = get(manager, "GetCount").toInt();
    if (count < 0 || count > kMaxEquations)
        throw tessarix::CadError("SolidWorks answered " + std::to_string(count) + " equations for the document; no more than " +
                                 std::to_string(kMaxEquations) + " are read");
    return count;
}

// Equation `index` of `count`; an error saying so where SolidWorks has none, which ends the walk.
std::string equationAt(const CadObject& manager, long long index, long long count) {
    const std::string where = "SolidWorks counted " + std::to_string(count) + " equations but gives no equation " + std::to_string(index + 1);
    Variant equation;
    try {
        equation = get(manager, "Equation", {Variant(index)});
    } catch (const std::exception& e) {
        throw tessarix::CadError(where + ": " + e.what());
    }
    if (equation.isNone()) throw tessarix::CadError(where);
    return equation.toString();
}

// Removes an earlier PDF of the active document and saves or prints the document as PDF at its
// place; answers that place.
std::string printActive(SolidWorksIntegration& sw) {
    const CadObject doc = sw._activeDocument();
    const std::string pdf = sw.getPdfFileName(doc);
    if (fileExists(pdf)) {
        try {
            fs::remove(pdf);
        } catch (const fs::filesystem_error& e) {
            throw tessarix::CadError("\nCAD is trying to generate PDF, file already exists and the procedure is unable to remove it.\n\n" + q(pdf) +
                                     "\n\nMaybe the file is in use by another process. Please close the file and save again.\n\nSaving "
                                     "procedure will be stopped now.\n\nError " +
                                     kestrova::filesystem::exceptionRepr(e));
        }
    }
    LK_INFO("Going to print PDF");
    bool usePrinter = false;
    if (sw.printer_settings) {
        if (!sw.printer_settings->is_object()) throw tessarix::TypeError("printer_settings must be a map");
        usePrinter = sw.printer_settings->value("printout_use_printer", false);
        LK_INFO("Found key printer_settings with flag " + q(Value(usePrinter)));
    }
    if (!usePrinter) {
        get(doc, "SaveAsSilent", {Variant(pdf), Variant(1)});
        return pdf;
    }
    const CadObject spec = object(object(doc, "Extension"), "GetPrintSpecification");
    const Value settings = sw.printer_settings->value("printer_specification", Value::object());
    const std::string printer = sw.printer_settings->value("printer_pdf_name", std::string());
    std::vector<std::pair<std::string, Value>> remembered;
    // The print settings are set back after a refused print too: left as the ERP's settings
    // asked, they would be taken for the document's own by its next print.
    struct SetBack {
        const CadObject& spec;
        std::vector<std::pair<std::string, Value>>& remembered;
        ~SetBack() {
            for (const auto& [key, value] : remembered) {
                try {
                    applyEntry(spec, key, value, false);
                } catch (const std::exception&) {
                }
            }
        }
    } setBack{spec, remembered};
    for (const auto& [key, value] : settings.items()) {
        try {
            if (!plainName(key)) continue;
            const Variant old = spec->get(key == "AddPrintRange" ? "PrintRange" : key);
            remembered.emplace_back(key, old.isNone() ? Value() : tessarix::com::toValue(old));
            applyEntry(spec, key, value, true);
        } catch (const std::exception&) {
        }
    }
    LK_INFO("Generate file " + q(pdf) + " with printer " + q(printer));
    Value defaults = Value::object();
    for (const auto& [key, value] : remembered) defaults[key] = value;
    LK_INFO("Default Settings: " + q(defaults) + ", settings to setup: " + q(settings));
    get(object(doc, "Extension"), "PrintOut4", {Variant(printer), Variant(pdf), Variant(spec)});
    return pdf;
}

}  // namespace

// ---- preview -----------------------------------------------------------------------------------------

std::string SolidWorksIntegration::SavePreview(const Value& componentDef, const CadObject& docObj) {
    SW_TIMED("SavePreview");
    return tessarix::utils::mesureTime("SolidWorksIntegration.SavePreview", [&]() -> std::string {
        try {
            CadObject doc;
            if (componentDef.is_string()) {
                doc = HQPreview ? _activateOiDocument(componentDef.get<std::string>()) : _checkifopened(componentDef.get<std::string>());
            } else {
                doc = docObj ? docObj : _activeDocument();
            }
            if (!doc) throw tessarix::CadError("no document to picture");
            const std::string path = text(doc, "GetPathName");
            const CadObject found = path.empty() ? nullptr : _checkifopened(path);
            if (!found) throw tessarix::CadError("the document " + q(path) + " is not open under its path");
            _activateOiDocument(path);
            get(found, "ViewZoomToFit2");
            return _writePreview([&](const std::string& base, int width, int height) { return writeImage(found, base, width, height); }, path);
        } catch (const std::exception& e) {
            LK_ERROR("SavePreview : Generic Error " + errorText(e));
            return "";
        }
    });
}

// SolidWorks chooses the image's size itself: the preview writer makes the preview at its own.
std::string SolidWorksIntegration::writeImage(const CadObject& doc, const std::string& base, int /*_width*/, int /*_height*/) {
    SW_TIMED("writeImage");
    const std::string path = text(doc, "GetPathName");
    const std::string png = base + ".png";
    std::error_code ec;
    fs::remove(png, ec);
    get(object(doc, "Extension"), "SaveAs3",
        {Variant(png), Variant(swSaveAsCurrentVersion), Variant(swSaveAsOptions_Copy), Variant(), Variant(),
         Variant::byRef(tessarix::com::VT_I4, 0), Variant::byRef(tessarix::com::VT_I4, 0)});
    if (fileExists(png)) return png;
    LK_DEBUG("Unable to save the preview as png " + q(path) + ".");
    const std::string bmp = base + ".bmp";
    if (get(app(), "GetPreviewBitmapFile", {Variant(path), Variant(_activeConfiguration(doc)), Variant(bmp)}).toBool()) return bmp;
    LK_ERROR("Unable To create GetPreviewBitmapFile from " + q(path) + ".");
    return "";
}

// ---- PDF ---------------------------------------------------------------------------------------------

// The printout's path: the document's name with ".pdf", in a folder of the private temporary
// folder that belongs to that document, so two drawings of one name in two folders never print
// over each other and no other user can prepare the place.
std::string SolidWorksIntegration::getPdfFileName(const CadObject& given) {
    SW_TIMED("getPdfFileName");
    // Without a document the path reads "NOT_FOUND", and so the PDF is NOT_FOUND.pdf.
    const std::string root = _getFileNameByDoc(given ? given : _activeDocument());
    const std::string name = baseName(_getNameByFile(root));
    return (fs::path(tessarix::utils::documentTempFolder("pdf_", root)) / (name + ".pdf")).string();
}

Value SolidWorksIntegration::PrintPDF(const CadObject& docObj) {
    SW_TIMED("PrintPDF");
    return tessarix::utils::mesureTime("SolidWorksIntegration.PrintPDF", [&]() -> Value {
        const CadObject before = ActiveDocument();
        if (docObj) ActivateDocument(docObj);
        const std::string pdf = printActive(*this);
        // No document was active before: there is none to make active again ("NOT_FOUND" would
        // name a file of the working folder).
        if (docObj && before) ActivateDocument(before);
        if (!fileExists(pdf)) {
            LK_DEBUG("PrintPDF : Unable to save the pdf file (" + q(pdf) + ").");
            return false;
        }
        return pdf;
    });
}

Value SolidWorksIntegration::printPDFFromPath(const std::string& filePath) {
    SW_TIMED("printPDFFromPath");
    const auto [doc, opened] = GetOpenedFileStatus(filePath, false);
    if (!doc) {
        LK_WARNING("Cannot generate PDF from document " + q(filePath) + " document not found");
        return false;
    }
    const Value answer = PrintPDF(doc);
    if (opened) Close(filePath);
    return answer;
}

// ---- equations --------------------------------------------------------------------------------------------

Value SolidWorksIntegration::readActiveDocumentParameters() {
    SW_TIMED("readActiveDocumentParameters");
    const CadObject manager = object(_activeDocument(), "GetEquationMgr");
    Value rows = Value::array();
    const long long count = equationCount(manager);
    for (long long i = 0; i < count; ++i) {
        const std::string equation = equationAt(manager, i, count);
        const auto eq = equation.find('=');
        Value row = Value::object();
        row["name"] = equationName(equation);
        row["value"] = tessarix::com::toValue(get(manager, "Value", {Variant(i)}));
        row["expression"] = eq == std::string::npos ? std::string() : trimmed(equation.substr(eq + 1));
        row["is_global"] = get(manager, "GlobalVariable", {Variant(i)}).toBool();
        rows.push_back(row);
    }
    return rows;
}

// Values written into equations by name. A text value is written as a quoted text, so that no
// value can make an equation compute something else; a text that holds a quote, or a value that
// is neither a number nor a text (written bare, it would name another variable), is refused.
void SolidWorksIntegration::setActiveDocumentParameters(const Value& parameters) {
    SW_TIMED("setActiveDocumentParameters");
    Value left = parameters.is_object() ? parameters : Value::object();
    const CadObject doc = _activeDocument();
    const CadObject manager = object(doc, "GetEquationMgr");
    const long long count = equationCount(manager);
    const Variant solveOrder = get(manager, "AutomaticSolveOrder");
    for (long long i = 0; i < count; ++i) {
        const std::string name = equationName(equationAt(manager, i, count));
        if (!left.contains(name)) continue;
        const Value value = left[name];
        left.erase(name);
        std::string written;
        if (value.is_string()) {
            const std::string t = value.get<std::string>();
            if (t.find('"') != std::string::npos) {
                LK_ERROR("Paramter " + name + " not written: a value may not hold a double quote");
                continue;
            }
            written = "\"" + t + "\"";
        } else if (value.is_number_float()) {
            written = common::pycompat::repr(value);
        } else if (value.is_number()) {
            written = value.dump();
        } else {
            LK_ERROR("Paramter " + name + " not written: " + q(value) + " is no number or text");
            continue;
        }
        const std::string equation = "\"" + name + "\" = " + written;
        const long long status =
            get(manager, "SetEquationAndConfigurationOption", {Variant(i), Variant(equation), Variant(swThisConfiguration), Variant::array({})}).toInt();
        if (status < 0) manager->put("Equation", Variant(equation), {Variant(i)});
    }
    manager->put("AutomaticSolveOrder", Variant(true));
    manager->put("AutomaticSolveOrder", solveOrder);
    for (const auto& [name, value] : left.items()) {
        try {
            const CadObject dimension = object(doc, "Parameter", {Variant(name)});
            if (!dimension) {
                LK_WARNING("Paramter " + name + " not found");
                continue;
            }
            LK_DEBUG("Parameter " + name + " Found ");
            dimension->put("Value", tessarix::com::fromValue(value));
            LK_DEBUG("Set with value " + common::pycompat::str(value));
        } catch (const std::exception& e) {
            LK_ERROR("Paramter " + name + " not found with error " + e.what());
        }
    }
    rebuildDocument();
}

// ---- macros ---------------------------------------------------------------------------------------------

std::string SolidWorksIntegration::defaultMacroFolder() {
    return (kestrova::filesystem::PlatformFolders::current()->userConfigDir(tessarix::cadUtils::APPLICATION_NAME,
                                                                             kestrova::filesystem::MAKER_NAME, "1.0") /
            "macros")
        .string();
}

namespace {
// Whether the file lies in the folder or below it, the file's path taken with its links and
// ".." resolved and each folder above it compared with `folder` by the file system itself: a
// name in another letter case is the same folder only where the file system says so.
bool inFolder(const fs::path& file, const std::string& folder) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return false;
    for (fs::path above = file.parent_path(); !above.empty(); above = above.parent_path()) {
        if (fs::equivalent(above, folder, ec)) return true;
        if (above == above.root_path()) break;
    }
    return false;
}

// A resolved path as a program is given one: on Windows without the "\\?\" prefix the system's
// resolution may put before a drive or a share.
std::string plainPathText(const fs::path& resolved) {
    std::string text = resolved.string();
#ifdef _WIN32
    if (text.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + text.substr(8);
    if (text.rfind("\\\\?\\", 0) == 0 && text.size() > 6 && text[5] == ':') return text.substr(4);
#endif
    return text;
}

// The text of the error a macro run's code raises. The texts are the names the constant
// swRunMacroError_e gives the codes, SolidWorks' own names, but for code 27: the texts are
// callMacro's own table, where 27 reads "swRunMacroError_CantSave," with its comma, while the
// constant keeps the member's name without it. A code outside the table raises "Unknow vba error".
std::string macroErrorText(long long code) {
    if (code == 27) return "swRunMacroError_CantSave,";
    const auto& names = swRunMacroError_e();
    const auto it = names.find(static_cast<int>(code));
    return it == names.end() ? std::string("Unknow vba error") : it->second;
}
}  // namespace

// Runs a macro from an allowed folder: those the company's configuration lists (macroFolders),
// else the default folder. A path from anywhere else, the ERP included, is refused before
// SolidWorks is asked anything.
Value SolidWorksIntegration::callMacro(const std::string& macroPath, const std::string& moduleName, const std::string& procedureName) {
    SW_TIMED("callMacro");
    const std::vector<std::string> folders = macroFolders ? *macroFolders : std::vector<std::string>{defaultMacroFolder()};
    std::error_code ec;
    const fs::path macro = macroPath.empty() ? fs::path() : fs::canonical(macroPath, ec);
    const bool allowed = !macro.empty() && !ec && fs::is_regular_file(macro, ec) &&
                         std::any_of(folders.begin(), folders.end(), [&](const std::string& folder) { return inFolder(macro, folder); });
    if (!allowed) {
        std::string list;
        for (const auto& folder : folders) list += (list.empty() ? "" : ", ") + q(folder);
        throw tessarix::CadError("The macro " + q(macroPath) + " is not in a folder allowed for macros (" + list + ")");
    }
    // SolidWorks is handed the file that was checked, not the path as given: a link or a ".."
    // in it could lead elsewhere by the time SolidWorks opens it.
    const std::string checked = plainPathText(macro);
    const int version = _getVersion();
    if (version >= 17) {
        const Variant error = Variant::byRef(tessarix::com::VT_I4, 0);
        const bool ran = get(app(), "RunMacro2", {Variant(checked), Variant(moduleName), Variant(procedureName), Variant(swRunMacroDefault), error})
                             .toBool();
        const long long code = error.deref().toInt();
        if (ran && code != 0) throw tessarix::CadError(macroErrorText(code));
        return ran;
    }
    if (version >= 11) return get(app(), "RunMacro", {Variant(checked), Variant(moduleName), Variant(procedureName)}).toBool();
    throw tessarix::CadError("This Function is not supported on Solidworks < 11.0");
}

}  // namespace kestro_cad_solidworks
