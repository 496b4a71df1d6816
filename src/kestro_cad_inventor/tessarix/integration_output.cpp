// Files made from documents: preview images, PDF printouts and sheet-metal flat patterns.
#include <filesystem>
#include <system_error>

#include "common/logging.h"
#include "kestro_cad_inventor/tessarix/com_access.h"
#include "kestro_cad_inventor/tessarix/dxfbends.h"
#include "kestro_cad_inventor/tessarix/inventor_integration.h"
#include "kestrova/filesystem/traced_error.h"
#include "tessarix/utils.h"

namespace kestro_cad_inventor {

using namespace access;
namespace c = constant;
namespace fs = std::filesystem;

// Gives back three kinds of answer: null when the named document is not open, the empty text when
// anything throws, otherwise what _writePreview returns. No standard exception leaves it, so one
// document that cannot be drawn does not end a structure read; appendStructureEntries turns the
// null into an empty PREVIEW_PATH. A componentDef that is not null wins over docObj, which is then
// not looked at.
Value InventorIntegration::SavePreview(const Value& componentDef, const CadObject& docObj) {
    try {
        CadObject doc;
        if (!componentDef.is_null()) {
            doc = _checkifopened(componentDef.is_string() ? componentDef.get<std::string>() : componentDef.dump());
            if (!doc) {
                LK_ERROR("SavePreview : Document (" + q(componentDef) + ") cannot be activated.");
                return Value();
            }
        } else {
            doc = docObj ? docObj : _activeDocument();
        }
        // Stays null for a document open without a window; the writer below chooses its format by
        // that.
        CadObject view;
        const auto views = items(object(doc, "Views"));
        if (!views.empty()) {
            view = views.front();
            // Fitted first, so that the bitmap shows the whole model and not the part the user had
            // zoomed in on. This moves the user's own view.
            invoke(view, "Fit", {Variant(true)});
        }
        // The writer is handed a path without extension and answers with the file it made, since
        // only it knows which of the two formats was used.
        return _writePreview(
            [&](const std::string& base, int width, int height) {
                if (view) {
                    invoke(view, "SaveAsBitmap", {Variant(base + ".png"), Variant(width), Variant(height)});
                    return base + ".png";
                }
                // The second argument asks for a copy: without it the open document itself would
                // take on the bitmap's name.
                invoke(doc, "SaveAs", {Variant(base + ".bmp"), Variant(true)});
                return base + ".bmp";
            },
            _getFileNameByDoc(doc));
    } catch (const std::exception& e) {
        LK_ERROR("SavePreview : Generic Error " + errorText(e) + ".");
        return "";
    }
}


std::string InventorIntegration::getPdfFileName() {
    const std::string root = RootFileName();
    std::string name = fs::path(root).filename().string();
    std::string replaced;
    // The extension's dot is replaced as well, so "Plate.v2.idw" gives "Plate__v2__idw.pdf", and
    // Plate.idw and Plate.dwg in one folder do not share a PDF.
    for (char ch : name) replaced += ch == '.' ? std::string("__") : std::string(1, ch);
    // A folder of the document's own in the private temporary folder: drawings of one name in
    // two folders print beside each other, and no other user can prepare the place.
    return (fs::path(tessarix::utils::documentTempFolder("pdf_", root)) / (replaced + ".pdf")).string();
}

// Answers the PDF's path, or false when the document could not be activated or no file appeared; a
// caller has to tell the two types apart. An old PDF that cannot be removed and errors of the
// translator are thrown instead.
Value InventorIntegration::PrintPDF(const CadObject& docObj) {
    const CadObject before = _activeDocument();
    if (docObj) {
        // The PDF is made of the document asked for, or not at all: printing whatever Inventor
        // left active instead would send another drawing's PDF to the ERP under this one.
        const CadObject activated = ActivateDocument(docObj);
        // A returned object is not enough: the path of the document now active is compared with
        // the one asked for.
        if (!activated || !samePath(text(_activeDocument(), "FullFileName"), text(docObj, "FullFileName"))) {
            LK_ERROR("PrintPDF : cannot activate " + q(text(docObj, "FullFileName")) + ", no PDF made");
            if (before) ActivateDocument(before);
            return false;
        }
    }
    const CadObject printed = docObj ? docObj : _activeDocument();
    // Asked for after the activation, because getPdfFileName takes no document and goes by
    // RootFileName().
    const std::string pdf = getPdfFileName();
    // With the old PDF gone, a file found after the export can only come from this print; a
    // leftover would pass the check below as a success.
    if (fileExists(pdf)) {
        std::error_code ec;
        fs::remove(pdf, ec);
        if (ec) {
            throw tessarix::CadError(
                "\nCAD is trying to generate PDF, file already exists and the procedure is unable to remove it.\n\n" + q(pdf) +
                "\n\nMaybe the file is in use by another process. Please close the file and save again.\n\nSaving procedure "
                "will be stopped now.\n\nError " +
                kestrova::filesystem::exceptionRepr(std::system_error(ec)));
        }
    }
    const CadObject addIn = castObj(invoke(object(app(), "ApplicationAddIns"), "ItemById", {Variant(PDF_TRANSLATOR)}).toDispatch(),
                                    "TranslatorAddIn");
    const CadObject transient = object(app(), "TransientObjects");
    const CadObject context = invoke(transient, "CreateTranslationContext").toDispatch();
    put(context, "Type", Variant(c::kFileBrowseIOMechanism));
    const CadObject options = invoke(transient, "CreateNameValueMap").toDispatch();
    const CadObject medium = invoke(transient, "CreateDataMedium").toDispatch();
    // Fills the options map with the translator's own defaults, which the loop below then adjusts.
    // It has to come before the loop, as an empty map would make each option look unknown.
    invoke(addIn, "HasSaveCopyAsOptions", {Variant(printed), Variant(context), Variant(options)});
    const std::vector<std::pair<const char*, Variant>> table = {{"All_Color_AS_Black", Variant(true)},
                                                                {"Sheet_Range", Variant(c::kPrintAllSheets)}};
    for (const auto& [name, value] : table) {
        try {
            // Read only to see whether the option exists; the value is dropped. One the translator
            // does not offer is skipped, and the print goes on without it.
            invoke(options, "Value", {Variant(name)});
        } catch (const std::exception&) {
            LK_DEBUG(std::string("PrintPDF : the pdf translator has no option ") + q(std::string(name)) + " here");
            continue;
        }
        // The entry is taken out before it is added again, since the map already holds one of that
        // name.
        invoke(options, "Remove", {Variant(name)});
        invoke(options, "Add", {Variant(name), value});
    }
    put(medium, "FileName", Variant(pdf));
    invoke(addIn, "SaveCopyAs", {Variant(printed), Variant(context), Variant(options), Variant(medium)});
    if (!fileExists(pdf)) {
        LK_DEBUG("PrintPDF : Unable to save the pdf file (" + q(pdf) + ").");
        return false;
    }
    // Without docObj nothing was activated, so there is nothing to put back.
    if (docObj && before) ActivateDocument(before);
    return pdf;
}

Value InventorIntegration::printPDFFromPath(const std::string& filePath) {
    // The second value tells whether the document was opened by this call; one the user already
    // had open stays open.
    const auto [doc, mustBeClose] = GetOpenedFileStatus(filePath, false);
    if (!doc) {
        LK_WARNING("Cannot generate PDF from document " + q(filePath) + " document not found");
        return false;
    }
    // A failed print passes to the caller and leaves a document opened for it open. The one
    // opened is closed as Close closes the document of its path, without searching the open
    // documents for it again: the search asks each open document its two names, and an Upload
    // prints beside a thousand of them (issue 85 asked for the Upload's speed).
    Value pdf = PrintPDF(doc);
    // Reached also when PrintPDF answers false. The argument skips saving, so closing neither asks
    // the user nor changes the file.
    if (mustBeClose) invoke(doc, "Close", {Variant(true)});
    return pdf;
}

// Works on the active document, so the caller activates the part first. A flat pattern created
// here stays in the open document, which this method does not save.
Value InventorIntegration::exportFlatPattern(const Value& outFileValue) {
    const std::string outFile = outFileValue.is_string() ? outFileValue.get<std::string>() : std::string();
    const CadObject doc = _activeDocument();
    const std::string name = text(doc, "FullFileName");
    if (text(doc, "SubType") != SHEET_METAL_SUBTYPE) throw tessarix::CadError(name + " is not a sheet metal part");
    const CadObject definition = castObjType(object(doc, "ComponentDefinition"));
    if (!definition) throw tessarix::CadError("Cannot access the sheet metal component definition of " + name);
    if (!flag(definition, "HasFlatPattern")) {
        try {
            invoke(definition, "Unfold");
            // The argument accepts errors and continues, so the update does not stop at a feature
            // that fails to rebuild.
            invoke(doc, "Update2", {Variant(true)});
        } catch (const std::exception& e) {
            throw tessarix::CadError("No flat pattern found and creating it failed: " + errorText(e));
        }
        // Both calls can return without an error and still leave no pattern, so the flag is asked
        // again.
        if (!flag(definition, "HasFlatPattern")) throw tessarix::CadError("The flat pattern could not be created");
    }
    const auto slash = outFile.find_last_of("/\\");
    const auto dot = outFile.find_last_of('.');
    // A dot counts as an extension only after the last slash: "C:\out\plate.dxf" gives
    // "C:\out\plate", while "C:\out.v2\plate" is kept whole instead of being cut to "C:\out".
    const std::string base = (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? outFile.substr(0, dot) : outFile;
    const std::string temp = base + "_temp.dxf";
    try {
        invoke(object(definition, "DataIO"), "WriteDataToFile", {Variant(FLAT_PATTERN_DXF), Variant(temp)});
    } catch (const std::exception& e) {
        throw tessarix::CadError("DXF export failed: " + errorText(e));
    }
    // Inventor writes to the temporary name and the requested file is made from it, so outFile
    // never receives the raw export.
    dxfbends::shorten_file(temp, outFile);
    return outFile;
}

}  // namespace kestro_cad_inventor
