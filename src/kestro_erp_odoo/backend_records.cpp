// The backend's record operations: search and browse, products, bills of materials, company
// settings documents, the field catalogue and translations, native calls, configured documents.
#include <QCryptographicHash>
#include <QDateTime>

#include <algorithm>
#include <set>

#include "common/logging.h"
#include "kestro_erp_odoo/backend.h"
#include "kestro_erp_odoo/backend_errors.h"
#include "kestro_erp_odoo/calls_detail.h"
#include "kestro_erp_odoo/versions.h"
#include "tabulo/rpc/connection.h"

namespace kestro_erp_odoo {

using common::Value;
namespace core = vuvidevur::core;
namespace cd = calls_detail;
namespace F = vuvidevur::core::Field;


// ---- search and browse --------------------------------------------------------------------

Value OdooBackend::_model_fields(const std::string& model) {
    // Asks for the type alone, which is enough for the uses made of it here: whether a field
    // exists on the model and whether it is a many2one. An answer that is no object becomes an
    // empty one, so the callers can use contains() on it without a test, and each field then
    // counts as absent.
    const Value fields = activedbConnection()->fieldsGet(model, Value::array({"type"}));
    return fields.is_object() ? fields : Value::object();
}

// The result runs parallel to `names`, with the same length and order and with duplicates kept,
// because _rows pairs natives[i] with columns[i]. Where two names map to one native field, _domain
// and _read_fields drop the repeat themselves.
core::Names OdooBackend::_natives(const std::string& kind, const core::Names& names) {
    core::Names natives;
    natives.reserve(names.size());
    for (const auto& name : names) natives.push_back(_field(kind, name));
    return natives;
}

// Builds an Odoo search domain in prefix notation. Conditions that simply follow each other are
// joined by "and"; the text condition needs explicit "|" operators. With one exact value on field
// a, the text "x" and the text fields n1 and n2, the result is [[a, =, value], "|", [n1, ilike,
// x], [n2, ilike, x]].
Value OdooBackend::_domain(const std::string& kind, const core::Query& query) {
    const Value fields = _model_fields(model_of(kind));
    Value domain = Value::array();
    if (query.values.is_object())
        for (auto it = query.values.begin(); it != query.values.end(); ++it)
            domain.push_back(Value::array({_field(kind, it.key()), "=", it.value()}));
    // In a domain, "!= false" means that the field is set. Attachments without a document code are
    // thus kept out of document searches, whatever the query asks for.
    if (kind == K::DOCUMENT) domain.push_back(Value::array({_field(kind, F::DOCUMENT_CODE), "!=", false}));
    if (!query.text.empty()) {
        std::vector<std::string> names;
        const auto textFields = TEXT_FIELDS().find(kind);
        // A text field is used only if this server's model has it, because Odoo refuses a domain
        // that names an unknown field. The search in `names` keeps a native field that two core
        // names share from being tested twice.
        if (textFields != TEXT_FIELDS().end())
            for (const auto& native : _natives(kind, textFields->second))
                if (std::find(names.begin(), names.end(), native) == names.end() && fields.contains(native))
                    names.push_back(native);
        // Each "|" joins two operands, so n conditions need n - 1 of them in front: three names
        // give two operators and then three conditions. Starting at 1 gives none for a single
        // name, and none for an empty list.
        for (std::size_t i = 1; i < names.size(); ++i) domain.push_back("|");
        for (const auto& name : names) domain.push_back(Value::array({name, "ilike", query.text}));
    }
    return domain;
}

// The native fields to request for these columns, each once, without those the model lacks, so
// that one unknown column does not make the whole read fail. _rows fills the columns left out here
// with null.
Value OdooBackend::_read_fields(const std::string& kind, const core::Names& columns) {
    const Value fields = _model_fields(model_of(kind));
    Value out = Value::array();
    for (const auto& native : _natives(kind, columns))
        if (fields.contains(native) && std::find(out.begin(), out.end(), Value(native)) == out.end()) out.push_back(native);
    return out;
}

// Turns records as read into result rows keyed by the column names the caller used, not by the
// native ones. Each row gets a value for each column, null where the model has no such field, and
// the order of the records is kept. The model's field types are needed here because a many2one
// can't be told from its value alone.
std::vector<core::ResultRow> OdooBackend::_rows(const std::string& kind, const Value& records, const core::Names& columns) {
    const Value fields = _model_fields(model_of(kind));
    const core::Names natives = _natives(kind, columns);
    std::vector<core::ResultRow> rows;
    for (const auto& record : cd::list_or_empty(records)) {
        Value values = Value::object();
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const std::string& native = natives[i];
            Value value;
            if (fields.contains(native)) {
                value = cd::member(record, native);
                // Odoo reads a many2one as an [id, display name] pair, or false when it is unset.
                // The row keeps the name: [7, "Steel"] becomes "Steel", and false becomes null.
                if (cd::member(fields[native], "type") == Value("many2one"))
                    value = cd::truth(value) && value.is_array() && value.size() > 1 ? value[1] : Value();
            }
            values[columns[i]] = value;
        }
        // The id is taken from the record although _read_fields does not ask for it: Odoo's read
        // and search_read return it with each record.
        rows.push_back(core::ResultRow{ref(kind, record["id"]), values});
    }
    return rows;
}

// Reads the fields of one record, keyed as in _rows. The empty answer is turned into an error
// before front() is called, which needs at least one row.
Value OdooBackend::_pick(const std::string& kind, const core::ErpRef& record, const core::Names& fields) {
    const Value id = _key(record, {kind.c_str()});
    const Value records = activedbConnection()->read(model_of(kind), _read_fields(kind, fields), Value::array({id}));
    if (!records.is_array() || records.empty()) throw core::ErpServerError(record.str() + " does not exist");
    return _rows(kind, records, fields).front().values;
}

// Reads one page of matching records, along with the count of them all. A kind without an entry in
// SEARCH_COLUMNS is refused even if the caller names the columns. An empty column list means the
// same as none: the defaults of the kind apply.
core::ResultPage OdooBackend::search(const std::string& kind, const core::Query& query, std::int64_t offset,
                                     std::int64_t limit, const std::optional<core::Names>& columns) {
    return erp_errors([&] {
        const auto defaults = SEARCH_COLUMNS().find(kind);
        if (defaults == SEARCH_COLUMNS().end())
            throw core::ErpServerError("Cannot search " + cd::repr(Value(kind)) + " in Odoo");
        const core::Names cols = columns && !columns->empty() ? *columns : defaults->second;
        const std::string model = model_of(kind);
        const Value domain = _domain(kind, query);
        auto rpc = activedbConnection();
        // The count uses the same domain as the page, without offset or limit, so it covers the
        // full result. The two are separate requests, so a record created or deleted between them
        // can make them differ.
        const Value total = rpc->searchCount(model, domain);
        // Ordering by id gives each record a fixed place, newest first, so successive offsets walk
        // through the result without the server choosing another order for each page.
        const Value records = rpc->callCustomMethod(
            model, "search_read", Value::array({domain}),
            Value{{"fields", _read_fields(kind, cols)}, {"offset", offset}, {"limit", limit}, {"order", "id desc"}});
        core::ResultPage page;
        page.headers = cols;
        page.rows = _rows(kind, records, cols);
        page.offset = offset;
        page.total = total.is_number() ? total.get<std::int64_t>() : 0;
        return page;
    });
}

