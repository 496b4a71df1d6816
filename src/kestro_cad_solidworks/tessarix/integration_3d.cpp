// The 3D read entries: the options completed with the schema's defaults, the work done by the
// SolidWorks 3D reader.
#include "kestro_cad_solidworks/read3d/reader.h"
#include "kestro_cad_solidworks/tessarix/method_timing.h"
#include "kestro_cad_solidworks/tessarix/solidworks_integration.h"
#include "tessarix/schema3d.h"

namespace kestro_cad_solidworks {

Value SolidWorksIntegration::read3dPart(const Value& filePath, const Value& options) {
    SW_TIMED("read3dPart");
    return read3d::read_part(app(), filePath.is_string() ? filePath.get<std::string>() : std::string(),
                             tessarix::schema3d::options(options));
}

Value SolidWorksIntegration::read3dAssembly(const Value& filePath, const Value& options) {
    SW_TIMED("read3dAssembly");
    return read3d::read_assembly(app(), filePath.is_string() ? filePath.get<std::string>() : std::string(),
                                 tessarix::schema3d::options(options));
}

}  // namespace kestro_cad_solidworks
