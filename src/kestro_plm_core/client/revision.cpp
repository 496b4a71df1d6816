// The new revision command: the revision of the active document's product, document or both,
// its save, and the drawings of a model revised after it.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/client/engine_detail.h"
#include "kestro_plm_core/client/kestro_plm_core.h"
#include "kestro_plm_core/client/prompts.h"
#include "kestro_plm_core/client/translation.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/not_writable.h"
#include "kestrova/filesystem/file_times.h"
#include "kestrova/filesystem/folders.h"
#include "kestrova/filesystem/paths.h"
#include "tabulo/rpc/errors.h"
#include "vuvidevur/core/contract.h"

namespace kestro_plm_core::client {

namespace fs = std::filesystem;
namespace core = vuvidevur::core;
namespace paths = kestrova::filesystem::paths;
using model_object::FileModelObject;

namespace {

bool revisesDocument(const std::string& mode) { return mode == "document" || mode == "product-document"; }
bool revisesProduct(const std::string& mode) { return mode == "product" || mode == "product-document"; }

// Whether a save of the file writes a product of its own: one with a code, not a layout's (whose
// product is its model's).
bool savesOwnProduct(FileModelObject& node) {
    if (node.isLayout()) return false;
    const auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
    return !engine_detail::isBlank(node.getOdooProps().second.value(tpl->odoo_product_code(), Value()));
}

// The product alone cannot be revised where the file keeps one revision for its product and its
// document: raised for the product, the file's revision made a document of that revision beside
// Odoo's own revisions of it (issue 83 asked for the choice's effect to be mended). Nor the
// document alone of a file whose product the save writes: raised for the document, it made a
// product of that revision the same way; a layout's product is its model's, which the drawing's
// revision leaves alone. Said, before anything changes: true when refused. Where Odoo has
// released both (`bothReleased`), the way out is the choice of both, not a release.
bool refusedForSharedRevision(FileModelObject& node, const std::string& mode, QWidget* parent, bool bothReleased) {
    const auto shared = node.sharedRevisionProperty();
    if (!shared) return false;
    const std::string both = _("Choose Product & Document to make a new revision of both");
    if (mode == "product") {
        prompts().popWarning(
            parent,
            fillText(_("This file keeps one revision for its product and its document (its property %s): a new "
                       "revision of the product alone would make a document of that revision apart from Odoo's "
                       "revisions, so no new revision was made.\n\n%s, or link the product's revision to a property "
                       "of its own in the Mapping."),
                     {*shared, bothReleased ? both : _("Release the document too (Workflow) and make a new revision of both")}),
            0);
        return true;
    }
    if (mode == "document" && savesOwnProduct(node)) {
        prompts().popWarning(
            parent,
            fillText(_("This file keeps one revision for its product and its document (its property %s): a new "
                       "revision of the document alone would make a product of that revision apart from Odoo's "
                       "revisions, so no new revision was made.\n\n%s, or link the product's revision to a property "
                       "of its own in the Mapping."),
                     {*shared, bothReleased ? both : _("Release the product too (Workflow) and make a new revision of both")}),
            0);
        return true;
    }
    return false;
}

}  // namespace

// The handler of a path the removal of a temporary download folder could not remove
// (downloaded files arrive read-only): gives it the write and read permission and runs
// `function` on it once more; a second failure is raised.
void writable_and_again(const std::function<void(const std::string& path)>& function, const std::string& failed,
                        const std::exception_ptr& /*_info*/) {
    fs::permissions(fs::path(failed), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    function(failed);
}

namespace {

// Removes the folder and everything in it, the deepest first; a path that cannot be removed
// goes to writable_and_again.
void removeTemporaryFolder(const fs::path& folder) {
    const auto removeOne = [](const std::string& path) { fs::remove(fs::path(path)); };
    std::function<void(const fs::path&)> removeTree = [&](const fs::path& path) {
        if (fs::is_directory(fs::symlink_status(path))) {
            std::vector<fs::path> entries;
            for (const auto& entry : fs::directory_iterator(path)) entries.push_back(entry.path());
            for (const auto& entry : entries) removeTree(entry);
        }
        std::error_code failed;
        fs::remove(path, failed);
        if (failed)
            writable_and_again(removeOne, path.string(),
                               std::make_exception_ptr(fs::filesystem_error("remove", path, failed)));
    };
    removeTree(folder);
}

// A new folder of the private temporary folder whose name begins with `prefix`, readable by its
// owner only: in the shared one another user could read the drawing or put a file of their own
// in its place before it is copied into the work space.
fs::path newTemporaryFolder(const std::string& prefix) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
        const fs::path candidate = kestrova::filesystem::privateTempFolder() / (prefix + suffix);
        if (fs::create_directory(candidate)) {
            fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace);
            return candidate;
        }
    }
    throw std::runtime_error("Cannot make a temporary folder beginning with " + prefix);
}

}  // namespace

