#pragma once
// The contract's operations of a backend called by name with plain values, as the mapping's
// functions call them through `erp`: positional arguments as an array, named ones as an
// object. References travel as {"erp", "kind", "key"} objects, records as objects of their
// fields, date-times as {"_isoformat": ...}.
#include <string>

#include "common/value.h"

namespace vuvidevur::core {
class ErpBackend;
}

namespace kestro_plm_core::cad {

// Calls the operation `name` (one of ERP_METHODS) of the backend. std::invalid_argument for
// arguments the operation cannot take; what the backend raises passes through.
common::Value callErpMethod(vuvidevur::core::ErpBackend& backend, const std::string& name,
                            const common::Value& args = common::Value::array(),
                            const common::Value& kwargs = common::Value::object());

}  // namespace kestro_plm_core::cad
