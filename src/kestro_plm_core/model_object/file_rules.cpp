// The document node's renaming and naming, save, revision and clone rules, previews and code
// proposals.
#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/check_in_rules.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/core_utils.h"
#include "kestro_plm_core/cad/custom_hooks.h"
#include "kestro_plm_core/client/translation.h"
#include "kestro_plm_core/fennix_commands.h"
#include "kestro_plm_core/model_object/erp_connector.h"
#include "kestro_plm_core/model_object/file_model_object.h"

#include <functional>
#include "kestro_plm_core/model_object/node_hooks.h"
#include "kestro_plm_core/model_object/not_writable.h"
#include "kestro_plm_core/model_object/own_document.h"
#include "kestro_plm_core/model_object/path_rules.h"
#include "kestrova/filesystem/folders.h"
#include "kestrova/filesystem/traced_error.h"
#include "kestrova/filesystem/paths.h"
#include "kestrova/filesystem/platform_processes.h"
#include "kestrova/filesystem/thumbnails.h"
#include "kestrova/web/private_files.h"
#include "tabulo/rpc/errors.h"
#include "tessarix/com/errors.h"
#include "vuvidevur/core/contract.h"

namespace kestro_plm_core::model_object {

namespace fs = std::filesystem;
namespace pyc = common::pycompat;
namespace paths = kestrova::filesystem::paths;
using cad::GLOBAL_CONFIGURATION;

namespace {

// What the CAD said of a call it refused: an automation error's own description ("The document
// is open read-only.", or its code's text when the program gave none), else the error's text.
std::string cadWords(const std::exception& error) {
    if (const auto* com = dynamic_cast<const tessarix::com::ComError*>(&error)) return com->description();
    return error.what();
}

// The rename rule's view of a node.
class NodeRenameSubject : public cad::RenameSubject {
public:
    NodeRenameSubject(FileModelObject& node, ErpConnector* connector) : node_(node), connector_(connector) {}
    std::pair<Value, Value> getOdooProps() override { return node_.getOdooProps(); }
    Value getNextDocumentName(const Value& code) override {
        if (!connector_) throw std::runtime_error("A document name is given by the ERP, and there is no connection");
        return connector_->getNextDocumentName(code);
    }

private:
    FileModelObject& node_;
    ErpConnector* connector_;
};

// The preview the file carries itself, else the one the platform draws for its type.
void platformThumbnail(const std::string& from, const std::string& to) {
    kestrova::filesystem::extractThumbnail(from, to);
}

ThumbnailExtractor& installedExtractor() {
    static ThumbnailExtractor current = &platformThumbnail;
    return current;
}

// Whether the platform's road makes the previews (no other extractor set).
std::atomic<bool>& platformExtractor() {
    static std::atomic<bool> platform{true};
    return platform;
}

long long wholeNumber(const Value& value) {
    if (value.is_null() || (value.is_string() && value.get<std::string>().empty())) return 0;
    const Value converted = cad::toInteger(value);
    return converted.get<long long>();
}

}  // namespace

void setThumbnailExtractor(ThumbnailExtractor extractor) {
    platformExtractor() = !extractor;
    installedExtractor() = extractor ? std::move(extractor) : ThumbnailExtractor(&platformThumbnail);
}

// ---- renaming and naming --------------------------------------------------------------------

void FileModelObject::rename(bool fromProduct) {
    auto [documentValues, productValues] = getOdooProps();
    const auto tpl = GLOBAL_CONFIGURATION()._configT();
    if (!productValues.empty()) {
        const Value code = productValues.value(tpl->odoo_product_code(), Value());
        const Value revision = productValues.value(tpl->odoo_product_revision(), Value());
        if (pyc::truthy(code) && fromProduct && !_isLocal) {
            documentValues[tpl->odoo_document_code()] = code;
            documentValues[tpl->odoo_document_revision()] = revision;
            setOdooProps(documentValues);
        }
        renameFile(code, revision);
    } else if (!documentValues.empty()) {
        setOdooProps(documentValues);
        renameFile();
    } else {
        LK_WARNING("Unable to setUp file name missing product property");
    }
}

std::string FileModelObject::renameFile(const Value& product_eng_code, const Value& product_eng_revision) {
    if (_isLocal || _isAbstact) {
        auto [documentValues, productValues] = getOdooProps();
        const Value name = productValues.value(GLOBAL_CONFIGURATION()._configT()->odoo_product_name(), Value(""));
        adapter().renameSelectedComponent(
            path_rules::textOf(product_eng_code) + "_" + path_rules::textOf(product_eng_revision),
            pyc::truthy(name) ? path_rules::textOf(name) : std::string());
        return "";
    }
    std::string extension = path_rules::splitExtension(_fileName).second;
    if (extension.empty()) extension = path_rules::textOf(adapter().getFileExtension());
    NodeRenameSubject subject(*this, _odooConnector.get());
    const std::string name = path_rules::textOf(GLOBAL_CONFIGURATION().renameRule(subject));
    // The name comes from the ERP (its next document name): a plain name in the work space, never
    // a way out of it ("../x", an absolute name, a backslash on Windows); issue 84 asked for it.
    if (!paths::isPlainFileName(name + extension))
        throw check_in_rules::UnsafeFileName(
            "The ERP gave the name " + pyc::repr(name) + " for " + _fileName +
            ", which is not a plain file name (it holds a folder, \"..\", a drive or an absolute path): nothing was "
            "saved under it.");
    const std::string newPath = (fs::path(GLOBAL_CONFIGURATION().current_pws_path()) / (name + extension)).string();
    // A file already at the new path is never saved over without a word: it is another
    // document's file in the work space (the ERP gave a name a file already has), and the CAD's
    // save would replace it with this one, losing it. It is a file that cannot be written where it
    // goes: a clone stopped here is no clone, and says so, with what Odoo holds.
    std::error_code ec;
    if (!paths::samePath(newPath, _fileName) && fs::exists(newPath, ec))
        throw NotWritable(newPath + " already exists: " + _fileName + " is not saved over it");
    Value documentCode = Value::object();
    documentCode[GLOBAL_CONFIGURATION()._configT()->odoo_document_code()] = name;
    setOdooProps(documentCode);
    const std::string oldPath = _fileName;
    _fileName = newPath;
    std::string active;
    if (adapter().offers("saveFileAs") && !oldPath.empty()) active = path_rules::textOf(adapter().activeFileName());
    try {
        if (!active.empty() && !paths::samePath(active, oldPath)) {
            adapter().saveFileAs(oldPath, newPath);
        } else {
            // Saved from the node's own document, whatever the CAD has active: saving the active
            // document, when it is another one, would put that document's content under this
            // node's new name and leave this node's file unsaved.
            own_document::withOwnDocumentActive(adapter(), oldPath, [&] { adapter().saveAs(newPath, false); });
        }
    } catch (const std::exception& error) {
        // The file stays where it was: a work space that cannot be written is said as such, not
        // as the CAD's automation error.
        _fileName = oldPath;
        raiseWhenNotWritable(newPath, error);
        throw;
    }
    _followMove(oldPath);
    return name;
}

void FileModelObject::assignDocName(FileModelObject* relatedModel) {
    std::string seed;
    if (relatedModel) {
        for (const Value& candidate : {relatedModel->getCompCode(), relatedModel->getDocCode()}) {
            const std::string text = path_rules::strip(path_rules::textOf(candidate));
            if (!text.empty() && text != "-") {
                seed = text;
                break;
            }
        }
    }
    const auto tpl = GLOBAL_CONFIGURATION()._configT();
    Value documentValues = Value::object();
    documentValues[tpl->odoo_document_revision()] = 0;
    if (!seed.empty()) documentValues[tpl->odoo_document_code()] = seed;
    setOdooProps(documentValues, Value::object(), _activeConfiguration);
    renameFile();
    write();
}

Value FileModelObject::getRelatedModels() { return adapter().getRelatedModels(); }
std::vector<std::string> FileModelObject::Extention2D() { return adapter().drawingExtensions(); }

void FileModelObject::open(bool updateProps) {
    adapter().open(_fileName);
    if (updateProps && !_isAbstact) write(_activeConfiguration);
}

Value FileModelObject::importInto() { return adapter().import_document(_fileName); }

// ---- save, revision and clone rules ---------------------------------------------------------

bool FileModelObject::cadSave(bool makePdf) {
    if (_isLocal || _isAbstact) throw std::runtime_error("Unable to save a local or abstract File");
    _cadSaveFailure.clear();
    try {
        // The CAD saves its active document: the node's own is made active for it. Asked while
        // another document is active, the save wrote that other file and judged this one.
        own_document::withOwnDocumentActive(adapter(), _fileName, [&] { adapter().save(); });
    } catch (const std::exception& error) {
        LK_ERROR("Unable to save the file " + _fileName + " for error: " + error.what());
        // Kept in the CAD's own words for the command that tells the user: the log alone knew
        // why the CAD refused the save. A file or folder that cannot be written is said as such
        // first: the CAD's words name the file, not what to mend.
        const auto why = whyNotWritable(_fileName);
        _cadSaveFailure = why ? *why : cadWords(error);
        return false;
    }
    const std::string reason = notWrittenReason();
    if (!reason.empty()) {
        LK_ERROR("The CAD did not write " + _fileName + ": " + reason);
        _cadSaveFailure = reason;
        return false;
    }
    if (makePdf) {
        try {
            generatePdf();
        } catch (const std::exception& error) {
            LK_ERROR("Unable to save the file " + _fileName + " for error: " + error.what());
            _cadSaveFailure = cadWords(error);
            return false;
        }
    }
    return true;
}

std::string FileModelObject::notWrittenReason() {
    if (isReadOnly()) return "the file is read-only";
    if (_fileName.empty() || !_cadExtention || !_cadExtention->offers("openStates")) return "";
    Value states;
    try {
        states = _cadExtention->openStates({_fileName});
    } catch (const std::exception& error) {
        LK_WARNING("The CAD could not say whether " + _fileName +
                   " is saved: " + kestrova::filesystem::exceptionRepr(error));
        return "";
    }
    if (!states.is_object()) return "";
    for (auto it = states.begin(); it != states.end(); ++it) {
        if (!path_rules::sameFile(it.key(), _fileName)) continue;
        const Value& state = it.value();
        if (state.is_object() && pyc::truthy(state.value("modified", Value(false)))) {
            // The save left the changes in the CAD: where the file cannot be written (its folder
            // refuses it), that is why, and the user is told what to mend.
            if (const auto why = whyNotWritable(_fileName)) return *why;
            return "the CAD still holds changes not saved";
        }
    }
    return "";
}

std::pair<bool, std::string> FileModelObject::canBeSaved() {
    if (_isLocal || _isAbstact) {
        LK_WARNING("Enable to save a local or abstract File");
        if (_isLocal)
            return {false, client::_("A local component is saved with the file that holds it: save that file.")};
        return {false, client::_("This component has no file of its own to save.")};
    }
    reloadCadProps();
    auto [documentValues, productValues] = getOdooProps();
    return connector().attachmentCanBeSaved(documentValues);
}

std::string FileModelObject::folderNotWritableReason() const {
    if (_fileName.empty() || _isLocal || _isAbstact) return "";
    const std::string folder = paths::dirName(_fileName);
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec))
    {
        return client::fillText(
            client::_("The file is in a folder this program cannot reach: save it under a folder of yours first.\n%s"),
            {_fileName});
    }
    bool readOnly = false;
    try {
        readOnly = paths::isReadOnly(folder);
    } catch (const std::exception&) {
        readOnly = true;
    }
    if (!readOnly) return "";
    return client::fillText(
        client::_("The file is in a folder that cannot be written: save it under a folder of yours first.\n%s"),
        {_fileName});
}

