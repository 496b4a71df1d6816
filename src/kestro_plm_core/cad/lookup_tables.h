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
