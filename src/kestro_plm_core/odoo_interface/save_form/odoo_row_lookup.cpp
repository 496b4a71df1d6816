#include "kestro_plm_core/odoo_interface/save_form/odoo_row_lookup.h"

#include <QString>
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/model_object/erp_connector.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/relation_model_object.h"
#include "kestrova/filesystem/traced_error.h"
#include "vuvidevur/core/contract.h"
#include "vuvidevur/core/errors.h"

namespace kestro_plm_core::odoo_interface {

using common::Value;
using model_object::FileModelObject;
using model_object::RelationModelObject;

namespace {

bool isLeaf(const Value& item) { return item.is_array() && item.size() == 3; }

bool holds(const Value& value) {
    if (value.is_null() || value.is_boolean()) return false;
    if (value.is_string()) return !QString::fromStdString(value.get<std::string>()).trimmed().isEmpty();
    return true;
}

// An ERP row of a product, with what the choice among revisions reads.
struct ProductCandidate {
    const Value* row;
    std::size_t order;
};

// Revision ordering: numbers by value, else texts; a missing revision comes last.
int compareRevisions(const Value& a, const Value& b) {
    const bool ha = holds(a), hb = holds(b);
    if (ha != hb) return ha ? 1 : -1;
    if (!ha) return 0;
    if (a.is_number() && b.is_number()) {
        const double x = a.get<double>(), y = b.get<double>();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const std::string x = OdooRowLookup::valueText(a), y = OdooRowLookup::valueText(b);
    bool okX = false, okY = false;
    const double nx = QString::fromStdString(x).toDouble(&okX), ny = QString::fromStdString(y).toDouble(&okY);
    if (okX && okY) return nx < ny ? -1 : (nx > ny ? 1 : 0);
    return x < y ? -1 : (x > y ? 1 : 0);
}

Value fieldOf(const Value& row, const std::string& field) {
    auto it = row.find(field);
    return it == row.end() ? Value() : *it;
}

// Whether the ERP row is the node's product: code and revision agree wherever both hold one.
bool sameIdentity(const Value& row, FileModelObject& node, const std::string& configuration,
                  const std::vector<std::string>& identityFields) {
    for (const std::string& field : identityFields) {
        const Value theirs = fieldOf(row, field);
        const Value mine = node.getComponentProp(field, configuration, true);
        if (holds(theirs) && holds(mine) && OdooRowLookup::valueText(theirs) != OdooRowLookup::valueText(mine))
            return false;
    }
    return true;
}

// A grouping key's text: the same for keys that are the same, different for keys that differ.
// Texts are written with their length before them, lists item by item, anything else as its
// JSON; cheaper than the JSON of the key, which escapes every text.
void appendKeyText(std::string& out, std::string_view text) {
    out += 's';
    out += std::to_string(text.size());
    out += ':';
    out += text;
}

void appendKeyText(std::string& out, const Value& value) {
    if (value.is_string()) {
        appendKeyText(out, std::string_view(value.get_ref<const std::string&>()));
    } else if (value.is_array()) {
        out += '[';
        for (const Value& item : value) appendKeyText(out, item);
        out += ']';
    } else {
        const std::string json = value.dump();
        out += 'j';
        out += std::to_string(json.size());
        out += ':';
        out += json;
    }
}

std::string keyText(const Value& key) {
    std::string out;
    appendKeyText(out, key);
    return out;
}

// Whether the ERP row is of an active record (a row read without the field is).
bool isActive(const Value& row) {
    const Value active = fieldOf(row, "active");
    return active.is_null() || common::pycompat::truthy(active);
}

// Whether an id is a later record's than `than` (0 or none for no record).
bool newer(const Value& id, const Value& than) {
    if (!id.is_number_integer()) return false;
    return !than.is_number_integer() || id.get<long long>() > than.get<long long>();
}

// A domain that reaches archived records too: naming "active" lifts the server's filter.
Value withArchived(const Value& domain) {
    Value out = Value::array({Value::array({"active", "in", Value::array({true, false})})});
    for (const Value& term : domain) out.push_back(term);
    return out;
}

// Whether two ERP rows are one product as far as the save can tell: the same code and revision.
bool sameProduct(const Value& a, const Value& b, const std::vector<std::string>& identityFields) {
    for (const std::string& field : identityFields)
        if (!field.empty() && OdooRowLookup::valueText(fieldOf(a, field)) != OdooRowLookup::valueText(fieldOf(b, field)))
            return false;
    return true;
}

// Whether the ERP row is of an obsolete revision.
bool isObsolete(const Value& row) { return fieldOf(row, PRODUCT_STATE_FIELD) == OBSOLETE_STATE; }

// The rows in the order a product is chosen: not obsolete, latest revision, server order.
std::vector<ProductCandidate> ranked(std::vector<ProductCandidate> candidates, const std::string& revisionField) {
    std::stable_sort(candidates.begin(), candidates.end(), [&](const auto& a, const auto& b) {
        const bool obsoleteA = isObsolete(*a.row);
        const bool obsoleteB = isObsolete(*b.row);
        if (obsoleteA != obsoleteB) return !obsoleteA;
        return compareRevisions(fieldOf(*a.row, revisionField), fieldOf(*b.row, revisionField)) > 0;
    });
    return candidates;
}

// The rows of an answer as candidates, in the server's order.
std::vector<ProductCandidate> candidatesOf(const Value& rows) {
    std::vector<ProductCandidate> candidates;
    std::size_t order = 0;
    if (rows.is_array())
        for (const auto& row : rows) candidates.push_back({&row, order++});
    return candidates;
}

// The text of the key [[field, "=", value text], ...] of an ERP row, over the search fields: the
// text a relation's key has when the row is its product's.
std::string rowKeyText(const Value& row, const std::vector<std::string>& searchFields) {
    std::string text = "[";
    for (const auto& field : searchFields) {
        text += '[';
        appendKeyText(text, std::string_view(field));
        appendKeyText(text, std::string_view("="));
        appendKeyText(text, std::string_view(OdooRowLookup::valueText(fieldOf(row, field))));
        text += ']';
    }
    text += ']';
    return text;
}

// The rows of a merged answer by the text of their key, each key's in the server's order.
std::unordered_map<std::string, std::vector<ProductCandidate>> rowsByKey(const Value& rows,
                                                                         const std::vector<std::string>& searchFields) {
    std::unordered_map<std::string, std::vector<ProductCandidate>> found;
    std::size_t order = 0;
    if (rows.is_array())
        for (const auto& row : rows) found[rowKeyText(row, searchFields)].push_back({&row, order++});
    return found;
}

void cannotCache(FileModelObject* node, const std::exception& error) {
    LK_WARNING("Cannot cache the Odoo properties of " + common::pycompat::repr(node->repr()) + ": " +
               kestrova::filesystem::exceptionRepr(error));
}

// The bills of one answer by what they belong to: the first active bill of each product, and
// the first template-wide one of each template; the newest bill of each, whatever its state.
struct BillsFound {
    std::unordered_map<std::string, const Value*> ofProduct, ofTemplate;
    std::unordered_map<std::string, Value> newestOfProduct, newestOfTemplate;

    explicit BillsFound(const Value& bills) {
        if (!bills.is_array()) return;
        for (const auto& bill : bills) {
            const Value billProduct = OdooRowLookup::first_id(fieldOf(bill, "product_id"));
            const Value billTemplate = OdooRowLookup::first_id(fieldOf(bill, "product_tmpl_id"));
            const bool ofItsProduct = common::pycompat::truthy(billProduct);
            const std::string owner = OdooRowLookup::valueText(ofItsProduct ? billProduct : billTemplate);
            Value& newest = ofItsProduct ? newestOfProduct[owner] : newestOfTemplate[owner];
            const Value id = fieldOf(bill, "id");
            if (newer(id, newest)) newest = id;
            if (!isActive(bill)) continue;
            (ofItsProduct ? ofProduct : ofTemplate).emplace(owner, &bill);
        }
    }
    // The newest bill of the product, or of the template, whatever its state; none when it has none.
    static Value newestOf(const std::unordered_map<std::string, Value>& newest, const std::string& owner) {
        auto it = newest.find(owner);
        return it == newest.end() ? Value() : it->second;
    }
    // The product's own bill, else its template's (a bill of a variant is that variant's only);
    // none when neither has an active one.
    const Value* billOf(const Value& product, const Value& tmpl) const {
        if (auto own = ofProduct.find(OdooRowLookup::valueText(product)); own != ofProduct.end()) return own->second;
        if (!common::pycompat::truthy(tmpl)) return nullptr;
        auto shared = ofTemplate.find(OdooRowLookup::valueText(tmpl));
        return shared == ofTemplate.end() ? nullptr : shared->second;
    }
};

// The lines of one bill as the children of its assembly take them: by product, each product's
// in the server's order, else a line without a product by its template; a line given to a child
// is not given again.
class BillLines {
public:
    explicit BillLines(const std::vector<const Value*>& lines) : lines_(lines) {
        for (const Value* line : lines) {
            const Value lineProduct = OdooRowLookup::first_id(fieldOf(*line, "product_id"));
            if (common::pycompat::truthy(lineProduct))
                byProduct_[OdooRowLookup::valueText(lineProduct)].push_back(line);
            else
                byTemplate_.push_back(line);
        }
    }

    // The line a child of that product and template takes; none when every line of it is taken.
    const Value* take(const Value& product, const Value& tmpl) {
        const Value* chosen = nextOfProduct(OdooRowLookup::valueText(product));
        if (!chosen && common::pycompat::truthy(tmpl)) chosen = firstOfTemplate(tmpl);
        if (chosen) taken_.insert(chosen);
        return chosen;
    }

    // Adds the lines no child took (a part since removed from the assembly), in the server's order.
    void appendUntaken(std::vector<Value>& out) const {
        for (const Value* line : lines_)
            if (!taken_.count(line)) out.push_back(*line);
    }

private:
    const Value* nextOfProduct(const std::string& productKey) {
        auto lines = byProduct_.find(productKey);
        if (lines == byProduct_.end()) return nullptr;
        std::size_t& next = next_[productKey];
        return next < lines->second.size() ? lines->second[next++] : nullptr;
    }
    const Value* firstOfTemplate(const Value& tmpl) const {
        for (const Value* line : byTemplate_)
            if (!taken_.count(line) && OdooRowLookup::first_id(fieldOf(*line, "product_tmpl_id")) == tmpl) return line;
        return nullptr;
    }

    const std::vector<const Value*>& lines_;
    std::unordered_map<std::string, std::vector<const Value*>> byProduct_;
    std::vector<const Value*> byTemplate_;
    std::unordered_map<std::string, std::size_t> next_;
    std::set<const Value*> taken_;
};

// Everything the lookup may change on its relations and their children, kept to be put back
// should it fail half-way.
class IdsBefore {
public:
    explicit IdsBefore(const std::vector<RelationModelObject*>& relations) {
        std::size_t count = relations.size();
        for (RelationModelObject* relation : relations) count += relation->children().size();
        kept_.reserve(count);
        for (RelationModelObject* relation : relations) {
            FileModelObject* node = relation->innerFileNode();
            kept_.push_back({node, relation->configuration(), node->odooProductId(relation->configuration()),
                             node->odooTemplateId(relation->configuration()), relation, relation->_odoo_bom_ID,
                             relation->_odoo_bom_line_ID, relation->_odoo_bom_line_qty,
                             relation->_odoo_bom_unmatched_lines});
            for (const auto& child : relation->children())
                kept_.push_back({nullptr, "", Value(), Value(), child.get(), child->_odoo_bom_ID,
                                 child->_odoo_bom_line_ID, child->_odoo_bom_line_qty,
                                 child->_odoo_bom_unmatched_lines});
        }
    }

    void putBack() const {
        for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
            if (it->node) it->node->setOdooIds(it->product, it->tmpl, it->configuration);
            it->relation->_odoo_bom_ID = it->bom;
            it->relation->_odoo_bom_line_ID = it->line;
            it->relation->_odoo_bom_line_qty = it->qty;
            it->relation->_odoo_bom_unmatched_lines = it->unmatched;
        }
    }

private:
    struct Kept {
        FileModelObject* node;  // none for a child's line, whose node is not cleared
        std::string configuration;
        Value product, tmpl;
        RelationModelObject* relation;
        Value bom, line, qty;
        std::vector<Value> unmatched;
    };
    std::vector<Kept> kept_;
};

}  // namespace

OdooRowLookup::OdooRowLookup(std::shared_ptr<model_object::ErpConnector> connector) : connector_(std::move(connector)) {}

std::string OdooRowLookup::valueText(const Value& value) {
    if (value.is_string()) return value.get<std::string>();
    return common::pycompat::str(value);
}

Value OdooRowLookup::first_id(const Value& value) {
    if (value.is_array() && !value.empty()) return value[0];
    return value;
}

Value OdooRowLookup::namedCall(const std::string& name, const Value& args) {
    if (!connector_) throw model_object::ConnectorError("The save form has no ERP connection");
    auto backend = connector_->backend();
    if (!backend) throw model_object::ConnectorError("The save form has no ERP connection");
    return backend->call(name, args);
}

Value OdooRowLookup::odooLookupDomain(FileModelObject& innerFileNode, const std::string& configuration) {
    const auto fields = cad::GLOBAL_CONFIGURATION()._configT()->product_search_fields();
    Value domain = innerFileNode.getComponentPropsDomain(fields, configuration);
    if (!domain.is_array() || domain.empty()) return Value::array();
    for (const auto& item : domain) {
        if (!isLeaf(item)) continue;
        const Value& value = item[2];
        if (value.is_null() || (!common::pycompat::truthy(value) && !value.is_number())) return Value::array();
        if (QString::fromStdString(valueText(value)).trimmed().isEmpty()) return Value::array();
    }
    return domain;
}

Value OdooRowLookup::odooLookupKey(const Value& src_domain) {
    Value key = Value::array();
    if (!src_domain.is_array()) return Value();
    for (const auto& item : src_domain) {
        if (!isLeaf(item)) return Value();
        key.push_back(Value::array({valueText(item[0]), valueText(item[1]), valueText(item[2])}));
    }
    return key.empty() ? Value() : key;
}

Value OdooRowLookup::odooBatchDomain(const std::vector<Value>& keys) {
    Value domain = Value::array();
    if (keys.empty()) return domain;
    if (keys.size() == 1) {
        for (const auto& leaf : keys[0]) domain.push_back(leaf);
        return domain;
    }
    std::vector<std::string> fields;
    for (const auto& leaf : keys[0]) fields.push_back(leaf[0].get<std::string>());
    bool sameShape = fields.size() == 1;
    for (const auto& key : keys) {
        if (!sameShape) break;
        if (key.size() != fields.size()) sameShape = false;
        for (std::size_t i = 0; sameShape && i < key.size(); ++i)
            if (key[i][0] != fields[i] || key[i][1] != "=") sameShape = false;
    }
    if (sameShape) {
        Value values = Value::array();
        for (const auto& key : keys) values.push_back(key[0][2]);
        domain.push_back(Value::array({fields[0], "in", values}));
        return domain;
    }
    for (std::size_t i = 1; i < keys.size(); ++i) domain.push_back("|");
    for (const auto& key : keys) {
        for (std::size_t i = 1; i < key.size(); ++i) domain.push_back("&");
        for (const auto& leaf : key) domain.push_back(leaf);
    }
    return domain;
}

Value OdooRowLookup::lookupFields() {
    const auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
    Value fields = Value::array();
    auto addField = [&](const std::string& field) {
        if (field.empty()) return;
        for (const auto& known : fields)
            if (known == field) return;
        fields.push_back(field);
    };
    for (const auto& field : tpl->product_search_fields()) addField(field);
    addField("product_tmpl_id");
    addField(tpl->odoo_product_code());
    addField(tpl->odoo_product_revision());
    addField(PRODUCT_STATE_FIELD);
    addField("active");
    addField("display_name");
    return fields;
}

void OdooRowLookup::checkServerFields(vuvidevur::core::ErpBackend& backend) {
    try {
        backend.call("checkPlmFields", Value::array({lookupFields()}));
    } catch (const vuvidevur::core::ErpNotSupported&) {
        // A backend without the check has its own fields.
    }
}

// One call of fillFromOdoo: the rows it was given, how it groups them, what it found to
// cache, and its steps in the order they run.
class OdooRowLookup::FillRun {
public:
    FillRun(OdooRowLookup& lookup, const std::vector<RelationModelObject*>& relations)
        : lookup_(lookup), relations_(relations) {
        const auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
        product_fields_ = tpl->product_search_fields();
        identityFields_ = {tpl->odoo_product_code(), tpl->odoo_product_revision()};
        revisionField_ = tpl->odoo_product_revision();
    }

