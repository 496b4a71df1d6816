// The Upload run and the product write.
#include "kestro_app_larkspan/save_form/save_form_actions.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_app_larkspan/save_form/save_form_detail.h"
#include "kestro_app_larkspan/save_form/save_form_events.h"
#include "kestro_app_larkspan/save_form/upload_calls.h"
#include "kestro_app_larkspan/save_form/upload_words.h"
#include "kestro_erp_odoo/calls.h"
#include "kestro_erp_odoo/calls_detail.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/customer_layer_py.h"
#include "kestro_plm_core/cad/server_mapping.h"
#include "kestro_plm_core/client/kestro_plm_core.h"
#include "kestro_plm_core/client/prompts.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/node_hooks.h"
#include "kestro_plm_core/model_object/relation_model_object.h"
#include "kestro_plm_core/model_object/structure.h"
#include "kestrova/web/network_problem.h"
#include "python/pybind.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/rpc/errors.h"
#include "tabulo/utils_odoo_conn/log.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "tessarix/errors.h"
#include "vuvidevur/core/contract.h"
#include "vuvidevur/core/errors.h"

namespace kestro_app_larkspan {

namespace pyc = common::pycompat;
namespace cad = kestro_plm_core::cad;
namespace client = kestro_plm_core::client;
namespace mo = kestro_plm_core::model_object;
using common::Value;
using kestro_plm_core::model_object::FileModelObject;
using kestro_plm_core::model_object::RelationModelObject;
using kestro_plm_core::model_object::Structure;

namespace save_form_detail {

std::string errorRepr(const std::exception& error) { return tabulo::rpc::errorRepr(error); }

std::string errorHtml(const std::exception& error) {
    std::string html;
    // The client's own refusal of a product is markup of its own (the fields' names in bold, a
    // line each), shown as such: its characters escaped but for those tags.
    if (UploadCalls::failureOf(error).clientRefused) {
        QString own = QString::fromStdString(error.what()).toHtmlEscaped();
        for (const char* tag : {"b", "/b", "br"})
            own.replace(QStringLiteral("&lt;%1&gt;").arg(QLatin1String(tag)), QStringLiteral("<%1>").arg(QLatin1String(tag)));
        return own.toStdString();
    }
    for (const char c : std::string_view(error.what())) {
        switch (c) {
            case '&': html += "&amp;"; break;
            case '<': html += "&lt;"; break;
            case '>': html += "&gt;"; break;
            case '\n': html += "<br>"; break;
            case '\t': html += "&nbsp;&nbsp;&nbsp;&nbsp;"; break;
            default: html += c;
        }
    }
    return html;
}

std::string codeText(const Value& value) {
    if (!pyc::truthy(value)) return "";
    std::string text = value.is_string() ? value.get<std::string>() : pyc::str(value);
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

ProductKey productKey(const FileModelObject& node, const std::string& configuration) { return {&node, configuration}; }

bool hasCandidateLine(const RelationModelObject& level) {
    for (const auto& child : level.children())
        if (!child->innerFileNode()->_exclude_product_odoo && !child->bomLineExcluded()) return true;
    return false;
}

std::string plainWords(const std::string& html) {
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    QString plain = QString::fromStdString(html);
    plain.replace(QStringLiteral("<br>"), QStringLiteral("; ")).remove(tags);
    plain.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    plain.replace(QStringLiteral("&#x27;"), QStringLiteral("'")).replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    plain.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    std::string words = plain.simplified().toStdString();
    while (words.size() >= 2 && words.compare(words.size() - 2, 2, "; ") == 0) words.resize(words.size() - 2);
    if (!words.empty() && words.back() == ';') words.pop_back();
    return words;
}

std::string labelledFields(const std::vector<std::string>& fields,
                           const std::function<std::string(const std::string&)>& labelOf) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string label = labelOf(fields[i]);
        out += (i == 0 ? "" : i + 1 == fields.size() ? " and " : ", ") +
               (label.empty() || label == fields[i] ? fields[i] : label + " (" + fields[i] + ")");
    }
    return out;
}

std::string fileLabel(const FileModelObject& node) {
    return std::filesystem::path(node.fileName()).filename().string();
}

void withError(const std::exception_ptr& error, const std::function<void(const std::exception&)>& handle) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        handle(caught);
    } catch (...) {
        handle(std::runtime_error("unknown error"));
    }
}

}  // namespace save_form_detail

namespace sfd = save_form_detail;

// Empties what it holds when its scope ends, however it ends.
template <class Held>
struct ResetOnExit {
    Held& held;
    ~ResetOnExit() { held.reset(); }
};

// The product maps of the checks before the ERP, each made once: nothing between them changes
// a node's values, and a thousand parts' maps are not made twice.
struct SaveFormActions::CheckedProducts {
    std::map<sfd::ProductKey, Value> products;
};

std::vector<RelationModelObject*> SaveFormActions::productRelations() const {
    return uploadRelations_ ? *uploadRelations_ : structure_.productRelations();
}

const Value& SaveFormActions::checkedProductProps(RelationModelObject& relation, Value& made) const {
    FileModelObject& node = *relation.innerFileNode();
    // A function of the company's mapping that fails on the part's values is named with the
    // part's file: named alone, the message left the user to find which of the parts it was.
    const auto read = [&] {
        try {
            return node.getOdooProductProps(relation.configuration());
        } catch (const cad::MappingError& error) {
            throw cad::MappingError(sfd::fileLabel(node) + ": " + error.what(), error.label(), error.traceback(),
                                    error.stopped());
        }
    };
    if (!checked_) return made = read();
    auto [it, added] = checked_->products.try_emplace(sfd::productKey(node, relation.configuration()));
    if (added) {
        try {
            it->second = read();
        } catch (...) {
            checked_->products.erase(it);
            throw;
        }
    }
    return it->second;
}

SaveFormActions::SaveFormActions(Structure& structure, std::shared_ptr<UploadCalls> calls, SaveFormView& view)
    : structure_(structure), calls_(std::move(calls)), view_(view) {
    // The pace the server last made new products at is kept in the user's data folder: the next
    // Upload, in this run or a later one, begins from it.
    if (const std::string data = cad::GLOBAL_CONFIGURATION().user_data_dir(); calls_ && !data.empty())
        calls_->keepPacesIn(std::filesystem::path(data) / "upload_paces.json");
}

SaveFormActions::~SaveFormActions() = default;

