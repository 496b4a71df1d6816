/*
 * Builds the description by which the CAD layer loads the package: name, version, the outside
 * modules it needs, and a function that makes its layer.
 */
#include "kestro_cad_solidworks/package.h"

#include "kestro_cad_solidworks/tessarix/solidworks_integration.h"

namespace kestro_cad_solidworks {

const std::vector<std::string> REQUIRES = {
    "Kestrova.progress", "copy",     "datetime",         "functools", "hashlib",   "json",   "logging",
    "math",              "os",       "pythoncom",        "re",        "stat",      "tessarix.schema3d",
    "tessarix.templateIntegration", "tessarix.templateSettings", "tessarix.utils", "time", "uuid", "win32com.client"};

// dispatchSolidWorks sits in a lambda inside the layer, so this function itself does not call it.
tessarix::CadPackage package() {
    return tessarix::integrationPackage(NAME, REQUIRES, __version__, [] {
        return tessarix::CadLayer{&SolidWorksIntegration::integrationClass(), [] { return dispatchSolidWorks(); }};
    });
}

}  // namespace kestro_cad_solidworks
