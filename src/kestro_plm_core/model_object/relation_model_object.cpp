#include "kestro_plm_core/model_object/relation_model_object.h"

#include <memory>
#include <utility>
#include <vector>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/lookup_tables.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/node_hooks.h"

namespace kestro_plm_core::model_object {

namespace pyc = common::pycompat;
using cad::GLOBAL_CONFIGURATION;

namespace relation_detail {

std::optional<bool> readOnlyOf(const cad::LookupTables& table, const std::string& name) {
    auto flag = table.CAD_READONLY.find(name);
    if (flag == table.CAD_READONLY.end()) return std::nullopt;
    return flag->second;
}

// The read-only flags of one relation table by the place of the name in a use's list of
// attributes: the uses of a structure list the same names in the same order, so the name met
// last at a place is nearly always the one, and is told by its identity, without hashing its
// text. Tables are never changed once made; the table itself is not kept alive here.
class PlacedFlags {
public:
    // The flags of `table`, those known of another table forgotten.
    static PlacedFlags& of(const std::shared_ptr<const cad::Relation>& table) {
        thread_local PlacedFlags flags;  // each thread its own: structures are read on workers too
        if (flags.table_.expired() || flags.table_.owner_before(table) || table.owner_before(flags.table_)) {
            flags.byPlace_.clear();
            flags.table_ = table;
        }
        flags.tableInUse_ = table.get();
        return flags;
    }

