#pragma once
// What a document node asks of the ERP form connector it was made with: the ERP session's
// backend and the named ERP calls the node's operations use. The form connector of the
// application implements it; a call the connector does not offer fails with ConnectorError.
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"

namespace vuvidevur::core {
class ErpBackend;
}

namespace kestro_plm_core::model_object {

class FileModelObject;

class ConnectorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ErpConnector {
public:
    virtual ~ErpConnector() = default;

    // The backend of the connector's ERP session (it follows the current connection).
    virtual std::shared_ptr<vuvidevur::core::ErpBackend> backend();

    // The ERP's next free document name for a code, unchanged.
    virtual common::Value getNextDocumentName(const common::Value& code);
    // (document values, product values) the ERP holds for the two ids, each empty when its
    // id is missing (false, none or 0).
    virtual std::pair<common::Value, common::Value> getPropsFromOdoo(const common::Value& documentId,
                                                                     const common::Value& productId);
    // The product values the ERP holds for each id, in the order of the ids (an empty map for
    // one it does not hold). Here one getPropsFromOdoo per id; a connector that can read them
    // together does so in one request.
    virtual std::vector<common::Value> getProductsPropsFromOdoo(const std::vector<common::Value>& productIds);
    virtual bool isDocumentRevisable(const common::Value& documentValues);
    virtual bool isProductRevisable(const common::Value& productValues);
    virtual common::Value getDocumentId(const common::Value& documentValues);
    virtual common::Value getProductProductId(const common::Value& productValues);
    // (flag, message): whether the ERP lets the document be saved.
    virtual std::pair<bool, std::string> attachmentCanBeSaved(const common::Value& documentValues);
    // (attachment id, product id) the ERP answers for the node's ERP view.
    virtual std::pair<common::Value, common::Value> writeUpdateNode(FileModelObject& node);
};

}  // namespace kestro_plm_core::model_object