bool FileModelObject::isReadOnly() const {
    if (_fileName.empty()) return false;
    std::error_code ec;
    if (!fs::is_regular_file(_fileName, ec)) return false;
    try {
        return paths::isReadOnly(_fileName);
    } catch (const std::exception&) {
        return false;
    }
}

std::pair<bool, bool> FileModelObject::isRevisable() {
    auto [documentValues, productValues] = getOdooProps();
    bool document = false;
    bool product = false;
    // A check that could not reach the server or its database is no answer: New Revision says
    // that in the user's words, where "not revisable" sent the designer after a release that
    // was already made (issue 83 asked for it).
    try {
        document = connector().isDocumentRevisable(documentValues);
    } catch (const std::exception& error) {
        LK_ERROR(std::string("isRevisable: the document check failed, taken as not revisable: ") + error.what());
        if (tabulo::rpc::failedCallWords(error)) throw;
    }
    try {
        product = connector().isProductRevisable(productValues);
    } catch (const std::exception& error) {
        LK_ERROR(std::string("isRevisable: the product check failed, taken as not revisable: ") + error.what());
        if (tabulo::rpc::failedCallWords(error)) throw;
    }
    return {document, product};
}

std::pair<Value, Value> FileModelObject::callOdooGetIds() {
    auto [documentValues, productValues] = getOdooProps();
    return {connector().getDocumentId(documentValues), connector().getProductProductId(productValues)};
}

