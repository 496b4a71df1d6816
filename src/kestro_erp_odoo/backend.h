#pragma once
// OdooBackend: the ERP contract against an Odoo server of major version 18, 19 or 20 with the
// plm module, over the RPC connection; the same object carries the client's named Odoo calls
// (OdooCalls), so both share one connection and one set of options.
//
// Backend options (BackendOptions):
//   "rpc"             handle: an RpcProvider, or a std::shared_ptr<RpcConnection>; the client's
//                     connection, asked at every use (absent: connect() makes the backend's own)
//   "configuration"   handle: a ConfigurationProvider answering the client's field template
//   "pws_path"        handle: a PwsProvider answering the current work-space folder
//   "connection_type" "jsonrpc" (default), "secure-jsonrpc", "xmlrpc", "secure-xmlrpc"
//   "api_id_field"    the ir.attachment field a configurator keeps its item id in ("api_id")
//   "bom_type"        the type of the bills of materials create_bom makes ("normal")
//   "ca_file"         trusted certificates for the backend's own secure connection (tests)
//
// Every contract operation that reaches the server turns the RPC connection's errors into the
// contract's: OdooConnectionError into ErpConnectionError, a refusal into ErpServerError with
// the server's message whole, any other OdooRpcError with the fault's summary (the RPC error
// kept as the nested cause; see backend_errors.h).
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kestro_erp_odoo/calls.h"
#include "kestro_erp_odoo/configuration.h"
#include "kestro_erp_odoo/sheet_templates.h"
#include "vuvidevur/core/contract.h"

namespace kestro_erp_odoo {

namespace K = vuvidevur::core::Kind;

// The user context the backend's own connection carries for the client: {"fennix": true}.
const common::Value& CLIENT_CONTEXT();
// plm's check-out flag -> CheckOutStatus.
const std::vector<std::pair<std::string, std::string>>& CHECK_OUT_FLAGS();
// Kind -> its Odoo model, in this order: document, product, product template (no other kind).
const std::vector<std::pair<std::string, std::string>>& MODELS();
// The field types that carry a relation to another model.
const std::set<std::string>& RELATIONAL_TYPES();
// Kind -> the default columns of a search, and the fields a search text is matched in, for the
// two kinds that can be searched; logical names (resolved per installation) or native ones.
const std::map<std::string, std::vector<std::string>>& SEARCH_COLUMNS();
const std::map<std::string, std::vector<std::string>>& TEXT_FIELDS();
inline constexpr char BOM_MODEL[] = "mrp.bom";
inline constexpr char BOM_LINE_MODEL[] = "mrp.bom.line";
inline constexpr char COMPANY_MODEL[] = "res.company";
inline constexpr char CHECKOUT_MODEL[] = "plm.checkout";
// The mark a settings document written apart (a validation run's own, see write_settings_apart)
// carries at the start of its description, followed by its writer's id: readers of the
// company's settings never take such a document for the company's.
inline constexpr char SETTINGS_APART_MARK[] = "Mapping of a validation run, removed at its end: ";
// The Odoo model of a kind by MODELS; "" for another kind.
std::string model_of(const std::string& kind);

// A write of a settings document refused because another user (or another session) saved it
// after this login read it: nothing was written, and their change stands.
class SettingsChangedSinceRead : public vuvidevur::core::ErpServerError {
public:
    using vuvidevur::core::ErpServerError::ErpServerError;
};

// What a login last read (or wrote) of a settings document: the attachment (0 when the company
// had none), its stored content (Base64 text, or none), which a write checks the server's
// document against, and the id of the user who wrote it (none when unknown).
struct SettingsSeen {
    int id = 0;
    common::Value content;
    common::Value writer;
};

class OdooBackend : public vuvidevur::core::ErpBackend, public OdooCalls {
public:
    // The class's name ("odoo") and capabilities; an instance answers them as name() and
    // capabilities(), the contract's accessors.
    static constexpr char NAME[] = "odoo";
    static const std::set<std::string>& CAPABILITIES();
    // The plm defaults of the logical field names (ODOO_FIELDS), which the registry merges an
    // installation's overrides over.
    static const vuvidevur::core::FieldMap& fields();
    static const std::set<std::string>& BOM_LINE_OWN_FIELDS();
    static vuvidevur::core::BackendClass backend_class();

    explicit OdooBackend(const vuvidevur::core::BackendOptions& options = {});

