/*
 * Fills and queries the tables that link CAD properties with ERP fields in both directions.
 * layEntries lays a set of attribute entries over what the tables hold, so later entries win, and
 * keeps each field with a single property through releaseField and mapOneToOne. A property has one
 * own field in CAD_ODOO and may feed more through CAD_ODOO_ALSO, while ODOO_CAD leads from either
 * sort of field back to the property. The order vectors record the sequence in which properties
 * arrive, which the unordered maps do not keep.
 */
#include "kestro_plm_core/cad/lookup_tables.h"

#include <algorithm>

#include "kestro_plm_core/cad/configuration_template.h"

namespace kestro_plm_core::cad {

namespace {

// One CAD property per ERP field: the property that held the field gives it up, as its entry's
// own field or as a further one. ODOO_CAD names the holder; it is only trusted when the holder
// still maps to the field.
void releaseField(std::unordered_map<std::string, ErpFieldName>& cadOdoo,
                  std::unordered_map<ErpFieldName, std::string>& odooCad,
                  std::unordered_map<std::string, std::vector<AlsoFeed>>* also, const ErpFieldName& erp) {
    // The holder's entry in odooCad is left in place; both callers overwrite it straight
    // afterwards.
    auto holder = odooCad.find(erp);
    if (holder == odooCad.end()) return;
    auto held = cadOdoo.find(holder->second);
    // The holder can be out of date. If p moves from field a to b, ODOO_CAD still names p for a;
    // when q then takes a, p's entry says b and must survive.
    if (held != cadOdoo.end() && held->second == erp) cadOdoo.erase(held);
    if (!also || !erp) return;
    if (auto feeds = also->find(holder->second); feeds != also->end()) {
        auto& list = feeds->second;
        list.erase(std::remove_if(list.begin(), list.end(), [&](const AlsoFeed& feed) { return feed.field == *erp; }),
                   list.end());
        // Removing the list with its last feed keeps the rule that a property in CAD_ODOO_ALSO has
        // at least one further field.
        if (list.empty()) also->erase(feeds);
    }
}

void mapOneToOne(std::unordered_map<std::string, ErpFieldName>& cadOdoo,
                 std::unordered_map<ErpFieldName, std::string>& odooCad,
                 std::unordered_map<std::string, std::vector<AlsoFeed>>* also, const std::string& cad,
                 const ErpFieldName& erp) {
    // Must run before the writes. Afterwards odooCad would already name the new property, so the
    // release would drop the new mapping and miss the old holder.
    releaseField(cadOdoo, odooCad, also, erp);
    cadOdoo[cad] = erp;
    odooCad[erp] = cad;
}

}  // namespace

// The pointer leads into the table itself and is good only until that property's feeds are
// changed.
const AlsoFeed* LookupTables::alsoFeed(const std::string& cad, const std::string& field) const {
    const auto feeds = CAD_ODOO_ALSO.find(cad);
    if (feeds == CAD_ODOO_ALSO.end()) return nullptr;
    for (const auto& feed : feeds->second)
        if (feed.field == field) return &feed;
    return nullptr;
}

// A further field is governed by its own hook alone: if that is unset the answer is null, with no
// fallback to the property's hook. Any other field gets the hook stored for the property.
const Hook* LookupTables::cadHook(const std::string& cad, const std::string& field) const {
    if (const AlsoFeed* feed = alsoFeed(cad, field)) return feed->cad_call ? &feed->cad_call : nullptr;
    const auto hook = CAD_CAll.find(cad);
    return hook != CAD_CAll.end() && hook->second ? &hook->second : nullptr;
}

void layEntries(LookupTables& tables, const ConfigurationTemplate& tpl, const std::string& kind,
                const AttributeDict& entries, std::unordered_map<std::string, ErpFieldName>* cutCadOdoo,
                std::unordered_map<ErpFieldName, std::string>* cutOdooCad, std::vector<std::string>* cutOrder) {
    for (const auto& [cad, entryPtr] : entries) {
        const AttributeEntry& entry = *entryPtr;
        ErpFieldName erp = tpl.erp_prop_name(kind, entry);
        // Cut entries go to the caller's separate maps only when both are given; otherwise they
        // are laid like ordinary ones.
        if (entry.is_cutted && cutCadOdoo && cutOdooCad) {
            if (!cutCadOdoo->count(cad) && cutOrder) cutOrder->push_back(cad);
            mapOneToOne(*cutCadOdoo, *cutOdooCad, nullptr, cad, erp);
        } else {
            // Has to be tested before mapOneToOne inserts the property, or it would never count as
            // new.
            if (!tables.CAD_ODOO.count(cad)) tables.cadOrder.push_back(cad);
            // An entry laid again replaces the property's further fields with its own.
            if (auto feeds = tables.CAD_ODOO_ALSO.find(cad); feeds != tables.CAD_ODOO_ALSO.end()) {
                for (const auto& feed : feeds->second)
                    if (auto named = tables.ODOO_CAD.find(feed.field); named != tables.ODOO_CAD.end() && named->second == cad)
                        tables.ODOO_CAD.erase(named);
                tables.CAD_ODOO_ALSO.erase(feeds);
            }
            mapOneToOne(tables.CAD_ODOO, tables.ODOO_CAD, &tables.CAD_ODOO_ALSO, cad, erp);
            // Example: p with own field a and further field b gives CAD_ODOO[p] = a,
            // CAD_ODOO_ALSO[p] = [b], and ODOO_CAD leading from both a and b to p. If q is later
            // laid with own field b, p loses only that feed and keeps a.
            for (const auto& further : entry.also) {
                if (!further) continue;
                const ErpFieldName field = tpl.erp_prop_name(kind, *further);
                // The own field must not be repeated here: releasing it would erase the mapping
                // made just above.
                if (!field || field->empty() || field == erp) continue;
                releaseField(tables.CAD_ODOO, tables.ODOO_CAD, &tables.CAD_ODOO_ALSO, field);
                tables.ODOO_CAD[field] = cad;
                tables.CAD_ODOO_ALSO[cad].push_back({*field, further->odoo_call, further->cad_call});
                tables.ODOO_READONLY[field] = further->odoo_read_only;
            }
        }
        // Cut entries reach this point too, so their hooks and flags sit in the shared tables,
        // keyed by property, except for ODOO_READONLY, which is keyed by field.
        tables.CAD_CAll[cad] = entry.cad_call;
        tables.ODOO_CAll[cad] = entry.odoo_call;
        tables.CAD_TRANSLATION[cad] = entry.cad_languages;
        tables.CAD_READONLY[cad] = entry.cad_read_only;
        tables.CAD_VALUE_TYPE[cad] = entry.value_type;
        tables.ODOO_READONLY[erp] = entry.odoo_read_only;
    }
}

// A property laid again keeps its place in languageOrder, while its field, language and both hooks
// are replaced by the later link.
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
