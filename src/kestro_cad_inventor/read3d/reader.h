#pragma once
// The Inventor 3D reader: a part or an assembly of the running Inventor as the 3D schema's
// records ("tessarix.3d.part", "tessarix.3d.assembly"), in millimetres and degrees.
#include <string>

#include "common/value.h"
#include "tessarix/operation.h"

namespace kestro_cad_inventor::read3d {

// The PART record of the part document at `file_path` (the active document when empty).
common::Value read_part(const tessarix::CadObject& app, const std::string& file_path, const common::Value& options);
// The ASSEMBLY record of the assembly document at `file_path` (the active document when empty).
common::Value read_assembly(const tessarix::CadObject& app, const std::string& file_path, const common::Value& options);

}  // namespace kestro_cad_inventor::read3d
