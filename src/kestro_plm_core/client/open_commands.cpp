// Bringing ERP documents into the work space and the CAD: the Search, Search and import and
// Open related documents commands, and the download and open steps the other commands use.
#include <cstdint>
#include <filesystem>
#include <tuple>
#include <vector>

#include "common/logging.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/client/engine_detail.h"
#include "kestro_plm_core/client/kestro_plm_core.h"
#include "kestro_plm_core/client/prompts.h"
#include "kestro_plm_core/client/translation.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/not_writable.h"
#include "kestrova/filesystem/file_times.h"
#include "kestrova/filesystem/paths.h"
#include "tabulo/rpc/errors.h"
#include "vuvidevur/core/contract.h"

namespace kestro_plm_core::client {

namespace fs = std::filesystem;
namespace core = vuvidevur::core;
namespace paths = kestrova::filesystem::paths;

namespace {

double revisionNumber(const Value& value) {
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) {
        try {
            return std::stod(value.get<std::string>());
        } catch (const std::exception&) {
        }
    }
    return 0;
}

// How many of Odoo's documents Search for Import looks through for one it can place.
constexpr std::int64_t IMPORT_LOOKUP = 80;

// The lines of the files the last download could not bring, one a line; "" when none. When the
// work space cannot be written, what to mend follows them: the system's refusal alone named a
// temporary file beside each.
std::string downloadProblems(vuvidevur::core::ErpBackend& backend) {
    std::string lines = engine_detail::joined(backend.download_problems(), "\n");
    if (lines.empty()) return lines;
    if (const std::string advice = model_object::folderRefusalAdvice(cad::GLOBAL_CONFIGURATION().current_pws_path());
        !advice.empty())
        lines += "\n\n" + advice;
    return lines;
}

// The document stays open as it came; the user is told its values were not taken.
void valuesNotTaken(QWidget* parent, const std::string& path, const std::exception& error) {
    LK_LOG_TO(engine_detail::engineLog(), ::common::logging::WARNING,
              "Open: the properties of " + path + " were not taken from Odoo: " + tabulo::rpc::errorRepr(error));
    // The node's refusal of another document's or product's values carries no text of its own:
    // the warning ended at its colon and told the user nothing.
    std::string reason = failedCallText(error);
    if (reason.empty()) reason = _("the code or revision Odoo holds for it is not the file's.");
    prompts().popWarning(parent,
                         fillText(_("%s is open, but its values could not be taken from Odoo:\n%s"),
                                  {paths::baseName(path), reason}),
                         0);
}

// The file is in the work space but the CAD did not open it (a CAD closed meanwhile opens
// nothing): saying it is open sent the user looking for it in the CAD.
void notOpened(QWidget* parent, const std::string& path, const std::string& reason) {
    LK_LOG_TO(engine_detail::engineLog(), ::common::logging::WARNING,
              "Open: the CAD did not open " + path + (reason.empty() ? "" : ": " + reason));
    std::string text = fillText(_("%s could not be opened"), {paths::baseName(path)});
    text += reason.empty() ? "." : ":\n" + reason;
    prompts().popWarning(parent, text, 0);
}

// The CAD keeps a document it has open as it opened it: Odoo's later file, downloaded under the
// same name, is seen only once the document is opened again.
void laterVersionHeldOpen(QWidget* parent, const std::string& fileName) {
    prompts().popWarning(parent,
                         fillText(_("%s is already open in the CAD and was brought to the front.\nOdoo has a later "
                                    "version of it: close it and open it again to get it."),
                                  {fileName}),
                         0);
}

}  // namespace

Value KestroPlmCore::Search() {
    return commandLogin("Search", [this]() -> Value {
        _search();
        return nullptr;
    });
}

Value KestroPlmCore::SearchImport() {
    return commandLogin("SearchImport", [this]() -> Value {
        _searchImport();
        return nullptr;
    });
}

Value KestroPlmCore::OpenRelatedDocs() {
    return commandLogin("OpenRelatedDocs", [this]() -> Value {
        _openRelatedDocs();
        return nullptr;
    });
}