    // Clears every row, then groups those that can be looked up: by key, or one by one.
    void clearAndGroup() {
        for (RelationModelObject* relation : relations_) {
            clearRow(*relation);
            group(*relation);
        }
    }

    // Products, first round trip: the rows of every key, in one request.
    void findProducts(const Value& read_fields) {
        if (by_key_.empty()) return;
        std::vector<Value> keys;
        keys.reserve(by_key_.size());
        for (const auto& entry : by_key_) keys.push_back(entry.key);
        const Value rows = lookup_.namedCall(
            "getProductsFromDomain", Value::array({withArchived(lookup_.odooBatchDomain(keys)), read_fields}));
        const auto found = rowsByKey(rows, product_fields_);
        for (const auto& entry : by_key_) {
            auto rowsOfKey = found.find(entry.text);
            if (rowsOfKey == found.end()) continue;
            const auto candidates = ranked(rowsOfKey->second, revisionField_);
            for (RelationModelObject* relation : entry.key_relations) bind(*relation, candidates);
        }
    }

    // Rows that cannot be merged, one request each: the products of the node's own domain
    // with their template and identity fields, where a search and a template read made two.
    void findProductsOneByOne(const Value& read_fields) {
        for (const auto& [relation, domain] : one_by_one_) {
            const Value rows =
                lookup_.namedCall("getProductsFromDomain", Value::array({withArchived(domain), read_fields}));
            bind(*relation, ranked(candidatesOf(rows), revisionField_));
        }
    }