Value KestroPlmCore::NewRevision() {
    return commandLogin("NewRevision", [this]() -> Value {
        _newRevision();
        return nullptr;
    });
}

void KestroPlmCore::_newRevision() {
    std::vector<Value> drawings;
    std::vector<std::unique_ptr<FileModelObject>> keep;
    FileModelObject* node = _prepareRevision(&drawings, keep);
    if (!node) return;
    if (!_saveRevision(*node, !drawings.empty())) return;
    _revisionRelatedDocument(*node, drawings);
}

FileModelObject* KestroPlmCore::_prepareRevision(std::vector<Value>* drawings,
                                                 std::vector<std::unique_ptr<FileModelObject>>& keep) {
    _revisionProductMade = nullptr;
    keep.push_back(integration().getActiveNodeObject());
    FileModelObject* node = keep.back().get();
    // Found by the file's code and revision, the document may be another file's (a drawing that
    // carries its part's code finds the part's): its new revision was made of the part's
    // document, and the drawing saved into it.
    if (_foundAsAnotherFile(*node, _("No new revision of %s can be made: Odoo finds a file's document by its "
                                     "document code and revision (%s, revision %s), and the document it holds "
                                     "under them is %s, another file. Nothing was revised. Give %s a document "
                                     "code of its own %s and save it into Odoo first.")))
        return nullptr;
    auto [documentRevisable, productRevisable] = node->isRevisable();
    if (node->_docType == "2DLY") {
        const std::size_t heldBefore = keep.size();
        FileModelObject* model = getFirstRelatedModel(*node, keep);
        // The drawing showed models (each one's node is kept) and the user chose none: the
        // revision was cancelled, as a closed revision choice is, and is not told as a drawing
        // that shows no model.
        if (!model && keep.size() > heldBefore) return nullptr;
        if (!model) {
            // A layout takes its product from its model: without one nothing can be decided.
            prompts().popWarning(parentWindow(),
                                 _("This drawing shows no model, so its product cannot be revised: no new revision "
                                   "was made."),
                                 0);
            return nullptr;
        }
        productRevisable = model->isRevisable().second;
    }
    if (!documentRevisable && !productRevisable) {
        // A revision whose save into Odoo stopped midway is saved again as it stands, at the
        // user's word: nothing else leads to it (issue 83 asked for a road out of a half-made one).
        if (const auto offer = _revisionInProgress(*node))
            return prompts().askYesNo(parentWindow(), *offer) ? node : nullptr;
        // A file of an older revision (a download of an assembly that links it brings it back)
        // is not revisable because Odoo revises the latest revision only: "release it first"
        // sent the user to Workflow for a revision Odoo had released long ago.
        if (const auto later = _laterRevisionInOdoo(*node)) {
            popErrorText(parentWindow(), std::string("Product and document not revisable") + "\n\n" + *later);
            return nullptr;
        }
        // Beside the words, what makes them revisable: Odoo revises what it has released.
        popErrorText(parentWindow(), std::string("Product and document not revisable") + "\n\n" +
                                         _("Odoo makes a new revision of a released product or document only: "
                                           "release it first with Workflow (Confirm, then Release)."));
        return nullptr;
    }
    // One of them alone revisable, and refused for it: said before a choice of one button.
    if (documentRevisable != productRevisable &&
        refusedForSharedRevision(*node, documentRevisable ? "document" : "product", parentWindow(), false))
        return nullptr;
    const std::string mode = _getRevisionButtonMode(documentRevisable, productRevisable);
    if (mode.empty()) return nullptr;
    if (refusedForSharedRevision(*node, mode, parentWindow(), documentRevisable && productRevisable)) return nullptr;
    if (drawings && documentRevisable && revisesDocument(mode)) {
        auto chosen = _chooseDrawingsToRevise(*node);
        if (!chosen) return nullptr;
        drawings->insert(drawings->end(), chosen->begin(), chosen->end());
    }
    if (productRevisable && revisesProduct(mode)) {
        _odoo_interface_connector->productMadeByForm = nullptr;
        const std::string answer = _odoo_interface_connector->showEditForm(*node, "REVISION");
        _revisionProductMade = std::exchange(_odoo_interface_connector->productMadeByForm, Value());
        if (answer == "cancel") return nullptr;
    }
    if (documentRevisable && revisesDocument(mode)) node->revisionDocumentProperty();
    return node;
}