// Pages through the documents the logged user has checked out. The paging is done here on the list
// of distinct document ids, not by the server: with 25 ids, offset 20 and limit 10, the page asks
// for positions 20 to 24 and reports a total of 25.
core::ResultPage OdooBackend::my_checkouts(std::int64_t offset, std::int64_t limit) {
    return erp_errors([&] {
        auto rpc = activedbConnection();
        const Value rows = rpc->readSearch(CHECKOUT_MODEL, Value::array({"documentid"}),
                                           Value::array({Value::array({"userid", "=", rpc->userId()})}));
        Value ids = Value::array();
        for (const auto& row : cd::list_or_empty(rows)) {
            // The checkout points to its document through a many2one, reduced here to the bare id.
            // Checkouts without a document are skipped and a document met twice is kept once, so
            // the total counts documents rather than checkout rows.
            const Value id = cd::m2o_id(cd::member(row, "documentid"));
            if (cd::truth(id) && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
        }
        const core::Names cols = SEARCH_COLUMNS().at(K::DOCUMENT);
        Value pageIds = Value::array();
        for (std::int64_t i = offset; i < offset + limit && i < static_cast<std::int64_t>(ids.size()); ++i)
            pageIds.push_back(ids[static_cast<std::size_t>(i)]);
        const Value records = cd::list_or_empty(rpc->read("ir.attachment", _read_fields(K::DOCUMENT, cols), pageIds));
        // The records are put back in the order of pageIds instead of relying on the order in
        // which the server returned them. An id for which no record came back has no row on the
        // page, though it still counts in the total.
        Value ordered = Value::array();
        for (const auto& id : pageIds)
            for (const auto& record : records)
                if (cd::member(record, "id") == id) {
                    ordered.push_back(record);
                    break;
                }
        core::ResultPage page;
        page.headers = cols;
        page.rows = _rows(K::DOCUMENT, ordered, cols);
        page.offset = offset;
        page.total = static_cast<std::int64_t>(ids.size());
        return page;
    });
}

// Answers with one preview for each reference, in the order given and with repeats kept.
// References are first split by kind, because documents and products come from different calls;
// the answers are then matched back by reference. A reference of another kind, or one without an
// answer, gets a preview with nothing filled in.
std::vector<core::Preview> OdooBackend::previews(const std::vector<core::ErpRef>& refs) {
    return erp_errors([&] {
        Value documents = Value::array(), products = Value::array();
        for (const auto& r : refs)
            if (r.kind() == K::DOCUMENT) documents.push_back(_key(r, {K::DOCUMENT}));
        for (const auto& r : refs)
            if (r.kind() == K::PRODUCT) products.push_back(_key(r, {K::PRODUCT}));
        std::vector<std::pair<core::ErpRef, std::pair<std::string, std::string>>> remembered;
        auto find = [&](const core::ErpRef& r) {
            return std::find_if(remembered.begin(), remembered.end(), [&](const auto& e) { return e.first == r; });
        };
        // Each triple holds the document id, the HTML and the tooltip, in that order. Values that
        // are not true by cd::truth become empty text.
        for (const auto& triple : cd::list_or_empty(getHtmlDocument(documents))) {
            const core::ErpRef r = ref(K::DOCUMENT, triple[0]);
            const std::pair<std::string, std::string> html{cd::truth(triple[1]) ? cd::text(triple[1]) : "",
                                                           cd::truth(triple[2]) ? cd::text(triple[2]) : ""};
            // For documents a later answer replaces an earlier one for the same reference. The
            // products below do the reverse and keep the first.
            if (auto it = find(r); it != remembered.end()) it->second = html;
            else remembered.emplace_back(r, html);
        }
        if (!products.empty())
            for (const auto& quad : cd::list_or_empty(getHtmlImages(products))) {
                // The product's id stands at position 1, its HTML at 2 and its tooltip at 3;
                // position 0 is not used. Anything shorter is skipped before those positions are
                // read.
                if (!quad.is_array() || quad.size() < 4) continue;
                const core::ErpRef r = ref(K::PRODUCT, quad[1]);
                if (find(r) == remembered.end())
                    remembered.emplace_back(r, std::make_pair(cd::truth(quad[2]) ? cd::text(quad[2]) : "",
                                                              cd::truth(quad[3]) ? cd::text(quad[3]) : ""));
            }
        std::vector<core::Preview> out;
        for (const auto& r : refs) {
            core::Preview preview{r};
            if (auto it = find(r); it != remembered.end()) {
                preview.html = it->second.first;
                preview.tooltip = it->second.second;
            }
            out.push_back(std::move(preview));
        }
        return out;
    });
}

// ---- products -----------------------------------------------------------------------------

std::vector<core::ErpRef> OdooBackend::find_products(const std::string& code, const Value& revision) {
    return erp_errors([&] { return _find_by_code(K::PRODUCT, code, revision, F::PRODUCT_CODE, F::PRODUCT_REVISION); });
}

Value OdooBackend::read_product(const core::ErpRef& product, const core::Names& fields) {
    return erp_errors([&] { return _pick(K::PRODUCT, product, fields); });
}

// When a configuration provider is set and gives a template, the mandatory fields it lists are
// checked before the server is asked, so nothing is created if one is missing. Without a provider
// or a template the values go to the server unchecked.
core::ErpRef OdooBackend::create_product(const Value& values) {
    return erp_errors([&] {
        if (const auto* provider = options_.handle<ConfigurationProvider>("configuration"); provider && *provider) {
            std::string missing;
            // The names are looked up in `values` as they stand, without passing through _field,
            // so both must use the same spelling. The test is cd::truth on the value, not the mere
            // presence of the key. All missing names are gathered first, so that a single error
            // lists them as "a, b".
            if (auto template_ = (*provider)())
                for (const auto& name : template_->odoo_product_mandatory())
                    if (!cd::truth(cd::member(values, name))) missing += (missing.empty() ? "" : ", ") + name;
            if (!missing.empty()) throw core::ErpServerError("Missing mandatory product fields: " + missing);
        }
        return ref(K::PRODUCT, activedbConnection()->create("product.product", values));
    });
}

// The keys of `values` go to Odoo unchanged: they must be native field names, as no _field mapping
// happens here or in create_product.
void OdooBackend::write_product(const core::ErpRef& product, const Value& values) {
    erp_errors([&] { activedbConnection()->write("product.product", values, Value::array({_key(product, {K::PRODUCT})})); });
}

core::ErpRef OdooBackend::copy_product(const core::ErpRef& product) {
    return erp_errors([&] {
        const Value id = _key(product, {K::PRODUCT});
        // The outer array holds the positional arguments and the inner one the ids of the records
        // on which Odoo runs the method, hence [[id]]. is_product_revisable calls its method in
        // the same form.
        Value answer = activedbConnection()->callCustomMethod("product.product", "copy", Value::array({Value::array({id})}));
        // The answer may be a list of new ids or a single id. Both are brought to a single value,
        // and an empty list becomes false instead of being indexed.
        if (answer.is_array()) answer = answer.empty() ? Value(false) : answer[0];
        return ref(K::PRODUCT, answer);
    });
}

void OdooBackend::delete_product(const core::ErpRef& product) {
    erp_errors([&] { activedbConnection()->delete_("product.product", Value::array({_key(product, {K::PRODUCT})})); });
}

bool OdooBackend::is_product_revisable(const core::ErpRef& product) {
    return erp_errors([&] {
        const Value id = _key(product, {K::PRODUCT});
        return cd::truth(activedbConnection()->callCustomMethod("product.product", "canBeRevised",
                                                                Value::array({Value::array({id})})));
    });
}

// getProductTemplateId is given a list of ids even for one product, here as in find_boms and
// create_bom.
core::ErpRef OdooBackend::product_template(const core::ErpRef& product) {
    return erp_errors([&] {
        const Value id = _key(product, {K::PRODUCT});
        return ref(K::PRODUCT_TEMPLATE, getProductTemplateId(Value::array({id})));
    });
}

// ---- bills of materials -------------------------------------------------------------------

std::vector<core::ErpRef> OdooBackend::find_boms(const core::ErpRef& product) {
    return erp_errors([&] {
        const Value id = _key(product, {K::PRODUCT});
        const Value tmpl = getProductTemplateId(Value::array({id}));
        // In prefix notation this reads: made for this product, or made for no particular product
        // and belonging to its template. For product 12 of template 5 it finds the bills of
        // product 12 and the general ones of template 5, but not a bill made for product 13 of
        // that same template.
        const Value domain = Value::array({"|", Value::array({"product_id", "=", id}), "&",
                                           Value::array({"product_id", "=", false}),
                                           Value::array({"product_tmpl_id", "=", tmpl})});
        std::vector<core::ErpRef> refs;
        for (const auto& bom : cd::list_or_empty(activedbConnection()->search(BOM_MODEL, domain)))
            refs.push_back(ref(K::BOM, bom));
        return refs;
    });
}

// The values are keyed by native field names, "product_id" and the native name of the quantity,
// unlike the rows of _rows, which use the caller's column names.
std::vector<core::ResultRow> OdooBackend::bom_lines(const core::ErpRef& bom) {
    return erp_errors([&] {
        const std::string qty = _field(K::BOM_LINE, F::PRODUCT_QTY);
        const Value rows = activedbConnection()->readSearch(
            BOM_LINE_MODEL, Value::array({"product_id", qty}), Value::array({Value::array({"bom_id", "=", _key(bom, {K::BOM})})}));
        std::vector<core::ResultRow> out;
        for (const auto& row : cd::list_or_empty(rows)) {
            const Value product = cd::m2o_id(cd::member(row, "product_id"));
            Value values = Value::object();
            // The product is given as a reference in value form, so that it can be followed
            // without knowing the kind; create_bom_line accepts an object of that sort for
            // "product_id" too. A line without a product gives null.
            values["product_id"] = cd::truth(product) ? ref(K::PRODUCT, product).to_value() : Value();
            values[qty] = cd::member(row, qty);
            out.push_back(core::ResultRow{ref(K::BOM_LINE, row["id"]), values});
        }
        return out;
    });
}

// Starts from a record that links the product and its template, with the type from the option
// "bom_type", or "normal" when that is not set.
core::ErpRef OdooBackend::create_bom(const core::ErpRef& product, const Value& values) {
    return erp_errors([&] {
        const Value id = _key(product, {K::PRODUCT});
        const Value type = options_.value("bom_type");
        Value record{{"product_id", id}, {"product_tmpl_id", getProductTemplateId(Value::array({id}))},
                     {"type", type.is_null() ? Value("normal") : type}};
        // The caller's values are laid over the defaults last, so they win, also for the type, the
        // product and the template.
        if (values.is_object())
            for (auto it = values.begin(); it != values.end(); ++it) record[it.key()] = it.value();
        return ref(K::BOM, createBomId(record));
    });
}

core::ErpRef OdooBackend::create_bom_line(const core::ErpRef& bom, const Value& values) {
    return erp_errors([&] {
        Value record = values.is_object() ? values : Value::object();
        // The product may come as a reference object, recognised by its "erp" key, and is then
        // reduced to its id. Anything else, such as a plain id, is passed on as given.
        if (record.contains("product_id") && record["product_id"].is_object() && record["product_id"].contains("erp"))
            record["product_id"] = _key(core::ErpRef::from_value(record["product_id"]), {K::PRODUCT});
        // Set after the caller's values are copied, so the line belongs to the bill passed as
        // `bom` even if the values name another one. This is the opposite precedence to
        // create_bom.
        record["bom_id"] = _key(bom, {K::BOM});
        return ref(K::BOM_LINE, createBomLineId(record));
    });
}

void OdooBackend::delete_bom(const core::ErpRef& bom) {
    erp_errors([&] { unlinkBomId(_key(bom, {K::BOM})); });
}

// The record and its lines stay in the database: Odoo leaves records with active set to false out
// of its searches by default. Use delete_bom to remove the bill itself.
void OdooBackend::archive_bom(const core::ErpRef& bom) {
    erp_errors([&] { activedbConnection()->write(BOM_MODEL, Value{{"active", false}}, Value::array({_key(bom, {K::BOM})})); });
}

// The fuller counterpart of _model_fields, for callers that must also know the label, whether a
// field can be written and whether it is stored.
Value OdooBackend::_model_fields_full(const std::string& model) {
    const Value fields = activedbConnection()->fieldsGet(model, Value::array({"string", "type", "readonly", "store"}));
    return fields.is_object() ? fields : Value::object();
}

// Lists the bill line fields that a user can fill with a single plain value. They are sorted by
// name, so the list does not depend on the order of the server's answer.
Value OdooBackend::bom_line_fields() {
    return erp_errors([&] {
        const Value defs = _model_fields_full(BOM_LINE_MODEL);
        std::vector<std::string> names;
        for (auto it = defs.begin(); it != defs.end(); ++it) names.push_back(it.key());
        std::sort(names.begin(), names.end());
        Value fields = Value::array();
        for (const auto& name : names) {
            const Value& def = defs[name];
            // "store" is compared with false itself, not tested for truth, so a field whose
            // definition does not mention it is kept. Read-only fields go, and so do those in
            // BOM_LINE_OWN_FIELDS.
            if (BOM_LINE_OWN_FIELDS().count(name) || cd::truth(cd::member(def, "readonly")) ||
                cd::member(def, "store") == Value(false))
                continue;
            const Value type = cd::member(def, "type");
            // One2many and many2many hold lists of records and binary holds file content, so none
            // of them fits a single value on a line.
            if (type == Value("one2many") || type == Value("many2many") || type == Value("binary")) continue;
            const Value label = cd::member(def, "string");
            // A field without a label is shown under its technical name.
            fields.push_back(Value{{"name", name}, {"label", cd::truth(label) ? label : Value(name)}});
        }
        return Value{{"type", BOM_LINE_MODEL}, {"fields", fields}};
    });
}

// ---- company settings documents -----------------------------------------------------------

std::pair<std::shared_ptr<void>, std::string> OdooBackend::_login_scope(const std::string& key) {
    // Common entry of the login memo: it drops answers of an earlier login, then returns the
    // current login with the key for the current company. The caller holds the returned shared
    // pointer while it works, so the transport stays alive and the later comparison with
    // login_memo_of_ can't mistake a new transport for it.
    auto rpc = activedbConnection();
    // Each login makes the connection a new transport: answers of an earlier login are dropped.
    std::shared_ptr<void> login = rpc->sockInstance();
    // Answers differ between companies, so the company id becomes part of the key: key "k" under
    // company 3 is kept as "k@3", and as "k@0" when no company is known. _forget_for_login relies
    // on this "@" to mark the end of the name.
    std::string scoped = key + "@" + std::to_string(rpc->companyId().value_or(0));
    std::lock_guard lock(login_memo_mutex_);
    // login_memo_of_ does not keep the transport alive. Once that transport is gone, lock() gives
    // null, which differs from the current login, and the memo is cleared then too.
    if (login_memo_of_.lock() != login) {
        login_memo_.clear();
        login_memo_of_ = login;
    }
    return {std::move(login), std::move(scoped)};
}

// Returns the kept answer for this login and company, or asks for it once and keeps it. A null
// answer is kept like any other, so it is not asked for again; if `ask` throws, nothing is kept.
Value OdooBackend::_for_login(const std::string& key, const std::function<Value()>& ask) {
    const auto [login, scoped] = _login_scope(key);
    {
        std::lock_guard lock(login_memo_mutex_);
        if (auto it = login_memo_.find(scoped); it != login_memo_.end()) return it->second;
    }
    // Runs without the mutex, because it may wait for the server and other threads need the memo
    // meanwhile. Two threads that miss together may therefore both ask, and the later one's answer
    // stays.
    Value answer = ask();
    std::lock_guard lock(login_memo_mutex_);
    // If a new login took over while `ask` ran, the answer belongs to the old one. It is still
    // returned to this caller but not put into the new login's memo.
    if (login_memo_of_.lock() == login) login_memo_[scoped] = answer;
    return answer;
}

// Unlike _for_login, this replaces whatever is kept under the key.
void OdooBackend::_keep_for_login(const std::string& key, const Value& answer) {
    const auto [login, scoped] = _login_scope(key);
    std::lock_guard lock(login_memo_mutex_);
    if (login_memo_of_.lock() == login) login_memo_[scoped] = answer;
}

// Calls `edit` exactly once, on the kept value if there is one and otherwise on a temporary null
// whose changes are lost. Callers also use it to copy a value out under the lock. `edit` runs with
// login_memo_mutex_ held, so it must be short and must not call the other memo methods, which take
// the same mutex.
void OdooBackend::_edit_for_login(const std::string& key, const std::function<void(Value&)>& edit) {
    const auto [login, scoped] = _login_scope(key);
    std::lock_guard lock(login_memo_mutex_);
    const auto it = login_memo_of_.lock() == login ? login_memo_.find(scoped) : login_memo_.end();
    if (it != login_memo_.end()) {
        edit(it->second);
        return;
    }
    Value nothing;
    edit(nothing);
}

void OdooBackend::_forget_for_login(const std::string& keyPrefix) {
    std::lock_guard lock(login_memo_mutex_);
    // The map is ordered, so keys sharing a prefix lie next to each other: the loop starts at the
    // first and stops at the first that does not match. Callers end the prefix with "@", so that
    // forgetting "a@" leaves "ab@3" alone while dropping "a" for each company.
    for (auto it = login_memo_.lower_bound(keyPrefix); it != login_memo_.end() && it->first.rfind(keyPrefix, 0) == 0;)
        it = login_memo_.erase(it);
}

namespace {

// The key of what this login last read or wrote of a settings document.
std::string seenKey(const std::string& name) { return "settings seen " + name; }
// The key of the operation (core::ErpOperation) that read it, where one was open.
std::string readInKey(const std::string& name) { return "settings read in " + name; }

// The domain of the company's attachments of a settings document. Beside the company's, the
// documents a validation run writes apart carry the same name; they are never the company's, and
// never read or written for it, whatever their age (a run that was killed leaves its own until a
// later run removes it). Taken for the company's, as the newest of the name, a killed run's
// mapping became every user's (an obvious fault mended).
Value companySettingsDomain(tabulo::rpc::RpcConnection& rpc, const std::string& name) {
    // The first three conditions are joined by "and"; the closing "|" joins the two on the
    // description, which pass when there is none or when it does not contain the mark. Without a
    // known company the search is for res_id 0, the value settingsRecord also writes in that case.
    return Value::array({Value::array({"res_model", "=", COMPANY_MODEL}),
                         Value::array({"res_id", "=", rpc.companyId().value_or(0)}),
                         Value::array({"name", "=", name + ".json"}), "|", Value::array({"description", "=", false}),
                         Value::array({"description", "not like", SETTINGS_APART_MARK})});
}

}  // namespace

// The ids of the company's own documents of this name, in the order the server gives them.
// Documents written apart are not among them.
std::vector<int> OdooBackend::_settings_attachments(const std::string& name) {
    auto rpc = activedbConnection();
    const Value ids = rpc->search("ir.attachment", companySettingsDomain(*rpc, name));
    std::vector<int> found;
    for (const auto& id : cd::list_or_empty(ids))
        if (id.is_number_integer()) found.push_back(id.get<int>());
    return found;
}

int OdooBackend::_settings_attachment(const std::string& name) {
    {
        std::lock_guard lock(apart_mutex_);
        // An entry with id 0 is registered but has not been written yet. Until its first write
        // there is no separate document, and the company's own is used.
        if (const auto it = apart_.find(name); it != apart_.end() && it->second.id) return it->second.id;
    }
    // Among several documents of the same name the highest id, hence the newest, counts. The
    // result is 0 when there is none.
    int best = 0;
    for (const int id : _settings_attachments(name)) best = std::max(best, id);
    return best;
}

namespace {

// A settings document of the company as a new attachment holds it.
Value settingsRecord(tabulo::rpc::RpcConnection& rpc, const std::string& name, const std::string& field,
                     const std::string& content) {
    // The name, model and company id written here are the ones companySettingsDomain searches by,
    // so the record is found again later. No description is set: the document counts as the
    // company's unless the caller adds a mark. `content` must already be Base64 text.
    Value record = Value::object();
    record["name"] = name + ".json";
    record["type"] = "binary";
    record["mimetype"] = "application/json";
    record["res_model"] = COMPANY_MODEL;
    record["res_id"] = rpc.companyId().value_or(0);
    record[field] = content;
    return record;
}

// The stored content of a settings attachment as read: its Base64 text, or none.
Value storedContent(const Value& row, const std::string& field) {
    // The field holds the content either directly or inside an object under "content"; both forms
    // are brought to the plain value.
    Value content = cd::member(row, field);
    if (content.is_object()) content = cd::member(content, "content");
    return content;
}

// The settings document as read: its id, its content and who last wrote it, from
// a row read with the content field and "write_uid".
Value settingsDocumentOf(const Value& id, const Value& row, const std::string& field) {
    // The writer is reduced from the [id, name] pair to the bare user id, so that it can be
    // compared with the connection's userId().
    return Value{{"id", id}, {"content", storedContent(row, field)}, {"writer", cd::m2o_id(cd::member(row, "write_uid"))}};
}

// Whether two stored contents hold the same bytes, however each is laid out in Base64.
bool sameContent(const std::string& a, const std::string& b) {
    // Equal text needs no decoding, and this also covers equal texts that are not Base64 at all.
    // Different texts are the same content only if both decode to the same bytes.
    if (a == b) return true;
    const auto bytesA = cd::b64decode(a);
    const auto bytesB = cd::b64decode(b);
    return bytesA && bytesB && *bytesA == *bytesB;
}

// The digest a document written apart carries in its mark for a stored content: "sha256:" and
// the hexadecimal digest of the decoded bytes (of the text itself when it is no Base64).
std::string contentDigest(const std::string& content) {
    const auto bytes = cd::b64decode(content);
    const std::string& data = bytes ? *bytes : content;
    // fromRawData does not copy: the bytes must outlive the hash call, which they do, as `data`
    // refers to the local `bytes` or to the caller's `content`. The result has 7 + 64 = 71
    // characters, the length apartMark checks for.
    return "sha256:" + QCryptographicHash::hash(QByteArray::fromRawData(data.data(), static_cast<qsizetype>(data.size())),
                                                QCryptographicHash::Sha256)
                           .toHex()
                           .toStdString();
}

// What a document written apart says of itself: the marker, and the digest of what its writer
// last sent (none for a mark written without one).
struct ApartMark {
    std::string marker;
    std::optional<std::string> digest;
};

ApartMark apartMark(const Value& description) {
    ApartMark mark;
    if (!description.is_string()) return mark;
    const std::string text = description.get<std::string>();
    const auto blank = text.rfind(' ');
    // Splits at the last blank, since the marker may contain blanks itself. "m r" followed by a
    // blank, "sha256:" and 64 characters gives the marker "m r" and the digest. Any other ending
    // leaves the whole text as the marker, without a digest. If the blank is the last character,
    // blank + 1 equals the length, which compare() still accepts.
    if (blank != std::string::npos && text.compare(blank + 1, 7, "sha256:") == 0 && text.size() == blank + 1 + 7 + 64) {
        mark.marker = text.substr(0, blank);
        mark.digest = text.substr(blank + 1);
    } else {
        mark.marker = text;
    }
    return mark;
}

// The stored content of a row as text ("" when it has none).
std::string contentText(const Value& row, const std::string& field) {
    // Odoo gives false for an empty binary field, so the type is tested before the text is taken.
    const Value stored = storedContent(row, field);
    return stored.is_string() ? stored.get<std::string>() : std::string();
}

// Whether a document written apart still holds what its writer sent: its content matches the
// digest of its mark.
bool holdsItsMark(const ApartMark& mark, const std::string& content) {
    // False as well for a mark without a digest. Callers that accept such marks must test for the
    // missing digest themselves.
    return mark.digest && *mark.digest == contentDigest(content);
}

// Whether two stored contents, each Base64 text or none (false, empty), hold the same bytes.
bool sameStored(const Value& a, const Value& b) {
    const bool aEmpty = !cd::truth(a);
    const bool bEmpty = !cd::truth(b);
    // Nothing equals nothing but never equals a stored content. Settling this first means that
    // only non-empty values reach the Base64 comparison.
    if (aEmpty || bEmpty) return aEmpty == bEmpty;
    return a.is_string() && b.is_string() && sameContent(a.get<std::string>(), b.get<std::string>());
}

// Who a row of the server says last wrote it, by the name Odoo gives the user ("another user"
// when it gives none).
std::string writerName(const Value& row) {
    const Value writer = cd::member(row, "write_uid");
    if (writer.is_array() && writer.size() > 1 && writer[1].is_string() && !writer[1].get<std::string>().empty())
        return writer[1].get<std::string>();
    return "another user";
}

// Why a write of the settings `name` is refused: the server's document is no longer the one the
// login read (`seen`); `newest` is the server's newest row of it, null when it has none.
std::string changedSinceRead(const std::string& name, const Value& newest) {
    const std::string head = "The settings " + name + ".json of the company were ";
    const std::string tail =
        " after this login read them: they were not written over, so that that change is kept. Read them again "
        "and make your change on what they hold now.";
    if (newest.is_null()) return head + "removed" + tail;
    // Odoo stores write_date in UTC, which is why the message says so. Without a date that part is
    // left out of the sentence.
    const Value when = cd::member(newest, "write_date");
    return head + "saved by " + writerName(newest) +
           (when.is_string() && !when.get<std::string>().empty() ? " at " + when.get<std::string>() + " (UTC)" : "") + tail;
}

}  // namespace

// Writes the Base64 text `content` by one of two roads. If the name is registered in apart_, its
// separate document is updated, or created at the first write, without comparing it to an earlier
// reading. Otherwise the company's newest document is written, after checking that it is still the
// one this login read.
void OdooBackend::_put_settings_content(const std::string& name, const std::string& content) {
    auto rpc = activedbConnection();
    const std::string field = versions::content_field(rpc->serverVersion());
    // The document as it is once written: this content, by the logged user.
    const auto written = [&](const Value& id) {
        // Runs after the server has accepted the write; if the request throws, the memo still
        // holds the earlier reading. Noting the new content matters for the next write: without
        // it, the login's own save would look like someone else's change and be refused.
        if (id.is_number_integer() && id.get<int>() > 0)
            _keep_for_login(seenKey(name), Value{{"id", id}, {"content", content}, {"writer", rpc->userId()}});
        // What is read after the write is the server's, in this operation too.
        _forget_for_login(readInKey(name) + "@");
    };
    // The entry is copied under the lock and used after its release, so that the callbacks and the
    // server requests below run without apart_mutex_ held.
    std::optional<SettingsApart> apart;
    {
        std::lock_guard lock(apart_mutex_);
        if (const auto it = apart_.find(name); it != apart_.end()) apart = it->second;
    }
    if (apart) {
        // Called with the content before anything is sent, so an exception thrown by it stops the
        // write.
        if (apart->beforeWrite) apart->beforeWrite(content);
        // The content and its digest go in one call: the server holds both or neither.
        const std::string description = apart->marker + " " + contentDigest(content);
        // A non-zero id comes from an earlier write under this registration, so the same
        // attachment is updated. With id 0 a new one is created below and its id noted.
        if (apart->id) {
            rpc->write("ir.attachment", Value{{field, content}, {"description", description}}, Value::array({apart->id}));
            written(apart->id);
            return;
        }
        Value record = settingsRecord(*rpc, name, field, content);
        record["description"] = description;
        const Value made = rpc->create("ir.attachment", record);
        written(made);
        if (!made.is_number_integer()) return;
        {
            std::lock_guard lock(apart_mutex_);
            // Looked up again because `apart` is a copy, and because the registration may have
            // been ended while the server was creating the document. In that case there is no
            // entry to note the id in.
            if (const auto it = apart_.find(name); it != apart_.end()) it->second.id = made.get<int>();
        }
        // Called once the id is noted, and outside the lock. An update of the existing document
        // returned earlier, so this reports creations only.
        if (apart->made) apart->made(made.get<int>());
        return;
    }
    // The company's documents are found with what they hold and who wrote them last, in the one
    // request that finds them: a document another user saved after this login read it is not
    // written over (issue 87 asked for it: the whole document is replaced by what the writer
    // holds, and a second administrator's change was lost unseen).
    const Value rows = rpc->readSearch("ir.attachment", Value::array({field, "write_uid", "write_date"}),
                                       companySettingsDomain(*rpc, name));
    Value newest;
    for (const auto& row : cd::list_or_empty(rows)) {
        const Value id = cd::member(row, "id");
        // Picks the row with the highest id. The test for null comes first, as reading an id from
        // an empty `newest` would throw.
        if (id.is_number_integer() && (newest.is_null() || id.get<int>() > cd::member(newest, "id").get<int>()))
            newest = row;
    }
    const int id = newest.is_null() ? 0 : cd::member(newest, "id").get<int>();
    // The check applies only if this login has read or written the document before; without such a
    // reading there is nothing to compare with and the write goes ahead.
    if (const auto seen = settings_seen(name)) {
        // If id 40 was seen, the write passes while 40 is still the newest and holds the same
        // bytes. It stops if 41 has appeared, if the document is gone (id 0), or if the content of
        // 40 differs. A reading that found nothing has id 0, so a document created since also
        // stops it. Bytes are compared, not dates: a save that left the content as it was does not
        // count as a change.
        if (seen->id != id || (id && !sameStored(seen->content, storedContent(newest, field))))
            throw SettingsChangedSinceRead(changedSinceRead(name, newest));
    }
    if (id) {
        rpc->write("ir.attachment", Value{{field, content}}, Value::array({id}));
        written(id);
        return;
    }
    written(rpc->create("ir.attachment", settingsRecord(*rpc, name, field, content)));
}

void OdooBackend::write_settings_apart(const std::string& name, const std::string& marker,
                                       std::function<void(const std::string& content)> beforeWrite,
                                       std::function<void(int id)> made) {
    // The mark at the start is what keeps the document out of companySettingsDomain; without it,
    // the separate document would be taken for the company's. The marker must also be longer than
    // the mark, so that it tells one writer from another.
    if (marker.rfind(SETTINGS_APART_MARK, 0) != 0 || marker.size() == std::string_view(SETTINGS_APART_MARK).size())
        throw std::invalid_argument("the mark of settings written apart must begin with " +
                                    common::pycompat::repr(Value(SETTINGS_APART_MARK)) + " and name its writer");
    std::lock_guard lock(apart_mutex_);
    // Nothing is sent to the server yet: id 0 makes the first write create the document. An
    // earlier registration of the same name is replaced together with its id.
    apart_[name] = SettingsApart{marker, std::move(beforeWrite), std::move(made), 0};
}

// Ends only the redirection. The attachment stays on the server until remove_settings_apart or
// remove_stale_settings_apart deletes it.
void OdooBackend::end_settings_apart(const std::string& name) {
    {
        std::lock_guard lock(apart_mutex_);
        apart_.erase(name);
    }
    // What the login read was the document written apart: the company's is read afresh.
    _forget_for_login(seenKey(name) + "@");
    _forget_for_login(readInKey(name) + "@");
}

// Deletes the documents carrying exactly this marker, but only where they still hold something the
// caller says it wrote. Those changed since are left in place, and both groups of ids are reported
// so the caller can tell what remains.
OdooBackend::ApartPutBack OdooBackend::remove_settings_apart(const std::string& name, const std::string& marker,
                                                             const std::vector<std::string>& written) {
    return erp_errors([&] {
        ApartPutBack out;
        auto rpc = activedbConnection();
        const std::string field = versions::content_field(rpc->serverVersion());
        // Found by its mark, not by its id: a run that died before it knew the id made it too.
        const Value rows = rpc->readSearch("ir.attachment", Value::array({field, "description"}),
                                           Value::array({Value::array({"res_model", "=", COMPANY_MODEL}),
                                                         Value::array({"name", "=", name + ".json"}),
                                                         Value::array({"description", "=like", marker + "%"})}));
        Value remove = Value::array();
        for (const auto& row : cd::list_or_empty(rows)) {
            const Value id = cd::member(row, "id");
            const ApartMark mark = apartMark(cd::member(row, "description"));
            // The search matches by prefix, so marker "m 1" also finds documents of "m 12", and a
            // "_" or "%" in the marker acts as a wildcard. The exact comparison here sorts those
            // out; they appear in neither list.
            if (!id.is_number_integer() || mark.marker != marker) continue;
            const std::string content = contentText(row, field);
            const bool sent = std::any_of(written.begin(), written.end(),
                                          [&](const std::string& bytes) { return sameContent(content, bytes); });
            // The content must be one of those written and, if the mark has a digest, also match
            // that digest. A content from the list that is not the one sent last therefore does
            // not count. For a mark without a digest the list alone decides.
            const bool ours = sent && (!mark.digest || holdsItsMark(mark, content));
            (ours ? out.removed : out.left).push_back(id.get<int>());
            if (ours) remove.push_back(id);
        }
        _remove_attachments(remove);
        return out;
    });
}

// Cleans up documents written apart that were created at least `age` ago and that nobody has
// changed since. Old ones that were changed are reported in `left` and kept. Younger ones are in
// neither list, as the run that made them may still be using them.
OdooBackend::ApartPutBack OdooBackend::remove_stale_settings_apart(const std::string& name, std::chrono::seconds age) {
    return erp_errors([&] {
        ApartPutBack out;
        auto rpc = activedbConnection();
        const std::string field = versions::content_field(rpc->serverVersion());
        // By the server's clock, which stamped the documents.
        const QDateTime serverNow = QDateTime::currentDateTimeUtc().addSecs(rpc->deltaTime().count());
        // Written in the layout of Odoo's own date texts. All parts are zero-padded and go from
        // year to second, so comparing the texts compares the times: "09:05:00" sorts before
        // "10:00:00".
        const std::string before = serverNow.addSecs(-age.count()).toString("yyyy-MM-dd HH:mm:ss").toStdString();
        // Every document of the name on the company, in one request; the company's own are left.
        const Value rows = rpc->readSearch(
            "ir.attachment", Value::array({field, "description", "create_uid", "write_uid", "create_date", "write_date"}),
            Value::array({Value::array({"res_model", "=", COMPANY_MODEL}),
                          Value::array({"res_id", "=", rpc->companyId().value_or(0)}),
                          Value::array({"name", "=", name + ".json"})}));
        Value remove = Value::array();
        const Value found = cd::list_or_empty(rows);
        for (const auto& row : found) {
            const Value id = cd::member(row, "id");
            if (!id.is_number_integer()) continue;
            const Value description = cd::member(row, "description");
            const std::string text = description.is_string() ? description.get<std::string>() : std::string();
            if (text.find(SETTINGS_APART_MARK) == std::string::npos) continue;  // the company's
            const ApartMark mark = apartMark(description);
            // A description that contains the mark elsewhere than at the start was not made by
            // write_settings_apart, which demands it in front. Such a document is left alone and
            // not reported.
            if (mark.marker.rfind(SETTINGS_APART_MARK, 0) != 0) continue;
            const Value made = cd::member(row, "create_date");
            // A row without a creation date can't be shown to be old enough, so it is treated like
            // a recent one.
            if (!made.is_string() || made.get<std::string>() >= before) continue;
            // A mark of an earlier version carries no digest: its document holds what its run
            // wrote while nobody wrote it since it was made.
            const bool ours = mark.digest ? holdsItsMark(mark, contentText(row, field))
                                          : cd::m2o_id(cd::member(row, "create_uid")) == cd::m2o_id(cd::member(row, "write_uid")) &&
                                                cd::member(row, "create_date") == cd::member(row, "write_date");
            (ours ? out.removed : out.left).push_back(id.get<int>());
            if (ours) remove.push_back(id);
        }
        _remove_attachments(remove);
        return out;
    });
}

Value OdooBackend::_settings_document(const std::string& name) {
    // The content and who wrote it are read together, so that the trust given to the writer is
    // always that of the content's own writer. Who that writer is (login and group) is asked only
    // when someone asks (settings_writer): settings without functions never need it.
    auto rpc = activedbConnection();
    const std::string field = versions::content_field(rpc->serverVersion());
    const Value fields = Value::array({field, "write_uid"});
    // Stays 0 when nothing is registered under the name or when its separate document has not been
    // written yet; both cases read the company's document.
    int apart = 0;
    {
        std::lock_guard lock(apart_mutex_);
        if (const auto it = apart_.find(name); it != apart_.end()) apart = it->second.id;
    }
    // The document written apart by its id; else the company's newest, found and read in one
    // request where _settings_attachment's search and a read of what it found took two at every
    // read: a faster road to the same answer (issue 85 asked for the run's speed).
    const Value rows = apart ? rpc->read("ir.attachment", fields, Value::array({apart}))
                             : rpc->callCustomMethod("ir.attachment", "search_read",
                                                     Value::array({companySettingsDomain(*rpc, name)}),
                                                     Value{{"fields", fields}, {"order", "id desc"}, {"limit", 1}});
    const Value row = rows.is_array() && !rows.empty() ? rows[0] : Value::object();
    // With a separate document the known id is used even if no row came back; the content is then
    // empty. For the company's document the id comes from the row, and is missing when none was
    // found.
    const Value id = apart ? Value(apart) : cd::member(row, "id");
    // Id 0 with null content and writer stands for "there is no document". It is an object like
    // any other reading, so custom_settings keeps it, and a later write can notice that someone
    // has created one since.
    if (!id.is_number_integer() || id.get<int>() <= 0) return Value{{"id", 0}, {"content", nullptr}, {"writer", nullptr}};
    return settingsDocumentOf(id.get<int>(), row, field);
}

Value OdooBackend::custom_settings(const std::string& name) {
    return erp_errors([&] {
        // Asked of the server afresh by every command: another administrator's save is seen at the
        // next one. What was read is noted, as a later write of this login is checked against it.
        // A later read within the same command (a CAD's activation reads the settings twice, the
        // Mapping dialog's opening once more for each CAD it activates) takes that reading instead
        // of asking again: issue 85 asked for the run's speed, and a save made by someone else
        // meanwhile is still seen by the next command and still stops a write over it with words,
        // so nothing is lost.
        const std::uint64_t operation = core::ErpOperation::current();
        Value document;
        // Operation 0 means that none is open: the server is then asked at each call.
        if (operation) {
            bool readHere = false;
            // The two memo lookups run one after the other, not nested, because each holds the
            // mutex while its callback runs. If the reading has been dropped in between,
            // `document` stays null and the server is asked below.
            _edit_for_login(readInKey(name), [&](Value& readIn) { readHere = readIn == Value(operation); });
            if (readHere) _edit_for_login(seenKey(name), [&](Value& seen) { document = seen; });
        }
        if (!document.is_object()) {
            document = _settings_document(name);
            // The raw document is kept before it is decoded, so the reading is noted even if the
            // content turns out below not to be valid JSON.
            _keep_for_login(seenKey(name), document);
            if (operation) _keep_for_login(readInKey(name), Value(operation));
        }
        const Value content = document["content"];
        // No document and a document without content give the same answer, an empty object, so a
        // caller can't tell them apart here. settings_seen does, by its id.
        if (!cd::truth(content)) return Value::object();
        Value parsed;
        try {
            const auto bytes = cd::b64decode(cd::text(content));
            // Thrown inside the try block on purpose: bad Base64 and bad JSON reach the caller as
            // the same kind of error, with the cause nested in it.
            if (!bytes) throw std::invalid_argument("Incorrect padding or characters outside the base64 alphabet");
            parsed = common::pycompat::jsonLoads(*bytes);
        } catch (const std::exception& error) {
            std::throw_with_nested(core::ErpServerError("The settings " + name + ".json of the company are not valid JSON: " +
                                                        error.what()));
        }
        if (!parsed.is_object())
            throw core::ErpServerError("The settings " + name + ".json of the company are not a JSON object");
        return parsed;
    });
}

void OdooBackend::write_custom_settings(const std::string& name, const Value& values) {
    erp_errors([&] {
        // Sorted keys and a fixed indent give the same bytes for the same values. That matters
        // because later checks compare contents byte by byte. Characters outside ASCII are written
        // as they are instead of as escapes.
        common::pycompat::DumpsOptions options;
        options.indent = 1;
        options.sortKeys = true;
        options.ensureAscii = false;
        _put_settings_content(name, cd::b64encode(common::pycompat::jsonDumps(values, options)));
    });
}

// What this login last read or wrote of the document, taken from the memo without asking the
// server. No value means that it was not read yet, whereas id 0 means that it was read and did not
// exist. _put_settings_content depends on this difference.
std::optional<SettingsSeen> OdooBackend::settings_seen(const std::string& name) {
    std::optional<SettingsSeen> seen;
    _edit_for_login(seenKey(name), [&](Value& kept) {
        if (!kept.is_object()) return;
        const Value id = cd::member(kept, "id");
        seen = SettingsSeen{id.is_number_integer() ? id.get<int>() : 0, cd::member(kept, "content")};
        seen->writer = cd::member(kept, "writer");
    });
    return seen;
}

// Sets the reading against which the next write of this login is checked, for instance one taken
// earlier from settings_seen.
void OdooBackend::settings_read_as(const std::string& name, const SettingsSeen& seen) {
    _keep_for_login(seenKey(name), Value{{"id", seen.id}, {"content", seen.content}, {"writer", seen.writer}});
    // Without this, custom_settings within the same operation would return the reading set here as
    // if it had just come from the server.
    _forget_for_login(readInKey(name) + "@");
}

bool OdooBackend::can_write_custom_settings() {
    return erp_errors([&] {
        // The server's has_group of the user and the settings writers' group, asked at every
        // call: a right given or taken away meanwhile is seen at once.
        return _user_in_group_now(activedbConnection()->userId(), SETTINGS_WRITER_GROUP);
    });
}

// Gives a clause without a capital or a full stop, meant to be placed inside a longer message.
std::string OdooBackend::settings_refusal() {
    auto rpc = activedbConnection();
    return "the user " + cd::repr(Value(rpc->userName())) + " is not in the group " +
           versions::settings_writer_group(rpc->serverVersion()) + " of Odoo " + std::to_string(rpc->serverVersion());
}

core::SettingsWriter OdooBackend::settings_writer(const std::string& name) {
    return erp_errors([&] {
        // The writer of what this login read last: the trust goes with the content it read.
        Value uid;
        bool read = false;
        _edit_for_login(seenKey(name), [&](Value& kept) {
            if (!kept.is_object()) return;
            uid = cd::member(kept, "writer");
            read = true;
        });
        // Nothing was read yet, so the server is asked. This reading is not noted in the memo, so
        // it does not become the one a later write is checked against.
        if (!read) uid = _settings_document(name)["writer"];
        core::SettingsWriter writer;
        // No known writer, for instance because there is no document: the default-made result is
        // returned and no user or group is asked about.
        if (!cd::truth(uid)) return writer;
        auto rpc = activedbConnection();
        // Settings the logged user wrote (the Mapping dialog's save, read back at once) name
        // that user: its login is the connection's own.
        const Value login = uid == rpc->userId() ? Value(rpc->userName()) : _for_login("login " + uid.dump(), [&] {
            // Asked once per writer for this login and company, as _for_login keeps the answer,
            // including the null given when the user can't be read. The login name then stays as
            // it was made, and the group is asked all the same.
            const Value users = rpc->read("res.users", Value::array({"login"}), Value::array({uid}));
            return users.is_array() && !users.empty() && cd::truth(cd::member(users[0], "login"))
                       ? Value(cd::text(users[0]["login"]))
                       : Value();
        });
        if (login.is_string()) writer.login = login.get<std::string>();
        // Whether the writer (not the reader) may write company settings.
        writer.may_write_settings = _user_in_group(uid, SETTINGS_WRITER_GROUP);
        return writer;
    });
}

// ---- field catalogue and translations -----------------------------------------------------

std::vector<core::ErpField> OdooBackend::product_fields() {
    // Describes the product fields in order of name, so the list does not change with the order of
    // the server's answer. Binary fields are left out, while a field without a type is kept with
    // an empty one.
    return erp_errors([&] {
        Value defs = activedbConnection()->fieldsGet(
            "product.product", Value::array({"string", "type", "readonly", "required", "translate", "relation"}));
        if (!defs.is_object()) defs = Value::object();
        std::vector<std::string> names;
        for (auto it = defs.begin(); it != defs.end(); ++it) names.push_back(it.key());
        std::sort(names.begin(), names.end());
        std::vector<core::ErpField> out;
        for (const auto& name : names) {
            const Value& def = defs[name];
            const std::string type = cd::truth(cd::member(def, "type")) ? cd::text(def["type"]) : "";
            if (type == "binary") continue;
            core::ErpField field;
            field.name = name;
            field.label = cd::truth(cd::member(def, "string")) ? cd::text(def["string"]) : name;
            field.type = type;
            // The related model is noted only for types in RELATIONAL_TYPES, and only when the
            // server names one.
            if (RELATIONAL_TYPES().count(type) && cd::truth(cd::member(def, "relation"))) field.relation = cd::text(def["relation"]);
            field.readonly = cd::truth(cd::member(def, "readonly"));
            field.required = cd::truth(cd::member(def, "required"));
            field.translatable = cd::truth(cd::member(def, "translate"));
            out.push_back(std::move(field));
        }
        return out;
    });
}

core::Languages OdooBackend::languages() {
    return erp_errors([&] {
        core::Languages out;
        // Only active languages are read. read_translations makes one request for each, so their
        // number sets its cost.
        const Value rows = activedbConnection()->readSearch("res.lang", Value::array({"code", "name"}),
                                                            Value::array({Value::array({"active", "=", true})}));
        for (const auto& row : cd::list_or_empty(rows)) out.emplace_back(cd::text(row["code"]), cd::text(row["name"]));
        return out;
    });
}

// `values` maps a field to its texts by language, as in {"name": {"fr_FR": "Vis"}}. Each field is
// sent in its own call, so an error at one field leaves those before it already written.
void OdooBackend::write_translations(const core::ErpRef& product, const Value& values) {
    erp_errors([&] {
        const Value id = _key(product, {K::PRODUCT});
        auto rpc = activedbConnection();
        for (auto it = values.begin(); it != values.end(); ++it) {
            const Value& byLanguage = it.value();
            if (!cd::truth(byLanguage)) continue;
            std::vector<std::string> codes;
            for (auto l = byLanguage.begin(); l != byLanguage.end(); ++l) codes.push_back(l.key());
            std::sort(codes.begin(), codes.end());
            Value codeList = Value::array();
            for (const auto& c : codes) codeList.push_back(c);
            const Value answer = rpc->callCustomMethod("product.product", "get_field_translations",
                                                       Value::array({Value::array({id}), it.key(), codeList}));
            // The answer is a pair: the list of terms first, then an object that describes how the
            // field is translated. If the second part is missing, the field is treated as one
            // translated as a whole.
            const Value info = answer.is_array() && answer.size() > 1 ? answer[1] : Value::object();
            Value translations = byLanguage;
            // Such a field is translated term by term, and the server then expects each
            // translation under its source text instead of one text per language.
            if (cd::truth(cd::member(info, "translation_show_source"))) {
                std::vector<std::string> sources;
                for (const auto& term : cd::list_or_empty(answer.is_array() && !answer.empty() ? answer[0] : Value())) {
                    const Value source = cd::member(term, "source");
                    // The same source comes back once for each language, so it is counted once:
                    // the term "Screw" in two languages is still a single source.
                    if (cd::truth(source) && std::find(sources.begin(), sources.end(), cd::text(source)) == sources.end())
                        sources.push_back(cd::text(source));
                }
                // The caller gives one text per language, which can't be divided among several
                // terms and has no source to stand under when there is none. Both cases stop here,
                // before this field is written.
                if (sources.size() != 1)
                    throw core::ErpServerError(it.key() + " of " + product.str() + " holds " + std::to_string(sources.size()) +
                                               " terms to translate, one is needed: its value in the user's language "
                                               "must be written first, as a single text");
                // Rebuilt with the source between language and text: with the source "Screw",
                // {"fr_FR": "Vis"} becomes {"fr_FR": {"Screw": "Vis"}}.
                translations = Value::object();
                for (auto l = byLanguage.begin(); l != byLanguage.end(); ++l)
                    translations[l.key()] = Value{{sources.front(), l.value()}};
            }
            rpc->callCustomMethod("product.product", "update_field_translations",
                                  Value::array({Value::array({id}), it.key(), translations}));
        }
    });
}

// Returns the shape that write_translations takes, a field with its values by language code. The
// values are obtained by reading the product once for each active language, with that language in
// the context.
Value OdooBackend::read_translations(const core::ErpRef& product, const core::Names& fields) {
    return erp_errors([&] {
        const Value id = _key(product, {K::PRODUCT});
        Value answer = Value::object();
        // Each requested field gets its object in advance, so it is present in the answer even if
        // no language gave a value.
        for (const auto& f : fields) answer[f] = Value::object();
        if (fields.empty()) return answer;
        Value list = Value::array();
        for (const auto& f : fields) list.push_back(f);
        for (const auto& [code, label] : languages()) {
            const Value rows = activedbConnection()->read("product.product", list, Value::array({id}), Value{{"lang", code}});
            for (const auto& f : fields)
                if (rows.is_array() && !rows.empty() && rows[0].contains(f)) answer[f][code] = rows[0][f];
        }
        return answer;
    });
}

// ---- native calls and configured documents ------------------------------------------------

Value OdooBackend::native(const Value& args, const Value& kwargs) {
    // The first two arguments are the model and the method, the rest go on as positional ones:
    // ["product.product", "read", [7]] calls read with [[7]]. Fewer than two are refused before
    // the server is asked.
    return erp_errors([&] {
        if (!args.is_array() || args.size() < 2) throw core::ErpServerError("A native call names a model and a method");
        Value rest = Value::array();
        for (std::size_t i = 2; i < args.size(); ++i) rest.push_back(args[i]);
        Value named = kwargs.is_object() ? kwargs : Value::object();
        // The context is passed to callCustomMethod as a parameter of its own, so it is taken out
        // of the named arguments to avoid sending it twice. `named` is a copy, and the caller's
        // kwargs stay as they were.
        Value context = cd::member(named, "context");
        named.erase("context");
        return activedbConnection()->callCustomMethod(cd::text(args[0]), cd::text(args[1]), rest, named,
                                                      cd::truth(context) ? context : Value::object());
    });
}

std::optional<core::ConfiguredDocument> OdooBackend::document_for_configuration(const std::string& api_id) {
    return erp_errors([&]() -> std::optional<core::ConfiguredDocument> {
        // An empty id names no item, so the answer is "none" without a request.
        if (api_id.empty()) return std::nullopt;
        const Value option = options_.value("api_id_field");
        const std::string field = cd::truth(option) ? cd::text(option) : "api_id";
        // Checked before searching because Odoo would refuse a domain on an unknown field. The
        // error raised here tells the user which option or field to set up instead.
        if (!_model_fields("ir.attachment").contains(field))
            throw core::ErpNotSupported("ir.attachment has no field " + cd::repr(Value(field)) +
                                        " to find a configured item by: add it, or name the one to use in the option "
                                        "api_id_field");
        const std::string fileName = _field(K::DOCUMENT, F::DOCUMENT_FILE_NAME);
        // The ordering makes the single row returned the one with the highest revision and, among
        // equal revisions, the highest id. No match gives no value, not an error.
        const Value rows = activedbConnection()->callCustomMethod(
            "ir.attachment", "search_read", Value::array({Value::array({Value::array({field, "=", api_id})})}),
            Value{{"fields", Value::array({fileName})},
                  {"order", _field(K::DOCUMENT, F::DOCUMENT_REVISION) + " desc, id desc"},
                  {"limit", 1}});
        if (!rows.is_array() || rows.empty()) return std::nullopt;
        const Value name = cd::member(rows[0], fileName);
        return core::ConfiguredDocument{ref(K::DOCUMENT, rows[0]["id"]), cd::truth(name) ? cd::text(name) : ""};
    });
}

}  // namespace kestro_erp_odoo
