// Attaching to Solid Edge, the active document and its kind, drafts and their models, names,
// opening, closing and saving documents, previews and PDF printouts.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>

#include "common/logging.h"
#include "kestro_cad_solidedge/read3d/reader.h"
#include "kestro_cad_solidedge/tessarix/com_retry.h"
#include "kestro_cad_solidedge/tessarix/constant.h"
#include "kestro_cad_solidedge/tessarix/solidedge_integration.h"
#include "tessarix/access.h"
#include "tessarix/dispatch.h"
#include "tessarix/errors.h"
#include "tessarix/utils.h"

namespace kestro_cad_solidedge {

using namespace tessarix::access;
namespace c = constant;
namespace fs = std::filesystem;

namespace {

// Works byte by byte. The unsigned char parameter matters: std::tolower is undefined for negative
// values, which a plain char holds for bytes above 127 where char is signed.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return s;
}

// The last component of a path, "\" and "/" alike.
std::string baseName(const std::string& path) {
    // A path without a separator is returned whole, and one that ends in a separator gives an
    // empty name. "C:\jobs/b.par" gives "b.par".
    const auto at = path.find_last_of("\\/");
    return at == std::string::npos ? path : path.substr(at + 1);
}

// The folder of a path, empty when it has none.
std::string folderOf(const std::string& path) {
    // The separator itself is cut off: "C:\jobs\b.par" gives "C:\jobs", and "C:\b.par" gives "C:".
    const auto at = path.find_last_of("\\/");
    return at == std::string::npos ? std::string() : path.substr(0, at);
}

// A short stable tag of a folder, so that outputs of same-named files from two folders differ.
std::string folderTag(const std::string& path) {
    // The folder passes through pathKey before hashing, so spellings that pathKey maps to one key
    // share a tag. std::hash promises equal results for equal keys within one run of the program,
    // so a tag should not be stored and compared in a later run.
    const std::size_t h = std::hash<std::string>{}(pathKey(folderOf(path)));
    char tag[17];
    // The mask keeps the low 32 bits and %08zx pads with zeros, so the tag has exactly eight hex
    // digits. The buffer would hold sixteen digits and the terminator.
    std::snprintf(tag, sizeof tag, "%08zx", h & 0xffffffffu);
    return tag;
}

}  // namespace

// Extensions are kept in lower case with their leading dot, because _checkimport lowers a file's
// extension and then looks for an exact match in these lists. An entry such as ".PAR" or "par"
// would not match there.
IntegrationSetting::IntegrationSetting() {
    PARTEXTENSIONS = {".par", ".psm", ".pwd"};
    ASSYEXTENSIONS = {".asm"};
    DRAWINGEXTENSIONS = {".dft"};
    OPENINGEXTENSIONS = {".psm", ".pwd"};
}

// ---- attach and application -----------------------------------------------------------------------

SolidEdgeIntegration::SolidEdgeIntegration(const CadObject& editorObject, const Value& editorCLSID) {
    LK_DEBUG("solidEdge Integration Start");
    _checkifexec = _checkifexecutable();
    // Construction without an editor object is allowed. The integration then stays unattached, and
    // whatever goes through app() throws until setEditor or startEditor has run.
    if (editorObject)
        setEditor(editorObject, editorCLSID);
    else
        LK_DEBUG("[__init__] Editor com object not set");
    // The settings are put in place after setEditor has run, so code reached from setEditor during
    // construction cannot rely on them. _checkimport dereferences _setting without a test.
    setSettings(std::make_shared<IntegrationSetting>());
    LK_DEBUG("[__init__] Solid Edge Integration Configured");
}

