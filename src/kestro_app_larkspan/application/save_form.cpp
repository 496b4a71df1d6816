#include "kestro_app_larkspan/application/save_form.h"

#include "kestro_plm_core/client/form_connector.h"
#include "common/value.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/configuration_template.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/relation_model_object.h"
#include "kestro_plm_core/model_object/structure.h"
#include "vuvidevur/core/contract.h"

namespace kestro_app_larkspan {

namespace save_form_detail {

SaveFormClass& installed() {
    static SaveFormClass form;
    return form;
}

// The engine's save of the whole structure: documents, products and bills of materials as
// the ERP backend's save run writes them.
class EngineSaveUpload : public UnattendedSaveForm {
public:
    EngineSaveUpload(kestro_plm_core::model_object::Structure& structure, kestro_plm_core::client::FormConnector& connector)
        : structure_(structure), connector_(connector) {}
    std::pair<bool, bool> upload_options() override { return {false, false}; }
    void _create_from_odoo(bool, bool) override {
        // A file's document is saved under its product's code when the CAD gave it none.
        auto tpl = kestro_plm_core::cad::GLOBAL_CONFIGURATION()._configT();
        const std::string documentCode = tpl->odoo_document_code();
        const std::string productCode = tpl->odoo_product_code();
        common::Value save = structure_.getFlatSaveStructure();
        for (const auto& [product, file] : save["product_document"].items()) {
            common::Value& document = save["documents"][file.get<std::string>()];
            const common::Value code = document.value(documentCode, common::Value());
            if (!code.is_null() && !(code.is_string() && code.get<std::string>().empty()) && code != common::Value(false))
                continue;
            const common::Value fromProduct = save["products"][product].value(productCode, common::Value());
            if (fromProduct.is_string() && !fromProduct.get<std::string>().empty()) document[documentCode] = fromProduct;
        }
        structure_.saveToOdoo(connector_.backend(), nullptr, save);
        structure_.waitForSave();
        // The products: found by their code, else created with the mapped values, and left on
        // the nodes as the form's Upload leaves them.
        const std::string productName = tpl->odoo_product_name();
        auto backend = connector_.backend();
        for (auto* relation : structure_.productRelations()) {
            auto* node = relation->innerFileNode();
            const std::string configuration = relation->configuration();
            const common::Value code = node->getComponentProp(productCode, configuration, true);
            if (!code.is_string() || code.get<std::string>().empty()) continue;
            auto found = backend->find_products(code.get<std::string>());
            common::Value id;
            if (!found.empty()) {
                id = found.front().key();
            } else {
                common::Value values{{productCode, code}};
                const common::Value name = node->getComponentProp(productName, configuration, true);
                if (!name.is_null()) values[productName] = name;
                id = backend->create_product(values).key();
            }
            node->setOdooIds(id, 0, configuration);
        }
    }

private:
    kestro_plm_core::model_object::Structure& structure_;
    kestro_plm_core::client::FormConnector& connector_;
};

}  // namespace save_form_detail

void setSaveFormClass(SaveFormClass form) { save_form_detail::installed() = std::move(form); }

const SaveFormClass& installedSaveFormClass() { return save_form_detail::installed(); }

SaveFormClass saveFormClass() {
    if (const auto& form = save_form_detail::installed()) return form;
    return [](kestro_plm_core::model_object::Structure& structure, kestro_plm_core::client::FormConnector& connector) {
        return std::unique_ptr<UnattendedSaveForm>(new save_form_detail::EngineSaveUpload(structure, connector));
    };
}

}  // namespace kestro_app_larkspan
