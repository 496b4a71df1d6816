#include "kestro_plm_core/odoo_interface/save_form/odoo_row_lookup.h"

#include <QString>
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

namespace row_lookup_detail {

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

// What the lookup clears, kept to be put back when it fails.
struct ClearedIds {
    FileModelObject* node;
    std::string configuration;
    Value product, tmpl;
    RelationModelObject* relation;
    Value bom, line, qty;
    std::vector<Value> unmatched;
};

}  // namespace row_lookup_detail

namespace rld = row_lookup_detail;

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
        if (!rld::isLeaf(item)) continue;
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
        if (!rld::isLeaf(item)) return Value();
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

std::vector<RelationModelObject*> OdooRowLookup::fillFromOdoo(const std::vector<RelationModelObject*>& relations) {
    const auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
    const std::vector<std::string> product_fields = tpl->product_search_fields();
    const std::vector<std::string> identityFields{tpl->odoo_product_code(), tpl->odoo_product_revision()};
    const std::string revisionField = tpl->odoo_product_revision();

    // Everything the lookup may change, kept to be put back should it fail half-way.
    std::vector<rld::ClearedIds> before;
    std::size_t kept = relations.size();
    for (RelationModelObject* relation : relations) kept += relation->children().size();
    before.reserve(kept);
    for (RelationModelObject* relation : relations) {
        FileModelObject* node = relation->innerFileNode();
        before.push_back({node, relation->configuration(), node->odooProductId(relation->configuration()),
                          node->odooTemplateId(relation->configuration()), relation, relation->_odoo_bom_ID,
                          relation->_odoo_bom_line_ID, relation->_odoo_bom_line_qty,
                          relation->_odoo_bom_unmatched_lines});
        for (const auto& child : relation->children())
            before.push_back({nullptr, "", Value(), Value(), child.get(), child->_odoo_bom_ID, child->_odoo_bom_line_ID,
                              child->_odoo_bom_line_qty, child->_odoo_bom_unmatched_lines});
    }
    try {
        // Clearing and grouping.
        // by_key: each key with the relations that share it (key_relations), keys and relations in
        // the order they were met; a key's text is made once.
        struct KeyRows {
            Value key;
            std::string text;
            std::vector<RelationModelObject*> key_relations;
        };
        std::vector<KeyRows> by_key;
        std::map<std::string, std::size_t> keyPosition;  // key's text → position in by_key
        std::vector<std::pair<RelationModelObject*, Value>> one_by_one;
        for (RelationModelObject* relation : relations) {
            FileModelObject* node = relation->innerFileNode();
            node->setOdooIds(0, 0, relation->configuration());
            relation->_odoo_bom_ID = 0;
            relation->_odoo_bom_line_ID = 0;
            relation->_odoo_product_replaced = 0;
            relation->_odoo_bom_replaced = 0;
            relation->_odoo_duplicate_products.clear();
            // The lines of this bill are read again: no child keeps a line from an earlier run.
            relation->_odoo_bom_unmatched_lines.clear();
            for (const auto& child : relation->children()) {
                child->_odoo_bom_line_ID = 0;
                child->_odoo_bom_line_qty = nullptr;
            }
            Value domain = odooLookupDomain(*node, relation->configuration());
            if (domain.empty()) continue;
            Value key = odooLookupKey(domain);
            if (key.is_null()) {
                one_by_one.emplace_back(relation, std::move(domain));
                continue;
            }
            std::string text = rld::keyText(key);
            auto [it, added] = keyPosition.emplace(text, by_key.size());
            if (added) by_key.push_back({std::move(key), std::move(text), {}});
            by_key[it->second].key_relations.push_back(relation);
        }

        // The found products' ERP values are cached on their nodes once every product is bound:
        // read together, one request for all of them, not one per product.
        std::vector<std::pair<FileModelObject*, Value>> toCache;
        auto assign = [&](RelationModelObject* relation, const Value& productId, const Value& templateId) {
            FileModelObject* node = relation->innerFileNode();
            node->setOdooIds(productId, templateId, relation->configuration());
            toCache.emplace_back(node, productId);
        };
        auto cacheFound = [&] {
            auto cannotCache = [](FileModelObject* node, const std::exception& error) {
                LK_WARNING("Cannot cache the Odoo properties of " + common::pycompat::repr(node->repr()) + ": " +
                           kestrova::filesystem::exceptionRepr(error));
            };
            if (toCache.empty()) return;
            if (!connector_) {
                for (const auto& [node, productId] : toCache) {
                    try {
                        node->tempCachePropFromOdoo(Value(), productId);
                    } catch (const std::exception& error) {
                        cannotCache(node, error);
                    }
                }
                return;
            }
            std::vector<Value> ids;
            ids.reserve(toCache.size());
            for (const auto& entry : toCache) ids.push_back(entry.second);
            std::vector<Value> values;
            try {
                values = connector_->getProductsPropsFromOdoo(ids);
            } catch (const std::exception& error) {
                for (const auto& entry : toCache) cannotCache(entry.first, error);
                return;
            }
            for (std::size_t k = 0; k < toCache.size(); ++k) {
                FileModelObject* node = toCache[k].first;
                try {
                    node->tempCacheErpValues(Value::object(), k < values.size() ? values[k] : Value::object());
                } catch (const std::exception& error) {
                    cannotCache(node, error);
                }
            }
        };
        const Value read_fields = lookupFields();

        auto isObsolete = [](const Value& row) { return rld::fieldOf(row, PRODUCT_STATE_FIELD) == OBSOLETE_STATE; };
        // The rows in the order a product is chosen: not obsolete, latest revision, server order.
        auto ranked = [&](std::vector<rld::ProductCandidate> candidates) {
            std::stable_sort(candidates.begin(), candidates.end(), [&](const auto& a, const auto& b) {
                const bool obsoleteA = isObsolete(*a.row);
                const bool obsoleteB = isObsolete(*b.row);
                if (obsoleteA != obsoleteB) return !obsoleteA;
                return rld::compareRevisions(rld::fieldOf(*a.row, revisionField), rld::fieldOf(*b.row, revisionField)) > 0;
            });
            return candidates;
        };
        auto bind = [&](RelationModelObject* relation, const std::vector<rld::ProductCandidate>& candidates) {
            FileModelObject* node = relation->innerFileNode();
            const Value* bound = nullptr;
            for (const auto& candidate : candidates) {
                if (!rld::sameIdentity(*candidate.row, *node, relation->configuration(), identityFields)) continue;
                if (!rld::isActive(*candidate.row)) {
                    // Archived: never bound, but a product made again follows it.
                    if (rld::newer(rld::fieldOf(*candidate.row, "id"), relation->_odoo_product_replaced))
                        relation->_odoo_product_replaced = rld::fieldOf(*candidate.row, "id");
                    continue;
                }
                if (!bound) {
                    bound = candidate.row;
                    assign(relation, rld::fieldOf(*candidate.row, "id"),
                           first_id(rld::fieldOf(*candidate.row, "product_tmpl_id")));
                    node->setOdooProductState(rld::fieldOf(*candidate.row, PRODUCT_STATE_FIELD),
                                              relation->configuration());
                } else if (rld::sameProduct(*candidate.row, *bound, identityFields) &&
                           isObsolete(*candidate.row) == isObsolete(*bound)) {
                    // Nothing tells them apart: binding one would be the server's order's choice.
                    relation->_odoo_duplicate_products.push_back(*candidate.row);
                }
            }
            if (bound && !relation->_odoo_duplicate_products.empty())
                relation->_odoo_duplicate_products.insert(relation->_odoo_duplicate_products.begin(), *bound);
        };

        // Products, first round trip.
        if (!by_key.empty()) {
            std::vector<Value> keys;
            keys.reserve(by_key.size());
            for (const auto& entry : by_key) keys.push_back(entry.key);
            const Value rows = namedCall("getProductsFromDomain",
                                         Value::array({rld::withArchived(odooBatchDomain(keys)), read_fields}));
            std::unordered_map<std::string, std::vector<rld::ProductCandidate>> found;
            std::size_t order = 0;
            if (rows.is_array())
                for (const auto& row : rows) {
                    // The text of the key [[field, "=", value text], ...] of the row.
                    std::string row_key = "[";
                    for (const auto& field : product_fields) {
                        row_key += '[';
                        rld::appendKeyText(row_key, std::string_view(field));
                        rld::appendKeyText(row_key, std::string_view("="));
                        rld::appendKeyText(row_key, std::string_view(valueText(rld::fieldOf(row, field))));
                        row_key += ']';
                    }
                    row_key += ']';
                    found[row_key].push_back({&row, order++});
                }
            for (const auto& entry : by_key) {
                auto rowsOfKey = found.find(entry.text);
                if (rowsOfKey == found.end()) continue;
                const auto candidates = ranked(rowsOfKey->second);
                for (RelationModelObject* relation : entry.key_relations) bind(relation, candidates);
            }
        }
        // Rows that cannot be merged, one request each: the products of the node's own domain
        // with their template and identity fields, where a search and a template read made two.
        for (const auto& [relation, domain] : one_by_one) {
            const Value rows = namedCall("getProductsFromDomain", Value::array({rld::withArchived(domain), read_fields}));
            std::vector<rld::ProductCandidate> candidates;
            std::size_t order = 0;
            if (rows.is_array())
                for (const auto& row : rows) candidates.push_back({&row, order++});
            bind(relation, ranked(candidates));
        }

        cacheFound();

        // Bills of materials, second round trip.
        Value product_ids = Value::array(), tmpl_ids = Value::array();
        for (RelationModelObject* relation : relations) {
            FileModelObject* node = relation->innerFileNode();
            const Value product = node->odooProductId(relation->configuration());
            const Value tmpl = node->odooTemplateId(relation->configuration());
            if (common::pycompat::truthy(product)) product_ids.push_back(product);
            if (common::pycompat::truthy(tmpl)) tmpl_ids.push_back(tmpl);
        }
        if (product_ids.empty() && tmpl_ids.empty()) return relations;
        const Value bills = namedCall(
            "getBomsFromDomain",
            Value::array({rld::withArchived(Value::array({"|", Value::array({"product_id", "in", product_ids}),
                                                          Value::array({"product_tmpl_id", "in", tmpl_ids})})),
                          Value::array({"product_id", "product_tmpl_id", "active"})}));
        // The first active bill of each product, and the first template-wide one of each
        // template; the newest bill of each, whatever its state.
        std::unordered_map<std::string, const Value*> billOfProduct, billOfTemplate;
        std::unordered_map<std::string, Value> newestOfProduct, newestOfTemplate;
        if (bills.is_array())
            for (const auto& bill : bills) {
                const Value billProduct = first_id(rld::fieldOf(bill, "product_id"));
                const Value billTemplate = first_id(rld::fieldOf(bill, "product_tmpl_id"));
                const Value id = rld::fieldOf(bill, "id");
                auto& newest = common::pycompat::truthy(billProduct) ? newestOfProduct[valueText(billProduct)]
                                                                     : newestOfTemplate[valueText(billTemplate)];
                if (rld::newer(id, newest)) newest = id;
                if (!rld::isActive(bill)) continue;
                if (common::pycompat::truthy(billProduct))
                    billOfProduct.emplace(valueText(billProduct), &bill);
                else
                    billOfTemplate.emplace(valueText(billTemplate), &bill);
            }
        for (RelationModelObject* relation : relations) {
            FileModelObject* node = relation->innerFileNode();
            const Value product = node->odooProductId(relation->configuration());
            if (!common::pycompat::truthy(product)) continue;
            const Value tmpl = node->odooTemplateId(relation->configuration());
            for (const Value* newest : {&newestOfProduct[valueText(product)], &newestOfTemplate[valueText(tmpl)]})
                if (rld::newer(*newest, relation->_odoo_bom_replaced)) relation->_odoo_bom_replaced = *newest;
            // A bill of a variant is that variant's only.
            const Value* bill = nullptr;
            if (auto own = billOfProduct.find(valueText(product)); own != billOfProduct.end())
                bill = own->second;
            else if (auto shared = billOfTemplate.find(valueText(tmpl));
                     common::pycompat::truthy(tmpl) && shared != billOfTemplate.end())
                bill = shared->second;
            if (bill) relation->_odoo_bom_ID = rld::fieldOf(*bill, "id");
        }

        // BOM lines, third round trip.
        Value bom_ids = Value::array();
        for (RelationModelObject* relation : relations)
            if (common::pycompat::truthy(relation->_odoo_bom_ID)) bom_ids.push_back(relation->_odoo_bom_ID);
        if (bom_ids.empty()) return relations;
        const Value lines = namedCall("getBomLinesFromDomain",
                                      Value::array({Value::array({Value::array({"bom_id", "in", bom_ids})}),
                                                    Value::array({"bom_id", "product_id", "product_tmpl_id",
                                                                  "product_qty"})}));
        // The lines of each bill, in the server's order.
        std::unordered_map<std::string, std::vector<const Value*>> linesOfBill;
        if (lines.is_array())
            for (const auto& line : lines) linesOfBill[valueText(first_id(rld::fieldOf(line, "bom_id")))].push_back(&line);
        for (RelationModelObject* relation : relations) {
            if (!common::pycompat::truthy(relation->_odoo_bom_ID)) continue;
            auto billLines = linesOfBill.find(valueText(relation->_odoo_bom_ID));
            if (billLines == linesOfBill.end()) continue;
            // This bill's lines by product, and those without a product (matched by template),
            // each in the server's order; a line given to a child is not given again.
            std::unordered_map<std::string, std::vector<const Value*>> byProduct;
            std::vector<const Value*> byTemplate;
            for (const Value* line : billLines->second) {
                const Value lineProduct = first_id(rld::fieldOf(*line, "product_id"));
                if (common::pycompat::truthy(lineProduct))
                    byProduct[valueText(lineProduct)].push_back(line);
                else
                    byTemplate.push_back(line);
            }
            std::unordered_map<std::string, std::size_t> nextOfProduct;
            std::set<const Value*> taken;
            for (const auto& childOwned : relation->children()) {
                RelationModelObject* child = childOwned.get();
                FileModelObject* childNode = child->innerFileNode();
                const Value childProduct = childNode->odooProductId(child->configuration());
                if (!common::pycompat::truthy(childProduct)) continue;
                const Value childTmpl = childNode->odooTemplateId(child->configuration());
                const Value* chosen = nullptr;
                const std::string productKey = valueText(childProduct);
                if (auto lines = byProduct.find(productKey); lines != byProduct.end()) {
                    std::size_t& next = nextOfProduct[productKey];
                    if (next < lines->second.size()) chosen = lines->second[next++];
                }
                if (!chosen && common::pycompat::truthy(childTmpl))
                    for (const Value* line : byTemplate)
                        if (!taken.count(line) && first_id(rld::fieldOf(*line, "product_tmpl_id")) == childTmpl) {
                            chosen = line;
                            break;
                        }
                if (chosen) {
                    child->_odoo_bom_line_ID = rld::fieldOf(*chosen, "id");
                    child->_odoo_bom_line_qty = rld::fieldOf(*chosen, "product_qty");
                    taken.insert(chosen);
                }
            }
            // Lines of the bill that no part of the assembly holds (a part since removed).
            for (const Value* line : billLines->second)
                if (!taken.count(line)) relation->_odoo_bom_unmatched_lines.push_back(*line);
        }
        return relations;
    } catch (...) {
        for (auto it = before.rbegin(); it != before.rend(); ++it) {
            if (it->node) it->node->setOdooIds(it->product, it->tmpl, it->configuration);
            it->relation->_odoo_bom_ID = it->bom;
            it->relation->_odoo_bom_line_ID = it->line;
            it->relation->_odoo_bom_line_qty = it->qty;
            it->relation->_odoo_bom_unmatched_lines = it->unmatched;
        }
        throw;
    }
}

}  // namespace kestro_plm_core::odoo_interface
