#pragma once
// The product's ERP form connector: the engine reaches the ERP through it and it shows the
// ERP's dialogs for this product. It is the core's form connector (logins, stored login, ERP
// session, forms and dialogs) with the product's own user-context flag, its parent window kept
// for both of its bases, and the Activities command that opens the search window on the
// product an activity is about.
#include <string>
#include <tuple>

#include "common/value.h"
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"

class QWidget;

namespace kestro_app_larkspan {

// The connector's base: the core's form connector.
using ConnectorBase = kestro_plm_core::odoo_interface::OdooInterfaceConnector;

class LarkspanInterfaceConnector : public ConnectorBase {
public:
    // `forceContext` empty or none: {"fennix-Sorvane": true}. The stored login file keeps the
    // view library's name ("Tabulo"), and no Qt catalogue is loaded.
    explicit LarkspanInterfaceConnector(QWidget* parentWindow = nullptr,
                                        const common::Value& forceContext = common::Value::object());
    ~LarkspanInterfaceConnector() override;

    // The window the connector's dialogs and popups stand over.
    void setParentWindow(QWidget* parentWindow);
    // Adds and replaces keys of the user context of every later ERP call; removes none.
    void mergeContext(const common::Value& context);

    // ---- activities: the search window on the product an opened activity is about; answers
    // what that window answers, [path, document id, product id], or 0 when nothing led to it.
    common::Value _activities() override;
};

}  // namespace kestro_app_larkspan
