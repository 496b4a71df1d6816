/*
 * Stands between the engine's commands and the ERP: lookups and reads go to the backend of a
 * session opened at first use, and questions for the user are answered without a window, mostly as
 * cancelled. Document and product values are turned into ids first, and revision checks, related
 * documents and notes then work on references made from those ids. What has no sensible cancelled
 * answer throws a ConnectorError instead. The field names come from the process-wide
 * configuration, which must therefore be set up before the lookups.
 */
#include "kestro_plm_core/client/form_connector.h"

#include "kestro_plm_core/client/engine_detail.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "common/logging.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/erp_session.h"
#include "kestro_plm_core/model_object/structure.h"
#include "kestro_plm_core/notices.h"
#include "kestro_plm_core/odoo_interface/save_form/odoo_row_lookup.h"
#include "vuvidevur/core/config.h"
#include "vuvidevur/core/session.h"

namespace kestro_plm_core::client {

using common::Value;
namespace core = vuvidevur::core;

namespace {

// Keeps the backend's order, which matters because the callers below take the first id. No
// references give an empty array, not null.
Value idsOf(const std::vector<core::ErpRef>& refs) {
    Value out = Value::array();
    for (const auto& ref : refs) out.push_back(ref.key());
    return out;
}

}  // namespace

// Only a null context gets the default {"fennix": true}; a given one is taken as it is, and the
// key is not added to it.
FormConnector::FormConnector(QWidget* parentWindow, Value forceContext)
    : _parentWindow(parentWindow),
      context(forceContext.is_null() ? Value{{"fennix", true}} : std::move(forceContext)) {}

FormConnector::~FormConnector() = default;

// For calls that have no harmless answer. It always throws, which is why cleanServer and
// getCloneDocumentValues need no return statement.
void FormConnector::notOffered(const std::string& call) const {
    throw model_object::ConnectorError(call + " is not offered by this ERP connector");
}

// Only logs; the caller must itself return the value that means cancelled for its dialog.
void FormConnector::noDialog(const std::string& dialog) const {
    LK_LOG_TO(engine_detail::engineLog(), ::common::logging::WARNING,
              dialog + " is not available here: answered as cancelled");
}

core::ErpSession& FormConnector::erp_session() {
    // The session is opened at the first request and kept as long as the connector, so a later
    // change of the configured ERP name does not reach it. If opening throws, session_ stays empty
    // and the next call tries again.
    if (!session_) {
        core::ErpConfig config;
        config.erp = cad::GLOBAL_CONFIGURATION().erp_name();
        session_ = std::make_unique<core::ErpSession>(core::open_session(config));
    }
    return *session_;
}

std::shared_ptr<core::ErpBackend> FormConnector::backend() { return erp_session().backend(); }

// There is no stored login to use here, so this never logs in: it logs a warning and throws only
// if asked to. Callers that do not ask must check the connection afterwards.
void FormConnector::loginFromStorage(bool raise_exception) {
    static constexpr char notLogged[] = "Not Logged-in unable to perform the setting download";
    LK_LOG_TO(engine_detail::engineLog(), ::common::logging::WARNING, notLogged);
    if (raise_exception) throw std::runtime_error(notLogged);
}

bool FormConnector::loginWithDial() {
    noDialog("The login dialog");
    return false;
}

std::optional<core::ServerInfo> FormConnector::downloadCustomSettings() {
    auto erp = backend();
    // Not an error: a CAD can be activated offline, and the caller gets no server information.
    if (!erp->is_connected()) {
        LK_LOG_TO(engine_detail::engineLog(), ::common::logging::INFO,
                  "Not logged in: the session starts at the login");
        return std::nullopt;
    }
    core::ServerInfo info = erp_session::session_started(erp, cad::GLOBAL_CONFIGURATION());
    // A server without the fields the saves find products by (no PLM module) is told at the
    // login, before the first save is tried, once until a login finds them (the session starts
    // again at every CAD activation); the save itself refuses to start on it.
    try {
        odoo_interface::OdooRowLookup::checkServerFields(*erp);
        // Forgetting the text after a good check means that the same fault is told again if it
        // comes back later.
        cannotSaveTold_.clear();
    } catch (const std::exception& error) {
        // The text itself is compared, so a different fault is told even straight after another.
        // The server information is returned in either case.
        if (cannotSaveTold_ != error.what()) {
            cannotSaveTold_ = error.what();
            notices().notify({Notice::Level::Error, "The server cannot take saves", error.what()});
        }
    }
    return info;
}

std::string FormConnector::cleanServer() { notOffered("rpc_connector"); }

// The answer points to the caller's structure and does not own it. The flag says whether the save
// goes on: true where the application has no save dialog, since there is nobody to ask, and false
// where a dialog is configured but cannot be shown here.
SaveFormAnswer FormConnector::showAdvancedSave(model_object::Structure& structure) {
    if (!cad::GLOBAL_CONFIGURATION().save_dialog_class().has_value()) {
        LK_LOG_TO(engine_detail::engineLog(), ::common::logging::INFO,
                  cad::GLOBAL_CONFIGURATION().applicationName() + " has no save dialog: saving the structure as read");
        return {&structure, true};
    }
    noDialog("The save form");
    return {&structure, false};
}

// Puts products back on the files of a structure that was read again. Each pending entry is a list
// of path, configuration and product id, matched to a file by its path. Entries are independent: a
// file that is gone or a product that cannot be read is logged and the next entry is handled.
void FormConnector::applyPendingProducts(model_object::Structure& structure, const Value& pending) {
    for (const auto& triple : pending) {
        const std::string path = triple.at(0).get<std::string>();
        model_object::FileModelObject* found = nullptr;
        // Nodes are compared by file path and not by their key in the map, since an entry holds
        // only the path.
        for (const auto& [key, node] : structure._innerObjects)
            if (kestro_plm_core::model_object::Structure::_samePath(node->fileName(), path)) found = node;
        if (!found) {
            LK_LOG_TO(engine_detail::engineLog(), ::common::logging::INFO,
                      path + " is no longer in the structure: its Odoo product is not put back");
            continue;
        }
        try {
            // The false stands for no document, so only the product is read; the first half of the
            // pair comes back as an empty object.
            auto [document, product] = getPropsFromOdoo(false, triple.at(2));
            // A configuration that is not a text, null for example, counts as the empty name.
            const std::string configuration = triple.at(1).is_string() ? triple.at(1).get<std::string>() : "";
            found->setOdooProps(Value::object(), product, configuration);
            found->setOdooIds(triple.at(2), 0, configuration);
        } catch (const std::exception& error) {
            LK_LOG_TO(engine_detail::engineLog(), ::common::logging::ERROR,
                      "Cannot put the Odoo product back on " + path + ": " + error.what());
        }
    }
}

// "cancel" is this form's word for closed without a change; the mode serves only the log line.
std::string FormConnector::showEditForm(model_object::FileModelObject&, const std::string& mode) {
    noDialog("The product form (" + mode + ")");
    return "cancel";
}

std::optional<int> FormConnector::showWorkflowForm(model_object::FileModelObject&) {
    noDialog("The workflow form");
    return std::nullopt;
}

// No plan means that the user gave up the check-in; the proposed plan is not returned unchanged,
// as that would read as agreement.
std::optional<check_in_rules::CheckInPlan> FormConnector::checkInDialog(const check_in_rules::CheckInPlan&) {
    noDialog("The check-in form");
    return std::nullopt;
}

std::optional<std::pair<std::vector<std::string>, bool>> FormConnector::saveBeforeCheckInDialog(
    const std::vector<std::pair<std::string, bool>>&) {
    noDialog("The list of documents to save before a check-in");
    return std::nullopt;
}

std::tuple<std::string, Value, Value> FormConnector::showSearch() {
    noDialog("The search window");
    // The empty text with two zeros is the answer of a search in which nothing was picked.
    return {"", 0, 0};
}

std::tuple<std::string, Value, Value> FormConnector::showImportSearch(const std::string&) { return showSearch(); }

std::optional<std::vector<Value>> FormConnector::getMultiDocumentChoice(const std::vector<Value>& ids,
                                                                        const Value& packdata, const std::string&,
                                                                        const std::string& title, bool, bool,
                                                                        std::pair<int, int>, bool) {
    // With neither ids nor pack data there is nothing to choose, so the answer is an empty list.
    // That differs from nullopt below, which means that the choice was cancelled.
    if (ids.empty() && (!packdata.is_array() || packdata.empty())) return std::vector<Value>{};
    noDialog("The document chooser \"" + title + "\"");
    return std::nullopt;
}

std::vector<model_object::FileModelObject*> FormConnector::chooseLocalDocuments(
    const std::vector<model_object::FileModelObject*>&, const std::string& title) {
    // Here an empty list is the only way to say cancelled, so the caller cannot tell it from
    // choosing nothing.
    noDialog("The document chooser \"" + title + "\"");
    return {};
}

std::optional<std::string> FormConnector::showButtonChoice(const std::vector<ChoiceButton>&, QWidget*,
                                                           const std::optional<std::string>&, const std::string&,
                                                           const std::string&) {
    noDialog("The button choice");
    return "";
}

// Needs no answer from the user, so the text goes to the log in place of a window.
void FormConnector::showAbout(const std::string& title, const std::string& content) {
    LK_LOG_TO(engine_detail::engineLog(), ::common::logging::INFO, title + ": " + content);
}

Value FormConnector::_activities() {
    noDialog("The activities list");
    return nullptr;
}

std::optional<Value> FormConnector::showOptions(const std::string&, const std::vector<OptionAction>&) {
    noDialog("The Options dialog");
    return std::nullopt;
}

// Answers false for values without a code and otherwise an array, which may be empty. Callers must
// test is_array before they take an element.
Value FormConnector::getDocumentId(const Value& documentValues) {
    auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
    const Value code = documentValues.value(tpl->odoo_document_code(), Value());
    if (engine_detail::isBlank(code)) return false;
    // A file that holds no revision (its property empty) is revision 0, as its save and the
    // commands that find its document take it: asked for revision "", Odoo found none, and Open
    // related offered to save into Odoo a file whose document it held.
    const Value revision = documentValues.value(tpl->odoo_document_revision(), Value());
    // A code held as a number is sent as its digits, 1001 as "1001". A blank revision is asked as
    // 0, while a revision 2 goes through as it is.
    return idsOf(backend()->find_documents(code.is_string() ? code.get<std::string>() : code.dump(),
                                           engine_detail::isBlank(revision) ? Value(0) : revision));
}

Value FormConnector::getProductProductId(const Value& productValues) {
    auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
    const Value code = productValues.value(tpl->odoo_product_code(), Value());
    // Unlike getDocumentId, a blank code gives an empty array here, without asking the backend.
    if (engine_detail::isBlank(code)) return Value::array();
    const Value revision = productValues.value(tpl->odoo_product_revision(), Value());
    return idsOf(backend()->find_products(
        code.is_string() ? code.get<std::string>() : code.dump(), revision.is_null() ? Value(0) : revision));
}

std::pair<bool, std::string> FormConnector::attachmentCanBeSaved(const Value& documentValues) {
    const auto checks = backend()->document_can_be_saved(Value::array({documentValues}));
    // One document is asked about, so the first check is its own. A backend that returns no check
    // raises no objection, and the save is allowed without a reason.
    if (checks.empty()) return {true, ""};
    return {checks.front().can_save, checks.front().reason};
}

// Reads a document and a product in one call, either of which may be left out. The half that is
// left out is an empty object with a warning in the log, not an exception.
std::pair<Value, Value> FormConnector::getPropsFromOdoo(const Value& documentId, const Value& productId) {
    auto erp = backend();
    auto& configuration = cad::GLOBAL_CONFIGURATION();
    // Adds the mapped ERP fields to the names always wanted, skipping entries without an ERP field
    // and names already there: code and revision with a table of code, none and weight give code,
    // revision, weight.
    auto fieldsOf = [](const cad::LookupTables& table, std::vector<std::string> names) {
        for (const auto& [field, cadName] : table.ODOO_CAD)
            if (field && std::find(names.begin(), names.end(), *field) == names.end()) names.push_back(*field);
        return names;
    };
    // Null, false and 0 all mean no record, so callers can pass on an id field as they found it.
    auto present = [](const Value& id) {
        return !id.is_null() && !(id.is_boolean() && !id.get<bool>()) && id != Value(0);
    };
    auto tpl = configuration._configT();
    Value document = Value::object();
    Value product = Value::object();
    if (present(documentId))
        document = erp->read_document(
            erp->ref(core::Kind::DOCUMENT, documentId),
            fieldsOf(*configuration.DOCUMENT(), {tpl->odoo_document_code(), tpl->odoo_document_revision()}));
    else
        LK_LOG_TO(engine_detail::engineLog(), ::common::logging::WARNING, "Missing ir_attachment_id");
    if (present(productId))
        product = erp->read_product(
            erp->ref(core::Kind::PRODUCT, productId),
            fieldsOf(*configuration.PRODUCT(), {tpl->odoo_product_code(), tpl->odoo_product_revision()}));
    else
        LK_LOG_TO(engine_detail::engineLog(), ::common::logging::WARNING, "Missing product_product id");
    return {document, product};
}

Value FormConnector::getNextDocumentName(const Value& code) {
    return backend()->next_document_name(Value{{core::Field::DOCUMENT_CODE, code}});
}

// Needs a document that exists: with no code or no match the answer is false, and the log names
// the code and revision that were looked for. If several match, the first decides.
bool FormConnector::isDocumentRevisable(const Value& documentValues) {
    const Value ids = getDocumentId(documentValues);
    if (!ids.is_array() || ids.empty()) {
        auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
        LK_LOG_TO(engine_detail::engineLog(), ::common::logging::WARNING,
                  "isDocumentRevisable: no document in Odoo for " +
                      documentValues.value(tpl->odoo_document_code(), Value()).dump() + " revision " +
                      documentValues.value(tpl->odoo_document_revision(), Value()).dump() + ", so it is not revisable");
        return false;
    }
    auto erp = backend();
    return erp->is_document_revisable(erp->ref(core::Kind::DOCUMENT, ids.at(0)));
}

// The same steps as for a document, but a product that is not found is answered false without a
// log line.
bool FormConnector::isProductRevisable(const Value& productValues) {
    const Value ids = getProductProductId(productValues);
    if (!ids.is_array() || ids.empty()) return false;
    auto erp = backend();
    return erp->is_product_revisable(erp->ref(core::Kind::PRODUCT, ids.at(0)));
}

// Answers the document's own id with one row for each related document, or false with no rows if
// the document is not found. A row is read by position: id, code, false, revision, description.
std::pair<Value, Value> FormConnector::relatedDocuments(const Value& attributes) {
    const Value ids = getDocumentId(attributes);
    if (!ids.is_array() || ids.empty()) return {false, Value::array()};
    auto erp = backend();
    const core::ErpRef ref = erp->ref(core::Kind::DOCUMENT, ids.at(0));
    Value rows = Value::array();
    const auto related = erp->related_documents(ref);
    for (const auto& other : related) {
        // One read per related document, so the time grows with their number. Fields the backend
        // leaves out become null and the row keeps its five places.
        const Value values =
            erp->read_document(other, {core::Field::DOCUMENT_CODE, core::Field::DOCUMENT_REVISION, "description"});
        rows.push_back(Value::array({other.key(), values.value(core::Field::DOCUMENT_CODE, Value()), false,
                                     values.value(core::Field::DOCUMENT_REVISION, Value()),
                                     values.value("description", Value())}));
    }
    return {ids.at(0), rows};
}

// Understands a small part of a search domain, conditions of the form [field, operator, value]:
// "=" on a field and "in" on "id". Any other operator throws, since leaving a condition out would
// return too many documents.
Value FormConnector::getDocumentsFromDomain(const Value& domain, const Value& fields) {
    auto erp = backend();
    core::Names names;
    for (const auto& field : fields) names.push_back(field.get<std::string>());
    Value values = Value::object();
    // Optional, to tell no id condition from an empty id list: "id in []" answers no rows, while
    // no id condition leads to the search below.
    std::optional<Value> ids;
    for (const auto& condition : domain) {
        const std::string field = condition.at(0).get<std::string>();
        const std::string op = condition.at(1).get<std::string>();
        if (field == "id" && op == "in")
            ids = condition.at(2);
        else if (op == "=")
            values[field] = condition.at(2);
        else
            throw model_object::ConnectorError("getDocumentsFromDomain: the operator " + op + " is not offered");
    }
    Value rows = Value::array();
    if (ids) {
        for (const auto& id : *ids) {
            Value row = erp->read_document(erp->ref(core::Kind::DOCUMENT, id), names);
            // The id is added by hand because the read is asked only for the caller's fields. The
            // rows keep the order of the ids given.
            row["id"] = id;
            rows.push_back(row);
        }
        return rows;
    }
    for (const auto& found : erp->search(core::Kind::DOCUMENT, core::Query{"", values}, 0, 500, names).rows) {
        Value row = found.values;
        // The search gives the id in the reference and not among the values, so it is copied in;
        // both ways then return rows of one shape.
        row["id"] = found.ref.key();
        rows.push_back(row);
    }
    return rows;
}

Value FormConnector::latestDocumentRevisions(const std::vector<std::string>& codes) {
    auto erp = backend();
    Value latest = erp->latest_document_revisions(codes);
    // Callers can look up codes in the answer without a type check, as anything but an object
    // becomes an empty one.
    if (!latest.is_object()) return Value::object();
    // The rows carry the document's id, as the ERP's own call answers them.
    for (auto it = latest.begin(); it != latest.end(); ++it) {
        // Rows that bring their id are left alone, which saves a lookup for each.
        if (!it->is_object() || it->contains("id")) continue;
        // A row without a revision is looked up as revision 0. If nothing is found, the row stays
        // without an id, so callers must not count on one.
        const auto found = erp->find_documents(it.key(), it->value(core::Field::DOCUMENT_REVISION, Value(0)));
        if (!found.empty()) (*it)["id"] = found.front().key();
    }
    return latest;
}

// Collects the 2D documents related to the given ones, in the order they are first met.
Value FormConnector::getCloneLayoutIds(const Value& documentIds) {
    auto erp = backend();
    Value out = Value::array();
    std::set<std::string> seen;
    for (const auto& id : documentIds) {
        for (const auto& related : erp->related_documents(erp->ref(core::Kind::DOCUMENT, id))) {
            const Value type =
                erp->read_document(related, {core::Field::DOCUMENT_TYPE}).value(core::Field::DOCUMENT_TYPE, Value());
            // A drawing related to two of the documents is listed once: the second insert into
            // seen fails and it is skipped. The type is tested first, so other documents do not
            // enter the set.
            if (type != Value("2D") || !seen.insert(related.key().dump()).second) continue;
            out.push_back(related.key());
        }
    }
    return out;
}

std::tuple<Value, Value, std::string, std::string> FormConnector::getCloneDocumentValues(const Value&, const Value&,
                                                                                         const Value&) {
    notOffered("getCloneDocumentValues");
}

void FormConnector::postNote(const std::string& model, const Value& ids, const std::string& body) {
    // Ids that are not an array, such as the false of getDocumentId, mean that there is nothing to
    // write on.
    if (!ids.is_array()) return;
    auto erp = backend();
    // Any model other than "product.product" is taken for a document.
    const std::string kind = model == "product.product" ? core::Kind::PRODUCT : core::Kind::DOCUMENT;
    // Notes are posted one by one, so an exception leaves the earlier ones posted and the later
    // ones not.
    for (const auto& id : ids) erp->post_note(erp->ref(kind, id), body);
}

}  // namespace kestro_plm_core::client
