// The engine's save: the Save command, the save flow _save that the commands which save
// before they act use, and its preparations (a never-saved document, a read-only file, the
// model of a layout drawing, the customer hooks, the save form's Apply).
#include <pybind11/pybind11.h>

#include <chrono>
#include <filesystem>
#include <iomanip>
#include <set>
#include <sstream>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/custom_hooks.h"
#include "kestro_plm_core/cad/custom_hooks_py.h"
#include "kestro_plm_core/model_object/model_object_py.h"
#include "kestro_plm_core/model_object/structure_py.h"
#include "python/host.h"
#include "python/pybind.h"
#include "kestro_plm_core/client/engine_detail.h"
#include "kestro_plm_core/client/kestro_plm_core.h"
#include "kestro_plm_core/client/prompts.h"
#include "kestro_plm_core/client/translation.h"
#include "kestro_plm_core/erp_session.h"
#include "kestro_plm_core/model_object/not_writable.h"
#include "kestro_plm_core/model_object/structure.h"
#include "kestrova/filesystem/detail/calendar.h"
#include "kestrova/filesystem/folders.h"
#include "kestrova/filesystem/paths.h"
#include "kestrova/filesystem/traced_error.h"
#include "tabulo/rpc/errors.h"
#include "vuvidevur/core/contract.h"
#include "vuvidevur/core/errors.h"

namespace kestro_plm_core::client {

namespace fs = std::filesystem;
using model_object::FileModelObject;
using model_object::Structure;

namespace {

// "new-%Y%m%d-%H%M%S-%f" with the local time of now.
std::string newDocumentStamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
    const std::tm local = kestrova::filesystem::detail::localFields(static_cast<std::int64_t>(seconds));
    std::ostringstream out;
    out << std::put_time(&local, "%Y%m%d-%H%M%S") << "-" << std::setw(6) << std::setfill('0') << micros;
    return out.str();
}

std::string notWrittenLines(const std::vector<std::pair<FileModelObject*, std::string>>& notWritten) {
    std::string lines;
    for (const auto& [node, configuration] : notWritten) {
        if (!lines.empty()) lines += "\n";
        lines += node->fileName() + ", " + configuration;
    }
    return lines;
}

}  // namespace

Value KestroPlmCore::Save() {
    return commandLogin("Save", [this]() -> Value {
        {
            auto node = integration().getActiveNodeObject();
            const std::string reason = node->folderNotWritableReason();
            if (!reason.empty()) {
                popErrorText(parentWindow(), reason);
                return S_OK;
            }
        }
        if (!_saveNewFile()) return S_OK;
        if (!_checkOutForSave()) {
            prompts().popWarning(parentWindow(), _("Save cancelled"), NOTICE_MSECS);
            return S_OK;
        }
        return _save();
    });
}

std::string KestroPlmCore::newFileFolder() {
    // In the process's private temporary folder: in the shared one another user could read the
    // new document or put a file of their own at its name before the save takes it.
    return (kestrova::filesystem::privateTempFolder() / "new_documents").string();
}

bool KestroPlmCore::_saveNewFile() {
    auto node = integration().getActiveNodeObject();
    if (node->isLocal() || node->isAbstract() || !node->fileName().empty()) return true;
    if (!node->_cadExtention || !node->_cadExtention->offers("saveNewDocument")) {
        prompts().popWarning(parentWindow(), _("The document has never been saved: save it in the CAD first."), 0);
        return false;
    }
    const fs::path folder = newFileFolder();
    kestrova::filesystem::makePrivateFolders(folder);
    const Value extension = node->_cadExtention->getFileExtension();
    const std::string path = (folder / ("new-" + newDocumentStamp() +
                                        (extension.is_string() ? extension.get<std::string>() : std::string())))
                                 .string();
    try {
        node->_cadExtention->saveNewDocument(path);
    } catch (const std::exception& error) {
        LK_LOG_TO(engine_detail::engineLog(), ::common::logging::ERROR,
                  "Cannot save the new document as " + path + ": " + tabulo::rpc::errorRepr(error));
    }
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        popErrorText(parentWindow(),
                     fillText(_("The document has never been saved, and it could not be saved:\n%s"), {path}));
        return false;
    }
    LK_LOG_TO(engine_detail::engineLog(), ::common::logging::INFO,
              "A document never saved, saved as " + path + " before the save");
    return true;
}