std::pair<Value, Value> SaveFormActions::upload_options() const {
    return {mo::customer::update_product_on_save(), mo::customer::update_bom_on_save()};
}

void SaveFormActions::noteFailed(std::string what, const std::string& why) {
    // The reason as one line of plain text (a mandatory-field refusal comes as HTML, the ERP's
    // refusals in several lines), short enough for a line that names several.
    std::string words = sfd::plainWords(why);
    if (words.size() > 100) words = words.substr(0, 97) + "...";
    outcome_.failed.push_back({std::move(what), std::move(words)});
}

void SaveFormActions::tell(client::MessageKind kind, const MessageWords& words) {
    client::prompts().popMessage(view_.messageParent(), words.body, kind, words.header, 0);
}

void SaveFormActions::showFailure(const std::exception& error) {
    // The ERP's own errors go to the ERP's error popup.
    if (tabulo::rpc::CallFailure(error).fromErp()) {
        client::prompts().showRpcError(view_.messageParent(), error);
    } else {
        client::prompts().popError(view_.messageParent(), error);
    }
}

std::optional<tabulo::rpc::FailedCallWords> SaveFormActions::failedCallWordsOf(const std::exception& error) {
    std::string url;
    try {
        url = view_.serverUrl();
    } catch (const std::exception&) {
    }
    // Without the connection's address, the one the failed exchange went to.
    if (url.empty()) {
        const tabulo::rpc::CallFailure failure(error);
        if (const auto* socket = failure.socket(); socket && failure.rpc()) url = socket->url();
    }
    // Else the one the Upload's calls go to.
    if (url.empty()) {
        try {
            if (auto odoo = std::dynamic_pointer_cast<kestro_erp_odoo::OdooCalls>(calls_->odoo_backend()))
                if (auto rpc = odoo->activedbConnection()) url = rpc->getCleanServer();
        } catch (const std::exception&) {
        }
    }
    // The words every command of the client says such a failure in.
    return tabulo::rpc::failedCallWords(error, url);
}

void SaveFormActions::noteLookupFailure(const std::exception& error) {
    const auto words = failedCallWordsOf(error);
    unreachable_ = words ? words->sentence : std::string();
    loginRefused_ = words && words->loginRefused;
}

void SaveFormActions::showStop(const std::exception& error) {
    // The tree is back before the message shows: a window over an empty tree reads as rows lost.
    // Its open nodes are opened again, as after a lookup that answered: a tree closed to its top
    // row hid the rows the form is about (issue 76 asked for it).
    view_.endModelReset();
    view_.restoreEditStructure();
    view_.progressHide();
    if (auto words = failedCallWordsOf(error)) {
        unreachable_ = words->sentence;
        loginRefused_ = words->loginRefused;
        outcome_.unreachable = words->sentence;
        // One message: a window in sight says it whole above its rows, with the server's
        // address, where a message said it without (issue 76 asked for it); the log has it
        // as the message's own line.
        if (!view_.saysUnreachable())
            client::prompts().popMessage(view_.messageParent(), tabulo::utils_odoo_conn::escapeHtml(words->sentence),
                                         client::MessageKind::Error, words->header, 0);
        else
            tabulo::utils_odoo_conn::logMessage(client::MessageKind::Error, words->sentence, "popMessage");
        return;
    }
    showFailure(error);
}

bool SaveFormActions::create_from_odoo() {
    bool ok = true;
    unreachable_.clear();
    loginRefused_ = false;
    try {
        const auto [update_product, update_bom] = upload_options();
        _create_from_odoo(update_product, update_bom);
    } catch (const std::exception& error) {
        showStop(error);
        ok = false;
    }
    run_.reset();
    view_.endModelReset();
    view_.progressHide();
    return ok;
}

std::vector<RelationModelObject*> SaveFormActions::missingCodeNodes() const {
    const std::string codeField = cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_code();
    std::vector<RelationModelObject*> missing;
    for (RelationModelObject* relation : productRelations()) {
        FileModelObject* node = relation->innerFileNode();
        if (!node || node->_exclude_product_odoo) continue;
        Value made;
        const Value& product = checkedProductProps(*relation, made);
        const Value code = product.is_object() && product.contains(codeField) ? product[codeField] : Value();
        if (sfd::codeText(code).empty()) missing.push_back(relation);
    }
    return missing;
}

Value SaveFormActions::rightsNeeded(const Value& update_product) const {
    bool products = false, boms = false;
    for (RelationModelObject* relation : productRelations()) {
        FileModelObject* node = relation->innerFileNode();
        if (!node || node->_exclude_product_odoo) continue;
        const bool found = pyc::truthy(node->odooProductId(relation->configuration()));
        products = products || !found || pyc::truthy(update_product);
        if (!sfd::hasCandidateLine(*relation) || node->_keep_bom_odoo) continue;
        if (!pyc::truthy(relation->_odoo_bom_ID)) {
            boms = true;
            continue;
        }
        for (const auto& child : relation->children())
            if (!child->innerFileNode()->_exclude_product_odoo && !child->bomLineExcluded() &&
                !pyc::truthy(child->_odoo_bom_line_ID))
                boms = true;
    }
    Value needs = Value::array();
    if (products) needs.push_back("products");
    if (boms) needs.push_back("bills of materials");
    return needs;
}

std::vector<std::vector<RelationModelObject*>> SaveFormActions::duplicateCodeGroups() const {
    const auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
    const std::string codeField = tpl->odoo_product_code();
    const std::string revisionField = tpl->odoo_product_revision();
    std::vector<std::vector<RelationModelObject*>> groups;
    std::map<std::pair<std::string, std::string>, std::size_t> where;
    for (RelationModelObject* relation : productRelations()) {
        FileModelObject* node = relation->innerFileNode();
        if (!node || node->_exclude_product_odoo) continue;
        Value made;
        const Value& product = checkedProductProps(*relation, made);
        auto field = [&product](const std::string& name) {
            return !name.empty() && product.is_object() && product.contains(name) ? sfd::codeText(product[name])
                                                                                : std::string();
        };
        const std::string code = field(codeField);
        if (code.empty()) continue;
        const auto [it, added] = where.emplace(std::make_pair(code, field(revisionField)), groups.size());
        if (added) groups.emplace_back();
        groups[it->second].push_back(relation);
    }
    std::erase_if(groups, [](const auto& group) { return group.size() < 2; });
    return groups;
}

