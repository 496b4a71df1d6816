#pragma once
// The 3D data the 3D commands hand back: a PART (properties, mesh, faces, features,
// dimensions) and an ASSEMBLY (placed leaves and subassemblies), as plain value trees in
// millimetres and degrees, with the read options and two checks of their form.
#include <string>
#include <vector>

#include "common/value.h"

namespace tessarix::schema3d {

using common::Value;

inline constexpr const char* PART_SCHEMA = "tessarix.3d.part";
inline constexpr const char* ASSEMBLY_SCHEMA = "tessarix.3d.assembly";
inline constexpr int VERSION = 1;

extern const std::vector<std::string> _SOURCE;
extern const std::vector<std::string> _FACE;
extern const std::vector<std::string> _FEATURE;
extern const std::vector<std::string> _DIMENSION;
extern const std::vector<std::string> _LEAF;
extern const std::vector<std::string> _SUBASSEMBLY;

// The read options of both 3D commands.
const Value& DEFAULT_OPTIONS();

// A new copy of the defaults with `given` laid over them (an object, or a list of
// [name, value] pairs; null or empty gives the defaults). Unknown keys pass through.
Value options(const Value& given = Value());

Value source(const Value& cad, const Value& cad_version, const Value& file,
             const Value& configuration, const Value& up_axis);
Value new_part(const Value& source, const Value& tolerance_mm, const Value& guaranteed);
// origin and radius scaled to mm by `scale`; axis as given. Each component must read as a
// real (a number, a boolean or a decimal text), else TypeError/ValueError.
Value cylinder(const Value& origin, const Value& axis, const Value& radius, double scale = 1.0);

// The problems of a record's form, in the order found; empty for a well-formed one.
std::vector<std::string> check_part(const Value& data, const std::string& what = "part");
std::vector<std::string> check_assembly(const Value& data);

}  // namespace tessarix::schema3d
