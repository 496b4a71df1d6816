// The 3D read entries: the options completed with the schema's defaults, the work done by the
// Solid Edge 3D reader.
#include "kestro_cad_solidedge/read3d/reader.h"
#include "kestro_cad_solidedge/tessarix/solidedge_integration.h"
#include "tessarix/schema3d.h"

namespace kestro_cad_solidedge {

Value SolidEdgeIntegration::read3dPart(const Value& filePath, const Value& options) {
    return read3d::read_part(app(), filePath.is_string() ? filePath.get<std::string>() : std::string(),
                             tessarix::schema3d::options(options));
}

Value SolidEdgeIntegration::read3dAssembly(const Value& filePath, const Value& options) {
    return read3d::read_assembly(app(), filePath.is_string() ? filePath.get<std::string>() : std::string(),
                                 tessarix::schema3d::options(options));
}

}  // namespace kestro_cad_solidedge