void KestroPlmCore::_search() {
    const auto [path, documentId, productId] = _odoo_interface_connector->showSearch();
    if (path.empty()) return;
    // Asked before the open, after which the CAD has it open either way: a document the CAD
    // already held (a part of an open assembly) stays the copy it holds, not the file the search
    // window just wrote under its name.
    auto adapter = integration()._extentionObject;
    const bool heldOpen = adapter && adapter->isOpened(path);
    auto node = integration().getNodeFromPath(path);
    node->open(false);
    // The CAD's open answers nothing of a refusal: asked, the CAD says whether it holds the file.
    const bool opened = !adapter || adapter->isOpened(path);
    if (!cad::GLOBAL_CONFIGURATION().update_propertis_on_open) {
        if (!opened) notOpened(parentWindow(), path, "");
        return;
    }
    // A failed update is told, not swallowed: the document stays open either way, but a user
    // told nothing would take the file's values for the ERP's and save them back over them.
    try {
        node->updatePropFromOdoo(documentId, productId);
    } catch (const std::exception& error) {
        // The update fails as the open did (the CAD gone): its words say why nothing opened.
        if (!opened) {
            notOpened(parentWindow(), path, failedCallText(error));
            return;
        }
        if (!heldOpen) {
            valuesNotTaken(parentWindow(), path, error);
            return;
        }
        // The file on disk is Odoo's; the CAD's older copy is what does not match it. Saying that
        // Odoo's revision is not the file's sent the designer looking at the wrong one.
        LK_LOG_TO(engine_detail::engineLog(), ::common::logging::WARNING,
                  "Search: " + path + " was open in the CAD before its download; its values were not taken: " +
                      tabulo::rpc::errorRepr(error));
        laterVersionHeldOpen(parentWindow(), paths::baseName(path));
        return;
    }
    if (!opened) notOpened(parentWindow(), path, "");
}

void KestroPlmCore::_searchImport() {
    integration().checkActiveModel();
    const auto result = _odoo_interface_connector->showImportSearch(_nothingToImport());
    const std::string& path = std::get<0>(result);
    if (path.empty()) return;
    integration().getNodeFromPath(path)->importInto();
}

// A document can be placed when Odoo holds its file; the open file's own is not one. Right after
// the Upload Odoo holds the designer's products and none of their documents (the Upload writes
// products, not documents), and the window lists those products with nothing to place: the
// designer is told so, and which step brings the documents. The window opens either way (the
// products, their bills and the documents' pages stay there to look through); a look-up that
// fails leaves the status line empty, the window's own calls then telling what is wrong. The
// look-up's requests before the window are the price of saying so (issue 83 asked that the
// command explain itself before the file is in Odoo).
std::string KestroPlmCore::_nothingToImport() {
    const std::string own = paths::baseName(integration().getActiveNodeObject()->fileName());
    try {
        auto backend = erp_backend();
        const core::ResultPage page = backend->search(core::Kind::DOCUMENT, core::Query{"", Value::object()}, 0,
                                                      IMPORT_LOOKUP, core::Names{core::Field::DOCUMENT_FILE_NAME});
        std::vector<core::ErpRef> others;
        for (const auto& row : page.rows)
            if (engine_detail::asText(row.values.value(core::Field::DOCUMENT_FILE_NAME, Value())) != own)
                others.push_back(row.ref);
        for (const auto& checksum : backend->file_checksums(others))
            if (checksum) return "";
        // Beyond the first documents some may hold their file: nothing is said then.
        if (page.total > static_cast<std::int64_t>(page.rows.size())) return "";
    } catch (const std::exception& error) {
        LK_LOG_TO(engine_detail::engineLog(), ::common::logging::WARNING,
                  "Search for Import: what Odoo holds to place was not looked up: " + tabulo::rpc::errorRepr(error));
        return "";
    }
    return fillText(_("Nothing can be placed in %s yet: Odoo holds no document with its file, and the Upload "
                      "writes products, not documents. A file's document comes into Odoo with its first Check out "
                      "or Check in, which offers to save the file and the files it uses into Odoo: do that on the "
                      "file to place, then choose its document here."),
                    {own});
}

