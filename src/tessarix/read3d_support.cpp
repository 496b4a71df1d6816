/*
 * Asks CAD objects for members by dispatch id and screens or converts what comes back. The call
 * operator and put look ids up through _dispid, which stores them by interface kind and member
 * name, while fresh goes round that store; items runs on the call operator, so its Count and Item
 * ids are stored too. A null object ends in refuse, which picks the exception type set at
 * construction. The placement functions do not use Com: nonFinitePlacement words a warning, and
 * to_local rewrites face records through moveTriples.
 */
#include "tessarix/read3d_support.h"

#include <cmath>

#include "common/pycompat.h"
#include "tessarix/errors.h"

namespace tessarix::read3d {

com::Variant Com::operator()(const CadObject& obj, const std::string& kind, const std::string& name,
                             const std::vector<com::Variant>& args) {
    if (!obj) refuse(name);
    return obj->invoke(_dispid(obj, kind, name), GET, args);
}

CadObject Com::object(const CadObject& obj, const std::string& kind, const std::string& name,
                      const std::vector<com::Variant>& args) {
    return (*this)(obj, kind, name, args).toDispatch();
}

com::Variant Com::fresh(const CadObject& obj, const std::string& name, const std::vector<com::Variant>& args) {
    if (!obj) refuse(name);
    return obj->invoke(obj->askIdOfName(name), GET, args);
}

void Com::put(const CadObject& obj, const std::string& kind, const std::string& name, const com::Variant& value) {
    if (!obj) refuse(name);
    // A read and a write of one property share the stored id; only the invoke flag tells them
    // apart.
    obj->invoke(_dispid(obj, kind, name), PUT, {value});
}

std::vector<CadObject> Com::items(const CadObject& collection, const std::string& kind) {
    std::vector<CadObject> out;
    if (!collection) return out;
    const long long n = (*this)(collection, kind, "Count").toInt();
    const auto counted = [&] { return "the " + std::to_string(n) + " items the CAD counts in " + common::pycompat::repr(kind); };
    if (n > MAX_ITEMS)
        throw CadError("The CAD counts " + std::to_string(n) + " items in " + common::pycompat::repr(kind) + ", more than the " +
                       std::to_string(MAX_ITEMS) + " a read takes from one collection");
    // Automation collections count from 1, and a Count of zero or less skips the loop and gives an
    // empty list.
    for (long long i = 1; i <= n; ++i) {
        // A failed Item reaches the caller as the CAD gave it.
        CadObject item = (*this)(collection, kind, "Item", {com::Variant(i)}).toDispatch();
        // A CAD that counts items it does not give would be asked for every one it counts, and
        // the read fail later on the first, as "'NoneType' object has no attribute": the first
        // missing one ends the walk at once, saying which.
        if (!item) throw CadError("Item " + std::to_string(i) + " of " + counted() + " is missing");
        out.push_back(std::move(item));
    }
    return out;
}

bool Met::first(const CadObject& object) {
    // A null object goes in under the null identity, so the first one counts as new and later ones
    // as met.
    if (!identities_.insert(object ? object->identity() : nullptr).second) return false;
    held_.push_back(object);
    return true;
}

std::optional<std::string> nonFinitePlacement(const common::Value& path, const std::vector<double>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // Only the first bad cell is reported: cells of 1, NaN and infinity name cell 1.
        if (std::isfinite(cells[i])) continue;
        return "the placement of " + common::pycompat::repr(path) + " holds " + common::pycompat::floatRepr(cells[i]) +
               " in cell " + std::to_string(i) + ": the occurrence is left out";
    }
    return std::nullopt;
}

namespace {

double number(const common::Value& v) {
    if (!v.is_number()) throw TypeError("a number was expected, not " + common::pycompat::repr(v));
    return v.get<double>();
}

// R transposed times (p - t) for every full three numbers of `values`.
void moveTriples(common::Value& values, const double r[3][3], const double t[3]) {
    if (!values.is_array()) return;
    // Comparing k + 2 with the size avoids an unsigned underflow on an empty list and leaves one
    // or two trailing numbers as they were: of 7 numbers, the last is untouched.
    for (std::size_t k = 0; k + 2 < values.size(); k += 3) {
        // All three differences are taken before anything is written back, since each new
        // coordinate needs the old x, y and z.
        const double d[3] = {number(values[k]) - t[0], number(values[k + 1]) - t[1], number(values[k + 2]) - t[2]};
        // Each new coordinate is the offset's dot product with one axis. With r[0] = (0, 1, 0),
        // r[1] = (-1, 0, 0) and t = (10, 0, 0), the point (10, 5, 0) has offset (0, 5, 0) and
        // becomes (5, 0, 0).
        for (int i = 0; i < 3; ++i) values[k + static_cast<std::size_t>(i)] = r[i][0] * d[0] + r[i][1] * d[1] + r[i][2] * d[2];
    }
}

}  // namespace

void to_local(common::Value& faces, const common::Value& matrix) {
    if (!matrix.is_array() || matrix.size() != 16)
        throw ValueError("the placement matrix is not 16 numbers: " + common::pycompat::repr(matrix));
    double r[3][3];  // r[i] is the occurrence's i-th axis (a column of the rotation)
    // Axis i sits in cells 4i to 4i + 2, so axis 1 is cells 4 to 6. Cells 3, 7, 11 and 15 are not
    // read.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) r[i][j] = number(matrix[static_cast<std::size_t>(4 * i + j)]);
    }
    const double t[3] = {number(matrix[12]), number(matrix[13]), number(matrix[14])};
    // Directions are turned but not shifted: subtracting the translation from a normal would
    // change where it points.
    const double none[3] = {0.0, 0.0, 0.0};
    if (!faces.is_array()) return;
    for (common::Value& face : faces) {
        if (!face.is_object()) continue;
        if (face.contains("triangles")) moveTriples(face["triangles"], r, t);
        if (face.contains("normals")) moveTriples(face["normals"], r, none);
        const auto cyl = face.find("cylinder");
        if (cyl == face.end() || !cyl->is_object() || cyl->empty()) continue;
        if (cyl->contains("origin")) {
            // Working on a copy means the face gets its new origin only once all of its numbers
            // have been read.
            common::Value origin = (*cyl)["origin"];
            moveTriples(origin, r, t);
            (*cyl)["origin"] = std::move(origin);
        }
        if (cyl->contains("axis")) {
            common::Value axis = (*cyl)["axis"];
            moveTriples(axis, r, none);
            (*cyl)["axis"] = std::move(axis);
        }
    }
}

void Com::refuse(const std::string& name) const {
    const std::string text = "'NoneType' object has no attribute '" + name + "'";
    if (noObject_ == NoObject::AttributeError) throw AttributeError(text);
    throw CadError(text);
}

com::DispId Com::_dispid(const CadObject& obj, const std::string& kind, const std::string& name) {
    auto key = std::make_pair(kind, name);
    // A hit does not ask obj at all, so the id learned from the first object serves later ones of
    // the same kind. If idOfName throws on a miss, nothing is stored and the next question asks
    // again.
    if (const auto it = _ids.find(key); it != _ids.end()) return it->second;
    const auto id = obj->idOfName(name);
    _ids.emplace(std::move(key), id);
    return id;
}

}  // namespace tessarix::read3d