    // ---- support ----
    // The active connection: the own one once connect succeeded, else the provider's answer,
    // asked at every read. Without one it fails with a plain error (not one of the contract's)
    // rather than answering null: every caller goes on to call through it.
    std::shared_ptr<tabulo::rpc::RpcConnection> activedbConnection() override;
    std::shared_ptr<const OdooConfiguration> configuration() override;
    std::string pws_path() override;
    versions::PlmClientApi& server_api() override;
    void _clientOnly(const std::string& what) override;
    std::string _field(const std::string& kind, const std::string& logical);
    common::Value _host();
    common::Value _identity(const vuvidevur::core::ErpRef& ref);
    common::Value _key(const vuvidevur::core::ErpRef& ref, std::initializer_list<const char*> kinds);
    common::Value _key(const vuvidevur::core::ErpRef& ref, const std::vector<std::string>& kinds);
    const vuvidevur::core::BackendOptions& options() const { return options_; }
    // Seconds a document told to wait is asked again after, in a save (5; tests shorten it).
    double save_wait_seconds = 5;

    // ---- session ----
    void connect(const vuvidevur::core::Credentials& credentials) override;
    bool is_connected() override;
    vuvidevur::core::ServerInfo server_info() override;
    std::shared_ptr<vuvidevur::core::ErpBackend> for_thread() override;

    // ---- files ----
    std::optional<vuvidevur::core::Path> download(const vuvidevur::core::ErpRef& ref, const vuvidevur::core::Path& workspace,
                                                  bool force_root = false) override;
    std::vector<std::string> download_problems() override;
    std::optional<vuvidevur::core::DocumentFile> document_file(const vuvidevur::core::ErpRef& ref) override;
    // Odoo's own SHA-1 of each attachment's data ("checksum"), read in one call; none for an
    // attachment without data or a digest that is not one.
    std::vector<std::optional<std::string>> file_checksums(const std::vector<vuvidevur::core::ErpRef>& refs) override;
    vuvidevur::core::ErpRef attach_file(const vuvidevur::core::ErpRef& owner, const vuvidevur::core::Path& path,
                                        bool replace = false) override;
    // Removes the attachments of those ids that are still there.
    void _remove_attachments(const common::Value& ids);
    void settleFreshAttachments() override;
    common::Value _attached_before(const std::string& model, const common::Value& owner_id, const std::string& name,
                                   const std::string& extension);

    // ---- save ----
    vuvidevur::core::SaveResult save(const common::Value& structure, vuvidevur::core::Progress* progress = nullptr) override;
    vuvidevur::core::SavePreview save_preview(const common::Value& structure) override;
    std::string next_product_code(const std::string& prefix = "PROD", int digits = 5) override;
    std::optional<sheet_templates::AlignResult> align_sheet_templates(const std::string& root);

    // ---- check-in, check-out ----
    std::vector<vuvidevur::core::ErpRef> find_documents(const std::string& code,
                                                        const common::Value& revision = nullptr) override;
    vuvidevur::core::CheckInAnalysis analyse_check_in(const vuvidevur::core::ErpRef& ref) override;
    void check_in(const std::vector<vuvidevur::core::CheckInItem>& items) override;
    vuvidevur::core::CheckOutState check_out_state(const vuvidevur::core::ErpRef& ref) override;
    void request_check_out(const vuvidevur::core::ErpRef& ref) override;
    vuvidevur::core::CheckOutAnalysis analyse_check_out(const vuvidevur::core::ErpRef& ref) override;
    std::vector<vuvidevur::core::CheckOutItem> check_out(const std::vector<vuvidevur::core::CheckOutItem>& items,
                                                         bool force = false) override;
    static std::optional<vuvidevur::core::DateTime> _server_date(const common::Value& value);
    // One entry of plm's check-in analysis, or of its check-out answers for the document `ref`,
    // as the contract's item; plm's record travels in the item's payload.
    vuvidevur::core::CheckInItem _check_in_item(const common::Value& entry);
    static vuvidevur::core::CheckOutItem _check_out_item(const vuvidevur::core::ErpRef& ref, const common::Value& entry);

    // ---- browse, search ----
    vuvidevur::core::ResultPage search(const std::string& kind, const vuvidevur::core::Query& query,
                                       std::int64_t offset = 0, std::int64_t limit = 40,
                                       const std::optional<vuvidevur::core::Names>& columns = std::nullopt) override;
    vuvidevur::core::ResultPage my_checkouts(std::int64_t offset = 0, std::int64_t limit = 40) override;
    std::vector<vuvidevur::core::Preview> previews(const std::vector<vuvidevur::core::ErpRef>& refs) override;

