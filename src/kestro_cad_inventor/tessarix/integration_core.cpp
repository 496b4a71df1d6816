// Attaching to Inventor, the active document and its kind, the current entity, file names and
// the typed views of Inventor's objects.
#include <ctime>
#include "kestrova/filesystem/detail/calendar.h"
#include <filesystem>
#include <regex>
#include <string_view>
#include <thread>

#include "common/logging.h"
#include "kestro_cad_inventor/tessarix/com_access.h"
#include "kestro_cad_inventor/tessarix/inventor_integration.h"
#include "kestro_cad_inventor/tessarix/window_process.h"
#include "tessarix/com/guid.h"
#include "tessarix/dispatch.h"
#include "tessarix/errors.h"
#include "tessarix/utils.h"

namespace kestro_cad_inventor {

using namespace access;
namespace c = constant;
namespace fs = std::filesystem;

// Adjacent literals are joined into one string with nothing between them, so each piece has to
// carry its own separator at the seam: an & before the next option, or the ; that ends the fourth
// piece, since the list of invisible layers runs on into the fifth. Without it two options or two
// layer names would melt into one.
const char* const InventorIntegration::FLAT_PATTERN_DXF =
    "FLAT PATTERN DXF?AcadVersion=2007&RebaseGeometry=False&OuterProfileLayer=0&OuterProfileLayerColor=0;0;0"
    "&InteriorProfilesLayer=0&InteriorProfilesLayerColor=0;0;0&BendUpLayer=G&BendUpLayerColor=255;255;0"
    "&BendDownLayer=G&BendDownLayerColor=255;255;0&SimplifySplines=True&MergeProfilesIntoPolyline=True"
    "&InvisibleLayers=IV_ARC_CENTERS;IV_TANGENT;IV_ROLL;IV_ROLL_TANGENT;IV_ALTREP_BACK;IV_ALTREP_FRONT;"
    "IV_FEATURE_PROFILES_DOWN;IV_FEATURE_PROFILES;IV_TOOL_CENTER_DOWN;DIGI_MARKER_TOOL_1;DIGI_MARKER_TOOL_2";

IntegrationSetting::IntegrationSetting() {
    PARTEXTENSIONS = {".ipt"};
    ASSYEXTENSIONS = {".iam"};
    DRAWINGEXTENSIONS = {".idw", ".dwg", ".dxf"};
    OPENINGEXTENSIONS = {".ipn"};
}

namespace {
// A function-local static is built on first use and returned by reference, so setReadyTimeout can
// write through it and the whole program shares the one value.
std::chrono::milliseconds& readyTimeoutValue() {
    static std::chrono::milliseconds value{std::chrono::minutes(5)};
    return value;
}
std::chrono::milliseconds& readyStepValue() {
    static std::chrono::milliseconds value{1000};
    return value;
}
}  // namespace

// ---- attach and lifecycle -------------------------------------------------------------------------

InventorIntegration::InventorIntegration() : InventorIntegration(nullptr, false) {}

// With a null editorObject the class id is ignored and nothing is attached: methods that go
// through app() throw until setEditor or startEditor has run. The settings are installed in both
// cases.
InventorIntegration::InventorIntegration(const CadObject& editorObject, const Value& editorCLSID) {
    tessarix::utils::printAndLog("[__init__] Inventor Integration Start");
    if (editorObject)
        setEditor(editorObject, editorCLSID);
    else
        LK_DEBUG("[__init__] Editor com object not set");
    setSettings(std::make_shared<IntegrationSetting>());
    LK_DEBUG("[__init__] Inventor Integration Configured");
}

// A class id that counts as false (the default constructor and startEditor pass false) is no
// error: the application is attached and _CLSID keeps the value it had.
void InventorIntegration::setEditor(const CadObject& application, const Value& classId) {
    LK_DEBUG("[setEditor] Integration : Start");
    _application = application;
    if (common::pycompat::truthy(classId)) {
        // A value that is not a string is turned into its JSON text and must pass the same test,
        // so a plain number such as 42 ends in the ValueError below.
        const std::string textForm = classId.is_string() ? classId.get<std::string>() : classId.dump();
        std::string hex = textForm;
        // Braces and hyphens are dropped wherever they stand, so the braced, hyphenated and bare
        // spellings of one id all come down to the same 32 hex digits.
        hex.erase(std::remove_if(hex.begin(), hex.end(), [](char ch) { return ch == '{' || ch == '}' || ch == '-'; }), hex.end());
        if (hex.size() != 32 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            throw tessarix::ValueError("badly formed hexadecimal UUID string");
        std::string lower = hex;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        // Rebuilds the 8-4-4-4-12 form in lower case, so equal ids are equal strings:
        // {ABCDEF01-2345-6789-ABCD-EF0123456789} becomes abcdef01-2345-6789-abcd-ef0123456789. The
        // length test above is what keeps these substr calls in range.
        _CLSID = lower.substr(0, 8) + "-" + lower.substr(8, 4) + "-" + lower.substr(12, 4) + "-" + lower.substr(16, 4) + "-" +
                 lower.substr(20);
    } else {
        LK_DEBUG("[setEditor] No Clsid procided from invocation");
    }
    LK_DEBUG("[setEditor] application " + tessarix::com::describe(_application) + ", CLSID (" + q(_CLSID) + ").");
}

// dispatchInventor returns only once Inventor reports ready, and it runs before setEditor: if it
// throws, the application attached earlier stays in place.
void InventorIntegration::startEditor() { setEditor(dispatchInventor(), false); }

// The one gate to the attached application: going through it turns a missing attachment into a
// CadError instead of a call on a null object.
const CadObject& InventorIntegration::app() const {
    if (!_application) throw tessarix::CadError("Inventor is not attached");
    return _application;
}

std::chrono::milliseconds InventorIntegration::readyTimeout() { return readyTimeoutValue(); }

// Applies to the whole program, not to one integration. A wait already running keeps the deadline
// it worked out at its start but takes up the new step at its next pause. A timeout of zero still
// reads Ready once before giving up.
void InventorIntegration::setReadyTimeout(std::chrono::milliseconds timeout, std::chrono::milliseconds step) {
    readyTimeoutValue() = timeout;
    readyStepValue() = step;
}

// Inventor's Ready is read once a second until it says ready. The wait gives up after five
// minutes (readyTimeout) rather than never: an Inventor stuck on a dialog nobody sees, or hung,
// would otherwise hold the tray's command, and with it the whole program, for good. Five minutes
// is far beyond what a start or a long regeneration takes; the user is told to finish what
// Inventor is doing and try again.
CadObject dispatchInventor() {
    CadObject application = tessarix::utils::dispatchObject("Inventor.Application", true);
    // The steady clock is not moved by changes to the system time, so the wait can be neither cut
    // short nor stretched by them. Time spent in dispatchObject is not counted.
    const auto deadline = std::chrono::steady_clock::now() + readyTimeoutValue();
    // Ready is read before the deadline is looked at, so an Inventor that is ready at once costs
    // no pause, and one that gets ready during the last pause is still accepted. The error can
    // therefore come about one step after the deadline.
    while (!flag(application, "Ready")) {
        if (std::chrono::steady_clock::now() >= deadline) {
            throw tessarix::CadError("Inventor is busy and did not get ready in time. Finish what Inventor is doing and try again.");
        }
        std::this_thread::sleep_for(readyStepValue());
    }
    return application;
}

void InventorIntegration::SetWorkingDirectory(const std::string& filename) {
    put(object(app(), "FileOptions"), "ProjectsPath", Variant(filename));
}

// Writes the same ProjectsPath as SetWorkingDirectory, so the later of the two calls wins. Only
// this one also remembers the path, and only after the write has returned.
void InventorIntegration::SetUserDirectory(const std::string& filename) {
    put(object(app(), "FileOptions"), "ProjectsPath", Variant(filename));
    userDirectoryPath = filename;
}

long long InventorIntegration::Hwnd() { return number(app(), "MainFrameHWND"); }

Value InventorIntegration::getProcessId() { return window_process::processOfWindow(Hwnd()); }

Value InventorIntegration::quitApplication() {
    invoke(app(), "Quit");
    return Value();
}

// A ribbon name missing from the table gives an empty array, not an error.
Value InventorIntegration::GetRibbonStatus(const std::string& ribbonName) {
    const auto it = c::dictRibbons.find(ribbonName);
    return it == c::dictRibbons.end() ? Value::array() : Value(it->second);
}

// Asks once and answers at once; the waiting is done in dispatchInventor alone.
bool InventorIntegration::IsReady() { return flag(app(), "Ready"); }

std::string InventorIntegration::_now() {
    return kestrova::filesystem::detail::formatFields(
        kestrova::filesystem::detail::localFields(static_cast<std::int64_t>(std::time(nullptr))), "%d/%m/%Y %H:%M:%S");
}

// ---- active document and kinds -------------------------------------------------------------------

CadObject InventorIntegration::_activeDocument() { return object(app(), "ActiveEditDocument"); }

// The kind is read through askedOnce, so during a component's read _isModel, which tries part and
// then assembly, costs one question to Inventor instead of two.
bool InventorIntegration::_isPart(const CadObject& doc) { return askedOnce(doc, "DocumentType").toInt() == c::kPartDocumentObject; }
bool InventorIntegration::_isAssembly(const CadObject& doc) {
    return askedOnce(doc, "DocumentType").toInt() == c::kAssemblyDocumentObject;
}
bool InventorIntegration::_isDrawing(const CadObject& doc) { return number(doc, "DocumentType") == c::kDrawingDocumentObject; }
// The null test comes first, so a missing document is simply no model and is not asked for its
// type.
bool InventorIntegration::_isModel(const CadObject& doc) { return doc && (_isPart(doc) || _isAssembly(doc)); }
// True for a document of whatever kind that refers to a part or an assembly, so an assembly with
// components passes too. Callers that mean a drawing have to settle that themselves, as IsLayout
// does with Is2D and _getDocType by trying models first.
bool InventorIntegration::_isLayout(const CadObject& doc) { return !_getReferredModels(doc).empty(); }

namespace {
// Documents are compared with sameObject rather than by handle, as two handles may stand for one
// document. The first one met is kept, so the order of the references is preserved.
void appendOnce(std::vector<CadObject>& list, const CadObject& doc) {
    for (const auto& d : list) {
        if (tessarix::com::sameObject(d, doc)) return;
    }
    list.push_back(doc);
}
}  // namespace

std::vector<CadObject> InventorIntegration::_getReferredDocs(const CadObject& doc) {
    std::vector<CadObject> out;
    for (const auto& d : enumerate(object(doc, "ReferencedDocuments"))) appendOnce(out, d);
    return out;
}

std::vector<CadObject> InventorIntegration::_getAllReferredDocs(const CadObject& doc) {
    std::vector<CadObject> out;
    for (const auto& d : enumerate(object(doc, "AllReferencedDocuments"))) appendOnce(out, d);
    return out;
}

// A null document means the active one. References that are neither part nor assembly are left
// out.
std::vector<CadObject> InventorIntegration::_getReferredModels(const CadObject& given) {
    const CadObject doc = given ? given : _activeDocument();
    std::vector<CadObject> out;
    for (const auto& d : _getReferredDocs(doc)) {
        if (_isModel(d)) appendOnce(out, d);
    }
    return out;
}

bool InventorIntegration::IsModel() { return _isModel(_activeDocument()); }
bool InventorIntegration::isAssembly() { return _isAssembly(_activeDocument()); }
bool InventorIntegration::Is2D() { return _isDrawing(_activeDocument()); }
bool InventorIntegration::IsLayout() { return Is2D() && !_getReferredModels(_activeDocument()).empty(); }
bool InventorIntegration::HasToBeSaved() { return flag(_activeDocument(), "Dirty"); }
std::string InventorIntegration::RootFileName() { return _getFileNameByDoc(_activeDocument()); }

// A name without a dot gets the extension of the current entity: "plate" becomes "plate.ipt" in a
// part. A name with a dot is used as it stands. If the result equals the current full name,
// nothing is done.
void InventorIntegration::renameActiveFile(const std::string& newFileName) {
    const CadObject doc = _activeDocument();
    std::string name = newFileName;
    if (name.find('.') == std::string::npos) name = GetNewFileName(name);
    const std::string current = text(doc, "FullFileName");
    if (current == name) return;
    // A document that already has a file goes through SaveAs, where false means that it is not a
    // copy: the open document carries on under the new name. One never saved has an empty
    // FullFileName and is only given its name here; no save is called.
    if (!current.empty()) {
        invoke(doc, "SaveAs", {Variant(name), Variant(false)});
    } else {
        put(doc, "FullFileName", Variant(name));
    }
}

// Kinds other than assembly and drawing fall through to ".ipt", whereas _getDocExteFromType
// answers an empty string for a kind it does not know.
std::string InventorIntegration::getActiveExtention() {
    if (isAssembly()) return ".iam";
    // A drawing is a drawing whether or not it shows a model, and a DWG drawing is a ".dwg":
    // answered ".ipt" (or ".idw"), the drawing would be renamed or saved under another kind's
    // extension.
    if (Is2D()) return _getDocExteFromType(_activeDocument());
    return ".ipt";
}

// Takes the first model in reference order, or an empty string when there is none. Errors from
// ModelFromLayout pass through.
Value InventorIntegration::GetModelOfLayout() {
    const Value models = ModelFromLayout();
    return models.empty() ? Value("") : models[0];
}

Value InventorIntegration::ModelFromLayout() {
    LK_DEBUG("[ModelFromLayout] : Start.");
    return modelFilesOfLayout(nullptr);
}

// A null drawing means the active document, which must then be a drawing or the answer is an empty
// array. A drawing passed in is not tested for its kind. One unsaved or missing model fails the
// whole call, so a list that is returned names only files found on disk.
Value InventorIntegration::modelFilesOfLayout(const CadObject& drawing) {
    try {
        Value out = Value::array();
        if (!drawing && !Is2D()) return out;
        for (const auto& doc : _getReferredModels(drawing ? drawing : _activeDocument())) {
            const std::string name = _getFileNameByDoc(doc);
            if (name.empty()) throw tessarix::CadError("Save the reference model before to proceed.");
            if (!fileExists(name)) throw tessarix::CadError("Reference model does not exist. Save it before to proceed.");
            // The documents are already distinct as objects; this second test is on the file name,
            // so two documents giving the same name yield one entry.
            if (std::find(out.begin(), out.end(), Value(name)) == out.end()) out.push_back(name);
        }
        return out;
    } catch (const std::exception& e) {
        // The errors thrown in the loop above land here as well, so callers see a CadError with
        // the same prefix whether the model was unsaved or Inventor refused a call.
        const std::string message = "[ModelFromLayout] : Exception raised. " + errorText(e);
        LK_ERROR(message);
        throw tessarix::CadError(message);
    }
}

// Starts with an empty path, which the recursion then shares by reference.
std::vector<CadObject> InventorIntegration::_getDerivedModel(const CadObject& doc, bool recurse) {
    DescentPath walking;
    return _getDerivedModel(doc, recurse, walking);
}

// With `recurse`, a base that derives (through further bases) from a part being followed
// further up ends the chain there, with a warning: followed, the chain would go round for ever.
std::vector<CadObject> InventorIntegration::_getDerivedModel(const CadObject& doc, bool recurse, DescentPath& walking) {
    // Depth first: each base is followed directly by its own bases. If A derives from B and C, and
    // B from D, the answer for A is B, D, C. A document that is null or not a part gives an empty
    // list, which also ends the recursion.
    std::vector<CadObject> out;
    if (!doc || !_isPart(doc)) return out;
    CadObject definition = object(doc, "ComponentDefinition");
    // A definition that hands back no ReferenceComponents object derives from nothing, and the
    // function leaves before that object is used.
    if (!definition || !definition->call("ReferenceComponents").toDispatch()) return out;
    const CadObject references = object(definition, "ReferenceComponents");
    for (const auto& component : enumerate(object(references, "DerivedPartComponents"))) {
        // A component without a descriptor, or whose descriptor yields no document, is passed over
        // and the others are still read.
        const CadObject descriptor = object(component, "ReferencedDocumentDescriptor");
        if (!descriptor) continue;
        const CadObject base = object(descriptor, "ReferencedDocument");
        if (!base) continue;
        if (std::any_of(out.begin(), out.end(), [&](const CadObject& d) { return tessarix::com::sameObject(d, base); })) continue;
        // Without recursion the direct bases are enough, so no file names are read and no cycle
        // test is needed.
        if (!recurse) {
            out.push_back(base);
            continue;
        }
        const std::string own = text(doc, "FullFileName");
        const std::string baseName = text(base, "FullFileName");
        // Checks the parts being followed and the part itself, which is not yet on the path. If A
        // derives from B and B from A, then while B is read the path holds A: A is skipped with a
        // warning and the answer for A is just B.
        if (walking.has(baseName) || samePath(baseName, own)) {
            LK_WARNING(cycleWarning(baseName));
            continue;
        }
        out.push_back(base);
        {
            // The block limits the step to the recursion: the part counts as being followed only
            // while its base is explored. A base shared by two branches is therefore no cycle, and
            // can appear twice: with B and C both deriving from D, the answer is B, D, C, D.
            const auto step = walking.enter(own);
            for (const auto& further : _getDerivedModel(base, true, walking)) out.push_back(further);
        }
    }
    return out;
}

Value InventorIntegration::DerivedFromModel() {
    // What Inventor refuses on the way reaches the caller: an empty answer would say that the
    // part derives from nothing.
    Value out = Value::array();
    // An active document that is not a part gives an empty array. Unlike modelFilesOfLayout, this
    // does not check that the files exist.
    for (const auto& doc : _getDerivedModel(_activeDocument())) {
        const std::string name = _getFileNameByDoc(doc);
        if (std::find(out.begin(), out.end(), Value(name)) == out.end()) out.push_back(name);
    }
    return out;
}

// ---- current entity, names, types ------------------------------------------------------------------

CadObject InventorIntegration::_getCurrentEnt() {
    // In an assembly the user may be working on something inside it, so ActivatedObject is
    // preferred, with the document itself as the fallback. Other kinds answer the active document.
    const CadObject doc = _activeDocument();
    if (!doc) return doc;
    if (_isAssembly(doc)) {
        const CadObject activated = object(doc, "ActivatedObject");
        return activated ? activated : doc;
    }
    return doc;
}

// With selectedItem, the first component occurrence in the selection wins and other selected
// objects are ignored. If there is none, the call goes on as though nothing had been asked of the
// selection.
CadObject InventorIntegration::GetCurrent(bool selectedItem) {
    if (selectedItem) {
        for (const auto& selected : items(object(_activeDocument(), "SelectSet"))) {
            // A selected object whose type the table does not know is passed over.
            const auto description = getTypeDescription(selected);
            if (!description) continue;
            if (description->name == "kComponentOccurrenceProxyObject" || description->name == "kComponentOccurrenceObject")
                return castObjType(selected);
        }
    }
    const CadObject current = _getCurrentEnt();
    const CadObject edited = _activeDocument();
    if (tessarix::com::sameObject(current, edited) && IsLayout()) return _activeDocument();
    return current;
}

std::string InventorIntegration::GetRealFileName() {
    const CadObject current = _getCurrentEnt();
    return current ? _getFileNameByDoc(current) : std::string();
}

// A document never saved has no file name, so its display name stands in. The result is thus not
// sure to be a path.
std::string InventorIntegration::GetCurrentFileName() {
    const std::string real = GetRealFileName();
    if (!real.empty()) return real;
    const CadObject doc = _activeDocument();
    return doc ? text(doc, "DisplayName") : std::string();
}

// The extension comes from the current entity, not from docName: an empty name in a part gives
// "Void.ipt". A kind without a known extension leaves the name bare.
std::string InventorIntegration::GetNewFileName(const std::string& docName) {
    return (docName.empty() ? std::string("Void") : docName) + _getDocExteFromType(_getCurrentEnt());
}

// The object's Type decides where its file name is found, and a type not handled here throws
// rather than passing for an unsaved file. An empty answer means that there is no file name, and
// callers test for it.
std::string InventorIntegration::_getFileNameByDoc(const CadObject& obj) {
    const long long type = askedOnce(obj, "Type").toInt();
    if (type == c::kDocumentDescriptorObject) return text(castDocumentType(obj), "FullDocumentName");
    if (type == c::kComponentOccurrenceObject || type == c::kComponentOccurrenceProxyObject)
        return text(object(object(obj, "Definition"), "Document"), "FullFileName");
    // A document's file is asked once during a component's read: the walk names the row by it
    // and its props carry it again.
    if (type == c::kDocumentObject) return askedOnce(castDocumentType(obj), "FullFileName").toString();
    // A virtual component has no file behind it, so an empty name is its proper answer and not an
    // error.
    if (type == c::kVirtualComponentDefinitionObject) return "";
    const auto description = getTypeDescription(obj);
    const std::string shown =
        description ? "(" + q(description->name) + ", " + q(description->description) + ")" : std::string("None");
    throw tessarix::NotImplementedError("Objet " + shown + " not impemented");
}

// Cuts off the extension only; the folder stays. "C:\jobs\plate.v2.ipt" gives "C:\jobs\plate.v2",
// while "C:\jobs.v2\plate" comes back whole because its last dot lies before the last slash.
std::string InventorIntegration::_getNameByFile(const std::string& fileName) {
    if (fileName.empty()) return "";
    const auto slash = fileName.find_last_of("/\\");
    const auto dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return fileName;
    return fileName.substr(0, dot);
}

// The single place that pairs a model's type code with its extension, shared by _getDocType and
// _getDocExteFromType so that the two cannot disagree.
std::optional<std::pair<std::string, std::string>> InventorIntegration::modelTypeAndExtension(long long documentType) {
    if (documentType == c::kPartDocumentObject) return std::pair<std::string, std::string>{"3DP", ".ipt"};
    if (documentType == c::kAssemblyDocumentObject) return std::pair<std::string, std::string>{"3DA", ".iam"};
    return std::nullopt;
}

// The order matters. Models are settled first because _isLayout would also accept an assembly with
// references, and layout is tried before plain drawing because a drawing that shows a model is
// both.
std::string InventorIntegration::_getDocType(const CadObject& doc) {
    if (const auto model = modelTypeAndExtension(number(doc, "DocumentType"))) return model->first;
    if (_isLayout(doc)) return "2DLY";
    if (_isDrawing(doc)) return "2D";
    return "";
}

std::string InventorIntegration::_getDocExteFromType(const CadObject& doc) {
    if (const auto model = modelTypeAndExtension(number(doc, "DocumentType"))) return model->second;
    if (_isDrawing(doc)) return flag(castObj(doc, "DrawingDocument"), "IsInventorDWG") ? ".dwg" : ".idw";
    return "";
}

int InventorIntegration::_getVersion() {
    if (versionDuringRead_) return *versionDuringRead_;
    return static_cast<int>(number(object(app(), "SoftwareVersion"), "Major"));
}

// Fixes the version for the lifetime of this object, so _getVersion stops asking Inventor. A
// nested one gets the value already held, and its destructor puts back what it found; they must
// therefore end in reverse order, as scoped objects do.
InventorIntegration::VersionDuringRead::VersionDuringRead(InventorIntegration& self)
    : self_(self), before_(self.versionDuringRead_) {
    self_.versionDuringRead_ = self_._getVersion();
}

InventorIntegration::VersionDuringRead::~VersionDuringRead() { self_.versionDuringRead_ = before_; }

// Only the outermost read owns the store of answers. A nested one finds it present, adds to it and
// leaves it alone at its end, so answers last until the outermost read is over.
InventorIntegration::OneReadOfAComponent::OneReadOfAComponent(InventorIntegration& self)
    : self_(self), owner_(!self.componentRead_) {
    if (owner_) self_.componentRead_.emplace();
}

InventorIntegration::OneReadOfAComponent::~OneReadOfAComponent() {
    if (owner_) self_.componentRead_.reset();
}

// Outside a component's read, or for a null object, this is a plain get. Inside one, the first
// answer is reused until the read ends, so it suits only members that do not change meanwhile.
// Entries are matched by handle and member name: another handle to the same object asks again.
Variant InventorIntegration::askedOnce(const CadObject& obj, const char* member) {
    if (!componentRead_ || !obj) return get(obj, member);
    for (const auto& answer : componentRead_->answers) {
        if (answer.of == obj && std::string_view(answer.member) == member) return answer.value;
    }
    // The answer is stored only after get has returned, so a call that throws leaves nothing
    // behind and the next one asks Inventor again.
    Variant value = get(obj, member);
    componentRead_->answers.push_back({obj, member, value});
    return value;
}

// Works on its own copy of checkAttrs and returns it; anything but an object is replaced by an
// empty one. The fields written here overwrite what was there, except revisionid, which is set to
// 0 only when absent.
Value InventorIntegration::Populate(Value checkAttrs, const CadObject& occurrence) {
    if (!checkAttrs.is_object()) checkAttrs = Value::object();
    const std::string path = _getFileNameByDoc(object(object(occurrence, "Definition"), "Document"));
    checkAttrs["Configuration"] = "default";
    checkAttrs["CADComponentID"] = text(occurrence, "Name");
    checkAttrs["full_file_name"] = path;
    checkAttrs["ComponentDef"] = path;
    if (!checkAttrs.contains("revisionid")) checkAttrs["revisionid"] = 0;
    checkAttrs["FalseBomRelation"] = flag(occurrence, "Excluded");
    return checkAttrs;
}

void InventorIntegration::SetCurrent(const Value&) {}
// The configuration answers are fixed and do not ask Inventor; they agree with the "default" that
// Populate writes.
bool InventorIntegration::getConfigID(const Any&) { return false; }
std::string InventorIntegration::getActiveConfigurationName(const Any&) { return ""; }
bool InventorIntegration::IsLocal() { return false; }
bool InventorIntegration::IsDefaultConfiguration() { return true; }

// An unknown type gives no value instead of throwing, which leaves the choice to the caller:
// GetCurrent skips the object, castObjType raises an error.
std::optional<c::TypeDescription> InventorIntegration::getTypeDescription(const CadObject& obj) {
    const auto it = c::entity_type.find(static_cast<int>(askedOnce(obj, "Type").toInt()));
    if (it == c::entity_type.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> InventorIntegration::getDocumentEntityName(const CadObject& doc) {
    const auto it = c::entity_type_document.find(static_cast<int>(askedOnce(doc, "DocumentType").toInt()));
    if (it == c::entity_type_document.end()) return std::nullopt;
    return it->second;
}

// No typed interface wrappers are generated from Inventor's type library here: every object is
// reached late bound, by member name, and the late-bound object is the object itself. So the
// typed view is never had, and each cast says so at debug level, naming the interface asked.
CadObject InventorIntegration::castObj(const CadObject& obj, const std::string& strObj) {
    // The level is tested first so that the error text is not built for each cast when debug
    // logging is off. The same handle is returned either way, which lets askedOnce recognise an
    // object after a cast.
    if (common::logging::root().isEnabledFor(common::logging::DEBUG)) {
        const tessarix::NotImplementedError why("no typed interface of Inventor's type library is built: " +
                                                (strObj.empty() ? std::string("no interface name") : strObj));
        LK_DEBUG(common::pycompat::percentFill("CastTo %s failed (%r): late bound instead",
                                               {strObj, tessarix::errorRepr(why)}));
    }
    return obj;
}

CadObject InventorIntegration::castDocumentType(const CadObject& ent) {
    if (!ent) return nullptr;
    // A kind the table does not know gives no name: the cast then answers the late-bound object.
    return castObj(ent, getDocumentEntityName(ent).value_or(""));
}

CadObject InventorIntegration::castObjType(const CadObject& obj) {
    const auto description = getTypeDescription(obj);
    // Stricter than castDocumentType: here an unknown type is an error, so callers that may meet
    // one check getTypeDescription beforehand.
    if (!description) throw tessarix::CadError("Unknown Inventor object type " + std::to_string(number(obj, "Type")));
    // Derives the interface name from the table's constant: the leading k is dropped, then each
    // "Object" is removed. kComponentOccurrenceProxyObject becomes ComponentOccurrenceProxy.
    std::string name = description->name.substr(1);
    for (auto pos = name.find("Object"); pos != std::string::npos; pos = name.find("Object")) name.erase(pos, 6);
    return castObj(obj, name);
}

}  // namespace kestro_cad_inventor
