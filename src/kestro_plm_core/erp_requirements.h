#pragma once
// What the core asks of every ERP backend, and how an application loads the ERP backends it
// ships into the process-wide registry.
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vuvidevur/core/registry.h"

namespace kestro_plm_core::erp_requirements {

// The contract operations the core calls through the session's backend.
const std::vector<std::string>& CLIENT_METHODS();
// The legacy call names the form connector hands to the backend's operation of that name.
const std::set<std::string>& DELEGATED();
// Call names the connector offers → the backend operation that answers them.
const std::vector<std::pair<std::string, std::string>>& RENAMED();
// DELEGATED sorted by character code, then the values of RENAMED sorted the same way.
std::vector<std::string> main_db_call_shim();
// The core's requirements for the host application.
vuvidevur::core::HostRequirements requirements(const std::string& host);

// Puts the core's requirements in force, then loads the application's ERP packages; a
// backend that fails raises ErpValidationError, a package that could not be imported is
// logged and left out. `registry` none: the process-wide one.
void load_erps(const std::string& host, const vuvidevur::core::ErpModules& modules,
               const std::optional<vuvidevur::core::ImportErrors>& import_errors = std::nullopt,
               vuvidevur::core::Registry* registry = nullptr);

}  // namespace kestro_plm_core::erp_requirements
