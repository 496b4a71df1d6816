#pragma once
// The mapping of one CAD property (an attribute entry), the dictionaries of entries a
// template holds, and what a layer of the template may offer.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/value.h"
#include "kestro_plm_core/cad/ordered_map.h"
#include "kestro_plm_core/cad/value_type.h"

namespace kestro_plm_core::model_object {
class FileModelObject;
}

namespace kestro_plm_core::cad {

using FileNode = model_object::FileModelObject;

// A conversion hook: called with the document node and the property's value on its way to
// the ERP (or into the CAD), it answers the value to use instead. Empty: no hook.
using Hook = std::function<common::Value(FileNode* node, const common::Value& value)>;
// CAD property name → its hook (an empty one: none), as the lookup tables keep them per direction.
using HookMap = std::unordered_map<std::string, Hook>;

// The mapping of one CAD property. Every member is optional; an absent one reads as the
// default given here.
struct AttributeEntry {
    std::optional<std::string> odoo;  // the ERP field: a logical field name or a native one
    std::optional<ValueType> value_type;
    Hook odoo_call;  // to the ERP
    Hook cad_call;   // into the CAD
    std::vector<std::pair<std::string, std::string>> cad_languages;  // (language, CAD property)
    bool cad_read_only = false;
    bool odoo_read_only = false;
    bool is_cutted = false;  // products only: the entry maps the cut-list items
    // Products only: the entries of the templates (defaults, application, CAD) for the same CAD
    // property that the company's mapping laid this link over, for fields no link of the company
    // takes: the property feeds their fields too, each through its own entry's hooks.
    std::vector<std::shared_ptr<const AttributeEntry>> also;
};

// Entries are never changed once stored, so a template shares them with the layer that
// supplied them.
using EntryPtr = std::shared_ptr<const AttributeEntry>;
using AttributeDict = OrderedMap<std::string, EntryPtr>;

inline EntryPtr makeEntry(AttributeEntry entry) {
    return std::make_shared<const AttributeEntry>(std::move(entry));
}

// The three dictionaries of a template, in the order a layer is laid.
enum class DictKind { Document, Product, Relation };
inline constexpr DictKind ALL_DICT_KINDS[] = {DictKind::Document, DictKind::Product,
                                              DictKind::Relation};
// "_document_attributes", "_product_attributes", "_relation_attributes".
const char* dictName(DictKind kind);

// An accessor of the template: answers a name (text) or, for `odoo_product_mandatory` and
// `product_search_fields`, a list of names.
using Accessor = std::function<common::Value()>;

// One accessor as a template holds it. An empty `fn` is the template's own implementation;
// `owner` keeps alive the layer a replaced accessor runs on.
struct AccessorSlot {
    Accessor fn;
    std::shared_ptr<const void> owner;
    bool isBase() const { return !fn; }
};

// What a layer of the field-mapping template offers: any of the three dictionaries and any
// of the template's replaceable accessors. What a layer does not offer leaves the template
// as it is.
class TemplateLayer {
public:
    virtual ~TemplateLayer() = default;
    // The dictionary of that kind, or none when the layer offers none. Asked once per laying.
    virtual std::optional<AttributeDict> attributes(DictKind kind);
    // The accessors the layer replaces, by name, in any order.
    virtual std::vector<std::pair<std::string, AccessorSlot>> accessors();
    // The name the company's mapping knows the CAD property `cadName` by, where the CAD reports
    // one property under two names and this layer reads it by the other (Inventor: the name its
    // window shows and the prefixed one its Mapping lists); the name itself elsewhere. Issue 88
    // asked for it: a link and a template's entry reading one property by its two names fed two
    // records of it, each written back into the property with its own field's value.
    virtual std::string mappingName(const std::string& cadName) const;
};

// A layer that has not been given: it offers nothing.
class MonkeyObject : public TemplateLayer {};

// A layer made of fixed dictionaries and accessors (the CAD templates of an application).
class FixedLayer : public TemplateLayer {
public:
    std::optional<AttributeDict> documentAttributes;
    std::optional<AttributeDict> productAttributes;
    std::optional<AttributeDict> relationAttributes;
    std::vector<std::pair<std::string, Accessor>> replacedAccessors;

    std::optional<AttributeDict> attributes(DictKind kind) override;
    std::vector<std::pair<std::string, AccessorSlot>> accessors() override;
};

}  // namespace kestro_plm_core::cad
