#include "kestro_cad_inventor/package.h"

#include "kestro_cad_inventor/tessarix/inventor_integration.h"

namespace kestro_cad_inventor {

const std::vector<std::string> REQUIRES = {
    "Kestrova.progress", "copy", "json", "logging", "math", "tessarix.schema3d", "tessarix.templateIntegration",
    "tessarix.templateSettings", "tessarix.utils", "os", "os.path", "pythoncom", "re", "stat", "time", "uuid",
    "win32com.client", "win32process"};

tessarix::CadPackage package() {
    tessarix::CadPackage p;
    p.moduleName = "kestro_cad_inventor";
    p.NAME = common::Value(NAME);
    std::vector<common::Value> modules;
    for (const auto& name : REQUIRES) modules.emplace_back(name);
    p.REQUIRES = modules;
    p.version = __version__;
    p.loadLayer = [] { return tessarix::CadLayer{&InventorIntegration::integrationClass(), [] { return dispatchInventor(); }}; };
    return p;
}

}  // namespace kestro_cad_inventor
