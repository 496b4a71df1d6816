// The clone command: a new product and document made from the active document, with, on the
// user's choice, the parts it is derived from and the drawings the ERP links to it.
#include <algorithm>
#include <filesystem>

#include "common/logging.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/client/engine_detail.h"
#include "kestro_plm_core/client/kestro_plm_core.h"
#include "kestro_plm_core/client/prompts.h"
#include "kestro_plm_core/client/translation.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/not_writable.h"
#include "kestro_plm_core/model_object/structure.h"
#include "kestrova/filesystem/file_times.h"
#include "kestrova/filesystem/paths.h"
#include "vuvidevur/core/contract.h"

namespace kestro_plm_core::client {

namespace fs = std::filesystem;
namespace paths = kestrova::filesystem::paths;
using model_object::FileModelObject;

namespace {

// The words of a clone the CAD did not save (cadSave answered false): the file and why, in the
// CAD's own words where it gave them.
std::string notSavedInCadText(FileModelObject& node) {
    std::string reason = node.cadSaveFailure();
    if (reason.empty()) reason = _("see the log");
    return fillText(_("The CAD did not save %s: the clone stops here.\n%s"), {node.fileName(), reason});
}

// The product code the node carries, as the clone's messages name it.
std::string productCode(FileModelObject& node) {
    const auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
    return engine_detail::asText(node.getOdooProps().second.value(tpl->odoo_product_code(), Value()));
}

// Saves the node's file in the CAD; a save that wrote nothing stops the clone: pointing it at a
// derived part's clone reopens the file from disk, and the clone would reach the ERP without
// what the product form wrote into it.
void saveInCad(FileModelObject& node) {
    if (node.cadSave()) return;
    throw std::runtime_error(notSavedInCadText(node));
}

}  // namespace

Value KestroPlmCore::Clone() {
    return commandLogin("Clone", [this]() -> Value {
        _clone();
        return nullptr;
    });
}

void KestroPlmCore::_clone() {
    std::vector<std::unique_ptr<FileModelObject>> keep;
    auto node = integration().getActiveNodeObject();
    const auto [sourceDocument, sourceProduct] = node->getOdooProps();
    const std::string sourcePath = node->fileName();
    if (node->_docType == "2DLY") {
        node->assignDocName(getFirstRelatedModel(*node, keep));
    } else {
        std::string answer;
        try {
            answer = _odoo_interface_connector->showEditForm(*node, "CLONE");
        } catch (const model_object::NotWritable& error) {
            // The clone's file could not be saved under its new name: the form takes back the
            // product it copied, and the user is told what stopped it and what Odoo holds.
            popErrorText(parentWindow(), _cloneNotMade(*node, error));
            return;
        }
        if (answer == "cancel") {
            prompts().popInfo(parentWindow(), _("Clone Operation Aborted"), NOTICE_MSECS);
            return;
        }
    }
    // A save the CAD refused stops the clone after its form made the product in Odoo: the words
    // said only "see the log", neither the CAD's reason nor what Odoo held of the clone.
    if (!node->cadSave()) {
        popErrorText(parentWindow(), _cloneNotSavedInCad(*node));
        return;
    }
    std::vector<DerivedClone> derived = _cloneDerivedModels(*node);
    // A save Odoo stopped midway left the clone half made, the server's words alone to say so:
    // they said neither what Odoo held of it nor which command finishes it (issue 83 asked for
    // both). Nothing is noted, and no drawing follows a clone not saved.
    try {
        _save(SaveFormShown::Never, SaveWait::No);
    } catch (const std::exception& error) {
        LK_LOG_TO(engine_detail::engineLog(), ::common::logging::ERROR,
                  "The clone " + node->fileName() + " was not saved into Odoo: " + error.what());
        // Noted for the command the words name: Check out saves the file again whole where Odoo
        // holds its document (Save current document, which they named, writes the product and
        // the bill, never the document's file or its links to the files it uses).
        engine_detail::noteStoppedSave(node->fileName());
        popErrorText(parentWindow(), _cloneNotWhole(*node, error));
        return;
    }
    _noteClonedFrom(*node, sourceDocument, sourceProduct);
    for (auto& entry : derived) _noteClonedFrom(*entry.node, entry.source_document, entry.source_product);
    _cloneRelatedDocument(*node, sourceDocument, sourceProduct, sourcePath);
}

std::string KestroPlmCore::_cloneNotWhole(FileModelObject& node, const std::exception& error) {
    const std::string reason = failedCallText(error);
    // A file that could not be written stopped the save before Odoo did: not Odoo's doing.
    const std::string code = productCode(node);
    std::string text =
        dynamic_cast<const model_object::NotWritable*>(&error)
            ? fillText(_("The clone %s is not saved whole: a file of it could not be written.\n%s"), {code, reason})
            : fillText(_("The clone %s is not saved whole: Odoo stopped its save.\n%s"), {code, reason});
    return text + _cloneLeftText(node);
}

std::string KestroPlmCore::_cloneNotSavedInCad(FileModelObject& node) {
    return notSavedInCadText(node) + _cloneLeftText(node, false);
}

std::string KestroPlmCore::_cloneLeftText(FileModelObject& node, bool savedInCad) {
    const auto [documentValues, productValues] = node.getOdooProps();
    const std::string code = productCode(node);
    std::vector<std::string> held;
    bool document = false;
    try {
        const Value products = _odoo_interface_connector->getProductProductId(productValues);
        if (products.is_array() && !products.empty()) held.push_back(fillText(_("its product %s"), {code}));
        const Value documents = _odoo_interface_connector->getDocumentId(documentValues);
        if (documents.is_array() && !documents.empty()) {
            document = true;
            auto backend = erp_backend();
            const bool mine = backend->check_out_state(backend->ref(vuvidevur::core::Kind::DOCUMENT,
                                                                    documents.at(0)))
                                  .status == vuvidevur::core::CheckOutStatus::MINE;
            held.push_back(mine ? _("its document, checked out to you") : _("its document"));
        }
    } catch (const std::exception& askError) {
        held = {fillText(_("what it holds could not be asked (%s)"), {failedCallText(askError)})};
    }
    std::string text = "\n\n" + (held.empty() ? _("Odoo holds nothing of it.")
                                    : fillText(_("Odoo holds of it: %s."), {engine_detail::joined(held, "; ")}));
    text += "\n" + fillText(_("Its file is %s, open in the CAD."), {node.fileName()});
    // A clone the CAD did not save has the clone's values only in the CAD: its file on disk still
    // holds those of the part it was copied from, and a Check out on the file opened again took
    // it for that part and checked the original's documents out. The file is to be saved in the
    // CAD first, while it is open.
    if (!savedInCad)
        return text + "\n\n" +
               _("Its file still holds the values of the part it was copied from: keep it open in the CAD and, "
                 "once the cause is mended, save it there. Check out on this file then saves the clone into "
                 "Odoo whole, as a document checked out to you.");
    text += "\n\n" + (document ? _("Once the cause is mended, Check out on this file saves the clone into Odoo "
                                    "again, whole: its file, the files it uses and its bill of materials.")
                                 : _("Once the cause is mended, Check out on this file saves the clone into Odoo "
                                     "whole, as a document checked out to you."));
    return text;
}

std::string KestroPlmCore::_cloneNotMade(FileModelObject& node, const std::exception& error) {
    std::string text = fillText(_("No clone was made: %s"), {error.what()});
    try {
        const Value products = _odoo_interface_connector->getProductProductId(node.getOdooProps().second);
        text += "\n\n" + (products.is_array() && !products.empty()
                               ? fillText(_("Odoo holds the product %s the clone's form made."), {productCode(node)})
                               : _("Nothing was changed in Odoo."));
    } catch (const std::exception& askError) {
        text += "\n\n" + fillText(_("What Odoo holds of it could not be asked (%s)."), {failedCallText(askError)});
    }
    return text;
}

std::vector<KestroPlmCore::DerivedClone> KestroPlmCore::_cloneDerivedModels(FileModelObject& parentNode) {
    std::vector<DerivedClone> out;
    if (parentNode._docType != "3DP") return out;
    if (!parentNode._cadExtention || !parentNode._cadExtention->offers("replaceReference")) return out;
    const std::string parentPath = parentNode.fileName();
    auto structure = integration().getActiveStructure();
    structure->load("first");
    // ERP document id -> derived part's file, in the order the structure lists them: a second
    // relation with the same id takes the place of the first, so each id is offered once.
    std::vector<std::pair<Value, std::string>> offered;
    for (const auto& child : structure->_root_relation->children()) {
        auto& attributes = child->relation();
        auto* kind = attributes.find("link_kind");
        if (!kind || !*kind || (*kind)->value() != Value("RfTree")) continue;
        FileModelObject* file = child->innerFileNode();
        const std::string path = file ? file->fileName() : std::string();
        if (path.empty() || !fs::exists(path) || paths::samePath(path, parentPath)) continue;
        const Value documentValues = file->getOdooProps().first;
        Value ids = Value::array();
        if (documentValues.is_object() && !documentValues.empty())
            ids = _odoo_interface_connector->getDocumentId(documentValues);
        if (ids.is_array() && !ids.empty()) {
            auto known = std::find_if(offered.begin(), offered.end(),
                                      [&](const auto& entry) { return entry.first == ids.at(0); });
            if (known != offered.end())
                known->second = path;
            else
                offered.emplace_back(ids.at(0), path);
        } else {
            LK_LOG_TO(engine_detail::engineLog(), ::common::logging::WARNING,
                      parentPath + " is derived from " + path + ", which is not in Odoo: not offered for the clone");
        }
    }
    if (offered.empty()) return out;
    std::vector<Value> ids;
    for (const auto& [id, path] : offered) ids.push_back(id);
    auto chosen = _odoo_interface_connector->getMultiDocumentChoice(
        ids, Value::array(), "id", _("Clone these derived parts with the part"), true, true);
    if (!chosen || chosen->empty()) return out;
    for (const auto& id : *chosen) {
        auto offeredPart = std::find_if(offered.begin(), offered.end(),
                                        [&](const auto& entry) { return entry.first == id; });
        if (offeredPart == offered.end()) continue;
        const std::string sourcePart = offeredPart->second;
        try {
            integration().getNodeFromPath(sourcePart)->open(false);
            auto derivedNode = integration().getActiveNodeObject();
            auto [document, product] = derivedNode->getOdooProps();
            if (_odoo_interface_connector->showEditForm(*derivedNode, "CLONE") == "cancel") continue;
            saveInCad(*derivedNode);
            std::vector<DerivedClone> inner = _cloneDerivedModels(*derivedNode);
            parentNode._cadExtention->replaceReference(parentPath, sourcePart, derivedNode->fileName());
            out.push_back({std::move(derivedNode), document, product});
            for (auto& entry : inner) out.push_back(std::move(entry));
        } catch (const std::exception& error) {
            LK_LOG_TO(engine_detail::engineLog(), ::common::logging::ERROR,
                      "The derived part " + sourcePart + " was not cloned: " + error.what());
            popErrorText(parentWindow(), fillText(_("A derived part was not cloned: %s"), {failedCallText(error)}));
        }
    }
    auto parent = integration().getNodeFromPath(parentPath);
    parent->open(false);
    parent->cadSave();
    return out;
}

void KestroPlmCore::_noteClonedFrom(FileModelObject& node, const Value& source_document, const Value& source_product) {
    const auto [document, product] = node.getOdooProps();
    auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
    // A file that holds no revision property (a SolidWorks file has none until a new revision
    // writes one) reads its revision as an empty text, not as none: the note said "revision "
    // with nothing after it. A revision the source does not give is revision 0.
    const auto revisionText = [](const Value& revision) {
        return engine_detail::asText(engine_detail::isBlank(revision) ? Value(0) : revision);
    };
    std::vector<std::tuple<std::string, Value, std::string>> notes;
    const Value sourceCode =
        source_product.is_object() ? source_product.value(tpl->odoo_product_code(), Value()) : Value();
    if (!engine_detail::isBlank(sourceCode) &&
        !engine_detail::isBlank(product.value(tpl->odoo_product_code(), Value()))) {
        const Value revision = source_product.value(tpl->odoo_product_revision(), Value(0));
        notes.emplace_back("product.product", _odoo_interface_connector->getProductProductId(product),
                           fillText(_("Cloned from product \"%s\" revision %s"),
                                    {engine_detail::asText(sourceCode), revisionText(revision)}));
    }
    const Value sourceDocCode =
        source_document.is_object() ? source_document.value(tpl->odoo_document_code(), Value()) : Value();
    if (!engine_detail::isBlank(sourceDocCode) &&
        !engine_detail::isBlank(document.value(tpl->odoo_document_code(), Value()))) {
        const Value revision = source_document.value(tpl->odoo_document_revision(), Value(0));
        notes.emplace_back("ir.attachment", _odoo_interface_connector->getDocumentId(document),
                           fillText(_("Cloned from document \"%s\" revision %s"),
                                    {engine_detail::asText(sourceDocCode), revisionText(revision)}));
    }
    for (const auto& [model, ids, body] : notes) {
        try {
            _odoo_interface_connector->postNote(model, ids, body);
        } catch (const std::exception& error) {
            LK_LOG_TO(engine_detail::engineLog(), ::common::logging::ERROR,
                      "Could not note the clone on " + model + " " + ids.dump() + ": " + error.what());
        }
    }
}

Value KestroPlmCore::_layoutOrigin(const Value& layout_id) {
    return _odoo_interface_connector->getPropsFromOdoo(layout_id, false).first;
}

void KestroPlmCore::_cloneRelatedDocument(FileModelObject& clonedNode, const Value& source_document,
                                          const Value& source_product, const std::string& source_path) {
    if (clonedNode.isLayout() || clonedNode._docType == "2D") return;
    if (!source_document.is_object() || source_document.empty()) return;
    const Value documentIds = _odoo_interface_connector->getDocumentId(source_document);
    if (!documentIds.is_array() || documentIds.empty()) return;
    const Value drawingIds = _odoo_interface_connector->getCloneLayoutIds(documentIds);
    if (!drawingIds.is_array() || drawingIds.empty()) return;
    auto adapter = clonedNode._cadExtention;
    if (!adapter || !adapter->offers("replaceReference") || !adapter->offers("setAllPropertyFromFile")) {
        std::string message =
            _("%d drawings of %s are in Odoo, but this CAD integration cannot point a drawing at "
              "the clone: they are not cloned.");
        if (auto at = message.find("%d"); at != std::string::npos)
            message.replace(at, 2, std::to_string(drawingIds.size()));
        prompts().popWarning(parentWindow(), fillText(message, {paths::baseName(source_path)}), 0);
        return;
    }
    std::vector<Value> ids(drawingIds.begin(), drawingIds.end());
    auto chosen = _odoo_interface_connector->getMultiDocumentChoice(ids, Value::array(), "id",
                                                                    _("Clone these drawings with the model"), true, true);
    if (!chosen || chosen->empty()) return;
    const Value newProduct = clonedNode.getOdooProps().second;
    const std::string clonedPath = clonedNode.fileName();
    auto& configuration = cad::GLOBAL_CONFIGURATION();
    auto tpl = configuration._configT();
    // The copies' property names come from the mapping before any drawing is touched: a
    // mapping that links no CAD property to one of these fields stops here, with no number of
    // the ERP's sequence taken and no copy left in the work space.
    // The lookup's own error named the field alone ('engineering_revision'), which told the user
    // neither that the model's clone stands nor what keeps its drawings from following it.
    const auto cadName = [&](bool product, const std::string& field) -> std::string {
        try {
            return product ? configuration.getProductCadPropNameFromOdoo(field)
                           : configuration.getDocumentCadPropNameFromOdoo(field);
        } catch (const std::out_of_range&) {
            throw std::runtime_error(fillText(
                _("%s is cloned, but not its drawings: the mapping links no CAD property to the %s field %s, "
                  "which a drawing's copy is written with."),
                {paths::baseName(clonedPath), product ? _("product") : _("document"), field}));
        }
    };
    const std::string productCodeName = cadName(true, tpl->odoo_product_code());
    const std::string productRevisionName = cadName(true, tpl->odoo_product_revision());
    const std::string documentCodeName = cadName(false, tpl->odoo_document_code());
    const std::string documentRevisionName = cadName(false, tpl->odoo_document_revision());
    const Value productProps = Value{{productCodeName, ""}, {productRevisionName, 0}};
    const std::string pws = configuration.current_pws_path();
    bool anyCloned = false;
    for (const auto& id : *chosen) {
        try {
            const auto [code, revision, copyName, sourceName] =
                _odoo_interface_connector->getCloneDocumentValues(id, source_product, newProduct);
            // File names from the ERP name files of the work space, never another place.
            for (const auto& name : {copyName, sourceName})
                if (!paths::isPlainFileName(name))
                    throw std::runtime_error(fillText(_("%r is not a plain file name"), {name}));
            std::string sourceDrawing = (fs::path(pws) / sourceName).string();
            if (!fs::exists(sourceDrawing)) {
                sourceDrawing = _downloadFromErp(id);
                if (sourceDrawing.empty())
                    throw std::runtime_error(engine_detail::fillRepr(_("Odoo sent no file for the drawing %r"), {id}));
            }
            const std::string copy = (fs::path(pws) / copyName).string();
            if (fs::exists(copy)) throw std::runtime_error(fillText(_("%s is already in the PWS"), {copy}));
            fs::copy_file(sourceDrawing, copy);
            fs::last_write_time(copy, fs::last_write_time(sourceDrawing));
            kestrova::filesystem::setFileWritable(copy, true);
            adapter->replaceReference(copy, source_path, clonedPath);
            // A copy the ERP gives no code (false or none, as Odoo answers an empty field) is left
            // with none, for its save to name it after the ERP's next document name: written as it
            // came, the CAD read "False" back as its code, and each such copy was saved over the
            // ERP's one document of that code.
            const Value documentProps = Value{{documentCodeName, engine_detail::isBlank(code) ? Value("") : code},
                                              {documentRevisionName, revision}};
            adapter->setAllPropertyFromFile(copy, productProps, documentProps);
            integration().getNodeFromPath(copy)->open(false);
            // A copy the save did not send is no clone: the user is told which drawing did not
            // reach the ERP, not left to take the copy in the work space for a cloned drawing.
            if (_save(SaveFormShown::Never, SaveWait::No) != Value(S_OK))
                throw std::runtime_error(fillText(_("%s could not be saved"), {copyName}));
            auto active = integration().getActiveNodeObject();
            _noteClonedFrom(*active, _layoutOrigin(id), Value::object());
            anyCloned = true;
        } catch (const std::exception& error) {
            LK_LOG_TO(engine_detail::engineLog(), ::common::logging::ERROR,
                      engine_detail::fillRepr("The drawing %r was not cloned: ", {id}) + error.what());
            popErrorText(parentWindow(), fillText(_("A drawing was not cloned: %s"), {failedCallText(error)}));
        }
    }
    if (anyCloned) integration().getNodeFromPath(clonedPath)->open(false);
}

}  // namespace kestro_plm_core::client
