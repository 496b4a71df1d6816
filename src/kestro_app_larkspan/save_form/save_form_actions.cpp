// The Upload run and the product write.
#include "kestro_app_larkspan/save_form/save_form_actions.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>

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
#include "kestro_erp_odoo/calls.h"
#include "kestro_erp_odoo/calls_detail.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/customer_layer_py.h"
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

namespace save_form_actions_detail {

// What a product not sent after the run stopped is told.
std::string notSentText(const std::exception_ptr& stop) {
    std::string words;
    sfd::withError(stop, [&](const std::exception& error) { words = error.what(); });
    return "not sent: the save stopped when the server refused it or did not answer (" + words + ")";
}

}  // namespace save_form_actions_detail

using save_form_actions_detail::notSentText;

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
    if (!checked_) return made = node.getOdooProductProps(relation.configuration());
    auto [it, added] = checked_->products.try_emplace(sfd::productKey(node, relation.configuration()));
    if (added) it->second = node.getOdooProductProps(relation.configuration());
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

void SaveFormActions::showFailure(const std::exception& error) {
    // The ERP's own errors go to the ERP's error popup.
    if (tabulo::rpc::CallFailure(error).fromErp()) {
        client::prompts().showRpcError(view_.messageParent(), error);
    } else {
        client::prompts().popError(view_.messageParent(), error);
    }
}

std::optional<std::string> SaveFormActions::unreachableWords(const std::exception& error) {
    const auto words = failedCallWordsOf(error);
    return words ? std::optional<std::string>(words->sentence) : std::nullopt;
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
    const auto words = unreachableWords(error);
    unreachable_ = words ? *words : std::string();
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
    auto named = [](RelationModelObject* relation, bool whole) {
        const std::string label = Structure::productLabel(*relation);
        return whole ? label + " (" + relation->innerFileNode()->fileName() + ")" : label;
    };
    std::string body, first;
    std::size_t parts = 0;
    for (const auto& group : groups) {
        Value made;
        const Value& product = checkedProductProps(*group.front(), made);
        const std::string code = sfd::codeText(product.is_object() ? product.value(codeField, Value()) : Value());
        std::string names, files;
        for (RelationModelObject* relation : group) {
            names += (names.empty() ? "" : ", ") + named(relation, true);
            files += (files.empty() ? "" : ", ") + named(relation, false);
        }
        if (first.empty()) first = code + ": " + files;
        parts += group.size();
        body += tabulo::utils_odoo_conn::escapeHtml(code) + ": " + tabulo::utils_odoo_conn::escapeHtml(names) + "<br>";
    }
    // The header says it whole for one code; the list of every code and part is under More.
    const std::string header =
        std::to_string(parts) + " parts share " +
        (groups.size() == 1 ? "one product code (" + first + ")"
                            : std::to_string(groups.size()) + " product codes (" + first + "; and " +
                                  std::to_string(groups.size() - 1) + " more)") +
        ". Nothing was written: give each part a product code of its own, then press Upload again.";
    client::prompts().popMessage(view_.messageParent(),
                                 body + "<br>The ERP would get two products of one code, which the next save binds "
                                        "to one product: a bill of materials would then hold itself.",
                                 client::MessageKind::Warning, header, 0);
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
    std::string body, first;
    for (RelationModelObject* relation : relations) {
        std::string products;
        for (const Value& row : relation->_odoo_duplicate_products) {
            const Value shown = row.value("display_name", Value());
            products += (products.empty() ? "" : ", ") +
                        (shown.is_string() ? shown.get<std::string>() + " " : std::string()) + "(id " +
                        pyc::str(row.value("id", Value())) + ")";
        }
        const Value product = relation->innerFileNode()->getOdooProductProps(relation->configuration());
        const std::string code = sfd::codeText(product.is_object() ? product.value(codeField, Value()) : Value());
        const std::string line = code + " of " + Structure::productLabel(*relation) + ": " + products;
        if (first.empty()) first = line;
        body += tabulo::utils_odoo_conn::escapeHtml(line) + "<br>";
    }
    const std::string header =
        (relations.size() == 1 ? "The ERP holds more than one product of one product code and revision (" + first + ")"
                               : "The ERP holds more than one product of one product code and revision for " +
                                     std::to_string(relations.size()) + " parts (" + first + "; and " +
                                     std::to_string(relations.size() - 1) + " more)") +
        ". Nothing was written: archive one of them, or give it a code of its own, in the ERP, then press Upload again.";
    client::prompts().popMessage(view_.messageParent(),
                                 body + "<br>The save would bind a part to one of them by the ERP's order, and the "
                                        "other would stay apart from the assembly's bills of materials.",
                                 client::MessageKind::Warning, header, 0);
}