namespace {

// The CAD property a new revision is written into; a mapping that links none to the revision
// field is said in the user's words (looked up unguarded, it stopped New Revision with a bare
// "'engineering_revision'").
std::string revisionProperty(const std::function<const std::string&()>& cadName, const std::string& field,
                             const char* what) {
    try {
        return cadName();
    } catch (const std::out_of_range&) {
        throw std::runtime_error(std::string("The new revision cannot be written into the file: the mapping links no "
                                             "CAD property to the ") + what + "'s revision (" + field +
                                 "). Link one in the Mapping dialog, then make the new revision.");
    }
}

// The CAD property that holds the product's revision; none when no mapping links one. A
// product whose mapping links no property to its revision has the file's, its document's (see
// addPlmProductKeys): its new revision goes there (asked for by issue 76).
const std::string* productRevisionProperty() {
    const auto& global = GLOBAL_CONFIGURATION();
    const auto tpl = global._configT();
    const auto& products = global.PRODUCT()->ODOO_CAD;
    if (auto found = products.find(tpl->odoo_product_revision()); found != products.end()) return &found->second;
    const auto& documents = global.DOCUMENT()->ODOO_CAD;
    if (auto found = documents.find(tpl->odoo_document_revision()); found != documents.end()) return &found->second;
    return nullptr;
}

}  // namespace

void FileModelObject::revisionProductProperty() {
    auto [documentValues, productValues] = getOdooProps();
    const auto tpl = GLOBAL_CONFIGURATION()._configT();
    const std::string cadName = revisionProperty(
        [&]() -> const std::string& {
            const std::string* name = productRevisionProperty();
            if (!name) throw std::out_of_range(tpl->odoo_product_revision());
            return *name;
        },
        tpl->odoo_product_revision(), "product");
    const long long next = wholeNumber(productValues.value(tpl->odoo_product_revision(), Value())) + 1;
    Value props = Value::object();
    props[cadName] = next;
    setCadProps(props, "", false);
}

