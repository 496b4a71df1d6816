#pragma once
// What the validation run uses of the product's save form: built over a structure and the
// connector without being shown, asked for the Upload's default choices, and made to run its
// Upload. The save form registers its class (setSaveFormClass); until one is registered the
// Upload is the engine's own save of the structure through the ERP backend.
#include <functional>
#include <memory>
#include <utility>

namespace kestro_plm_core::client {
class FormConnector;
}
namespace kestro_plm_core::model_object {
class Structure;
}

namespace kestro_app_larkspan {

class UnattendedSaveForm {
public:
    virtual ~UnattendedSaveForm() = default;
    // (update product, update bill of materials) of an Upload.
    virtual std::pair<bool, bool> upload_options() = 0;
    // The Upload: leaves the ERP ids it found or made on the structure's nodes.
    virtual void _create_from_odoo(bool update_product, bool update_bom) = 0;
};

using SaveFormClass = std::function<std::unique_ptr<UnattendedSaveForm>(
    kestro_plm_core::model_object::Structure& structure, kestro_plm_core::client::FormConnector& connector)>;

// Installs the save form's class; an empty one removes it.
void setSaveFormClass(SaveFormClass form);
// The installed class; empty when none is.
const SaveFormClass& installedSaveFormClass();
// The installed class, else the engine's save of the structure.
SaveFormClass saveFormClass();

}  // namespace kestro_app_larkspan