void KestroPlmCore::_openRelatedDocs() {
    integration().checkActiveModel();
    auto node = integration().getActiveNodeObject();
    const Value documentValues = node->getOdooProps().first;
    const std::string name = paths::baseName(node->fileName());
    auto [id, rows] = _odoo_interface_connector->relatedDocuments(documentValues);
    const bool hasCode = !engine_detail::isBlank(
        documentValues.value(cad::GLOBAL_CONFIGURATION()._configT()->odoo_document_code(), Value()));
    if ((engine_detail::isBlank(id) || id == Value(0)) && hasCode && _saveDocumentFirst(_("Open related"))) {
        node = integration().getActiveNodeObject();
        node->reloadCadProps();
        std::tie(id, rows) = _odoo_interface_connector->relatedDocuments(node->getOdooProps().first);
    }
    if (engine_detail::isBlank(id) || id == Value(0)) {
        // Its product may well be in Odoo (the save form shows its id): beside the words, what is
        // missing is the file's document.
        prompts().popWarning(parentWindow(),
                             fillText("%s is not saved in Odoo, so nothing is related to it yet.", {name}) + "\n\n" +
                                 engine_detail::noDocumentStep(),
                             0);
        return;
    }
    // Found by the file's code and revision, the document may be another file's (a drawing that
    // carries its part's code finds the part's): the part's related documents were offered as
    // the drawing's. Its file name, read for that, is asked of Odoo besides.
    if (_heldAsAnotherFile(*node, _documentFileName(erp_backend()->ref(core::Kind::DOCUMENT, id)),
                           _("The documents related to %s cannot be opened: Odoo finds a file's document by its "
                             "document code and revision (%s, revision %s), and the document it holds under them is "
                             "%s, another file. Nothing was opened. Give %s a document code of its own %s, then open "
                             "its related documents again: it is saved into Odoo first.")))
        return;
    if (!rows.is_array() || rows.empty()) {
        prompts().popWarning(parentWindow(), fillText("No document is related to %s in Odoo.", {name}), 0);
        return;
    }
    std::vector<Value> ids;
    for (const auto& row : rows) ids.push_back(row.is_array() && !row.empty() ? row.at(0) : row);
    if (ids.size() > 1) {
        auto chosen = _odoo_interface_connector->getMultiDocumentChoice({}, rows, "id", "Choice Documents", true, false, {200, 200}, true);
        if (!chosen || chosen->empty()) return;
        ids = *chosen;
    }
    _openFromOdoo(ids.front());
}

core::ErpRef KestroPlmCore::documentRef(const Value& document) {
    if (document.is_object() && document.contains("kind")) return core::ErpRef::from_value(document);
    return erp_backend()->ref(core::Kind::DOCUMENT, document);
}

std::string KestroPlmCore::_downloadFromErp(const Value& document) {
    auto backend = erp_backend();
    const core::ErpRef ref = documentRef(document);
    const auto root = backend->download(ref, cad::GLOBAL_CONFIGURATION().current_pws_path());
    if (const std::string lines = downloadProblems(*backend); !lines.empty())
        prompts().popWarning(parentWindow(), fillText(_("These files could not be downloaded from Odoo:\n%s"), {lines}),
                             0);
    return root ? root->string() : std::string();
}

std::string KestroPlmCore::DownloadDocument(const Value& properties, const std::string& fileName) {
    if (!is_odoo_logged()) _odoo_interface_connector->loginFromStorage();
    if (!is_odoo_logged()) throw std::runtime_error(_("Perform login to odoo before continue !!"));
    const core::ErpRef ref = _latestDocument(properties.is_object() ? properties : Value::object(), fileName);
    auto backend = erp_backend();
    const auto root = backend->download(ref, cad::GLOBAL_CONFIGURATION().current_pws_path());
    if (const std::string lines = downloadProblems(*backend); !lines.empty())
        throw std::runtime_error(fillText(_("These files could not be downloaded from Odoo:\n%s"), {lines}));
    if (!root) throw std::runtime_error(_("Nothing came from Odoo for this document"));
    return root->string();
}