std::optional<std::string> FileModelObject::sharedRevisionProperty() const {
    const std::string* product = productRevisionProperty();
    const auto& documents = GLOBAL_CONFIGURATION().DOCUMENT()->ODOO_CAD;
    const auto document = documents.find(GLOBAL_CONFIGURATION()._configT()->odoo_document_revision());
    if (!product || document == documents.end() || *product != document->second) return std::nullopt;
    return *product;
}

void FileModelObject::revisionDocumentProperty() {
    auto [documentValues, productValues] = getOdooProps();
    const auto tpl = GLOBAL_CONFIGURATION()._configT();
    const std::string cadName = revisionProperty(
        [&]() -> const std::string& {
            return GLOBAL_CONFIGURATION().getDocumentCadPropNameFromOdoo(tpl->odoo_document_revision());
        },
        tpl->odoo_document_revision(), "document");
    // The file's one revision property, the product's revision too: raised for the product in this
    // command already (it differs from what the file held), it is not raised a second time.
    const std::string* productProperty = productRevisionProperty();
    if (productProperty && *productProperty == cadName &&
        std::get<0>(cadPropChange("document", tpl->odoo_document_revision())))
        return;
    const long long next =
        wholeNumber(documentValues.value(tpl->odoo_document_revision(), Value())) + 1;
    Value props = Value::object();
    props[cadName] = next;
    setCadProps(props);
}

void FileModelObject::cloneProperty() {
    const auto& global = GLOBAL_CONFIGURATION();
    const auto tpl = global._configT();
    Value props = Value::object();
    // A field the mapping links to no CAD property has nothing in the file to clear: the clone
    // went on without it. Looked up unguarded, a mapping without a revision (the product's own,
    // which maps the product code alone) stopped every clone with a bare "'engineering_revision'".
    const auto clear = [&props](const std::function<const std::string&()>& cadName, Value value) {
        try {
            props[cadName()] = std::move(value);
        } catch (const std::out_of_range&) {
        }
    };
    clear([&]() -> const std::string& { return global.getProductCadPropNameFromOdoo(tpl->odoo_product_code()); }, "");
    clear([&]() -> const std::string& { return global.getProductCadPropNameFromOdoo(tpl->odoo_product_revision()); }, 0);
    clear([&]() -> const std::string& { return global.getDocumentCadPropNameFromOdoo(tpl->odoo_document_code()); }, "");
    clear([&]() -> const std::string& { return global.getDocumentCadPropNameFromOdoo(tpl->odoo_document_revision()); },
          0);
    setCadProps(props, "", false);
}

bool FileModelObject::has_drawing_file() {
    if (!_cache_drawing_file) _cache_drawing_file = _has_drawing_file();
    return *_cache_drawing_file;
}

// ---- previews -------------------------------------------------------------------------------

namespace {
void forgetPlaceholderCopy(const std::string& path);
void copyIsPreviewOf(const std::string& path, FileModelObject& node);
fs::path previewFolder();
std::string previewBase(const std::string& name);
}  // namespace

std::string FileModelObject::extractImage(const std::string& to_path) {
    if (_isLocal || _isAbstact) throw std::runtime_error("Unable to extract image from local or abstract File");
    std::string base = to_path;
    if (base.empty()) base = previewBase(paths::baseName(_fileName));
    std::string preview = base + ".png";
    // The picture is made beside the preview under a name nobody else knows and renamed over it
    // once made; without one the placeholder takes its place. A picture an earlier run left
    // there is never taken for this one.
    forgetPlaceholderCopy(preview);
    // The platform may know beforehand that it has no preview for the file.
    std::optional<std::string> failure;
    if (platformExtractor()) failure = kestrova::filesystem::knownWithoutPreview(_fileName);
    if (!failure) {
        const fs::path beside = kestrova::filesystem::freshBeside(preview);
        try {
            installedExtractor()(_fileName, beside.string());
            std::error_code ec;
            if (!fs::exists(beside, ec)) throw std::runtime_error("the thumbnail extractor wrote no preview");
            fs::rename(beside, preview, ec);
            if (ec) throw std::runtime_error("cannot replace the earlier preview " + preview + ": " + ec.message());
        } catch (const std::exception& error) {
            std::error_code ignored;
            fs::remove(beside, ignored);
            failure = error.what();
        }
    }
    if (failure) {
        LK_ERROR("No preview for " + _fileName + ": " + *failure);
        preview = _previewPlaceholder(preview);
        std::error_code ignored;
        if (preview.empty()) fs::remove(base + ".png", ignored);
        else copyIsPreviewOf(preview, *this);
    }
    _imagePath = preview;
    return _imagePath;
}

