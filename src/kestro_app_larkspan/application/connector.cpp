#include "kestro_app_larkspan/application/connector.h"

#include <QTranslator>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/configuration_template.h"
#include "tabulo/rpc/connection.h"

namespace kestro_app_larkspan {

using common::Value;
namespace cad = kestro_plm_core::cad;

namespace {

common::logging::Logger& connectorLog() {
    static common::logging::Logger& logger =
        common::logging::getLogger("kestro_app_larkspan.OdooInterface.odoo_interface_connector");
    return logger;
}

// The user context of a new connector: the one given, else the product's default flag.
Value productContext(const Value& forceContext) {
    if (forceContext.is_object() && !forceContext.empty()) return forceContext;
    return Value{{"fennix-Sorvane", true}};
}

}  // namespace

LarkspanInterfaceConnector::LarkspanInterfaceConnector(QWidget* parentWindow, const Value& forceContext)
    : ConnectorBase(parentWindow, productContext(forceContext)) {
    LK_LOG_TO(connectorLog(), common::logging::DEBUG, "LarkspanInterfaceConnector");
    // The product keeps the view library's name for its stored login file, and loads no catalogue.
    tabulo::MainConnector::app_name = tabulo::name;
    translator.reset();
    LK_LOG_TO(connectorLog(), common::logging::DEBUG, "Done LarkspanInterfaceConnector");
}

LarkspanInterfaceConnector::~LarkspanInterfaceConnector() = default;

void LarkspanInterfaceConnector::setParentWindow(QWidget* parentWindow) {
    kestro_plm_core::client::FormConnector::_parentWindow = parentWindow;
    tabulo::MainConnector::_parentWindow = parentWindow;
}

void LarkspanInterfaceConnector::mergeContext(const Value& extra) {
    if (!extra.is_object()) return;
    if (!context.is_object()) context = Value::object();
    for (const auto& [key, value] : extra.items()) {
        context[key] = value;
        rpc_connector().setContextValue(key, value);
    }
}

Value LarkspanInterfaceConnector::_activities() {
    LK_LOG_TO(connectorLog(), common::logging::DEBUG, "Activities Start");
    const Value table = getActivitiesDefDict();
    auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
    const std::string productModel = tpl->odoo_product_model();
    const std::string codeField = tpl->odoo_product_code();
    if (table.is_object() && !table.empty()) {
        const Value line = activitiesView(table, QStringLiteral("Opened Activities"), this);
        if (common::pycompat::truthy(line)) {
            const Value id = line.is_object() ? line.value("id", Value(false)) : Value(false);
            const Value records =
                callMailActivity("read", Value::array({id}), Value{{"fields", Value::array({"res_id", "res_model"})}});
            for (const auto& record : records.is_array() ? records : Value::array()) {
                const Value resId = record.value("res_id", Value(false));
                const Value resModel = record.value("res_model", Value(false));
                if (resModel != Value("product.product")) continue;
                const Value products =
                    callProductMethod("read", Value::array({resId}), Value{{"fields", Value::array({codeField})}});
                if (!products.is_array() || products.empty()) continue;
                const Value code = products[0].value(codeField, Value(""));
                // The search window opens filtered on that product; its answer, as it gives it.
                auto [path, documentId, productId] =
                    showSearch(productModel, Value::array({Value::array({codeField, "=", code})}));
                return Value::array({path, documentId, productId});
            }
        }
    }
    LK_LOG_TO(connectorLog(), common::logging::DEBUG, "Activities End");
    return 0;
}

}  // namespace kestro_app_larkspan
