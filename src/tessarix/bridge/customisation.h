#pragma once
// The customer's customisation module of the CAD layer: the Python file "tessarix.py" in the
// machine-wide configuration folder of the application "tessarix", version "1.0". Its
// optional MONKEY_DICT maps a CAD name to the attributes set on every new integration object
// of that CAD ("hook_" entries replace the integration class's operations).
#include <optional>
#include <string>
#include <vector>

#include "tessarix/cad_utils.h"

namespace tessarix::bridge {

// The module's entry for `cadName`: none when there is no module (missing, failing, or
// writable by another user: never run) or it has no MONKEY_DICT; an empty list when
// MONKEY_DICT has no entry for the CAD. An operation among the values becomes a routine
// that calls it with None in place of the integration object (there is no Python form of it),
// then the call's arguments.
std::optional<std::vector<cadUtils::MonkeyAttr>> customerAttributes(const std::string& cadName);

}  // namespace tessarix::bridge