namespace {

struct PlaceholderScope {
    std::mutex mutex;
    int depth = 0;
    std::optional<std::string> found;
    // The placeholder's bytes, read once, and their Base64, made once; the previews written
    // from those bytes since (a new extraction at a path forgets it).
    std::shared_ptr<const std::string> bytes;
    std::optional<std::string> base64;
    std::unordered_set<std::string> copies;
    // The private temporary folder, checked once, and its text ready for a name to follow.
    std::optional<fs::path> folder;
    std::string folderText;
    // The process's file mode mask, read once: a preview placed new needs its mode set only
    // where the mask took some of it away.
    std::optional<kestrova::web::OneMaskReading> mask;
    // Placeholder copies made where nothing stood are written by a thread of their own while
    // the batch goes on (making a file is most of a part's preview), at the lowest priority: it
    // writes while the client waits on the server and never holds the Upload back. The batch
    // ends once they are on disk, what the writer has not begun written then by the batch's own
    // thread. `queued`: in the order given; `pending`: given and not yet written; the nodes each
    // copy is the preview of, and the copies that could not be written.
    std::thread writer;
    std::deque<std::pair<std::string, std::shared_ptr<const std::string>>> queued;
    std::unordered_set<std::string> pending;
    std::unordered_multimap<std::string, FileModelObject*> previewOf;
    std::vector<std::pair<std::string, std::string>> unwritten;
    // The names the private folder held when the batch first placed a copy in it: listed once
    // rather than each name looked up while the writer makes files beside them (a thousand
    // lookups that waited on the folder's lock, a third of a part's preview).
    std::optional<std::unordered_set<std::string>> listed;
    bool closing = false;
    std::condition_variable queuedOrClosing;
    std::condition_variable written;
};

PlaceholderScope& placeholderScope() {
    static PlaceholderScope scope;
    return scope;
}

// The application's own placeholder in its images folder, else its logo there; inside a
// OnePreviewBatch the first answer serves the rest.
std::string placeholderPreview() {
    auto& scope = placeholderScope();
    {
        std::lock_guard lock(scope.mutex);
        if (scope.depth > 0 && scope.found) return *scope.found;
    }
    std::string placeholder = fennix_commands::preview_placeholder(GLOBAL_CONFIGURATION());
    std::lock_guard lock(scope.mutex);
    if (scope.depth > 0) scope.found = placeholder;
    return placeholder;
}

// Inside a OnePreviewBatch, the placeholder's bytes read once (shared, not copied: every
// part without a preview gets them); none outside one or when they cannot be read (the copy
// then says why).
std::shared_ptr<const std::string> placeholderBytes(const std::string& placeholder) {
    auto& scope = placeholderScope();
    std::lock_guard lock(scope.mutex);
    if (scope.depth == 0) return nullptr;
    if (!scope.bytes) {
        std::ifstream in(placeholder, std::ios::binary);
        if (!in) return nullptr;
        std::string read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) return nullptr;
        scope.bytes = std::make_shared<const std::string>(std::move(read));
    }
    return scope.bytes;
}

// The private temporary folder, checked (made, its owner and rights) once inside a
// OnePreviewBatch: once checked it is the user's own, and no one else can replace it.
fs::path previewFolder() {
    auto& scope = placeholderScope();
    {
        std::lock_guard lock(scope.mutex);
        if (scope.depth > 0 && scope.folder) return *scope.folder;
    }
    fs::path folder = kestrova::filesystem::privateTempFolder();
    std::lock_guard lock(scope.mutex);
    if (scope.depth > 0) {
        scope.folder = folder;
        scope.folderText = folder.string();
        if (!scope.folderText.empty() && scope.folderText.back() != '/') scope.folderText += '/';
    }
    return folder;
}

// The preview folder's path of a part's preview named `name` (before its ".png"). Inside a
// OnePreviewBatch a plain name follows the folder's text as "/" would join them, without a path
// made and joined for every part of an Upload.
std::string previewBase(const std::string& name) {
#ifndef _WIN32
    if (!name.empty() && name.find('/') == std::string::npos) {
        auto& scope = placeholderScope();
        {
            std::lock_guard lock(scope.mutex);
            if (scope.depth > 0 && scope.folder) return scope.folderText + name;
        }
        const fs::path folder = previewFolder();
        std::lock_guard lock(scope.mutex);
        if (scope.depth > 0 && scope.folder) return scope.folderText + name;
        return (folder / name).string();
    }
#endif
    return (previewFolder() / name).string();
}

void rememberPlaceholderCopy(const std::string& path) {
    auto& scope = placeholderScope();
    std::lock_guard lock(scope.mutex);
    if (scope.depth > 0) scope.copies.insert(path);
}

// Waits, with the scope's lock held, until the copy to `path` is no longer waiting to be
// written.
void awaitCopy(PlaceholderScope& scope, std::unique_lock<std::mutex>& lock, const std::string& path) {
    scope.written.wait(lock, [&] { return !scope.pending.count(path); });
}

void forgetPlaceholderCopy(const std::string& path) {
    auto& scope = placeholderScope();
    std::unique_lock lock(scope.mutex);
    awaitCopy(scope, lock, path);
    scope.copies.erase(path);
}