void SaveFormActions::showMissingCode(const std::vector<RelationModelObject*>& missing) {
    // The hint says where the codes come from: a new user told only that parts have no product
    // code did not know where to give them.
    view_.showOnlyMissingCodes();
    // One part is told as one, and the menu entry by the name the menu gives it (issue 83 asked
    // for both: "1 parts have", and "Assign name from file" where the menu says "File Name").
    const std::string count = missing.size() == 1 ? std::string("1 part has no product code.")
                                                  : std::to_string(missing.size()) + " parts have no product code.";
    client::prompts().popMessage(view_.messageParent(), count + "<br><br>" + missingCodeHint(missing), client::MessageKind::Info,
                                 "The view is now showing only those rows. Fill in the P.Code cells, or use "
                                 "\"Assign name from File Name\" from the right click menu, then press Upload again.",
                                 0);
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
    const auto changed = eventDigestMemory().changedSince(digests);
    if (changed.empty()) return;
    std::string names;
    for (const auto& event : changed) names += (names.empty() ? "" : ", ") + event;
    client::prompts().popMessage(view_.messageParent(),
                                 "The event functions of the mapping kept on the ERP changed since the last upload: " +
                                     names + ". The new functions run with this upload.",
                                 client::MessageKind::Warning, "Mapping events changed", 0);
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

    // 1. the form's values into the CAD files; the names changed in the form are noted first, as
    //    the write makes them the files' own
    const std::string nameField = cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_name();
    for (RelationModelObject* relation : structure_.productRelations())
        if (FileModelObject* node = relation->innerFileNode();
            node && std::get<0>(node->cadPropChange("product", nameField, relation->configuration())))
            editedNames_.insert({node, relation->configuration()});
    const NotWritten notWritten = writeToCad();
    // The checks, the lookup and the writes walk the same tree: its product relations are
    // found once, and forgotten when the Upload ends (however it ends).
    uploadRelations_ = structure_.productRelations();
    const ResetOnExit<decltype(uploadRelations_)> forgetRelations{uploadRelations_};
    // 2. rows without a product code, and products that share one: the ERP would get two
    //    products of one code, which its lookups then bind to one (a bill that holds itself)
    {
        // The products' maps are made once for both checks, and forgotten after them: the
        // lookup and the writes that follow make their own.
        checked_ = std::make_unique<CheckedProducts>();
        const ResetOnExit<decltype(checked_)> forgetChecked{checked_};
        const auto missing = missingCodeNodes();
        if (!missing.empty()) {
            outcome_.missingCodes = static_cast<int>(missing.size());
            view_.showOutcome();
            showMissingCode(missing);
            return;
        }
        const auto duplicates = duplicateCodeGroups();
        if (!duplicates.empty()) {
            view_.showOutcome();
            showDuplicateCodes(duplicates);
            return;
        }
    }
    // A server without the fields products are found and written by (no PLM module) is told
    // before anything is asked of it or written to it.
    calls_->checkPlmFields();
    // 3. the rows looked up again; two products of one code and revision on the server would
    //    leave the save to bind one of them by the server's order
    if (!update_from_odoo()) return;
    if (const auto twins = serverDuplicates(); !twins.empty()) {
        view_.showOutcome();
        showServerDuplicates(twins);
        return;
    }
    // 3a. a code taken from a file name must not make a second product of a part the ERP has
    //     under the number the part holds itself
    if (const auto seconds = secondProducts(); !seconds.empty()) {
        showSecondProducts(seconds);
        return;
    }
    // 3b. what the save will write needs rights the user may lack: said before anything is
    //     written, not at the first refusal half-way
    if (const Value needs = rightsNeeded(update_product); !needs.empty()) calls_->checkSaveRights(needs);
    outcome_.reachedErp = true;
    // 4.
    view_.beginModelReset();
    // 5.
    run_ = std::make_unique<Run>();
    run_->update_product = update_product;
    run_->update_bom = update_bom;
    run_->replace_pdf = replaceDrawingPdf();
    const auto relations = productRelations();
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
    const int n = static_cast<int>(relations.size());
    // Each product advances the bar twice: product, then bill of materials.
    view_.progressStart(2 * n, "Start Create Items", 1);
    // 6.
    for (const auto& [node, configuration] : notWritten) {
        notSavedParts_.push_back(node->repr() + ", configuration " + configuration +
                                 "<br>Error:<br>not written into the CAD<br>");
        noteFailed(sfd::fileLabel(*node), "not written into the CAD");
    }
    // 7. Each level's product, then its bill of materials with its children's products and
    //    lines. A mapping's function of a write event sees the writes one after the other in
    //    that order. Without one, products, then bills of materials, then their lines, each kind
    //    in as few requests as the ERP allows: three batched passes are a faster road to the
    //    same records than one product after the other (issue 31 asked for it), and their
    //    failures are listed in the order of the writes all the same. They write a product once,
    //    where the walk meets it first.
    if (writeEventsListened()) {
        uploadInWalkOrder(relations);
    } else {
        const std::size_t firstFragment = notSavedParts_.size();
        uploadProducts(relations);
        run_->stage = Run::Stage::Bills;
        if (!stopped()) uploadBoms(relations);
        run_->stage = Run::Stage::Lines;
        if (!stopped()) uploadLines(relations);
        orderFailuresByWalk(relations, firstFragment);
    }
    // 8.
    try {
        _fire(SaveFormEvent("after_save").structure(&structure_).errors(&notSavedParts_));
    } catch (const std::exception& error) {
        LK_ERROR("The after_save event failed: " + sfd::errorRepr(error));
        notSavedParts_.push_back(std::string("after_save<br>Error:<br>") + sfd::errorHtml(error) + "<br>");
        noteFailed("the mapping's after-save function", UploadCalls::serverWords(error));
    }
    // 9.
    rememberProducts();
    view_.endModelReset();
    view_.resizeColumnsToContent();
    view_.restoreEditStructure();
    view_.progressHide();
    run_.reset();
    outcome_.failures = static_cast<int>(notSavedParts_.size());
    // 10. The form's line says what the run did before its messages show.
    view_.showOutcome();
    if (!notSavedParts_.empty() || !outcome_.stopped.empty()) {
        // The fragments grouped by cause and worded for the user, asked after the first hour: one
        // raw fragment per record buried the one refusal that hit them all.
        client::prompts().popMessage(view_.messageParent(), runSummary() + failureListBody(notSavedParts_, shownParts_),
                                     client::MessageKind::Info, "File not updated to odoo", 0);
    }
    if (!outcome_.obsoleteLines.empty()) client::prompts().popMessage(view_.messageParent(), obsoleteLinesBody(), client::MessageKind::Warning,
                                                                      OBSOLETE_LINES_HEADER, 0);
    if (!outcome_.madeApart.empty())
        client::prompts().popMessage(view_.messageParent(), madeApartBody(outcome_.madeApart), client::MessageKind::Warning,
                                     MADE_APART_HEADER, 0);
}