void SaveFormActions::showDuplicateCodes(const std::vector<std::vector<RelationModelObject*>>& groups) {
    const std::string codeField = cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_code();
    std::vector<SharedCode> shared;
    for (const auto& group : groups) {
        Value made;
        const Value& product = checkedProductProps(*group.front(), made);
        SharedCode& code = shared.emplace_back();
        code.code = sfd::codeText(product.is_object() ? product.value(codeField, Value()) : Value());
        for (RelationModelObject* relation : group)
            code.parts.push_back({Structure::productLabel(*relation), relation->innerFileNode()->fileName()});
    }
    tell(client::MessageKind::Warning, sharedCodesWords(shared));
}

std::vector<RelationModelObject*> SaveFormActions::serverDuplicates() const {
    std::vector<RelationModelObject*> found;
    for (RelationModelObject* relation : productRelations()) {
        FileModelObject* node = relation->innerFileNode();
        if (node && !node->_exclude_product_odoo && relation->_odoo_duplicate_products.size() > 1)
            found.push_back(relation);
    }
    return found;
}

void SaveFormActions::showServerDuplicates(const std::vector<RelationModelObject*>& relations) {
    const std::string codeField = cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_code();
    std::vector<TwinProducts> twins;
    for (RelationModelObject* relation : relations) {
        TwinProducts& twin = twins.emplace_back();
        const Value product = relation->innerFileNode()->getOdooProductProps(relation->configuration());
        twin.code = sfd::codeText(product.is_object() ? product.value(codeField, Value()) : Value());
        twin.part = Structure::productLabel(*relation);
        for (const Value& row : relation->_odoo_duplicate_products) {
            const Value name = row.value("display_name", Value());
            twin.products.push_back({name.is_string() ? std::optional(name.get<std::string>()) : std::nullopt,
                                     pyc::str(row.value("id", Value()))});
        }
    }
    tell(client::MessageKind::Warning, twinProductsWords(twins));
}

void SaveFormActions::showMissingCode(const std::vector<RelationModelObject*>& missing) {
    // The hint says where the codes come from: a new user told only that parts have no product
    // code did not know where to give them.
    view_.showOnlyMissingCodes();
    tell(client::MessageKind::Info, missingCodeWords(missing.size(), missingCodeHint(missing)));
}

void SaveFormActions::logEventDigests() {
    // Issue 20 asked for it: the event functions' digests are logged at every upload and a
    // change since the previous upload is told once. Who wrote them is checked when the mapping
    // is loaded; code kept on the ERP runs inside every designer's Upload, and a change to it is
    // not made unseen.
    const auto digests = eventFunctionDigests();
    std::string line;
    for (const auto& [event, digest] : digests) line += (line.empty() ? "" : ", ") + event + " " + digest;
    LK_INFO("Event functions of the mapping: " + (line.empty() ? std::string("none") : line));
    // The ERP the mapping is kept on: its address and database (asked of no one).
    std::string erp;
    try {
        erp = view_.serverUrl();
        if (calls_ && calls_->odoo_backend()) erp += " " + calls_->odoo_backend()->server_info().database;
    } catch (const std::exception&) {
    }
    const auto changed = eventDigestMemory().changedSince(erp, digests);
    if (changed.empty()) return;
    const auto mapping = kestro_plm_core::cad::GLOBAL_CONFIGURATION().server_mapping();
    const bool run = !mapping || mapping->functionsAllowed();
    // The changed events whose function could not be loaded (its text raised, or was stopped at
    // its bound) do not run either.
    std::vector<BrokenEvent> broken;
    if (run && mapping) {
        const auto issues = mapping->errors();
        for (const std::string& event : changed) {
            const auto issue = std::find_if(issues.begin(), issues.end(),
                                            [&](const cad::MappingIssue& i) { return i.label == "event " + event; });
            if (issue != issues.end()) broken.push_back({event, issue->message});
        }
    }
    tell(client::MessageKind::Warning,
         eventsChangedWords(changed, run ? std::string() : mapping->trust().reason, broken));
}

void SaveFormActions::_create_from_odoo(const Value& update_product, const Value& update_bom) {
    // A customer who sets update_product_on_save to anything but false or a list of field
    // names is refused before anything is written: walked as a list, such a value failed the
    // update of every product the ERP had, each after the products before it were written.
    if (pyc::truthy(update_product) && !update_product.is_array()) {
        throw std::invalid_argument("update_product_on_save must be false or a list of product field names, not " +
                                    pyc::repr(update_product));
    }
    logEventDigests();
    notSavedParts_.clear();
    shownParts_.clear();
    outcome_ = UploadOutcome{};
    outcome_.update_product = update_product;
    if (!cadHoldsTheForm()) return;

    const NotWritten notWritten = writeFormToCad();
    // The checks, the lookup and the writes walk the same tree: its product relations are
    // found once, and forgotten when the Upload ends (however it ends).
    uploadRelations_ = structure_.productRelations();
    const ResetOnExit<decltype(uploadRelations_)> forgetRelations{uploadRelations_};
    if (preflight(update_product)) return;
    outcome_.reachedErp = true;
    // From here the tree shows nothing editable until the run ends.
    view_.beginModelReset();
    const auto relations = beginRun(update_product, update_bom);
    listNotWritten(notWritten);
    writeRelations(relations);
    fireAfterSave();
    endRun();
    tellOutcome();
}

bool SaveFormActions::cadHoldsTheForm() {
    const auto& adapter = structure_._templateCadExtention;
    FileModelObject* top = structure_._root_relation ? structure_._root_relation->innerFileNode() : nullptr;
    if (!adapter || !top || top->fileName().empty()) return true;
    // A CAD that went away answers nothing: the adapter says the document is not open.
    if (adapter->isOpened(top->fileName())) return true;
    LK_WARNING("The Upload did not start: the CAD no longer holds " + top->repr());
    // "Inventor was closed, or no longer answers".
    std::string closed = tessarix::cadClosedWords(adapter->integrationName());
    closed = closed.substr(0, closed.find(':'));
    outcome_.cadGone = "the CAD no longer holds " + sfd::fileLabel(*top) + " (" + closed + ")";
    view_.showOutcome();
    tell(client::MessageKind::Error,
         {"The CAD no longer holds the form's files",
          tabulo::utils_odoo_conn::escapeHtml(closed + ". Nothing was written to Odoo or into the files: open " +
                                              sfd::fileLabel(*top) + " in the CAD again, then the form, and press Upload.")});
    return false;
}