// Writes the first queued copy, the scope's lock held on entry and on return (released while
// writing); false when the queue is empty.
bool writeNextCopy(PlaceholderScope& scope, std::unique_lock<std::mutex>& lock) {
    if (scope.queued.empty()) return false;
    auto [path, bytes] = std::move(scope.queued.front());
    scope.queued.pop_front();
    lock.unlock();
    std::optional<std::string> failure;
    try {
        kestrova::web::placePrivately(path, *bytes);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    lock.lock();
    if (failure) scope.unwritten.emplace_back(path, *failure);
    scope.pending.erase(path);
    scope.written.notify_all();
    return true;
}

void writeCopies() {
    kestrova::filesystem::runWhenIdle();
    auto& scope = placeholderScope();
    std::unique_lock lock(scope.mutex);
    for (;;) {
        scope.queuedOrClosing.wait(lock, [&] { return !scope.queued.empty() || scope.closing; });
        if (!writeNextCopy(scope, lock)) return;
    }
}

// Whether nothing stands at `target`: inside a batch, for a name of its private folder, as the
// folder's listing said when the batch first looked (the scope's lock held); a name placed since
// is waited for before (awaitCopy), and whatever stands there when the writer comes to it is
// dealt with as it is here.
bool nothingAt(PlaceholderScope& scope, const std::string& target) {
    const bool inFolder = scope.depth > 0 && scope.folder && !scope.folderText.empty() &&
                          target.size() > scope.folderText.size() && target.rfind(scope.folderText, 0) == 0 &&
                          target.find('/', scope.folderText.size()) == std::string::npos;
    if (inFolder && !scope.listed) {
        std::unordered_set<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(*scope.folder, ec), end; !ec && it != end; it.increment(ec))
            names.insert(it->path().filename().string());
        if (!ec) scope.listed = std::move(names);
    }
    if (inFolder && scope.listed) return !scope.listed->count(target.substr(scope.folderText.size()));
    std::error_code ec;
    return fs::symlink_status(target, ec).type() == fs::file_type::not_found;
}

// Places the placeholder's bytes at `target`. Inside a batch a copy where nothing stands is
// handed to the batch's writer; what stands there already, or what cannot be looked at, is
// dealt with here and now, as outside one.
void placeCopy(const std::string& target, const std::shared_ptr<const std::string>& bytes) {
    auto& scope = placeholderScope();
    {
        std::unique_lock lock(scope.mutex);
        awaitCopy(scope, lock, target);
        if (scope.depth > 0 && nothingAt(scope, target)) {
            bool writing = scope.writer.joinable();
            if (!writing) {
                try {
                    scope.writer = std::thread(writeCopies);
                    writing = true;
                } catch (const std::system_error&) {
                    // no thread to be had: written here and now
                }
            }
            if (writing) {
                scope.pending.insert(target);
                // The writer waits only on an empty queue: woken then, not for every copy.
                const bool wasEmpty = scope.queued.empty();
                scope.queued.emplace_back(target, bytes);
                if (wasEmpty) scope.queuedOrClosing.notify_one();
                return;
            }
        }
    }
    kestrova::web::placePrivately(target, *bytes);
}

// The copy to `path` is the preview of `node`: a copy that cannot be written takes it away.
void copyIsPreviewOf(const std::string& path, FileModelObject& node) {
    auto& scope = placeholderScope();
    std::lock_guard lock(scope.mutex);
    if (scope.pending.count(path)) scope.previewOf.emplace(path, &node);
}

// Ends the batch's writing: once every copy given is written, a copy that could not be is
// said, as it would have been at once, and is no node's preview.
void finishCopies() {
    auto& scope = placeholderScope();
    std::thread writer;
    {
        std::lock_guard lock(scope.mutex);
        scope.closing = true;
        writer = std::move(scope.writer);
    }
    scope.queuedOrClosing.notify_all();
    {
        // The writer runs only while the machine would idle: on a busy one, what it has not
        // begun is written here, at this thread's priority, not waited for.
        std::unique_lock lock(scope.mutex);
        while (writeNextCopy(scope, lock)) {
        }
    }
    if (writer.joinable()) writer.join();
    std::vector<std::pair<std::string, std::string>> unwritten;
    std::unordered_multimap<std::string, FileModelObject*> previewOf;
    {
        std::lock_guard lock(scope.mutex);
        scope.closing = false;
        unwritten.swap(scope.unwritten);
        previewOf.swap(scope.previewOf);
    }
    for (const auto& [path, failure] : unwritten) {
        try {
            LK_ERROR("No placeholder preview either: " + failure);
        } catch (...) {
        }
        const auto [first, last] = previewOf.equal_range(path);
        for (auto it = first; it != last; ++it)
            if (it->second->_imagePath == path) it->second->_imagePath.clear();
    }
}

}  // namespace

std::optional<std::string> placeholderCopyBase64(const std::string& path) {
    auto& scope = placeholderScope();
    std::lock_guard lock(scope.mutex);
    if (scope.depth == 0 || !scope.bytes || !scope.copies.count(path)) return std::nullopt;
    if (!scope.base64) scope.base64 = QByteArray::fromStdString(*scope.bytes).toBase64().toStdString();
    return scope.base64;
}

