/*
 * Default bodies for the connector's calls: each throws ConnectorError naming the call unless a
 * derived connector overrides it, except getProductsPropsFromOdoo, which is built on
 * getPropsFromOdoo.
 */
#include "kestro_plm_core/model_object/erp_connector.h"

namespace kestro_plm_core::model_object {

namespace {

// Marked noreturn because the bodies below have return types but end in this call without a return
// statement.
[[noreturn]] void notOffered(const char* call) {
    throw ConnectorError(std::string(call) + " is not offered by this ERP connector");
}

}  // namespace

// The error names the call erp_session, not backend, so that is the word to look for in a message.
std::shared_ptr<vuvidevur::core::ErpBackend> ErpConnector::backend() { notOffered("erp_session"); }
common::Value ErpConnector::getNextDocumentName(const common::Value&) {
    notOffered("getNextDocumentName");
}
std::pair<common::Value, common::Value> ErpConnector::getPropsFromOdoo(const common::Value&, const common::Value&) {
    notOffered("getPropsFromOdoo");
}
std::vector<common::Value> ErpConnector::getProductsPropsFromOdoo(const std::vector<common::Value>& productIds) {
    std::vector<common::Value> out;
    out.reserve(productIds.size());
    // The call is virtual, so overriding getPropsFromOdoo alone makes this work too. Without that
    // override the first id throws, while an empty list still answers an empty vector.
    for (const common::Value& id : productIds) out.push_back(getPropsFromOdoo(common::Value(), id).second);
    return out;
}
bool ErpConnector::isDocumentRevisable(const common::Value&) { notOffered("isDocumentRevisable"); }
bool ErpConnector::isProductRevisable(const common::Value&) { notOffered("isProductRevisable"); }
common::Value ErpConnector::getDocumentId(const common::Value&) { notOffered("getDocumentId"); }
common::Value ErpConnector::getProductProductId(const common::Value&) {
    notOffered("getProductProductId");
}
std::pair<bool, std::string> ErpConnector::attachmentCanBeSaved(const common::Value&) {
    notOffered("attachmentCanBeSaved");
}
std::pair<common::Value, common::Value> ErpConnector::writeUpdateNode(FileModelObject&) {
    notOffered("writeUpdateNode");
}

}  // namespace kestro_plm_core::model_object