bool KestroPlmCore::_checkOutForSave() {
    auto node = integration().getActiveNodeObject();
    if (!node->isReadOnly()) return true;
    node->reloadCadProps();
    const auto [documentValues, productValues] = node->getOdooProps();
    auto backend = erp_backend();
    const auto document = erp_session::find_document(*backend, documentValues, cad::GLOBAL_CONFIGURATION());
    if (!document) {
        prompts().popWarning(
            parentWindow(),
            fillText(_("The file is read-only and its document is not in the ERP, so it cannot be checked out:\n%s"),
                     {node->fileName()}),
            0);
        return false;
    }
    const auto state = backend->check_out_state(*document);
    if (state.status == vuvidevur::core::CheckOutStatus::MINE) return true;
    if (state.status != vuvidevur::core::CheckOutStatus::FREE) {
        prompts().popWarning(parentWindow(),
                             state.message.empty() ? _("The document cannot be checked out.") : state.message, 0);
        return false;
    }
    if (!prompts().askYesNo(parentWindow(), _("The file is read-only: the document is checked in.\nWould you like to "
                                              "check it out and continue the save?")))
        return false;
    if (_performCheckOut(*node, *document, false) != Value(S_OK)) return false;
    return !integration().getActiveNodeObject()->isReadOnly();
}

FileModelObject* KestroPlmCore::getFirstRelatedModel(FileModelObject& drawing,
                                                     std::vector<std::unique_ptr<FileModelObject>>& keep) {
    const Value models = drawing.getRelatedModels();
    std::vector<FileModelObject*> nodes;
    if (models.is_array()) {
        for (const auto& path : models) {
            if (!path.is_string()) continue;
            auto node = integration().getNodeFromPath(path.get<std::string>());
            node->reloadCadProps();
            nodes.push_back(node.get());
            keep.push_back(std::move(node));
        }
    }
    if (nodes.size() > 1)
        nodes = _odoo_interface_connector->chooseLocalDocuments(nodes, _("Select root model to code the drawing"));
    return nodes.empty() ? nullptr : nodes.front();
}

void KestroPlmCore::_customAfterLoad(Structure& structure) {
    auto& configuration = cad::GLOBAL_CONFIGURATION();
    // Nothing to do (and no interpreter to start) without a customer layer.
    if (!cad::customHook("hookAfterContainer", configuration) && !cad::customHook("hookRenameFlags", configuration))
        return;
    python::GilGuard gil;
    try {
        cad::callHookPy("hookAfterContainer", pybind11::make_tuple(model_object::structureToPython(&structure)),
                        pybind11::kwargs(), configuration);
    } catch (pybind11::error_already_set& error) {
        throw std::runtime_error(error.what());
    }
    if (!cad::customHook("hookRenameFlags", configuration)) return;
    for (const auto& [key, node] : structure._innerObjects) {
        try {
            // The customer's error as Python writes it: "ValueError('...')".
            python::guarded([&] {
                cad::callHookPy("hookRenameFlags", pybind11::make_tuple(model_object::nodeToPython(node)),
                                pybind11::kwargs(), configuration);
            });
        } catch (const std::exception& error) {
            LK_LOG_TO(engine_detail::engineLog(), ::common::logging::ERROR,
                      "hookRenameFlags error on " + node->fileName() + ": " +
                          kestrova::filesystem::exceptionRepr(error));
        }
    }
}