std::optional<std::string> KestroPlmCore::_laterRevisionInOdoo(FileModelObject& node) {
    const auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
    try {
        const Value values = node.getOdooProps().first;
        const std::string code = engine_detail::asText(values.value(tpl->odoo_document_code(), Value()));
        if (code.empty()) return std::nullopt;
        std::string here = engine_detail::asText(values.value(tpl->odoo_document_revision(), Value()));
        // A file that holds no revision was saved as revision 0.
        if (here.empty()) here = "0";
        const Value latest = _odoo_interface_connector->latestDocumentRevisions({code});
        if (!latest.is_object() || !latest.contains(code)) return std::nullopt;
        const std::string there = engine_detail::asText(latest.at(code).value(tpl->odoo_document_revision(), Value()));
        if (there.empty() || std::stol(there) <= std::stol(here)) return std::nullopt;
        return fillText(_("%s here is revision %s, Odoo has revision %s: open the latest and revise it by hand"),
                        {paths::baseName(node.fileName()), here, there});
    } catch (const std::exception& error) {
        // The usual words stand where the later revision cannot be told.
        LK_LOG_TO(engine_detail::engineLog(), ::common::logging::WARNING,
                  "Whether Odoo holds a later revision could not be told: " + std::string(error.what()));
        return std::nullopt;
    }
}

std::string KestroPlmCore::_getRevisionButtonMode(bool document_revisable, bool product_revisable) {
    std::vector<ChoiceButton> buttons;
    if (document_revisable && product_revisable)
        buttons.push_back({"button_1", _("Product \n&\n Document"), "", "product-document"});
    if (product_revisable) buttons.push_back({"button_2", _("Product"), "", "product"});
    if (document_revisable) buttons.push_back({"button_3", _("Document"), "", "document"});
    // Beside the buttons, what they choose and why these: Odoo revises what it has released
    // (asked for by issue 76: one "Product" button stood alone, untitled, asking nothing).
    const std::string question =
        document_revisable && product_revisable
            ? _("Odoo has released this file's product and its document. Make a new revision of:")
        : product_revisable ? _("Odoo has released this file's product, not its document. Make a new revision of:")
                            : _("Odoo has released this file's document, not its product. Make a new revision of:");
    // A button without a value answers none: no revision, as when the choice is closed.
    return _odoo_interface_connector->showButtonChoice(buttons, nullptr, std::nullopt, _("New Revision"), question)
        .value_or("");
}

