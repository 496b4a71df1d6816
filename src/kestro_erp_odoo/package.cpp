#include "kestro_erp_odoo/package.h"

#include <mutex>

#include "kestro_erp_odoo/backend.h"
#include "kestrova/web/errors.h"
#include "kestrova/web/network_problem.h"
#include "tabulo/rpc/errors.h"

namespace kestro_erp_odoo {

namespace network {

namespace {
// What kept an RPC call from Odoo below the protocol: `failed` when the HTTP client failed,
// with its typed error when the failure carries one, else the transport's failure itself (none
// when that is the error asked about). An error status of the HTTP client (a JSON-RPC answer
// from 400 to 599) is one of its failures too and reads as its sentence; an answer that came
// back unusable otherwise (a status XML-RPC refuses, a body that is not JSON, one too large) is
// no failure of the HTTP client, and the user reads it in its own words.
struct TransportFailure {
    bool failed = false;
    std::exception_ptr failure;
};

TransportFailure transportFailure(const std::exception& error) {
    const tabulo::rpc::CallFailure call(error);
    if (!call.exchange()) return {};
    if (kestrova::web::requests_error(*call.exchange())) return {true, call.exchangeHeld()};
    const auto* socket = call.socket();
    if (!socket) return {};
    using Reason = tabulo::rpc::SocketError::Reason;
    if ((socket->reason() == Reason::HttpStatus && !socket->webError()) || socket->reason() == Reason::NotJson ||
        socket->reason() == Reason::TooLarge)
        return {};
    return {true, socket->webError() ? socket->webError() : call.exchangeHeld()};
}
}  // namespace

std::optional<std::string> odoo_network_problem(const std::exception& error, const std::string& url) {
    if (kestrova::web::requests_error(error)) return kestrova::web::network_problem(error, "Odoo", url);
    const TransportFailure failure = transportFailure(error);
    if (!failure.failed) return std::nullopt;
    // The HTTP client's error reads as every other network failure does (refused, unknown
    // name, time-out, proxy, certificate); a failure of a kind the sentence does not tell apart
    // reads as its last rule ("Odoo at ... could not be used: ...").
    if (failure.failure) return kestrova::web::network_problem(failure.failure, "Odoo", url);
    return kestrova::web::network_problem(error, "Odoo", url);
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
