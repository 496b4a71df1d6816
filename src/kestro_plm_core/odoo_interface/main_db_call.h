#pragma once
// The ERP session of the form connector and the older ERP call names it still answers.
//
// The session is opened on first use through the ERP contract, with backend options through
// which the backend follows the connector: "rpc" answers the connector's RPC connection when
// asked (so a new login needs no refresh), "configuration" the field-mapping template in force
// and "pws_path" the work-space folder in force. The older call names (the ERP requirements'
// DELEGATED and RENAMED) are answered by the session backend's own calls, reached through the
// C++ interface kestro_erp_odoo::OdooCalls (the application's start refuses, through the ERP
// requirements, a backend whose class does not name them).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"
#include "kestro_erp_odoo/calls.h"

namespace tabulo::rpc {
class RpcConnection;
}
namespace vuvidevur::core {
class ErpBackend;
class ErpSession;
class Registry;
class BackendOptions;
}  // namespace vuvidevur::core
namespace kestro_plm_core::cad {
class ConfigurationTemplate;
}

namespace kestro_plm_core::odoo_interface {

// The core's field-mapping template as the Odoo backend reads it.
class TemplateOdooConfiguration : public kestro_erp_odoo::OdooConfiguration {
public:
    explicit TemplateOdooConfiguration(std::shared_ptr<const cad::ConfigurationTemplate> configT);
    std::string field(const std::string& kind, const std::string& logical) const override;
    std::vector<std::string> odoo_product_mandatory() const override;
    // The template's mapped fields, each once, entries that name no field left out.
    std::vector<std::string> getOdooIrAttachmentNameProps() const override;
    std::vector<std::string> getOdooProductProductNameProps() const override;

private:
    std::shared_ptr<const cad::ConfigurationTemplate> configT_;
};

// The backend options of the connector's session: "rpc" (answers `connection()` when asked),
// "configuration" (the process-wide configuration's template when asked) and "pws_path" (the
// process-wide configuration's work-space folder when asked).
vuvidevur::core::BackendOptions mainDbCallOptions(std::function<std::shared_ptr<tabulo::rpc::RpcConnection>()> connection);

// The backend's older calls, or ErpValidationError naming the ERP (`erp`, else the backend's
// own name) when it has none.
kestro_erp_odoo::OdooCalls& legacyCallsOf(vuvidevur::core::ErpBackend& backend, const std::string& erp = "");

class MainDbCall {
public:
    virtual ~MainDbCall();

    // The connector's RPC connection.
    virtual tabulo::rpc::RpcConnection& activedbConnection() = 0;
    // The session, opened with the options above at the first call and kept.
    vuvidevur::core::ErpSession& mainDbSession();
    std::shared_ptr<vuvidevur::core::ErpBackend> odoo_backend();
    // The session backend's older calls (opening the session when needed).
    kestro_erp_odoo::OdooCalls& legacyCalls();

    // ---- the older call names, handed to the backend unchanged ----
    // (The names the engine's connector interface also has - getDocumentId,
    // getProductProductId, getPropsFromOdoo, attachmentCanBeSaved and the like - are answered
    // by the connector in the engine's shapes; legacyCalls() gives them in the older shapes.)
    common::Value callClientMethod(const std::string& methodName, const common::Value& methodArgs = common::Value::array(),
                                   const common::Value& kargs = common::Value::object(),
                                   const common::Value& context = common::Value::object());
    common::Value callDocumentMethod(const std::string& methodName, const common::Value& methodArgs = common::Value::array(),
                                     const common::Value& kargs = common::Value::object(),
                                     const common::Value& context = common::Value::object(),
                                     bool forceHideInterface = false, bool forceRaise_error = false);
    // By name "callMailActivite", the name the delegated calls keep; spelt right here (issue 86
    // asked for it).
    common::Value callMailActivity(const std::string& methodName, const common::Value& methodArgs = common::Value::array(),
                                   const common::Value& kargs = common::Value::object(),
                                   const common::Value& context = common::Value::object());
    common::Value callProductMethod(const std::string& methodName, const common::Value& methodArgs = common::Value::array(),
                                    const common::Value& kargs = common::Value::object(),
                                    const common::Value& context = common::Value::object(),
                                    bool forceHideInterface = true);
    std::string checkCreateFreezeFolder(const common::Value& attachemnt_id, const std::string& download_pws_path,
                                        const common::Value& ir_attachment_to_download);
    common::Value createBomId(const common::Value& vals);
    common::Value createBomLineId(const common::Value& vals);
    common::Value createProductId(const common::Value& vals);
    std::string downloadDocument(const common::Value& attachemnt_id, int numberOfSymultaneousProcessDownload = 4,
                                 bool force_pws_root = false, const std::string& pws_path = "");
    std::pair<common::Value, common::Value> findRevisionsInOdoo(const std::string& product_code = "",
                                                                const std::string& document_code = "");
    common::Value getActivitiesLines(const common::Value& domain = nullptr);
    common::Value getBomLinesFromDomain(const common::Value& domain, const common::Value& fields);
    common::Value getBomsFromDomain(const common::Value& domain, const common::Value& fields);
    common::Value getDocumentRelatedIds(const common::Value& document_ids);
    std::string getDocumentTooltip(const common::Value& attachment_id);
    common::Value getHtmlDocument(const common::Value& attachment_ids = common::Value::array(), bool with_tooltip = false);
    common::Value getHtmlDocumentFromCheckOut(const common::Value& plm_checkout_ids);
    common::Value getHtmlImages(const common::Value& product_product_ids);
    common::Value getLinkedDocumentIds(const common::Value& product_id);
    std::shared_ptr<kestrova::web::ClientController> getNewClientController();
    std::string getPdfAttachment(const common::Value& attachment_id);
    common::Value getProductIdFromDomain(const common::Value& domain);
    common::Value getProductTemplateId(const common::Value& product_id);
    common::Value getProductsFromDomain(const common::Value& domain, const common::Value& fields);
    common::Value getRecentDocumentIds(const common::Value& limit = 30);
    common::Value getRelatedDocuments(const common::Value& product_ids = common::Value::array());
    common::Value getTemplateHtmlImages(const common::Value& product_template_ids);
    bool isDocumentInOdoo(const common::Value& attributes);
    bool isProductWritable(const common::Value& product_id);
    common::Value unlinkBomId(const common::Value& bom_id);
    common::Value unlinkProductId(const common::Value& product_id);
    common::Value uploadProductAttachment(const common::Value& attachment_data);
    common::Value writeProductId(const common::Value& product_id, const common::Value& vals);
    // The renamed one: the backend's archiveBomId.
    void archive_bom(const common::Value& bom_id);

    // The registry the session is opened from; none: the process-wide one. Set before the
    // session is first opened.
    vuvidevur::core::Registry* erpRegistry = nullptr;

protected:
    // The connection as the backend holds it: shared, so a worker's copy of the backend keeps
    // it alive.
    virtual std::shared_ptr<tabulo::rpc::RpcConnection> sharedConnection() = 0;

private:
    std::unique_ptr<vuvidevur::core::ErpSession> _erp_session;
};

}  // namespace kestro_plm_core::odoo_interface
