#pragma once
// The Inventor 3D reader: a part or an assembly of the running Inventor as the 3D schema's
// records ("tessarix.3d.part", "tessarix.3d.assembly"), in millimetres and degrees.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"
#include "tessarix/com/dispatch.h"
#include "tessarix/operation.h"
#include "tessarix/read3d_support.h"

namespace kestro_cad_inventor::read3d {

// The PART record of the part document at `file_path` (the active document when empty).
common::Value read_part(const tessarix::CadObject& app, const std::string& file_path, const common::Value& options);
// The ASSEMBLY record of the assembly document at `file_path` (the active document when empty).
common::Value read_assembly(const tessarix::CadObject& app, const std::string& file_path, const common::Value& options);

// The Invoke flags of a question and of a property write (the module's _GET and _PUT: C++
// keeps names of an underscore and a capital letter to itself).
using tessarix::read3d::GET;
using tessarix::read3d::PUT;
// The dispatch interface under an object (tessarix::read3d::raw).
using tessarix::read3d::raw;

// ---- Inventor's enumeration constants ----------------------------------------------------------
using Constants = std::map<std::string, std::int64_t>;
// The values of the constants the reader names, where Inventor's type library cannot be read.
const std::vector<std::pair<std::string, std::int64_t>>& DEFAULT_CONSTANTS();
// Every member of every enumeration of the type library `app` (Inventor's application) comes
// from, by name (a name met again takes the later value): read from the library loaded in this
// process by its registration, not through Inventor, whose every answer is a call into another
// process. Read once per process by the first read that succeeds and kept whole; an empty table
// while the library cannot be read, and the next read tries again.
std::shared_ptr<const Constants> typelib_constants(const tessarix::CadObject& app);
// Forgets the process's table, so that the next read asks the library again (tests only).
void forgetConstants();
// The process's table that `typelib_constants` fills (the module's _CONSTANTS), empty until a
// read of the library succeeds; replaced whole, under its lock.
std::shared_ptr<const Constants> CONSTANTS();

// ---- calls through the objects' type information ------------------------------------------
using Answer = std::vector<tessarix::com::Variant>;

// An object wrapped late-bound: a method called by name is invoked with the parameter types
// the object's own type information declares (read again for every object wrapped), the
// [out] parameters the caller leaves out supplied and their values handed back after the
// method's result; by-reference holders given by the caller pass through.
class Late {
public:
    explicit Late(tessarix::CadObject object) : object_(std::move(object)) {}
    Answer call(const std::string& name, const std::vector<tessarix::com::Variant>& args = {});

private:
    tessarix::CadObject object_;
    std::map<std::string, tessarix::com::MethodDesc> methods_;
};
Late late(const tessarix::CadObject& object);

// A method of an interface read once from one object's type information and then invoked
// straight on any object of that interface, its [out] parameters left out.
class Caller {
public:
    explicit Caller(tessarix::com::MethodDesc description) : description_(std::move(description)) {}
    Answer operator()(const tessarix::CadObject& target, const std::vector<tessarix::com::Variant>& args) const;

private:
    tessarix::com::MethodDesc description_;
};
// Fails when `object` gives no type information, has no member `name`, or it is no method.
Caller typed_call(const tessarix::CadObject& object, const std::string& name);

// The arrays among the values a call handed back, in order, each as a list of numbers; none
// (a refused call) gives none. An array holding anything but numbers is passed over.
std::vector<std::vector<double>> out_arrays(const std::optional<Answer>& result);

// One face's triangles from Inventor's facet arrays: the coordinates (cm, three per vertex),
// the normals (three per vertex) and the 1-based vertex numbers (three per triangle).
struct Soup {
    std::vector<double> triangles;  // mm, nine numbers per triangle
    std::vector<double> normals;    // the corners' normals in the same layout, or none
    std::size_t vertices = 0;       // the face's vertices (a third of the coordinates)
    int outside = 0;                // triangles left out for a vertex number outside the face's
    int notFinite = 0;              // triangles left out for a number that is not finite
};
Soup _soup(const std::vector<double>& coordinates, const std::vector<double>& normals, const std::vector<double>& indices);

// Moves a changed leaf's 3D faces, read in the top assembly's coordinates, into the leaf's
// own: `matrix` is the leaf's placement (16 numbers, column-major, millimetres).
inline void _to_local(common::Value& faces, const common::Value& matrix) { tessarix::read3d::to_local(faces, matrix); }

}  // namespace kestro_cad_inventor::read3d
