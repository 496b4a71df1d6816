#pragma once
// OdooCalls: the client's named Odoo calls under the names of its older connector, a base of
// the Odoo backend. The calls keep no state of their own: each reads, when it runs, the
// connection, the field-mapping template and the work-space folder of the class that derives
// from it. They raise the RPC connection's own errors (OdooServerError, OdooConnectionError)
// unchanged, and open no window.
//
// callNamed() is the door through which the core reaches them by name, with positional and
// named arguments as JSON values.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"
#include "kestro_erp_odoo/configuration.h"

namespace tabulo::rpc {
class RpcConnection;
}
namespace kestrova::web {
class ClientController;
}

namespace kestro_erp_odoo {

namespace versions {
class PlmClientApi;
}

inline constexpr char DOCUMENT_TABLE_NAME[] = "ir.attachment";
inline constexpr char PRODUCT_TABLE_NAME[] = "product.product";
inline constexpr char PRODUCT_TEMPLATE_TABLE_NAME[] = "product.template";
inline constexpr char PLM_CLIENT_TABLE_NAME[] = "plm.client";
inline constexpr char PLM_CHECKOUT_TABLE_NAME[] = "plm.checkout";
inline constexpr char BOM_TABLE_NAME[] = "mrp.bom";
inline constexpr char BOM_LINE_TABLE_NAME[] = "mrp.bom.line";
inline constexpr char TEMPORARY_TABLE[] = "plm.temporary";
inline constexpr char DB_THREAD[] = "plm.dbthread";
inline constexpr char PLM_MAIL_ACTIVITY[] = "mail.activity";
// The group whose members may write the company settings documents.
inline constexpr char SETTINGS_WRITER_GROUP[] = "base.group_system";

// The start of the external ids of the records the saves make by key (claimRecordIds): the
// module of Odoo's own imports, which no installed module's update removes.
inline constexpr char CLAIM_PREFIX[] = "__import__.larkspan_";

// An id or a sequence of ids as a list of ids.
common::Value _ids(const common::Value& value);
// This computer's network host name.
std::string host_name();

using DownloadErrors = std::vector<std::pair<std::string, std::string>>;

class OdooCalls {
public:
    virtual ~OdooCalls() = default;

    // ---- what the deriving class provides ----
    // What the server answers once for a whole login, asked at the first use (here: asked each time).
    virtual common::Value _for_login(const std::string& key, const std::function<common::Value()>& ask) {
        (void)key;
        return ask();
    }
    // Keeps `answer` for the login under `key` (here: kept nowhere).
    virtual void _keep_for_login(const std::string& key, const common::Value& answer) {
        (void)key;
        (void)answer;
    }
    // Hands `edit` what is kept for the login under `key`, to change where it is kept (null
    // when nothing is; here: nothing ever is).
    virtual void _edit_for_login(const std::string& key, const std::function<void(common::Value&)>& edit) {
        (void)key;
        common::Value nothing;
        edit(nothing);
    }
    virtual std::shared_ptr<tabulo::rpc::RpcConnection> activedbConnection() = 0;
    virtual std::shared_ptr<const OdooConfiguration> configuration() = 0;
    virtual std::string pws_path() = 0;
    virtual versions::PlmClientApi& server_api() = 0;
    // ErpNotSupported when the server is older than the client-only plm methods.
    virtual void _clientOnly(const std::string& what) = 0;

    // ---- lookups ----
    bool isDocumentInOdoo(const common::Value& attributes);
    common::Value getDocumentId(const common::Value& attributes);
    common::Value isDocumentRevisable(const common::Value& props, bool forceHideInterface = false);
    common::Value getProductProductId(const common::Value& attributes);
    bool isProductWritable(const common::Value& product_id);
    // (document row, product row), each an empty object when not read.
    std::pair<common::Value, common::Value> getPropsFromOdoo(const common::Value& ir_attachment_id = nullptr,
                                                             const common::Value& product_product_id = nullptr);
    // The product values (the mapping's product fields) of many products in one read, in the
    // order of the ids; an empty map for an id Odoo does not hold.
    std::vector<common::Value> getProductsPropsFromOdoo(const std::vector<common::Value>& product_ids);
    // The document's and the product's values, as the document model gives them.
    common::Value writeUpdateNode(const common::Value& document_values, const common::Value& product_values);
    common::Value attachmentCanBeSaved(const common::Value& document_attributes, bool raiseError = false,
                                       bool returnCode = false, bool skipCheckOutControl = false);
    common::Value getProductIdFromDomain(const common::Value& domain);
    common::Value getProductsFromDomain(const common::Value& domain, const common::Value& fields);
    common::Value getDocumentsFromDomain(const common::Value& domain, const common::Value& fields,
                                         const common::Value& order = false);
    std::pair<common::Value, common::Value> findRevisionsInOdoo(const std::string& product_code = "",
                                                                const std::string& document_code = "");