std::string madeApartBody(const std::vector<UploadOutcome::MadeApart>& parts) {
    // Said of every case alike: a product an earlier save made and Odoo changed since, or what
    // someone else put under the name a save gives the part's product or bill, which no save gave.
    std::string body = "Odoo held nothing these parts could take as their own (each line says what it held, and what "
                       "the Upload made instead):<br>";
    for (const auto& made : parts)
        body += tabulo::utils_odoo_conn::escapeHtml(made.file + ": " + made.why) + "<br>";
    return body;
}

std::string SaveFormActions::obsoleteLinesBody() const {
    std::string body = "Odoo keeps these products obsolete, and the Upload put them into new bills of materials:<br>";
    for (const auto& line : outcome_.obsoleteLines)
        body += tabulo::utils_odoo_conn::escapeHtml(line.product) + " into the bill of materials of " +
                tabulo::utils_odoo_conn::escapeHtml(line.bill) + "<br>";
    return body + "Replace them with a current revision where they should not be used any more.";
}

std::string SaveFormActions::runSummary() const {
    namespace uc = tabulo::utils_odoo_conn;
    std::string summary;
    if (!outcome_.stopped.empty()) {
        summary += "<b>The save stopped: the server refused it or did not answer, and nothing more was sent.</b><br>";
        // Its words are said once: where the records it refused list them as their cause, the
        // list below says them.
        const std::string words = sfd::errorHtml(std::runtime_error(outcome_.stopped));
        bool listed = false;
        for (const std::string& fragment : notSavedParts_)
            listed = listed || fragment.find("<br>Error:<br>" + words + "<br>") != std::string::npos;
        if (!listed)
            summary += QString::fromStdString(uc::escapeHtml(outcome_.stopped)).replace('\n', "<br>").toStdString() + "<br>";
    }
    // Told where the failure list alone would not say it: products whose fate is not known, or a
    // run that stopped before its bills.
    if (outcome_.notKnown || !outcome_.stopped.empty()) {
        const int all = outcome_.created + outcome_.notWritten + outcome_.notKnown;
        summary += "Of " + std::to_string(all) + " new products: " + std::to_string(outcome_.created) + " written, " +
                   std::to_string(outcome_.notWritten) + " not written, " + std::to_string(outcome_.notKnown) +
                   " not known" +
                   (outcome_.notKnown ? " (sent without an answer: save again to find out and to make the rest)" : "") +
                   ".<br>";
    }
    // What the stage it stopped in had written: the bills the server made are its own.
    if (!outcome_.stopped.empty()) summary += stoppedBillsWords() + "<br>";
    // Products made without their pictures are among the files "not updated": they are in Odoo.
    const auto products = [](int n) { return n == 1 ? std::string("1 of the products below was") : std::to_string(n) + " of the products below were"; };
    if (outcome_.withoutPicture)
        summary += "<b>" + products(outcome_.withoutPicture) +
                   " made in Odoo, without the picture</b>: the next Upload gives each product Odoo holds without "
                   "one its picture.<br>";
    if (outcome_.pictureNotKnown)
        summary += "<b>" + products(outcome_.pictureNotKnown) +
                   " made in Odoo; whether with the picture is not known</b>: the next Upload gives each product Odoo "
                   "holds without one its picture.<br>";
    return summary.empty() ? summary : summary + "<br>";
}

