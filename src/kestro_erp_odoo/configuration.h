#pragma once
// What the Odoo backend asks of the client's field-mapping template, and the providers the
// client hands in as backend options ("rpc", "configuration", "pws_path").
//
// The template itself lives in the core, above this package: the core adapts it to
// OdooConfiguration. FieldMapConfiguration is the plain one a client without mapping (or a
// test) uses: the ERP's field map with optional overrides.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vuvidevur/core/fields.h"

namespace tabulo::rpc {
class RpcConnection;
}

namespace kestro_erp_odoo {

class OdooConfiguration {
public:
    virtual ~OdooConfiguration() = default;
    // The installation's native name of a logical field of a kind.
    virtual std::string field(const std::string& kind, const std::string& logical) const = 0;
    // The native names of the product fields a new product must carry a value in.
    virtual std::vector<std::string> odoo_product_mandatory() const { return {}; }
    // The fields read for a document and for a product.
    virtual std::vector<std::string> getOdooIrAttachmentNameProps() const;
    virtual std::vector<std::string> getOdooProductProductNameProps() const;

    std::string odoo_document_code() const;
    std::string odoo_document_revision() const;
    std::string odoo_document_file_name() const;
    std::string odoo_product_code() const;
    std::string odoo_product_revision() const;
    std::string odoo_product_name() const;
};

// The ERP's field map (the plm defaults unless given) laid under the overrides.
class FieldMapConfiguration : public OdooConfiguration {
public:
    explicit FieldMapConfiguration(vuvidevur::core::FieldMap fields, std::vector<std::string> mandatory = {});
    std::string field(const std::string& kind, const std::string& logical) const override;
    std::vector<std::string> odoo_product_mandatory() const override { return mandatory_; }

private:
    vuvidevur::core::FieldMap fields_;
    std::vector<std::string> mandatory_;
};

// Backend option handles.
using RpcProvider = std::function<std::shared_ptr<tabulo::rpc::RpcConnection>()>;
using ConfigurationProvider = std::function<std::shared_ptr<const OdooConfiguration>()>;
using PwsProvider = std::function<std::string()>;

}  // namespace kestro_erp_odoo