    // ---- products and bills of materials ----
    common::Value getBomsFromDomain(const common::Value& domain, const common::Value& fields);
    common::Value getBomLinesFromDomain(const common::Value& domain, const common::Value& fields);
    common::Value getProductTemplateId(const common::Value& product_id);
    common::Value writeProductId(const common::Value& product_id, const common::Value& vals);
    common::Value createProductId(const common::Value& vals);
    common::Value createBomId(const common::Value& vals);
    common::Value createBomLineId(const common::Value& vals);
    common::Value unlinkProductId(const common::Value& product_id);
    common::Value unlinkBomId(const common::Value& bom_id);
    void archiveBomId(const common::Value& bom_id);
    // The same writes for many records in one request each: a list of value maps in, the new
    // ids in the same order out. The server writes all of them or none (one transaction); a
    // map that misses a mandatory field refuses the whole list before anything is sent.
    common::Value createProductIds(const common::Value& vals_list);
    common::Value createBomIds(const common::Value& vals_list);
    common::Value createBomLineIds(const common::Value& vals_list);
    // Records of `model` made by key, one id per map of `vals_list`: the record the server holds
    // under the key given for it (`keys`: one list of key parts per map, made into an external
    // id; a bill's takes the company it is made in), or a new one made with the map and the key,
    // in one transaction, so that two saves at once never make one key twice. A map the server
    // refuses for its own values is answered {"error": the server's words} in its place; a
    // refusal of the whole call (credentials, rights, a field the model lacks, the connection)
    // raises. A product that misses a mandatory field is refused before anything is sent; a bill
    // of materials without a company takes its product's. Bills and lines are read and made in
    // every company of the user.
    //
    // What the server holds under a key binds only while it is a record of the model a save made
    // (its external id made with "noupdate", as only the save's import makes them) and, for a
    // product, one the user can read in the current company, active, that still holds the map's
    // code and revision: else the map is made under a key of its own (the key and the number of
    // what a save made, or a part nobody can know for what no save made), answered {"id": the new
    // record, "notice": what was found, in the user's words}. Where the user may read external
    // ids, they are read before the import, and what no save made is never written.
    //
    // Not `checked`, what the keys hold is answered unchecked, for checkClaimedRecordIds to check
    // once for many such calls (the pieces of one list). `ahead`, the keys later calls of the
    // same operation (vuvidevur::core::ErpOperation) claim records of the model under (the pieces
    // after this one): what the server holds under them is read with this call's own, and the
    // calls after it read nothing for them.
    common::Value claimRecordIds(const std::string& model, const common::Value& vals_list, const common::Value& keys,
                                 bool checked = true, const common::Value& ahead = common::Value());
    // The check claimRecordIds makes of what the keys held, made of `answers`, those of unchecked
    // claims of the same maps and keys (the same order): the answers, checked, those made apart
    // made again under keys of their own.
    common::Value checkClaimedRecordIds(const std::string& model, const common::Value& vals_list,
                                        const common::Value& keys, const common::Value& answers);
    // The context of a call that reaches the records of every company the user may work in,
    // the current company first; empty for a user of one company.
    common::Value companiesContext();
    // The templates of many products, in the order of the ids, in one read.
    common::Value getProductTemplateIds(const common::Value& product_ids);
    // Notes, of the products just made from `vals_list` (their ids in `ids`, in order), those
    // that made a template of their own (given none).
    void _noteFreshProducts(const common::Value& vals_list, const common::Value& ids);
    // Removes, of the files attached to records taken for new (whose earlier copies were not
    // looked for), every copy of one file on one record but the newest: a save beside this one
    // that made or found the same new product attached its own copy meanwhile. One look for all
    // of them, one removal where there are copies; nothing where none was attached so.
    virtual void settleFreshAttachments() {}
    // Whether the template was made by a product this login created and holds no attachment
    // this login made since: its attachments need not be looked for. Taken once: the answer is
    // false from the next ask on.
    bool _takeFreshTemplate(const common::Value& template_id);
    // The seconds a call may wait for the server's answer: what a list of writes is sized by.
    double callTimeout();
    // The server's address as the connection reaches it ("http://host:8069"); asks nothing.
    std::string serverAddress();
    // Whether a create of several products keeps the picture of each: Odoo 19 keeps the first
    // one's only, and also of one write of a picture to several products; it keeps a picture
    // written to several templates on each of them. Asks nothing of the server.
    bool batchKeepsPictures();
    // Writes one picture in `image_field` to the templates (and so to their one variant each)
    // in one request.
    void writeTemplatePictures(const common::Value& template_ids, const std::string& image_field,
                               const common::Value& picture);
    // Raises, before anything is written, saying which rights the logged user lacks and which
    // Odoo groups give them on this server's version, when the user is in none of the groups
    // that give a right the save needs; `needs` lists "products" and "bills of materials".
    // The groups are known from the login (askSaveRights, _user_in_group).
    void checkSaveRights(const common::Value& needs);
    // Asks, once a user logged in, whether the user is in the groups that give each right a
    // save needs (versions::save_rights), in as few requests as the server allows: the
    // settings writers' group first (which the settings' own check asks too), then, for a
    // system administrator, the ids of every such group at once, else the server's has_group
    // of each group until one gives the right. Kept for the login: the Upload's check asks
    // nothing. A failure is logged and left to the Upload's check to ask again.
    void askSaveRights();
    // Whether the user `uid` is in the group of that external id ("base.group_system"), as
    // res.users.has_group answers, asked once per login and group. For a logged user the server
    // said is a system administrator, the groups of versions::save_rights are looked up in the
    // groups the login read, through the groups' ids (ir.model.data, which Odoo lets no one but an
    // administrator read), asked once per login: every check after costs nothing.
    bool _user_in_group(const common::Value& uid, const std::string& group);
    // The same, asked of the server now whatever the login knows, and kept for the login's
    // later checks: a right taken away or given meanwhile is seen at once.
    bool _user_in_group_now(const common::Value& uid, const std::string& group);
    // Raises, before anything is written, when product.product lacks one of `fields` (the
    // fields the saves read and write products by): without the PLM module the engineering
    // fields are missing. One fields_get, the one the field catalogue asks (kept for the login).
    void checkPlmFields(const common::Value& fields);
    // Raises, naming the server module it needs, when the server lacks the archive method that
    // archiveBomId calls; sends nothing that writes.
    void checkArchiveBomId();
    common::Value isProductRevisable(const common::Value& props, bool forceHideInterface = false);