Value KestroPlmCore::_applyToCad(Structure& structure) {
    structure.relocateFiles();
    const auto notWritten = structure.writeToCad();
    if (!notWritten.empty()) {
        prompts().popWarning(
            parentWindow(),
            fillText(_("Not written into the CAD:\n%s"), {notWrittenLines(notWritten)}), 0);
    } else {
        prompts().popInfo(parentWindow(), _("Written into the CAD. Nothing was uploaded."), NOTICE_MSECS);
    }
    return S_OK;
}

bool KestroPlmCore::_saveDocumentFirst(const std::string& command) {
    // The save form's Upload writes a file's product and bill of materials, not its document:
    // a document command on an uploaded file ended there. It offers the save that makes the
    // documents, then goes on (asked for by issue 76).
    const std::string name = kestrova::filesystem::paths::baseName(integration().getActiveNodeObject()->fileName());
    if (!prompts().askYesNo(
            parentWindow(),
            fillText(_("%s has no document in Odoo yet, and %s works on the file's document: the save form's "
                       "Upload writes products and bills of materials, not documents.\n\nSave %s and the files it "
                       "uses into Odoo now, as documents checked out to you? They are saved into your work space; "
                       "their products stay those Odoo has."),
                     {name, command, name})))
        return false;
    const std::set<std::string> newModels = _modelsOdooLacks();
    bool saved = false;
    try {
        saved = _save(SaveFormShown::Never, SaveWait::UntilWritten, SaveRights::AskedFirst) == Value(S_OK);
    } catch (const model_object::NotWritable&) {
        // A file that could not be written stopped the save before anything reached Odoo: there
        // is no half-made document to offer to save again.
        throw;
    } catch (const SaveRightsLacking&) {
        throw;  // asked before anything was written: nothing is half made
    } catch (const model_object::SharedDocumentCode&) {
        throw;  // found before anything was written: nothing is half made
    } catch (...) {
        // A save the server stopped midway (it went away, it refused a piece) may leave the
        // file's document in Odoo without its file and without the files it uses: the next
        // document command then found a document and worked on it as it was, and Check in
        // checked in an empty document. Noted (under the file's work-space path once the save
        // moved it there), Check out and Check in offer to save it again whole.
        // The save's own failure is the one told: a CAD that cannot answer for its active file
        // now leaves the save unnoted rather than putting its error in the save's place.
        try {
            engine_detail::noteStoppedSave(integration().getActiveNodeObject()->fileName());
        } catch (const std::exception& error) {
            LK_LOG_TO(engine_detail::engineLog(), ::common::logging::WARNING,
                      std::string("The stopped save is not noted: ") + error.what());
        }
        throw;
    }
    if (saved && !newModels.empty()) _saveModelsWhole(newModels);
    return saved;
}

namespace {

bool isDrawingNode(const FileModelObject& node) { return node.isLayout() || node._docType == "2D"; }

std::string activeFileOf(cad::CadAdapter& adapter) {
    const Value active = adapter.activeFileName();
    return active.is_string() ? active.get<std::string>() : std::string();
}

std::string documentCodeOf(FileModelObject& node) {
    const Value code =
        node.getOdooProps().first.value(cad::GLOBAL_CONFIGURATION()._configT()->odoo_document_code(), Value());
    if (engine_detail::isBlank(code)) return std::string();
    return code.is_string() ? code.get<std::string>() : common::pycompat::str(code);
}

}  // namespace

std::set<std::string> KestroPlmCore::_modelsOdooLacks() {
    // Asked before the drawing's save, which makes their documents (see _saveModelsWhole).
    std::set<std::string> codes;
    auto drawing = integration().getActiveNodeObject();
    if (!isDrawingNode(*drawing)) return codes;
    const Value models = drawing->getRelatedModels();
    if (!models.is_array()) return codes;
    auto backend = erp_backend();
    for (const auto& path : models) {
        if (!path.is_string()) continue;
        auto node = integration().getNodeFromPath(path.get<std::string>());
        node->reloadCadProps();
        const std::string code = documentCodeOf(*node);
        if (code.empty()) continue;
        if (!erp_session::find_document(*backend, node->getOdooProps().first, cad::GLOBAL_CONFIGURATION()))
            codes.insert(code);
    }
    return codes;
}