    // The found products' ERP values are cached on their nodes once every product is bound:
    // read together, one request for all of them, not one per product.
    void cacheFound() {
        if (toCache_.empty()) return;
        if (!lookup_.connector_) {
            cacheOneByOne();
            return;
        }
        std::vector<Value> ids;
        ids.reserve(toCache_.size());
        for (const auto& entry : toCache_) ids.push_back(entry.second);
        std::vector<Value> values;
        try {
            values = lookup_.connector_->getProductsPropsFromOdoo(ids);
        } catch (const std::exception& error) {
            for (const auto& entry : toCache_) cannotCache(entry.first, error);
            return;
        }
        for (std::size_t k = 0; k < toCache_.size(); ++k) {
            FileModelObject* node = toCache_[k].first;
            try {
                node->tempCacheErpValues(Value::object(), k < values.size() ? values[k] : Value::object());
            } catch (const std::exception& error) {
                cannotCache(node, error);
            }
        }
    }

    // Bills of materials, second round trip: the bills of every product and template found.
    void findBills() {
        Value product_ids = Value::array(), tmpl_ids = Value::array();
        for (RelationModelObject* relation : relations_) {
            FileModelObject* node = relation->innerFileNode();
            const Value product = node->odooProductId(relation->configuration());
            const Value tmpl = node->odooTemplateId(relation->configuration());
            if (common::pycompat::truthy(product)) product_ids.push_back(product);
            if (common::pycompat::truthy(tmpl)) tmpl_ids.push_back(tmpl);
        }
        // No product found: no bill is asked for, and so no line.
        if (product_ids.empty() && tmpl_ids.empty()) return;
        const Value bills = lookup_.namedCall(
            "getBomsFromDomain",
            Value::array({withArchived(Value::array({"|", Value::array({"product_id", "in", product_ids}),
                                                          Value::array({"product_tmpl_id", "in", tmpl_ids})})),
                          Value::array({"product_id", "product_tmpl_id", "active"})}));
        const BillsFound found(bills);
        for (RelationModelObject* relation : relations_) takeBill(*relation, found);
    }