core::ErpRef KestroPlmCore::_latestDocument(const Value& properties, const std::string& fileName) {
    auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
    Value values = Value::object();
    const Value code = properties.value(tpl->odoo_document_code(), Value());
    const bool byFileName = engine_detail::isBlank(code);
    if (!byFileName) {
        values[core::Field::DOCUMENT_CODE] = code;
        const Value revision = properties.value(tpl->odoo_document_revision(), Value());
        if (!revision.is_null() && !(revision.is_string() && revision.get<std::string>().empty()))
            values[core::Field::DOCUMENT_REVISION] = revision;
    } else if (!fileName.empty()) {
        values[core::Field::DOCUMENT_FILE_NAME] = fileName;
    } else {
        throw std::runtime_error(_("No document code and no file name: nothing to download"));
    }
    const core::ResultPage page =
        erp_backend()->search(core::Kind::DOCUMENT, core::Query{"", values}, 0, 500,
                              core::Names{core::Field::DOCUMENT_REVISION});
    if (page.rows.empty()) throw std::runtime_error(fillText(_("Odoo has no document %s"), {values.dump()}));
    const core::ResultRow* best = nullptr;
    for (const auto& row : page.rows) {
        if (!best ||
            revisionNumber(row.values.value(core::Field::DOCUMENT_REVISION, Value())) >
                revisionNumber(best->values.value(core::Field::DOCUMENT_REVISION, Value())))
            best = &row;
    }
    return best->ref;
}

void KestroPlmCore::_openFromOdoo(const Value& document) {
    if (_activateWhenOpen(document)) return;
    const std::string path = _downloadFromErp(document);
    if (path.empty()) {
        prompts().popWarning(parentWindow(), _("Nothing came from Odoo for this document: it was not opened."), 0);
        return;
    }
    auto node = integration().getNodeFromPath(path);
    node->open(false);
    // As in _search: a file the CAD did not open is told as such, not as open.
    auto adapter = integration()._extentionObject;
    const bool opened = !adapter || adapter->isOpened(path);
    if (!cad::GLOBAL_CONFIGURATION().update_propertis_on_open) {
        if (!opened) notOpened(parentWindow(), path, "");
        return;
    }
    // As in _search: the document stays open as it came, and the user is told its values are
    // not the ERP's rather than left to save them back over the ERP's.
    try {
        node->updatePropFromOdoo(documentRef(document).key(), false);
        node->write();
    } catch (const std::exception& error) {
        if (!opened) {
            notOpened(parentWindow(), path, failedCallText(error));
            return;
        }
        valuesNotTaken(parentWindow(), path, error);
        return;
    }
    if (!opened) notOpened(parentWindow(), path, "");
}

bool KestroPlmCore::_activateWhenOpen(const Value& document) {
    auto backend = erp_backend();
    const core::ErpRef ref = documentRef(document);
    std::optional<core::DocumentFile> file;
    try {
        file = backend->document_file(ref);
    } catch (const std::exception& error) {
        LK_LOG_TO(engine_detail::engineLog(), ::common::logging::WARNING,
                  "Open: the document's file is not known: " + tabulo::rpc::errorRepr(error));
        return false;
    }
    if (!file || file->file_name.empty()) return false;
    // Only a plain name is looked for in the work space.
    if (!paths::isPlainFileName(file->file_name)) return false;
    auto adapter = integration()._extentionObject;
    const fs::path pws = cad::GLOBAL_CONFIGURATION().current_pws_path();
    std::vector<std::string> candidates{(pws / file->file_name).string()};
    const std::string folder = engine_detail::asText(ref.key());
    if (paths::isPlainFileName(folder)) candidates.push_back((pws / folder / file->file_name).string());
    for (const auto& candidate : candidates) {
        if (!adapter->isOpened(candidate)) continue;
        adapter->setActiveDocument(candidate);
        const auto local = _erpFileTime()(candidate);
        if (file->file_date && local &&
            std::chrono::duration<double>(*file->file_date - *local).count() > file->tolerance)
            laterVersionHeldOpen(parentWindow(), file->file_name);
        return true;
    }
    return false;
}

}  // namespace kestro_plm_core::client
