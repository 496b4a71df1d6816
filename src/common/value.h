#pragma once
// The JSON value that crosses the CAD layer, the COM bridge, the ERP and Python.
// Insertion order of objects is kept, as the system's dictionaries keep it.
#include <nlohmann/json.hpp>

namespace common {

using Value = nlohmann::ordered_json;

}  // namespace common