    // ---- documents ----
    common::Value latestDocumentRevisions(const common::Value& document_codes);
    common::Value getNextDocumentName(const common::Value& doc_name);
    void postNote(const std::string& model, const common::Value& record_ids, const std::string& body);
    common::Value getDocumentRelatedIds(const common::Value& document_ids);
    std::pair<common::Value, common::Value> relatedDocuments(const common::Value& attributes);
    common::Value getCloneLayoutIds(const common::Value& document_ids);
    common::Value getCloneDocumentValues(const common::Value& document_id, const common::Value& old_product = nullptr,
                                         const common::Value& new_product = nullptr);

    // ---- save transaction ----
    common::Value getNewThreadTransaction(const common::Value& uniqueDictDocuments);
    common::Value saveSingleLevel(const common::Value& tuple_info_object, const std::string& configuration = "");
    bool canIUpload(const common::Value& ir_attachment_id, const common::Value& dbThread);
    // Throws what the transfer throws. A printout path that names no file is a failure too
    // (a printout was asked for and is missing): answered, one text, after the file went up.
    std::vector<std::string> upload_document(const common::Value& unique_key, const common::Value& ir_attachment_id,
                         const std::string& preview_path, const std::string& print_out_path,
                         const std::string& file_path, const common::Value& dbThread);
    // Never throws; answers what failed, one text per failure (empty when all went up).
    std::vector<std::string> uploadToZipFrom(const common::Value& ir_attachment_id, const std::string& file_to_upload,
                                             const common::Value& pkg_files);
    std::vector<std::string> uploadExtraFile(const common::Value& extra_files, const common::Value& product_id = nullptr,
                                             const common::Value& attachment_id = nullptr);
    void notifieDoneToDbThread(const common::Value& unique_key, const common::Value& dbThread,
                               const common::Value& exception = false);
    // Many reports in one request: `reports` a list of [thread key, transaction id, exception]
    // triples, in the order plm is to learn them. plm takes all of them or none.
    void notifieDoneToDbThreads(const common::Value& reports);
    common::Value saveRelationNew(const common::Value& root_document_id, const common::Value& parent_product_id,
                                  const common::Value& parent_ir_attachment_id, const common::Value& child_tuple_ids);
    // A logged-in transfer client: the save run's own while one runs, else a new one.
    std::shared_ptr<kestrova::web::ClientController> getNewClientController();
    common::Value uploadProductAttachment(const common::Value& attachment_data);

