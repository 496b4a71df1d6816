#pragma once
// Whether a CAD is installed (its ProgID resolves to a class) and whether a running instance
// is visible to this process in the running-object table, which is split by integrity level.
// COM on Windows, the registry of simulated programs elsewhere.
#include <string>

namespace kestro_app_larkspan {

// True when the ProgID resolves to a class identifier.
bool is_registered(const std::string& progid);
// True when the class of the ProgID has an active object this process can see, or when the
// ProgID is no registered class (reaching that CAD is left to its integration); false when
// it is registered but no instance is visible.
bool isCadReachable(const std::string& progid);

}  // namespace kestro_app_larkspan
