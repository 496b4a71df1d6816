#pragma once
// The named ERP calls the save form's Upload writes through: products, their templates, bills
// of materials and their lines, by the ERP's own ids. A backend that offers the calls under
// these names (the Odoo backend) answers them itself; any other backend answers them through
// the ERP contract's operations (a backend lacking an operation raises ErpNotSupported).
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

    // The same calls for many records at once, one outcome per item in order: its answer, or
    // the error the ERP gave for it. A backend with the list calls gets one request, which the
    // server writes whole or not at all; when it refuses the list, the items are sent one by one
    // to find which it refuses (what it wrote of the list was undone with it). A connection
    // that fails during the list leaves every item with that error. A backend without the
    // list calls gets one call per item. The items are lent to the call, not copied: they are
    // moved into its request and are back in the vector, as they were, when it returns.
    struct Outcome {
        common::Value value;
        std::exception_ptr error;
    };
    using Outcomes = std::vector<Outcome>;
    Outcomes createProducts(std::vector<common::Value>& vals_list);
    Outcomes productTemplates(std::vector<common::Value>& product_ids);
    Outcomes createBoms(std::vector<common::Value>& vals_list);
    Outcomes createBomLines(std::vector<common::Value>& vals_list);
    // Raises, saying what the server lacks, when archive_bom cannot work on this server.
    virtual void checkArchiveBom();

private:
    // Answers the backend's own named call, or none when the backend has no such call.
    std::optional<common::Value> named(const std::string& call, const common::Value& args) const;
    Outcomes each(const char* listCall, std::vector<common::Value>& items,
                  const std::function<common::Value(const common::Value&)>& one);

    BackendProvider backend_;
};

}  // namespace kestro_app_larkspan
