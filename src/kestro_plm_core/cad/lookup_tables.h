#pragma once
// The lookup tables made from the merged template: for documents, products and BOM lines,
// which ERP field a CAD property feeds and back, the conversion hooks of each direction, the
// read-only flags, the value types and the language links.
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/value.h"
#include "kestro_plm_core/cad/attribute_entry.h"

namespace kestro_plm_core::cad {

class ConfigurationTemplate;

// An ERP field name, or none (an entry that names no field).
using ErpFieldName = std::optional<std::string>;

// A translation link of the ERP-kept mapping: the CAD property holds `field` in `language`.
struct TranslationLink {
    std::string field;
    std::string language;
    ValueFunction to_erp;  // empty: none
    ValueFunction to_cad;  // empty: none
    bool read_only = false;
};
using ServerTranslations = OrderedMap<std::string, TranslationLink>;

// A field a CAD property feeds beside the one of its entry: a template's default that the
// company's link of the property to another field left in place (see AttributeEntry::also),
// with that default's own hooks.
struct AlsoFeed {
    std::string field;
    Hook odoo_call;
    Hook cad_call;
};

// The eight tables every kind has. Names compare as exact text.
struct LookupTables {
    std::unordered_map<std::string, ErpFieldName> CAD_ODOO;
    std::unordered_map<ErpFieldName, std::string> ODOO_CAD;
    HookMap ODOO_CAll;
    HookMap CAD_CAll;
    std::unordered_map<std::string, std::vector<std::pair<std::string, std::string>>> CAD_TRANSLATION;
    std::unordered_map<std::string, bool> CAD_READONLY;
    std::unordered_map<ErpFieldName, bool> ODOO_READONLY;
    std::unordered_map<std::string, std::optional<ValueType>> CAD_VALUE_TYPE;
    // The CAD properties in the order the template lists them (CAD_ODOO is unordered).
    std::vector<std::string> cadOrder;
    // The further fields of a CAD property (products only), in the order the templates list
    // them. ODOO_CAD names the property for each of them, as for its entry's own field.
    std::unordered_map<std::string, std::vector<AlsoFeed>> CAD_ODOO_ALSO;

    // The default the property feeds `field` through, null when the field is its entry's own.
    const AlsoFeed* alsoFeed(const std::string& cad, const std::string& field) const;
    // The hook that turns an ERP value of `field` into the value of the CAD property `cad`: the
    // default's own for a further field, else the property's (CAD_CAll); null when none.
    const Hook* cadHook(const std::string& cad, const std::string& field) const;
};

struct Document : LookupTables {};
struct Relation : LookupTables {};
struct Product : LookupTables {
    std::unordered_map<std::string, ErpFieldName> CAD_ODOO_CUTTED;
    std::unordered_map<ErpFieldName, std::string> ODOO_CAD_CUTTED;
    std::unordered_map<std::string, std::pair<std::string, std::string>> CAD_LANGUAGE;
    std::unordered_map<std::string, ValueFunction> LANGUAGE_ODOO_CAll;
    std::unordered_map<std::string, ValueFunction> LANGUAGE_CAD_CAll;
    std::unordered_set<std::string> LANGUAGE_READONLY;
    // The CAD properties of the cut-list pair and of the translation links, in order.
    std::vector<std::string> cutCadOrder;
    std::vector<std::string> languageOrder;
};

// Lays the entries of one dictionary into the tables of its kind. `cutted` chooses the cut
// pair of tables for entries marked "is_cutted" (products only).
void layEntries(LookupTables& tables, const ConfigurationTemplate& tpl, const std::string& kind,
                const AttributeDict& entries,
                std::unordered_map<std::string, ErpFieldName>* cutCadOdoo = nullptr,
                std::unordered_map<ErpFieldName, std::string>* cutOdooCad = nullptr,
                std::vector<std::string>* cutOrder = nullptr);
void layTranslations(Product& product, const ServerTranslations& translations);

}  // namespace kestro_plm_core::cad