    // BOM lines, third round trip: the lines of every bill found.
    void findLines() {
        Value bom_ids = Value::array();
        for (RelationModelObject* relation : relations_)
            if (common::pycompat::truthy(relation->_odoo_bom_ID)) bom_ids.push_back(relation->_odoo_bom_ID);
        if (bom_ids.empty()) return;
        const Value lines = lookup_.namedCall(
            "getBomLinesFromDomain",
            Value::array({Value::array({Value::array({"bom_id", "in", bom_ids})}),
                          Value::array({"bom_id", "product_id", "product_tmpl_id", "product_qty"})}));
        // The lines of each bill, in the server's order.
        std::unordered_map<std::string, std::vector<const Value*>> linesOfBill;
        if (lines.is_array())
            for (const auto& line : lines)
                linesOfBill[valueText(first_id(fieldOf(line, "bom_id")))].push_back(&line);
        for (RelationModelObject* relation : relations_) {
            if (!common::pycompat::truthy(relation->_odoo_bom_ID)) continue;
            auto billLines = linesOfBill.find(valueText(relation->_odoo_bom_ID));
            if (billLines == linesOfBill.end()) continue;
            takeLines(*relation, billLines->second);
        }
    }

private:
    // A key with the relations that share it (by_key_ holds keys and relations in the order they
    // were met); a key's text is made once.
    struct KeyRows {
        Value key;
        std::string text;
        std::vector<RelationModelObject*> key_relations;
    };

