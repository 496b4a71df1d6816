#pragma once
// The SolidWorks 3D reader: a part or an assembly of the running SolidWorks as the 3D schema's
// records ("tessarix.3d.part", "tessarix.3d.assembly"), in millimetres and degrees, in
// SolidWorks' own coordinates (Y up). It reports SolidWorks' own answers: the mesh SolidWorks
// shows, faces named by their persistent references, hole-wizard, fillet and chamfer
// definitions, dimensions with their equations, and the placement of every component.
//
// Every call goes straight through the object's dispatch interface by a dispatch id asked once
// per interface and member for the whole read, with SolidWorks' CommandInProgress on: each call
// crosses into SolidWorks' process, and looking a name up again on every call, or reading with
// the command off, makes a large part take minutes instead of seconds.
#include <string>
#include <string_view>
#include <vector>

#include "common/value.h"
#include "tessarix/com/variant.h"
#include "tessarix/operation.h"
#include "tessarix/read3d_support.h"

namespace kestro_cad_solidworks::read3d {

inline constexpr double M_TO_MM = 1000.0;
// The Invoke flags of a question and of a property write (the module's _GET and _PUT: C++
// keeps names of an underscore and a capital letter to itself).
using tessarix::read3d::GET;
using tessarix::read3d::PUT;
inline constexpr int SW_DOC_PART = 1;
inline constexpr int SW_DOC_ASSEMBLY = 2;
inline constexpr int SW_SOLID_BODY = 0;
inline constexpr int SW_SHADED_DEVIATION = 32;
inline constexpr int SW_DIM_DRIVING = 2;
inline constexpr int SW_CHAMFER_DISTANCE_DISTANCE = 2;

// The PART of the part document at `file_path` (the active document when empty), in the
// configuration `options["configuration"]` names (the active one when none). Fails with
// tessarix::CadError when SolidWorks has no active document or cannot open the file, with
// tessarix::ValueError when the document is not a part or has no such configuration.
common::Value read_part(const tessarix::CadObject& app, const std::string& file_path, const common::Value& options);
// The ASSEMBLY of the assembly document at `file_path` (the active document when empty).
common::Value read_assembly(const tessarix::CadObject& app, const std::string& file_path,
                            const common::Value& options);

// A short stable id of a persistent reference: the first 16 lower-case hexadecimal digits of
// the SHA-1 digest of its bytes. An array gives one byte per element (a signed byte its unsigned
// value); a text is hashed as the UTF-8 of its quoted form ('abc' with the quotes).
std::string short_hash(const tessarix::com::Variant& value);
std::string short_hash_bytes(std::string_view bytes);

// A component's transform (SolidWorks' ArrayData: three rotation rows, the translation in
// metres, the scale) as 16 numbers, column-major, the translation in mm. Fewer than 13 numbers:
// tessarix::ValueError.
common::Value _matrix(const std::vector<double>& arrayData);

// Material colour fractions (red, green, blue; numbers or numeric texts) as 0xRRGGBB, each
// channel times 255 rounded half to even and clamped to 0..255. A value that is not a finite
// number: tessarix::ValueError or tessarix::TypeError.
long long _rgb(const std::vector<common::Value>& values);

// The parts of one equation's text.
struct Equation {
    std::string name;
    std::string expression;  // white space stripped at both ends
};
// The form of one SolidWorks equation, `"name" = expression` on one line: optional white space,
// a name of one or more characters between double quotes, optional white space, "=", optional
// white space and an expression of one or more characters to the end of the text or to one
// final line break (the pattern ^\s*"([^"]+)"\s*=\s*(.+)$ as Python matches it).
struct EquationPattern {
    // Whether `text` has the form, and its parts when it has.
    bool match(std::string_view text, Equation& out) const;
};
inline constexpr EquationPattern EQUATION{};

// The dispatch interface under an object (tessarix::read3d::raw).
using tessarix::read3d::raw;

}  // namespace kestro_cad_solidworks::read3d
