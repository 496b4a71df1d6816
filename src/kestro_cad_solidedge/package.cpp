/*
 * Builds the package descriptor from the constants of its header and a callback that yields the
 * layer: the integration class, and a function that dispatches Solid Edge only when it is called.
 */
#include "kestro_cad_solidedge/package.h"

#include "kestro_cad_solidedge/tessarix/solidedge_integration.h"

namespace kestro_cad_solidedge {

const std::vector<std::string> REQUIRES = {
    "Kestrova.progress", "copy", "datetime", "logging", "math", "tessarix.schema3d", "tessarix.templateIntegration",
    "tessarix.templateSettings", "tessarix.utils", "os", "os.path", "pythoncom", "re", "stat", "time", "uuid",
    "win32com.client"};

tessarix::CadPackage package() {
    return tessarix::integrationPackage(NAME, REQUIRES, __version__, [] {
        return tessarix::CadLayer{&SolidEdgeIntegration::integrationClass(), [] { return dispatchSolidEdge(); }};
    });
}

}  // namespace kestro_cad_solidedge