NotWritten SaveFormActions::writeFormToCad() {
    const std::string nameField = cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_name();
    for (RelationModelObject* relation : structure_.productRelations())
        if (FileModelObject* node = relation->innerFileNode();
            node && std::get<0>(node->cadPropChange("product", nameField, relation->configuration())))
            editedNames_.insert({node, relation->configuration()});
    return writeToCad();
}

std::optional<SaveFormActions::Stop> SaveFormActions::preflight(const Value& update_product) {
    if (const auto stop = checkCodes()) return stop;
    // A server without the fields products are found and written by (no PLM module) is told
    // before anything is asked of it or written to it.
    calls_->checkPlmFields();
    // The rows looked up again; two products of one code and revision on the server would leave
    // the save to bind one of them by the server's order.
    if (!update_from_odoo()) return Stop::LookupFailed;
    if (const auto twins = serverDuplicates(); !twins.empty()) {
        view_.showOutcome();
        showServerDuplicates(twins);
        return Stop::TwinsOnServer;
    }
    // A code taken from a file name must not make a second product of a part the ERP has under
    // the number the part holds itself.
    if (const auto seconds = secondProducts(); !seconds.empty()) {
        showSecondProducts(seconds);
        return Stop::SecondProducts;
    }
    // What the save will write needs rights the user may lack: said before anything is written,
    // not at the first refusal half-way.
    if (const Value needs = rightsNeeded(update_product); !needs.empty()) calls_->checkSaveRights(needs);
    return std::nullopt;
}

std::optional<SaveFormActions::Stop> SaveFormActions::checkCodes() {
    // The products' maps are made once for both checks, and forgotten after them: the lookup and
    // the writes that follow make their own.
    checked_ = std::make_unique<CheckedProducts>();
    const ResetOnExit<decltype(checked_)> forgetChecked{checked_};
    if (const auto missing = missingCodeNodes(); !missing.empty()) {
        outcome_.missingCodes = static_cast<int>(missing.size());
        view_.showOutcome();
        showMissingCode(missing);
        return Stop::MissingCodes;
    }
    if (const auto duplicates = duplicateCodeGroups(); !duplicates.empty()) {
        view_.showOutcome();
        showDuplicateCodes(duplicates);
        return Stop::SharedCodes;
    }
    return std::nullopt;
}

std::vector<RelationModelObject*> SaveFormActions::beginRun(const Value& update_product, const Value& update_bom) {
    run_ = std::make_unique<Run>();
    run_->update_product = update_product;
    run_->update_bom = update_bom;
    run_->replace_pdf = replaceDrawingPdf();
    auto relations = productRelations();
    // A policy that archives needs the server's archive method: found missing before anything
    // is written, not at the first bill of materials.
    if (run_->update_bom == Value("archive_and_create")) {
        for (RelationModelObject* relation : relations) {
            if (pyc::truthy(relation->_odoo_bom_ID) && !relation->innerFileNode()->_keep_bom_odoo) {
                calls_->checkArchiveBom();
                break;
            }
        }
    }
    // Each product advances the bar twice: product, then bill of materials.
    view_.progressStart(2 * static_cast<int>(relations.size()), "Start Create Items", 1);
    return relations;
}

void SaveFormActions::listNotWritten(const NotWritten& notWritten) {
    for (const auto& [node, configuration] : notWritten) {
        notSavedParts_.push_back(node->repr() + ", configuration " + configuration +
                                 "<br>Error:<br>not written into the CAD<br>");
        noteFailed(sfd::fileLabel(*node), "not written into the CAD");
    }
}

void SaveFormActions::writeRelations(const std::vector<RelationModelObject*>& relations) {
    // Each level's product, then its bill of materials with its children's products and lines.
    // A mapping's function of a write event sees the writes one after the other in that order.
    // Without one, products, then bills of materials, then their lines, each kind in as few
    // requests as the ERP allows: three batched passes are a faster road to the same records
    // than one product after the other (issue 31 asked for it), and their failures are listed in
    // the order of the writes all the same. They write a product once, where the walk meets it
    // first.
    if (writeEventsListened()) {
        uploadInWalkOrder(relations);
        return;
    }
    const std::size_t firstFragment = notSavedParts_.size();
    uploadProducts(relations);
    run_->stage = Run::Stage::Bills;
    if (!stopped()) uploadBoms(relations);
    run_->stage = Run::Stage::Lines;
    if (!stopped()) uploadLines(relations);
    orderFailuresByWalk(relations, firstFragment);
}

void SaveFormActions::fireAfterSave() {
    try {
        _fire(SaveFormEvent("after_save").structure(&structure_).errors(&notSavedParts_));
    } catch (const std::exception& error) {
        LK_ERROR("The after_save event failed: " + sfd::errorRepr(error));
        notSavedParts_.push_back(std::string("after_save<br>Error:<br>") + sfd::errorHtml(error) + "<br>");
        noteFailed("the mapping's after-save function", UploadCalls::serverWords(error));
    }
}

void SaveFormActions::endRun() {
    rememberProducts();
    view_.endModelReset();
    view_.resizeColumnsToContent();
    view_.restoreEditStructure();
    view_.progressHide();
    run_.reset();
    outcome_.failures = static_cast<int>(notSavedParts_.size());
}

void SaveFormActions::tellOutcome() {
    // The form's line says what the run did before its messages show.
    view_.showOutcome();
    if (!notSavedParts_.empty() || !outcome_.stopped.empty())
        tell(client::MessageKind::Info, failuresWords(outcome_, notSavedParts_, shownParts_));
    if (!outcome_.obsoleteLines.empty()) tell(client::MessageKind::Warning, obsoleteLinesWords(outcome_.obsoleteLines));
    if (!outcome_.madeApart.empty()) tell(client::MessageKind::Warning, madeApartWords(outcome_.madeApart));
}

// ---- product write ----------------------------------------------------------------------

bool SaveFormActions::replaceDrawingPdf() const {
    auto* application = cad::GLOBAL_CONFIGURATION().application();
    std::string mode = client::DRAWING_PDF_DEFAULT;
    if (application) {
        if (auto settings = cad::GLOBAL_CONFIGURATION().settings()) {
            mode = settings->value(client::SETTING_DRAWING_PDF, QString(client::DRAWING_PDF_DEFAULT)).toString().toStdString();
        }
    }
    return mode != "add";
}