std::string SaveFormActions::stoppedBillsWords() const {
    const auto bills = [](int n) {
        return std::to_string(n) + (n == 1 ? " bill of materials was made" : " bills of materials were made");
    };
    if (outcome_.stoppedAt == "lines")
        return bills(outcome_.boms) +
               (outcome_.lines ? ", and " + std::to_string(outcome_.lines) + " of their lines; the other lines were not written."
                               : "; their lines were not written.");
    if (outcome_.stoppedAt == "bills of materials" && outcome_.boms)
        return bills(outcome_.boms) + "; the others were not, and no line was written.";
    return "Bills of materials and their lines were not written.";
}

std::string shownFragment(const std::string& fragment) {
    // A node prints as "[id] unique id : file name", and a file's unique id is its path: the
    // message names each file once. A part without a product prints its id as 0, which says
    // nothing to the user: the file is named alone.
    static const QRegularExpression twice(QStringLiteral("\\[([^\\]]*)\\] ([^<]+?) : \\2(?=<br>| and |, configuration | not updated|$)"));
    static const QRegularExpression noProduct(QStringLiteral("(^|<br>|between | and )\\[0\\] "));
    return QString::fromStdString(fragment)
        .replace(twice, QStringLiteral("[\\1] \\2"))
        .replace(noProduct, QStringLiteral("\\1"))
        .toStdString();
}

