/*
 * Supplies a factory that builds the save dialog over the caller's structure and connector,
 * passing on their addresses without taking ownership.
 */
#include "kestro_app_larkspan/application/save_form.h"

#include "kestro_app_larkspan/save_form/larkspan_save_dialog.h"
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"
#include "kestro_plm_core/model_object/structure.h"

namespace kestro_app_larkspan {

SaveFormClass saveFormClass() {
    return [](kestro_plm_core::model_object::Structure& structure,
              kestro_plm_core::odoo_interface::OdooInterfaceConnector& connector) -> std::unique_ptr<QDialog> {
        // The form lives shorter than the connector the application owns.
        std::shared_ptr<kestro_plm_core::model_object::ErpConnector> held(
            std::shared_ptr<void>(), static_cast<kestro_plm_core::model_object::ErpConnector*>(&connector));
        // Aliasing an empty shared_ptr gives held the connector's address but no control block, so
        // dropping the last copy never deletes the connector.
        return LarkspanSaveDialog::create(&structure, std::move(held),
                                          connector.kestro_plm_core::client::FormConnector::_parentWindow);
    };
}

}  // namespace kestro_app_larkspan