void SaveFormActions::_writeTranslations(FileModelObject& node, const std::string& configuration,
                                         const Value& product_id) {
    const Value translations = node.getErpTranslations(configuration);
    if (!translations.is_object() || translations.empty()) return;
    auto backend = calls_->odoo_backend();
    backend->write_translations(backend->ref(vuvidevur::core::Kind::PRODUCT, product_id), translations);
}

namespace {

// The preview of the node as Base64 text, none when there is none.
std::optional<std::string> previewBase64(FileModelObject& node) {
    if (node._imagePath.empty() || !mo::previewOnDisk(node._imagePath)) node.extractImage();
    if (node._imagePath.empty()) return std::nullopt;
    // Parts without a preview of their own all carry the placeholder's bytes.
    if (auto placeholder = mo::placeholderCopyBase64(node._imagePath)) return placeholder;
    QFile file(QString::fromStdString(node._imagePath));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("Cannot read the preview " + node._imagePath);
    return file.readAll().toBase64().toStdString();
}

// The context of a product event: the node, its configuration, creation or update, the values.
SaveFormEvent productEvent(const char* event, FileModelObject& node, const std::string& configuration, bool create,
                           Value values) {
    SaveFormEvent fired(event);
    fired.file(&node).value("configuration", configuration).value("create", create).value("values", std::move(values));
    return fired;
}

bool leftUntouched(const Value& value) {
    if (value.is_null() || (value.is_boolean() && !value.get<bool>())) return true;
    return value.is_string() && save_form_detail::codeText(value).empty();
}

}  // namespace

void SaveFormActions::createProductOdooId(FileModelObject& node, const std::string& configuration) {
    const auto failures = createProductOdooId(std::vector<ProductWrite>{{&node, configuration, nullptr, {}}});
    if (failures.front()) std::rethrow_exception(failures.front());
}

std::optional<Value> SaveFormActions::creationValues(FileModelObject& node, const std::string& configuration) {
    if (node._exclude_product_odoo || pyc::truthy(node.odooProductId(configuration))) return std::nullopt;
    // A. creation, up to the ERP call
    Value product = node.getOdooProductProps(configuration);
    if (!product.is_object()) product = Value::object();
    try {
        // The preview's Base64 (kilobytes per product) is moved into the values, not copied.
        if (auto preview = previewBase64(node))
            product[cad::GLOBAL_CONFIGURATION()._configT()->odoo_preview()] = std::move(*preview);
    } catch (const std::exception& error) {
        LK_ERROR(error.what());
    }
    if (mo::hasCustomerHook("before_create_product_to_odoo"))
        product = mo::callNodeHook("before_create_product_to_odoo", node, {product});
    SaveFormEvent before = productEvent("before_product_write", node, configuration, true, std::move(product));
    return _fire(before);
}

void SaveFormActions::afterCreation(FileModelObject& node, const std::string& configuration, Value values,
                                    const Value& product_id) {
    _writeTranslations(node, configuration, product_id);
    _fire(productEvent("after_product_write", node, configuration, true, std::move(values))
        .value("product_id", product_id));
}

void SaveFormActions::updateExisting(FileModelObject& node, const std::string& configuration) {
    const Value update_list = run_ ? run_->update_product : Value(false);
    if (node._exclude_product_odoo) return;
    if (!pyc::truthy(update_list)) {
        countExisting(node, configuration, Value::object());
        return;
    }
    // B. update of the fields the customer chose
    Value update = Value::object();
    const Value product = node.getOdooProductProps(configuration);
    const Value product_id = node.odooProductId(configuration);
    for (const Value& entry : update_list) {
        const std::string field = entry.is_string() ? entry.get<std::string>() : pyc::str(entry);
        if (!product.is_object() || !product.contains(field)) {
            LK_WARNING("Property " + pyc::repr(field) + " not found");
            continue;
        }
        if (leftUntouched(product[field])) {
            LK_INFO("Leaving " + pyc::repr(field) + " untouched on product " + pyc::str(product_id) +
                    ": the CAD has no value for it");
            continue;
        }
        update[field] = product[field];
    }
    update = mo::customer::before_update_product_to_odoo(node, std::move(update));
    update = _fire(productEvent("before_product_write", node, configuration, false, std::move(update))
                 .value("product_id", product_id));
    if (update.is_object() && !update.empty()) {
        calls_->writeProductId(product_id, update);
    } else {
        LK_WARNING("Nothing to update");
    }
    _writeTranslations(node, configuration, product_id);
    countExisting(node, configuration, update);
    _fire(productEvent("after_product_write", node, configuration, false, std::move(update))
        .value("product_id", product_id));
}

void SaveFormActions::rememberProducts() {
    for (RelationModelObject* relation : productRelations())
        if (FileModelObject* node = relation->innerFileNode())
            if (const Value id = node->odooProductId(relation->configuration()); pyc::truthy(id))
                knownProducts_[sfd::ProductKey{node, relation->configuration()}] = id;
}

void SaveFormActions::countExisting(FileModelObject& node, const std::string& configuration, const Value& written) {
    // A product the run writes again (the walk meets it again) is counted once.
    if (run_ && !run_->counted.insert(sfd::productKey(node, configuration)).second) return;
    const bool wrote = written.is_object() && !written.empty();
    ++(wrote ? outcome_.updated : outcome_.leftAsTheyAre);
    // The name is the value users edit in the form: an edit the ERP has otherwise and that was
    // not sent is told, not left for the user to find in the ERP. A name the file had of its own
    // is no edit: its cell shows the ERP's, and stays so.
    const auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
    const std::string nameField = tpl->odoo_product_name();
    if (written.is_object() && written.contains(nameField)) return;
    if (!editedNames_.count({&node, configuration})) return;
    if (node.getDiffProp(nameField, configuration).second) {
        const Value product = node.getOdooProductProps(configuration);
        std::string part = sfd::codeText(product.is_object() ? product.value(tpl->odoo_product_code(), Value()) : Value());
        if (part.empty()) part = sfd::fileLabel(node);
        outcome_.unwritten.push_back({sfd::fileLabel(node), std::move(part), nameField, &node, configuration});
    }
}

