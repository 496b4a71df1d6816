/*
 * Joins the older call names of MainDbCall to an ERP backend that is opened on first use.
 * mainDbCallOptions packs the connection, the field template and the pws path as functions,
 * mainDbSession opens the session with them and keeps it, and legacyCallsOf narrows the session's
 * backend to the OdooCalls interface. The forwarding methods all go through legacyCalls, so
 * whichever runs first opens the session. Each of them can therefore also fail because the session
 * does not open or the backend lacks that interface.
 */
#include "kestro_plm_core/odoo_interface/main_db_call.h"

#include <algorithm>

#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/configuration_template.h"
#include "vuvidevur/core/config.h"
#include "vuvidevur/core/errors.h"
#include "vuvidevur/core/registry.h"
#include "vuvidevur/core/session.h"

namespace kestro_plm_core::odoo_interface {

using common::Value;
namespace core = vuvidevur::core;

namespace {

// The names a read sends: an attribute mapped to no field names none (Odoo refuses the whole
// read for an invalid field), and a name two attributes share reads the same column once.
std::vector<std::string> plainFieldNames(const std::vector<std::optional<std::string>>& names) {
    // Order of first appearance is kept: "name", none, "", "code", "name" gives "name", "code".
    // The linear search is enough for lists as short as field names.
    std::vector<std::string> out;
    for (const auto& name : names)
        if (name && !name->empty() && std::find(out.begin(), out.end(), *name) == out.end()) out.push_back(*name);
    return out;
}

}  // namespace

// ---- the template as the backend reads it --------------------------------------------------

TemplateOdooConfiguration::TemplateOdooConfiguration(std::shared_ptr<const cad::ConfigurationTemplate> configT)
    : configT_(std::move(configT)) {}

std::string TemplateOdooConfiguration::field(const std::string& kind, const std::string& logical) const {
    return configT_->field(kind, logical);
}

// Passed on as it is: the template answers plain strings here, not optional ones as for the two
// lists below.
std::vector<std::string> TemplateOdooConfiguration::odoo_product_mandatory() const {
    return configT_->odoo_product_mandatory();
}

// The result can be shorter than the template's list, so a position in it does not tell which
// attribute the name belongs to. The same holds for the product names below.
std::vector<std::string> TemplateOdooConfiguration::getOdooIrAttachmentNameProps() const {
    return plainFieldNames(configT_->getOdooIrAttachmentNameProps());
}

std::vector<std::string> TemplateOdooConfiguration::getOdooProductProductNameProps() const {
    return plainFieldNames(configT_->getOdooProductProductNameProps());
}

core::BackendOptions mainDbCallOptions(std::function<std::shared_ptr<tabulo::rpc::RpcConnection>()> connection) {
    // The handles hold functions rather than finished values, so nothing is connected or read from
    // the configuration while the options are built. A later change of template or path shows up
    // the next time the function is called.
    core::BackendOptions options;
    options.set_handle("rpc", kestro_erp_odoo::RpcProvider(std::move(connection)));
    // Each call wraps the template that is current at that moment in a new adapter. The adapter
    // shares ownership of the template, so a caller that still holds an older adapter can go on
    // reading it after the configuration has moved on.
    options.set_handle("configuration", kestro_erp_odoo::ConfigurationProvider([] {
                           return std::shared_ptr<const kestro_erp_odoo::OdooConfiguration>(
                               std::make_shared<TemplateOdooConfiguration>(cad::GLOBAL_CONFIGURATION()._configT()));
                       }));
    options.set_handle("pws_path",
                       kestro_erp_odoo::PwsProvider([] { return cad::GLOBAL_CONFIGURATION().current_pws_path(); }));
    return options;
}

kestro_erp_odoo::OdooCalls& legacyCallsOf(core::ErpBackend& backend, const std::string& erp) {
    // The pointer form of the cast answers null for a backend without these calls, where the
    // reference form would throw std::bad_cast. That leaves room for an error that names the
    // backend.
    if (auto* calls = dynamic_cast<kestro_erp_odoo::OdooCalls*>(&backend)) return *calls;
    // The name given by the caller goes into the message if there is one; legacyCalls gives none,
    // so there the backend's own name appears.
    throw core::ErpValidationError("The ERP backend '" + (erp.empty() ? backend.name() : erp) +
                                   "' does not offer the older ERP calls the form connector hands on");
}

// ---- the session ---------------------------------------------------------------------------

MainDbCall::~MainDbCall() = default;

core::ErpSession& MainDbCall::mainDbSession() {
    // The member is set only once open_session has returned. If opening throws, it stays empty and
    // the next call tries again from the start.
    if (!_erp_session) {
        core::ErpConfig config;
        // The ERP name is read only when a session is opened, so changing it in the configuration
        // does not affect a session that is already held.
        config.erp = cad::GLOBAL_CONFIGURATION().erp_name();
        // The function captures this object by its bare pointer and is handed to the session's
        // options, so the object must stay at its address and outlive every use of them. The
        // connection itself is asked for only when the function is called.
        config.options = mainDbCallOptions([this] { return sharedConnection(); });
        _erp_session = std::make_unique<core::ErpSession>(core::open_session(config, {}, erpRegistry));
    }
    return *_erp_session;
}

std::shared_ptr<core::ErpBackend> MainDbCall::odoo_backend() { return mainDbSession().backend(); }

// The shared pointer from odoo_backend is gone when this statement ends, so the reference relies
// on the session keeping its backend. Use it for the call at hand and do not store it.
kestro_erp_odoo::OdooCalls& MainDbCall::legacyCalls() { return legacyCallsOf(*odoo_backend()); }

// ---- the older call names -------------------------------------------------------------------

Value MainDbCall::callClientMethod(const std::string& methodName, const Value& methodArgs, const Value& kargs,
                                   const Value& context) {
    // This method and the ones below hand their arguments on unchanged and in the same order, and
    // add no checks or error handling: what the backend throws reaches the caller. A change in
    // behaviour belongs in the backend, a change of signature in both places.
    return legacyCalls().callClientMethod(methodName, methodArgs, kargs, context);
}
Value MainDbCall::callDocumentMethod(const std::string& methodName, const Value& methodArgs, const Value& kargs,
                                     const Value& context, bool forceHideInterface, bool forceRaise_error) {
    // The two flags at the end are both bool, so the compiler would accept them swapped; hiding
    // the interface comes before raising the error.
    return legacyCalls().callDocumentMethod(methodName, methodArgs, kargs, context, forceHideInterface,
                                            forceRaise_error);
}
Value MainDbCall::callMailActivity(const std::string& methodName, const Value& methodArgs, const Value& kargs,
                                   const Value& context) {
    return legacyCalls().callMailActivity(methodName, methodArgs, kargs, context);
}
Value MainDbCall::callProductMethod(const std::string& methodName, const Value& methodArgs, const Value& kargs,
                                    const Value& context, bool forceHideInterface) {
    return legacyCalls().callProductMethod(methodName, methodArgs, kargs, context, forceHideInterface);
}
std::string MainDbCall::checkCreateFreezeFolder(const Value& attachemnt_id, const std::string& download_pws_path,
                                                const Value& ir_attachment_to_download) {
    return legacyCalls().checkCreateFreezeFolder(attachemnt_id, download_pws_path, ir_attachment_to_download);
}
Value MainDbCall::createBomId(const Value& vals) { return legacyCalls().createBomId(vals); }
Value MainDbCall::createBomLineId(const Value& vals) { return legacyCalls().createBomLineId(vals); }
Value MainDbCall::createProductId(const Value& vals) { return legacyCalls().createProductId(vals); }
std::string MainDbCall::downloadDocument(const Value& attachemnt_id, int numberOfSymultaneousProcessDownload,
                                         bool force_pws_root, const std::string& pws_path) {
    // The number of downloads and force_pws_root stand side by side, and int and bool convert into
    // each other silently, so a swapped pair would still compile.
    return legacyCalls().downloadDocument(attachemnt_id, numberOfSymultaneousProcessDownload, force_pws_root,
                                          pws_path);
}
std::pair<Value, Value> MainDbCall::findRevisionsInOdoo(const std::string& product_code,
                                                        const std::string& document_code) {
    // Both codes are plain strings, the product's first. Swapped arguments compile and would look
    // up each code as the other kind.
    return legacyCalls().findRevisionsInOdoo(product_code, document_code);
}
// A domain is Odoo's search filter, a list of conditions such as [["name", "=", "A"]]; an empty
// one matches every record the user may see.
Value MainDbCall::getActivitiesLines(const Value& domain) { return legacyCalls().getActivitiesLines(domain); }
Value MainDbCall::getBomLinesFromDomain(const Value& domain, const Value& fields) {
    return legacyCalls().getBomLinesFromDomain(domain, fields);
}
Value MainDbCall::getBomsFromDomain(const Value& domain, const Value& fields) {
    return legacyCalls().getBomsFromDomain(domain, fields);
}
// Ids travel as Value whatever they identify, so the compiler cannot catch a product id given for
// a document id. The parameter names are the guide: this call takes document ids, while
// getLinkedDocumentIds and getRelatedDocuments take product ids.
Value MainDbCall::getDocumentRelatedIds(const Value& document_ids) {
    return legacyCalls().getDocumentRelatedIds(document_ids);
}
std::string MainDbCall::getDocumentTooltip(const Value& attachment_id) {
    return legacyCalls().getDocumentTooltip(attachment_id);
}
Value MainDbCall::getHtmlDocument(const Value& attachment_ids, bool with_tooltip) {
    return legacyCalls().getHtmlDocument(attachment_ids, with_tooltip);
}
Value MainDbCall::getHtmlDocumentFromCheckOut(const Value& plm_checkout_ids) {
    // The ids wanted here are those of check-outs, not of the attachments that getHtmlDocument
    // takes.
    return legacyCalls().getHtmlDocumentFromCheckOut(plm_checkout_ids);
}
Value MainDbCall::getHtmlImages(const Value& product_product_ids) {
    return legacyCalls().getHtmlImages(product_product_ids);
}
Value MainDbCall::getLinkedDocumentIds(const Value& product_id) { return legacyCalls().getLinkedDocumentIds(product_id); }
std::shared_ptr<kestrova::web::ClientController> MainDbCall::getNewClientController() {
    return legacyCalls().getNewClientController();
}
std::string MainDbCall::getPdfAttachment(const Value& attachment_id) {
    return legacyCalls().getPdfAttachment(attachment_id);
}
Value MainDbCall::getProductIdFromDomain(const Value& domain) { return legacyCalls().getProductIdFromDomain(domain); }
Value MainDbCall::getProductTemplateId(const Value& product_id) { return legacyCalls().getProductTemplateId(product_id); }
Value MainDbCall::getProductsFromDomain(const Value& domain, const Value& fields) {
    return legacyCalls().getProductsFromDomain(domain, fields);
}
Value MainDbCall::getRecentDocumentIds(const Value& limit) { return legacyCalls().getRecentDocumentIds(limit); }
Value MainDbCall::getRelatedDocuments(const Value& product_ids) {
    return legacyCalls().getRelatedDocuments(product_ids);
}
// Takes ids of product templates, where getHtmlImages takes product.product ids. Odoo numbers the
// two models separately, so the same number can mean different products.
Value MainDbCall::getTemplateHtmlImages(const Value& product_template_ids) {
    return legacyCalls().getTemplateHtmlImages(product_template_ids);
}
bool MainDbCall::isDocumentInOdoo(const Value& attributes) { return legacyCalls().isDocumentInOdoo(attributes); }
bool MainDbCall::isProductWritable(const Value& product_id) { return legacyCalls().isProductWritable(product_id); }
Value MainDbCall::unlinkBomId(const Value& bom_id) { return legacyCalls().unlinkBomId(bom_id); }
Value MainDbCall::unlinkProductId(const Value& product_id) { return legacyCalls().unlinkProductId(product_id); }
Value MainDbCall::uploadProductAttachment(const Value& attachment_data) {
    return legacyCalls().uploadProductAttachment(attachment_data);
}
// The id and the values are both Value, so swapping them would compile; the id comes first.
Value MainDbCall::writeProductId(const Value& product_id, const Value& vals) {
    return legacyCalls().writeProductId(product_id, vals);
}
// The one forwarder whose name differs from the backend's, archiveBomId. It returns nothing, so a
// caller learns of a failure only through an exception.
void MainDbCall::archive_bom(const Value& bom_id) { legacyCalls().archiveBomId(bom_id); }

}  // namespace kestro_plm_core::odoo_interface