    // ---- download into the work space ----
    std::string downloadDocument(const common::Value& attachemnt_id, int numberOfSymultaneousProcessDownload = 4,
                                 bool force_pws_root = false, const std::string& pws_path = "");
    std::string checkCreateFreezeFolder(const common::Value& attachemnt_id, const std::string& download_pws_path,
                                        const common::Value& ir_attachment_to_download);
    common::Value lastCadSaves(const common::Value& attachment_ids);
    void updateFilesTime(const common::Value& attachment_ids);

    // ---- previews, related and recent documents ----
    common::Value getHtmlDocument(const common::Value& attachment_ids = common::Value::array(), bool with_tooltip = false);
    std::string getDocumentTooltip(const common::Value& attachment_id);
    common::Value getHtmlImages(const common::Value& product_product_ids);
    common::Value getTemplateHtmlImages(const common::Value& product_template_ids);
    common::Value getHtmlDocumentFromCheckOut(const common::Value& plm_checkout_ids);
    common::Value getRelatedDocuments(const common::Value& product_ids = common::Value::array());
    common::Value getLinkedDocumentIds(const common::Value& product_id);
    common::Value getRecentDocumentIds(const common::Value& limit = 30);
    // The printout written as a PDF in a private temporary folder of its own; "" when none.
    std::string getPdfAttachment(const common::Value& attachment_id);

    // ---- generic model calls and activities ----
    common::Value callClientMethod(const std::string& methodName, const common::Value& methodArgs = common::Value::array(),
                                   const common::Value& kargs = common::Value::object(),
                                   const common::Value& context = common::Value::object());
    // A method of "mail.activity". By name it is "callMailActivite", as the connector's shim and
    // the older callers know it; spelt right here (issue 86 asked for it).
    common::Value callMailActivity(const std::string& methodName, const common::Value& methodArgs = common::Value::array(),
                                   const common::Value& kargs = common::Value::object(),
                                   const common::Value& context = common::Value::object());
    common::Value callDocumentMethod(const std::string& methodName, const common::Value& methodArgs = common::Value::array(),
                                     const common::Value& kargs = common::Value::object(),
                                     const common::Value& context = common::Value::object(),
                                     bool forceHideInterface = false, bool forceRaise_error = false);
    common::Value callProductMethod(const std::string& methodName, const common::Value& methodArgs = common::Value::array(),
                                    const common::Value& kargs = common::Value::object(),
                                    const common::Value& context = common::Value::object(),
                                    bool forceHideInterface = true);
    common::Value getActivitiesLines(const common::Value& domain = nullptr);

    // ---- by name ----
    // The call names, in the class's order.
    static const std::vector<std::string>& NAMES();
    // Runs the named call with JSON arguments (positional, then named); a call whose answer is
    // no JSON value (the transfer client) is refused here. std::invalid_argument for an
    // unknown name.
    common::Value callNamed(const std::string& name, const common::Value& args, const common::Value& kwargs);

    // The failures of the last transfer of files, (file name, reason); none before any.
    std::optional<DownloadErrors> _download_errors;

protected:
    // claimRecordIds and checkClaimedRecordIds: given `answers`, what they were is checked rather
    // than anything loaded first.
    common::Value claimRecords(const std::string& model, const common::Value& vals_list, const common::Value& keys,
                               bool checked, const common::Value* answers, const common::Value& ahead = common::Value());
    // One claimRecords call, its phases as named steps (calls_claims.cpp).
    class ClaimRun;
    // Gives each bill of materials of the list without a company its product's company, read
    // in one request; nothing for a user of one company.
    void setBillCompanies(common::Value& vals_list);

    // While sharing (a save runs), the first upload call logs a client in and the others use
    // it, instead of logging in one per call: a web login cost every file of a save two more
    // requests (asked for by issue 14: one web login per save run).
    bool shareRunClient_ = false;
    std::shared_ptr<kestrova::web::ClientController> runClient_;
};

}  // namespace kestro_erp_odoo