    void clearRow(RelationModelObject& relation) {
        relation.innerFileNode()->setOdooIds(0, 0, relation.configuration());
        relation._odoo_bom_ID = 0;
        relation._odoo_bom_line_ID = 0;
        relation._odoo_product_replaced = 0;
        relation._odoo_bom_replaced = 0;
        relation._odoo_duplicate_products.clear();
        // The lines of this bill are read again: no child keeps a line from an earlier run.
        relation._odoo_bom_unmatched_lines.clear();
        for (const auto& child : relation.children()) {
            child->_odoo_bom_line_ID = 0;
            child->_odoo_bom_line_qty = nullptr;
        }
    }

    // A row without a lookup domain stays cleared and is never asked for.
    void group(RelationModelObject& relation) {
        Value domain = lookup_.odooLookupDomain(*relation.innerFileNode(), relation.configuration());
        if (domain.empty()) return;
        Value key = lookup_.odooLookupKey(domain);
        if (key.is_null()) {
            one_by_one_.emplace_back(&relation, std::move(domain));
            return;
        }
        std::string text = keyText(key);
        auto [it, added] = keyPosition_.emplace(text, by_key_.size());
        if (added) by_key_.push_back({std::move(key), std::move(text), {}});
        by_key_[it->second].key_relations.push_back(&relation);
    }

