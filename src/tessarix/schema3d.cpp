/*
 * Builds part records and checks part and assembly records held as JSON-like values. The checks
 * collect problem texts and go on instead of stopping at the first; both rest on _keys, and a
 * record's fields are indexed only after it has confirmed them. The assembly check runs the part
 * check on the part a modified leaf carries, so nested problems come back with their full path. A
 * value that should be walked or measured but cannot be throws TypeError and ends the check.
 */
#include "tessarix/schema3d.h"

#include <cmath>

#include "common/pycompat.h"
#include "tessarix/errors.h"

namespace tessarix::schema3d {

namespace pyc = common::pycompat;

const std::vector<std::string> _SOURCE = {"cad", "cad_version", "file", "configuration", "up_axis"};
// The optional "cylinder" is left out on purpose, as a key listed here is required; checkFace
// looks for it separately.
const std::vector<std::string> _FACE = {"id", "surface", "params", "triangles", "normals", "color"};
const std::vector<std::string> _FEATURE = {"id",         "type",   "cad_type", "name",
                                           "suppressed", "params", "face_ids", "dimension_names"};
const std::vector<std::string> _DIMENSION = {"name",       "full_name", "value",   "unit",
                                             "kind",       "expression", "driving", "feature_id"};
const std::vector<std::string> _LEAF = {"path", "file", "variant", "matrix", "hidden", "pattern", "modified"};
const std::vector<std::string> _SUBASSEMBLY = {"path", "file", "variant"};

namespace {

const std::vector<std::string> kPartKeys = {"schema", "version",  "source",   "properties",
                                            "material", "color",  "density",  "mesh",
                                            "faces",  "features", "dimensions", "warnings"};
// "assemblies" is not required, so check_assembly tests for it on its own.
const std::vector<std::string> kAssemblyKeys = {"schema", "version", "source", "properties", "leaves", "warnings"};

bool _number(const Value& v) { return v.is_number(); }

// True means data is an object holding every key, which callers need before they index it. Missing
// names are joined into one problem in list order: an empty mesh of "part" gives "part.mesh lacks
// tolerance_mm, guaranteed". Extra keys pass, and values are not looked at.
bool _keys(const std::string& what, const Value& data, const std::vector<std::string>& keys,
           std::vector<std::string>& problems) {
    if (!data.is_object()) {
        problems.push_back(what + " is not a dict");
        return false;
    }
    std::string missing;
    for (const auto& key : keys) {
        if (!data.contains(key)) missing += (missing.empty() ? "" : ", ") + key;
    }
    if (!missing.empty()) {
        problems.push_back(what + " lacks " + missing);
        return false;
    }
    return true;
}

// A value that is not a list gives false instead of throwing, so callers can report it as a
// problem.
bool _vector(const Value& v, size_t size) {
    if (!v.is_array() || v.size() != size) return false;
    for (const auto& item : v) {
        if (!_number(item)) return false;
    }
    return true;
}

// The elements a check walks: a list's items, an object's keys, a text's characters. Any
// other value cannot be walked, as the checks do not test the kinds of these values.
std::vector<Value> elements(const Value& v, const std::string& key) {
    std::vector<Value> out;
    if (v.is_array()) {
        out.assign(v.begin(), v.end());
    } else if (v.is_object()) {
        // Walking keys means a map given as a list is reported, not thrown: faces of {"a": 1}
        // yields the text "a", and checkFace says faces[0] is not a dict.
        for (auto it = v.begin(); it != v.end(); ++it) out.emplace_back(it.key());
    } else if (v.is_string()) {
        for (char c : v.get_ref<const std::string&>()) out.emplace_back(std::string(1, c));
    } else {
        throw TypeError("'" + std::string(v.type_name()) + "' object for " + key + " is not iterable");
    }
    return out;
}

size_t lengthOf(const Value& v, const std::string& key) {
    if (v.is_array() || v.is_object()) return v.size();
    if (v.is_string()) return v.get_ref<const std::string&>().size();
    throw TypeError("object of type '" + std::string(v.type_name()) + "' for " + key + " has no len()");
}

// Follows Python's idea of an empty value: null, false, zero and an empty list, map or text. The
// kind is tested before lengthOf is called, so it cannot throw here.
bool emptyLike(const Value& v) {
    return v.is_null() || (v.is_boolean() && !v.get<bool>()) || (v.is_number() && v == 0) ||
           ((v.is_array() || v.is_object() || v.is_string()) && lengthOf(v, "") == 0);
}

std::string indexed(const std::string& what, const char* list, size_t i) {
    return what + "." + list + "[" + std::to_string(i) + "]";
}

void checkFace(const std::string& name, const Value& face, std::vector<std::string>& problems) {
    if (!_keys(name, face, _FACE, problems)) return;
    const Value& triangles = face["triangles"];
    // Triangles that are null, a number or a boolean throw here, which ends the whole check and
    // not just this face.
    const size_t count = lengthOf(triangles, "triangles");
    // Three corners of three coordinates make 9 numbers: 18 are two triangles, 10 fail, and 0
    // pass, so a face without triangles is accepted.
    bool good = count % 9 == 0;
    if (good) {
        for (const auto& n : elements(triangles, "triangles")) {
            if (!_number(n)) {
                good = false;
                break;
            }
        }
    }
    if (!good) problems.push_back(name + ".triangles is not 9 numbers per triangle");
    const Value& normals = face["normals"];
    // Normals come one per corner, so 18 triangle numbers need 18 normal numbers. Testing for
    // empty first lets a face go without normals and keeps null away from lengthOf.
    if (!emptyLike(normals) && lengthOf(normals, "normals") != count)
        problems.push_back(name + ".normals is not as long as its triangles");
    auto cyl = face.find("cylinder");
    if (cyl != face.end() && !cyl->is_null()) {
        std::vector<std::string> found;
        // The order matters: the members are indexed only once _keys has found them. A cylinder
        // without a radius adds two problems, the one naming the missing key and the general one
        // below.
        const bool ok = _keys(name + ".cylinder", *cyl, {"origin", "axis", "radius"}, found) &&
                        _vector((*cyl)["origin"], 3) && _vector((*cyl)["axis"], 3) &&
                        _number((*cyl)["radius"]);
        problems.insert(problems.end(), found.begin(), found.end());
        if (!ok) problems.push_back(name + ".cylinder is not origin[3], axis[3], radius");
    }
}

// Converts as Python's float() does: true becomes 1.0 and a numeric text is parsed, while null, a
// list or a map throws TypeError.
double toReal(const Value& v) {
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
        if (auto d = pyc::parseFloat(v.get_ref<const std::string&>())) return *d;
        throw ValueError("could not convert string to float: " + pyc::repr(v));
    }
    throw TypeError("float() argument must be a string or a real number, not '" +
                    std::string(v.type_name()) + "'");
}

}  // namespace

