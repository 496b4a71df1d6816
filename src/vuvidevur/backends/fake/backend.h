#pragma once
// The ERP backend "fake", kept wholly in memory: the client can log in, save, check in and
// out, download, search and browse with no server.
//
// Where the client can see it, it follows the plm rules: a new document is checked out to the
// user who saved it; a released document can be revised but not saved over; a save refuses a
// document that is not checked out to the saving user; a document held by another user cannot
// be checked out. It declares neither save preview, product numbering, printouts, activities
// nor bill-of-materials writing.
//
// Options (BackendOptions values unless said otherwise):
//   "password"        the one password a login is accepted with (no check when absent)
//   "settings"        the initial content of the settings document "settings"
//   "settings_author" the login that wrote that initial document (unknown when absent)
//   "settings_admins" the logins allowed to write company settings
//                     (these two let the backend tell who wrote a settings document and whether
//                     that login may write company settings: code kept in the settings runs
//                     only when its writer was allowed to write it, and a client is tested
//                     against this backend for that as for a real ERP)
//   "settings_writer" whether the logged user may write settings documents (truth value);
//                     when absent: membership in "settings_admins" when given, else true
//   "product_fields"  the product field catalogue, a list of objects with the ErpField names
//   "languages"       the active languages, a list of [code, name] pairs
//   "native"          handle: a NativeHandler that answers every native call
//
// settings_writer(name) answers the login that last wrote the document and whether that
// login may write company settings: membership in "settings_admins" when that option is
// given, else true for a document written through this backend (the write was allowed) and
// "cannot tell" for the initial document of an unknown author.
//
// The store indexes its records by key and by code, so a save, a search and a structure tree
// take time linear in their size.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vuvidevur/core/contract.h"

namespace vuvidevur::backends::fake {

using core::ErpRef;
using common::Value;

inline constexpr char DRAFT[] = "draft";
inline constexpr char RELEASED[] = "released";
// The columns of a document row and of a product row.
const std::vector<std::string>& DOCUMENT_COLUMNS();
const std::vector<std::string>& PRODUCT_COLUMNS();

// Answers a native call: positional arguments (array), named arguments (object).
using NativeHandler = std::function<Value(const Value& args, const Value& kwargs)>;

class FakeBackend : public core::ErpBackend {
public:
    static constexpr char NAME[] = "fake";
    static const std::set<std::string>& CAPABILITIES();
    // The class as validation and the registry see it.
    static core::BackendClass backend_class();

    explicit FakeBackend(const core::BackendOptions& options = {});

    // -- seeding (not part of the contract)
    ErpRef add_document(const std::string& code, const Value& revision = 0,
                        const std::string& file_name = "", const core::Bytes& content = {},
                        const std::string& state = DRAFT,
                        const std::optional<std::string>& checked_out_by = std::nullopt,
                        const Value& api_id = nullptr);
    ErpRef add_product(const std::string& code, const Value& revision = 0,
                       const std::string& name = "", const std::string& state = DRAFT);

    // -- the store, open to whoever holds the backend
    // A table of records: record key -> record, walked in creation order (ascending keys).
    using Table = std::map<std::int64_t, Value>;
    const core::BackendOptions& options() const { return options_; }
    // The tables by their names: the document records, the product records, and the settings
    // documents as stored (name -> JSON text). Read-only here: a record's code is indexed.
    const Table& documents() const { return documents_; }
    const Table& products() const { return products_; }
    const std::map<std::string, std::string>& settings() const { return settings_; }
    const std::string& user() const { return _user; }
    // The record of a key, nullptr when none. A record may be changed in place (to seed a
    // tree of children, say), but not its code, which the look-ups index.
    const Value* document_record(std::int64_t key) const;
    Value* document_record(std::int64_t key);
    const Value* product_record(std::int64_t key) const;
    std::size_t document_count() const { return documents_.size(); }
    std::size_t product_count() const { return products_.size(); }
    const std::vector<std::pair<ErpRef, std::string>>& notes() const { return notes_; }
    const std::vector<ErpRef>& check_out_requests() const { return check_out_requests_; }
    const std::vector<std::pair<Value, Value>>& native_calls() const { return native_calls_; }

    // -- session
    void connect(const core::Credentials& credentials) override;
    bool is_connected() override;
    core::ServerInfo server_info() override;

    // -- settings, field catalogue, translations, native
    Value custom_settings(const std::string& name = "settings") override;
    void write_custom_settings(const std::string& name, const Value& values) override;
    bool can_write_custom_settings() override;
    core::SettingsWriter settings_writer(const std::string& name = "settings") override;
    std::vector<core::ErpField> product_fields() override;
    core::Languages languages() override;
    void write_translations(const ErpRef& product, const Value& values) override;
    Value read_translations(const ErpRef& product, const core::Names& fields) override;
    Value native(const Value& args = Value::array(), const Value& kwargs = Value::object()) override;

    // -- documents
    std::vector<ErpRef> find_documents(const std::string& code, const Value& revision = nullptr) override;
    Value read_document(const ErpRef& ref, const core::Names& fields) override;
    std::vector<ErpRef> related_documents(const ErpRef& ref) override;
    std::string next_document_name(const Value& hints = Value::object()) override;
    std::vector<core::SaveCheck> document_can_be_saved(const Value& items) override;
    bool is_document_revisable(const ErpRef& ref) override;
    Value latest_document_revisions(const core::Names& codes) override;
    std::pair<Value, Value> find_revisions(const std::string& product_code,
                                           const std::string& document_code) override;