OnePreviewBatch::OnePreviewBatch() {
    auto& scope = placeholderScope();
    std::lock_guard lock(scope.mutex);
    if (scope.depth++ == 0) scope.mask.emplace();
}

bool previewOnDisk(const std::string& path) {
    auto& scope = placeholderScope();
    {
        std::lock_guard lock(scope.mutex);
        if (scope.pending.count(path)) return true;
    }
    std::error_code ec;
    return fs::exists(path, ec);
}

OnePreviewBatch::~OnePreviewBatch() {
    auto& scope = placeholderScope();
    {
        std::lock_guard lock(scope.mutex);
        if (scope.depth > 1) {
            --scope.depth;
            return;
        }
    }
    // The copies are written while the batch still holds what they need (the mode mask).
    finishCopies();
    std::lock_guard lock(scope.mutex);
    if (--scope.depth > 0) return;
    scope.found.reset();
    scope.folder.reset();
    scope.folderText.clear();
    scope.bytes.reset();
    scope.base64.reset();
    scope.copies.clear();
    scope.mask.reset();
    scope.listed.reset();
}

std::string FileModelObject::_previewPlaceholder(const std::string& previewFileName) {
    try {
        const std::string placeholder = placeholderPreview();
        if (placeholder.empty()) {
            LK_WARNING("The application has no placeholder for a missing preview");
            return "";
        }
        if (const auto bytes = placeholderBytes(placeholder)) {
            // A preview an earlier run wrote from the same bytes is left as it is.
            placeCopy(previewFileName, bytes);
            rememberPlaceholderCopy(previewFileName);
        } else {
            kestrova::web::copyFilePrivately(placeholder, previewFileName);
        }
        return previewFileName;
    } catch (const std::exception& error) {
        LK_ERROR(std::string("No placeholder preview either: ") + error.what());
        return "";
    }
}

bool FileModelObject::_has_drawing_file() {
    if (adapter().is2D()) return false;
    return hasDrawingBeside(Extention2D());
}

bool FileModelObject::hasDrawingBeside(const std::vector<std::string>& drawingExtensions) const {
    return cad::drawingBeside(_fileName, drawingExtensions);
}

void FileModelObject::cacheDrawingFiles(const std::vector<FileModelObject*>& nodes) {
    // What the CAD says is the same for every node of one adapter: ask it once per adapter.
    std::map<cad::CadAdapter*, std::optional<std::vector<std::string>>> extensionsOf;
    for (FileModelObject* node : nodes) {
        if (!node || node->_cache_drawing_file || !node->_cadExtention) continue;
        cad::CadAdapter* cad = node->_cadExtention.get();
        auto known = extensionsOf.find(cad);
        if (known == extensionsOf.end()) {
            std::optional<std::vector<std::string>> extensions;
            try {
                if (!cad->is2D()) extensions = cad->drawingExtensions();
            } catch (const std::exception&) {
                return;  // the nodes answer one by one when asked, the CAD's error to whoever asks
            }
            known = extensionsOf.emplace(cad, std::move(extensions)).first;
        }
        node->_cache_drawing_file = known->second && node->hasDrawingBeside(*known->second);
    }
}

std::string FileModelObject::toOrdArray(const std::string& from_unicode) {
    const QString text = QString::fromStdString(from_unicode);
    std::string out;
    for (const char32_t code : text.toUcs4()) {
        if (!out.empty()) out += ", ";
        out += std::to_string(static_cast<unsigned long>(code));
    }
    return out;
}

// ---- code proposals -------------------------------------------------------------------------

std::string FileModelObject::_fileBaseName() const {
    return path_rules::stem(_fileName.empty() ? cadObjectName() : _fileName);
}

std::optional<std::string> FileModelObject::proposeDocumentCode(const std::string& mode,
                                                                const std::string& configuration) {
    if (hasCustomerHook("proposeDocumentCode")) {
        const Value answer = callNodeHook("proposeDocumentCode", *this, {mode, configuration});
        if (answer.is_null()) return std::nullopt;
        return path_rules::textOf(answer);
    }
    if (_isLocal || _isAbstact || _isCutted || _fileName.empty()) return std::nullopt;
    const std::string base = _fileBaseName();
    const auto tpl = GLOBAL_CONFIGURATION()._configT();
    const Value productCode = getComponentProp(tpl->odoo_product_code(), configuration, true);
    if (mode == "file") return base;
    if (mode == "product") {
        if (!pyc::truthy(productCode)) throw std::runtime_error(_fileName + " has no product code to take the document code from");
        return path_rules::textOf(productCode);
    }
    if (mode == "unique") {
        if (cad::customHook("hookAssignDocNameJson")) {
            const Value revision = getComponentProp(tpl->odoo_product_revision(), configuration, true);
            Value answer = cad::callHook("hookAssignDocNameJson", {base, productCode, revision});
            if (answer.is_string()) answer = pyc::jsonLoads(answer.get<std::string>());
            if (pyc::truthy(answer) && answer.is_object()) {
                const Value byField = answer.value(tpl->odoo_document_code(), Value());
                if (pyc::truthy(byField)) return path_rules::textOf(byField);
                auto name = answer.find("name");
                if (name == answer.end() || name->is_null()) return std::nullopt;
                return path_rules::textOf(*name);
            }
        }
        if (!_odooConnector) throw std::runtime_error("A unique document name is given by Odoo, and there is no connection");
        const Value seed = pyc::truthy(productCode) ? Value(path_rules::textOf(productCode)) : Value(base);
        return path_rules::textOf(_odooConnector->getNextDocumentName(seed));
    }
    throw std::runtime_error("Unknown document code mode " + pyc::repr(mode));
}