const Value& DEFAULT_OPTIONS() {
    // Built once, on the first call, and shared afterwards; options copies it before changing
    // anything.
    static const Value defaults = [] {
        Value v = Value::object();
        v["tolerance_mm"] = 0.05;
        v["features"] = true;
        v["dimensions"] = true;
        v["exact_cylinders"] = true;
        v["configuration"] = nullptr;
        v["code_property"] = "odoo_document_code";
        v["revision_property"] = "odoo_document_revision";
        return v;
    }();
    return defaults;
}

// Lays the given values over a copy of the defaults, so {"features": false} changes that one
// entry. Unknown names are kept and values are not checked; a given null replaces its default. In
// a list of pairs, the last of two with the same name wins.
Value options(const Value& given) {
    Value out = DEFAULT_OPTIONS();
    if (given.is_object()) {
        for (auto it = given.begin(); it != given.end(); ++it) out[it.key()] = it.value();
    } else if (given.is_array()) {
        for (const auto& pair : given) {
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string())
                throw TypeError("options: " + pyc::repr(pair) + " is not a (name, value) pair");
            out[pair[0].get<std::string>()] = pair[1];
        }
    } else if (!given.is_null()) {
        throw TypeError("options: " + pyc::repr(given) + " is neither a map nor a list of pairs");
    }
    return out;
}

// The keys must stay in step with _SOURCE, which both checks demand of a record's source.
Value source(const Value& cad, const Value& cad_version, const Value& file, const Value& configuration,
             const Value& up_axis) {
    Value v = Value::object();
    v["cad"] = cad;
    v["cad_version"] = cad_version;
    v["file"] = file;
    v["configuration"] = configuration;
    v["up_axis"] = up_axis;
    return v;
}

