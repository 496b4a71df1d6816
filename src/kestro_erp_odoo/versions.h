#pragma once
// How each major version of the server's plm module is called: plm 19 and 20 through the
// "plm.client" methods (PlmClientApi), plm 18 through the "ir.attachment" (and "plm.client")
// methods that stand behind them (IrAttachmentApi). The connection is handed in; every call is
// one model-method call on it, and its answer comes back unchanged.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"

namespace tabulo::rpc {
class RpcConnection;
}

namespace kestro_erp_odoo::versions {

inline constexpr char DOCUMENT_MODEL[] = "ir.attachment";
inline constexpr char PLM_CLIENT_MODEL[] = "plm.client";
inline constexpr int OLDEST = 18;
inline constexpr int NEWEST = 20;
// Every whole version from OLDEST to NEWEST.
inline constexpr int SUPPORTED[] = {18, 19, 20};
// The first version whose plm answers get_bom_state, get_recent_documents and
// get_next_product_code.
inline constexpr int CLIENT_ONLY_FROM = 20;

class PlmClientApi {
public:
    explicit PlmClientApi(std::shared_ptr<tabulo::rpc::RpcConnection> rpc);
    virtual ~PlmClientApi() = default;

    std::shared_ptr<tabulo::rpc::RpcConnection> rpc;
    virtual int version() const { return 19; }
    // Whether the server previews a list of documents in one call.
    virtual bool batched_html() const { return true; }

    common::Value _client(const std::string& method, const common::Value& args = common::Value::array(),
                          const common::Value& kwargs = common::Value::object()) const;
    common::Value _document(const std::string& method, const common::Value& args = common::Value::array(),
                            const common::Value& kwargs = common::Value::object(), bool forceRaise_error = false) const;

    virtual common::Value pre_check_in_recursive_all(const std::string& doc_props_json);
    virtual common::Value check_in_documents(const std::string& to_check_in_json, bool force = false);
    virtual common::Value client_can_check_out(const common::Value& doc_props);
    virtual common::Value pre_check_out_recursive(const std::string& structure_json);
    virtual common::Value check_out_recursive(const std::string& structure_json, const std::string& pws_path,
                                              const std::string& hostname, bool force = false);
    virtual common::Value send_check_out_request(const common::Value& document_id, const std::string& host_name,
                                                 const std::string& host_pws);
    virtual common::Value get_file_structure(const common::Value& attachment_id, const std::string& hostname,
                                             const std::string& pws_path);
    virtual common::Value get_bom_state(const std::string& structure_json);
    virtual common::Value get_recent_documents(const common::Value& limit);
    virtual common::Value get_next_product_code(const std::string& prefix, const common::Value& digit);
    virtual common::Value get_sheet_templates();
    virtual common::Value get_sheet_template_files(const common::Value& attachment_ids);
    // Triples (attachment id, rendered preview, hover preview), one call for all.
    virtual common::Value html_documents(const common::Value& attachment_ids, bool with_tooltip = false);
};

class IrAttachmentApi : public PlmClientApi {
public:
    using PlmClientApi::PlmClientApi;
    int version() const override { return 18; }
    bool batched_html() const override { return false; }

    common::Value pre_check_in_recursive_all(const std::string& doc_props_json) override;
    common::Value check_in_documents(const std::string& to_check_in_json, bool force = false) override;
    common::Value client_can_check_out(const common::Value& doc_props) override;
    common::Value pre_check_out_recursive(const std::string& structure_json) override;
    common::Value check_out_recursive(const std::string& structure_json, const std::string& pws_path,
                                      const std::string& hostname, bool force = false) override;
    common::Value send_check_out_request(const common::Value& document_id, const std::string& host_name,
                                         const std::string& host_pws) override;
    common::Value get_file_structure(const common::Value& attachment_id, const std::string& hostname,
                                     const std::string& pws_path) override;
    // Refused before any call: plm 18 previews one document at a time.
    common::Value html_documents(const common::Value& attachment_ids, bool with_tooltip = false) override;
};

enum class ApiClass { IrAttachment, PlmClient };

// The call set class of each supported version. (The name drops the leading underscore of a
// module-private table: C++ reserves it before a capital.)
inline constexpr std::pair<int, ApiClass> BY_VERSION[] = {
    {18, ApiClass::IrAttachment}, {19, ApiClass::PlmClient}, {20, ApiClass::PlmClient}};
static_assert(std::size(BY_VERSION) == std::size(SUPPORTED));

// A version read as a whole number (an integer, a text of one, a float cut toward zero);
// none when it cannot be read.
std::optional<long long> read_version(const common::Value& version);
// The call-set class of a server major version; warns for one outside 18-20 or unreadable.
ApiClass api_class(const common::Value& version);
std::unique_ptr<PlmClientApi> make_api(ApiClass cls, std::shared_ptr<tabulo::rpc::RpcConnection> rpc);
// "raw" from 20 on (and for an unreadable version), "datas" before.
std::string content_field(const common::Value& version);

// A right a save needs, and the Odoo groups that give it on a server version: any one of them
// is enough (a group also gives the rights of the groups it implies).
struct SaveRight {
    std::string what;  // "products", "bills of materials"
    std::string doing;  // what the save does with it, for the user
    std::vector<std::pair<std::string, std::string>> groups;  // (XML id, the name Odoo shows)
};
// The rights a save needs on a server version: Odoo 19 no longer lets Manufacturing /
// Administrator create products; only Products / Create does.
std::vector<SaveRight> save_rights(const common::Value& version);
// The name Odoo shows of the group whose members may write the company's settings
// (base.group_system): "Administration / Settings" up to Odoo 18, "Role / Administrator" from 19.
std::string settings_writer_group(const common::Value& version);

}  // namespace kestro_erp_odoo::versions