void SaveFormActions::productFailed(FileModelObject& node, const std::string& configuration,
                                    const std::exception& error, const FileModelObject* level) {
    if (level)
        LK_ERROR("Cannot save the child product " + node.repr() + " of " + level->repr() + ": " + sfd::errorRepr(error));
    else
        LK_ERROR("Cannot save the product " + node.repr() + ": " + sfd::errorRepr(error));
    const std::string fragment = node.repr() + "<br>Error:<br>" + sfd::errorHtml(error) + "<br>";
    notSavedParts_.push_back(fragment);
    placeLastFragment({sfd::productKey(node, configuration)});
    if (const auto* own = UploadCalls::failureOf(error).clientRefused; own && !own->fields().empty()) {
        // The client's own check names the fields by the names the ERP keeps them under: said
        // beside it by the labels Odoo shows them with, as Odoo's own refusals name them.
        const auto labelOf = [this](const std::string& field) { return calls_->productFieldLabel(field); };
        std::string shown;
        for (const std::string& field : own->fields()) {
            const std::string label = labelOf(field);
            if (label.empty() || label == field) continue;
            shown += (shown.empty() ? "" : "; ") + tabulo::utils_odoo_conn::escapeHtml(field + " is the field Odoo shows as '" + label + "'");
        }
        if (!shown.empty())
            shownParts_[fragment] = shownFragment(node.repr()) + "<br>Error:<br>" + sfd::errorHtml(error) + "(" + shown + ")<br>";
        noteFailed(sfd::fileLabel(node), "no value for " + sfd::labelledFields(own->fields(), labelOf) +
                                              ", which Odoo requires of a product");
    } else {
        noteFailed(sfd::fileLabel(node), UploadCalls::serverWords(error));
    }
    if (run_) run_->failed_products.insert(sfd::productKey(node, configuration));
}

void SaveFormActions::uploadProducts(const std::vector<RelationModelObject*>& relations) {
    // Each product once, in the order the walk meets it: a level's own product, then (for a
    // level that gets a bill of materials) its children's.
    std::vector<ProductWrite> met;
    std::set<sfd::ProductKey> seen;
    std::vector<std::string> steps;  // the texts shown before the next product met
    auto meet = [&](const RelationModelObject& met_as, FileModelObject* level) {
        FileModelObject& node = *met_as.innerFileNode();
        const std::string& configuration = met_as.configuration();
        if (node._exclude_product_odoo || !seen.insert(sfd::productKey(node, configuration)).second) return;
        met.push_back({&node, configuration, level, std::move(steps), &met_as});
        steps.clear();
    };
    const std::string total = std::to_string(relations.size());
    for (std::size_t i = 0; i < relations.size(); ++i) {
        RelationModelObject& relation = *relations[i];
        FileModelObject& node = *relation.innerFileNode();
        steps.push_back(std::to_string(i) + "/" + total + " Creating Product " + node.repr());
        meet(relation, nullptr);
        if (!save_form_detail::hasCandidateLine(relation)) continue;
        for (const auto& child : relation.children()) meet(*child, &node);
    }
    if (!steps.empty()) met.push_back({nullptr, "", nullptr, std::move(steps)});
    writeProducts(met);
}

void SaveFormActions::writeProducts(const std::vector<ProductWrite>& products) {
    const auto failures = createProductOdooId(products);
    for (std::size_t k = 0; k < products.size(); ++k) {
        const ProductWrite& product = products[k];
        // Written at last (a product the walk meets again): its bill is made.
        if (!failures[k] && product.node && run_)
            run_->failed_products.erase(sfd::productKey(*product.node, product.configuration));
        if (!failures[k]) continue;
        sfd::withError(failures[k], [&](const std::exception& error) {
            productFailed(*product.node, product.configuration, error, product.level);
        });
    }
}

// One call of createProductOdooId: the products given and what each came to, through its
// phases in order. A failure that stops the run (a refusal of the save, a server gone) stops it
// as it is met, so that nothing after it is sent.
class SaveFormActions::ProductBatch {
public:
    ProductBatch(SaveFormActions& actions, const std::vector<ProductWrite>& products)
        : actions_(actions), products_(products), failures_(products.size()) {}

    // Each product's failure, none for a product written.
    std::vector<std::exception_ptr> run() {
        collect();
        create();
        templates();
        files();
        settle();
        return std::move(failures_);
    }

private:
    // Each product's values, or its update when the ERP has it.
    void collect();
    void collectOne(std::size_t k);
    // The new products in as few requests as the server answers well within the call time-out.
    void create();
    // What the server answered for a new product it made (`c`, its place among the creations).
    void noteMade(std::size_t c);
    // The templates of the products made, in one more request, then their ids and after events.
    void templates();
    void bind(std::size_t j);
    // The files of every product written.
    void files();
    // Two saves at once of one new product each attach their copy of its drawing: the newest stays.
    void settle();
    void fail(std::size_t k, std::exception_ptr error);
    // The relation the lookup filled for a product, looked for once a product is new.
    const RelationModelObject* lookedUp(const ProductWrite& product);

    SaveFormActions& actions_;
    const std::vector<ProductWrite>& products_;
    std::vector<std::exception_ptr> failures_;
    // The products to create (their place in products_), the values of each, which the list
    // call borrows as they are, and (in pieces_) the key each is made by.
    std::vector<std::size_t> creations_;
    std::vector<Value> maps_;
    // The archived product the lookup found for each new one (which the new one follows), told
    // once it is made.
    std::vector<Value> archived_;
    UploadCalls::Pieces pieces_;
    std::vector<std::size_t> existing_;  // the products the ERP had, written or left as they are
    std::optional<std::map<sfd::ProductKey, const RelationModelObject*>> looked_;
    // Parts without a preview of their own share one look-up of the placeholder, one read of its
    // bytes and one Base64 of them. The batch lasts until the products are made: its copies are
    // written while their requests are on the way, and are on disk before the products' events
    // and files.
    std::optional<mo::OnePreviewBatch> onePlaceholder_{std::in_place};
    UploadCalls::Outcomes created_;  // by the place among the creations
    std::vector<std::size_t> made_;  // the places among the creations of the products made
    std::vector<Value> ids_;         // their ids
    UploadCalls::Outcomes templates_;
};

void SaveFormActions::ProductBatch::fail(std::size_t k, std::exception_ptr error) {
    sfd::withError(error, [&](const std::exception& caught) { actions_.stopsTheRun(caught); });
    failures_[k] = std::move(error);
}

const RelationModelObject* SaveFormActions::ProductBatch::lookedUp(const ProductWrite& product) {
    if (!looked_) {
        looked_.emplace();
        for (const RelationModelObject* relation : actions_.productRelations())
            looked_->emplace(sfd::productKey(*relation->innerFileNode(), relation->configuration()), relation);
    }
    const auto found = looked_->find(sfd::productKey(*product.node, product.configuration));
    return found == looked_->end() ? product.relation : found->second;
}