std::optional<std::vector<Value>> KestroPlmCore::_chooseDrawingsToRevise(FileModelObject& modelNode) {
    auto& configuration = cad::GLOBAL_CONFIGURATION();
    if (!configuration.reviseRelatedDocuments || modelNode._docType == "2D" || modelNode._docType == "2DLY")
        return std::vector<Value>{};
    const Value code = modelNode.getOdooProps().first.value(configuration._configT()->odoo_document_code(), Value());
    const std::vector<Value> ids = _latestDrawingsOf(code);
    if (ids.empty()) return std::vector<Value>{};
    auto chosen = _odoo_interface_connector->getMultiDocumentChoice(ids, Value::array(), "id",
                                                                    _("Revise these drawings with the model"), true, true);
    if (!chosen) return std::nullopt;
    auto tpl = configuration._configT();
    std::string lines;
    for (const auto& id : *chosen) {
        const Value values = _odoo_interface_connector->getPropsFromOdoo(id, false).first;
        if (_odoo_interface_connector->isDocumentRevisable(values)) continue;
        lines +=
            (lines.empty() ? "" : "\n") +
            fillText("%s revision %s", {engine_detail::asText(values.value(tpl->odoo_document_code(), Value())),
                                        engine_detail::asText(values.value(tpl->odoo_document_revision(), Value()))});
    }
    if (!lines.empty()) {
        prompts().popWarning(parentWindow(),
                             fillText(_("These drawings cannot be revised, so no new revision was made:\n%s"), {lines}),
                             0);
        return std::nullopt;
    }
    return std::vector<Value>(chosen->begin(), chosen->end());
}

