#include "kestro_erp_odoo/package.h"

#include <mutex>

#include "kestro_erp_odoo/backend.h"
#include "kestrova/web/errors.h"
#include "kestrova/web/network_problem.h"
#include "tabulo/rpc/errors.h"

namespace kestro_erp_odoo {

namespace network {

namespace {
// The web layer's error behind an RPC failure, when the failure came from the HTTP client.
const std::exception* odooNetworkCause(const std::exception& error, std::exception_ptr& holder) {
    if (kestrova::web::requests_error(error)) return &error;
    if (const auto* rpc = dynamic_cast<const tabulo::rpc::OdooRpcError*>(&error); rpc && rpc->cause()) {
        holder = rpc->cause();
        try {
            std::rethrow_exception(holder);
        } catch (const tabulo::rpc::SocketError& socket) {
            if (socket.reason() == tabulo::rpc::SocketError::Reason::HttpStatus ||
                socket.reason() == tabulo::rpc::SocketError::Reason::NotJson ||
                socket.reason() == tabulo::rpc::SocketError::Reason::TooLarge)
                return nullptr;
            return &error;
        } catch (const std::exception& inner) {
            if (kestrova::web::requests_error(inner)) return &error;
        } catch (...) {
        }
    }
    return nullptr;
}
}  // namespace

std::optional<std::string> odoo_network_problem(const std::exception& error, const std::string& url) {
    std::exception_ptr holder;
    if (!odooNetworkCause(error, holder)) return std::nullopt;
    if (kestrova::web::requests_error(error)) return kestrova::web::network_problem(error, "Odoo", url);
    // A failure of the RPC transport: the shared sentence for a server that does not answer.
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
