#include "kestro_plm_core/cad/attribute_entry.h"

namespace kestro_plm_core::cad {

const char* dictName(DictKind kind) {
    switch (kind) {
    case DictKind::Document: return "_document_attributes";
    case DictKind::Product: return "_product_attributes";
    case DictKind::Relation: return "_relation_attributes";
    }
    return "";
}

std::optional<AttributeDict> TemplateLayer::attributes(DictKind) { return std::nullopt; }

std::vector<std::pair<std::string, AccessorSlot>> TemplateLayer::accessors() { return {}; }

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
    for (const auto& [name, fn] : replacedAccessors) out.emplace_back(name, AccessorSlot{fn, {}});
    return out;
}

}  // namespace kestro_plm_core::cad
