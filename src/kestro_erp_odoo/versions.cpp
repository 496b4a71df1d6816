/*
 * Turns typed calls into RPC calls on plm's models and chooses the call set that suits the
 * server's Odoo version. PlmClientApi sends to the plm client model, while IrAttachmentApi
 * overrides calls whose model, method name or argument layout differs on the older server. The
 * path starts with read_version: api_class maps its result to a class and make_api builds that
 * class on the shared connection. The content field and the rights texts come from the same
 * reading of the version, with the newest version standing in for one that cannot be read.
 */
#include "kestro_erp_odoo/versions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "common/logging.h"
#include "common/pycompat.h"
#include "tabulo/rpc/connection.h"
#include "vuvidevur/core/errors.h"

namespace kestro_erp_odoo::versions {

using common::Value;

PlmClientApi::PlmClientApi(std::shared_ptr<tabulo::rpc::RpcConnection> connection) : rpc(std::move(connection)) {}

// A null kwargs is replaced by an empty object, so the connection receives an object when a call
// has no named arguments.
Value PlmClientApi::_client(const std::string& method, const Value& args, const Value& kwargs) const {
    return rpc->callCustomMethod(PLM_CLIENT_MODEL, method, args, kwargs.is_null() ? Value::object() : kwargs);
}

// Same null rule as _client, but on the document model. The last flag is handed through to the
// connection; html_documents sets it to true.
Value PlmClientApi::_document(const std::string& method, const Value& args, const Value& kwargs,
                              bool forceRaise_error) const {
    return rpc->callCustomMethod(DOCUMENT_MODEL, method, args, kwargs.is_null() ? Value::object() : kwargs,
                                 Value::object(), false, forceRaise_error);
}

Value PlmClientApi::pre_check_in_recursive_all(const std::string& doc_props_json) {
    return _client("pre_check_in_recursive_all", Value::array({doc_props_json}));
}
// The JSON text goes by position and force by name, so the server method must have a parameter
// called force.
Value PlmClientApi::check_in_documents(const std::string& to_check_in_json, bool force) {
    return _client("check_in_documents", Value::array({to_check_in_json}), {{"force", force}});
}
Value PlmClientApi::client_can_check_out(const Value& doc_props) {
    return _client("client_can_check_out", Value::array({doc_props}));
}
Value PlmClientApi::pre_check_out_recursive(const std::string& structure_json) {
    return _client("pre_check_out_recursive", Value::array({structure_json}));
}
// All four values go by position, so their order must match the server method's signature. The
// IrAttachmentApi override sends the last three by name instead.
Value PlmClientApi::check_out_recursive(const std::string& structure_json, const std::string& pws_path,
                                        const std::string& hostname, bool force) {
    return _client("check_out_recursive", Value::array({structure_json, pws_path, hostname, force}));
}
Value PlmClientApi::send_check_out_request(const Value& document_id, const std::string& host_name,
                                           const std::string& host_pws) {
    return _client("send_check_out_request", Value::array({document_id, host_name, host_pws}));
}
Value PlmClientApi::get_file_structure(const Value& attachment_id, const std::string& hostname,
                                       const std::string& pws_path) {
    return _client("get_file_structure", Value::array({attachment_id, hostname, pws_path}));
}
Value PlmClientApi::get_bom_state(const std::string& structure_json) {
    return _client("get_bom_state", Value::array({structure_json}));
}
Value PlmClientApi::get_recent_documents(const Value& limit) {
    return _client("get_recent_documents", Value::array({limit}));
}
Value PlmClientApi::get_next_product_code(const std::string& prefix, const Value& digit) {
    return _client("get_next_product_code", Value::array({prefix, digit}));
}
Value PlmClientApi::get_sheet_templates() { return _client("get_sheet_templates", Value::array()); }
// Takes a list of ids, one id or null: 7 becomes [7] and null becomes []. The list is wrapped once
// more because it is itself the single positional argument, so 7 goes out as [[7]].
Value PlmClientApi::get_sheet_template_files(const Value& attachment_ids) {
    Value ids = Value::array();
    if (attachment_ids.is_array())
        ids = attachment_ids;
    else if (!attachment_ids.is_null())
        ids.push_back(attachment_ids);
    return _client("get_sheet_template_files", Value::array({ids}));
}
// Gives one triple per answered row, in the same order, so that callers can read three places
// without checking. A row [5, "x"] becomes [5, "x", null], a longer row is cut after its third
// value, and a row that is no list becomes three nulls. An answer that is no list gives an empty
// list.
Value PlmClientApi::html_documents(const Value& attachment_ids, bool with_tooltip) {
    Value answer = _document("getHtmlDocuments", Value::array({attachment_ids, with_tooltip}), Value::object(), true);
    Value triples = Value::array();
    if (answer.is_array())
        for (const auto& row : answer) {
            Value triple = Value::array();
            for (std::size_t i = 0; i < 3; ++i) triple.push_back(row.is_array() && i < row.size() ? row[i] : Value());
            triples.push_back(std::move(triple));
        }
    return triples;
}

// The JSON text sits in a list of its own inside the argument list, [[text]], unlike the flat
// [text] of the base class. check_in_documents below nests its text the same way.
Value IrAttachmentApi::pre_check_in_recursive_all(const std::string& doc_props_json) {
    return _document("preCheckInRecursive_all", Value::array({Value::array({doc_props_json})}));
}
Value IrAttachmentApi::check_in_documents(const std::string& to_check_in_json, bool force) {
    return _document("CheckIn2", Value::array({Value::array({to_check_in_json})}), {{"force", force}});
}
Value IrAttachmentApi::client_can_check_out(const Value& doc_props) {
    return _document("clientCanCheckOut", Value::array({doc_props}));
}
Value IrAttachmentApi::pre_check_out_recursive(const std::string& structure_json) {
    return _document("preCheckOutRecursive", Value::array({structure_json}));
}
Value IrAttachmentApi::check_out_recursive(const std::string& structure_json, const std::string& pws_path,
                                           const std::string& hostname, bool force) {
    return _document("CheckOutRecursive", Value::array({structure_json}),
                     {{"pws_path", pws_path}, {"hostname", hostname}, {"force", force}});
}
Value IrAttachmentApi::send_check_out_request(const Value& document_id, const std::string& host_name,
                                              const std::string& host_pws) {
    return _document("sent_check_out_requests", Value::array({document_id, host_name, host_pws}));
}
// Unlike the neighbouring overrides this one goes to the plm client model, with an empty list
// ahead of the three real arguments.
Value IrAttachmentApi::get_file_structure(const Value& attachment_id, const std::string& hostname,
                                          const std::string& pws_path) {
    return _client("getFileStructure", Value::array({Value::array(), attachment_id, hostname, pws_path}));
}
// Throws without asking the server, so a caller has to expect ErpNotSupported from this call set.
Value IrAttachmentApi::html_documents(const Value&, bool) {
    throw vuvidevur::core::ErpNotSupported("plm 18 has no getHtmlDocuments");
}

// Reads a whole version number from an integer, a float or a text, and gives none for the rest,
// booleans and null included. Floats are cut toward zero, 18.7 to 18. Text may have blanks around
// it and a sign, so " 18 " gives 18, but "18.0" gives none because of the dot.
std::optional<long long> read_version(const Value& version) {
    if (version.is_number_integer()) return version.get<long long>();
    if (version.is_number_float()) {
        const double value = version.get<double>();
        if (!std::isfinite(value)) return std::nullopt;
        return static_cast<long long>(std::trunc(value));
    }
    if (!version.is_string()) return std::nullopt;
    std::string text = version.get<std::string>();
    std::size_t start = 0, end = text.size();
    while (start < end && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    text = text.substr(start, end - start);
    std::size_t digits = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    // Catches both empty text and a sign with no digit after it: for "+" the index is 1 and so is
    // the size.
    if (digits >= text.size()) return std::nullopt;
    // Every character is checked because std::stoll stops quietly at the first one it cannot use
    // and would read "18abc" as 18.
    for (std::size_t i = digits; i < text.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    try {
        return std::stoll(text);
    } catch (const std::exception&) {
        // Digits that do not fit a long long make std::stoll throw; such a text counts as
        // unreadable.
        return std::nullopt;
    }
}

namespace {

// Each version in SUPPORTED needs its row in BY_VERSION. A version added to the first only ends in
// this logic_error when api_class meets it.
ApiClass classOf(long long version) {
    for (const auto& [supported, cls] : BY_VERSION)
        if (supported == version) return cls;
    throw std::logic_error("Odoo " + std::to_string(version) + " has no call set");
}

}  // namespace

// Chooses a call set for whatever the server reports and logs a warning when it had to substitute
// a version. Unreadable values are treated as NEWEST.
ApiClass api_class(const Value& version) {
    const auto read = read_version(version);
    if (!read) {
        LK_WARNING("Unreadable Odoo version " + common::pycompat::repr(version) + ": calling it as Odoo " +
                   std::to_string(NEWEST));
        return classOf(NEWEST);
    }
    if (std::find(std::begin(SUPPORTED), std::end(SUPPORTED), *read) != std::end(SUPPORTED)) return classOf(*read);
    // Below OLDEST the oldest set is used; every other number that is not in SUPPORTED gets the
    // newest.
    const long long nearest = *read < OLDEST ? OLDEST : NEWEST;
    LK_WARNING("Odoo " + std::to_string(*read) + " is not supported (" + std::to_string(OLDEST) + "-" +
               std::to_string(NEWEST) + "): calling it as Odoo " + std::to_string(nearest));
    return classOf(nearest);
}

std::unique_ptr<PlmClientApi> make_api(ApiClass cls, std::shared_ptr<tabulo::rpc::RpcConnection> rpc) {
    if (cls == ApiClass::IrAttachment) return std::make_unique<IrAttachmentApi>(std::move(rpc));
    return std::make_unique<PlmClientApi>(std::move(rpc));
}

// The version is not brought into the supported range here, so a number above NEWEST is compared
// as it is. 19 gives "datas", 20 gives "raw", and an unreadable version is judged as NEWEST.
std::string content_field(const Value& version) {
    const long long read = read_version(version).value_or(NEWEST);
    return read >= 20 ? "raw" : "datas";
}

// The group's label changes at 19: 18 gives the "Administration" text, 19 the "Role" text.
std::string settings_writer_group(const Value& version) {
    return read_version(version).value_or(NEWEST) >= 19 ? "Role / Administrator" : "Administration / Settings";
}

// Returns the products right first and the bills of materials right second. Only the products
// groups depend on the version: from 19 on there is one, below that three, and the product manager
// group keeps its id but carries another label.
std::vector<SaveRight> save_rights(const Value& version) {
    const long long read = read_version(version).value_or(NEWEST);
    SaveRight products{"products", "create products and attach their drawings", {}};
    if (read >= 19) {
        products.groups = {{"product.group_product_manager", "Products / Create"}};
    } else {
        products.groups = {{"product.group_product_manager", "Extra Rights / Product Creation"},
                           {"stock.group_stock_manager", "Inventory / Administrator"},
                           {"mrp.group_mrp_manager", "Manufacturing / Administrator"}};
    }
    SaveRight boms{"bills of materials", "create bills of materials and their lines",
                   {{"mrp.group_mrp_manager", "Manufacturing / Administrator"}}};
    return {products, boms};
}

}  // namespace kestro_erp_odoo::versions
