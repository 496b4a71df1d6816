// Documents and products: finding, reading, numbering, judging and writing.
#include <cstdio>

#include "vuvidevur/backends/fake/backend.h"
#include "vuvidevur/backends/fake/detail.h"
#include "vuvidevur/core/repr.h"

namespace vuvidevur::backends::fake {

namespace r = core::repr_detail;
using core::ErpServerError;
using detail::field;

// ---- documents -----------------------------------------------------------------------------

std::vector<ErpRef> FakeBackend::find_documents(const std::string& code, const Value& revision) {
    // Documents and products share `_find`; only the table, the kind and the field names differ.
    // Callers here pass a null revision to get the revisions of a code together.
    return _find(documents_, core::Kind::DOCUMENT, core::Field::DOCUMENT_CODE, core::Field::DOCUMENT_REVISION, code,
                 revision);
}

Value FakeBackend::read_document(const ErpRef& ref, const core::Names& fields) {
    return _pick(_get(ref, core::Kind::DOCUMENT), fields);
}

// Goes one level down only, in the order the children are stored. The record holds bare document
// keys, so each is wrapped as a DOCUMENT reference.
std::vector<ErpRef> FakeBackend::related_documents(const ErpRef& ref) {
    std::vector<ErpRef> out;
    // `this->` is needed because the parameter `ref` hides the member function of that name.
    for (const auto& child : field(_get(ref, core::Kind::DOCUMENT), "children")) out.push_back(this->ref(core::Kind::DOCUMENT, child));
    return out;
}

std::string FakeBackend::next_document_name(const Value&) {
    char buffer[32];
    // Pads to at least six digits and never cuts: 42 gives DOC000042, 1234567 gives DOC1234567.
    // The longest 64-bit number still fits the buffer.
    std::snprintf(buffer, sizeof buffer, "DOC%06lld", static_cast<long long>(next_id()));
    return buffer;
}

// Gives one answer per item, in the order of the items, and writes nothing. A code and revision
// the store does not hold finds no record, so its reason stays empty and it may be saved.
std::vector<core::SaveCheck> FakeBackend::document_can_be_saved(const Value& items) {
    std::vector<core::SaveCheck> out;
    for (const auto& item : items) {
        const Value& code = field(item, core::Field::DOCUMENT_CODE);
        const Value& given = field(item, core::Field::DOCUMENT_REVISION);
        const Value revision = given.is_null() ? Value(0) : given;
        std::string reason;
        // Every match is looked at and a reason is never cleared, so one blocked record is enough
        // to refuse; with several, the last reason stands.
        for (const auto& found : _find(documents_, core::Kind::DOCUMENT, core::Field::DOCUMENT_CODE,
                                       core::Field::DOCUMENT_REVISION, code, revision)) {
            const Value& record = documents_.at(found.key().get<std::int64_t>());
            const Value& holder = field(record, "checked_out_by");
            // The state comes first: a released document that someone else holds is reported as
            // released. One held by nobody gives no reason.
            if (field(record, "state") == RELEASED)
                reason = "released";
            else if (!holder.is_null() && holder != Value(_user))
                reason = "checked out by " + detail::text(holder);
        }
        const Value& key = field(item, "key");
        out.push_back(core::SaveCheck{detail::text(item.contains("key") ? key : code), reason.empty(), reason});
    }
    return out;
}

bool FakeBackend::is_document_revisable(const ErpRef& ref) {
    return field(_get(ref, core::Kind::DOCUMENT), "state") == RELEASED;
}

// A code without documents gets no entry in the result, rather than a null one.
Value FakeBackend::latest_document_revisions(const core::Names& codes) {
    Value out = Value::object();
    for (const auto& code : codes) {
        // Points into the table itself, which holds because nothing is added or removed during the
        // walk.
        const Value* latest = nullptr;
        for (const auto& found : find_documents(code, nullptr)) {
            const Value& record = documents_.at(found.key().get<std::int64_t>());
            // Strictly less, so the first of equal revisions stays: 0, 2, 1 ends with 2.
            if (!latest || field(*latest, core::Field::DOCUMENT_REVISION) < field(record, core::Field::DOCUMENT_REVISION))
                latest = &record;
        }
        if (latest) out[code] = _pick(*latest, DOCUMENT_COLUMNS());
    }
    return out;
}

// The two searches are independent; a code that finds nothing gives an empty list on its side.
std::pair<Value, Value> FakeBackend::find_revisions(const std::string& product_code, const std::string& document_code) {
    Value products = Value::array();
    for (const auto& found : find_products(product_code, nullptr))
        products.push_back(_pick(products_.at(found.key().get<std::int64_t>()), PRODUCT_COLUMNS()));
    Value documents = Value::array();
    for (const auto& found : find_documents(document_code, nullptr))
        documents.push_back(_pick(documents_.at(found.key().get<std::int64_t>()), DOCUMENT_COLUMNS()));
    return {products, documents};
}

// ---- products ------------------------------------------------------------------------------

std::vector<ErpRef> FakeBackend::find_products(const std::string& code, const Value& revision) {
    return _find(products_, core::Kind::PRODUCT, core::Field::PRODUCT_CODE, core::Field::PRODUCT_REVISION, code, revision);
}

Value FakeBackend::read_product(const ErpRef& ref, const core::Names& fields) {
    return _pick(_get(ref, core::Kind::PRODUCT), fields);
}

// Only the code is required; a missing revision becomes 0. `_save_product` comes here once its own
// search has found no match.
ErpRef FakeBackend::create_product(const Value& values) {
    const Value& code = field(values, core::Field::PRODUCT_CODE);
    if (code.is_null()) throw ErpServerError("A product needs a product_code");
    const Value& given = field(values, core::Field::PRODUCT_REVISION);
    const ErpRef made = add_product(detail::text(code), given.is_null() ? Value(0) : given);
    const std::int64_t key = made.key().get<std::int64_t>();
    // `add_product` was given the code as text; the caller's values are then laid over the new
    // record.
    lay_over_product(key, products_.at(key), values);
    return made;
}

// A released product is refused before anything changes. `_save_product` does not pass through
// here and lays its attributes over whatever the state.
void FakeBackend::write_product(const ErpRef& ref, const Value& values) {
    Value& record = _get(ref, core::Kind::PRODUCT);
    if (field(record, "state") == RELEASED) throw ErpServerError(r::fill("%s is released", {ref.str()}));
    lay_over_product(ref.key().get<std::int64_t>(), record, values);
}

// Hands on only the code and the name: P1 at revision 3 becomes P1-copy at revision 0. A missing
// name becomes an empty text.
ErpRef FakeBackend::copy_product(const ErpRef& ref) {
    const Value& record = _get(ref, core::Kind::PRODUCT);
    const std::string code = detail::text(field(record, core::Field::PRODUCT_CODE)) + "-copy";
    const Value& name = field(record, core::Field::PRODUCT_NAME);
    return add_product(code, 0, name.is_null() ? std::string() : detail::text(name));
}

void FakeBackend::delete_product(const ErpRef& ref) {
    const Value& record = _get(ref, core::Kind::PRODUCT);
    const std::int64_t key = ref.key().get<std::int64_t>();
    set_bom(key, {});  // its own lines leave the where-used index; other bills keep naming it
    // The index entry is removed using the code read from `record`, so this must come before the
    // erase, which leaves that reference dangling.
    product_codes_.remove(field(record, core::Field::PRODUCT_CODE), key);
    products_.erase(key);
}

bool FakeBackend::is_product_revisable(const ErpRef& ref) {
    return field(_get(ref, core::Kind::PRODUCT), "state") == RELEASED;
}

ErpRef FakeBackend::product_template(const ErpRef& ref) {
    // Called for its check of the reference alone. The template shares the product's key, so
    // product 7 has template 7.
    _get(ref, core::Kind::PRODUCT);
    return this->ref(core::Kind::PRODUCT_TEMPLATE, ref.key());
}

}  // namespace vuvidevur::backends::fake
