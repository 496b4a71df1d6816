/*
 * Gives the default answers of a template layer, which offer nothing and keep a CAD property's
 * name as it is, and lets FixedLayer answer from its own members instead.
 */
#include "kestro_plm_core/cad/attribute_entry.h"

#include "kestro_plm_core/cad/configuration_template.h"

namespace kestro_plm_core::cad {

const char* dictName(DictKind kind) {
    // The kinds are declared in the order the template names its dictionaries.
    return ConfigurationTemplate::_update_dict.at(static_cast<std::size_t>(kind));
}

std::optional<AttributeDict> TemplateLayer::attributes(DictKind) { return std::nullopt; }

std::vector<std::pair<std::string, AccessorSlot>> TemplateLayer::accessors() { return {}; }

std::string TemplateLayer::mappingName(const std::string& cadName) const { return cadName; }

std::optional<AttributeDict> FixedLayer::attributes(DictKind kind) {
    switch (kind) {
    case DictKind::Document: return documentAttributes;
    case DictKind::Product: return productAttributes;
    case DictKind::Relation: return relationAttributes;
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, AccessorSlot>> FixedLayer::accessors() {
    std::vector<std::pair<std::string, AccessorSlot>> out;
    // The owner stays empty, so whatever the function captures must itself live as long as the
    // slot is used. An empty function would read as the template's own accessor through isBase.
    for (const auto& [name, fn] : replacedAccessors) out.emplace_back(name, AccessorSlot{fn, {}});
    return out;
}

}  // namespace kestro_plm_core::cad
