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

namespace {

std::optional<bool> readOnlyOf(const cad::LookupTables& table, const std::string& name) {
    auto flag = table.CAD_READONLY.find(name);
    if (flag == table.CAD_READONLY.end()) return std::nullopt;
    return flag->second;
}

// What one relation table says of the names of a use's attributes, by the place of the name in
// the use's list: the uses of a structure list the same names in the same order, so the name
// met last at a place is nearly always the one, and is told by its identity, without hashing
// its text in each table. Tables are never changed once made; the table itself is not kept
// alive here.
class PlacedNames {
public:
    struct Known {
        PropName name;
        std::optional<bool> readOnly;
        const std::string* field;  // the ERP field it feeds; none for a name that feeds none
        const cad::Hook* toErp;    // its conversion to the ERP; none without one
    };

    // The names known of `table`, those known of another table forgotten. The caller keeps the
    // table alive while it uses them.
    static PlacedNames& of(const std::shared_ptr<const cad::Relation>& table) {
        thread_local PlacedNames names;  // each thread its own: structures are read on workers too
        names.use(table);
        return names;
    }

    // What `table` (the one given to `of`, unless a conversion has read another since) says of
    // the name at `place`.
    const Known& at(std::size_t place, const PropName& name, const std::shared_ptr<const cad::Relation>& table) {
        if (table.get() != tableInUse_) use(table);
        if (place < byPlace_.size() && byPlace_[place].name == name) return byPlace_[place];
        return learn(place, name);
    }

private:
    void use(const std::shared_ptr<const cad::Relation>& table) {
        if (table_.expired() || table_.owner_before(table) || table.owner_before(table_)) {
            byPlace_.clear();
            table_ = table;
        }
        tableInUse_ = table.get();
    }

    const Known& learn(std::size_t place, const PropName& name);

    std::weak_ptr<const cad::Relation> table_;
    const cad::Relation* tableInUse_ = nullptr;
    std::vector<Known> byPlace_;
    Known scratch_{PropName(""), std::nullopt, nullptr, nullptr};
};

const PlacedNames::Known& PlacedNames::learn(std::size_t place, const PropName& name) {
    const cad::Relation& table = *tableInUse_;
    const std::string& text = name;
    Known known{name, readOnlyOf(table, text), nullptr, nullptr};
    if (auto mapped = table.CAD_ODOO.find(text); mapped != table.CAD_ODOO.end() && mapped->second && !mapped->second->empty())
        known.field = &*mapped->second;
    if (auto hook = table.ODOO_CAll.find(text); hook != table.ODOO_CAll.end() && hook->second) known.toErp = &hook->second;
    if (place < byPlace_.size()) {
        byPlace_[place] = known;
        return byPlace_[place];
    }
    if (place == byPlace_.size()) return byPlace_.emplace_back(known);
    scratch_ = known;
    return scratch_;
}

}  // namespace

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
        PlacedNames& names = PlacedNames::of(relationTable);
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
            const std::optional<bool> readOnly = names.at(at, name, relationTable).readOnly;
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
    PlacedNames& names = PlacedNames::of(table);
    std::size_t place = 0;
    for (auto& [cadName, prop] : _relationAttrs) {
        // Both point into the table, which outlives a conversion that reads another one.
        const auto& known = names.at(place++, cadName, table);
        const std::string* field = known.field;
        const cad::Hook* toErp = known.toErp;
        if (!field) continue;
        Value value = prop->value();
        if (toErp) value = (*toErp)(_innerFileNode, value);
        values[*field] = value;
    }
    return customer::relationOdooProps(*this, std::move(values));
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
                                                cadName, value, readOnlyOf(*table, cadName)));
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
    // What the row lookup read of that bill goes with its ids: no stale line is compared again.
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
