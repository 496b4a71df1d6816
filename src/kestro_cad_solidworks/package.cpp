#include "kestro_cad_solidworks/package.h"

#include "kestro_cad_solidworks/tessarix/solidworks_integration.h"

namespace kestro_cad_solidworks {

const std::vector<std::string> REQUIRES = {
    "Kestrova.progress", "copy",     "datetime",         "functools", "hashlib",   "json",   "logging",
    "math",              "os",       "pythoncom",        "re",        "stat",      "tessarix.schema3d",
    "tessarix.templateIntegration", "tessarix.templateSettings", "tessarix.utils", "time", "uuid", "win32com.client"};

tessarix::CadPackage package() {
    tessarix::CadPackage p;
    p.moduleName = "kestro_cad_solidworks";
    p.NAME = common::Value(NAME);
    std::vector<common::Value> modules;
    for (const auto& name : REQUIRES) modules.emplace_back(name);
    p.REQUIRES = modules;
    p.version = __version__;
    p.loadLayer = [] { return tessarix::CadLayer{&SolidWorksIntegration::integrationClass(), [] { return dispatchSolidWorks(); }}; };
    return p;
}

}  // namespace kestro_cad_solidworks
