// The structure: the save structure an ERP backend's save reads, the layout rule, the joining
// of products that share a code and a revision, and the save form's choices.
#include <algorithm>
#include <unordered_set>

#include "common/pycompat.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/model_object/fast_object.h"
#include "kestro_plm_core/model_object/path_rules.h"
#include "kestro_plm_core/model_object/structure.h"

namespace kestro_plm_core::model_object {

namespace pyc = common::pycompat;
using cad::GLOBAL_CONFIGURATION;

namespace {

// An absent reference becomes null, and getFlatSaveStructure relies on that null to find products
// the ERP does not know.
Value refValue(const std::optional<vuvidevur::core::ErpRef>& ref) { return ref ? ref->to_value() : Value(); }

// Null and the empty string count as blank. A numeric 0 does not, so a revision of 0 passes
// through as it is.
bool blankRevision(const Value& value) {
    return value.is_null() || (value.is_string() && value.get<std::string>().empty());
}

}  // namespace

// Blanks the product codes of a layout on a copy and leaves the caller's values alone. Values that
// are empty or no object come back unchanged, so the caller's test for empty values still drops
// such a product. With its code blank, a layout is never joined to another product by
// sameProducts.
Value Structure::layoutProductProps(const FileModelObject& node, const Value& productValues) {
    if (node.isLayout() && productValues.is_object() && !productValues.empty()) {
        Value copy = productValues;
        const auto tpl = GLOBAL_CONFIGURATION()._configT();
        // Assignment through the index creates the field when it is missing, so a layout's values
        // carry a blank code even where none was read.
        copy[tpl->odoo_product_code()] = "";
        // The PLM module's own code field, where the product values carry it beside theirs.
        const std::string plmField = tpl->erp_own_field("product", "product_code");
        // Tested first because indexing would add the field to values that never had it.
        if (copy.contains(plmField)) copy[plmField] = "";
        return copy;
    }
    return productValues;
}

// Maps each product key to the first key met with the same stripped code and the same revision.
// For example, F1@@A with code "P1" and revision 0, then F2@@B with code " P1 " and no revision,
// both give the identity "P1", line break, "0", so F2@@B maps to F1@@A and F1@@A maps to itself.
// Input that is no object gives an empty object.
Value Structure::sameProducts(const Value& products) {
    const auto tpl = GLOBAL_CONFIGURATION()._configT();
    const std::string codeField = tpl->odoo_product_code();
    const std::string revisionField = tpl->odoo_product_revision();
    std::unordered_map<std::string, std::string> byIdentity;
    Value answer = Value::object();
    if (!products.is_object()) return answer;
    for (auto it = products.begin(); it != products.end(); ++it) {
        const Value& values = it.value();
        const Value code = values.is_object() ? values.value(codeField, Value()) : Value();
        const std::string codeText = pyc::truthy(code) ? path_rules::strip(path_rules::textOf(code)) : "";
        // A product without a code, or with the placeholder "-", stands for itself. Without this
        // branch, products lacking a code would share one identity and be joined together.
        if (codeText.empty() || codeText == "-") {
            fast_object::appendNew(answer, it.key(), it.key());
            continue;
        }
        // Safe to read as an object here: values of another kind gave an empty code and left the
        // loop above.
        const Value revision = values.value(revisionField, Value());
        // Null, empty and numeric 0 revisions fall together under "0".
        const std::string revisionText = pyc::truthy(revision) ? path_rules::textOf(revision) : "0";
        const std::string identity = codeText + '\n' + revisionText;
        // emplace keeps an entry that exists, so found points at the first key of this identity
        // whether or not the insertion happened.
        auto [found, inserted] = byIdentity.emplace(identity, it.key());
        fast_object::appendNew(answer, it.key(), found->second);
    }
    return answer;
}

// Collects the products not to update, with their pair of ERP references, and those whose bill is
// to be kept. The reference test comes first, so a product that meets both conditions lands in
// references alone. A null or empty skipped set leaves nothing out.
std::pair<Value, Value> Structure::saveChoices(const NodeSet* skipped) const {
    Value references = Value::object();
    Value keepBom = Value::array();
    std::unordered_set<std::string> seen;
    const bool skipping = skipped && !skipped->empty();
    for (RelationModelObject* relation : allRelations()) {
        const std::string key = productKey(*relation);
        FileModelObject* node = relation->innerFileNode();
        if (seen.count(key) || (skipping && skipped->count(node))) continue;
        if (node->isReference(relation->configuration())) {
            const ErpRefPair refs = node->erpRefs(relation->configuration());
            fast_object::appendNew(references, key,
                                   Value::array({refValue(refs.first),
                                                 refValue(refs.second)}));
            // A key is marked once it has an answer, so it cannot be added twice. A key that met
            // neither condition is tested again at its next occurrence.
            seen.insert(key);
        } else if (node->keepsBom(relation->configuration())) {
            keepBom.push_back(key);
            seen.insert(key);
        }
    }
    return {std::move(references), std::move(keepBom)};
}

// Sets a file's _staysInPlace flag when all its occurrences are references, whatever their
// configuration. A file used as A (a reference) and as B (not one) ends at count 2 and false, so
// the flag is cleared.
void Structure::refreshReferences() {
    std::vector<FileModelObject*> order;
    std::unordered_map<FileModelObject*, std::pair<int, bool>> answers;  // count, all true
    for (RelationModelObject* relation : allRelations()) {
        FileModelObject* node = relation->innerFileNode();
        auto [entry, inserted] = answers.emplace(node, std::make_pair(0, true));
        if (inserted) order.push_back(node);
        entry->second.first += 1;
        // Once an occurrence has answered false, the short circuit spares the file further
        // isReference calls.
        entry->second.second = entry->second.second && node->isReference(relation->configuration());
    }
    for (FileModelObject* node : order) {
        const auto& [count, allTrue] = answers[node];
        node->_staysInPlace = count > 0 && allTrue;
    }
}

// Walks the occurrences once to gather products and documents, then adds bills, links and choices,
// passing the same skipped set to each so that the parts agree on which files are left out. Throws
// without a root, and, with checkChoices on, when a product not to update has no first ERP
// reference.
Value Structure::getFlatSaveStructure(bool checkChoices) {
    if (!_root_relation) throw std::logic_error("The structure has no root");
    const auto holders = holderFiles();
    const NodeSet skipped = skippedFiles();
    const auto tpl = GLOBAL_CONFIGURATION()._configT();
    const std::string revisionField = tpl->odoo_document_revision();

    Value products = Value::object();
    Value documents = Value::object();
    Value productDocument = Value::object();
    Value productConfiguration = Value::object();
    std::unordered_set<std::string> productKeys, productDocumentKeys, documentKeys;
    std::vector<std::pair<std::string, std::string>> notedHolders;
    std::set<std::string> layouts;

    for (RelationModelObject* relation : allRelations()) {
        const std::string key = productKey(*relation);
        // A product already recorded is not read again. One that gave neither product nor document
        // values is in neither set, so its later occurrences come through here too.
        if (productKeys.count(key) || productDocumentKeys.count(key)) continue;
        FileModelObject* node = relation->innerFileNode();
        if (skipped.count(node)) continue;
        auto [documentValues, productValues] = node->getOdooProps(relation->configuration(), true);
        productValues = layoutProductProps(*node, productValues);
        if (!productValues.empty()) {
            fast_object::appendNew(products, key, std::move(productValues));
            fast_object::appendNew(productConfiguration, key, cadConfigurationName(relation->configuration()));
            productKeys.insert(key);
        }
        if (!documentValues.empty()) {
            auto revision = documentValues.find(revisionField);
            // A missing, null or empty revision is sent as 0.
            if (revision == documentValues.end() || blankRevision(*revision))
                documentValues[revisionField] = 0;
            const std::string fileKey = node->unique_id();
            // Documents are kept per file, products per file and configuration. File F used as A
            // and B gives one entry in documents, but both F@@A and F@@B point to F in
            // product_document.
            if (documentKeys.insert(fileKey).second) fast_object::appendNew(documents, fileKey, std::move(documentValues));
            fast_object::appendNew(productDocument, key, fileKey);
            productDocumentKeys.insert(key);
            if (node->isLayout()) layouts.insert(fileKey);
        } else if (node->isLocal() && !node->isAbstract()) {
            // The holder is just noted here, since whether its file sends a document is known for
            // certain once the walk is over.
            auto holder = holders.find(relation);
            if (holder != holders.end()) notedHolders.emplace_back(key, holder->second);
        }
    }
    Value localDocument = Value::object();
    std::unordered_set<std::string> localKeys;
    for (const auto& [key, holder] : notedHolders) {
        // The holder is tested before the key is claimed, so a holder that sends no document does
        // not block a later one for the same product.
        if (documentKeys.count(holder) && localKeys.insert(key).second) fast_object::appendNew(localDocument, key, holder);
    }
    auto [links, relations] = getFlatStructure(&skipped);
    auto [references, keepBom] = saveChoices(&skipped);

    std::vector<std::string> missing;
    for (auto it = references.begin(); it != references.end(); ++it) {
        if (it.value()[0].is_null()) missing.push_back(it.key());
    }
    // With checkChoices off, the structure is returned with the null references still in it.
    // Sorting keeps the message the same whatever order the walk took.
    if (!missing.empty() && checkChoices) {
        std::sort(missing.begin(), missing.end());
        std::string joined;
        for (const auto& key : missing) joined += (joined.empty() ? "" : ", ") + key;
        throw std::invalid_argument("Not to update, but not found in the ERP: " + joined);
    }
    Value layoutList = Value::array();
    for (const auto& key : layouts) layoutList.push_back(key);

    Value structure = Value::object();
    structure["products"] = std::move(products);
    structure["documents"] = std::move(documents);
    structure["product_document"] = std::move(productDocument);
    structure["local_document"] = std::move(localDocument);
    structure["product_configuration"] = std::move(productConfiguration);
    // Must follow the assignment of "products": the local variable was moved from, so the values
    // are read back from the structure.
    structure["same_product"] = sameProducts(structure["products"]);
    structure["links_doc_doc"] = std::move(links);
    structure["relations"] = std::move(relations);
    structure["unique_id"] = productKey(*_root_relation);
    structure["root_document"] = _root_relation->innerFileNode()->unique_id();
    structure["layout_documents"] = std::move(layoutList);
    structure["references"] = std::move(references);
    structure["keep_bom"] = std::move(keepBom);
    structure["to_delete_folder"] = "";
    return structure;
}

}  // namespace kestro_plm_core::model_object