std::optional<std::string> FileModelObject::assignProposedDocumentCode(const std::string& mode,
                                                                       const std::string& configuration) {
    const auto code = proposeDocumentCode(mode, configuration);
    if (!code || code->empty()) return std::nullopt;
    Value values = Value::object();
    values[GLOBAL_CONFIGURATION()._configT()->odoo_document_code()] = *code;
    setOdooProps(values, Value::object(), configuration);
    return code;
}

std::optional<std::string> FileModelObject::proposeProductCode(const std::string& configurationGiven,
                                                               const std::string& mode) {
    if (hasCustomerHook("proposeProductCode")) {
        const Value answer = callNodeHook("proposeProductCode", *this, {configurationGiven, mode});
        if (answer.is_null()) return std::nullopt;
        return path_rules::textOf(answer);
    }
    const std::string configuration = _configurationName(configurationGiven);
    std::string base = _fileBaseName();
    if (mode == "file") return base;
    if (mode == "unique") {
        if (isLayout()) return std::nullopt;
        if (!_odooConnector) throw std::runtime_error("A unique product code is given by the ERP, and there is no connection");
        auto backend = _odooConnector->backend();
        if (!backend || !backend->supports("product_sequence")) throw std::runtime_error("This ERP gives no unique product code");
        return backend->next_product_code(UNIQUE_PRODUCT_PREFIX, UNIQUE_PRODUCT_DIGITS);
    }
    if (mode == "file_configuration") {
        if (configuration == cad::NO_CONFIGURATION_NAME) return base;
        return base + "_" + configuration;
    }
    if (mode == "file_progressive" || mode == "default_progressive") {
        const std::string defaultName = defaultConfiguration();
        if (configuration == defaultName) return std::nullopt;
        if (mode == "default_progressive") {
            base = path_rules::textOf(
                getComponentProp(GLOBAL_CONFIGURATION()._configT()->odoo_product_code(), defaultName, true));
            if (base.empty())
                throw std::runtime_error("The default configuration " + defaultName + " of " + _fileName +
                                         " has no product code to number from");
        }
        int position = 0;
        for (const auto& name : _availableConfiguration) {
            if (name == defaultName) continue;
            ++position;
            if (name == configuration) return base + "_" + std::to_string(position);
        }
        throw std::out_of_range("Configuration " + pyc::repr(configuration) + " is not among the configurations of " +
                                _fileName);
    }
    throw std::runtime_error("Unknown product code mode " + pyc::repr(mode));
}

std::optional<std::string> FileModelObject::assignProposedProductCode(const std::string& configurationGiven,
                                                                      const std::string& mode,
                                                                      const std::optional<std::string>& given) {
    const std::string configuration = _configurationName(configurationGiven);
    std::optional<std::string> code = given;
    if (!code) code = proposeProductCode(configuration, mode);
    if (!code) return std::nullopt;
    const auto tpl = GLOBAL_CONFIGURATION()._configT();
    Value values = Value::object();
    values[tpl->odoo_product_code()] = *code;
    const Value name = getComponentProp(tpl->odoo_product_name(), configuration, true);
    if (!pyc::truthy(name)) values[tpl->odoo_product_name()] = _fileBaseName();
    setOdooProps(Value::object(), values, configuration);
    return code;
}

void FileModelObject::assignProductCodeFromFileIfMissing() {
    if (_fileName.empty()) return;
    auto [documentValues, productValues] = getOdooProps();
    const auto tpl = GLOBAL_CONFIGURATION()._configT();
    const Value code = productValues.value(tpl->odoo_product_code(), Value());
    const std::string text = pyc::truthy(code) ? path_rules::strip(path_rules::textOf(code)) : "";
    if (!text.empty()) return;
    Value values = Value::object();
    values[tpl->odoo_product_code()] = path_rules::stem(_fileName);
    setOdooProps(Value::object(), values);
}

void FileModelObject::assignProductNameFromFile() {
    if (_fileName.empty()) return;
    const auto tpl = GLOBAL_CONFIGURATION()._configT();
    Value values = Value::object();
    values[tpl->odoo_product_code()] = path_rules::stem(_fileName);
    values[tpl->odoo_product_name()] = path_rules::stem(_fileName);
    setOdooProps(Value::object(), values);
}

}  // namespace kestro_plm_core::model_object
