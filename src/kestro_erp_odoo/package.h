#pragma once
// The Odoo ERP package: its backend class under the ERP name "odoo", no user interface of its
// own, and the Odoo wording of a failure to reach the server, registered with the RPC layer
// when the package is loaded.
#include <exception>
#include <optional>
#include <string>

#include "vuvidevur/core/registry.h"

namespace kestro_erp_odoo {

inline constexpr char VERSION[] = "2026.1.0";

// The package as the registry loads it: Backend = OdooBackend, Ui = none. Loading it registers
// the network wording (network::register_explainer) once.
vuvidevur::core::ErpPackage erp_package();
// The loader an application lists among its ERP packages.
vuvidevur::core::ErpPackageLoader erp_loader();

namespace network {
// The sentence for an error that kept a call from reaching Odoo at `url`; none for any other.
std::optional<std::string> odoo_network_problem(const std::exception& error, const std::string& url);
// Makes odoo_network_problem the RPC layer's connection explainer.
void register_explainer();
}  // namespace network

}  // namespace kestro_erp_odoo
