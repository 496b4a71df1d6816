#pragma once
// The Solid Edge 3D reader: a part or an assembly of the running Solid Edge as the 3D
// schema's records ("tessarix.3d.part", "tessarix.3d.assembly"), in millimetres and degrees,
// in Solid Edge's own coordinates with z up. Every question goes straight through the
// object's dispatch interface with the dispatch id of a member asked once per interface and
// read; a body's mesh is one facet call at the asked chord tolerance.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"
#include "tessarix/com/variant.h"
#include "tessarix/operation.h"
#include "tessarix/read3d_support.h"

namespace kestro_cad_solidedge::read3d {

using common::Value;
using tessarix::CadObject;

// The PART record of the part document at `file_path` (Solid Edge's active document when
// empty). `options` are the 3D read options merged over the schema's defaults.
Value read_part(const CadObject& app, const std::string& file_path, const Value& options);
// The ASSEMBLY record of the assembly document at `file_path` (the active document when empty).
Value read_assembly(const CadObject& app, const std::string& file_path, const Value& options);

// Calls straight through an object's dispatch interface, with the dispatch id of a member
// asked once per interface kind for the life of the Com (one read); a question on no object
// fails with AttributeError before anything is asked.
class Com : public tessarix::read3d::Com {
public:
    Com() : tessarix::read3d::Com(tessarix::read3d::NoObject::AttributeError) {}
};

// ---- the module's tables --------------------------------------------------------------------
inline constexpr double M_TO_MM = 1000.0;
// The Invoke flags of every question (the module's _GET: C++ keeps names of an underscore and
// a capital letter to itself).
using tessarix::read3d::GET;
using Constants = std::map<std::string, std::int64_t>;
using Table = std::vector<std::pair<std::string, std::string>>;
// The enumeration values without which the reader does not work, in their order.
const std::vector<std::pair<std::string, std::int64_t>>& DEFAULT_CONSTANTS();
const Table& SURFACES();             // geometry-type constant name -> surface word
const Table& FEATURE_COLLECTIONS();  // model collection -> feature type
const Table& HOLE_TYPES();           // hole-type constant name -> hole type
// feature type -> (variable-name suffix, parameter key), in order.
const std::map<std::string, Table>& VARIABLE_PARAMS();
const std::vector<std::string>& ASSEMBLY_CUTOUTS();

// Solid Edge's enumeration constants by name: the defaults, then every member of every
// enumeration of "constant.tlb" in the folder of the application's registered type library.
// Read once per process (whether the library could be read or not); later calls answer the
// same table without asking anything.
std::shared_ptr<const Constants> constants(const CadObject& app);
// The process's table that `constants` fills (the module's _CONSTANTS), none until the first
// read; only `constants` and `forgetConstants` change it, under their lock.
std::shared_ptr<const Constants>& CONSTANTS();
// Forgets the process's table, so that the next read builds it again (tests only).
void forgetConstants();

// ---- the calls with by-reference arrays -----------------------------------------------------
struct Facets {
    std::vector<double> points;         // metres, 9 per facet
    std::vector<double> normals;        // unit vectors, 9 per facet, or empty
    std::vector<std::int64_t> owners;   // the face id of each facet, or empty
};
// One GetFacetData call on the body; the answered arrays are told apart by length and
// content, the owners only from arrays whose every value is one of `face_ids`.
Facets body_facets(const CadObject& body, double tolerance_m, const std::vector<std::int64_t>& face_ids);

struct CylinderData {
    std::vector<double> base;  // metres
    std::vector<double> axis;  // unit vector
    double radius = 0.0;       // metres
};
// One GetCylinderData call on a cylinder's geometry; none without usable data.
std::optional<CylinderData> cylinder_data(const CadObject& geometry);
// Whether every three numbers form a vector of length one (not for an empty list).
bool _is_unit(const std::vector<double>& values);
// An occurrence's placement in the top assembly: 16 numbers, column-major, metres.
std::vector<double> occurrence_matrix(const CadObject& occurrence);
// The part document's base style of a kind: GetBaseStyle hands it back as an [out] argument.
CadObject base_style(const CadObject& document, std::int64_t kind);
// The dispatch interface under an object (tessarix::read3d::raw).
using tessarix::read3d::raw;

// Moves 3D faces in place from top-assembly coordinates into those of an occurrence placed
// by `matrix` (the move the CADs' readers share).
inline void _to_local(common::Value& faces, const common::Value& matrix) { tessarix::read3d::to_local(faces, matrix); }

}  // namespace kestro_cad_solidedge::read3d
