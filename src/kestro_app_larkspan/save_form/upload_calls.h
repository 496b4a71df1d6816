#pragma once
// The named ERP calls the save form's Upload writes through: products, their templates, bills
// of materials and their lines, by the ERP's own ids. A backend that offers the calls under
// these names (the Odoo backend) answers them itself; any other backend answers them through
// the ERP contract's operations (a backend lacking an operation raises ErpNotSupported).
#include <functional>
#include <memory>
#include <string>

#include "common/value.h"

namespace vuvidevur::core {
class ErpBackend;
}

namespace kestro_app_larkspan {

using BackendProvider = std::function<std::shared_ptr<vuvidevur::core::ErpBackend>()>;

class UploadCalls {
public:
    explicit UploadCalls(BackendProvider backend);
    virtual ~UploadCalls() = default;

    // The ERP backend of the moment; std::runtime_error "Not logged in" when there is none.
    std::shared_ptr<vuvidevur::core::ErpBackend> odoo_backend() const;

    // The new product's id.
    virtual common::Value createProductId(const common::Value& vals);
    virtual common::Value getProductTemplateId(const common::Value& product_id);
    virtual void writeProductId(const common::Value& product_id, const common::Value& vals);
    // The new BOM's id; `vals` holds "product_id" and "product_tmpl_id".
    virtual common::Value createBomId(const common::Value& vals);
    // The new line's id; `vals` holds "bom_id", "product_id" and "product_qty".
    virtual common::Value createBomLineId(const common::Value& vals);
    virtual void unlinkBomId(const common::Value& bom_id);
    // Archives the BOM when the ERP reports it active.
    virtual void archive_bom(const common::Value& bom_id);

private:
    // Answers the backend's own named call, or none when the backend has no such call.
    std::optional<common::Value> named(const std::string& call, const common::Value& args) const;

    BackendProvider backend_;
};

}  // namespace kestro_app_larkspan