void SaveFormActions::ProductBatch::collect() {
    pieces_.imageField = cad::GLOBAL_CONFIGURATION()._configT()->odoo_preview();
    for (std::size_t k = 0; k < products_.size(); ++k) {
        for (const std::string& step : products_[k].steps) actions_.view_.progressStep(step);
        if (!products_[k].node) continue;
        try {
            collectOne(k);
        } catch (...) {
            fail(k, std::current_exception());
        }
    }
}

void SaveFormActions::ProductBatch::collectOne(std::size_t k) {
    const ProductWrite& product = products_[k];
    if (auto values = actions_.creationValues(*product.node, product.configuration)) {
        const RelationModelObject* relation = lookedUp(product);
        pieces_.keys.push_back(actions_.productKey(relation, *values));
        archived_.push_back(relation ? relation->_odoo_product_replaced : Value());
        creations_.push_back(k);
        maps_.push_back(std::move(*values));
        actions_.calls_->holdPictureBack(maps_.back(), pieces_);
    } else if (actions_.stopped()) {
        failures_[k] = actions_.notSent();
    } else {
        actions_.updateExisting(*product.node, product.configuration);
        if (!product.node->_exclude_product_odoo) existing_.push_back(k);
    }
}

void SaveFormActions::ProductBatch::create() {
    const auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
    pieces_.codeField = tpl->odoo_product_code();
    pieces_.revisionField = tpl->odoo_product_revision();
    pieces_.progress = [this](std::size_t sent, std::size_t all) {
        actions_.view_.progressMessage("Creating products: " + std::to_string(sent) + " of " + std::to_string(all));
    };
    created_ = actions_.stopped() ? UploadCalls::Outcomes(maps_.size()) : actions_.calls_->createProducts(maps_, pieces_);
    for (std::size_t c = 0; c < creations_.size(); ++c) {
        if (created_[c].error || actions_.stopped()) {
            const std::exception_ptr error = created_[c].error ? created_[c].error : actions_.notSent();
            sfd::withError(error, [&](const std::exception& caught) {
                ++(UploadCalls::failureOf(caught).notKnown ? actions_.outcome_.notKnown : actions_.outcome_.notWritten);
            });
            fail(creations_[c], error);
            continue;
        }
        made_.push_back(c);
        ids_.push_back(created_[c].value);
        noteMade(c);
    }
}

void SaveFormActions::ProductBatch::noteMade(std::size_t c) {
    const UploadCalls::Outcome& made = created_[c];
    const ProductWrite& product = products_[creations_[c]];
    // A product the lookup found archived is not the part's: the new one is told as one made
    // beside a renamed product is (issue 84 asked for it).
    const std::string apart = !made.apart.empty() || !pyc::truthy(archived_[c])
                                  ? made.apart
                                  : actions_.archivedNotice(maps_[c], archived_[c]);
    if (!apart.empty()) actions_.madeApart(*product.node, apart, "products");
    // Made, but something beside it was refused (its picture): told with the failures, and
    // counted, so that the message says that these products were made.
    if (made.notice.empty()) return;
    LK_ERROR("The product " + product.node->repr() + " was made, " + made.notice);
    actions_.notSavedParts_.push_back(product.node->repr() + "<br>Error:<br>" +
                                      sfd::errorHtml(std::runtime_error(made.notice)) + "<br>");
    actions_.placeLastFragment({sfd::productKey(*product.node, product.configuration)});
    actions_.noteFailed(sfd::fileLabel(*product.node), made.notice);
    ++(made.pictureNotKnown ? actions_.outcome_.pictureNotKnown : actions_.outcome_.withoutPicture);
}

void SaveFormActions::ProductBatch::templates() {
    // After a refusal of the save nothing more is asked: the products made before it are the
    // server's, their templates unknown.
    templates_ = actions_.stopped() ? UploadCalls::Outcomes(ids_.size()) : actions_.calls_->productTemplates(ids_);
    // A picture an earlier save could not write (its write lost, or a piece the server wrote
    // after that save gave up) is written now.
    if (!actions_.stopped()) actions_.putPicturesBack(products_, existing_, failures_);
    onePlaceholder_.reset();
    for (std::size_t j = 0; j < made_.size(); ++j) bind(j);
}

void SaveFormActions::ProductBatch::bind(std::size_t j) {
    const std::size_t c = made_[j];
    const ProductWrite& product = products_[creations_[c]];
    FileModelObject& node = *product.node;
    // Counted as made: a later write of it in this run counts nothing more.
    if (actions_.run_) actions_.run_->counted.insert(sfd::productKey(node, product.configuration));
    // The ERP values the row held were read for the product it was bound to before its code
    // changed (or for none): kept, they were shown as the new product's, its code among them.
    auto bindMade = [&](const Value& template_id) {
        node.setOdooIds(ids_[j], template_id, product.configuration);
        node.forgetErpProductValues(product.configuration);
        ++actions_.outcome_.created;
    };
    try {
        if (templates_[j].error) std::rethrow_exception(templates_[j].error);
        if (actions_.stopped()) {
            bindMade(0);
            return;
        }
        bindMade(templates_[j].value);
        // The values were sent and are no longer needed here: the event is handed them, a
        // picture held back from the create (one text for every product of one picture until
        // now) in its place again.
        if (const auto& held = created_[c].picture; held && !pieces_.imageField.empty()) maps_[c][pieces_.imageField] = *held;
        actions_.afterCreation(node, product.configuration, std::move(maps_[c]), ids_[j]);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        bool stops = false;
        sfd::withError(error, [&](const std::exception& caught) { stops = actions_.stopsTheRun(caught); });
        if (stops && templates_[j].error) {
            // Made, and the server is the one that stopped answering (or refused the user) when
            // its template was asked: the product is written all the same.
            bindMade(0);
            return;
        }
        failures_[creations_[c]] = error;
    }
}

void SaveFormActions::ProductBatch::files() {
    const cad::OneFolderListing oneListing;
    for (std::size_t k = 0; k < products_.size(); ++k) {
        // Nothing more goes to a server that refused the save or stopped answering.
        if (actions_.stopped()) break;
        const ProductWrite& product = products_[k];
        if (!product.node || failures_[k]) continue;
        // A product an earlier write of this run could not write gets no files either.
        if (actions_.run_ && actions_.run_->failed_products.count(sfd::productKey(*product.node, product.configuration)))
            continue;
        try {
            actions_.attachFiles(*product.node, product.configuration);
        } catch (...) {
            fail(k, std::current_exception());
        }
    }
}