// Attaches to a running Solid Edge and, when a class ID is given, stores it in one normal form.
// Without an ID the earlier _CLSID stays as it was. An empty application is refused before
// anything is changed.
void SolidEdgeIntegration::setEditor(const CadObject& application, const Value& classId) {
    LK_DEBUG("[setEditor] Integration : Start");
    if (!application) throw tessarix::CadError("No Solid Edge object was given to attach to");
    _application = application;
    LK_DEBUG("[setEditor] Integration : self._application (" + tessarix::com::describe(_application) + ")");
    // Null, false and the empty string each count as "no class ID given"; startEditor passes false
    // for this reason.
    const bool given = classId.is_string() ? !classId.get<std::string>().empty() : (!classId.is_null() && classId != false);
    if (given) {
        std::string hex = classId.is_string() ? classId.get<std::string>() : classId.dump();
        // Braces and hyphens may stand anywhere or be absent; what is left must be exactly 32 hex
        // digits.
        hex.erase(std::remove_if(hex.begin(), hex.end(), [](char ch) { return ch == '{' || ch == '}' || ch == '-'; }), hex.end());
        if (hex.size() != 32 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            throw tessarix::ValueError("badly formed hexadecimal UUID string");
        hex = lower(hex);
        // Rebuilds the 8-4-4-4-12 grouping in lower case, so one ID has one spelling:
        // "{AABBCCDD-0011-2233-4455-66778899AABB}" and the same digits without punctuation both
        // become "aabbccdd-0011-2233-4455-66778899aabb".
        _CLSID = hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" + hex.substr(20);
    } else {
        LK_DEBUG("[setEditor] No Clsid procided from invocation");
    }
    LK_DEBUG("[setEditor] application " + tessarix::com::describe(_application) + ", CLSID (" + q(_CLSID) + ").");
}

void SolidEdgeIntegration::startEditor() { setEditor(dispatchSolidEdge(), false); }

CadObject dispatchSolidEdge() { return tessarix::utils::dispatchObject("SolidEdge.Application", false); }

// Same effect as SetUserDirectory: the given text is written as it stands to the DefaultFilePath
// attribute, so it has to be a folder, although the parameter is called filename.
void SolidEdgeIntegration::SetWorkingDirectory(const std::string& filename) { SetUserDirectory(filename); }

void SolidEdgeIntegration::SetUserDirectory(const std::string& filename) { setAttribute("DefaultFilePath", filename); }

// Accepted and ignored: the call has no effect on the current document.
void SolidEdgeIntegration::SetCurrent(const Value& /*oid*/) {}

void SolidEdgeIntegration::setSilentOperation(const Value& /*flag*/) { LK_WARNING("setSilentOperation is not implemented"); }

bool SolidEdgeIntegration::getConfigID(const CadObject& /*modelDoc*/) { return false; }

// Configuration names are answered as empty here and in _activeConfiguration, and
// IsDefaultConfiguration reads an empty name as the default configuration.
std::string SolidEdgeIntegration::getActiveConfigurationName(const CadObject& /*compDef*/) { return ""; }

std::string SolidEdgeIntegration::_activeConfiguration(const CadObject& /*oiDocument*/) { return ""; }

// The gate to the attached application: it throws instead of handing out a null object, so callers
// can use the result without testing it.
const CadObject& SolidEdgeIntegration::app() const {
    if (!_application) throw tessarix::CadError("Solid Edge is not attached");
    return _application;
}

long long SolidEdgeIntegration::Hwnd() { return number(app(), "HWnd"); }

int SolidEdgeIntegration::_getVersion() {
    const std::string version = text(app(), "Version");
    // Keeps the part before the first dot, so "220.00.05" gives 220. Without a dot, find answers
    // npos and the whole text is converted. std::stod throws when the text does not start with a
    // number.
    return static_cast<int>(std::stod(version.substr(0, version.find('.'))));
}

std::string SolidEdgeIntegration::_now() {
    const std::time_t t = std::time(nullptr);
    // Both platform calls fill this local struct, unlike std::localtime, which shares one static
    // buffer between callers. Their arguments come in opposite order.
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return buffer;
}

// A null answer stands for "no document is open". GetRealFileName and Close test for it before
// they read from the document.
CadObject SolidEdgeIntegration::_activeDocument() {
    try {
        return object(app(), "ActiveDocument");
    } catch (const std::exception& e) {
        // Solid Edge refuses ActiveDocument when no document is open; a Solid Edge that was
        // closed answers nothing at all, which is not "no document".
        if (tessarix::isProgramGone(e)) throw;
        LK_WARNING("Maybe no files are opened: ");
        LK_ERROR(errorText(e));
        return nullptr;
    }
}

// Activation reports failure through its answer and a log entry, not by throwing, and a null
// document is simply false. Callers that may go on without activation ignore the answer; PrintPDF
// has to test it.
bool SolidEdgeIntegration::ActivateDocument(const CadObject& doc) {
    if (!doc) return false;
    try {
        invoke(doc, "Activate");
        return true;
    } catch (const std::exception& e) {
        LK_WARNING("Unable to activate document " + tessarix::com::describe(doc) + " Err:" + errorText(e));
        return false;
    }
}

// Opens the file first if needed. For a file that does not exist _open answers null, which
// ActivateDocument turns into false.
bool SolidEdgeIntegration::_activateOiDocument(const std::string& fileName) { return ActivateDocument(_open(fileName)); }

// ---- kinds ---------------------------------------------------------------------------------------

int SolidEdgeIntegration::typeOf(const CadObject& doc) { return static_cast<int>(number(doc, "Type")); }
bool SolidEdgeIntegration::_isPartDoc(const CadObject& doc) { return typeOf(doc) == c::igPartDocument; }
bool SolidEdgeIntegration::_isPartSM(const CadObject& doc) { return typeOf(doc) == c::igSheetMetalDocument; }
bool SolidEdgeIntegration::_isPartWeld(const CadObject& doc) { return typeOf(doc) == c::igWeldmentDocument; }
// A null document means the active one. Weldment parts are not counted here, so code that must
// accept them asks _isPartWeld as well.
bool SolidEdgeIntegration::_isPart(const CadObject& doc) {
    const CadObject d = doc ? doc : _activeDocument();
    return _isPartDoc(d) || _isPartSM(d);
}
// Takes the type once and compares it with the four assembly kinds. Unlike _isAssembly, it does
// not fall back to the active document when given null.
bool SolidEdgeIntegration::_isAssemblyDoc(const CadObject& doc) {
    const int t = typeOf(doc);
    return t == c::igSyncAssemblyDocument || t == c::igWeldmentAssemblyDocument || t == c::igAssemblyDocument ||
           t == c::igAssemblyViewerDocument;
}
bool SolidEdgeIntegration::_isAssemblyWeld(const CadObject& doc) { return typeOf(doc) == c::igWeldmentAssemblyDocument; }
// _isAssemblyDoc holds the weldment assembly already: one read of the type answers both tests.
bool SolidEdgeIntegration::_isAssembly(const CadObject& doc) { return _isAssemblyDoc(doc ? doc : _activeDocument()); }
bool SolidEdgeIntegration::_isDrawing(const CadObject& doc) { return typeOf(doc) == c::igDraftDocument; }
// For objects inside a document, such as occurrences: it compares with igPart, the object type,
// where _isPartDoc compares with igPartDocument, the document type.
bool SolidEdgeIntegration::_isPartObject(const CadObject& obj) { return number(obj, "Type") == c::igPart; }
// A layout is a draft with at least one drawing view. Finding out walks the sheets and asks each
// view to update, so this costs far more than _isDrawing.
bool SolidEdgeIntegration::_isLayout(const CadObject& doc) { return !_getViewsFromDocument(doc).empty(); }

// Collects the drawing views of all sheets, in sheet order. A document that is not a draft gives
// an empty list, and null means the active document. Each view is updated on the way, so calling
// this is not a pure read.
std::vector<CadObject> SolidEdgeIntegration::_getViewsFromDocument(const CadObject& doc) {
    const CadObject d = doc ? doc : _activeDocument();
    std::vector<CadObject> views;
    if (!_isDrawing(d)) return views;
    for (const auto& sheet : enumerate(object(d, "Sheets"))) {
        for (const auto& view : enumerate(object(sheet, "DrawingViews"))) {
            // A view that cannot be updated is logged and still returned. One failing view
            // therefore neither ends the walk nor makes a draft look as if it had no views.
            try {
                invoke(view, "Update");
            } catch (const std::exception& e) {
                LK_ERROR(e.what());
            }
            views.push_back(view);
        }
    }
    return views;
}

bool SolidEdgeIntegration::IsModel() {
    const CadObject d = _activeDocument();
    return _isPart(d) || _isAssembly(d);
}
bool SolidEdgeIntegration::isAssembly() { return _isAssembly(_activeDocument()); }
// Both an empty name and "default" in any letter case count as the default configuration.
bool SolidEdgeIntegration::IsDefaultConfiguration() {
    const std::string name = _activeConfiguration();
    return name.empty() || lower(name) == "default";
}
// True for any draft, where IsLayout also wants a view on it: a draft with empty sheets is 2D but
// not a layout.
bool SolidEdgeIntegration::Is2D() { return _isDrawing(_activeDocument()); }
bool SolidEdgeIntegration::IsLayout() { return !_getViewsFromDocument(_activeDocument()).empty(); }

// The extension follows from the document's type, not from its name, so a document that was never
// saved gets one too. Sheet metal gives ".psm" and a weldment part ".pwd"; a kind outside these
// tests gives an empty string.
std::string SolidEdgeIntegration::_getDocExteFromType(const CadObject& doc) {
    if (_isPartDoc(doc)) return ".par";
    if (_isPartSM(doc)) return ".psm";
    if (_isPartWeld(doc)) return ".pwd";
    if (_isAssembly(doc)) return ".asm";
    if (_isDrawing(doc)) return ".dft";
    return "";
}

std::string SolidEdgeIntegration::getFileExtension(const CadObject& doc) {
    return _getDocExteFromType(doc ? doc : _activeDocument());
}

// Coarser than getFileExtension: whatever is neither an assembly nor a draft with views is
// answered as ".par", sheet metal included.
std::string SolidEdgeIntegration::getActiveExtention() {
    if (isAssembly()) return ".asm";
    if (IsLayout()) return ".dft";
    return ".par";
}

// The order of the tests carries meaning: a layout is also a drawing, so _isLayout must come
// before _isDrawing. A draft with one view gives "2DLY", one without views "2D"; with the two
// swapped, "2DLY" could not be reached.
std::string SolidEdgeIntegration::_getDocType(const CadObject& doc) {
    if (_isPart(doc)) return "3DP";
    if (_isAssembly(doc)) return "3DA";
    if (_isLayout(doc)) return "2DLY";
    if (_isDrawing(doc)) return "2D";
    return "";
}

Value SolidEdgeIntegration::getTypeDescription(const CadObject& obj) {
    // The table follows the process's enumeration constants (the library is read once).
    static std::mutex guard;
    // Holding the library by shared_ptr keeps it alive while the table is in use, so a newer
    // library cannot appear at the same address and pass for the old one in the comparison below.
    static std::shared_ptr<const read3d::Constants> builtFrom;
    static c::EntityTable table;
    // The type is read before the lock is taken, so other threads do not wait on the lock for this
    // read.
    const long long type = number(obj, "Type");
    std::lock_guard lock(guard);
    // The table is rebuilt when the constants library is another object than last time. builtFrom
    // is set after the table: if building throws, the next call tries again instead of using an
    // old table under the new library's name.
    if (const auto library = read3d::constants(app()); library != builtFrom) {
        table = c::entity_type(*library);
        builtFrom = library;
    }
    const auto entry = table.find(static_cast<std::int32_t>(type));
    // An unknown type gives a null value, a known one an array of the two texts from its table
    // entry.
    if (entry == table.end()) return Value();
    return Value::array({entry->second.first, entry->second.second});
}

// ---- drafts and models -------------------------------------------------------------------------------

bool SolidEdgeIntegration::HasToBeSaved() { return flag(_activeDocument(), "Dirty"); }

std::string SolidEdgeIntegration::RootFileName() { return text(_activeDocument(), "FullName"); }

// Despite its name it returns the views' model links, not documents; _modelDocuments goes on from
// link to document. One link is kept for each file name, in view order: views of a.par, a.par and
// b.par give two links.
std::vector<CadObject> SolidEdgeIntegration::_getModelDocFromViews(const CadObject& draft) {
    std::vector<CadObject> links;
    std::vector<std::string> fileNames;
    for (const auto& view : _getViewsFromDocument(draft)) {
        try {
            const CadObject link = object(view, "modelLink");
            const std::string fileName = text(link, "fileName");
            // File names are compared exactly, so two spellings of one path yield two links.
            // _modelDocuments removes such doubles by the full path of the document behind each
            // link.
            if (std::find(fileNames.begin(), fileNames.end(), fileName) != fileNames.end()) continue;
            fileNames.push_back(fileName);
            links.push_back(link);
        } catch (const std::exception& e) {
            std::string name;
            // Reading the name can fail just as reading the link did. The inner try keeps that
            // second error from leaving the loop, so the other views are still examined.
            try {
                name = q(text(view, "name"));
            } catch (const std::exception&) {
                name = tessarix::com::describe(view);
            }
            LK_WARNING("Cannot find model from view " + name + ": " + tessarix::errorRepr(e));
        }
    }
    return links;
}

Value SolidEdgeIntegration::_getModelDocNameFromViews() {
    Value names = Value::array();
    for (const auto& link : _getModelDocFromViews()) {
        const std::string fileName = text(link, "fileName");
        if (std::none_of(names.begin(), names.end(), [&](const Value& n) { return n == fileName; })) names.push_back(fileName);
    }
    return names;
}

// Goes from each link to its model document and drops repeats by full path, since links with
// different file names can lead to one document. An error while reading a document is passed to
// the caller here, where a view without a link is merely skipped.
std::vector<CadObject> SolidEdgeIntegration::_modelDocuments(const CadObject& draft) {
    std::vector<CadObject> out;
    std::vector<std::string> taken;
    for (const auto& link : _getModelDocFromViews(draft)) {
        const CadObject model = object(link, "ModelDocument");
        const std::string path = _getFileNameByDoc(model);
        if (std::find(taken.begin(), taken.end(), path) != taken.end()) continue;
        taken.push_back(path);
        out.push_back(model);
    }
    return out;
}

// All or nothing: the paths of the shown models are returned when each of them is saved and
// present on disk, and a single unsaved or missing model fails the whole call. A draft without
// views gives an empty array.
Value SolidEdgeIntegration::ModelFromLayout() {
    Value out = Value::array();
    try {
        for (const auto& link : _getModelDocFromViews()) {
            const std::string path = text(link, "FileName");
            if (path.empty()) throw tessarix::CadError("Save the reference model before to proceed.");
            if (!fileExists(path)) throw tessarix::CadError("Reference model dose not exsist. Save it before to proceed.");
            if (std::none_of(out.begin(), out.end(), [&](const Value& v) { return v == path; })) out.push_back(path);
        }
    } catch (const std::exception& e) {
        // Any error leaves as a CadError with the text in the form ('ModelFromLayout ', "reason"),
        // so the type of the first error is lost and its reason survives inside the text.
        const std::string pair = "('ModelFromLayout ', " + q(std::string(e.what())) + ")";
        LK_ERROR(pair);
        throw tessarix::CadError(pair);
    }
    return out;
}

Value SolidEdgeIntegration::GetModelOfLayout() {
    const Value models = ModelFromLayout();
    // The first model in view order, or an empty string when there is none. Errors of
    // ModelFromLayout pass through.
    return models.empty() ? Value("") : models[0];
}

// No value means that the active document is not a layout, which differs from a layout with an
// empty list. The models come from the document's own ModelLinks, not from its views, and repeats
// are not removed.
std::optional<std::vector<CadObject>> SolidEdgeIntegration::ModelFromLayoutId() {
    if (!IsLayout()) return std::nullopt;
    std::vector<CadObject> models;
    for (const auto& link : enumerate(object(_activeDocument(), "ModelLinks"))) models.push_back(object(link, "ModelDocument"));
    return models;
}

Value SolidEdgeIntegration::active3dFromLayout() {
    Value out = Value::array();
    for (const auto& model : _modelDocuments()) {
        // Each model becomes a pair of its properties and an empty array. The property at index 3
        // is blanked whatever GetProperties2 put there, so readers of this result must not expect
        // it.
        Value props = GetProperties2(model, "", true, "LyTree");
        props[3] = "";
        out.push_back(Value::array({props, Value::array()}));
    }
    return out;
}

// ---- names and occurrences ---------------------------------------------------------------------------

std::string SolidEdgeIntegration::GetRealFileName() {
    const CadObject doc = _activeDocument();
    // An empty Path marks a document that was never saved. It gives an empty name here, where
    // GetCurrentFileName returns its FullName without that test.
    if (!doc || text(doc, "Path").empty()) return "";
    return GetCurrentFileName();
}

std::string SolidEdgeIntegration::GetCurrentFileName() { return text(_activeDocument(), "FullName"); }

// Without selectedItem this is the active document. With it, the document of the first selected
// part or subassembly found is returned, looking through references to the object behind them. If
// the selection holds no component, the active document is the answer again.
CadObject SolidEdgeIntegration::GetCurrent(bool selectedItem) {
    const CadObject doc = _activeDocument();
    if (!selectedItem) return doc;
    const CadObject selection = object(doc, "SelectSet");
    const auto items = enumerate(selection);
    const auto isComponent = [](long long type) { return type == c::igPart || type == c::igSubAssembly; };
    for (const auto& item : items) {
        const long long type = number(item, "Type");
        if (isComponent(type)) return object(item, "PartDocument");
        for (const auto& inner : items) {
            if (type == c::igReference) {
                const CadObject target = object(inner, "Object");
                const long long innerType = number(target, "Type");
                if (isComponent(innerType)) return object(target, "PartDocument");
                LK_ERROR("Cannot find type " + std::to_string(innerType));
            } else {
                LK_ERROR("Cannot find type sObj[index].Type " + std::to_string(type));
            }
        }
    }
    return doc;
}

std::string SolidEdgeIntegration::GetNewFileName(const std::string& docName) {
    // The extension is that of the active document's kind: with a part active, "bracket" gives
    // "bracket.par" and an empty name gives "Void.par".
    return (docName.empty() ? std::string("Void") : docName) + _getDocExteFromType(_activeDocument());
}

// Works on its own copy of checkAttrs and returns it, so the caller must use the result. Existing
// values under the keys set here are replaced, except revisionid, which is set to 0 only when
// absent.
Value SolidEdgeIntegration::Populate(Value checkAttrs, const CadObject& occurrence) {
    checkAttrs["Configuration"] = "default";
    checkAttrs["CADComponentID"] = _getPartNameByDef(occurrence);
    const CadObject doc = _getDocumentOccurrence(occurrence);
    // A component whose document or file cannot be reached keeps its place with an empty path
    // under both keys, instead of failing the call.
    const std::string path = doc ? _getFileNameByDoc(doc) : std::string();
    checkAttrs["full_file_name"] = path;
    checkAttrs["ComponentDef"] = path;
    if (!checkAttrs.contains("revisionid")) checkAttrs["revisionid"] = 0;
    const bool referenceOnly = flag(occurrence, "ReferenceOnly");
    // A reference-only occurrence is outside the bill of materials whatever its own setting says,
    // so IncludeInBom is read just for the others, and negated.
    checkAttrs["FalseBomRelation"] = referenceOnly ? true : !flag(occurrence, "IncludeInBom");
    return checkAttrs;
}

std::string SolidEdgeIntegration::_getPartNameByDef(const CadObject& occurrence) {
    const std::string name = text(occurrence, "Name");
    // Cuts the occurrence number behind the first colon: "Bolt.par:3" gives "Bolt.par". Without a
    // colon, find answers npos and the name stays whole.
    return name.substr(0, name.find(':'));
}

std::string SolidEdgeIntegration::ReferenceName(const CadObject& compDef) {
    const std::string name = _getPartNameByDef(compDef);
    return name.substr(0, name.find(':'));
}

std::string SolidEdgeIntegration::_getFileNameByPart(const CadObject& partDocument) { return text(partDocument, "FullName"); }

// Takes a document or an occurrence. An occurrence of a part or subassembly is followed to its
// document first, so both give the full path that samePath comparisons need.
std::string SolidEdgeIntegration::_getFileNameByDoc(const CadObject& obj) {
    const long long type = number(obj, "Type");
    if (type == c::igPart || type == c::igSubAssembly) return text(object(obj, "OccurrenceDocument"), "FullName");
    return text(obj, "FullName");
}

// Removes the extension and keeps the folder: "C:\a\b.par" gives "C:\a\b".
std::string SolidEdgeIntegration::_getNameByFile(const std::string& fileName) {
    if (fileName.empty()) return "";
    const auto start = fileName.find_last_of("\\/") == std::string::npos ? 0 : fileName.find_last_of("\\/") + 1;
    std::size_t first = start;
    while (first < fileName.size() && fileName[first] == '.') ++first;
    const auto dot = fileName.find_last_of('.');
    // The last dot counts when it lies in the file name and behind any leading dots. In
    // "C:\v1.2\part" it belongs to the folder, and in "C:\a\.cfg" it sits at index 5 while first
    // is 6, so both come back unchanged.
    if (dot == std::string::npos || dot < first) return fileName;
    return fileName.substr(0, dot);
}

// Children of an assembly, with null meaning the active document. Other kinds give an empty list,
// and so does an error, which is logged at debug level. _components differs in that its errors
// reach the caller.
std::vector<CadObject> SolidEdgeIntegration::_getChildComponent(const CadObject& doc) {
    try {
        const CadObject d = doc ? doc : _activeDocument();
        if (_isAssemblyDoc(d)) return enumerate(object(d, "Occurrences"));
    } catch (const std::exception& e) {
        LK_DEBUG(errorText(e));
    }
    return {};
}

// Null covers three cases: no occurrence, a document Solid Edge cannot deliver, and a document
// whose file is not on disk. Callers therefore treat a null document as a component to leave out.
CadObject SolidEdgeIntegration::_getDocumentOccurrence(const CadObject& occurrence) {
    if (!occurrence) return nullptr;
    // Builds the name for the warnings below. It has its own fallback because an occurrence that
    // failed to give its document may fail to give its file name too.
    const auto fileName = [&]() -> std::string {
        try {
            return q(text(occurrence, "OccurrenceFileName"));
        } catch (const std::exception&) {
            return tessarix::com::describe(occurrence);
        }
    };
    CadObject doc;
    try {
        doc = object(occurrence, "OccurrenceDocument");
    } catch (const std::exception& e) {
        LK_WARNING("[_getDocumentOccurrence] file (" + fileName() + ") is not accessible / available: " + errorText(e));
        return nullptr;
    }
    if (!doc) return doc;
    // A document can be present without its file, for instance one not saved yet. It is answered
    // as unavailable, which keeps it out of the structure map.
    if (!fileExists(_getFileNameByDoc(doc))) {
        LK_WARNING("[_getDocumentOccurrence] required file (" + fileName() + ") is not accessible / available.");
        return nullptr;
    }
    return doc;
}

std::vector<CadObject> SolidEdgeIntegration::_components(const CadObject& occurrence) {
    // Import passes null to count the components of the active document.
    const CadObject doc = occurrence ? _getDocumentOccurrence(occurrence) : _activeDocument();
    if (!doc || !_isAssemblyDoc(doc)) return {};
    return enumerate(object(doc, "Occurrences"));
}

// ---- opening and closing ------------------------------------------------------------------------------

SolidEdgeIntegration::ComponentMap SolidEdgeIntegration::_getAssyStructureInt(const CadObject& occurrence) {
    // Flattens an assembly to one entry for each file, path to occurrence, in order of first
    // discovery. Components of a subassembly are merged before the subassembly itself: a top
    // holding A.asm (with P.par inside) and P.par gives P.par, then A.asm. It is a list searched
    // with samePath, so differing spellings of a path meet in one entry.
    ComponentMap map;
    std::vector<CadObject> children;
    if (!occurrence) {
        children = _getChildComponent();
    } else {
        const CadObject doc = _getDocumentOccurrence(occurrence);
        if (!doc) return map;
        children = _getChildComponent(doc);
    }
    const auto find = [&map](const std::string& path) {
        return std::find_if(map.begin(), map.end(), [&](const auto& e) { return samePath(e.first, path); });
    };
    for (const auto& child : children) {
        const CadObject doc = _getDocumentOccurrence(child);
        if (!doc) continue;
        const std::string path = _getFileNameByDoc(doc);
        // A file met already at this level is skipped together with its subtree, so ten
        // occurrences of one subassembly are walked once.
        if (find(path) != map.end()) continue;
        for (auto& entry : _getAssyStructureInt(child)) {
            // A nested occurrence replaces one found earlier at this level. If the top lists P.par
            // before A.asm and A.asm contains P.par, the entry for P.par ends up with the
            // occurrence inside A.asm.
            if (auto at = find(entry.first); at != map.end()) at->second = entry.second;
            else map.push_back(std::move(entry));
        }
        if (auto at = find(path); at != map.end()) at->second = child;
        else map.emplace_back(path, child);
    }
    return map;
}

// Builds the map on first use and keeps it; walking a large assembly again for each look-up would
// be slow. While a map is kept, the occurrence argument has no influence. Close and SavePreview
// drop the map, after which a reference obtained earlier no longer shows the old entries.
const SolidEdgeIntegration::ComponentMap& SolidEdgeIntegration::_getAssyStructure(const CadObject& occurrence) {
    if (!assyStructureKept || assyStructure.empty()) {
        assyStructure = _getAssyStructureInt(occurrence);
        // An empty result is not kept, so a call made before any assembly was open does not block
        // later look-ups.
        assyStructureKept = !assyStructure.empty();
    }
    return assyStructure;
}

CadObject SolidEdgeIntegration::_checkifopened(const std::string& fileName) {
    // The one path rule: the document whose full path is this file, never one that only
    // shares its file name (two open files may do so; a write must not land in the other).
    for (const auto& doc : enumerate(object(app(), "Documents"))) {
        if (samePath(_getFileNameByDoc(doc), fileName)) return doc;
    }
    // Second place to look: a component of the active assembly counts as open even if the
    // Documents collection does not list it. The result may still be null when that component's
    // file is not available.
    const CadObject active = _activeDocument();
    if (active && _isAssembly(active)) {
        for (const auto& [path, occurrence] : _getAssyStructure()) {
            if (samePath(path, fileName)) return _getDocumentOccurrence(occurrence);
        }
    }
    return nullptr;
}

Value SolidEdgeIntegration::getOpenedFiles() {
    Value out = Value::array();
    for (const auto& doc : enumerate(object(app(), "Documents"))) out.push_back(_getFileNameByDoc(doc));
    return out;
}

// Reuses the document if the file is open already, so no file is opened twice. A missing file
// gives null without a request to Solid Edge; an error from the Open call itself is passed on.
CadObject SolidEdgeIntegration::_open(const std::string& fileName) {
    if (CadObject doc = _checkifopened(fileName)) return doc;
    if (!fileExists(fileName)) return nullptr;
    return invoke(object(app(), "Documents"), "Open", {Variant(fileName)}).toDispatch();
}

CadObject SolidEdgeIntegration::_openHidden(const std::string& fileName) {
    CadObject doc = _open(fileName);
    // currentID is reset once there is a document; after a failed opening it keeps its earlier
    // value.
    if (doc) currentID = "ROOT";
    return doc;
}

bool SolidEdgeIntegration::Open(const std::string& fileName) {
    const CadObject doc = _openHidden(fileName);
    if (!doc) return false;
    // The answer tells whether the document is open. A failed activation is logged and does not
    // change it.
    ActivateDocument(doc);
    return true;
}

// The flag tells whether the caller has to close the document afterwards. It is also true when
// opening failed, so the document must be tested first, as printPDFFromPath does.
std::pair<CadObject, bool> SolidEdgeIntegration::GetOpenedFileStatus(const std::string& fileName) {
    if (CadObject doc = _checkifopened(fileName)) return {doc, false};
    // Remembered before opening, because opening may make the new document the active one. If
    // nothing was active, ActivateDocument receives null and does nothing.
    const CadObject before = _activeDocument();
    const CadObject doc = _open(fileName);
    if (doc) ActivateDocument(before);
    return {doc, true};
}

void SolidEdgeIntegration::activateDocumentFromPath(const std::string& fileName) { _activateOiDocument(fileName); }

// For a file that is open already the answer is whether activation worked; otherwise it is that of
// Open, true once the document is there.
bool SolidEdgeIntegration::openActivateComponentFromFile(const std::string& filePath) {
    const CadObject doc = _checkifopened(filePath);
    if (!doc) return Open(filePath);
    return ActivateDocument(doc);
}

// With a path, that document is closed without saving, so its unsaved changes are lost, and a file
// that is not open is no error. Callers that still need changes must save them first.
void SolidEdgeIntegration::Close(const std::string& filePath) {
    CadObject doc;
    if (!filePath.empty()) {
        doc = _checkifopened(filePath);
        if (!doc) return;
        invoke(doc, "Close", {Variant(false)});
    } else {
        // Without a path: the active document, and never at the cost of the user's changes.
        doc = _activeDocument();
        if (!doc) throw tessarix::CadError("No document is open to close");
        if (flag(doc, "Dirty")) {
            throw tessarix::CadError("The active document " + q(text(doc, "FullName")) +
                                     " has unsaved changes; save or close it in Solid Edge first.");
        }
        invoke(doc, "Close", {Variant(false)});
    }
    // The kept component map may hold occurrences of the document just closed: a later look-up
    // through it would hand out objects Solid Edge no longer has. It is built again when asked.
    assyStructure.clear();
    assyStructureKept = false;
    // Gives Solid Edge a turn for its idle work after the close request, through the retry helper,
    // as Solid Edge can still be busy at this moment.
    com_retry::callWhileRejected([this] { return invoke(app(), "DoIdle"); });
}

// The conditions for placing a file: the target is an assembly, the file has a part or assembly
// extension in any letter case, and it exists. "X.PAR" passes; a ".dft" is refused.
bool SolidEdgeIntegration::_checkimport(const CadObject& doc, const std::string& fileName) {
    if (!_isAssembly(doc)) return false;
    const std::string ext = lower(fs::path(fileName).extension().string());
    const auto& parts = _setting->PARTEXTENSIONS;
    const auto& assemblies = _setting->ASSYEXTENSIONS;
    if (std::find(parts.begin(), parts.end(), ext) == parts.end() &&
        std::find(assemblies.begin(), assemblies.end(), ext) == assemblies.end())
        return false;
    return fileExists(fileName);
}

bool SolidEdgeIntegration::Import(const std::string& fileName) {
    const CadObject doc = _activeDocument();
    if (!_isAssembly(doc) || !_checkimport(doc, fileName)) return false;
    // The count of components further down reads the active document, so the target assembly has
    // to be the active one.
    ActivateDocument(doc);
    const CadObject occurrences = object(doc, "Occurrences");
    const CadObject added = invoke(occurrences, "AddByFilename", {Variant(fileName)}).toDispatch();
    // The status of the new occurrence decides: 0 to 4 is accepted, anything outside is taken back
    // and answered with false. A call that Solid Edge rejects outright leaves as an exception
    // instead.
    const long long status = number(added, "Status");
    if (status < 0 || status > 4) {
        // A refused occurrence is not left behind in the user's assembly: the import answers that
        // it failed, and an occurrence left there all the same would change the user's assembly
        // (and its bill of materials at the next save) without their knowing.
        LK_WARNING("Solid Edge refused " + q(fileName) + " with status " + std::to_string(status) + ": removed again");
        invoke(added, "Delete");
        return false;
    }
    // Beside other occurrences the new one loses its last 3D relation; alone, it keeps them all.
    if (_components(nullptr).size() > 1) {
        const CadObject relations = object(added, "Relations3d");
        // The collection counts from 1, so the item at index Count is the last relation.
        invoke(invoke(relations, "Item", {get(relations, "Count")}).toDispatch(), "Delete");
    }
    return true;
}

bool SolidEdgeIntegration::fixDocumentRelation(const std::string& /*openFileName*/, const Value& /*rapairPack*/) {
    LK_WARNING("fixDocumentRelation is not implemented");
    return false;
}

void SolidEdgeIntegration::RebuildRelations(const std::string& fileName) {
    // Sets the application's default folder to that of the file; no relation is edited here.
    // "C:\jobs\top.asm" sets "C:\jobs".
    put(app(), "DefaultFilePath", Variant(folderOf(fileName)));
}

// ---- saving, previews, PDF ---------------------------------------------------------------------------

void SolidEdgeIntegration::Save() {
    const CadObject doc = _activeDocument();
    // An empty Path means the document has no file yet, and a plain Save would have no place to
    // write to.
    if (text(doc, "Path").empty()) throw tessarix::CadError("Empty path in current file name. Please, save manually from editor.");
    invoke(doc, "Save");
}

// A free path gets a new file, the document's own path is saved in place whatever saveAsCopy says,
// and another existing file is refused.
void SolidEdgeIntegration::SaveAS(const std::string& newFilePath, bool saveAsCopy) {
    if (newFilePath.empty())
        throw tessarix::CadError("Empty path in current file name. Please, save manually from editor or Assign Document Name.");
    const CadObject doc = _activeDocument();
    if (fileExists(newFilePath)) {
        // Path is tested first because a document without a file cannot own the existing one, even
        // if its FullName should match.
        const bool own = !text(doc, "Path").empty() && samePath(text(doc, "FullName"), newFilePath);
        if (!own) {
            // Never over another file without a word: the caller decides. Deleting the file there
            // to save a new document in its place would lose another document, and saving a saved
            // document in place instead would answer success with nothing at the path asked.
            throw tessarix::CadError("The file " + q(newFilePath) + " exists already; it was not overwritten.");
        }
        // Onto the document's own file: it is made writable (the owner's write bit added, its
        // other bits kept: a mode of that bit alone would leave the file unreadable where mode
        // bits are the file's rights), Solid Edge is asked for write access, and the document
        // is saved in place.
        std::error_code ec;
        // The error code form does not throw, so a failed change of rights does not end the call
        // here; the save goes ahead and reports its own error.
        fs::permissions(text(doc, "FullName"), fs::perms::owner_write, fs::perm_options::add, ec);
        SetReadOnlyState(false);
        Save();
        return;
    }
    // SaveAs makes the new file the document's own from then on, while SaveCopyAs leaves the
    // document attached to its present file.
    invoke(doc, saveAsCopy ? "SaveCopyAs" : "SaveAs", {Variant(newFilePath)});
    // A call that returns is not taken as proof of a written file; the path is checked on disk.
    if (!fileExists(newFilePath)) throw tessarix::CadError("Error on SoliEdge SaveAs Command for file (" + q(newFilePath) + ").");
}

void SolidEdgeIntegration::renameActiveFile(const std::string& newFileName) {
    // A name without a dot gets the extension of the active document's kind, so "bracket" becomes
    // "bracket.par" for a part. A name that contains a dot is used as it stands.
    const std::string name = newFileName.find('.') == std::string::npos ? GetNewFileName(newFileName) : newFileName;
    const CadObject doc = _activeDocument();
    // This is a SaveAs under the new name, so the file under the old name is not removed. When the
    // name equals the current full path, nothing is written.
    if (name != _getFileNameByDoc(doc)) invoke(doc, "SaveAs", {Variant(name)});
}

// Makes a picture of the given file, of docObj, or of the active document, in that order of
// preference. The answer is what _writePreview returned, null when the file could not be opened or
// shown, or an empty string after an error, which is logged and not thrown.
Value SolidEdgeIntegration::SavePreview(const Value& componentDef, const CadObject& docObj) {
    LK_DEBUG("SavePreview : Start Operation.");
    Value answer = "";
    CadObject doc;
    CadObject before;
    bool openedHere = false;
    try {
        before = _activeDocument();
        if (componentDef.is_null() || componentDef == false) {
            doc = docObj ? docObj : before;
        } else if (!HQPreview) {
            // A component named by path needs HQPreview, because its document has to be opened to
            // be drawn.
            LK_ERROR("SavePreview : Document (" + q(componentDef) + ") cannot be activated.");
            return Value();
        } else {
            LK_DEBUG("SavePreview : OpenHidden.");
            const std::string path = componentDef.get<std::string>();
            // Must be asked before OpenHidden, as afterwards the file is open in either case. A
            // document the user had open already is not closed at the end.
            const bool held = _checkifopened(path) != nullptr;
            doc = OpenHidden(path);
            if (!doc) {
                LK_DEBUG("SavePreview : obj not opened.");
                return Value();
            }
            LK_DEBUG("SavePreview : obj opened (" + tessarix::com::describe(doc) + ") File (" + q(path) + ").");
            const CadObject window = invoke(doc, "Windows", {Variant(1)}).toDispatch();
            if (!window) return Value();
            openedHere = !held;
            if (number(window, "hWnd") == 0) return Value();
        }
        const CadObject window = invoke(doc, "Windows", {Variant(1)}).toDispatch();
        CadObject view;
        // A draft is fitted and saved through its window, a model through the window's View
        // object. Both then answer the same SaveAsImage call below.
        if (_isDrawing(doc)) {
            view = window;
            invoke(view, "FitEx", {Variant(c::igFitSheet)});
        } else {
            view = object(window, "View");
            invoke(view, "Fit");
        }
        LK_DEBUG("SavePreview : oiView (" + tessarix::com::describe(view) + ").");
        const std::string fullName = text(doc, "FullName");
        // Named after the file, unless a same-named file of another folder had its preview
        // written here already: then the folder's tag keeps the two apart, where the second
        // would overwrite the first and both documents would show the second's picture.
        std::string named = fullName;
        // The key leaves out folder and extension, so Part.par and Part.asm in one folder compete
        // for a name just as two files of different folders do.
        const std::string stem = lower(fs::path(baseName(fullName)).stem().string());
        const auto earlier = previewsWritten_.find(stem);
        // After C:\a\Part.par, a preview of C:\b\part.par finds the stem "part" taken by another
        // path and becomes part-, the eight-digit tag, and .par. The tagged file is not recorded,
        // so repeated previews of both documents keep their names.
        if (earlier != previewsWritten_.end() && earlier->second != pathKey(fullName)) {
            const fs::path p(baseName(fullName));
            named = (fs::path(folderOf(fullName)) / (p.stem().string() + "-" + folderTag(fullName) + p.extension().string())).string();
        } else {
            previewsWritten_[stem] = pathKey(fullName);
        }
        // _writePreview supplies the base path and the size; the function given to it adds ".png",
        // writes the image and returns the path. The view is captured by value so that it holds
        // its own reference.
        answer = _writePreview(
            [view](const std::string& base, int width, int height) {
                const std::string path = base + ".png";
                invoke(view, "SaveAsImage", {Variant(path), Variant(width), Variant(height)});
                return path;
            },
            named);
    } catch (const std::exception& e) {
        LK_ERROR("SavePreview : Generic Error " + errorText(e) + ".");
    }
    // A document opened for the preview is closed again, whether its image was made or not.
    if (doc && openedHere) {
        // The map may have been built while the preview's document was active. Close looks its
        // file up through the map, so it has to start from the document that is active then.
        assyStructure.clear();
        assyStructureKept = false;
        try {
            // The earlier document becomes active again before the close, so the user returns to
            // it. Errors in this block are logged and the finished picture is still answered.
            ActivateDocument(before);
            LK_DEBUG("SavePreview : Closing obj (" + tessarix::com::describe(doc) + ").");
            Close(_getFileNameByDoc(doc));
        } catch (const std::exception& e) {
            LK_ERROR("SavePreview : Generic Error Closing File " + errorText(e) + ".");
        }
    }
    LK_DEBUG("SavePreview : End Operation.");
    return answer;
}

// The name comes from the active document, so the document to print has to be active before this
// is called. Each dot becomes two underscores: "a.par" gives "a__par.pdf", which stays apart from
// "a__asm.pdf".
std::string SolidEdgeIntegration::getPdfFileName() {
    const std::string root = RootFileName();
    std::string name = baseName(root);
    std::string out;
    for (char ch : name) {
        if (ch == '.') out += "__";
        else out += ch;
    }
    // Same-named documents of two folders print beside each other, not over each other, in a
    // folder of the private temporary folder that no other user can prepare.
    return (fs::path(tessarix::utils::documentTempFolder("solidedge-pdf-", root)) / (out + ".pdf")).string();
}

// Prints the active document, or docObj after activating it, and returns the path of the PDF. The
// document active before is made active again after a print of docObj.
std::string SolidEdgeIntegration::PrintPDF(const CadObject& docObj) {
    const CadObject before = _activeDocument();
    if (docObj && (!ActivateDocument(docObj) || !tessarix::com::sameObject(_activeDocument(), docObj))) {
        // The printout is of the active document: one that stayed active in place of the one
        // asked for must not be printed under its name.
        std::string name;
        try {
            name = q(_getFileNameByDoc(docObj));
        } catch (const std::exception&) {
            name = tessarix::com::describe(docObj);
        }
        throw tessarix::CadError("Solid Edge refused to activate " + name + ", so no PDF of it was printed");
    }
    // Asked after the activation above, since the name is taken from whichever document is active.
    const std::string pdf = getPdfFileName();
    // An earlier printout has to go first: the check at the end looks just for the file's
    // existence and would take an old PDF for a new one.
    if (fs::exists(pdf)) {
        std::error_code ec;
        fs::remove(pdf, ec);
        if (ec) {
            throw tessarix::CadError(
                "\nCAD is trying to generate PDF, file already exists and the procedure is unable to remove it.\n\n" + q(pdf) +
                "\n\nMaybe the file is in use by another process. Please close the file and save again.\n\nSaving procedure will "
                "be stopped now.\n\nError " + q(ec.message()));
        }
    }
    invoke(_activeDocument(), "SaveAs", {Variant(pdf), Variant(0), Variant(false)});
    // The printout leaves the document as it was: no save in place, no change of its file's
    // read-only protection (a checked-in file stays protected).
    if (docObj) ActivateDocument(before);
    // A printout Solid Edge did not write is an error, not the path of a file that is not there.
    if (!fileExists(pdf)) throw tessarix::CadError("Solid Edge wrote no PDF at " + q(pdf));
    return pdf;
}

// Answers the path of the PDF, or false when the file could not be opened. Errors while printing
// are thrown by PrintPDF.
Value SolidEdgeIntegration::printPDFFromPath(const std::string& filePath) {
    const auto [doc, mustBeClose] = GetOpenedFileStatus(filePath);
    if (!doc) {
        LK_WARNING("Cannot generate PDF from document " + q(filePath) + " document not found");
        return false;
    }
    const std::string pdf = PrintPDF(doc);
    // Closes just what this call opened; a document that was open before stays open with its
    // changes.
    if (mustBeClose) Close(filePath);
    return pdf;
}

// Sizes along x, y and z of the active document's range. A document that is neither draft nor
// model, such as a weldment part, gives three zeros.
std::vector<double> SolidEdgeIntegration::_boundingBox() {
    const bool drawing = Is2D();
    if (!drawing && !IsModel()) return {0.0, 0.0, 0.0};
    // GetRangeBox returns its two corners through its arguments, so each is passed by reference to
    // an array of doubles that the call fills. The holders must outlive the call, because the
    // results are read out of them.
    const std::vector<Variant> holders = {Variant::byRef(tessarix::com::VT_ARRAY | tessarix::com::VT_R8, Variant::array({}, tessarix::com::VT_R8)),
                                          Variant::byRef(tessarix::com::VT_ARRAY | tessarix::com::VT_R8, Variant::array({}, tessarix::com::VT_R8))};
    const CadObject doc = _activeDocument();
    doc->invoke(doc->idOfName("GetRangeBox"), tessarix::com::DISPATCH_METHOD, holders);
    std::vector<double> low, high;
    for (const Variant& v : holders[0].deref().toVector()) low.push_back(v.toDouble());
    for (const Variant& v : holders[1].deref().toVector()) high.push_back(v.toDouble());
    // What Solid Edge answers is outside data: fewer than three numbers is a clear error.
    if (low.size() < 3 || high.size() < 3) {
        throw tessarix::CadError("Solid Edge answered no range for " + q(text(doc, "FullName")));
    }
    // Corners (0, 0, -5) and (100, 40, 5) give 100, 40 and 10; for a draft the third size is 0.
    return {high[0] - low[0], high[1] - low[1], drawing ? 0.0 : high[2] - low[2]};
}

}  // namespace kestro_cad_solidedge
