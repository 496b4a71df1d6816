#pragma once
// The plm module's native names of the logical field names.
#include "vuvidevur/core/fields.h"

namespace kestro_erp_odoo::mapping {

// document: engineering_code, engineering_revision, name; product: engineering_code,
// default_code, engineering_revision, name, image_1920; bom_line: product_qty.
const vuvidevur::core::FieldMap& ODOO_FIELDS();

}  // namespace kestro_erp_odoo::mapping
