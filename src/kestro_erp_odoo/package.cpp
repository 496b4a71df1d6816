#include "kestro_erp_odoo/package.h"

#include <mutex>

#include "kestro_erp_odoo/backend.h"
#include "kestrova/web/errors.h"
#include "kestrova/web/network_problem.h"
#include "tabulo/rpc/errors.h"

namespace kestro_erp_odoo {

namespace network {

namespace {
// What kept an RPC call from Odoo below the protocol: `failed` when the transport failed (not
// when an answer came back unusable: an error status, not JSON, too large, which the user
// reads in its own words), with the HTTP client's typed error when the failure carries one.
struct TransportFailure {
    bool failed = false;
    std::exception_ptr web;
};

TransportFailure transportFailure(const std::exception& error, const std::exception_ptr& self) {
    if (kestrova::web::requests_error(error)) return {true, self};
    if (const auto* socket = dynamic_cast<const tabulo::rpc::SocketError*>(&error)) {
        using Reason = tabulo::rpc::SocketError::Reason;
        if (socket->reason() == Reason::HttpStatus || socket->reason() == Reason::NotJson ||
            socket->reason() == Reason::TooLarge)
            return {};
        return {true, socket->webError()};
    }
    if (const auto* rpc = dynamic_cast<const tabulo::rpc::OdooRpcError*>(&error); rpc && rpc->cause()) {
        try {
            std::rethrow_exception(rpc->cause());
        } catch (const std::exception& inner) {
            return transportFailure(inner, rpc->cause());
        } catch (...) {
        }
    }
    return {};
}
}  // namespace

std::optional<std::string> odoo_network_problem(const std::exception& error, const std::string& url) {
    if (kestrova::web::requests_error(error)) return kestrova::web::network_problem(error, "Odoo", url);
    const TransportFailure failure = transportFailure(error, nullptr);
    if (!failure.failed) return std::nullopt;
    // The HTTP client's error reads as every other network failure does (refused, unknown
    // name, time-out, proxy, certificate).
    if (failure.web) return kestrova::web::network_problem(failure.web, "Odoo", url);
    const auto* rpc = dynamic_cast<const tabulo::rpc::OdooRpcError*>(&error);
    std::string words = rpc ? rpc->text() : error.what();
    return "Odoo at " + kestrova::web::_host(url) + " cannot be reached (" + words + ")";
}

void register_explainer() {
    tabulo::rpc::set_connection_explainer(
        [](const std::exception& error, const std::string& url) { return odoo_network_problem(error, url); });
}

}  // namespace network

vuvidevur::core::ErpPackage erp_package() {
    static std::once_flag registered;
    std::call_once(registered, network::register_explainer);
    return vuvidevur::core::ErpPackage{"kestro_erp_odoo", OdooBackend::backend_class(), std::nullopt};
}

vuvidevur::core::ErpPackageLoader erp_loader() { return {OdooBackend::NAME, erp_package}; }

}  // namespace kestro_erp_odoo
