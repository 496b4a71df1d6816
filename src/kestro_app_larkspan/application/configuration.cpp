#include "kestro_app_larkspan/application/configuration.h"

namespace kestro_app_larkspan {

namespace cad = kestro_plm_core::cad;

LarkspanConfigurationTemplate::LarkspanConfigurationTemplate() {
    redefine("odoo_product_code", [] { return common::Value("default_code"); });
    redefine("odoo_product_mandatory", [] { return common::Value::array({"name", "default_code"}); });
    redefine("product_search_fields", [] { return common::Value::array({"default_code"}); });
}

void LarkspanConfigurationTemplate::_default_dict() {
    ConfigurationTemplate::_default_dict();
    auto text = [](std::string field) {
        cad::AttributeEntry entry;
        entry.odoo = std::move(field);
        entry.value_type = cad::ValueType::text();
        return cad::makeEntry(std::move(entry));
    };
    document_attributes() = cad::AttributeDict();
    cad::AttributeDict products;
    products.set("odoo_product_default_code", text(odoo_product_default_code()));
    products.set("odoo_product_name", text(odoo_product_name()));
    product_attributes() = std::move(products);
}

const cad::IntegrationTable& SUPPORTED_INTEGRATIONS() {
    static const cad::IntegrationTable table{
        {"solidedge", {"SolidEdge.Application", "EDGE.gif"}},
        {"solidworks", {"SldWorks.Application", "SLDWORKS.gif"}},
        {"inventor", {"Inventor.Application", "INV.gif"}},
    };
    return table;
}

}  // namespace kestro_app_larkspan
