#pragma once
// One occurrence of an assembly: a use of a document node inside its parent, with the relation
// attributes the CAD reports for that use, the configuration of the node it uses, and the ERP
// side of the use (its bill-of-materials line values, the ids of its product's bill and of its
// line, and the user's exclusion from the parent's bill).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/value.h"
#include "kestro_plm_core/model_object/file_model_prop.h"

namespace kestro_plm_core::model_object {

class FileModelObject;
class Structure;

class RelationModelObject {
public:
    // `relationAttrs`: a list of (name, value) pairs; an empty configuration means the node's
    // active configuration at this moment. The occurrence is not added to its parent; it keeps
    // the values of the pairs (moved out of them).
    RelationModelObject(RelationModelObject* parent, FileModelObject* innerFileNode,
                        Value relationAttrs = Value::array(), Structure* structure = nullptr,
                        const std::string& configuration = "");
    ~RelationModelObject();
    RelationModelObject(const RelationModelObject&) = delete;
    RelationModelObject& operator=(const RelationModelObject&) = delete;

    RelationModelObject* parent() const { return _parentRelation; }
    // The children, in the order added (owned by this occurrence).
    const std::vector<std::unique_ptr<RelationModelObject>>& children() const { return _childrenRelation; }
    const std::string& configuration() const { return _configuration; }
    PropMap& relation() { return _relationAttrs; }
    FileModelObject* innerFileNode() const { return _innerFileNode; }
    Structure* structure() const { return _structure; }
    // The ERP values, computed at each read.
    Value odooProps();

    RelationModelObject& addChild(std::unique_ptr<RelationModelObject> child);
    int rowOfChild(const RelationModelObject* child) const;
    RelationModelObject* getChild(const std::string& uniqueId) const;
    FileModelObject& getChildrenInnerFileNode(const std::string& uniqueId) const;
    // The field of the snapshot; std::out_of_range naming it when absent.
    const Value& getOdooProp(const std::string& field) const;
    void setOdooProps(const Value& values = Value::object());
    void updateCacheOdooProps();
    bool bomLineExcluded() const;
    void clean_up_level_odoo_bom_ids();
    // "%s nRel: %s".
    std::string repr() const;

    RelationModelObject* _parentRelation;
    std::vector<std::unique_ptr<RelationModelObject>> _childrenRelation;
    PropMap _relationAttrs;
    FileModelObject* _innerFileNode;
    Value _odoo_bom_ID = 0;
    Value _odoo_bom_line_ID = 0;
    // What the ERP's bill holds, as the row lookup last read it: on a child, the quantity of its
    // line (null when unknown); on a level, the lines of its bill that no child took (each the
    // line's row as the ERP answered it).
    Value _odoo_bom_line_qty;
    std::vector<Value> _odoo_bom_unmatched_lines;
    // What the row lookup last found beside what it bound, for the records a save makes by key:
    // the newest product of the node's code and revision that the ERP keeps archived, and the
    // newest bill of the level's product whatever its state (0 when none), which a new product or
    // bill follows; the active products that share the bound one's code and revision (each the
    // row as the ERP answered it).
    Value _odoo_product_replaced = 0;
    Value _odoo_bom_replaced = 0;
    std::vector<Value> _odoo_duplicate_products;
    std::optional<bool> _exclude_bom_odoo;
    Structure* _structure;
    std::string _configuration;
    Value _cache_props = Value::object();
};

}  // namespace kestro_plm_core::model_object
