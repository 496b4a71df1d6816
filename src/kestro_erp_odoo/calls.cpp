// The named Odoo calls: lookups, products and bills of materials, documents, generic calls.
#include "kestro_erp_odoo/calls.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include <QByteArray>
#include <QString>
#include <QSysInfo>

#include "common/logging.h"
#include "kestro_erp_odoo/calls_detail.h"
#include "kestro_erp_odoo/versions.h"
#include "kestrova/filesystem/checksums.h"
#include "kestrova/filesystem/paths.h"
#include "kestrova/web/private_files.h"
#include "tabulo/rpc/connection.h"
#include "vuvidevur/core/errors.h"

namespace kestro_erp_odoo {

using common::Value;
namespace cd = calls_detail;

namespace calls_detail {
// A falsy answer gives back the caller's own `empty`, a string is parsed as JSON, and other values
// pass through as they are. So the text "[1, 2]" becomes a list of two numbers, while a list that
// arrives already decoded is returned unchanged.
Value parse_answer(const Value& answer, const Value& empty) {
    if (!truth(answer)) return empty;
    if (answer.is_string()) return common::pycompat::jsonLoads(answer.get_ref<const std::string&>());
    return answer;
}
// Gives one text per integer however the JSON number is stored, so a signed 7 and an unsigned 7
// both make "7" and meet under the same map key. Unsigned is tested first because
// is_number_integer() is true for it too, and a very large id would change if read as signed.
// Other values are dumped, so the string "7" keeps its quotes and does not match the number.
std::string idText(const Value& id) {
    if (id.is_number_unsigned()) return std::to_string(id.get<std::uint64_t>());
    if (id.is_number_integer()) return std::to_string(id.get<std::int64_t>());
    return id.dump();
}

// Makes one line of markup for each failing field, in the order of `mandatory`, and tells an
// absent field from one whose value is falsy. When `vals` is not an object the fields all count as
// missing. An empty text means the map passes, which is what the product creations test for.
std::string mandatoryMessage(const std::vector<std::string>& mandatory, const Value& vals) {
    std::string message;
    for (const auto& name : mandatory) {
        if (!vals.is_object() || !vals.contains(name))
            message += "missing mandatory field <b>" + name + "</b><br>";
        else if (!truth(vals[name]))
            message += "mandatory field <b>" + name + "</b> has no value<br>";
    }
    return message;
}

// Applies the same test as mandatoryMessage but answers the bare field names, without telling an
// absent field from an empty one.
Value mandatoryLacking(const std::vector<std::string>& mandatory, const Value& vals) {
    Value lacking = Value::array();
    for (const auto& name : mandatory)
        if (!vals.is_object() || !vals.contains(name) || !truth(vals[name])) lacking.push_back(name);
    return lacking;
}

// The length is passed along with the pointer, so bytes that hold zeros are encoded whole and the
// view needs no terminator.
std::string b64encode(std::string_view bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString();
}
std::optional<std::string> b64decode(std::string_view text) {
    // The abort option makes Qt report malformed text instead of skipping the characters it does
    // not know. That keeps a failed decoding (nullopt) apart from a good one that yields no bytes.
    auto result = QByteArray::fromBase64Encoding(QByteArray(text.data(), static_cast<qsizetype>(text.size())),
                                                 QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return std::nullopt;
    return result.decoded.toStdString();
}
}  // namespace calls_detail

// Lets callers pass one id or a list: 5 becomes [5], and [5, 6] stays as it is. A null is wrapped
// as well, giving [null] and not an empty list.
Value _ids(const Value& value) {
    if (value.is_array()) return value;
    return Value::array({value});
}

std::string host_name() { return QSysInfo::machineHostName().toStdString(); }

// ---- lookups ------------------------------------------------------------------------------

namespace {
// The code and revision domain; none for an empty code.
std::optional<Value> odooCallsCodeDomain(const Value& attributes, const std::string& codeField,
                                         const std::string& revisionField) {
    const Value code = cd::member(attributes, codeField);
    // With no code there is nothing to search by, so the callers get no domain and answer "not
    // found" without a request.
    if (!cd::truth(code)) return std::nullopt;
    // A file that carries no revision is at revision 0, as its product and document were made:
    // Odoo stores an integer's empty value as 0, so "revision = None" found nothing, and Edit
    // Part Data opened an empty new product over a part that Odoo holds.
    const Value revision = cd::member(attributes, revisionField);
    // Odoo joins conditions that stand side by side with "and", so code and revision must both
    // match. Attributes with code "A1" and no revision ask for code "A1" at revision 0.
    return Value::array({Value::array({codeField, "=", code}),
                         Value::array({revisionField, "=", cd::truth(revision) ? revision : Value(0)})});
}

// Stable sort of rows by a revision field, an empty revision counting as 0.
void odooCallsSortByRevision(Value& rows, const std::string& field) {
    std::vector<Value> list(rows.begin(), rows.end());
    auto rev = [&](const Value& row) {
        const Value v = cd::member(row, field);
        return cd::truth(v) ? v : Value(0);
    };
    // Revisions are compared as JSON values, so the numbers 2 and 10 sort as 2, 10, where texts
    // would sort as "10", "2". Rows of equal revision keep the order they came in.
    std::stable_sort(list.begin(), list.end(), [&](const Value& a, const Value& b) { return rev(a) < rev(b); });
    rows = Value::array();
    for (auto& row : list) rows.push_back(std::move(row));
}
}  // namespace

bool OdooCalls::isDocumentInOdoo(const Value& attributes) {
    auto cfg = configuration();
    const auto domain = odooCallsCodeDomain(attributes, cfg->odoo_document_code(), cfg->odoo_document_revision());
    if (!domain) return false;
    const Value count = activedbConnection()->searchCount(DOCUMENT_TABLE_NAME, *domain);
    // An answer that is not a number, such as false, counts as not found instead of failing in the
    // conversion.
    return count.is_number() && count.get<double>() > 0;
}

// Answers the list of matching ids, not a single id. The list is empty when the attributes carry
// no code, in which case no request is made, and also when nothing matches.
Value OdooCalls::getDocumentId(const Value& attributes) {
    auto cfg = configuration();
    const auto domain = odooCallsCodeDomain(attributes, cfg->odoo_document_code(), cfg->odoo_document_revision());
    if (!domain) return Value::array();
    return cd::list_or_empty(activedbConnection()->search(DOCUMENT_TABLE_NAME, *domain));
}

Value OdooCalls::isDocumentRevisable(const Value& props, bool forceHideInterface) {
    const Value ids = getDocumentId(props);
    // The ids found are themselves the argument list of canBeRevised below, so an empty list would
    // call it with no record at all. That case is answered here as false, with the code and
    // revision logged.
    if (ids.empty()) {
        auto cfg = configuration();
        LK_WARNING("isDocumentRevisable: no document in Odoo for " +
                   common::pycompat::str(cd::member(props, cfg->odoo_document_code())) + " revision " +
                   common::pycompat::str(cd::member(props, cfg->odoo_document_revision())) + ", so it is not revisable");
        return false;
    }
    return callDocumentMethod("canBeRevised", ids, Value::object(), Value::object(), forceHideInterface);
}

Value OdooCalls::getProductProductId(const Value& attributes) {
    auto cfg = configuration();
    const auto domain = odooCallsCodeDomain(attributes, cfg->odoo_product_code(), cfg->odoo_product_revision());
    if (!domain) return Value::array();
    return cd::list_or_empty(activedbConnection()->search(PRODUCT_TABLE_NAME, *domain));
}

bool OdooCalls::isProductWritable(const Value& product_id) {
    const Value rows = activedbConnection()->read(PRODUCT_TABLE_NAME, Value::array({"engineering_state"}), product_id);
    if (!rows.is_array() || rows.empty()) return false;
    // The state must be exactly "draft". A product that Odoo does not return is answered as not
    // writable just above, so a false does not prove that the product exists.
    return cd::member(rows[0], "engineering_state") == Value("draft");
}

// Reads the document and the product independently and answers them in that order. A falsy id is
// logged and skipped, and a read that finds no row leaves an empty object, so both halves of the
// pair are objects when nothing is found.
std::pair<Value, Value> OdooCalls::getPropsFromOdoo(const Value& ir_attachment_id, const Value& product_product_id) {
    Value document = Value::object(), product = Value::object();
    auto cfg = configuration();
    if (cd::truth(ir_attachment_id)) {
        Value fields = Value::array();
        for (const auto& f : cfg->getOdooIrAttachmentNameProps()) fields.push_back(f);
        // The values answered name the document: its code and revision are read whatever the
        // mapping's document fields are. A mapping without the code (an application's that keeps
        // no document properties of its own) gave values that found no document, so a released
        // drawing was told not revisable and no model with a drawing could be revised.
        for (const std::string& f : {cfg->odoo_document_code(), cfg->odoo_document_revision()})
            if (std::find(fields.begin(), fields.end(), Value(f)) == fields.end()) fields.push_back(f);
        const Value rows = activedbConnection()->read(DOCUMENT_TABLE_NAME, fields, ir_attachment_id);
        if (rows.is_array() && !rows.empty()) document = rows[0];
    } else {
        LK_WARNING("Missing ir_attachment_id");
    }
    if (cd::truth(product_product_id)) {
        Value fields = Value::array();
        for (const auto& f : cfg->getOdooProductProductNameProps()) fields.push_back(f);
        const Value rows = activedbConnection()->read(PRODUCT_TABLE_NAME, fields, product_product_id);
        if (rows.is_array() && !rows.empty()) product = rows[0];
    } else {
        LK_WARNING("Missing product_product id");
    }
    return {document, product};
}

std::vector<Value> OdooCalls::getProductsPropsFromOdoo(const std::vector<Value>& product_ids) {
    // One slot per id asked, filled with an empty object beforehand, so the answer lines up with
    // `product_ids`. For [7, null, 7] one request asks for [7]; slots 0 and 2 get its row and slot
    // 1 stays {}.
    std::vector<Value> out(product_ids.size(), Value::object());
    Value ids = Value::array();
    std::set<std::string> asked;
    for (const Value& id : product_ids)
        if (cd::truth(id) && asked.insert(cd::idText(id)).second) ids.push_back(id);
    if (ids.empty()) return out;
    Value fields = Value::array();
    for (const auto& f : configuration()->getOdooProductProductNameProps()) fields.push_back(f);
    const Value rows = activedbConnection()->read(PRODUCT_TABLE_NAME, fields, ids);
    std::map<std::string, const Value*> byId;
    // The map below holds pointers into this list, so it must stay alive and unchanged until the
    // last loop has copied the rows out.
    const Value list = cd::list_or_empty(rows);
    for (const Value& row : list) byId.emplace(cd::idText(cd::member(row, "id")), &row);
    // Rows are matched by id and not by position, so the answer does not depend on the order Odoo
    // returns them in, and a product it leaves out keeps its empty object.
    for (std::size_t i = 0; i < product_ids.size(); ++i)
        if (auto found = byId.find(cd::idText(product_ids[i])); found != byId.end()) out[i] = *found->second;
    return out;
}

// Sends both sets of values as one JSON text, the single argument of the server method. A null
// becomes an empty object, so both model keys are present in the text with an object under them.
Value OdooCalls::writeUpdateNode(const Value& document_values, const Value& product_values) {
    Value update = Value::object();
    update["ir.attachment"] = document_values.is_null() ? Value::object() : document_values;
    update["product.product"] = product_values.is_null() ? Value::object() : product_values;
    return activedbConnection()->callCustomMethod(TEMPORARY_TABLE, "writeUpdateNode",
                                                  Value::array({common::pycompat::jsonDumps(update)}));
}

Value OdooCalls::attachmentCanBeSaved(const Value& document_attributes, bool raiseError, bool returnCode,
                                      bool skipCheckOutControl) {
    return callClientMethod("attachmentCanBeSaved",
                            Value::array({document_attributes, raiseError, returnCode, skipCheckOutControl}));
}

Value OdooCalls::getProductIdFromDomain(const Value& domain) {
    return cd::list_or_empty(activedbConnection()->search(PRODUCT_TABLE_NAME, domain));
}
Value OdooCalls::getProductsFromDomain(const Value& domain, const Value& fields) {
    return activedbConnection()->readSearch(PRODUCT_TABLE_NAME, fields, domain);
}
Value OdooCalls::getDocumentsFromDomain(const Value& domain, const Value& fields, const Value& order) {
    return activedbConnection()->readSearch(DOCUMENT_TABLE_NAME, fields, domain, order);
}

// Finds products by their code, then the documents linked to them, then the documents carrying the
// document code, and answers both lists by rising revision. An empty code skips its own search;
// with both empty, two empty lists come back and nothing is asked.
std::pair<Value, Value> OdooCalls::findRevisionsInOdoo(const std::string& product_code, const std::string& document_code) {
    auto cfg = configuration();
    const std::string pCode = cfg->odoo_product_code(), pRev = cfg->odoo_product_revision();
    const std::string dCode = cfg->odoo_document_code(), dRev = cfg->odoo_document_revision();
    const Value productFields = Value::array({pCode, pRev, cfg->odoo_product_name(), "engineering_state", "linkeddocuments"});
    const Value documentFields = Value::array({dCode, dRev, cfg->odoo_document_file_name(), "engineering_state"});
    Value products = Value::array();
    Value linked = Value::array();
    if (!product_code.empty()) {
        products = cd::list_or_empty(getProductsFromDomain(Value::array({Value::array({pCode, "=", product_code})}), productFields));
        odooCallsSortByRevision(products, pRev);
        for (const auto& row : products)
            for (const auto& id : cd::list_or_empty(cd::member(row, "linkeddocuments")))
                if (std::find(linked.begin(), linked.end(), id) == linked.end()) linked.push_back(id);
    }
    Value documents = Value::array();
    if (!linked.empty())
        documents = cd::list_or_empty(getDocumentsFromDomain(Value::array({Value::array({"id", "in", linked})}), documentFields));
    if (!document_code.empty()) {
        // The ids already found through the products, so a document reachable both ways is listed
        // once. With 4 and 9 linked and the code search answering 9 and 12, only 12 is added.
        std::vector<Value> noted;
        for (const auto& row : documents) noted.push_back(cd::member(row, "id"));
        const Value more = cd::list_or_empty(
            getDocumentsFromDomain(Value::array({Value::array({dCode, "=", document_code})}), documentFields));
        for (const auto& row : more)
            if (std::find(noted.begin(), noted.end(), cd::member(row, "id")) == noted.end()) documents.push_back(row);
    }
    // Sorted after the merge because the second search appends its rows at the end. The order goes
    // by revision across codes, and at equal revisions the linked documents stay ahead of the
    // added ones.
    odooCallsSortByRevision(documents, dRev);
    return {products, documents};
}

// ---- products and bills of materials ----------------------------------------------------

// A product's bills may be of any company the user works in: they are looked up, changed and
// made in all of them.
Value OdooCalls::getBomsFromDomain(const Value& domain, const Value& fields) {
    // The false fills the place of the order, as in getDocumentsFromDomain, so that the context
    // lands in the parameter after it.
    return activedbConnection()->readSearch(BOM_TABLE_NAME, fields, domain, false, companiesContext());
}
Value OdooCalls::getBomLinesFromDomain(const Value& domain, const Value& fields) {
    return activedbConnection()->readSearch(BOM_LINE_TABLE_NAME, fields, domain, false, companiesContext());
}
Value OdooCalls::getProductTemplateId(const Value& product_id) {
    const Value rows = activedbConnection()->read(PRODUCT_TABLE_NAME, Value::array({"product_tmpl_id"}), product_id,
                                                  Value::object(), false, "");
    if (!rows.is_array() || rows.empty())
        throw std::runtime_error("Odoo has no product " + cd::repr(product_id) + " to take the template from");
    // Odoo gives a many2one field as an id with its display name, such as [12, "Bolt"]; the
    // callers need just the id.
    return cd::m2o_id(cd::member(rows[0], "product_tmpl_id", false));
}
Value OdooCalls::writeProductId(const Value& product_id, const Value& vals) {
    return activedbConnection()->write(PRODUCT_TABLE_NAME, vals, product_id);
}
namespace {

// The text naming the mandatory fields a product map misses or leaves empty; empty when none.
std::string mandatoryMessage(const OdooConfiguration& configuration, const Value& vals) {
    return cd::mandatoryMessage(configuration.odoo_product_mandatory(), vals);
}

// The ids a create of a list answered, checked to be one per map.
Value createdIds(const Value& answer, std::size_t asked, const char* model) {
    // Callers pair the ids with their maps by position, so an answer of another length cannot be
    // used: two ids for three maps would leave it open which map has no record. It raises, naming
    // the model and what was answered.
    if (!answer.is_array() || answer.size() != asked)
        throw std::runtime_error(std::string("Odoo answered ") + cd::repr(answer) + " to the creation of " +
                                 std::to_string(asked) + " records of " + model);
    return answer;
}

}  // namespace

namespace {

// The login's memo of the products it made with a template of their own, and of those
// templates while they hold no attachment the login made: lists of ids.
constexpr char FRESH_PRODUCTS[] = "fresh products";
constexpr char FRESH_TEMPLATES[] = "fresh templates";

}  // namespace

// Notes the products made from `vals_list` (ids in `ids`, in its order) that made their own
// template: those given no template.
void OdooCalls::_noteFreshProducts(const Value& vals_list, const Value& ids) {
    Value fresh = _for_login(FRESH_PRODUCTS, [] { return Value::array(); });
    if (!fresh.is_array()) fresh = Value::array();
    // The size before the loop tells whether anything was added, so a batch whose products were
    // all given a template does not rewrite the memo.
    const std::size_t before = fresh.size();
    // A map that names a template adds a variant to a template that existed before and may already
    // hold attachments, so it is not fresh. The loop stops at the shorter of the two lists, and an
    // id that is not an integer is passed over.
    for (std::size_t i = 0; i < vals_list.size() && i < ids.size(); ++i)
        if (!cd::truth(cd::member(vals_list[i], "product_tmpl_id")) && ids[i].is_number_integer()) fresh.push_back(ids[i]);
    if (fresh.size() != before) _keep_for_login(FRESH_PRODUCTS, fresh);
}

// Answers whether the template is still noted as fresh and strikes that entry off in the same
// step. A true therefore uses the note up: call this when the file is about to be attached, not
// merely to look.
bool OdooCalls::_takeFreshTemplate(const Value& template_id) {
    // Taken where the memo keeps the list: a save attaches a file to each of its parts, and
    // copying the list out and back for each would cost the square of the parts.
    bool taken = false;
    _edit_for_login(FRESH_TEMPLATES, [&](Value& fresh) {
        if (!fresh.is_array()) return;
        auto& ids = fresh.get_ref<Value::array_t&>();
        const auto found = std::find(ids.begin(), ids.end(), template_id);
        if (found == ids.end()) return;
        // The list's order means nothing: the last id takes the place of the one taken.
        std::iter_swap(found, ids.end() - 1);
        // Taking 3 from [3, 8, 5] swaps it to the end, [5, 8, 3], and drops it, leaving [5, 8].
        // Nothing in between is shifted, and when the id is already last the swap changes nothing.
        ids.pop_back();
        taken = true;
    });
    return taken;
}

// The mandatory fields are checked before the request, so a lacking map raises and nothing is
// created. The map and its id are then wrapped in lists, because the note of fresh products takes
// matching lists.
Value OdooCalls::createProductId(const Value& vals) {
    const std::string message = mandatoryMessage(*configuration(), vals);
    if (!message.empty()) throw std::runtime_error(message);
    const Value id = activedbConnection()->create(PRODUCT_TABLE_NAME, vals);
    _noteFreshProducts(Value::array({vals}), Value::array({id}));
    return id;
}
Value OdooCalls::createProductIds(const Value& vals_list) {
    if (!vals_list.is_array() || vals_list.empty()) return Value::array();
    const auto tpl = configuration();
    // The whole batch is checked before the one create request, so a bad map at the end stops the
    // batch before its first product is made.
    for (const auto& vals : vals_list) {
        const std::string message = mandatoryMessage(*tpl, vals);
        if (!message.empty()) throw std::runtime_error(message);
    }
    // The ids are checked against the number of maps before they are noted as fresh, because the
    // note pairs the two lists by position.
    Value ids = createdIds(activedbConnection()->create(PRODUCT_TABLE_NAME, vals_list), vals_list.size(), PRODUCT_TABLE_NAME);
    _noteFreshProducts(vals_list, ids);
    return ids;
}
// An empty or non-list argument answers an empty list without a request. Unlike the products, the
// maps are sent without a check of mandatory fields.
Value OdooCalls::createBomIds(const Value& vals_list) {
    if (!vals_list.is_array() || vals_list.empty()) return Value::array();
    return createdIds(activedbConnection()->create(BOM_TABLE_NAME, vals_list), vals_list.size(), BOM_TABLE_NAME);
}
Value OdooCalls::createBomLineIds(const Value& vals_list) {
    if (!vals_list.is_array() || vals_list.empty()) return Value::array();
    return createdIds(activedbConnection()->create(BOM_LINE_TABLE_NAME, vals_list), vals_list.size(),
                      BOM_LINE_TABLE_NAME);
}
// Answers one template id per product in the order asked, repeats included. Templates come first
// from the pairs the login keeps, the rest from one read, and a product found in neither raises.
// At the end, fresh products among those asked are exchanged for their fresh templates, which
// _takeFreshTemplate later consumes.
Value OdooCalls::getProductTemplateIds(const Value& product_ids) {
    if (!product_ids.is_array() || product_ids.empty()) return Value::array();
    // The templates of the products a save made by key came with the look at them that followed
    // the import: taken from there, the others read.
    std::map<std::string, Value> byId;
    Value asked = Value::array();
    std::set<std::string> seen;
    _edit_for_login(cd::CLAIMED_TEMPLATES, [&](Value& kept) {
        // Where each product's template stands in the list (the later of two), found by its id.
        std::unordered_map<std::string, std::size_t> placeOf;
        // The kept entries are pairs of product id and template id. A later pair for the same
        // product overwrites the earlier place, and entries of another shape are ignored.
        if (kept.is_array())
            for (std::size_t i = 0; i < kept.size(); ++i)
                if (kept[i].is_array() && kept[i].size() == 2) placeOf[cd::idText(kept[i][0])] = i;
        std::set<std::string> taken;
        for (const auto& id : product_ids) {
            const std::string text = cd::idText(id);
            // A repeated product is handled at its first place. Looking it up a second time would
            // read a template that has already been moved out of the memo, and would replace the
            // good value with an empty one.
            if (!seen.insert(text).second) continue;
            if (const auto found = placeOf.find(text); found != placeOf.end()) {
                // The move leaves a hollow pair behind in the memo. Its id goes into `taken` so
                // that the rebuild below drops the pair; a kept template is thus used once, and a
                // later call reads it from Odoo.
                byId[text] = std::move(kept[found->second][1]);
                taken.insert(text);
                continue;
            }
            asked.push_back(id);
        }
        if (taken.empty()) return;
        // The memo is rebuilt without the pairs just used. Leaving by product id also removes an
        // older pair of the same product, which would otherwise come back into use at the next
        // call.
        Value left = Value::array();
        for (Value& pair : kept)
            if (pair.is_array() && pair.size() == 2 && !taken.count(cd::idText(pair[0]))) left.push_back(std::move(pair));
        kept = std::move(left);
    });
    if (!asked.empty()) {
        const Value rows = activedbConnection()->read(PRODUCT_TABLE_NAME, Value::array({"product_tmpl_id"}), asked,
                                                      Value::object(), false, "");
        if (rows.is_array())
            for (const auto& row : rows)
                byId[cd::idText(cd::member(row, "id"))] = cd::m2o_id(cd::member(row, "product_tmpl_id", false));
    }
    // Built from the map by walking the products again, so repeats get their template too:
    // products [7, 9, 7] with templates 70 and 90 answer [70, 90, 70].
    Value out = Value::array();
    for (const auto& id : product_ids) {
        auto found = byId.find(cd::idText(id));
        if (found == byId.end())
            throw std::runtime_error("Odoo has no product " + cd::repr(id) + " to take the template from");
        out.push_back(found->second);
    }
    // The templates the login's new products made are new too: they hold no attachment yet.
    const Value products = _for_login(FRESH_PRODUCTS, [] { return Value::array(); });
    if (products.is_array() && !products.empty()) {
        Value templates = _for_login(FRESH_TEMPLATES, [] { return Value::array(); });
        if (!templates.is_array()) templates = Value::array();
        // Where each product asked stands (its first place), found by its id: the products a save
        // made are those it asks, and a search along the list for each is quadratic in them.
        std::unordered_map<std::int64_t, std::size_t> placeOf;
        // Runs from the end so that the first place of a repeated product is written last and
        // stays. Testing before the decrement lets the unsigned index stop at zero without
        // wrapping around.
        for (std::size_t i = product_ids.size(); i-- > 0;)
            if (product_ids[i].is_number_integer()) placeOf[product_ids[i].get<std::int64_t>()] = i;
        Value stillFresh = Value::array();
        // With 7 and 8 noted as fresh and 7 asked here with template 70, the fresh products become
        // [8] and the fresh templates gain 70. A product not asked waits for the call that asks
        // its template.
        for (const auto& product : products) {
            const auto at = product.is_number_integer() ? placeOf.find(product.get<std::int64_t>()) : placeOf.end();
            if (at == placeOf.end()) {
                stillFresh.push_back(product);
            } else if (const Value& made = out[at->second]; made.is_number_integer()) {
                templates.push_back(made);
            }
        }
        // Both lists are stored, since a product leaves the first as its template enters the
        // second. Keeping the first unchanged would note the same template again at the next call,
        // after it may have been taken.
        _keep_for_login(FRESH_PRODUCTS, stillFresh);
        _keep_for_login(FRESH_TEMPLATES, templates);
    }
    return out;
}
namespace {

// The record ids of the groups the client checks, by external id, as Odoo's ir.model.data holds
// them: {"asked": [external ids], "ids": {external id: id}}; a group the server does not have is
// among those asked and not among the ids. Odoo lets no one but an administrator (Access Rights)
// read ir.model.data: any other user is refused, and the server logs the refusal.
Value checkedGroupIds(tabulo::rpc::RpcConnection& rpc) {
    // Several rights can name the same group, so the names are gathered once each, in the order
    // the rights give them.
    std::vector<std::string> asked;
    for (const auto& right : versions::save_rights(rpc.serverVersion()))
        for (const auto& group : right.groups)
            if (std::find(asked.begin(), asked.end(), group.first) == asked.end()) asked.push_back(group.first);
    Value modules = Value::array(), names = Value::array(), askedList = Value::array();
    for (const auto& group : asked) {
        // An external id splits at its first dot: "base.group_system" is module "base" and name
        // "group_system". A name without a dot cannot be looked up this way and stays out of the
        // asked list, so _user_in_group puts it to has_group.
        const auto dot = group.find('.');
        if (dot == std::string::npos) continue;
        askedList.push_back(group);
        if (std::find(modules.begin(), modules.end(), Value(group.substr(0, dot))) == modules.end())
            modules.push_back(group.substr(0, dot));
        names.push_back(group.substr(dot + 1));
    }
    // Modules and names are matched separately, so the answer can hold pairs that were not asked:
    // looking for a.x and b.y also finds a.y if the server has it.
    const Value rows = rpc.readSearch("ir.model.data", Value::array({"module", "name", "res_id"}),
                                      Value::array({Value::array({"model", "=", "res.groups"}),
                                                    Value::array({"module", "in", modules}),
                                                    Value::array({"name", "in", names})}));
    Value ids = Value::object();
    for (const Value& row : cd::list_or_empty(rows)) {
        const std::string external = cd::text(cd::member(row, "module")) + "." + cd::text(cd::member(row, "name"));
        const Value id = cd::member(row, "res_id");
        // Keeps just the external ids that were asked, which drops the chance pairs the two "in"
        // conditions let through.
        if (id.is_number_integer() && std::find(askedList.begin(), askedList.end(), Value(external)) != askedList.end())
            ids[external] = id;
    }
    return Value{{"asked", askedList}, {"ids", ids}};
}

// The key the login keeps the server's answer of a user's group under.
std::string groupKey(const std::string& group, const Value& uid) { return "group " + group + " " + uid.dump(); }

}  // namespace

// Two ways lead to the answer. For the connected user known to be an administrator, the group's id
// is looked for among the user's own group ids; otherwise the server's has_group is called through
// the login's memo.
bool OdooCalls::_user_in_group(const Value& uid, const std::string& group) {
    auto rpc = activedbConnection();
    // The groups the login read answer the save's checks through the groups' ids, which only an
    // administrator may read: they are asked only once the server said the user is a system
    // administrator (base.group_system holds Access Rights), in one request for every such group.
    // Any other check is the server's has_group, as the settings writers' group always is.
    bool administrator = false;
    // This looks at the answer kept for the settings writers' group and asks the server nothing.
    // If that group has not been asked yet, the flag stays false and the check goes to has_group.
    // The group itself is excluded because its answer is what opens the shorter way.
    if (uid == rpc->userId() && group != SETTINGS_WRITER_GROUP)
        _edit_for_login(groupKey(SETTINGS_WRITER_GROUP, uid), [&](Value& known) { administrator = known == true; });
    if (administrator) {
        if (const auto mine = rpc->userGroupIds()) {
            // A server that refuses the read gives null here. It has no asked list, so the check
            // falls through to has_group and the refusal costs the shortcut, not the answer.
            const Value known = _for_login("checked groups", [&]() -> Value {
                try {
                    return checkedGroupIds(*rpc);
                } catch (const tabulo::rpc::OdooServerError& error) {
                    LK_DEBUG(std::string("The ids of the groups are not readable: ") + error.what());
                    return Value();
                }
            });
            const Value asked = cd::member(known, "asked");
            if (asked.is_array() && std::find(asked.begin(), asked.end(), Value(group)) != asked.end()) {
                const Value id = cd::member(cd::member(known, "ids"), group.c_str());
                // A group that was asked but has no id does not exist on this server, so the user
                // is not in it and has_group need not be called.
                return id.is_number_integer() && std::find(mine->begin(), mine->end(), id.get<int64_t>()) != mine->end();
            }
        }
    }
    // The key holds the group and the user, so each pair is answered separately. A group granted
    // on the server afterwards does not change the kept answer; _user_in_group_now is the call
    // that replaces it.
    return cd::truth(_for_login(groupKey(group, uid), [&] {
        return Value(cd::truth(rpc->callCustomMethod("res.users", "has_group", Value::array({Value::array({uid}), group}))));
    }));
}

// Fills the login's memo ahead of the first save, so that checkSaveRights finds its answers there.
// Without a user id there is nobody to ask about, and nothing is done.
void OdooCalls::askSaveRights() {
    try {
        auto rpc = activedbConnection();
        const Value uid = rpc->userId();
        if (!cd::truth(uid)) return;
        // Must come first: its kept answer decides whether the checks in the loop below may use
        // the group ids or have to ask has_group one group at a time.
        _user_in_group(uid, SETTINGS_WRITER_GROUP);
        // One held group is enough for a right, so the asking stops there. checkSaveRights walks
        // the groups in the same order and stops at the same one, so the groups left unasked are
        // not needed by it.
        for (const auto& right : versions::save_rights(rpc->serverVersion()))
            for (const auto& group : right.groups)
                if (_user_in_group(uid, group.first)) break;
    } catch (const std::exception& error) {
        // A failure here is logged and does not reach the login. The answers not gathered are
        // asked when a save checks its rights.
        LK_WARNING(std::string("The groups the saves need were not asked at the login: ") + error.what());
    }
}

// Asks the server without looking at the memo and stores the result under the key _user_in_group
// uses, replacing the older answer.
bool OdooCalls::_user_in_group_now(const Value& uid, const std::string& group) {
    auto rpc = activedbConnection();
    const bool member =
        cd::truth(rpc->callCustomMethod("res.users", "has_group", Value::array({Value::array({uid}), group})));
    _keep_for_login(groupKey(group, uid), Value(member));
    return member;
}

// Raises one error naming every right among `needs` that the user lacks, so the user can ask for
// them together. It has to run before a save writes, because the message says that nothing was
// written. With no user id it returns without checking.
void OdooCalls::checkSaveRights(const Value& needs) {
    auto rpc = activedbConnection();
    const Value uid = rpc->userId();
    if (!cd::truth(uid)) return;
    std::set<std::string> asked;
    for (const Value& need : cd::list_or_empty(needs)) asked.insert(cd::text(need));
    std::string lacking;
    for (const auto& right : versions::save_rights(rpc->serverVersion())) {
        // Goes by the rights this server version defines; a need that matches none of them is
        // passed over.
        if (!asked.count(right.what)) continue;
        bool held = false;
        for (const auto& [group, label] : right.groups) {
            if (_user_in_group(uid, group)) {
                held = true;
                break;
            }
        }
        if (!held) {
            // The groups were asked at the login, and the refusal asks the user to have an
            // administrator give them: once given, the same login's next save was refused again
            // from the answers kept. A save refused before asks the server anew.
            const std::string refusedKey = "refused " + right.what + " " + uid.dump();
            bool refusedBefore = false;
            _edit_for_login(refusedKey, [&](Value& known) { refusedBefore = known == true; });
            if (refusedBefore) {
                for (const auto& [group, label] : right.groups) {
                    if (_user_in_group_now(uid, group)) {
                        held = true;
                        break;
                    }
                }
            }
            // The first refusal stores true and raises on the kept answers. The next save finds
            // that true and asks the server anew: if a group has been given, false is stored and
            // the save goes on, otherwise true stays and the save after it asks again.
            _keep_for_login(refusedKey, Value(!held));
        }
        if (held) continue;
        std::string names;
        // Joins the labels as a sentence would: one gives "A", two give "A or B", three give "A, B
        // or C".
        for (std::size_t i = 0; i < right.groups.size(); ++i)
            names += (i == 0 ? "" : i + 1 == right.groups.size() ? " or " : ", ") + right.groups[i].second;
        lacking += "\n- to " + right.doing + ": " + (right.groups.size() == 1 ? "the group " : "one of the groups ") +
                   names;
    }
    if (lacking.empty()) return;
    throw vuvidevur::core::ErpServerError(
        "The user " + cd::repr(Value(rpc->userName())) + " lacks rights this save needs on Odoo " +
        std::to_string(rpc->serverVersion()) + " (" + rpc->getCleanServer() + "/" + rpc->databaseName() + "):" +
        lacking + "\nAsk an administrator of the Odoo server for them. Nothing was written.");
}

// Compares the field names a save uses with those the product model has on the server, and raises
// one error listing the missing ones. Empty names and "id" are skipped, and a name given twice is
// listed once.
void OdooCalls::checkPlmFields(const Value& fields) {
    auto rpc = activedbConnection();
    // The attributes the field catalogue asks: the answer is kept for the login, so the
    // catalogue, this check and the next one cost one request.
    const Value defs = rpc->fieldsGet(PRODUCT_TABLE_NAME, Value::array({"string", "type", "readonly", "required",
                                                                        "translate", "relation"}));
    // Without a list of fields there is nothing to compare with, so the check lets the save go on
    // instead of reporting every field as missing.
    if (!defs.is_object()) return;
    std::vector<std::string> missing;
    bool engineering = false;
    for (const Value& field : cd::list_or_empty(fields)) {
        const std::string name = cd::text(field);
        if (name.empty() || name == "id" || defs.contains(name)) continue;
        if (std::find(missing.begin(), missing.end(), name) != missing.end()) continue;
        missing.push_back(name);
        // A search that may match only at position 0 is a test of the prefix. One missing field
        // with it selects the message about the PLM module, even when others are missing too:
        // "engineering_code" and "color" are then named together in that message.
        engineering = engineering || name.rfind("engineering_", 0) == 0;
    }
    if (missing.empty()) return;
    std::string names;
    for (const auto& name : missing) names += (names.empty() ? "" : ", ") + name;
    const std::string where = rpc->getCleanServer() + "/" + rpc->databaseName();
    if (engineering)
        throw vuvidevur::core::ErpServerError(
            "The PLM module is missing on the Odoo server " + where + ": " + PRODUCT_TABLE_NAME + " has no field " +
            names + ", which the saves find and write products by. Install the PLM module on the server, then log in "
            "again. Nothing was written.");
    throw vuvidevur::core::ErpServerError("The Odoo server " + where + " has no field " + names + " on " +
                                          PRODUCT_TABLE_NAME +
                                          ", which the mapping finds and writes products by. Correct the mapping or "
                                          "the server, then save again. Nothing was written.");
}

// Goes by the server's version number alone: 18 answers true and 19 answers false.
bool OdooCalls::batchKeepsPictures() { return activedbConnection()->serverVersion() != 19; }

// One write puts the same picture on all the templates given. An empty list or an empty field name
// means there is nothing to write, and no request is made.
void OdooCalls::writeTemplatePictures(const Value& template_ids, const std::string& image_field, const Value& picture) {
    if (!template_ids.is_array() || template_ids.empty() || image_field.empty()) return;
    activedbConnection()->write(PRODUCT_TEMPLATE_TABLE_NAME, Value{{image_field, picture}}, template_ids);
}

// The timeout of the transport in use goes first, since it may differ from the configured one; the
// connection's call timeout serves while there is no transport.
double OdooCalls::callTimeout() {
    auto rpc = activedbConnection();
    const auto transport = rpc->sockInstance();
    return transport ? transport->timeout : rpc->timeouts.call;
}
std::string OdooCalls::serverAddress() { return activedbConnection()->getCleanServer(); }
Value OdooCalls::createBomId(const Value& vals) { return activedbConnection()->create(BOM_TABLE_NAME, vals); }
Value OdooCalls::createBomLineId(const Value& vals) { return activedbConnection()->create(BOM_LINE_TABLE_NAME, vals); }
Value OdooCalls::unlinkProductId(const Value& product_id) {
    return activedbConnection()->delete_(PRODUCT_TABLE_NAME, _ids(product_id));
}
Value OdooCalls::unlinkBomId(const Value& bom_id) {
    return activedbConnection()->delete_(BOM_TABLE_NAME, _ids(bom_id), companiesContext());
}
// Archives the bill if it is still active. Both ways below look at the active flag first, so a
// bill already archived gets no second archive call.
void OdooCalls::archiveBomId(const Value& bom_id) {
    auto rpc = activedbConnection();
    const Value companies = companiesContext();
    // With no companies to name, the connection's own helpers are enough. Otherwise the read and
    // the archive call are written out, because both must carry the companies for a bill of
    // another company to be reached.
    if (companies.empty()) {
        if (cd::truth(rpc->isActive(BOM_TABLE_NAME, bom_id))) rpc->action_archive(BOM_TABLE_NAME, bom_id);
        return;
    }
    const Value rows = rpc->read(BOM_TABLE_NAME, Value::array({"active"}), bom_id, companies);
    if (rows.is_array() && !rows.empty() && cd::truth(cd::member(rows[0], "active")))
        rpc->callCustomMethod(BOM_TABLE_NAME, "sorvane_archive", Value::array({bom_id}), Value::object(), companies);
}
void OdooCalls::checkArchiveBomId() {
    // The archive is the company's own server method; asked for no record it changes nothing,
    // and a server without it answers that the method does not exist.
    try {
        activedbConnection()->action_archive(BOM_TABLE_NAME, Value::array());
    } catch (const std::exception& error) {
        // Only the answer that the method does not exist is turned into advice about the module;
        // another failure, such as a lost connection, is passed on as it came.
        if (std::string(error.what()).find("does not exist") == std::string::npos) throw;
        throw std::runtime_error(
            "The bill-of-materials policy \"archive_and_create\" archives bills of materials with the method "
            "sorvane_archive of the server module \"sorvane\", which this Odoo server does not have: install "
            "that module on the server, or choose another policy. Nothing was written.");
    }
}
Value OdooCalls::isProductRevisable(const Value& props, bool forceHideInterface) {
    return callProductMethod("canBeRevised", getProductProductId(props), Value::object(), Value::object(),
                             forceHideInterface);
}

// ---- documents -----------------------------------------------------------------------------

Value OdooCalls::latestDocumentRevisions(const Value& document_codes) {
    // A set drops repeated codes, and empty ones are not put in. If none is left, an empty object
    // is answered without a request.
    std::set<std::string> codes;
    for (const auto& code : cd::list_or_empty(document_codes))
        if (cd::truth(code)) codes.insert(cd::text(code));
    Value answer = Value::object();
    if (codes.empty()) return answer;
    auto cfg = configuration();
    const std::string code = cfg->odoo_document_code(), rev = cfg->odoo_document_revision();
    Value list = Value::array();
    for (const auto& c : codes) list.push_back(c);
    const Value rows = cd::list_or_empty(getDocumentsFromDomain(
        Value::array({Value::array({code, "in", list})}),
        Value::array({code, rev, cfg->odoo_document_file_name(), "engineering_state"})));
    auto revOf = [&](const Value& row) {
        const Value v = cd::member(row, rev);
        return cd::truth(v) ? v : Value(0);
    };
    for (const auto& row : rows) {
        const std::string key = cd::text(cd::member(row, code));
        // Keeps the highest revision of each code: rows at 0, 2 and 1 leave the one at 2. The
        // comparison is strict, so of two rows with the same revision the first stays. A code
        // without documents gets no key in the answer.
        if (!answer.contains(key) || revOf(row) > revOf(answer[key])) answer[key] = row;
    }
    return answer;
}

Value OdooCalls::getNextDocumentName(const Value& doc_name) {
    return callDocumentMethod("GetNextDocumentName", Value::array({doc_name}));
}

// One call per record, because Odoo's message_post works on a single record. An error part way
// raises, and the notes already posted on the earlier records remain.
void OdooCalls::postNote(const std::string& model, const Value& record_ids, const std::string& body) {
    for (const auto& id : cd::list_or_empty(record_ids))
        activedbConnection()->callCustomMethod(
            model, "message_post", Value::array({Value::array({id})}),
            {{"body", body}, {"message_type", "comment"}, {"subtype_xmlid", "mail.mt_note"}});
}

Value OdooCalls::getDocumentRelatedIds(const Value& document_ids) {
    Value ids = Value::array();
    if (!cd::truth(document_ids)) return ids;
    // The outer list holds the arguments and the inner one is the single argument, the ids:
    // document 5 is sent as [[5]].
    const Value rows = callDocumentMethod("GetRelatedDocs", Value::array({_ids(document_ids)}));
    for (const auto& row : cd::list_or_empty(rows)) {
        // The first column of a row is taken as the id. A row without one raises, since skipping
        // it would silently shorten the answer.
        if (!row.is_array() || row.empty()) throw std::runtime_error("GetRelatedDocs answered an empty row");
        ids.push_back(row[0]);
    }
    return ids;
}

// Answers the document's id, or false when there is none, together with the rows of its related
// documents. Without a code it answers false and an empty list, and the server is not asked.
std::pair<Value, Value> OdooCalls::relatedDocuments(const Value& attributes) {
    auto cfg = configuration();
    const Value code = cd::member(attributes, cfg->odoo_document_code());
    if (!cd::truth(code)) return {false, Value::array()};
    const Value revision = cd::member(attributes, cfg->odoo_document_revision());
    // The values are read under the configured field names but sent under fixed keys, as this
    // server method takes them. A missing revision is sent as 0, like in the searches by code.
    const Value answer = callClientMethod(
        "get_related_documents",
        Value::array({Value{{"engineering_code", code}, {"engineering_revision", cd::truth(revision) ? revision : Value(0)}}}));
    Value rows = Value::array();
    for (const auto& entry : cd::list_or_empty(cd::member(answer, "related"))) {
        Value row = Value::array();
        // Turns each named entry into a list whose meaning lies in its order: id, code, preview,
        // revision, description. A missing key raises, because leaving it out would shift the
        // values after it into the wrong places.
        for (const char* key : {"id", "engineering_code", "preview", "engineering_revision", "description"}) {
            if (!entry.is_object() || !entry.contains(key))
                throw std::runtime_error(std::string("get_related_documents answered a row without ") + key);
            row.push_back(entry[key]);
        }
        rows.push_back(std::move(row));
    }
    const Value id = cd::member(answer, "document_id");
    return {cd::truth(id) ? id : Value(false), rows};
}

Value OdooCalls::getCloneLayoutIds(const Value& document_ids) {
    Value ids = Value::array();
    // Each document is asked separately and the answers are merged in the order found, without
    // repeats: [10, 11] for one and [11, 12] for the next give [10, 11, 12].
    for (const auto& id : cd::list_or_empty(document_ids)) {
        const Value answer = callDocumentMethod("getRelatedLyTree", Value::array({id, Value::array({"2d"})}));
        for (const auto& found : cd::list_or_empty(answer))
            if (std::find(ids.begin(), ids.end(), found) == ids.end()) ids.push_back(found);
    }
    return ids;
}

Value OdooCalls::getCloneDocumentValues(const Value& document_id, const Value& old_product, const Value& new_product) {
    const Value rows = cd::list_or_empty(getDocumentsFromDomain(
        Value::array({Value::array({"id", "=", document_id})}),
        Value::array({"name", "engineering_code", "engineering_revision"})));
    if (rows.empty()) throw std::runtime_error("Odoo has no document " + cd::repr(document_id) + " to clone");
    Value source = rows[0];
    // Odoo returns the id with the fields asked. It is taken out here so that the values sent to
    // the server describe the source document without its record id.
    source.erase("id");
    const std::string name = cd::truth(cd::member(source, "name")) ? cd::text(source["name"]) : "";
    const auto dot = name.rfind('.');
    // The extension runs from the last dot and includes it: "plate.v2.dwg" gives ".dwg", and a
    // name without a dot gives an empty text.
    source["INTEGRATION_FILE_EXTE"] = dot == std::string::npos ? "" : name.substr(dot);
    // A null would be written as the JSON text "null"; it is sent as an empty object instead, so
    // the server method reads an object in each case.
    auto jsonOf = [](const Value& v) { return common::pycompat::jsonDumps(v.is_null() ? Value::object() : v); };
    // The three JSON texts form one list, which is the method's only argument, in the order old
    // product, source document, new product. Their order tells the server which is which.
    const Value answer = callDocumentMethod(
        "GetCloneDocumentValues", Value::array({Value::array({jsonOf(old_product), jsonOf(source), jsonOf(new_product)})}));
    const Value parsed = common::pycompat::jsonLoads(cd::text(answer));
    // Answers four values by position: the new code, the new revision (0 when absent), the new
    // name, and last the source document's own name, taken from the row as it was read.
    return Value::array({cd::member(parsed, "engineering_code"), cd::member(parsed, "engineering_revision", 0),
                         cd::member(parsed, "name"), cd::member(rows[0], "name")});
}

// ---- generic model calls and activities ---------------------------------------------------

Value OdooCalls::callClientMethod(const std::string& methodName, const Value& methodArgs, const Value& kargs,
                                  const Value& context) {
    return activedbConnection()->callCustomMethod(PLM_CLIENT_TABLE_NAME, methodName, methodArgs, kargs, context);
}
Value OdooCalls::callMailActivity(const std::string& methodName, const Value& methodArgs, const Value& kargs,
                                  const Value& context) {
    return activedbConnection()->callCustomMethod(PLM_MAIL_ACTIVITY, methodName, methodArgs, kargs, context);
}
Value OdooCalls::callDocumentMethod(const std::string& methodName, const Value& methodArgs, const Value& kargs,
                                    const Value& context, bool forceHideInterface, bool forceRaise_error) {
    return activedbConnection()->callCustomMethod(DOCUMENT_TABLE_NAME, methodName, methodArgs, kargs, context,
                                                  forceHideInterface, forceRaise_error);
}
Value OdooCalls::callProductMethod(const std::string& methodName, const Value& methodArgs, const Value& kargs,
                                   const Value& context, bool forceHideInterface) {
    return activedbConnection()->callCustomMethod(PRODUCT_TABLE_NAME, methodName, methodArgs, kargs, context,
                                                  forceHideInterface);
}
Value OdooCalls::getActivitiesLines(const Value& domain) {
    Value answer;
    if (cd::truth(domain)) {
        const Value ids = cd::list_or_empty(activedbConnection()->search(PLM_MAIL_ACTIVITY, domain));
        // A domain that matches nothing ends here with an empty list. The call in the branch
        // without a domain passes no ids, so it is kept for the case where no filter was given.
        if (ids.empty()) return Value::array();
        answer = callProductMethod("get_user_activities", Value::array({ids}));
    } else {
        answer = callProductMethod("get_user_activities");
    }
    const Value pair = common::pycompat::jsonLoads(cd::text(answer));
    // The answer is a JSON text holding a pair, of which the second element is returned. Its shape
    // is checked first because indexing past the end of a constant array is undefined.
    if (!pair.is_array() || pair.size() != 2) throw std::runtime_error("get_user_activities did not answer a pair");
    return pair[1];
}

}  // namespace kestro_erp_odoo