void KestroPlmCore::_saveModelsWhole(const std::set<std::string>& codes) {
    // A drawing's save writes the models it shows one level only, as a drawing's structure is
    // built: an assembly Odoo had no document of came in as a document without the parts it
    // places and without its bill, and nothing said so. Its own check-in, its file as old as that
    // save, then took Odoo's empty structure for the whole, and whoever downloaded the drawing got
    // the assembly without its parts. Each model that save brought into Odoo, with something below
    // it, is saved now as a save from the model itself saves it, whole; the drawing's own save
    // stays as it is (each save keeps its own order of calls to Odoo; the models' saves are the
    // extra calls the fault costs). A model whose save fails is noted as a stopped save, so that
    // its next Check in or Check out offers to save it again whole.
    auto adapter = integration()._extentionObject;
    const std::string drawing = activeFileOf(*adapter);
    const Value models = integration().getActiveNodeObject()->getRelatedModels();
    if (!models.is_array()) return;
    std::vector<std::string> paths;
    for (const auto& path : models) {
        if (!path.is_string()) continue;
        auto node = integration().getNodeFromPath(path.get<std::string>());
        node->reloadCadProps();
        if (codes.count(documentCodeOf(*node))) paths.push_back(node->fileName());
    }
    const auto backToDrawing = [&] {
        if (drawing.empty() || kestrova::filesystem::paths::samePath(drawing, activeFileOf(*adapter))) return;
        try {
            adapter->setActiveDocument(drawing);
        } catch (const std::exception& error) {
            LK_LOG_TO(engine_detail::engineLog(), ::common::logging::WARNING,
                      "Back to " + drawing + " after saving its models: " + tabulo::rpc::errorRepr(error));
        }
    };
    for (const std::string& path : paths) {
        bool openedHere = false;
        const auto closeIfOpenedHere = [&] {
            if (!openedHere) return;
            try {
                adapter->close(path);
            } catch (const std::exception& error) {
                LK_LOG_TO(engine_detail::engineLog(), ::common::logging::WARNING,
                          "Closing " + path + " after its save: " + tabulo::rpc::errorRepr(error));
            }
        };
        try {
            if (adapter->isOpened(path)) {
                adapter->setActiveDocument(path);
            } else {
                const Value opened = adapter->open(path);
                openedHere = opened.is_boolean() ? opened.get<bool>() : !opened.is_null();
                if (!openedHere) {
                    const std::string model = kestrova::filesystem::paths::baseName(path);
                    throw std::runtime_error(
                        fillText(_("%s is saved into Odoo, but the CAD could not open %s, a model it shows, to save "
                                   "it with the files it uses. Open %s and check it in or out: it is saved whole "
                                   "first."),
                                 {kestrova::filesystem::paths::baseName(drawing), model, model}));
                }
            }
            // A part with nothing below it was saved whole by the drawing's save already.
            auto structure = integration().getActiveStructure();
            structure->load("first");
            const bool usesFiles = !structure->_root_relation->children().empty();
            structure.reset();
            if (usesFiles && _save(SaveFormShown::Never, SaveWait::UntilWritten) != Value(S_OK))
                engine_detail::noteStoppedSave(path);
        } catch (...) {
            LK_LOG_TO(engine_detail::engineLog(), ::common::logging::ERROR,
                      "The model " + path + " of " + drawing + " is not saved whole");
            engine_detail::noteStoppedSave(path);
            closeIfOpenedHere();
            backToDrawing();
            throw;
        }
        closeIfOpenedHere();
    }
    backToDrawing();
}