void SaveFormActions::ProductBatch::settle() {
    if (actions_.stopped()) return;
    try {
        actions_.calls_->settleAttachments();
    } catch (const std::exception& error) {
        LK_WARNING("The copies of the drawings another save attached beside this one's were not looked for: " +
                   sfd::errorRepr(error));
    }
}

std::vector<std::exception_ptr> SaveFormActions::createProductOdooId(const std::vector<ProductWrite>& products) {
    return ProductBatch(*this, products).run();
}

std::exception_ptr SaveFormActions::notSent() const {
    std::string why;
    sfd::withError(run_->stopped, [&](const std::exception& error) { why = error.what(); });
    return std::make_exception_ptr(UploadCalls::NotSent(notSentText(why)));
}

void SaveFormActions::putPicturesBack(const std::vector<ProductWrite>& products, const std::vector<std::size_t>& existing,
                                      const std::vector<std::exception_ptr>& failures) {
    std::vector<Value> ids, templates;
    std::vector<const ProductWrite*> of;
    for (const std::size_t k : existing) {
        const ProductWrite& product = products[k];
        if (failures[k]) continue;
        const Value id = product.node->odooProductId(product.configuration);
        const Value tmpl = product.node->odooTemplateId(product.configuration);
        if (!pyc::truthy(id) || !pyc::truthy(tmpl)) continue;
        ids.push_back(id);
        templates.push_back(tmpl);
        of.push_back(&product);
    }
    if (ids.empty()) return;
    const auto put = calls_->putPicturesBack(ids, templates, cad::GLOBAL_CONFIGURATION()._configT()->odoo_preview(),
                                             [&](std::size_t j) { return previewBase64(*of[j]->node); });
    for (std::size_t j = 0; j < put.size(); ++j) {
        if (!put[j].error) {
            outcome_.picturesPutBack += put[j].value == true;
            continue;
        }
        sfd::withError(put[j].error, [&](const std::exception& error) {
            if (stopsTheRun(error)) return;
            LK_ERROR("The picture of " + of[j]->node->repr() + " was not put back: " + sfd::errorRepr(error));
            notSavedParts_.push_back(of[j]->node->repr() + "<br>Error:<br>its picture was not put back: " +
                                     sfd::errorHtml(error) + "<br>");
            placeLastFragment({sfd::productKey(*of[j]->node, of[j]->configuration)});
        });
    }
}

bool SaveFormActions::stopped() const { return run_ && run_->stopped; }

bool SaveFormActions::stopsTheRun(const std::exception& error) {
    const UploadCalls::Failure failure = UploadCalls::failureOf(error);
    if (!run_ || !(failure.refusesTheSave() || failure.lost())) return false;
    // A product sent without an answer is looked up and told; the run goes on with what the
    // server holds. Only what is asked after it and fails so stops the run.
    if (failure.notKnown) return false;
    if (!run_->stopped) {
        run_->stopped = std::make_exception_ptr(std::runtime_error(UploadCalls::serverWords(error)));
        outcome_.stopped = UploadCalls::serverWords(error);
        outcome_.stoppedAt = run_->stage == Run::Stage::Products ? "products"
                             : run_->stage == Run::Stage::Bills  ? "bills of materials"
                                                                 : "lines";
        LK_ERROR("The upload stopped: " + sfd::errorRepr(error));
        // A server lost half-way is said in the user's words, as one lost before the run; so is
        // a password the server stopped accepting half-way, rather than its bare "Access Denied".
        if (auto words = failedCallWordsOf(error); words && (failure.lost() || words->loginRefused)) {
            unreachable_ = words->sentence;
            loginRefused_ = words->loginRefused;
            outcome_.unreachable = words->sentence;
            if (words->loginRefused) outcome_.stopped = words->sentence;
        }
    }
    return true;
}

void SaveFormActions::madeApart(FileModelObject& node, const std::string& why, const std::string& made) {
    LK_WARNING("Made beside what Odoo held, for " + node.repr() + ": " + why);
    outcome_.madeApart.push_back({sfd::fileLabel(node), why, made});
}

std::string SaveFormActions::archivedNotice(const Value& values, const Value& archived) const {
    namespace cd = kestro_erp_odoo::calls_detail;
    const auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
    return cd::archivedProductNotice(cd::productWords(values, tpl->odoo_product_code(), tpl->odoo_product_revision()),
                                     archived);
}

Value SaveFormActions::productKey(const RelationModelObject* relation, const Value& values) const {
    const auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
    auto field = [&values](const std::string& name) {
        return !name.empty() && values.is_object() && values.contains(name) ? values[name] : Value();
    };
    // A product without a revision is made with the server's, 0.
    const Value revision = field(tpl->odoo_product_revision());
    Value key = Value::array({"product", sfd::codeText(field(tpl->odoo_product_code())),
                              sfd::codeText(revision).empty() ? std::string("0") : sfd::codeText(revision)});
    // A product the ERP keeps archived is not made again under its key: the new one follows it.
    if (relation && pyc::truthy(relation->_odoo_product_replaced)) key.push_back(relation->_odoo_product_replaced);
    return key;
}

void SaveFormActions::attachFiles(FileModelObject& node, const std::string& configuration) {
    if (node._exclude_product_odoo) return;
    // The PDF goes to the template of the configuration just written (a file in two
    // configurations is two products, each with its own template).
    const Value template_id = node.odooTemplateId(configuration);
    if (!pyc::truthy(template_id)) {
        LK_WARNING("No product template for " + node.repr() +
                   ": the PDF and the converted files have nowhere to be attached");
        return;
    }
    const std::string key = kestro_erp_odoo::calls_detail::idText(template_id);
    if (run_) {
        if (run_->files_attached.count(key)) return;
        run_->files_attached.insert(key);
    }
    const Value made = node.generateLinkedPdf();
    if (!pyc::truthy(made) || !made.is_string()) return;
    auto backend = calls_->odoo_backend();
    backend->attach_file(backend->ref(vuvidevur::core::Kind::PRODUCT_TEMPLATE, template_id), made.get<std::string>(),
                         run_ ? run_->replace_pdf : true);
}

}  // namespace kestro_app_larkspan
