/*
 * Describes the Inventor integration as a package: its name, required modules, version and a
 * callback that supplies the CAD layer.
 */
#include "kestro_cad_inventor/package.h"

#include "kestro_cad_inventor/tessarix/inventor_integration.h"

namespace kestro_cad_inventor {

const std::vector<std::string> REQUIRES = {
    "Kestrova.progress", "copy", "json", "logging", "math", "tessarix.schema3d", "tessarix.templateIntegration",
    "tessarix.templateSettings", "tessarix.utils", "os", "os.path", "pythoncom", "re", "stat", "time", "uuid",
    "win32com.client", "win32process"};

// Nothing here contacts Inventor: the outer callback only pairs the integration class with a
// second callback, and dispatchInventor runs when that one is called.
tessarix::CadPackage package() {
    return tessarix::integrationPackage(NAME, REQUIRES, __version__, [] {
        return tessarix::CadLayer{&InventorIntegration::integrationClass(), [] { return dispatchInventor(); }};
    });
}

}  // namespace kestro_cad_inventor