void KestroPlmCore::_linkWhatIsNotTheUsers(Structure& structure) {
    // A component whose file is read-only in the work space is not the user's to write: the
    // user does not hold its document checked out, or Odoo released it. Sent with the rest, Odoo
    // refused the whole save at it ("... is not checked out: check it out first") after it had
    // written what came before, so that a new revision or a clone saved after a Check in stayed
    // half made (issue 83 asked for these saves whole). Linked as Odoo holds it, it stays in the
    // bill of the file saved, and its product, document, file and bill are not written again.
    // One Odoo does not hold yet is written as every new one is.
    FileModelObject* root = structure._root_relation ? structure._root_relation->innerFileNode() : nullptr;
    auto backend = erp_backend();
    std::set<std::pair<const FileModelObject*, std::string>> seen;
    for (model_object::RelationModelObject* relation : structure.allRelations()) {
        FileModelObject* node = relation->innerFileNode();
        const std::string& configuration = relation->configuration();
        if (!node || node == root || node->isLocal() || node->isAbstract() || !node->isReadOnly()) continue;
        if (!seen.emplace(node, configuration).second || node->isReference(configuration)) continue;
        const auto [documentValues, productValues] = node->getOdooProps(configuration);
        const Value documents = _odoo_interface_connector->getDocumentId(documentValues);
        const Value products = _odoo_interface_connector->getProductProductId(productValues);
        if (!documents.is_array() || documents.empty() || !products.is_array() || products.empty()) continue;
        node->setReference(true, configuration);
        node->setErpRefs(backend->ref(vuvidevur::core::Kind::PRODUCT, products.at(0)),
                         backend->ref(vuvidevur::core::Kind::DOCUMENT, documents.at(0)), configuration);
        LK_LOG_TO(engine_detail::engineLog(), ::common::logging::INFO,
                  node->fileName() + " is read-only here: linked as Odoo holds it, not written");
    }
}

void KestroPlmCore::_askSaveRights(Structure& structure) {
    // The documents' save makes and writes their products and, last, each assembly's bill of
    // materials: a designer without Manufacturing rights had every document saved and checked
    // out before Odoo refused the first bill, the files' links to the files they use missing.
    // Asked first, as the save form's Upload asks, the save stops before it writes anything.
    bool products = false, boms = false;
    const auto skipped = structure.skippedFiles();
    for (model_object::RelationModelObject* relation : structure.allRelations()) {
        FileModelObject* node = relation->innerFileNode();
        if (!node || skipped.count(node) || node->isLocal() || node->isAbstract() ||
            node->isReference(relation->configuration()))
            continue;
        if (!node->isLayout() && !node->_exclude_product_odoo) products = true;
        if (!node->isLayout() && !node->_keep_bom_odoo && !relation->children().empty()) boms = true;
    }
    Value needs = Value::array();
    if (products) needs.push_back("products");
    if (boms) needs.push_back("bills of materials");
    if (needs.empty()) return;
    try {
        erp_backend()->call("checkSaveRights", Value::array({needs}));
    } catch (const vuvidevur::core::ErpNotSupported& error) {
        if (error.operation() != "checkSaveRights") throw;  // an ERP that cannot tell: the save tells
    } catch (const vuvidevur::core::ErpServerError& error) {
        throw SaveRightsLacking(error.what());
    }
}

