#pragma once
// The Solid Edge integration package as the CAD layer loads it: its constants and its layer.
#include <string>
#include <vector>

#include "tessarix/package.h"

namespace kestro_cad_solidedge {

inline constexpr const char* NAME = "solidedge";
inline constexpr const char* __version__ = "2026.1.0";
// The modules outside the package that it uses.
extern const std::vector<std::string> REQUIRES;

// The package: NAME "solidedge", its layer with SolidEdgeIntegration and dispatchSolidEdge.
tessarix::CadPackage package();

}  // namespace kestro_cad_solidedge
