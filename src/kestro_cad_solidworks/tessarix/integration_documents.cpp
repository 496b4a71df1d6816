// Documents as wholes: finding, opening (with a window or hidden), activating, closing,
// importing, saving and saving as, the open, modified and read-only states, the flat pattern.
#include <algorithm>
#include <exception>
#include <filesystem>

#include "common/logging.h"
#include "kestro_cad_solidworks/tessarix/method_timing.h"
#include "kestro_cad_solidworks/tessarix/solidworks_integration.h"
#include "kestro_cad_solidworks/tessarix/sw_access.h"
#include "tessarix/access.h"
#include "tessarix/errors.h"
#include "tessarix/utils.h"

namespace kestro_cad_solidworks {

using namespace access;
using namespace constant;
namespace fs = std::filesystem;

namespace {

std::string upperExtension(const std::string& path) {
    std::string name = baseName(path);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    std::string ext = name.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return ext;
}

bool listed(const std::vector<std::string>& list, const std::string& ext) { return std::find(list.begin(), list.end(), ext) != list.end(); }

}  // namespace

int SolidWorksIntegration::_getDocTypeFromExtention(const std::string& fileName) {
    SW_TIMED("_getDocTypeFromExtention");
    const std::string ext = upperExtension(fileName);
    if (ext.empty() || !_setting) return swDocNONE;
    if (listed(_setting->PARTEXTENSIONS, ext)) return swDocPART;
    if (listed(_setting->ASSYEXTENSIONS, ext)) return swDocASSEMBLY;
    if (listed(_setting->DRAWINGEXTENSIONS, ext)) return swDocDRAWING;
    return swDocNONE;
}

bool SolidWorksIntegration::_checkimport(const CadObject& modelDoc2, const std::string& fileName) {
    SW_TIMED("_checkimport");
    if (!_isAssembly(modelDoc2) || !_setting) return false;
    const std::string ext = upperExtension(fileName);
    return listed(_setting->PARTEXTENSIONS, ext) || listed(_setting->ASSYEXTENSIONS, ext);
}

CadObject SolidWorksIntegration::_checkifopened(const std::string& fileName) {
    SW_TIMED("_checkifopened");
    return sldworks::GetOpenDocumentByName(app(), fileName);
}

CadObject SolidWorksIntegration::GetOpenedFile(const std::string& fileName) {
    SW_TIMED("GetOpenedFile");
    return tessarix::utils::mesureTime("SolidWorksIntegration.GetOpenedFile", [&] { return _checkifopened(fileName); });
}

void SolidWorksIntegration::RebuildRelations(const std::string& fileName) {
    SW_TIMED("RebuildRelations");
    const auto slash = fileName.find_last_of("/\\");
    SetWorkingDirectory(slash == std::string::npos ? std::string() : fileName.substr(0, slash));
}

void SolidWorksIntegration::setSilentOperation(const Value& /*flag*/) {
    SW_TIMED("setSilentOperation");
    LK_WARNING("setSilentOperation is not implemented");
}

bool SolidWorksIntegration::fixDocumentRelation(const std::string& /*openFileName*/, const Value& /*rapairPack*/) {
    SW_TIMED("fixDocumentRelation");
    LK_WARNING("fixDocumentRelation is not implemented");
    return false;
}

void SolidWorksIntegration::SetCurrent(const Value& /*oid*/) {
    SW_TIMED("SetCurrent");
}

void SolidWorksIntegration::deleteClassPropertyFromDocument(const Value& /*DELETE_PROP_CLASS_2D*/) {
    SW_TIMED("deleteClassPropertyFromDocument");
}

CadObject SolidWorksIntegration::_open(const std::string& fileName) {
    SW_TIMED("_open");
    LK_DEBUG("Trying to open file : " + q(fileName));
    if (CadObject open = _checkifopened(fileName)) return open;
    if (!fileExists(fileName)) return nullptr;
    try {
        const Variant errors = Variant::byRef(tessarix::com::VT_I4, 0);
        const Variant warnings = Variant::byRef(tessarix::com::VT_I4, 0);
        return sldworks::OpenDoc6(app(), fileName, _getDocTypeFromExtention(fileName), 1, "", errors, warnings);
    } catch (const std::exception& e) {
        LK_ERROR("_open : Error opening " + q(fileName) + ", as emerged from : " + errorText(e));
        throw tessarix::CadError("Probably requested file \n(" + q(fileName) +
                                 ")\n is in an inconsistent state.\n Please, close all documents and open new one from DB.");
    }
}

CadObject SolidWorksIntegration::_openHidden(const std::string& fileName) {
    SW_TIMED("_openHidden");
    return tessarix::utils::mesureTime("SolidWorksIntegration._openHidden", [&]() -> CadObject {
        // Windows on again for the three kinds; SolidWorks' first refusal goes on to the caller.
        // Each kind is asked even after a refusal: one refused kind must not leave the others
        // opening without a window for good.
        const auto restore = [&] {
            std::exception_ptr refused;
            for (int type : {swDocPART, swDocASSEMBLY, swDocDRAWING}) {
                try {
                    sldworks::DocumentVisible(app(), true, type);
                } catch (...) {
                    if (!refused) refused = std::current_exception();
                }
            }
            if (refused) std::rethrow_exception(refused);
        };
        CadObject doc;
        try {
            for (int type : {swDocPART, swDocASSEMBLY, swDocDRAWING}) sldworks::DocumentVisible(app(), false, type);
            doc = _open(fileName);
        } catch (...) {
            restore();
            throw;
        }
        restore();
        if (doc) currentID = "ROOT";
        return doc;
    });
}

bool SolidWorksIntegration::Open(const std::string& fileName) {
    SW_TIMED("Open");
    const CadObject doc = _openHidden(fileName);
    if (!doc) return false;
    sldworks::Visible(doc, true);
    ActivateDocument(doc);
    return true;
}

std::pair<CadObject, bool> SolidWorksIntegration::GetOpenedFileStatus(const std::string& fileName, bool activateDocument) {
    SW_TIMED("GetOpenedFileStatus");
    CadObject doc = _checkifopened(fileName);
    bool opened = false;
    if (!doc) {
        doc = _open(fileName);
        opened = true;
    }
    // No document is activated when none could be had: activating the name of no document,
    // "NOT_FOUND", would open a file of that name from the working folder.
    if (activateDocument && doc) ActivateDocument(doc);
    return {doc, opened};
}

// Closes a document. One that holds changes not saved is not closed: the user saves or closes
// it in SolidWorks, so that nothing is lost.
void SolidWorksIntegration::Close(const std::string& filePath) {
    SW_TIMED("Close");
    std::string path = filePath;
    CadObject doc;
    if (path.empty()) {
        doc = _activeDocument();
        path = _getFileNameByDoc(doc);
    } else {
        doc = _checkifopened(path);
    }
    if (doc && flag(doc, "GetSaveFlag"))
        throw tessarix::CadError("The document " + q(path) + " has changes that are not saved. Save or close it in SolidWorks first.");
    sldworks::CloseDoc(app(), path);
}

// Closes every document; none while one holds changes not saved: closing would throw away the
// user's work without a word.
void SolidWorksIntegration::closeAllDocument() {
    SW_TIMED("closeAllDocument");
    std::vector<std::string> unsaved;
    for (const auto& doc : sldworks::GetDocuments(app()))
        if (doc && flag(doc, "GetSaveFlag")) unsaved.push_back(_getFileNameByDoc(doc));
    if (!unsaved.empty()) {
        std::string list;
        for (const auto& p : unsaved) list += "\n" + p;
        throw tessarix::CadError("These documents have changes that are not saved; save them first:" + list);
    }
    get(app(), "CloseAllDocuments", {Variant(true)});
}

Value SolidWorksIntegration::getOpenedFiles() {
    SW_TIMED("getOpenedFiles");
    Value out = Value::array();
    for (const auto& doc : sldworks::GetDocuments(app())) out.push_back(_getFileNameByDoc(doc));
    return out;
}

bool SolidWorksIntegration::Import(const std::string& fileName) {
    SW_TIMED("Import");
    const CadObject assembly = _activeDocument();
    if (!_isAssembly(assembly)) throw tessarix::CadError("Current document is not an assembly, impossible import");
    const CadObject doc = _openHidden(fileName);
    if (!_isModel(doc)) throw tessarix::CadError("Imported document is not allowed " + q(fileName));
    bool loaded;
    if (_getVersion() < 20) {
        loaded = sldworks::AddComponent(assembly, fileName, 0, 0, 0);
    } else {
        const CadObject component = sldworks::AddComponent5(assembly, fileName, 0, "", false, "", 0, 0, 0);
        if (!component) throw tessarix::CadError("SolidWorks did not insert " + q(fileName) + " into the assembly");
        loaded = sldworks::IsLoaded(component);
    }
    ActivateDocument(assembly);
    return loaded;
}

CadObject SolidWorksIntegration::_activateOiDocument(const std::string& fileName) {
    SW_TIMED("_activateOiDocument");
    if (!_checkifopened(fileName)) Open(fileName);
    CadObject answer;
    if (_getVersion() < 20) {
        answer = sldworks::ActivateDoc(app(), fileName);
    } else {
        answer = sldworks::ActivateDoc3(app(), fileName, false, 1, Variant::byRef(tessarix::com::VT_I4, 0));
    }
    LK_DEBUG("Activated Document : " + q(fileName) + ".");
    return answer;
}

CadObject SolidWorksIntegration::ActivateDocument(const CadObject& doc) {
    SW_TIMED("ActivateDocument");
    const std::string path = _getFileNameByDoc(doc);
    return _activateOiDocument(path.empty() ? text(doc, "GetTitle") : path);
}

void SolidWorksIntegration::activateDocumentFromPath(const std::string& fileName) {
    SW_TIMED("activateDocumentFromPath");
    _activateOiDocument(fileName);
}

bool SolidWorksIntegration::openActivateComponentFromFile(const std::string& filePath) {
    SW_TIMED("openActivateComponentFromFile");
    const CadObject doc = _checkifopened(filePath);
    if (!doc) return Open(filePath);
    return static_cast<bool>(ActivateDocument(doc));
}

bool SolidWorksIntegration::isOpened(const std::string& filePath) {
    SW_TIMED("isOpened");
    return static_cast<bool>(_checkifopened(filePath));
}

// Saved with Save3 (silent), whose answer says whether SolidWorks saved: a refused save is an
// error, where the plain Save answers nothing and a refusal would pass for a save done.
void SolidWorksIntegration::Save() {
    SW_TIMED("Save");
    const CadObject doc = _activeDocument();
    const std::string path = _getFileNameByDoc(doc);
    if (path.empty()) throw tessarix::CadError("Empty path in current file name. Please, save manually from editor.");
    const Variant errors = Variant::byRef(tessarix::com::VT_I4, 0);
    const Variant warnings = Variant::byRef(tessarix::com::VT_I4, 0);
    if (!get(doc, "Save3", {Variant(1), errors, warnings}).toBool())
        throw tessarix::CadError("SolidWorks could not save " + q(path) + " (error " + std::to_string(errors.deref().toInt()) + ")");
}

// Saves the active document under another path (moving it there, or as a copy). The same file
// under another spelling ("\" for "/", another letter case) is the document's own path: Windows
// names one file by all of them, and a copy saved there would write the open document over itself.
Value SolidWorksIntegration::SaveAS(const std::string& newFilePath, bool saveAsCopy) {
    SW_TIMED("SaveAS");
    if (newFilePath.empty())
        throw tessarix::CadError("Empty path in current file name. Please, save manually from editor or Assign Document Name.");
    const CadObject doc = _activeDocument();
    if (samePath(text(doc, "GetPathName"), newFilePath)) {
        Save();
        return Value();
    }
    if (saveAsCopy) {
        get(doc, "Rebuild", {Variant(1)});
        const Variant errors = Variant::byRef(tessarix::com::VT_I4, 0);
        const Variant warnings = Variant::byRef(tessarix::com::VT_I4, 0);
        const bool ok = get(object(doc, "Extension"), "SaveAs3",
                            {Variant(newFilePath), Variant(0), Variant(swSaveAsOptions_Copy), Variant::null(), Variant::null(), errors, warnings})
                            .toBool();
        if (!ok) {
            LK_DEBUG("_execSaveAs: File " + newFilePath + " has error " + std::to_string(errors.deref().toInt()) + " and warn " +
                     std::to_string(warnings.deref().toInt()) + ".");
            return false;
        }
        if (!fileExists(newFilePath)) {
            LK_ERROR("SaveAS: SolidWorks reported " + q(newFilePath) + " as saved, but the file is not there");
            return false;
        }
        return true;
    }
    if (!get(doc, "SaveAs", {Variant(newFilePath)}).toBool())
        throw tessarix::CadError("Error on SolidWorks SaveAs Command for file " + newFilePath);
    return Value();
}

void SolidWorksIntegration::renameActiveFile(const std::string& newFileName) {
    SW_TIMED("renameActiveFile");
    const CadObject doc = _activeDocument();
    std::string name = newFileName;
    if (name.find('.') == std::string::npos) name = GetNewFileName(name);
    if (_getFileNameByDoc(doc) != name) get(doc, "SaveAs", {Variant(name)});
}

// Saves a file under a new path while SolidWorks keeps it open, so that the open documents
// that use it follow it there; one opened for this is closed again under its new path.
bool SolidWorksIntegration::SaveAsByPath(const std::string& oldPath, const std::string& newPath) {
    SW_TIMED("SaveAsByPath");
    // Both taken absolute, with "." and ".." resolved: a relative path names the file it names
    // from the program's folder.
    if (tessarix::access::samePath(oldPath, newPath)) return true;
    const CadObject active = object(app(), "ActiveDoc");
    const std::string activePath = active ? _getFileNameByDoc(active) : std::string();
    CadObject doc = _checkifopened(oldPath);
    bool opened = false;
    if (!doc) {
        doc = _openHidden(oldPath);
        opened = static_cast<bool>(doc);
    }
    if (!doc) throw tessarix::CadError("Unable to open " + q(oldPath) + " to save it as " + q(newPath));
    activateDocumentFromPath(oldPath);
    if (!get(doc, "SaveAs", {Variant(newPath)}).toBool())
        throw tessarix::CadError("SolidWorks could not save " + q(oldPath) + " as " + q(newPath));
    if (!activePath.empty()) activateDocumentFromPath(samePath(activePath, oldPath) ? newPath : activePath);
    if (opened) sldworks::CloseDoc(app(), newPath);
    return true;
}

// Points a file at a model saved under a new name. SolidWorks does it on files that are not
// open, so the three files are closed first and opened again after; a document among them
// with changes not saved stops the operation before anything is closed, which would lose them.
bool SolidWorksIntegration::ReplaceReferenceByPath(const std::string& referencingPath, const std::string& oldModelPath,
                                                   const std::string& newModelPath) {
    SW_TIMED("ReplaceReferenceByPath");
    const CadObject active = object(app(), "ActiveDoc");
    const std::string activePath = active ? _getFileNameByDoc(active) : std::string();
    std::vector<std::string> reopen;
    std::vector<std::string> unsaved;
    for (const auto& path : {referencingPath, oldModelPath, newModelPath}) {
        const CadObject doc = _checkifopened(path);
        if (doc && flag(doc, "GetSaveFlag")) unsaved.push_back(path);
    }
    if (!unsaved.empty())
        throw tessarix::CadError("The document " + q(unsaved.front()) + " has changes that are not saved. Save it before its references are changed.");
    for (const auto& path : {referencingPath, oldModelPath, newModelPath}) {
        if (!_checkifopened(path)) continue;
        sldworks::CloseDoc(app(), path);
        reopen.push_back(path);
    }
    const bool replaced =
        get(app(), "ReplaceReferencedDocument", {Variant(referencingPath), Variant(oldModelPath), Variant(newModelPath)}).toBool();
    for (const auto& path : reopen)
        if (fileExists(path)) Open(path);
    if (!activePath.empty() && _checkifopened(activePath)) activateDocumentFromPath(activePath);
    if (!replaced)
        throw tessarix::CadError("SolidWorks could not point " + q(referencingPath) + " at " + q(newModelPath) + " instead of " + q(oldModelPath));
    return true;
}

// Whether each path is open in SolidWorks and holds changes not saved, by its save flag.
Value SolidWorksIntegration::GetOpenStatesByPaths(const Value& paths) {
    SW_TIMED("GetOpenStatesByPaths");
    return tessarix::access::openStatesByPaths(
        paths, [this](const std::string& path) { return _checkifopened(path); },
        [](const CadObject& doc) { return flag(doc, "GetSaveFlag"); });
}

Value SolidWorksIntegration::SetWritableByPaths(const Value& paths) {
    SW_TIMED("SetWritableByPaths");
    Value still = Value::array();
    for (const auto& p : paths) {
        const std::string path = p.is_string() ? p.get<std::string>() : p.dump();
        try {
            const CadObject doc = _checkifopened(path);
            if (!doc || !flag(doc, "IsOpenedReadOnly")) continue;
            if (!fileExists(path) || kestrova::filesystem::paths::isReadOnly(path)) {
                still.push_back(path);
                continue;
            }
            get(doc, "SetReadOnlyState", {Variant(false)});
            if (flag(doc, "IsOpenedReadOnly")) still.push_back(path);
        } catch (const std::exception& e) {
            // A SolidWorks that was closed holds no file: its silence is not "still read-only",
            // which had the user close and reopen files in a program no longer running.
            if (tessarix::isProgramGone(e)) throw;
            LK_WARNING("SetWritableByPaths " + q(path) + ": " + errorText(e));
            still.push_back(path);
        }
    }
    return still;
}

// No document is no file: "NOT_FOUND" is never looked for on disk.
bool SolidWorksIntegration::isFileWritable(const CadObject& given) {
    SW_TIMED("isFileWritable");
    return tessarix::utils::mesureTime("SolidWorksIntegration.isFileWritable", [&] {
        const CadObject doc = given ? given : ActiveDocument();
        const std::string path = _getFileNameByDoc(doc);
        if (!doc || !fileExists(path)) {
            LK_WARNING("Cannot read readonly attribute from file " + q(path));
            return false;
        }
        return !kestrova::filesystem::paths::isReadOnly(path);
    });
}

void SolidWorksIntegration::SetChangedFile() {
    SW_TIMED("SetChangedFile");
    get(_activeDocument(), "SetSaveFlag");
}

void SolidWorksIntegration::SetReadOnlyState(bool value) {
    SW_TIMED("SetReadOnlyState");
    get(_activeDocument(), "SetReadOnlyState", {Variant(value)});
}

// The flat pattern of the active sheet-metal part. It is written beside the target and renamed
// over it once written, as every file is replaced here: an export that fails leaves an earlier
// file at the target as it was, where deleting it first would lose it.
Value SolidWorksIntegration::exportFlatPattern(const Value& outFile) {
    SW_TIMED("exportFlatPattern");
    const CadObject doc = _activeDocument();
    if (!doc || !_isPart(doc)) throw tessarix::CadError("The active document is not a part");
    const std::string target = outFile.is_string() ? outFile.get<std::string>() : std::string();
    const std::string model = text(doc, "GetPathName");
    const fs::path targetPath(target);
    const std::string partial = (targetPath.parent_path() / (targetPath.stem().string() + ".partial" + targetPath.extension().string())).string();
    std::error_code ec;
    fs::remove(partial, ec);
    std::vector<Variant> alignment;
    for (double v : {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0}) alignment.emplace_back(v);
    const bool ok = get(doc, "ExportToDWG2",
                        {Variant(partial), Variant(model), Variant(1), Variant(true), Variant::array(alignment, tessarix::com::VT_R8), Variant(false),
                         Variant(false), Variant(1), Variant::null()})
                        .toBool();
    if (!ok || !fileExists(partial)) {
        fs::remove(partial, ec);
        throw tessarix::CadError("SolidWorks did not export the flat pattern of " + model + " (is it a sheet metal part?)");
    }
    fs::rename(partial, target, ec);
    if (ec) {
        fs::remove(partial, ec);
        throw tessarix::CadError("Unable to write the flat pattern to " + target);
    }
    return target;
}

}  // namespace kestro_cad_solidworks
