#pragma once
// The client's ERP layer: the one place the rest of the client takes the layer's types and
// operations from. The process-wide REGISTRY() has the in-memory backend "fake" registered
// from its first use; the ERPs an application ships are added by the application at start.
#include "vuvidevur/core/config.h"
#include "vuvidevur/core/contract.h"
#include "vuvidevur/core/errors.h"
#include "vuvidevur/core/fields.h"
#include "vuvidevur/core/refs.h"
#include "vuvidevur/core/registry.h"
#include "vuvidevur/core/requirements.h"
#include "vuvidevur/core/session.h"
#include "vuvidevur/core/types.h"

namespace vuvidevur {

inline constexpr char VERSION[] = "2026.1.0";
// The layer's version under the name its Python callers read.
inline constexpr const char* __version__ = VERSION;

using core::ErpBackend;
using core::ErpConfig;
using core::ErpConnectionError;
using core::ErpError;
using core::ErpNotSupported;
using core::ErpRef;
using core::ErpServerError;
using core::ErpSession;
using core::ErpValidationError;
using core::HostRequirements;
using core::REGISTRY;
using core::erp_fields;
using core::open_session;
namespace Field = core::Field;
namespace Kind = core::Kind;

}  // namespace vuvidevur
