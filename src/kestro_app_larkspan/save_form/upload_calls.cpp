#include "kestro_app_larkspan/save_form/upload_calls.h"

#include <optional>
#include <stdexcept>

#include "common/logging.h"
#include "tabulo/rpc/errors.h"
#include "vuvidevur/core/contract.h"
#include "vuvidevur/core/errors.h"
#include "vuvidevur/core/refs.h"

namespace kestro_app_larkspan {

namespace upload_calls_detail {

using common::Value;
namespace core = vuvidevur::core;

// The ERP's own id inside a reference of the backend.
Value erpKey(const core::ErpRef& ref) { return ref.key(); }

Value member(const Value& values, const char* name) {
    if (!values.is_object()) return Value();
    auto it = values.find(name);
    return it == values.end() ? Value() : *it;
}

// A failure of the connection rather than an answer of the server: a list sent when it broke may
// have been written or not.
bool isConnectionError(const std::exception& error) {
    return dynamic_cast<const tabulo::rpc::OdooConnectionError*>(&error) != nullptr ||
           dynamic_cast<const tabulo::rpc::SocketError*>(&error) != nullptr ||
           dynamic_cast<const core::ErpConnectionError*>(&error) != nullptr;
}

Value withoutMembers(const Value& values, std::initializer_list<const char*> names) {
    Value out = values.is_object() ? values : Value::object();
    for (const char* name : names) out.erase(name);
    return out;
}

// Moves the items lent to a list call back where they came from.
struct GiveBack {
    Value::array_t& list;
    std::vector<Value>& items;
    ~GiveBack() {
        for (std::size_t i = 0; i < items.size() && i < list.size(); ++i) items[i] = std::move(list[i]);
    }
};

}  // namespace upload_calls_detail

namespace ucd = upload_calls_detail;
using common::Value;
namespace core = vuvidevur::core;

UploadCalls::UploadCalls(BackendProvider backend) : backend_(std::move(backend)) {}

std::shared_ptr<core::ErpBackend> UploadCalls::odoo_backend() const {
    auto backend = backend_ ? backend_() : nullptr;
    if (!backend) throw std::runtime_error("Not logged in");
    return backend;
}

std::optional<Value> UploadCalls::named(const std::string& call, const Value& args) const {
    auto backend = odoo_backend();
    try {
        return backend->call(call, args);
    } catch (const core::ErpNotSupported& error) {
        // Only a backend without the named call falls back to the contract; a call the
        // backend has and that fails reaches the caller as its own error.
        if (std::string(error.what()) != backend->name() + " does not implement " + call) throw;
        return std::nullopt;
    }
}

Value UploadCalls::createProductId(const Value& vals) {
    if (auto answer = named("createProductId", Value::array({vals}))) return *answer;
    return ucd::erpKey(odoo_backend()->create_product(vals));
}

Value UploadCalls::getProductTemplateId(const Value& product_id) {
    if (auto answer = named("getProductTemplateId", Value::array({product_id}))) return *answer;
    auto backend = odoo_backend();
    return ucd::erpKey(backend->product_template(backend->ref(core::Kind::PRODUCT, product_id)));
}

void UploadCalls::writeProductId(const Value& product_id, const Value& vals) {
    if (named("writeProductId", Value::array({product_id, vals}))) return;
    auto backend = odoo_backend();
    backend->write_product(backend->ref(core::Kind::PRODUCT, product_id), vals);
}

Value UploadCalls::createBomId(const Value& vals) {
    if (auto answer = named("createBomId", Value::array({vals}))) return *answer;
    auto backend = odoo_backend();
    const auto product = backend->ref(core::Kind::PRODUCT, ucd::member(vals, "product_id"));
    return ucd::erpKey(backend->create_bom(product, ucd::withoutMembers(vals, {"product_id"})));
}

Value UploadCalls::createBomLineId(const Value& vals) {
    if (auto answer = named("createBomLineId", Value::array({vals}))) return *answer;
    auto backend = odoo_backend();
    const auto bom = backend->ref(core::Kind::BOM, ucd::member(vals, "bom_id"));
    Value line = ucd::withoutMembers(vals, {"bom_id"});
    line["product_id"] = backend->ref(core::Kind::PRODUCT, ucd::member(vals, "product_id")).to_value();
    return ucd::erpKey(backend->create_bom_line(bom, line));
}

void UploadCalls::unlinkBomId(const Value& bom_id) {
    if (named("unlinkBomId", Value::array({bom_id}))) return;
    auto backend = odoo_backend();
    backend->delete_bom(backend->ref(core::Kind::BOM, bom_id));
}

void UploadCalls::archive_bom(const Value& bom_id) {
    if (named("archiveBomId", Value::array({bom_id}))) return;
    auto backend = odoo_backend();
    backend->archive_bom(backend->ref(core::Kind::BOM, bom_id));
}

UploadCalls::Outcomes UploadCalls::each(const char* listCall, std::vector<Value>& items,
                                        const std::function<Value(const Value&)>& one) {
    Outcomes out(items.size());
    if (items.size() > 1) {
        try {
            // The list is made of the items themselves, moved into the call's arguments and
            // back (also when the call fails: the items are then sent one by one).
            Value args = Value::array({Value::array()});
            auto& list = args[0].get_ref<Value::array_t&>();
            list.reserve(items.size());
            for (auto& item : items) list.push_back(std::move(item));
            const ucd::GiveBack giveBack{list, items};
            if (auto answer = named(listCall, args)) {
                if (!answer->is_array() || answer->size() != items.size())
                    throw core::ErpConnectionError(std::string("The ERP answered ") + answer->dump() + " to " + listCall +
                                                   " of " + std::to_string(items.size()) + " records");
                for (std::size_t i = 0; i < items.size(); ++i) out[i].value = std::move((*answer)[i]);
                return out;
            }
        } catch (const std::exception& error) {
            if (ucd::isConnectionError(error)) {
                for (auto& outcome : out) outcome.error = std::current_exception();
                return out;
            }
            LK_INFO(std::string("The ERP refused ") + listCall + " of " + std::to_string(items.size()) +
                    " records; sending them one by one: " + error.what());
        }
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        try {
            out[i].value = one(items[i]);
        } catch (...) {
            out[i].error = std::current_exception();
        }
    }
    return out;
}

UploadCalls::Outcomes UploadCalls::createProducts(std::vector<Value>& vals_list) {
    return each("createProductIds", vals_list, [this](const Value& vals) { return createProductId(vals); });
}

UploadCalls::Outcomes UploadCalls::productTemplates(std::vector<Value>& product_ids) {
    return each("getProductTemplateIds", product_ids, [this](const Value& id) { return getProductTemplateId(id); });
}

UploadCalls::Outcomes UploadCalls::createBoms(std::vector<Value>& vals_list) {
    return each("createBomIds", vals_list, [this](const Value& vals) { return createBomId(vals); });
}

UploadCalls::Outcomes UploadCalls::createBomLines(std::vector<Value>& vals_list) {
    return each("createBomLineIds", vals_list, [this](const Value& vals) { return createBomLineId(vals); });
}

void UploadCalls::checkArchiveBom() { named("checkArchiveBomId", Value::array()); }

}  // namespace kestro_app_larkspan