Value KestroPlmCore::_save(bool show_interface, bool wait, bool rights_first) {
    auto& configuration = cad::GLOBAL_CONFIGURATION();
    std::vector<std::unique_ptr<FileModelObject>> keep;
    bool makePdf = false;
    bool generateImage = false;
    {
        auto node = integration().getActiveNodeObject();
        const auto [canSave, message] = node->canBeSaved();
        if (!canSave) {
            // The refusal is the ERP's to state; where it states none (a file with no document
            // code), the window said nothing at all.
            const bool noCode =
                engine_detail::isBlank(node->getDocumentProp(configuration._configT()->odoo_document_code(), true));
            popErrorText(parentWindow(),
                         !message.empty() ? message
                         : noCode ? _("The file has no document code, so it was not saved into Odoo as a document.") +
                                        "\n\n" + engine_detail::noDocumentStep()
                                  : _("Odoo refused to save the file's document and gave no reason."));
            return nullptr;
        }
        const bool noCode =
            engine_detail::isBlank(node->getDocumentProp(configuration._configT()->odoo_document_code(), true));
        if (noCode && node->_docType == "2DLY") node->assignDocName(getFirstRelatedModel(*node, keep));
        generateImage = integration().integrationName() == "freecad";
        makePdf = node->_docType == "2DLY" || node->_docType == "2D";
    }
    Value pending = Value::array();
    Value outcome = true;
    std::unique_ptr<Structure> structure;
    for (;;) {
        structure = integration().getActiveStructure(generateImage);
        structure->load("all");
        if (!pending.empty()) _odoo_interface_connector->applyPendingProducts(*structure, pending);
        _customAfterLoad(*structure);
        outcome = true;
        if (!show_interface) break;
        if (!structure->saveDialogNeeded(configuration.checkComponentDocumentValues)) break;
        outcome = _odoo_interface_connector->showAdvancedSave(*structure).outcome;
        if (!outcome.is_object()) break;
        const Value products = outcome.value("products", Value::array());
        pending = products.is_array() ? products : Value::array();
    }
    if (outcome == Value(FormConnector::APPLY)) return _applyToCad(*structure);
    if (outcome.is_boolean() && !outcome.get<bool>()) return S_OK;
    // Two files of one document code and revision are one document to Odoo: the second file's
    // save wrote over the first's. Stopped here, before the CAD or Odoo is written, whether the
    // save form was shown or not (a save without it, before a Check in, wrote them silently).
    if (auto shared = structure->sharedDocumentCodes(); !shared.empty())
        throw model_object::SharedDocumentCode(std::move(shared));
    if (!show_interface) _linkWhatIsNotTheUsers(*structure);
    if (rights_first) _askSaveRights(*structure);
    // The form was accepted (or not shown): only now is the root document saved in the CAD.
    // Saved before the form, as each read of the loop above once did, a cancelled form still
    // wrote the user's file with whatever the CAD held: the owner asked for the save to wait.
    structure->_root_relation->innerFileNode()->cadSave();
    try {
        structure->relocateFiles();
    } catch (const model_object::RelocationClash&) {
        // The clash check's own words, raised before any file moved, say what to change.
        throw;
    } catch (const model_object::NotWritable& error) {
        throw model_object::NotWritable(std::string(error.what()) + "\n\n" +
                                        _("The save stopped before it sent anything to Odoo."));
    }
    const auto notWritten = structure->writeToCad();
    if (!notWritten.empty()) {
        // Values that did not reach the CAD files never reach the ERP: the ERP would hold codes
        // and names the user's files do not, and the next save would read the files' old ones.
        prompts().popWarning(parentWindow(),
                             fillText(_("Not written into the CAD, so nothing was sent to the ERP:\n%s"),
                                      {notWrittenLines(notWritten)}),
                             0);
        return nullptr;
    }
    if (makePdf) structure->_root_relation->innerFileNode()->generatePdf();
    structure->extractImages();
    structure->saveToOdoo(erp_backend());
    if (wait) structure->waitForSave();
    // Written whole (the save run raises what it did not write), the file's save no longer
    // stands stopped midway; a save on the worker is known to have gone through only once waited.
    if (wait || configuration.no_thread_save())
        engine_detail::forgetStoppedSave(structure->_root_relation->innerFileNode()->fileName());
    return S_OK;
}

}  // namespace kestro_plm_core::client