    // ---- products ----
    std::vector<vuvidevur::core::ErpRef> find_products(const std::string& code,
                                                       const common::Value& revision = nullptr) override;
    common::Value read_product(const vuvidevur::core::ErpRef& ref, const vuvidevur::core::Names& fields) override;
    vuvidevur::core::ErpRef create_product(const common::Value& values) override;
    void write_product(const vuvidevur::core::ErpRef& ref, const common::Value& values) override;
    vuvidevur::core::ErpRef copy_product(const vuvidevur::core::ErpRef& ref) override;
    void delete_product(const vuvidevur::core::ErpRef& ref) override;
    bool is_product_revisable(const vuvidevur::core::ErpRef& ref) override;
    vuvidevur::core::ErpRef product_template(const vuvidevur::core::ErpRef& ref) override;

    // ---- bills of materials ----
    std::vector<vuvidevur::core::ErpRef> find_boms(const vuvidevur::core::ErpRef& product) override;
    std::vector<vuvidevur::core::ResultRow> bom_lines(const vuvidevur::core::ErpRef& bom) override;
    vuvidevur::core::ErpRef create_bom(const vuvidevur::core::ErpRef& product, const common::Value& values) override;
    vuvidevur::core::ErpRef create_bom_line(const vuvidevur::core::ErpRef& bom, const common::Value& values) override;
    void delete_bom(const vuvidevur::core::ErpRef& bom) override;
    void archive_bom(const vuvidevur::core::ErpRef& bom) override;
    common::Value bom_line_fields() override;

    // ---- settings, field catalogue, translations, native, configurator ----
    common::Value custom_settings(const std::string& name = "settings") override;
    void write_custom_settings(const std::string& name, const common::Value& values) override;
    bool can_write_custom_settings() override;
    // Why the logged user may not write the settings: the user and the group it takes on this
    // server's version ("the user 'stockman' is not in the group Administration / Settings of
    // Odoo 18"). Asks nothing of the server.
    std::string settings_refusal();
    // Who wrote the content of `name` this login last read (custom_settings), so that the trust
    // the functions get is always their own writer's, never a later one's; a login that read
    // nothing yet reads the document for it.
    vuvidevur::core::SettingsWriter settings_writer(const std::string& name = "settings") override;
    // What this login last read or wrote of the settings `name`; none before either. A write of
    // the company's document (write_custom_settings) is refused with SettingsChangedSinceRead
    // when the server's document is no longer that one. A caller that holds what it read for
    // longer than its next read (the Mapping dialog, open while the tray reads the settings
    // again) gives it back before writing (settings_read_as), so that the write is checked
    // against the copy it edited.
    std::optional<SettingsSeen> settings_seen(const std::string& name);
    void settings_read_as(const std::string& name, const SettingsSeen& seen);
    // Settings written apart: from now on this backend writes the settings document `name` into
    // a document of its own, beside the company's, which it leaves as it is (its content and its
    // last writer, whose trust its functions have). The document is made at the first write, an
    // attachment of the same name, and read and written by id from then on. Its description is
    // `marker` (which begins with SETTINGS_APART_MARK: std::invalid_argument otherwise) followed
    // by the digest of what each write sent with it ("sha256:" and 64 hexadecimal digits of the
    // decoded bytes), so that whoever finds it can tell whether it still holds its writer's bytes.
    // `beforeWrite` is told each content (Base64 text, as stored) before it is sent, `made` the
    // document's id once the server answered its creation.
    void write_settings_apart(const std::string& name, const std::string& marker,
                              std::function<void(const std::string& content)> beforeWrite = {},
                              std::function<void(int id)> made = {});
    // Ends writing `name` apart: the company's own document is read and written again.
    void end_settings_apart(const std::string& name);
    // The documents of the settings `name` marked `marker` removed where each still holds one of
    // the contents `written` (Base64 text) and the digest of its mark, if it has one; those that
    // hold anything else (another writer wrote them since) are left, and named. Neither list
    // has an id when the server holds no such document (yet: a creation may still be on its way).
    struct ApartPutBack {
        std::vector<int> removed;
        std::vector<int> left;
    };
    ApartPutBack remove_settings_apart(const std::string& name, const std::string& marker,
                                       const std::vector<std::string>& written);
    // The documents written apart of the settings `name` on the active company that the server
    // made more than `age` ago, whoever made them: removed where each still holds its writer's
    // bytes (the digest its mark carries; for a mark without one, no write since it was made),
    // else left and named.
    ApartPutBack remove_stale_settings_apart(const std::string& name, std::chrono::seconds age);
    std::vector<vuvidevur::core::ErpField> product_fields() override;
    vuvidevur::core::Languages languages() override;
    void write_translations(const vuvidevur::core::ErpRef& product, const common::Value& values) override;
    common::Value read_translations(const vuvidevur::core::ErpRef& product, const vuvidevur::core::Names& fields) override;
    common::Value native(const common::Value& args = common::Value::array(),
                         const common::Value& kwargs = common::Value::object()) override;
    std::optional<vuvidevur::core::ConfiguredDocument> document_for_configuration(const std::string& api_id) override;

