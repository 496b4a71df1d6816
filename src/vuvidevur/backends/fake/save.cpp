// The save of a whole structure.
//
// A save checks everything it would refuse before it writes anything: every document it would
// save over (released, or not checked out to the saving user), every reference the structure
// hands back, every key the structure names, and every file it has to read (the files are read
// first). A refused save leaves the store as it was: refused part way, it left the documents
// before the refused one written without their products and bills of materials.
//
// It honours the user's choices: a product in "references" is not written, nor its document and
// files, and stays in its parents' bills of materials as that reference; a product in
// "keep_bom" (and every reference) keeps its bill of materials as the store has it.
//
// Saving a document again replaces its extra files (matched by code and revision) instead of
// adding new copies; extra files no longer sent are removed. Adding a copy at every save left a
// document with one more child per save: a download wrote the same file name several times over
// (the oldest content could win), and a check-in listed every stale copy again.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include "vuvidevur/backends/fake/backend.h"
#include "vuvidevur/backends/fake/detail.h"
#include "vuvidevur/core/repr.h"

namespace vuvidevur::backends::fake {

namespace r = core::repr_detail;
using core::ErpServerError;
using detail::field;
using detail::read_file;

namespace {

const Value& part(const Value& structure, const char* key, Value::value_t type) {
    static const Value empty_object = Value::object();
    static const Value empty_array = Value::array();
    const Value& found = field(structure, key);
    if (found.is_null()) return type == Value::value_t::object ? empty_object : empty_array;
    if (found.type() != type)
        throw ErpServerError(r::fill(type == Value::value_t::object ? "The save structure's %r is not a mapping"
                                                                    : "The save structure's %r is not a list",
                                     {key}));
    return found;
}

std::string base_name(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

Value revision_of(const Value& attributes, const char* name) {
    const Value& given = field(attributes, name);
    return given.is_null() ? Value(0) : given;
}

std::optional<ErpRef> optional_ref(const Value& value) {
    if (value.is_null()) return std::nullopt;
    try {
        return ErpRef::from_value(value);
    } catch (const std::exception& error) {
        throw ErpServerError(error.what());
    }
}

}  // namespace

struct FakeBackend::SavePlanDocument {
    struct Extra {
        Value code;
        Value revision;
        std::string file_name;
        core::Bytes content;
    };
    std::string file_key;
    const Value* attributes = nullptr;
    Value code;
    Value revision;
    std::optional<core::Bytes> content;  // the file's bytes, when a path is given
    std::string file_name;
    std::optional<std::vector<Extra>> extras;  // none: the extra files stay as they are
};

struct FakeBackend::SavePlan {
    using Document = SavePlanDocument;
    using Extra = SavePlanDocument::Extra;
    std::vector<Document> documents;
    std::unordered_map<std::string, std::string> canonical;  // product key -> canonical key
    std::unordered_map<std::string, std::pair<std::optional<ErpRef>, std::optional<ErpRef>>> references;
    std::unordered_set<std::string> kept_boms;  // canonical keys
    const Value* products = nullptr;
    const Value* relations = nullptr;
    // Hash indexes of the structure's maps (its JSON objects are looked up by a walk).
    std::unordered_map<std::string, const Value*> product_attributes;
    std::unordered_map<std::string, std::string> product_document;  // product key -> file key

    const Value& attributes_of(const std::string& product_key) const { return *product_attributes.at(product_key); }
    const std::string* document_of(const std::string& product_key) const {
        auto it = product_document.find(product_key);
        return it == product_document.end() ? nullptr : &it->second;
    }