    // Binds the relation to the first active candidate of its code and revision; an archived
    // one is followed, and the chosen one's twins are kept.
    void bind(RelationModelObject& relation, const std::vector<ProductCandidate>& candidates) {
        FileModelObject* node = relation.innerFileNode();
        const bool zeroOnly = blankRevisionIsZero(relation, candidates);
        const Value* bound = nullptr;
        for (const auto& candidate : candidates) {
            if (!sameIdentity(*candidate.row, *node, relation.configuration(), identityFields_)) continue;
            if (zeroOnly && !isRevisionZero(*candidate.row)) continue;
            if (!isActive(*candidate.row)) {
                // Archived: never bound, but a product made again follows it.
                if (newer(fieldOf(*candidate.row, "id"), relation._odoo_product_replaced))
                    relation._odoo_product_replaced = fieldOf(*candidate.row, "id");
                continue;
            }
            if (!bound) {
                bound = candidate.row;
                assign(relation, fieldOf(*candidate.row, "id"),
                       first_id(fieldOf(*candidate.row, "product_tmpl_id")));
                node->setOdooProductState(fieldOf(*candidate.row, PRODUCT_STATE_FIELD), relation.configuration());
            } else if (sameProduct(*candidate.row, *bound, identityFields_) &&
                       isObsolete(*candidate.row) == isObsolete(*bound)) {
                // Nothing tells them apart: binding one would be the server's order's choice.
                relation._odoo_duplicate_products.push_back(*candidate.row);
            }
        }
        if (bound && !relation._odoo_duplicate_products.empty())
            relation._odoo_duplicate_products.insert(relation._odoo_duplicate_products.begin(), *bound);
    }

    bool isRevisionZero(const Value& row) const { return valueText(fieldOf(row, revisionField_)) == "0"; }

