/*
 * Turns the core's logical field names into the native names used with Odoo. The named getters of
 * OdooConfiguration all go through the virtual field(), so one override of it changes the getters
 * and the two property lists built on them. FieldMapConfiguration answers field() from the map it
 * was given.
 */
#include "kestro_erp_odoo/mapping.h"

#include "kestro_erp_odoo/configuration.h"
#include "vuvidevur/core/refs.h"

namespace kestro_erp_odoo {

namespace mapping {

const vuvidevur::core::FieldMap& ODOO_FIELDS() {
    namespace F = vuvidevur::core::Field;
    namespace K = vuvidevur::core::Kind;
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference. One native name can stand under two kinds (engineering_code for documents and
    // products), so a look-up needs the kind too.
    static const vuvidevur::core::FieldMap fields(vuvidevur::core::FieldsByKind{
        {K::DOCUMENT,
         {{F::DOCUMENT_CODE, "engineering_code"},
          {F::DOCUMENT_REVISION, "engineering_revision"},
          {F::DOCUMENT_FILE_NAME, "name"}}},
        {K::PRODUCT,
         {{F::PRODUCT_CODE, "engineering_code"},
          {F::PRODUCT_DEFAULT_CODE, "default_code"},
          {F::PRODUCT_REVISION, "engineering_revision"},
          {F::PRODUCT_NAME, "name"},
          {F::PRODUCT_PREVIEW, "image_1920"}}},
        {K::BOM_LINE, {{F::PRODUCT_QTY, "product_qty"}}},
    });
    return fields;
}

}  // namespace mapping

namespace K = vuvidevur::core::Kind;
namespace F = vuvidevur::core::Field;

// The order is code, revision, file name, state. engineering_state is a literal that does not pass
// through field(), so a client's mapping cannot rename it.
std::vector<std::string> OdooConfiguration::getOdooIrAttachmentNameProps() const {
    return {odoo_document_code(), odoo_document_revision(), odoo_document_file_name(), "engineering_state"};
}
std::vector<std::string> OdooConfiguration::getOdooProductProductNameProps() const {
    return {odoo_product_code(), odoo_product_revision(), odoo_product_name(), "engineering_state"};
}
std::string OdooConfiguration::odoo_document_code() const { return field(K::DOCUMENT, F::DOCUMENT_CODE); }
std::string OdooConfiguration::odoo_document_revision() const { return field(K::DOCUMENT, F::DOCUMENT_REVISION); }
std::string OdooConfiguration::odoo_document_file_name() const { return field(K::DOCUMENT, F::DOCUMENT_FILE_NAME); }
std::string OdooConfiguration::odoo_product_code() const { return field(K::PRODUCT, F::PRODUCT_CODE); }
std::string OdooConfiguration::odoo_product_revision() const { return field(K::PRODUCT, F::PRODUCT_REVISION); }
std::string OdooConfiguration::odoo_product_name() const { return field(K::PRODUCT, F::PRODUCT_NAME); }

FieldMapConfiguration::FieldMapConfiguration(vuvidevur::core::FieldMap fields, std::vector<std::string> mandatory)
    : fields_(std::move(fields)), mandatory_(std::move(mandatory)) {}

std::string FieldMapConfiguration::field(const std::string& kind, const std::string& logical) const {
    return fields_.native(kind, logical);
}

}  // namespace kestro_erp_odoo
