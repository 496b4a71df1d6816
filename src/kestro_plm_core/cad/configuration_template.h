#pragma once
// The field-mapping template: the ERP model and field names the client uses, answered
// through accessors, and the three dictionaries that map CAD properties to ERP fields for
// documents, products and BOM lines.
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/value.h"
#include "kestro_plm_core/cad/attribute_entry.h"
#include "vuvidevur/core/fields.h"

namespace kestro_plm_core::cad {

class Configuration;

// The key of an attribute entry that names its ERP field.
inline constexpr char ERP_FIELD_KEY[] = "odoo";

// kind → logical field name → native name, in the order of FIELD_ACCESSORS.
using FieldOverrides = vuvidevur::core::FieldsByKind;

// An accessor that names a logical ERP field.
struct FieldAccessor {
    const char* accessor;
    const char* kind;
    const char* logical;
};
extern const std::array<FieldAccessor, 9> FIELD_ACCESSORS;

// The default hooks of the document code entry: each answers the value unchanged.
common::Value document_name_odoo_call(FileNode* node, const common::Value& value, bool toOdoo = true);
common::Value document_name_cad_call(FileNode* node, const common::Value& value, bool toCad = true);

// Built in two phases: construct, then build() (or create()), so that the accessors a derived
// class redefines in its constructor count when the default dictionaries are made.
class ConfigurationTemplate : public TemplateLayer {
public:
    // The dictionaries a layer may supply and the accessors it may replace, in laying order.
    static constexpr std::array<const char*, 3> _update_dict{"_document_attributes", "_product_attributes",
                                                             "_relation_attributes"};
    static constexpr std::array<const char*, 19> _update_function{
        "odoo_document_model",           "odoo_checkout",
        "odoo_product_model",            "odoo_document_code",
        "odoo_document_file_name",       "odoo_document_file_path",
        "odoo_document_pkg_file_path",   "odoo_document_pdf_as_file",
        "odoo_document_preview_as_file", "odoo_document_revision",
        "odoo_product_code",             "odoo_product_default_code",
        "odoo_product_revision",         "odoo_product_name",
        "odoo_product_qty",              "odoo_preview",
        "odoo_attachment_type",          "odoo_product_mandatory",
        "product_search_fields"};

    ConfigurationTemplate();
    ConfigurationTemplate(const ConfigurationTemplate&) = default;
    ConfigurationTemplate& operator=(const ConfigurationTemplate&) = default;
    ~ConfigurationTemplate() override = default;

    // Second phase: remembers the configuration whose ERP it follows (the process-wide one when
    // none is given) and makes the default dictionaries.
    void build(const Configuration* configuration = nullptr);
    static std::shared_ptr<ConfigurationTemplate> create(const Configuration* configuration = nullptr);

    // The ERP name of the configuration.
    std::string erp_name() const;
    // The native name of a logical field for a kind, with this template's redefinitions laid
    // over the ERP's own map. Answers are cached until the next update().
    std::string field(const std::string& kind, const std::string& logical) const;
    // The ERP's own native name of a logical field for a kind, whatever this template
    // redefines (the PLM module's product code where a product keys its products by another).
    std::string erp_own_field(const std::string& kind, const std::string& logical) const;
    // The names this template redefines: kind → logical name → native name.
    FieldOverrides erp_field_overrides() const;
    // The ERP field an entry maps to (a logical name resolved for the kind), or none.
    std::optional<std::string> erp_prop_name(const std::string& kind, const AttributeEntry& entry) const;

    std::string odoo_checkout() const;
    std::string odoo_document_model() const;
    std::string odoo_product_model() const;
    std::string odoo_attachment_type() const;
    std::string odoo_document_code() const;
    std::string odoo_document_revision() const;
    std::string odoo_document_file_name() const;
    std::string odoo_product_code() const;
    std::string odoo_product_default_code() const;
    std::string odoo_product_revision() const;
    std::string odoo_product_name() const;
    std::string odoo_preview() const;
    std::string odoo_product_qty() const;
    std::string odoo_document_file_path() const;
    std::string odoo_document_pkg_file_path() const;
    std::string odoo_document_pdf_as_file() const;
    std::string odoo_document_preview_as_file() const;
    std::vector<std::string> odoo_product_mandatory() const;
    std::vector<std::string> product_search_fields() const;
    // The accessor of that name, as the template has it in force now.
    common::Value accessor(const std::string& name) const;
    // Whether the accessor of that name is the template's own implementation.
    bool isBaseAccessor(const std::string& name) const;

    // The dictionaries themselves, not copies.
    AttributeDict& document_attributes() { return document_; }
    AttributeDict& product_attributes() { return product_; }
    AttributeDict& relation_attributes() { return relation_; }
    const AttributeDict& document_attributes() const { return document_; }
    const AttributeDict& product_attributes() const { return product_; }
    const AttributeDict& relation_attributes() const { return relation_; }
    AttributeDict& dictionary(DictKind kind);
    const AttributeDict& dictionary(DictKind kind) const;

    std::vector<std::optional<std::string>> getOdooIrAttachmentNameProps() const;
    std::vector<std::optional<std::string>> getOdooProductProductNameProps() const;

    // Lays one layer over the template: each dictionary it supplies is merged (into a new
    // empty one when new_dict), each accessor it supplies replaces the template's.
    void update(const std::shared_ptr<TemplateLayer>& layer, bool new_dict = false);

    // Replaces the three dictionaries with new default ones.
    virtual void _default_dict();

    // As a layer (the application layer is a template): its dictionaries and every accessor.
    std::optional<AttributeDict> attributes(DictKind kind) override;
    std::vector<std::pair<std::string, AccessorSlot>> accessors() override;

    std::string searchComponendDocumentAlignament = "bottom";
    // Absent until the first erp_field_overrides; true while that walk runs.
    mutable std::optional<bool> _resolving_fields;

protected:
    // For a derived template's constructor: its own implementation of an accessor.
    void redefine(const std::string& name, Accessor fn);

private:
    common::Value builtin(std::string_view name) const;
    std::string text(const char* name) const;
    std::vector<std::string> textList(const char* name) const;
    void dropCaches();

    const Configuration* configuration_ = nullptr;
    AttributeDict document_;
    AttributeDict product_;
    AttributeDict relation_;
    std::map<std::string, AccessorSlot, std::less<>> slots_;

    struct FieldCache;
    mutable std::shared_ptr<FieldCache> cache_;
};

// Whether a name is one of the ten logical field names of the ERP contract.
bool isLogicalField(std::string_view name);

}  // namespace kestro_plm_core::cad
