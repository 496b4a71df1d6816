#pragma once
// The JSON value that crosses the CAD layer, the COM bridge, the ERP and Python.
// Insertion order of objects is kept, as the system's dictionaries keep it.
#include <nlohmann/json.hpp>

namespace common {

using Value = nlohmann::ordered_json;

// Lets go of everything `value` holds, leaving it null, without allocating. The value type's own
// destruction of a list or a map first moves all its items onto a list of their own, as long as
// theirs, before any goes: letting a large answer go that way (a list of ids, of numbers) costs
// its size again, on top of it. Here the lists and maps are emptied depth first, the innermost
// first, so that no item holds anything when it goes. Past kReleaseDepth levels, the rest goes
// the value type's way.
void releaseValue(Value& value) noexcept;
inline constexpr int kReleaseDepth = 4096;

}  // namespace common