    // The named calls by name (OdooCalls::callNamed), errors of the RPC layer unchanged.
    common::Value call(const std::string& operation, const common::Value& args = common::Value::array(),
                       const common::Value& kwargs = common::Value::object()) override;

    // Internal pieces shared by the operations.
    common::Value _model_fields(const std::string& model);
    // The field definitions with "string", "type", "readonly" and "store" (an empty map when the
    // server gives none).
    common::Value _model_fields_full(const std::string& model);
    // The installation's native name of each field name, in order, repeats kept.
    vuvidevur::core::Names _natives(const std::string& kind, const vuvidevur::core::Names& names);
    common::Value _domain(const std::string& kind, const vuvidevur::core::Query& query);
    common::Value _read_fields(const std::string& kind, const vuvidevur::core::Names& columns);
    std::vector<vuvidevur::core::ResultRow> _rows(const std::string& kind, const common::Value& records,
                                                  const vuvidevur::core::Names& columns);
    common::Value _pick(const std::string& kind, const vuvidevur::core::ErpRef& ref, const vuvidevur::core::Names& fields);
    // The company's attachments holding the settings document (never one written apart), and
    // the newest of them (0: none), or the document written apart once it is made.
    std::vector<int> _settings_attachments(const std::string& name);
    int _settings_attachment(const std::string& name);
    // Writes the document's stored content (Base64 text), made when the company has none; the
    // company's document only while the server's is the one this login last read or wrote.
    void _put_settings_content(const std::string& name, const std::string& content);
    // The company's settings document as the server holds it now: its attachment ("id", 0 for
    // none), its content ("content", Base64 text or none) and the id of the user who last wrote
    // it ("writer"), read together.
    common::Value _settings_document(const std::string& name);
    // What the server answers once for a whole login (the users' groups and logins): asked at
    // the first use, kept until the connection logs in again. Asked afresh at each use, one save
    // sent the same group check for every part, each a round trip to a server tens of ms away.
    // The company's settings documents are not kept here: another administrator's save is seen
    // at the next read.
    common::Value _for_login(const std::string& key, const std::function<common::Value()>& ask) override;
    void _forget_for_login(const std::string& keyPrefix);
    // Keeps `answer` for the login under `key`, as _for_login would have kept what it asked.
    void _keep_for_login(const std::string& key, const common::Value& answer) override;
    // Changes what is kept for the login under `key` where it is kept: a list that one save
    // takes from part by part is not copied out and back for each part.
    void _edit_for_login(const std::string& key, const std::function<void(common::Value&)>& edit) override;
    // The login the memo holds answers of (the memo emptied when it was another's) and `key` as
    // the memo keeps it, scoped to the active company.
    std::pair<std::shared_ptr<void>, std::string> _login_scope(const std::string& key);
    // The records of a kind with that code (and revision, unless null); none for an empty code.
    std::vector<vuvidevur::core::ErpRef> _find_by_code(const std::string& kind, const std::string& code,
                                                       const common::Value& revision, const char* codeField,
                                                       const char* revisionField);

private:
    vuvidevur::core::BackendOptions options_;
    RpcProvider _rpc_provider;
    std::shared_ptr<tabulo::rpc::RpcConnection> _own_rpc;
    std::mutex api_mutex_;
    std::shared_ptr<versions::PlmClientApi> _api;
    std::optional<vuvidevur::core::Credentials> _credentials;
    std::mutex login_memo_mutex_;
    std::weak_ptr<void> login_memo_of_;  // the transport of the login the answers belong to
    std::map<std::string, common::Value> login_memo_;
    struct SettingsApart {
        std::string marker;
        std::function<void(const std::string&)> beforeWrite;
        std::function<void(int)> made;
        int id = 0;  // the document, once made
    };
    std::mutex apart_mutex_;
    std::map<std::string, SettingsApart> apart_;  // by settings name
};

}  // namespace kestro_erp_odoo
