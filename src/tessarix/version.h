#pragma once

namespace tessarix {

// The version of the CAD layer, written in the facade's start line.
inline constexpr const char* VERSION = "2026.1.0";

}  // namespace tessarix