// Sets every key of kPartKeys, those without a value yet as null or empty, because _keys tests
// presence and not content. A key added to that list must be added here too, or new records fail
// check_part.
Value new_part(const Value& src, const Value& tolerance_mm, const Value& guaranteed) {
    Value v = Value::object();
    v["schema"] = PART_SCHEMA;
    v["version"] = VERSION;
    v["source"] = src;
    v["properties"] = Value::object();
    v["material"] = nullptr;
    v["color"] = nullptr;
    v["density"] = nullptr;
    Value mesh = Value::object();
    mesh["tolerance_mm"] = tolerance_mm;
    mesh["guaranteed"] = guaranteed;
    v["mesh"] = std::move(mesh);
    v["faces"] = Value::array();
    v["features"] = Value::array();
    v["dimensions"] = Value::array();
    // Must be a list, since read3d's warn and guarded append to a record's warnings with
    // push_back.
    v["warnings"] = Value::array();
    return v;
}

// The scale applies to lengths only, as the axis is a direction. With scale 1000, origin (0.1, 0,
// 0) and radius 0.005 become (100, 0, 0) and 5, while the axis keeps its numbers. The count of
// coordinates is not tested here but in checkFace.
Value cylinder(const Value& origin, const Value& axis, const Value& radius, double scale) {
    Value v = Value::object();
    Value o = Value::array();
    for (const auto& c : elements(origin, "origin")) o.push_back(toReal(c) * scale);
    Value a = Value::array();
    for (const auto& c : elements(axis, "axis")) a.push_back(toReal(c));
    v["origin"] = std::move(o);
    v["axis"] = std::move(a);
    v["radius"] = toReal(radius) * scale;
    return v;
}

std::vector<std::string> check_part(const Value& data, const std::string& what) {
    std::vector<std::string> problems;
    if (!_keys(what, data, kPartKeys, problems)) return problems;
    // A wrong schema or version is noted without stopping, so the remaining checks still run
    // against the current key lists.
    if (data["schema"] != PART_SCHEMA || data["version"] != VERSION)
        problems.push_back(what + " is " + pyc::repr(data["schema"]) + " version " + pyc::repr(data["version"]));
    _keys(what + ".source", data["source"], _SOURCE, problems);
    if (_keys(what + ".mesh", data["mesh"], {"tolerance_mm", "guaranteed"}, problems) &&
        !_number(data["mesh"]["tolerance_mm"]))
        problems.push_back(what + ".mesh.tolerance_mm is not a number");
    size_t i = 0;
    for (const auto& face : elements(data["faces"], "faces")) checkFace(indexed(what, "faces", i++), face, problems);
    i = 0;
    for (const auto& feature : elements(data["features"], "features"))
        _keys(indexed(what, "features", i++), feature, _FEATURE, problems);
    i = 0;
    for (const auto& dimension : elements(data["dimensions"], "dimensions"))
        _keys(indexed(what, "dimensions", i++), dimension, _DIMENSION, problems);
    return problems;
}

std::vector<std::string> check_assembly(const Value& data) {
    std::vector<std::string> problems;
    const std::string what = "assembly";
    if (!_keys(what, data, kAssemblyKeys, problems)) return problems;
    if (data["schema"] != ASSEMBLY_SCHEMA || data["version"] != VERSION)
        problems.push_back(what + " is " + pyc::repr(data["schema"]) + " version " + pyc::repr(data["version"]));
    _keys(what + ".source", data["source"], _SOURCE, problems);
    size_t i = 0;
    for (const auto& leaf : elements(data["leaves"], "leaves")) {
        const std::string name = indexed(what, "leaves", i++);
        // A leaf lacking any key is skipped after that one problem, because the lines below index
        // its matrix and modified entries.
        if (!_keys(name, leaf, _LEAF, problems)) continue;
        if (!_vector(leaf["matrix"], 16)) problems.push_back(name + ".matrix is not 16 numbers");
        const Value& modified = leaf["modified"];
        // Even an unchanged leaf needs a map here, with "part" null; a null "modified" is reported
        // as not a dict. A part that is present is checked under its own path, such as
        // "assembly.leaves[2].modified.part".
        if (_keys(name + ".modified", modified, {"signal", "part"}, problems) && !modified["part"].is_null()) {
            auto inner = check_part(modified["part"], name + ".modified.part");
            problems.insert(problems.end(), inner.begin(), inner.end());
        }
    }
    // Leaving "assemblies" out is fine, but a null one counts as present and makes elements throw.
    if (auto it = data.find("assemblies"); it != data.end()) {
        i = 0;
        for (const auto& sub : elements(*it, "assemblies"))
            _keys(indexed(what, "assemblies", i++), sub, _SUBASSEMBLY, problems);
    }
    return problems;
}

}  // namespace tessarix::schema3d
