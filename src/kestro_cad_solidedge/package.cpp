#include "kestro_cad_solidedge/package.h"

#include "kestro_cad_solidedge/tessarix/solidedge_integration.h"

namespace kestro_cad_solidedge {

const std::vector<std::string> REQUIRES = {
    "Kestrova.progress", "copy", "datetime", "logging", "math", "tessarix.schema3d", "tessarix.templateIntegration",
    "tessarix.templateSettings", "tessarix.utils", "os", "os.path", "pythoncom", "re", "stat", "time", "uuid",
    "win32com.client"};

tessarix::CadPackage package() {
    tessarix::CadPackage p;
    p.moduleName = "kestro_cad_solidedge";
    p.NAME = common::Value(NAME);
    std::vector<common::Value> modules;
    for (const auto& name : REQUIRES) modules.emplace_back(name);
    p.REQUIRES = modules;
    p.version = __version__;
    p.loadLayer = [] {
        return tessarix::CadLayer{&SolidEdgeIntegration::integrationClass(), [] { return dispatchSolidEdge(); }};
    };
    return p;
}

}  // namespace kestro_cad_solidedge
