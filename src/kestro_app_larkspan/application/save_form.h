#pragma once
// The product's save form as the application and the validation run reach it: the class the
// application names (save_dialog_class) builds the form over a structure for the connector;
// the left-click save shows it, the validation run builds it without showing it, asks it for the
// Upload's default choices and makes it run its Upload.
#include <functional>
#include <memory>
#include <utility>

#include "common/value.h"

class QDialog;
namespace kestro_plm_core::model_object {
class Structure;
}
namespace kestro_plm_core::odoo_interface {
class OdooInterfaceConnector;
}

namespace kestro_app_larkspan {

// What the validation run asks of the save form it built.
class UnattendedSaveForm {
public:
    virtual ~UnattendedSaveForm() = default;
    // (update product, update bill of materials) of an Upload, as the customer layer sets them.
    virtual std::pair<common::Value, common::Value> upload_options() = 0;
    // The Upload: leaves the ERP ids it found or made on the structure's nodes.
    virtual void _create_from_odoo(const common::Value& update_product, const common::Value& update_bom) = 0;
};

// Builds the save form over a structure for a connector; the form is a dialog that is also an
// UnattendedSaveForm. (The connector's SaveDialogClass.)
using SaveFormClass = std::function<std::unique_ptr<QDialog>(
    kestro_plm_core::model_object::Structure& structure, kestro_plm_core::odoo_interface::OdooInterfaceConnector& connector)>;

// The product's save form class: LarkspanSaveDialog, built and two-phase constructed, parented on
// the connector's window.
SaveFormClass saveFormClass();

}  // namespace kestro_app_larkspan
