#pragma once
// The SolidWorks integration package as the CAD layer loads it: its constants and its layer.
#include <string>
#include <vector>

#include "tessarix/package.h"

namespace kestro_cad_solidworks {

inline constexpr const char* NAME = "solidworks";
inline constexpr const char* __version__ = "2026.1.0";
// The modules outside the package that it uses.
extern const std::vector<std::string> REQUIRES;

// The package: NAME "solidworks", its layer with SolidWorksIntegration and dispatchSolidWorks.
tessarix::CadPackage package();

}  // namespace kestro_cad_solidworks
