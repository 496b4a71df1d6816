#pragma once
// The product's layer of the CAD-to-ERP field mapping and the CADs it works with.
#include <memory>

#include "kestro_plm_core/cad/application_info.h"
#include "kestro_plm_core/cad/configuration_template.h"

namespace kestro_app_larkspan {

// No document property at this layer; the product's default code and name from the CAD
// properties "odoo_product_default_code" and "odoo_product_name"; the product code is the
// ERP's default code, which a new product must carry with its name, and products are looked
// up by it alone.
class LarkspanConfigurationTemplate : public kestro_plm_core::cad::ConfigurationTemplate {
public:
    LarkspanConfigurationTemplate();
    void _default_dict() override;
};

// CAD name to (COM ProgID, icon file of the CAD picker).
const kestro_plm_core::cad::IntegrationTable& SUPPORTED_INTEGRATIONS();

}  // namespace kestro_app_larkspan