    // Whether the node, holding no revision of its own, is taken for revision 0 of its code: where
    // Odoo holds an active revision 0 of it. A file without a revision property stays so after its
    // first save (SolidWorks' custom "Revision" is written by New Revision only), and its product
    // is saved as revision 0 and its document looked up at revision 0. Matched to any revision, it
    // was bound to the latest: reopened after a New Revision (the original the work space copied
    // it from, say), the revision-0 file was taken for the later revision's product, a draft an
    // Upload then writes from the old file. Where Odoo holds no revision 0 of the code,
    // the latest revision stays the choice.
    bool blankRevisionIsZero(RelationModelObject& relation, const std::vector<ProductCandidate>& candidates) const {
        FileModelObject* node = relation.innerFileNode();
        if (holds(node->getComponentProp(revisionField_, relation.configuration(), true))) return false;
        return std::any_of(candidates.begin(), candidates.end(), [&](const ProductCandidate& candidate) {
            return isActive(*candidate.row) && isRevisionZero(*candidate.row) &&
                   sameIdentity(*candidate.row, *node, relation.configuration(), identityFields_);
        });
    }

    // The node stores both ids for the relation's configuration; its product's ERP values are
    // cached with the others' (cacheFound).
    void assign(RelationModelObject& relation, const Value& productId, const Value& templateId) {
        FileModelObject* node = relation.innerFileNode();
        node->setOdooIds(productId, templateId, relation.configuration());
        toCache_.emplace_back(node, productId);
    }

    // Without a connector each node reads its own.
    void cacheOneByOne() {
        for (const auto& [node, productId] : toCache_) {
            try {
                node->tempCachePropFromOdoo(Value(), productId);
            } catch (const std::exception& error) {
                cannotCache(node, error);
            }
        }
    }

    // The relation's bill, and the newest bill its new one follows.
    void takeBill(RelationModelObject& relation, const BillsFound& found) {
        FileModelObject* node = relation.innerFileNode();
        const Value product = node->odooProductId(relation.configuration());
        if (!common::pycompat::truthy(product)) return;
        const Value tmpl = node->odooTemplateId(relation.configuration());
        for (const Value& newest : {BillsFound::newestOf(found.newestOfProduct, valueText(product)),
                                    BillsFound::newestOf(found.newestOfTemplate, valueText(tmpl))})
            if (newer(newest, relation._odoo_bom_replaced)) relation._odoo_bom_replaced = newest;
        if (const Value* bill = found.billOf(product, tmpl)) relation._odoo_bom_ID = fieldOf(*bill, "id");
    }

    // Each child of the relation takes its line of the relation's bill; the lines none takes
    // are kept on the relation.
    void takeLines(RelationModelObject& relation, const std::vector<const Value*>& lines) {
        BillLines billLines(lines);
        for (const auto& childOwned : relation.children()) {
            RelationModelObject* child = childOwned.get();
            FileModelObject* childNode = child->innerFileNode();
            const Value childProduct = childNode->odooProductId(child->configuration());
            if (!common::pycompat::truthy(childProduct)) continue;
            const Value* chosen = billLines.take(childProduct, childNode->odooTemplateId(child->configuration()));
            if (!chosen) continue;
            child->_odoo_bom_line_ID = fieldOf(*chosen, "id");
            child->_odoo_bom_line_qty = fieldOf(*chosen, "product_qty");
        }
        billLines.appendUntaken(relation._odoo_bom_unmatched_lines);
    }

    OdooRowLookup& lookup_;
    const std::vector<RelationModelObject*>& relations_;
    std::vector<std::string> product_fields_;
    std::vector<std::string> identityFields_;
    std::string revisionField_;
    std::vector<KeyRows> by_key_;
    std::map<std::string, std::size_t> keyPosition_;  // key's text → position in by_key_
    std::vector<std::pair<RelationModelObject*, Value>> one_by_one_;
    std::vector<std::pair<FileModelObject*, Value>> toCache_;  // each bound node with its product
};

std::vector<RelationModelObject*> OdooRowLookup::fillFromOdoo(const std::vector<RelationModelObject*>& relations) {
    FillRun run(*this, relations);
    const IdsBefore before(relations);
    try {
        run.clearAndGroup();
        const Value read_fields = lookupFields();
        run.findProducts(read_fields);
        run.findProductsOneByOne(read_fields);
        run.cacheFound();
        run.findBills();
        run.findLines();
    } catch (...) {
        before.putBack();
        throw;
    }
    return relations;
}

}  // namespace kestro_plm_core::odoo_interface
