#include "kestro_cad_inventor/read3d/reader.h"

#include "tessarix/template_integration.h"

namespace kestro_cad_inventor::read3d {

common::Value read_part(const tessarix::CadObject&, const std::string&, const common::Value&) {
    tessarix::notImplemented("read3dPart");
}

common::Value read_assembly(const tessarix::CadObject&, const std::string&, const common::Value&) {
    tessarix::notImplemented("read3dAssembly");
}

}  // namespace kestro_cad_inventor::read3d