namespace save_form_failures_detail {

constexpr char ERROR_MARK[] = "<br>Error:<br>";
// The records named for one cause before the others are counted.
constexpr std::size_t NAMED = 10;

// The fragments that give the same error: one entry per error, the records it names in the
// order met; a fragment of another form stays an entry of its own.
struct Cause {
    std::vector<std::string> heads;
    std::string tail;  // from the error mark on; "" for a fragment of another form
};

std::vector<Cause> byCause(const std::vector<std::string>& fragments) {
    std::vector<Cause> causes;
    std::map<std::string, std::size_t> where;
    for (const std::string& fragment : fragments) {
        const auto mark = fragment.find(ERROR_MARK);
        if (mark == std::string::npos) {
            causes.push_back({{fragment}, ""});
            continue;
        }
        std::string tail = fragment.substr(mark);
        const auto [it, added] = where.emplace(tail, causes.size());
        if (added) causes.push_back({{}, std::move(tail)});
        causes[it->second].heads.push_back(fragment.substr(0, mark));
    }
    return causes;
}

}  // namespace save_form_failures_detail

std::string failureListBody(const std::vector<std::string>& fragments, const std::map<std::string, std::string>& shown) {
    namespace fd = save_form_failures_detail;
    // One cause is told once, with the records it hit: a server that refused or did not answer
    // a list refused every record of it for the same reason.
    std::string body;
    std::vector<std::string> seen;
    seen.reserve(fragments.size());
    for (const std::string& fragment : fragments) {
        const auto own = shown.find(fragment);
        seen.push_back(own != shown.end() ? own->second : shownFragment(fragment));
    }
    const auto causes = fd::byCause(seen);
    for (std::size_t i = 0; i < causes.size(); ++i) {
        const fd::Cause& cause = causes[i];
        std::string text;
        for (std::size_t h = 0; h < cause.heads.size() && h < fd::NAMED; ++h) text += (h ? "<br>" : "") + cause.heads[h];
        if (cause.heads.size() > fd::NAMED)
            text += "<br>and " + std::to_string(cause.heads.size() - fd::NAMED) + " more (" +
                    std::to_string(cause.heads.size()) + " in all)";
        text += cause.tail;
        body += (i % 2 == 0 ? "<span style='background:#e8edfc'>" : "<span>") + text + "</span><br>";
    }
    return body;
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

namespace save_form_product_detail {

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

}  // namespace save_form_product_detail

void SaveFormActions::createProductOdooId(FileModelObject& node, const std::string& configuration) {
    const auto failures = createProductOdooId(std::vector<ProductWrite>{{&node, configuration, nullptr, {}}});
    if (failures.front()) std::rethrow_exception(failures.front());
}

std::optional<Value> SaveFormActions::creationValues(FileModelObject& node, const std::string& configuration) {
    namespace pd = save_form_product_detail;
    if (node._exclude_product_odoo || pyc::truthy(node.odooProductId(configuration))) return std::nullopt;
    // A. creation, up to the ERP call
    Value product = node.getOdooProductProps(configuration);
    if (!product.is_object()) product = Value::object();
    try {
        // The preview's Base64 (kilobytes per product) is moved into the values, not copied.
        if (auto preview = pd::previewBase64(node))
            product[cad::GLOBAL_CONFIGURATION()._configT()->odoo_preview()] = std::move(*preview);
    } catch (const std::exception& error) {
        LK_ERROR(error.what());
    }
    if (mo::hasCustomerHook("before_create_product_to_odoo"))
        product = mo::callNodeHook("before_create_product_to_odoo", node, {product});
    SaveFormEvent before = pd::productEvent("before_product_write", node, configuration, true, std::move(product));
    return _fire(before);
}

void SaveFormActions::afterCreation(FileModelObject& node, const std::string& configuration, Value values,
                                    const Value& product_id) {
    namespace pd = save_form_product_detail;
    _writeTranslations(node, configuration, product_id);
    _fire(pd::productEvent("after_product_write", node, configuration, true, std::move(values))
        .value("product_id", product_id));
}

void SaveFormActions::updateExisting(FileModelObject& node, const std::string& configuration) {
    namespace pd = save_form_product_detail;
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
        if (pd::leftUntouched(product[field])) {
            LK_INFO("Leaving " + pyc::repr(field) + " untouched on product " + pyc::str(product_id) +
                    ": the CAD has no value for it");
            continue;
        }
        update[field] = product[field];
    }
    update = mo::customer::before_update_product_to_odoo(node, std::move(update));
    update = _fire(pd::productEvent("before_product_write", node, configuration, false, std::move(update))
                 .value("product_id", product_id));
    if (update.is_object() && !update.empty()) {
        calls_->writeProductId(product_id, update);
    } else {
        LK_WARNING("Nothing to update");
    }
    _writeTranslations(node, configuration, product_id);
    countExisting(node, configuration, update);
    _fire(pd::productEvent("after_product_write", node, configuration, false, std::move(update))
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

std::vector<std::exception_ptr> SaveFormActions::createProductOdooId(const std::vector<ProductWrite>& products) {
    std::vector<std::exception_ptr> failures(products.size());
    // A failure that stops the run (a refusal of the save, a server gone) stops it as it is met,
    // so that nothing after it is sent.
    auto fail = [&](std::size_t k, std::exception_ptr error) {
        sfd::withError(error, [&](const std::exception& caught) { stopsTheRun(caught); });
        failures[k] = std::move(error);
    };
    // The products to create (their place in `products`), the values of each, which the list
    // call borrows as they are, and the key each is made by.
    std::vector<std::size_t> creations;
    std::vector<Value> maps;
    // The archived product the lookup found for each new one (which the new one follows), told
    // once it is made.
    std::vector<Value> archived;
    UploadCalls::Pieces pieces;
    std::vector<std::size_t> existing;  // the products the ERP had, written or left as they are
    // The relation the lookup filled for each product, looked for once a product is new.
    std::optional<std::map<sfd::ProductKey, const RelationModelObject*>> looked;
    auto lookedUp = [&](const ProductWrite& product) {
        if (!looked) {
            looked.emplace();
            for (const RelationModelObject* relation : productRelations())
                looked->emplace(sfd::productKey(*relation->innerFileNode(), relation->configuration()), relation);
        }
        const auto found = looked->find(sfd::productKey(*product.node, product.configuration));
        return found == looked->end() ? product.relation : found->second;
    };
    // Parts without a preview of their own share one look-up of the placeholder, one read of its
    // bytes and one Base64 of them. The batch lasts until the products are made: its copies are
    // written while their requests are on the way, and are on disk before the products' events
    // and files.
    std::optional<mo::OnePreviewBatch> onePlaceholder{std::in_place};
    for (std::size_t k = 0; k < products.size(); ++k) {
        const ProductWrite& product = products[k];
        for (const std::string& step : product.steps) view_.progressStep(step);
        if (!product.node) continue;
        try {
            if (auto values = creationValues(*product.node, product.configuration)) {
                const RelationModelObject* relation = lookedUp(product);
                pieces.keys.push_back(productKey(relation, *values));
                archived.push_back(relation ? relation->_odoo_product_replaced : Value());
                creations.push_back(k);
                maps.push_back(std::move(*values));
            } else if (stopped()) {
                failures[k] = std::make_exception_ptr(UploadCalls::NotSent(notSentText(run_->stopped)));
            } else {
                updateExisting(*product.node, product.configuration);
                if (!product.node->_exclude_product_odoo) existing.push_back(k);
            }
        } catch (...) {
            fail(k, std::current_exception());
        }
    }

    // The new products in as few requests as the server answers well within the call time-out,
    // their templates in one more.
    const auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
    pieces.codeField = tpl->odoo_product_code();
    pieces.revisionField = tpl->odoo_product_revision();
    pieces.imageField = tpl->odoo_preview();
    pieces.progress = [this](std::size_t sent, std::size_t all) {
        view_.progressMessage("Creating products: " + std::to_string(sent) + " of " + std::to_string(all));
    };
    const auto created = stopped() ? UploadCalls::Outcomes(maps.size()) : calls_->createProducts(maps, pieces);
    std::vector<std::size_t> made;
    std::vector<Value> ids;
    for (std::size_t k = 0; k < creations.size(); ++k) {
        if (created[k].error || stopped()) {
            const std::exception_ptr error =
                created[k].error ? created[k].error
                                 : std::make_exception_ptr(UploadCalls::NotSent(notSentText(run_->stopped)));
            sfd::withError(error, [&](const std::exception& caught) {
                ++(UploadCalls::failureOf(caught).notKnown ? outcome_.notKnown : outcome_.notWritten);
            });
            fail(creations[k], error);
            continue;
        }
        made.push_back(k);
        ids.push_back(created[k].value);
        // A product the lookup found archived is not the part's: the new one is told as one made
        // beside a renamed product is (issue 84 asked for it).
        const std::string apart =
            !created[k].apart.empty() || !pyc::truthy(archived[k]) ? created[k].apart
                                                                   : archivedNotice(maps[k], archived[k]);
        if (!apart.empty()) madeApart(*products[creations[k]].node, apart, "products");
        // Made, but something beside it was refused (its picture): told with the failures, and
        // counted, so that the message says that these products were made.
        if (!created[k].notice.empty()) {
            const ProductWrite& product = products[creations[k]];
            LK_ERROR("The product " + product.node->repr() + " was made, " + created[k].notice);
            notSavedParts_.push_back(product.node->repr() + "<br>Error:<br>" +
                                     sfd::errorHtml(std::runtime_error(created[k].notice)) + "<br>");
            placeLastFragment({sfd::productKey(*product.node, product.configuration)});
            noteFailed(sfd::fileLabel(*product.node), created[k].notice);
            ++(created[k].pictureNotKnown ? outcome_.pictureNotKnown : outcome_.withoutPicture);
        }
    }
    // After a refusal of the save nothing more is asked: the products made before it are the
    // server's, their templates unknown.
    const auto templates = stopped() ? UploadCalls::Outcomes(ids.size()) : calls_->productTemplates(ids);
    // A picture an earlier save could not write (its write lost, or a piece the server wrote
    // after that save gave up) is written now.
    if (!stopped()) putPicturesBack(products, existing, failures);
    onePlaceholder.reset();
    for (std::size_t j = 0; j < made.size(); ++j) {
        const std::size_t at = creations[made[j]];
        const ProductWrite& product = products[at];
        // Counted as made: a later write of it in this run counts nothing more.
        if (run_) run_->counted.insert(sfd::productKey(*product.node, product.configuration));
        try {
            if (templates[j].error) std::rethrow_exception(templates[j].error);
            if (stopped()) {
                product.node->setOdooIds(ids[j], 0, product.configuration);
                ++outcome_.created;
                continue;
            }
            product.node->setOdooIds(ids[j], templates[j].value, product.configuration);
            ++outcome_.created;
            // The values were sent and are no longer needed here: the event is handed them, a
            // picture held back from the create (one text for every product of one picture until
            // now) in its place again.
            if (const auto& held = created[made[j]].picture; held && !pieces.imageField.empty())
                maps[made[j]][pieces.imageField] = *held;
            afterCreation(*product.node, product.configuration, std::move(maps[made[j]]), ids[j]);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            bool stops = false;
            sfd::withError(error, [&](const std::exception& caught) { stops = stopsTheRun(caught); });
            if (stops && templates[j].error) {
                // Made, and the server is the one that stopped answering (or refused the user)
                // when its template was asked: the product is written all the same.
                product.node->setOdooIds(ids[j], 0, product.configuration);
                ++outcome_.created;
                continue;
            }
            failures[at] = error;
        }
    }

    // C. files, for every product written
    const cad::OneFolderListing oneListing;
    for (std::size_t k = 0; k < products.size(); ++k) {
        // Nothing more goes to a server that refused the save or stopped answering.
        if (stopped()) break;
        const ProductWrite& product = products[k];
        if (!product.node || failures[k]) continue;
        // A product an earlier write of this run could not write gets no files either.
        if (run_ && run_->failed_products.count(sfd::productKey(*product.node, product.configuration))) continue;
        try {
            attachFiles(*product.node, product.configuration);
        } catch (...) {
            fail(k, std::current_exception());
        }
    }
    // Two saves at once of one new product each attach their copy of its drawing: the newest
    // stays.
    if (!stopped()) {
        try {
            calls_->settleAttachments();
        } catch (const std::exception& error) {
            LK_WARNING("The copies of the drawings another save attached beside this one's were not looked for: " +
                       sfd::errorRepr(error));
        }
    }
    return failures;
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
                                             [&](std::size_t j) { return save_form_product_detail::previewBase64(*of[j]->node); });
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
        // A server lost half-way is said in the user's words, as one lost before the run.
        if (failure.lost())
            if (auto words = unreachableWords(error)) {
                unreachable_ = *words;
                outcome_.unreachable = *words;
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