    // -- products
    std::vector<ErpRef> find_products(const std::string& code, const Value& revision = nullptr) override;
    Value read_product(const ErpRef& ref, const core::Names& fields) override;
    ErpRef create_product(const Value& values) override;
    void write_product(const ErpRef& ref, const Value& values) override;
    ErpRef copy_product(const ErpRef& ref) override;
    void delete_product(const ErpRef& ref) override;
    bool is_product_revisable(const ErpRef& ref) override;
    ErpRef product_template(const ErpRef& ref) override;

    // -- save
    core::SaveResult save(const Value& structure, core::Progress* progress = nullptr) override;
    // The document one map of document attributes writes, as one document of a save: refused
    // (ErpServerError) when it is released or not checked out to the user, its files read
    // before anything is written. The backend's own, not the contract's.
    ErpRef _save_document(const Value& attributes);

    // -- check-in and check-out
    core::CheckInAnalysis analyse_check_in(const ErpRef& ref) override;
    void check_in(const std::vector<core::CheckInItem>& items) override;
    core::CheckOutState check_out_state(const ErpRef& ref) override;
    void request_check_out(const ErpRef& ref) override;
    core::CheckOutAnalysis analyse_check_out(const ErpRef& ref) override;
    std::vector<core::CheckOutItem> check_out(const std::vector<core::CheckOutItem>& items,
                                              bool force = false) override;

    // -- files
    std::optional<core::Path> download(const ErpRef& ref, const core::Path& workspace,
                                       bool force_root = false) override;
    std::vector<std::string> download_problems() override;
    // The SHA-1 of each document's stored content, as Odoo keeps one of an attachment's data;
    // none for a document that holds no content (seeded without a file). A reference this backend did not make, or a
    // key it does not know, fails as every other look-up does.
    std::vector<std::optional<std::string>> file_checksums(const std::vector<ErpRef>& refs) override;
    ErpRef attach_file(const ErpRef& owner, const core::Path& path, bool replace = false) override;

    // -- browse, search, configurator
    core::ResultPage search(const std::string& kind, const core::Query& query,
                            std::int64_t offset = 0, std::int64_t limit = 40,
                            const std::optional<core::Names>& columns = std::nullopt) override;
    core::ResultPage my_checkouts(std::int64_t offset = 0, std::int64_t limit = 40) override;
    std::vector<core::Preview> previews(const std::vector<ErpRef>& refs) override;
    std::optional<core::ConfiguredDocument> document_for_configuration(const std::string& api_id) override;

    // -- structure and notes
    core::TreeNode structure(const ErpRef& ref, const std::string& direction = "down") override;
    void post_note(const ErpRef& ref, const std::string& text) override;

private:
    struct CodeIndex {
        // code (normalised text) -> record keys, ascending
        std::unordered_map<std::string, std::vector<std::int64_t>> by_code;
        void add(const Value& code, std::int64_t key);
        void remove(const Value& code, std::int64_t key);
        const std::vector<std::int64_t>* find(const Value& code) const;
    };
    struct SettingsDocument {
        std::string text;
        std::optional<std::string> writer;
    };
    struct SavePlan;
    // One document of a save plan: what it writes, read and checked before anything is.
    struct SavePlanDocument;

    Value& _get(const ErpRef& ref, const std::string& kind);
    // The references, of `kind`, to the records of `table` (documents_ or products_) whose
    // `code_field` is `code` and, unless `revision` is null, whose `revision_field` is
    // `revision`, oldest first.
    std::vector<ErpRef> _find(const Table& table, const std::string& kind, const std::string& code_field,
                              const std::string& revision_field, const Value& code, const Value& revision) const;
    static Value _pick(const Value& record, const core::Names& fields);
    std::int64_t next_id() { return _ids++; }
    // Lays values over a record, keeping the code index and the where-used index right.
    void lay_over_document(std::int64_t key, Value& record, const Value& values);
    void lay_over_product(std::int64_t key, Value& record, const Value& values);
    void set_bom(std::int64_t parent, std::vector<std::pair<std::int64_t, Value>> lines);
    void remove_document(std::int64_t key);
    bool is_settings_admin(const std::string& login) const;
    // The document and every document below it, root first, breadth first, each once. `visit`,
    // when given, is called with each document and its record as the walk reaches it, before
    // the walk looks further: a document the store does not hold fails the walk there.
    std::vector<ErpRef> _documents_below(const ErpRef& ref,
                                         const std::function<void(const ErpRef&, const Value&)>& visit = {});
    core::CheckOutItem _check_out_item(const ErpRef& ref);
    core::CheckInItem check_in_item(const ErpRef& ref, const Value& record, bool is_root) const;
    core::TreeNode _tree(const ErpRef& ref, const std::string& direction, std::set<std::int64_t>& path);
    SavePlan plan_save(const Value& structure);
    SavePlanDocument plan_document(const std::string& file_key, const Value& attributes);
    // The document and the product one save writes for an entry of its plan.
    ErpRef write_document(const SavePlanDocument& doc);
    ErpRef _save_product(const Value& attributes);

    core::BackendOptions options_;
    std::string _user;
    std::int64_t _ids = 1;
    Table documents_;
    Table products_;
    CodeIndex document_codes_;
    CodeIndex product_codes_;
    // child product key -> parent product key -> quantities of its lines, in line order
    std::unordered_map<std::int64_t, std::map<std::int64_t, std::vector<Value>>> used_in_;
    std::vector<std::pair<ErpRef, std::string>> notes_;
    std::vector<ErpRef> check_out_requests_;
    std::map<std::string, SettingsDocument> settings_docs_;
    std::map<std::string, std::string> settings_;  // mirror of settings_docs_ texts
    std::vector<std::pair<Value, Value>> native_calls_;
    std::vector<std::string> download_problems_;
};

// The backend class under the name the package exposes.
using Backend = FakeBackend;

}  // namespace vuvidevur::backends::fake
