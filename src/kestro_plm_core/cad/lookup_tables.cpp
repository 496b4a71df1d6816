#include "kestro_plm_core/cad/lookup_tables.h"

#include "kestro_plm_core/cad/configuration_template.h"

namespace kestro_plm_core::cad {

namespace {

// One CAD property per ERP field: the property that held the field gives it up. ODOO_CAD
// names the holder; it is only trusted when the holder still maps to the field.
void mapOneToOne(std::unordered_map<std::string, ErpFieldName>& cadOdoo,
                 std::unordered_map<ErpFieldName, std::string>& odooCad, const std::string& cad,
                 const ErpFieldName& erp) {
    auto holder = odooCad.find(erp);
    if (holder != odooCad.end()) {
        auto held = cadOdoo.find(holder->second);
        if (held != cadOdoo.end() && held->second == erp) cadOdoo.erase(held);
    }
    cadOdoo[cad] = erp;
    odooCad[erp] = cad;
}

}  // namespace

void layEntries(LookupTables& tables, const ConfigurationTemplate& tpl, const std::string& kind,
                const AttributeDict& entries, std::unordered_map<std::string, ErpFieldName>* cutCadOdoo,
                std::unordered_map<ErpFieldName, std::string>* cutOdooCad, std::vector<std::string>* cutOrder) {
    for (const auto& [cad, entryPtr] : entries) {
        const AttributeEntry& entry = *entryPtr;
        ErpFieldName erp = tpl.erp_prop_name(kind, entry);
        if (entry.is_cutted && cutCadOdoo && cutOdooCad) {
            if (!cutCadOdoo->count(cad) && cutOrder) cutOrder->push_back(cad);
            mapOneToOne(*cutCadOdoo, *cutOdooCad, cad, erp);
        } else {
            if (!tables.CAD_ODOO.count(cad)) tables.cadOrder.push_back(cad);
            mapOneToOne(tables.CAD_ODOO, tables.ODOO_CAD, cad, erp);
        }
        tables.CAD_CAll[cad] = entry.cad_call;
        tables.ODOO_CAll[cad] = entry.odoo_call;
        tables.CAD_TRANSLATION[cad] = entry.cad_languages;
        tables.CAD_READONLY[cad] = entry.cad_read_only;
        tables.CAD_VALUE_TYPE[cad] = entry.value_type;
        tables.ODOO_READONLY[erp] = entry.odoo_read_only;
    }
}

void layTranslations(Product& product, const ServerTranslations& translations) {
    for (const auto& [cad, link] : translations) {
        if (!product.CAD_LANGUAGE.count(cad)) product.languageOrder.push_back(cad);
        product.CAD_LANGUAGE[cad] = {link.field, link.language};
        if (link.read_only) product.LANGUAGE_READONLY.insert(cad);
        product.LANGUAGE_ODOO_CAll[cad] = link.to_erp;
        product.LANGUAGE_CAD_CAll[cad] = link.to_cad;
    }
}

}  // namespace kestro_plm_core::cad
