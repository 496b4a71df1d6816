#pragma once
// What the client does with an ERP session whatever the ERP: after every login the server's
// major version is remembered, the work space moves to the folder of the database and login,
// and the mapping settings kept on the ERP are read and put in force; and the ERP document a
// CAD file's properties name is looked up.
#include <memory>
#include <optional>

#include "common/value.h"
#include "kestro_plm_core/cad/server_mapping.h"
#include "vuvidevur/core/contract.h"

namespace kestro_plm_core::cad {
class Configuration;
Configuration& GLOBAL_CONFIGURATION();
}

namespace kestro_plm_core::erp_session {

// The integer of an all-digit version text ("18" → 18), else the text unchanged.
common::Value server_major_version(const vuvidevur::core::ServerInfo& info);

// Runs after every login with the connected backend: version, work space, mapping settings.
vuvidevur::core::ServerInfo session_started(const std::shared_ptr<vuvidevur::core::ErpBackend>& backend,
                                            cad::Configuration& configuration = cad::GLOBAL_CONFIGURATION());

// Reads the application's mapping settings from the ERP and puts them in force; answers the
// mapping in force afterwards. A read the ERP refuses is logged and told to the user once,
// and the empty mapping is put in force. The settings' functions run only when the
// document's last writer may write company settings.
std::shared_ptr<const cad::ServerMapping> load_server_settings(
    const std::shared_ptr<vuvidevur::core::ErpBackend>& backend,
    cad::Configuration& configuration = cad::GLOBAL_CONFIGURATION());

// Tells the user, once, the functions of the mapping in force that were stopped at their time
// bound: a CAD's activation compiles its links' functions, which a login with no CAD active did
// not, so the stop of one of them is told there.
void tell_stopped_functions(const cad::Configuration& configuration = cad::GLOBAL_CONFIGURATION());

// The ERP document of a CAD file's document properties (ERP field → value), or none.
std::optional<vuvidevur::core::ErpRef> find_document(
    vuvidevur::core::ErpBackend& backend, const common::Value& properties,
    const cad::Configuration& configuration = cad::GLOBAL_CONFIGURATION());

}  // namespace kestro_plm_core::erp_session
