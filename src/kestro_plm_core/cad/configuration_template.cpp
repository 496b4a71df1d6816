/*
 * Resolves accessor names to ERP model and field names: a redefinition held in slots_ wins,
 * otherwise the built-in answer applies, which for the field accessors comes from the ERP's own
 * map through field(). Because field() also folds in the redefinitions, and a redefined accessor
 * may itself call field(), _resolving_fields marks the walk that gathers them and breaks the loop.
 * build() has to run after construction, since the default dictionaries are filled through these
 * same accessors. Layers are then laid with update(), a later one winning over an earlier one.
 * Even const reads write the cache and the flag, so concurrent reads need outside locking.
 */
#include "kestro_plm_core/cad/configuration_template.h"

#include <algorithm>
#include <unordered_map>

#include "kestro_plm_core/cad/configuration.h"
#include "vuvidevur/core/session.h"
#include "vuvidevur/core/types.h"

namespace kestro_plm_core::cad {

// The row order decides the order of kinds and names in erp_field_overrides(). An accessor listed
// here is answered from the ERP's field map; the others have fixed answers in builtin().
const std::array<FieldAccessor, 9> FIELD_ACCESSORS{{
    {"odoo_document_code", "document", "document_code"},
    {"odoo_document_revision", "document", "document_revision"},
    {"odoo_document_file_name", "document", "document_file_name"},
    {"odoo_product_code", "product", "product_code"},
    {"odoo_product_default_code", "product", "product_default_code"},
    {"odoo_product_revision", "product", "product_revision"},
    {"odoo_product_name", "product", "product_name"},
    {"odoo_preview", "product", "product_preview"},
    {"odoo_product_qty", "bom_line", "product_qty"},
}};

namespace {

// Compares by content: comparing a std::string with the const char* elements does not compare
// pointers.
bool isUpdateFunction(const std::string& name) {
    const auto& names = ConfigurationTemplate::_update_function;
    return std::find_if(names.begin(), names.end(), [&](const char* n) { return name == n; }) != names.end();
}

// The pointer leads into the static table, so it stays valid; null means the name is not a field
// accessor.
const FieldAccessor* fieldAccessor(std::string_view name) {
    for (const auto& row : FIELD_ACCESSORS) {
        if (name == row.accessor) return &row;
    }
    return nullptr;
}

// A string comes back without quotes, null becomes empty text, and anything else becomes its JSON
// text, so the number 5 gives "5".
std::string asText(const common::Value& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return {};
    return value.dump();
}

// Chosen for temporaries such as an accessor's result: the string is moved out instead of copied.
std::string asText(common::Value&& value) {
    if (value.is_string()) return std::move(value.get_ref<std::string&>());
    if (value.is_null()) return {};
    return value.dump();
}

}  // namespace

bool isLogicalField(std::string_view name) {
    return std::find(vuvidevur::core::Field::ALL.begin(), vuvidevur::core::Field::ALL.end(), name) !=
           vuvidevur::core::Field::ALL.end();
}

// The default hooks ignore both the node and the direction flag.
common::Value document_name_odoo_call(FileNode*, const common::Value& value, bool) { return value; }
common::Value document_name_cad_call(FileNode*, const common::Value& value, bool) { return value; }

// Resolved names: the map with the redefinitions and the ERP's own, each made on first use and
// dropped by every update and redefinition (the same answers faster: the client asks for these
// names for every node it reads or saves).
struct ConfigurationTemplate::FieldCache {
    // Empty until the first successful walk over the redefinitions; a failed walk leaves it empty,
    // so the next call tries again.
    std::optional<vuvidevur::core::FieldMap> withOverrides;
    std::optional<vuvidevur::core::FieldMap> plain;
    // The ERP both maps were made for; a different current name makes the whole cache stale.
    std::string erp;
};

ConfigurationTemplate::ConfigurationTemplate() = default;

// The configuration is stored first because _default_dict() asks the accessors for native names,
// and these need its ERP name. The call is virtual and runs after construction, so a derived
// override takes effect here, which it would not from the base constructor.
void ConfigurationTemplate::build(const Configuration* configuration) {
    configuration_ = configuration;
    _default_dict();
}

std::shared_ptr<ConfigurationTemplate> ConfigurationTemplate::create(const Configuration* configuration) {
    auto made = std::make_shared<ConfigurationTemplate>();
    made->build(configuration);
    return made;
}

// Asked anew at each call rather than stored, so a change of application is noticed. Throws
// std::invalid_argument when the configuration has no ERP.
std::string ConfigurationTemplate::erp_name() const {
    return (configuration_ ? *configuration_ : GLOBAL_CONFIGURATION()).erp_name();
}

// Releases only this template's pointer; a copy of the template that shares the cache object keeps
// it.
void ConfigurationTemplate::dropCaches() { cache_.reset(); }

std::string ConfigurationTemplate::field(const std::string& kind, const std::string& logical) const {
    std::string erp = erp_name();
    if (!cache_ || cache_->erp != erp) {
        cache_ = std::make_shared<FieldCache>();
        cache_->erp = erp;
    }
    // During the walk, the plain map answers. Without this branch, a redefined odoo_product_code
    // that calls field("product", "product_code") would start the walk again and recurse without
    // end.
    if (_resolving_fields.value_or(false)) {
        if (!cache_->plain) cache_->plain = vuvidevur::core::erp_fields(erp);
        return cache_->plain->native(kind, logical);
    }
    if (!cache_->withOverrides) {
        // Keep the cache object: the walk may fill its plain map on the way.
        auto cache = cache_;
        FieldOverrides overrides = erp_field_overrides();
        cache->withOverrides = vuvidevur::core::erp_fields(erp, overrides);
        return cache->withOverrides->native(kind, logical);
    }
    return cache_->withOverrides->native(kind, logical);
}

// Shares the plain map with field() but never runs a redefined accessor, so it can be called from
// inside one.
std::string ConfigurationTemplate::erp_own_field(const std::string& kind, const std::string& logical) const {
    std::string erp = erp_name();
    if (!cache_ || cache_->erp != erp) {
        cache_ = std::make_shared<FieldCache>();
        cache_->erp = erp;
    }
    if (!cache_->plain) cache_->plain = vuvidevur::core::erp_fields(erp);
    return cache_->plain->native(kind, logical);
}

// Runs every redefined field accessor and groups the answers by kind. If only odoo_product_code is
// redefined and answers "x_code", the result is one kind, "product", holding the pair product_code
// and "x_code"; with no redefinitions it is empty.
FieldOverrides ConfigurationTemplate::erp_field_overrides() const {
    FieldOverrides result;
    _resolving_fields = true;
    try {
        for (const auto& row : FIELD_ACCESSORS) {
            auto slot = slots_.find(row.accessor);
            if (slot == slots_.end() || slot->second.isBase()) continue;
            // Runs layer code, which may call back into field() or throw.
            std::string native = asText(slot->second.fn());
            auto kind = std::find_if(result.begin(), result.end(),
                                     [&](const auto& item) { return item.first == row.kind; });
            if (kind == result.end()) {
                result.emplace_back(row.kind, vuvidevur::core::FieldNames{});
                // emplace_back may move the elements, so the iterator is taken again.
                kind = std::prev(result.end());
            }
            kind->second.emplace_back(row.logical, std::move(native));
        }
    } catch (...) {
        // The flag must be cleared on failure too, otherwise field() would go on ignoring the
        // redefinitions.
        _resolving_fields = false;
        throw;
    }
    _resolving_fields = false;
    return result;
}

// An entry may hold either a logical name, translated for the kind, or a native name, passed
// through as it stands. None means the entry has no ERP field.
std::optional<std::string> ConfigurationTemplate::erp_prop_name(const std::string& kind,
                                                                const AttributeEntry& entry) const {
    if (!entry.odoo) return std::nullopt;
    if (isLogicalField(*entry.odoo)) return field(kind, *entry.odoo);
    return entry.odoo;
}

// The answers used where no layer has redefined the name. An unknown name throws
// std::out_of_range.
common::Value ConfigurationTemplate::builtin(std::string_view name) const {
    if (const FieldAccessor* row = fieldAccessor(name)) return field(row->kind, row->logical);
    if (name == "odoo_checkout") return "plm.checkout";
    if (name == "odoo_document_model") return "ir.attachment";
    if (name == "odoo_product_model") return "product.product";
    if (name == "odoo_attachment_type") return "type";
    namespace SaveKeys = vuvidevur::core::SaveKeys;
    if (name == "odoo_document_file_path") return SaveKeys::FILE_PATH;
    if (name == "odoo_document_pkg_file_path") return SaveKeys::PACKAGE;
    if (name == "odoo_document_pdf_as_file") return SaveKeys::PDF;
    if (name == "odoo_document_preview_as_file") return SaveKeys::PREVIEW;
    if (name == "odoo_product_mandatory") return common::Value::array();
    // Goes through text(), so the search fields follow a redefined product code or revision.
    if (name == "product_search_fields") {
        return common::Value::array({text("odoo_product_code"), text("odoo_product_revision")});
    }
    throw std::out_of_range("ConfigurationTemplate has no accessor " + std::string(name));
}

common::Value ConfigurationTemplate::accessor(const std::string& name) const {
    auto slot = slots_.find(name);
    if (slot != slots_.end() && !slot->second.isBase()) return slot->second.fn();
    return builtin(name);
}

// Also true for a name that does not exist, as only the slots are looked at.
bool ConfigurationTemplate::isBaseAccessor(const std::string& name) const {
    auto slot = slots_.find(name);
    return slot == slots_.end() || slot->second.isBase();
}

// As asText(accessor(name)), without the name or the answer copied on the way: the client
// asks for these names for every node it reads or saves.
std::string ConfigurationTemplate::text(const char* name) const {
    // The map's transparent comparator lets the string_view be looked up without building a
    // std::string.
    auto slot = slots_.find(std::string_view(name));
    if (slot != slots_.end() && !slot->second.isBase()) return asText(slot->second.fn());
    // Same answer as builtin(), but without wrapping the name in a Value first.
    if (const FieldAccessor* row = fieldAccessor(name)) return field(row->kind, row->logical);
    return asText(builtin(name));
}

// Lets a redefinition answer a single value instead of an array: "name" gives a list of one, null
// gives an empty list. A null inside an array becomes an empty string.
std::vector<std::string> ConfigurationTemplate::textList(const char* name) const {
    std::vector<std::string> out;
    common::Value value = accessor(name);
    if (value.is_array()) {
        for (const auto& item : value) out.push_back(asText(item));
    } else if (!value.is_null()) {
        out.push_back(asText(value));
    }
    return out;
}

// The named getters below go through text() or textList(), so they answer what the layers have put
// in force, not the built-in values.
std::string ConfigurationTemplate::odoo_checkout() const { return text("odoo_checkout"); }
std::string ConfigurationTemplate::odoo_document_model() const { return text("odoo_document_model"); }
std::string ConfigurationTemplate::odoo_product_model() const { return text("odoo_product_model"); }
std::string ConfigurationTemplate::odoo_attachment_type() const { return text("odoo_attachment_type"); }
std::string ConfigurationTemplate::odoo_document_code() const { return text("odoo_document_code"); }
std::string ConfigurationTemplate::odoo_document_revision() const { return text("odoo_document_revision"); }
std::string ConfigurationTemplate::odoo_document_file_name() const { return text("odoo_document_file_name"); }
std::string ConfigurationTemplate::odoo_product_code() const { return text("odoo_product_code"); }
std::string ConfigurationTemplate::odoo_product_default_code() const { return text("odoo_product_default_code"); }
std::string ConfigurationTemplate::odoo_product_revision() const { return text("odoo_product_revision"); }
std::string ConfigurationTemplate::odoo_product_name() const { return text("odoo_product_name"); }
std::string ConfigurationTemplate::odoo_preview() const { return text("odoo_preview"); }
std::string ConfigurationTemplate::odoo_product_qty() const { return text("odoo_product_qty"); }
std::string ConfigurationTemplate::odoo_document_file_path() const { return text("odoo_document_file_path"); }
std::string ConfigurationTemplate::odoo_document_pkg_file_path() const {
    return text("odoo_document_pkg_file_path");
}
std::string ConfigurationTemplate::odoo_document_pdf_as_file() const { return text("odoo_document_pdf_as_file"); }
std::string ConfigurationTemplate::odoo_document_preview_as_file() const {
    return text("odoo_document_preview_as_file");
}
std::vector<std::string> ConfigurationTemplate::odoo_product_mandatory() const {
    return textList("odoo_product_mandatory");
}
std::vector<std::string> ConfigurationTemplate::product_search_fields() const {
    return textList("product_search_fields");
}

AttributeDict& ConfigurationTemplate::dictionary(DictKind kind) {
    switch (kind) {
    case DictKind::Document: return document_;
    case DictKind::Product: return product_;
    case DictKind::Relation: break;
    }
    // Placed after the switch so that every path returns a reference.
    return relation_;
}

// The cast is sound because the other overload only picks a member and changes nothing.
const AttributeDict& ConfigurationTemplate::dictionary(DictKind kind) const {
    return const_cast<ConfigurationTemplate*>(this)->dictionary(kind);
}

// One item per dictionary entry, with none for an entry without an ERP field, so callers must
// expect gaps and repeated names.
std::vector<std::optional<std::string>> ConfigurationTemplate::getOdooIrAttachmentNameProps() const {
    std::vector<std::optional<std::string>> out;
    for (const auto& [cad, entry] : document_) out.push_back(erp_prop_name("document", *entry));
    return out;
}

std::vector<std::optional<std::string>> ConfigurationTemplate::getOdooProductProductNameProps() const {
    std::vector<std::optional<std::string>> out;
    for (const auto& [cad, entry] : product_) out.push_back(erp_prop_name("product", *entry));
    return out;
}

// Merges by CAD property: an entry of the layer replaces the one of the same name and leaves the
// rest. A null layer is a no-op. If the layer throws midway, dictionaries already merged stay
// merged.
void ConfigurationTemplate::update(const std::shared_ptr<TemplateLayer>& layer, bool new_dict) {
    if (!layer) return;
    dropCaches();
    for (DictKind kind : ALL_DICT_KINDS) {
        std::optional<AttributeDict> offered = layer->attributes(kind);
        // A dictionary the layer does not supply stays as it is, even with new_dict.
        if (!offered) continue;
        AttributeDict& target = dictionary(kind);
        if (new_dict) target = AttributeDict();
        for (const auto& [cad, entry] : *offered) target.set(cad, entry);
    }
    auto offered = layer->accessors();
    // Names outside _update_function are ignored; if a layer offers a name twice, the last one
    // wins.
    for (const char* name : _update_function) {
        for (auto& [offeredName, slot] : offered) {
            if (offeredName != name) continue;
            AccessorSlot placed = slot;
            // The slot shares ownership of the layer, so a function that refers to it does not
            // outlive it. An owner already set is kept, as the function may come from a deeper
            // layer.
            if (!placed.isBase() && !placed.owner) placed.owner = layer;
            // A base slot is placed too, which puts the built-in answer back in force over an
            // earlier layer's redefinition.
            slots_[offeredName] = placed;
        }
    }
    // Dropped again because names resolved while the layer was being read were based on the old
    // slots.
    dropCaches();
}

void ConfigurationTemplate::redefine(const std::string& name, Accessor fn) {
    if (!isUpdateFunction(name)) {
        throw std::invalid_argument("ConfigurationTemplate has no accessor " + name);
    }
    // No owner is set: a template owning itself would never be freed. update() fills in the owner
    // when this template is laid over another.
    slots_[name] = AccessorSlot{std::move(fn), {}};
    dropCaches();
}

// Entries store the native names as resolved now; a later change of an accessor does not rewrite
// them.
void ConfigurationTemplate::_default_dict() {
    AttributeDict documents;
    AttributeEntry code;
    code.odoo = odoo_document_code();
    code.value_type = ValueType::text();
    // The hooks take a third, defaulted argument that a function pointer would not supply, hence
    // the lambda.
    code.odoo_call = [](FileNode* node, const common::Value& value) {
        return document_name_odoo_call(node, value);
    };
    code.cad_call = [](FileNode* node, const common::Value& value) {
        return document_name_cad_call(node, value);
    };
    code.cad_read_only = false;
    code.odoo_read_only = false;
    code.cad_languages = {{"IT", "odoo_document_code_IT"}};
    documents.set("odoo_document_code", makeEntry(std::move(code)));
    AttributeEntry documentRevision;
    documentRevision.odoo = odoo_document_revision();
    documentRevision.value_type = ValueType::revision();
    documents.set("odoo_document_revision", makeEntry(std::move(documentRevision)));

    auto plain = [](std::string erpField, ValueType type) {
        AttributeEntry entry;
        entry.odoo = std::move(erpField);
        entry.value_type = std::move(type);
        return makeEntry(std::move(entry));
    };
    AttributeDict products;
    products.set("odoo_product_default_code", plain(odoo_product_default_code(), ValueType::text()));
    products.set("odoo_product_code", plain(odoo_product_code(), ValueType::text()));
    products.set("odoo_product_revision", plain(odoo_product_revision(), ValueType::revision()));
    products.set("odoo_product_name", plain(odoo_product_name(), ValueType::text()));

    AttributeDict relations;
    // The quantity follows its accessor, while the two entries after it carry fixed field names.
    relations.set("RELQTY", plain(odoo_product_qty(), ValueType::real()));
    relations.set("EXCLUDE", plain("EXCLUDE", ValueType::boolean()));
    relations.set("link_kind", plain("link_kind", ValueType::text()));

    // Assigned only once all three are complete, so a failing accessor above leaves the old
    // dictionaries in place.
    document_ = std::move(documents);
    product_ = std::move(products);
    relation_ = std::move(relations);
}

// Returns a copy of the dictionary, so a caller adding or removing entries does not alter this
// one.
std::optional<AttributeDict> ConfigurationTemplate::attributes(DictKind kind) { return dictionary(kind); }

// Offers every name, including those never redefined, so laying a template over another replaces
// all of its slots.
std::vector<std::pair<std::string, AccessorSlot>> ConfigurationTemplate::accessors() {
    std::vector<std::pair<std::string, AccessorSlot>> out;
    for (const char* name : _update_function) {
        auto slot = slots_.find(name);
        out.emplace_back(name, slot == slots_.end() ? AccessorSlot{} : slot->second);
    }
    return out;
}

}  // namespace kestro_plm_core::cad