std::vector<Value> KestroPlmCore::_latestDrawingsOf(const Value& model_code) {
    if (engine_detail::isBlank(model_code)) return {};
    const std::string codeField = cad::GLOBAL_CONFIGURATION()._configT()->odoo_document_code();
    const Value rows = _odoo_interface_connector->getDocumentsFromDomain(
        Value::array({Value::array({codeField, "=", model_code})}), Value::array({codeField}));
    Value ids = Value::array();
    if (rows.is_array())
        for (const auto& row : rows) ids.push_back(row.at("id"));
    if (ids.empty()) return {};
    const Value drawings = _odoo_interface_connector->getCloneLayoutIds(ids);
    if (!drawings.is_array() || drawings.empty()) return {};
    const Value drawingRows = _odoo_interface_connector->getDocumentsFromDomain(
        Value::array({Value::array({"id", "in", drawings})}), Value::array({codeField}));
    std::vector<std::string> codes;
    for (const auto& row : drawingRows) {
        const std::string code = engine_detail::asText(row.value(codeField, Value()));
        if (!code.empty() && std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
    }
    const Value latest = _odoo_interface_connector->latestDocumentRevisions(codes);
    std::vector<Value> out;
    for (const auto& code : codes)
        if (latest.is_object() && latest.contains(code)) out.push_back(latest.at(code).at("id"));
    return out;
}

namespace {

// Makes the revised file writable for the CAD's save: none once it is, else why it stays
// read-only, in the user's words. A file the system does not let be changed (protected, or
// locked by the system) raised the library's own words ("filesystem error: cannot set
// permissions: Operation not permitted"), which ended the command after its form had made the
// product in Odoo.
std::optional<std::string> madeWritableForSave(const std::string& file) {
    try {
        kestrova::filesystem::setFileWritable(file, true);
        return std::nullopt;
    } catch (const std::exception& error) {
        LK_LOG_TO(engine_detail::engineLog(), ::common::logging::WARNING,
                  "The file " + file + " could not be made writable: " + error.what());
        // A file that is writable already is the CAD's to save (a share that refuses to change
        // permissions does not refuse the file).
        if (!paths::isReadOnly(file)) return std::nullopt;
        return _("the file cannot be changed: the system does not let it be made writable");
    }
}

// Read-only again, as a released revision's file is; a file the system keeps from changing
// stays as it is.
void readOnlyAgain(const std::string& file) {
    try {
        kestrova::filesystem::setFileWritable(file, false);
    } catch (const std::exception& error) {
        LK_LOG_TO(engine_detail::engineLog(), ::common::logging::WARNING,
                  "The file " + file + " could not be made read-only again: " + error.what());
    }
}

// Puts the CAD's document back as the command found it: the values the node read from it (its
// configuration's, else its file's), where the command changed them (the raised revisions, the
// product form's values). False when the CAD did not take them.
bool putBackInCad(FileModelObject& node) {
    try {
        for (const auto& configuration : node.changedConfigurations()) {
            const model_object::PropMap* read = node._cadPropsOriginal.find(configuration);
            Value asRead = Value::object();
            for (auto& [name, record] : node.getCadProps(configuration)) {
                std::optional<Value> was;
                if (const model_object::PropPtr* kept = read ? read->find(name) : nullptr)
                    was = (*kept)->storedValue();
                else if (const model_object::PropPtr* inFile = node._cadPropsNoConf.find(name))
                    was = (*inFile)->value();
                if (was && *was != record->value()) asRead[name.str()] = std::move(*was);
            }
            node.setCadProps(asRead, configuration);
        }
        return true;
    } catch (const std::exception& error) {
        LK_LOG_TO(engine_detail::engineLog(), ::common::logging::ERROR,
                  "The CAD's document " + node.fileName() + " was not put back as it was: " + error.what());
        return false;
    }
}

}  // namespace

bool KestroPlmCore::_saveRevision(FileModelObject& node, bool wait) {
    // The product the model's form made goes with the model's save: a drawing saved after it has
    // none of its own.
    const Value madeProduct = std::exchange(_revisionProductMade, Value());
    const std::optional<std::string> readOnly = madeWritableForSave(node.fileName());
    if (!readOnly) _makeOpenDocumentsWritable({node.fileName()});
    if (readOnly || !node.cadSave()) {
        // The CAD's own words where it refused the save, else what the file or its folder shows.
        std::string reason = readOnly ? *readOnly : node.cadSaveFailure();
        if (reason.empty()) reason = _("see the log");
        readOnlyAgain(node.fileName());
        prompts().popWarning(parentWindow(), _revisionNotSavedInCad(node, reason, madeProduct), 0);
        return false;
    }
    if (!cad::GLOBAL_CONFIGURATION().revisionSaveToErp) return true;
    // A save Odoo stopped midway left the revision half made, the server's words alone to say so:
    // they said neither what Odoo held of it nor which command finishes it (issue 83 asked for
    // both). The error is told here, and the drawings wait for a model saved whole.
    try {
        return _save(SaveFormShown::Never, wait ? SaveWait::UntilWritten : SaveWait::No) == Value(S_OK);
    } catch (const std::exception& error) {
        LK_LOG_TO(engine_detail::engineLog(), ::common::logging::ERROR,
                  "The revision of " + node.fileName() + " was not saved into Odoo: " +
                      tabulo::rpc::errorRepr(error));
        // Noted as a clone's is: the revision is checked out to the user, and a Check in before
        // New Revision checked it in as Odoo held it, without its bill of materials and its links
        // to the files it uses; New Revision then found nothing released to revise, and nothing
        // saved it whole any more. Check in and Check out now save it whole first.
        engine_detail::noteStoppedSave(node.fileName());
        popErrorText(parentWindow(), _revisionNotWhole(node, error));
        return false;
    }
}

std::string KestroPlmCore::_revisionNotSavedInCad(FileModelObject& node, const std::string& reason,
                                                  const Value& madeProduct) {
    // The product the form made, a draft of this command's own, is taken back: left, Odoo held a
    // product of the new revision without its document under words that said no new revision was
    // made, and the CAD's document went on at that revision. The removal is a call the command
    // makes for this stop only.
    std::string refused;
    if (!madeProduct.is_null()) {
        try {
            auto backend = erp_backend();
            backend->delete_product(backend->ref(core::Kind::PRODUCT, madeProduct));
            LK_LOG_TO(engine_detail::engineLog(), ::common::logging::INFO,
                      "The product " + common::pycompat::repr(madeProduct) + " of the revision the CAD did not "
                      "save was removed");
        } catch (const std::exception& error) {
            refused = failedCallText(error);
            LK_LOG_TO(engine_detail::engineLog(), ::common::logging::ERROR,
                      "The product " + common::pycompat::repr(madeProduct) + " of the revision the CAD did not "
                      "save was not removed: " + tabulo::rpc::errorRepr(error));
        }
    }
    if (!refused.empty()) {
        // Odoo keeps the product: the CAD's document keeps the revision too, so that the next New
        // Revision finds the revision Odoo holds in part and offers to save it whole.
        const auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
        const Value productValues = node.getOdooProps().second;
        // What to do comes before Odoo's words, which may be long: a warning shows its beginning.
        return fillText(_("The CAD did not save %s.\n%s"), {node.fileName(), reason}) + "\n\n" +
               fillText(_("Odoo holds the product %s revision %s, which the new revision's form made: it could not "
                          "be removed. The CAD's document holds that revision, not saved."),
                        {engine_detail::asText(productValues.value(tpl->odoo_product_code(), Value())),
                         engine_detail::asText(productValues.value(tpl->odoo_product_revision(), Value()))}) +
               "\n" + _("Once the cause is mended, New Revision on this file saves the revision into Odoo whole.") +
               "\n\n" + fillText(_("Why the product was not removed: %s"), {refused});
    }
    std::string text =
        fillText(_("The CAD did not save %s: no new revision was made.\n%s"), {node.fileName(), reason});
    if (!putBackInCad(node))
        text += "\n\n" + _("The CAD still holds the new revision's values in its document, not in the file: close "
                            "the document without saving it, then open it again.");
    return text;
}

namespace {

// The whole number a revision value holds; none for anything else.
std::optional<long long> wholeRevisionNumber(const Value& value) {
    if (value.is_number_integer()) return value.get<long long>();
    const std::string text = engine_detail::asText(value);
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(text);
}

}  // namespace

std::string KestroPlmCore::_revisionNotWhole(FileModelObject& node, const std::exception& error) {
    const std::string reason = failedCallText(error);
    const auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
    const auto [documentValues, productValues] = node.getOdooProps();
    const std::string code = engine_detail::asText(documentValues.value(tpl->odoo_document_code(), Value()));
    const std::string revision = engine_detail::asText(documentValues.value(tpl->odoo_document_revision(), Value()));
    std::vector<std::string> held;
    try {
        // The product where it is of the same revision: a document revised alone keeps its own.
        const bool ofRevision =
            engine_detail::asText(productValues.value(tpl->odoo_product_revision(), Value())) == revision;
        const Value products =
            ofRevision ? _odoo_interface_connector->getProductProductId(productValues) : Value::array();
        if (products.is_array() && !products.empty())
            held.push_back(fillText(_("the product %s revision %s"),
                                    {engine_detail::asText(productValues.value(tpl->odoo_product_code(), Value())),
                                     engine_detail::asText(productValues.value(tpl->odoo_product_revision(), Value()))}));
        const Value documents = _odoo_interface_connector->getDocumentId(documentValues);
        if (documents.is_array() && !documents.empty()) {
            auto backend = erp_backend();
            const bool mine = backend->check_out_state(backend->ref(core::Kind::DOCUMENT, documents.at(0))).status ==
                              core::CheckOutStatus::MINE;
            held.push_back(mine ? _("its document, checked out to you") : _("its document"));
        }
    } catch (const std::exception& askError) {
        held = {fillText(_("what it holds could not be asked (%s)"), {failedCallText(askError)})};
    }
    // A file that could not be written stopped the save before Odoo did: not Odoo's doing.
    std::string text =
        dynamic_cast<const model_object::NotWritable*>(&error)
            ? fillText(_("Revision %s of %s is not saved whole: a file of it could not be written.\n%s"),
                       {revision, code, reason})
            : fillText(_("Revision %s of %s is not saved whole: Odoo stopped its save.\n%s"), {revision, code, reason});
    text += "\n\n" + (held.empty() ? fillText(_("Odoo holds nothing of revision %s."), {revision})
                                    : fillText(_("Odoo holds of revision %s: %s."),
                                               {revision, engine_detail::joined(held, "; ")}));
    text += "\n" + fillText(_("The file here is revision %s, and yours to change."), {revision});
    text += "\n\n" + _("Once the cause is mended, New Revision on this file saves the revision into Odoo whole.");
    return text;
}

std::optional<std::string> KestroPlmCore::_revisionInProgress(FileModelObject& node) {
    const auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
    const Value documentValues = node.getOdooProps().first;
    const std::string code = engine_detail::asText(documentValues.value(tpl->odoo_document_code(), Value()));
    const auto revision = wholeRevisionNumber(documentValues.value(tpl->odoo_document_revision(), Value()));
    if (code.empty() || !revision || *revision < 1) return std::nullopt;
    auto backend = erp_backend();
    // A revision of a document Odoo holds the revision before of.
    if (backend->find_documents(code, *revision - 1).empty()) return std::nullopt;
    const std::string number = std::to_string(*revision);
    const auto found = backend->find_documents(code, *revision);
    if (found.empty())
        return fillText(_("Odoo holds no document of revision %s of %s, which this file is: the revision's save did "
                          "not reach it.\n\nSave revision %s into Odoo now, whole: its file, the files it uses and "
                          "its bill of materials?"),
                        {number, code, number});
    if (backend->check_out_state(found.front()).status != core::CheckOutStatus::MINE) return std::nullopt;
    return fillText(_("Odoo holds revision %s of %s checked out to you, not released, so it makes no new revision of "
                      "it.\n\nSave revision %s into Odoo again now, whole: its file, the files it uses and its bill "
                      "of materials?"),
                    {number, code, number});
}

void KestroPlmCore::_revisionRelatedDocument(FileModelObject& modelNode, const std::vector<Value>& drawings) {
    if (drawings.empty()) return;
    const std::string modelPath = modelNode.fileName();
    auto backend = erp_backend();
    const std::string pws = cad::GLOBAL_CONFIGURATION().current_pws_path();
    const std::string revisionField = cad::GLOBAL_CONFIGURATION()._configT()->odoo_document_revision();
    for (const auto& id : drawings) {
        try {
            if (!_activateWhenOpen(id)) {
                std::string path;
                const auto file = backend->document_file(backend->ref(core::Kind::DOCUMENT, id));
                // Only a plain file name is looked for in the work space.
                if (file && paths::isPlainFileName(file->file_name)) path = (fs::path(pws) / file->file_name).string();
                if (path.empty() || !fs::exists(path)) path = _downloadDrawingOnly(id, pws);
                integration().getNodeFromPath(path)->open(false);
            }
            auto drawing = integration().getActiveNodeObject();
            drawing->reloadCadProps();
            std::string here = engine_detail::asText(drawing->getOdooProps().first.value(revisionField, Value()));
            // A file that holds no revision was saved as revision 0 (a SolidWorks file keeps no
            // "Revision" until New revision writes one): "" beside Odoo's 0 is the same revision.
            if (here.empty()) here = "0";
            const std::string there = engine_detail::asText(
                _odoo_interface_connector->getPropsFromOdoo(id, false).first.value(revisionField, Value()));
            if (here != there)
                throw std::runtime_error(
                    fillText(_("%s here is revision %s, Odoo has revision %s: open the latest and revise it by hand"),
                             {paths::baseName(drawing->fileName()), here, there}));
            drawing->revisionDocumentProperty();
            _saveRevision(*drawing, true);
        } catch (const std::exception& error) {
            LK_LOG_TO(engine_detail::engineLog(), ::common::logging::ERROR,
                      "The drawing " + common::pycompat::repr(id) + " was not revised: " + error.what());
            popErrorText(parentWindow(), fillText(_("A drawing was not revised: %s"), {failedCallText(error)}));
        }
    }
    integration().getNodeFromPath(modelPath)->open(false);
}

std::string KestroPlmCore::_downloadDrawingOnly(const Value& layout_id, const std::string& pws) {
    const fs::path folder = newTemporaryFolder("revision_drawing_");
    std::string target;
    try {
        auto backend = erp_backend();
        const auto root = backend->download(backend->ref(core::Kind::DOCUMENT, layout_id), folder, true);
        if (!root || !fs::exists(*root)) throw std::runtime_error(_("Odoo sent no file for the drawing"));
        target = (fs::path(pws) / root->filename()).string();
        fs::copy_file(*root, target, fs::copy_options::overwrite_existing);
        fs::last_write_time(target, fs::last_write_time(*root));
        fs::permissions(target, fs::status(*root).permissions(), fs::perm_options::replace);
    } catch (...) {
        removeTemporaryFolder(folder);
        throw;
    }
    removeTemporaryFolder(folder);
    return target;
}

}  // namespace kestro_plm_core::client