    const std::string& canonical_of(const std::string& key) const {
        auto it = canonical.find(key);
        return it == canonical.end() ? key : it->second;
    }
};

// One document of a save, read and checked before anything is written: its attributes, the
// file and the extra files it brings (read now), and whether the store may take it.
FakeBackend::SavePlanDocument FakeBackend::plan_document(const std::string& file_key, const Value& attributes) {
    if (!attributes.is_object() || field(attributes, core::Field::DOCUMENT_CODE).is_null())
        throw ErpServerError(r::fill("The document %s of the save structure has no %s", {file_key, core::Field::DOCUMENT_CODE}));
    SavePlanDocument doc;
    doc.file_key = file_key;
    doc.attributes = &attributes;
    doc.code = field(attributes, core::Field::DOCUMENT_CODE);
    doc.revision = revision_of(attributes, core::Field::DOCUMENT_REVISION);
    const auto found = _find(documents_, core::Kind::DOCUMENT, core::Field::DOCUMENT_CODE, core::Field::DOCUMENT_REVISION,
                             doc.code, doc.revision);
    if (!found.empty()) {
        const Value& record = documents_.at(found.front().key().get<std::int64_t>());
        const std::string label = detail::text(doc.code) + "-" + detail::text(doc.revision);
        if (field(record, "state") == RELEASED) throw ErpServerError(r::fill("%s is released", {label}));
        if (field(record, "checked_out_by") != Value(_user))
            throw ErpServerError(r::fill("%s is not checked out to you", {label}));
    }
    const Value& path = field(attributes, core::SaveKeys::FILE_PATH);
    if (path.is_string() && !path.get<std::string>().empty()) {
        doc.content = read_file(path.get<std::string>());
        doc.file_name = base_name(path.get<std::string>());
    }
    if (attributes.contains(core::SaveKeys::EXTRA_FILES)) {
        const Value& entries = attributes[core::SaveKeys::EXTRA_FILES];
        doc.extras.emplace();
        if (!entries.is_null() && !entries.is_array())
            throw ErpServerError(r::fill("The extra files of %s are not a list", {file_key}));
        for (const auto& entry : entries.is_array() ? entries : Value::array()) {
            const Value& name = field(entry, "doc_name");
            const Value& file = field(entry, "file_path");
            if (name.is_null() || !file.is_string())
                throw ErpServerError(r::fill("An extra file of %s has no doc_name or file_path", {file_key}));
            doc.extras->push_back(SavePlanDocument::Extra{name, revision_of(entry, "doc_rev"), base_name(file.get<std::string>()),
                                                          read_file(file.get<std::string>())});
        }
    }
    return doc;
}

FakeBackend::SavePlan FakeBackend::plan_save(const Value& structure) {
    if (!structure.is_null() && !structure.is_object()) throw ErpServerError("The save structure is not a mapping");
    SavePlan plan;
    const Value& documents = part(structure, "documents", Value::value_t::object);
    const Value& products = part(structure, "products", Value::value_t::object);
    const Value& product_document = part(structure, "product_document", Value::value_t::object);
    const Value& same_product = part(structure, "same_product", Value::value_t::object);
    const Value& relations = part(structure, "relations", Value::value_t::object);
    const Value& references = part(structure, "references", Value::value_t::object);
    const Value& keep_bom = part(structure, "keep_bom", Value::value_t::array);
    plan.products = &products;
    plan.relations = &relations;
    std::unordered_set<std::string> document_keys;
    for (const auto& [key, attributes] : documents.items()) document_keys.insert(key);
    for (const auto& [key, attributes] : products.items()) plan.product_attributes.emplace(key, &attributes);

    auto product_key = [&](const Value& key, const char* where) -> std::string {
        if (!key.is_string() || !plan.product_attributes.count(key.get<std::string>()))
            throw ErpServerError(r::fill("The save structure's %s names %s, which is no product of it",
                                         {where, r::value(key)}));
        return key.get<std::string>();
    };

    for (const auto& [key, attributes] : products.items()) {
        if (!attributes.is_object() || field(attributes, core::Field::PRODUCT_CODE).is_null())
            throw ErpServerError(r::fill("The product %s of the save structure has no %s", {key, core::Field::PRODUCT_CODE}));
    }
    for (const auto& [key, same] : same_product.items()) {
        product_key(Value(key), "same_product");
        plan.canonical[key] = product_key(same, "same_product");
    }
    for (const auto& [key, pair] : references.items()) {
        product_key(Value(key), "references");
        std::optional<ErpRef> product, document;
        if (pair.is_array() && pair.size() == 2) {
            product = optional_ref(pair[0]);
            document = optional_ref(pair[1]);
        } else if (!pair.is_null()) {
            throw ErpServerError(r::fill("The reference of %s is not a pair of references", {key}));
        }
        if (product) _get(*product, core::Kind::PRODUCT);
        if (document) _get(*document, core::Kind::DOCUMENT);
        plan.references[plan.canonical_of(key)] = {product, document};  // the later entry wins
    }
    for (const auto& key : keep_bom) plan.kept_boms.insert(plan.canonical_of(product_key(key, "keep_bom")));
    for (const auto& [key, unused] : plan.references) plan.kept_boms.insert(key);

    // The documents of the products not to update are not written, unless a written product
    // brings them too.
    std::unordered_set<std::string> written, of_references;
    for (const auto& [key, file_key] : product_document.items()) {
        product_key(Value(key), "product_document");
        if (!file_key.is_string() || !document_keys.count(file_key.get<std::string>()))
            throw ErpServerError(r::fill("The save structure's product_document names %s, which is no document of it",
                                         {r::value(file_key)}));
        plan.product_document[key] = file_key.get<std::string>();
    }
    auto document_of = [&](const std::string& key) -> std::optional<std::string> {
        if (const std::string* file_key = plan.document_of(key)) return *file_key;
        return std::nullopt;
    };
    for (const auto& [key, unused] : products.items()) {
        const std::string& canonical = plan.canonical_of(key);
        if (plan.references.count(canonical)) {
            if (auto doc = document_of(key)) of_references.insert(*doc);
            continue;
        }
        if (auto doc = document_of(key)) written.insert(*doc);
        if (auto doc = document_of(canonical)) written.insert(*doc);
    }

    // Every document to write: attributes, the files it brings, and whether the store may
    // take it.
    for (const auto& [file_key, attributes] : documents.items()) {
        if (of_references.count(file_key) && !written.count(file_key)) continue;
        plan.documents.push_back(plan_document(file_key, attributes));
    }

    // Bills of materials: every key they name is a product of the structure, and every child
    // has a product to stand in the bill.
    for (const auto& [parent, rows] : relations.items()) {
        product_key(Value(parent), "relations");
        if (!rows.is_array()) throw ErpServerError(r::fill("The bill of materials of %s is not a list", {parent}));
        if (plan.kept_boms.count(plan.canonical_of(parent))) continue;
        for (const auto& row : rows) {
            if (!row.is_array() || row.empty())
                throw ErpServerError(r::fill("A row of the bill of materials of %s is not a pair", {parent}));
            const std::string child = plan.canonical_of(product_key(row[0], "relations"));
            auto reference = plan.references.find(child);
            if (reference != plan.references.end() && !reference->second.first)
                throw ErpServerError(r::fill("%s is not to be updated and has no product in the ERP", {child}));
        }
    }
    return plan;
}

// The document one entry of the plan writes: found by its code and revision (a new one, checked
// out to the saving user, when the store has none), its attributes laid over it, its file's
// content and name taken, and its extra files kept as its children: an extra file of the same
// code and revision as one saved with it before takes that one's place, the others are made,
// and those it no longer brings are removed.
ErpRef FakeBackend::write_document(const SavePlanDocument& doc) {
    const auto found = _find(documents_, core::Kind::DOCUMENT, core::Field::DOCUMENT_CODE, core::Field::DOCUMENT_REVISION,
                             doc.code, doc.revision);
    ErpRef made = found.empty() ? add_document(detail::text(doc.code), doc.revision, "", {}, DRAFT, _user)
                                : found.front();
    const std::int64_t key = made.key().get<std::int64_t>();
    Value& record = documents_.at(key);
    if (found.empty()) {
        // add_document keeps a text code; the structure's own value stands.
        lay_over_document(key, record, Value::object({{core::Field::DOCUMENT_CODE, doc.code}}));
    }
    Value attributes = *doc.attributes;
    attributes.erase(core::Field::DOCUMENT_CODE);
    attributes.erase(core::Field::DOCUMENT_REVISION);
    lay_over_document(key, record, attributes);
    if (doc.content) {
        record["content"] = Value::binary(std::vector<std::uint8_t>(doc.content->begin(), doc.content->end()));
        record[core::Field::DOCUMENT_FILE_NAME] = doc.file_name;
    }
    if (doc.extras) {
        std::vector<std::int64_t> previous;
        for (const auto& child : field(record, "children")) {
            std::int64_t child_key = 0;
            const Value* child_record = detail::as_key(child, child_key) ? document_record(child_key) : nullptr;
            if (child_record && field(*child_record, "extra_of") == Value(key)) previous.push_back(child_key);
        }
        std::unordered_set<std::int64_t> kept;
        for (auto& extra : *doc.extras) {
            std::int64_t reuse = 0;
            for (std::int64_t candidate : previous) {
                const Value& c = documents_.at(candidate);
                if (!kept.count(candidate) && field(c, core::Field::DOCUMENT_CODE) == extra.code &&
                    field(c, core::Field::DOCUMENT_REVISION) == extra.revision) {
                    reuse = candidate;
                    break;
                }
            }
            const Value content = Value::binary(std::vector<std::uint8_t>(extra.content.begin(), extra.content.end()));
            if (reuse) {
                Value& c = documents_.at(reuse);
                c[core::Field::DOCUMENT_FILE_NAME] = extra.file_name;
                c["content"] = content;
                kept.insert(reuse);
                continue;
            }
            ErpRef added = add_document(detail::text(extra.code), extra.revision, extra.file_name, extra.content,
                                        DRAFT, _user);
            const std::int64_t added_key = added.key().get<std::int64_t>();
            documents_.at(added_key)["extra_of"] = key;
            kept.insert(added_key);
            documents_.at(key)["children"].push_back(added_key);
        }
        Value children = Value::array();
        for (const auto& child : documents_.at(key)["children"]) {
            std::int64_t child_key = 0;
            const bool stale = detail::as_key(child, child_key) && !kept.count(child_key) &&
                               std::find(previous.begin(), previous.end(), child_key) != previous.end();
            if (stale)
                remove_document(child_key);
            else
                children.push_back(child);
        }
        documents_.at(key)["children"] = std::move(children);
    }
    return made;
}

// The document one map of document attributes writes, checked and read first as a save does.
ErpRef FakeBackend::_save_document(const Value& attributes) { return write_document(plan_document("", attributes)); }

// The product one set of product attributes writes: the oldest of its code and revision with
// the attributes laid over it, whatever its state, else a new one made from them.
ErpRef FakeBackend::_save_product(const Value& attributes) {
    const auto found = _find(products_, core::Kind::PRODUCT, core::Field::PRODUCT_CODE, core::Field::PRODUCT_REVISION,
                             field(attributes, core::Field::PRODUCT_CODE), revision_of(attributes, core::Field::PRODUCT_REVISION));
    if (found.empty()) return create_product(attributes);
    const std::int64_t product_key = found.front().key().get<std::int64_t>();
    lay_over_product(product_key, products_.at(product_key), attributes);
    return found.front();
}

core::SaveResult FakeBackend::save(const Value& structure, core::Progress* progress) {
    core::Progress silent;
    core::Progress& sink = progress ? *progress : silent;
    SavePlan plan = plan_save(structure);  // refuses before anything is written
    const Value& products = *plan.products;
    sink.start(static_cast<int>(plan.documents.size() + products.size()));
    core::SaveResult result;

    // Documents.
    std::vector<std::pair<std::string, ErpRef>> saved_documents;
    std::unordered_map<std::string, ErpRef> document_refs;
    for (auto& doc : plan.documents) {
        const ErpRef made = write_document(doc);
        document_refs.insert_or_assign(doc.file_key, made);
        saved_documents.emplace_back(doc.file_key, made);
        sink.advance(doc.file_key);
    }

    // Products.
    std::unordered_map<std::string, ErpRef> product_refs;  // canonical key -> product
    std::unordered_set<std::int64_t> carried;
    for (const auto& [key, unused] : products.items()) {
        const std::string& canonical = plan.canonical_of(key);
        auto reference = plan.references.find(canonical);
        if (reference != plan.references.end()) {
            const auto& [product, document] = reference->second;
            if (document) carried.insert(document->key().get<std::int64_t>());
            result.saved.insert_or_assign(key, core::SavedNode{document, product, core::SaveAction::JUMP});
            sink.advance(key);
            continue;
        }
        auto known = product_refs.find(canonical);
        if (known == product_refs.end()) {
            const ErpRef product = _save_product(plan.attributes_of(canonical));
            known = product_refs.emplace(canonical, product).first;
        }
        const ErpRef& product = known->second;
        std::optional<ErpRef> document;
        if (const std::string* file_key = plan.document_of(canonical)) {
            auto doc = document_refs.find(*file_key);
            if (doc != document_refs.end()) document = doc->second;
        }
        if (document) {
            documents_.at(document->key().get<std::int64_t>())["product"] = product.key();
            carried.insert(document->key().get<std::int64_t>());
        }
        result.saved.insert_or_assign(key, core::SavedNode{document, product, core::SaveAction::UPLOAD});
        sink.advance(key);
    }

    // Documents no product brought.
    for (const auto& [file_key, document] : saved_documents) {
        if (carried.count(document.key().get<std::int64_t>())) continue;
        carried.insert(document.key().get<std::int64_t>());
        result.saved.insert_or_assign(file_key, core::SavedNode{document, std::nullopt, core::SaveAction::UPLOAD});
    }

    // Bills of materials, but those kept as the store has them.
    for (const auto& [parent, rows] : plan.relations->items()) {
        const std::string& canonical = plan.canonical_of(parent);
        if (plan.kept_boms.count(canonical)) continue;
        std::vector<std::pair<std::int64_t, Value>> lines;
        for (const auto& row : rows) {
            const core::SavedNode* child = result.saved.find(plan.canonical_of(row[0].get<std::string>()));
            const Value& attributes = row.size() > 1 ? row[1] : Value();
            const Value& quantity = field(attributes, core::Field::PRODUCT_QTY);
            lines.emplace_back(child->product->key().get<std::int64_t>(), quantity.is_null() ? Value(1) : quantity);
        }
        set_bom(result.saved.find(canonical)->product->key().get<std::int64_t>(), std::move(lines));
    }
    return result;
}

}  // namespace vuvidevur::backends::fake