    std::optional<bool> at(std::size_t place, const PropName& name) {
        if (place < byPlace_.size() && byPlace_[place].first == name) return byPlace_[place].second;
        const std::optional<bool> flag = readOnlyOf(*tableInUse_, name);
        if (place < byPlace_.size()) {
            byPlace_[place] = {name, flag};
        } else if (place == byPlace_.size()) {
            byPlace_.emplace_back(name, flag);
        }
        return flag;
    }

private:
    std::weak_ptr<const cad::Relation> table_;
    const cad::Relation* tableInUse_ = nullptr;
    std::vector<std::pair<PropName, std::optional<bool>>> byPlace_;
};

}  // namespace relation_detail

RelationModelObject::RelationModelObject(RelationModelObject* parent, FileModelObject* innerFileNode,
                                         Value relationAttrs, Structure* structure,
                                         const std::string& configuration)
    : _parentRelation(parent),
      _innerFileNode(innerFileNode),
      _structure(structure),
      _configuration(configuration.empty() && innerFileNode ? innerFileNode->activeConfiguration() : configuration) {
    const auto relationTable = GLOBAL_CONFIGURATION().RELATION();
    // Most of what a CAD reports for a use are its document's properties again: a record equal
    // to the node's file record (no conversion, the same read-only flag) is held by both until
    // one of them is changed.
    const PropMap* fileRecords = innerFileNode ? &innerFileNode->_cadPropsNoConf : nullptr;
    if (relationAttrs.is_array()) {
        auto& pairs = relationAttrs.get_ref<Value::array_t&>();
        relation_detail::PlacedFlags& flags = relation_detail::PlacedFlags::of(relationTable);
        _relationAttrs.reserve(pairs.size());
        for (std::size_t at = 0; at < pairs.size(); ++at) {
            Value& pair = pairs[at];
            auto* items = pair.is_array() ? &pair.get_ref<Value::array_t&>() : nullptr;
            if (!items || items->size() != 2 || !(*items)[0].is_string())
                throw std::invalid_argument("A relation attribute is not a (name, value) pair: " + pyc::repr(pair));
            const std::string& text = (*items)[0].get_ref<const std::string&>();
            Value& value = (*items)[1];
            const auto [name, same] =
                fileRecords ? entryNamed(*fileRecords, at, text) : std::pair<PropName, const PropPtr*>(text, nullptr);
            const std::optional<bool> readOnly = flags.at(at, name);
            if (same && !(*same)->valueType && (*same)->readOnly == readOnly && (*same)->_value == value) {
                _relationAttrs.set(name, *same);
                continue;
            }
            _relationAttrs.set(name, std::make_shared<FileModelProp>(name, std::move(value), readOnly));
        }
        releaseCadAnswer(relationAttrs);
    }
    updateCacheOdooProps();
}

RelationModelObject::~RelationModelObject() = default;

Value RelationModelObject::odooProps() {
    const auto table = GLOBAL_CONFIGURATION().RELATION();
    Value values = Value::object();
    for (auto& [cadName, prop] : _relationAttrs) {
        auto mapped = table->CAD_ODOO.find(cadName);
        if (mapped == table->CAD_ODOO.end() || !mapped->second || mapped->second->empty()) continue;
        Value value = prop->value();
        auto hook = table->ODOO_CAll.find(cadName);
        if (hook != table->ODOO_CAll.end() && hook->second) value = hook->second(_innerFileNode, value);
        values[*mapped->second] = value;
    }
    if (hasCustomerHook("relationOdooProps")) return callRelationHook("relationOdooProps", *this, {values});
    return values;
}

RelationModelObject& RelationModelObject::addChild(std::unique_ptr<RelationModelObject> child) {
    _childrenRelation.push_back(std::move(child));
    return *_childrenRelation.back();
}

int RelationModelObject::rowOfChild(const RelationModelObject* child) const {
    for (std::size_t i = 0; i < _childrenRelation.size(); ++i) {
        if (_childrenRelation[i].get() == child) return static_cast<int>(i);
    }
    return -1;
}

RelationModelObject* RelationModelObject::getChild(const std::string& uniqueId) const {
    for (const auto& child : _childrenRelation) {
        if (child->_innerFileNode && child->_innerFileNode->unique_id() == uniqueId) return child.get();
    }
    return nullptr;
}

FileModelObject& RelationModelObject::getChildrenInnerFileNode(const std::string& uniqueId) const {
    RelationModelObject* child = getChild(uniqueId);
    if (!child || !child->_innerFileNode) throw std::out_of_range("No child of " + repr() + " is " + uniqueId);
    return *child->_innerFileNode;
}

const Value& RelationModelObject::getOdooProp(const std::string& field) const {
    auto it = _cache_props.find(field);
    if (it == _cache_props.end()) throw std::out_of_range(field);
    return *it;
}

void RelationModelObject::setOdooProps(const Value& values) {
    const auto table = GLOBAL_CONFIGURATION().RELATION();
    if (values.is_object()) {
        for (auto it = values.begin(); it != values.end(); ++it) {
            auto mapped = table->ODOO_CAD.find(cad::ErpFieldName(it.key()));
            if (mapped == table->ODOO_CAD.end() || mapped->second.empty()) {
                LK_WARNING("Unable to convert property " + it.key() + " to cad prop");
                continue;
            }
            const std::string& cadName = mapped->second;
            Value value = it.value();
            auto hook = table->CAD_CAll.find(cadName);
            if (hook != table->CAD_CAll.end() && hook->second) value = hook->second(_innerFileNode, value);
            if (PropPtr* prop = _relationAttrs.find(cadName)) {
                ownRecord(*prop).setValue(value);
            } else {
                _relationAttrs.set(cadName, std::make_shared<FileModelProp>(
                                                cadName, value, relation_detail::readOnlyOf(*table, cadName)));
            }
        }
    }
    updateCacheOdooProps();
}

void RelationModelObject::updateCacheOdooProps() { _cache_props = odooProps(); }

bool RelationModelObject::bomLineExcluded() const {
    if (_exclude_bom_odoo) return *_exclude_bom_odoo;
    if (!_parentRelation) return false;
    try {
        return pyc::truthy(getOdooProp("EXCLUDE"));
    } catch (const std::out_of_range&) {
        return false;
    }
}

void RelationModelObject::clean_up_level_odoo_bom_ids() {
    _odoo_bom_ID = 0;
    _odoo_bom_unmatched_lines.clear();
    for (auto& child : _childrenRelation) {
        child->_odoo_bom_line_ID = 0;
        child->_odoo_bom_line_qty = nullptr;
    }
}

std::string RelationModelObject::repr() const {
    if (!_innerFileNode) return "<RelationModelObject>";
    return _innerFileNode->repr() + " nRel: " + std::to_string(_childrenRelation.size());
}

}  // namespace kestro_plm_core::model_object
