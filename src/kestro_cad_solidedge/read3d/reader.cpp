/*
 * Reads a Solid Edge part or assembly over COM into a record of nested values, turning metres into
 * millimetres. read_part and read_assembly each make a Reader, which finds or opens the document,
 * checks its kind, fills the record and closes what it opened itself. A part goes through
 * properties, faces, features and then dimensions, which are linked back to the features. An
 * assembly is walked down its occurrences to placed leaves, and a leaf that reports a change gets
 * a part record through the same face code. Reads share one table of enumeration constants,
 * guarded by a mutex.
 */
#include "kestro_cad_solidedge/read3d/reader.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <mutex>
#include <numbers>
#include <set>

#include "common/pycompat.h"
#include "kestrova/filesystem/paths.h"
#include "tessarix/access.h"
#include "tessarix/com/dispatch.h"
#include "tessarix/com/typelib.h"
#include "tessarix/com/variant_value.h"
#include "tessarix/errors.h"
#include "tessarix/schema3d.h"

namespace kestro_cad_solidedge::read3d {

using tessarix::com::Variant;
namespace com = tessarix::com;
namespace schema = tessarix::schema3d;
namespace pyc = common::pycompat;

// ---- tables ---------------------------------------------------------------------------------

const std::vector<std::pair<std::string, std::int64_t>>& DEFAULT_CONSTANTS() {
    // These names have a value even when the type library cannot be read, so constant() finds them
    // in either case. Names that only the library supplies, such as igPlane or igThroughAll, may
    // be missing, and the code looking them up has to cope: a surface then reads as "other" and a
    // hole gets no "through".
    static const std::vector<std::pair<std::string, std::int64_t>> table = {
        {"igQueryAll", 1}, {"igUnitDistance", 1}, {"igUnitAngle", 2}, {"seVariableNameByBoth", 2}, {"seVariableVarTypeBoth", 3}};
    return table;
}

const Table& SURFACES() {
    static const Table table = {{"igPlane", "plane"},   {"igCylinder", "cylinder"}, {"igCone", "cone"},
                                {"igSphere", "sphere"}, {"igTorus", "torus"},       {"igBSplineSurface", "bspline"}};
    return table;
}

// The words here select the branch in _read_features and the row in VARIABLE_PARAMS, so a new
// feature type has to be added in all three places: a word with no branch of its own falls through
// to _chamfer.
const Table& FEATURE_COLLECTIONS() {
    static const Table table = {{"Holes", "hole"}, {"Rounds", "fillet"}, {"Chamfers", "chamfer"}};
    return table;
}

const Table& HOLE_TYPES() {
    static const Table table = {{"igRegularHole", "simple"},
                                {"igCounterboreHole", "counterbore"},
                                {"igCountersinkHole", "countersink"},
                                {"igCounterdrillHole", "counterdrill"},
                                {"igTaperedHole", "tapered"}};
    return table;
}

// Maps a feature type to the endings of its variables' names and the parameter each one fills.
// Several endings may fill one parameter: for a fillet both Radii1 and Radius give "radius", and
// _link_variables keeps the first it meets.
const std::map<std::string, Table>& VARIABLE_PARAMS() {
    static const std::map<std::string, Table> table = {
        {"hole", {{"Diameter", "diameter"}}},
        {"fillet", {{"Radii1", "radius"}, {"Radius", "radius"}}},
        {"chamfer", {{"SetBackValue1", "distance"}, {"SetBackValue2", "distance2"}, {"SetBackAngle", "angle"}, {"Angle", "angle"}}}};
    return table;
}

const std::vector<std::string>& ASSEMBLY_CUTOUTS() {
    static const std::vector<std::string> table = {"AssemblyFeaturesExtrudedCutouts", "AssemblyFeaturesRevolvedCutouts",
                                                   "AssemblyFeaturesHoles"};
    return table;
}

// ---- the enumeration constants, once per process ---------------------------------------------

namespace {

std::mutex& constantsMutex() {
    static std::mutex m;
    return m;
}
}  // namespace

std::shared_ptr<const Constants>& CONSTANTS() {
    static std::shared_ptr<const Constants> table;
    return table;
}

// Fills the table at the first call and returns the same one to later callers, even when only the
// defaults could be read, until forgetConstants() drops it. The lock is held while the library is
// read, so threads arriving meanwhile wait and share the result.
std::shared_ptr<const Constants> constants(const CadObject& app) {
    // Built aside under the lock and put in place whole, so that no read takes a table that
    // is still being filled.
    std::lock_guard lock(constantsMutex());
    auto& current = CONSTANTS();
    if (current) return current;
    auto table = std::make_shared<Constants>();
    for (const auto& [name, value] : DEFAULT_CONSTANTS()) (*table)[name] = value;
    try {
        const com::TypeLibAttr library = com::containingTypeLibrary(app);
        // The registered path belongs to the library that describes app; constant.tlb is looked
        // for in the same folder. A path of D:/se/main.tlb leads to D:/se/constant.tlb, and a path
        // without a folder to constant.tlb alone.
        std::string path = com::registeredTypeLibraryPath(library);
        while (!path.empty() && path.back() == '\0') path.pop_back();
        const std::string folder = kestrova::filesystem::paths::dirName(path);
        const std::string file = folder.empty() ? std::string("constant.tlb") : folder + "/constant.tlb";
        // Each constant goes over its default as it is read: a library that fails part way
        // leaves what was read before the failure.
        com::walkTypeLibraryEnumerations(file, [&](const std::string& name, std::int64_t value) { (*table)[name] = value; });
    } catch (const std::exception&) {
        // The defaults and whatever was read before the failure.
    }
    current = std::move(table);
    return current;
}

// Only the shared pointer is cleared: a Reader already at work keeps its own reference to the old
// table, and the next call of constants() reads the library again.
void forgetConstants() {
    std::lock_guard lock(constantsMutex());
    CONSTANTS().reset();
}

// ---- raw calls with by-reference arrays -------------------------------------------------------

namespace {

[[noreturn]] void noObject(const std::string& name) {
    throw tessarix::AttributeError("'NoneType' object has no attribute '" + name + "'");
}

// The member's id is asked of the handle, which may keep the ids it learnt (on Windows it does),
// not afresh at every call: a faster road to the same answers, as each body, geometry and
// occurrence comes as a handle of its own.
Variant invokeMethod(const CadObject& obj, const std::string& name, const std::vector<Variant>& args) {
    if (!obj) noObject(name);
    return obj->invoke(obj->idOfName(name), com::DISPATCH_METHOD, args);
}

// The numbers of an array answer, read in place.
std::vector<double> numbers(const Variant& array) {
    const auto& elements = array.toArray().elements();
    std::vector<double> out;
    out.reserve(elements.size());
    for (const Variant& v : elements) out.push_back(v.toDouble());
    return out;
}

}  // namespace

// Tells normals and axes from points by their length, since the by-reference answers are sorted
// out by content and not by position. Each triple's squared length has to be within 0.001 of 1:
// (0, 0.6, 0.8) passes with 1.0, (0, 0, 1.1) fails with 1.21. An empty list, or one that does not
// divide into triples, is refused, and the negated comparison makes NaN fail too.
bool _is_unit(const std::vector<double>& values) {
    if (values.empty() || values.size() % 3 != 0) return false;
    for (std::size_t i = 0; i < values.size(); i += 3) {
        const double x = values[i], y = values[i + 1], z = values[i + 2];
        if (!(std::fabs(x * x + y * y + z * z - 1.0) < 0.001)) return false;
    }
    return true;
}

// Asks GetFacetData for the body's mesh and works out from the contents which of the returned
// arrays is which: points and normals by size and vector length, owners by matching face_ids.
// Whatever is not recognised stays empty in the result, so the caller has to compare the sizes
// before it indexes.
Facets body_facets(const CadObject& body, double tolerance_m, const std::vector<std::int64_t>& face_ids) {
    using namespace tessarix::com;
    // One by-reference slot for each output of the call. args takes copies of these variants, and
    // the results are read back through holders afterwards, so a copy has to refer to the same
    // storage as its holder.
    const std::vector<Variant> holders = {
        Variant::byRef(VT_I4, Variant(0)),
        Variant::byRef(VT_ARRAY | VT_R8, Variant::array({}, VT_R8)),
        Variant::byRef(VT_ARRAY | VT_R8, Variant::array({}, VT_R8)),
        Variant::byRef(VT_ARRAY | VT_R8, Variant::array({}, VT_R8)),
        Variant::byRef(VT_ARRAY | VT_I4, Variant::array({}, VT_I4)),
        Variant::byRef(VT_ARRAY | VT_I4, Variant::array({}, VT_I4)),
    };
    std::vector<Variant> args = {Variant(tolerance_m)};
    args.insert(args.end(), holders.begin(), holders.end());
    args.emplace_back(false);
    invokeMethod(body, "GetFacetData", args);

    std::vector<std::vector<double>> arrays;
    for (const Variant& holder : holders) {
        const Variant& value = holder.deref();
        if (!value.isArray() || value.toArray().empty()) continue;
        arrays.push_back(numbers(value));
    }
    std::size_t longest = 0;
    for (const auto& a : arrays) longest = std::max(longest, a.size());
    // Nine numbers make a facet: three corners of x, y and z. With two facets the longest array
    // has 18 numbers, which gives a count of 2, and an array of 2 numbers is then a candidate for
    // the owners. Below nine numbers the count is 0 and nothing is recognised.
    const std::size_t count = longest / 9;

    // The arrays of three corners (x, y, z) per facet: the points, and the normals that are
    // unit vectors, among them.
    std::vector<std::vector<double>*> corners;
    for (auto& a : arrays) {
        if (count != 0 && a.size() == 9 * count) corners.push_back(&a);
    }
    Facets out;
    bool havePoints = false, haveNormals = false;
    for (auto* a : corners) {
        if (_is_unit(*a)) {
            if (!haveNormals) out.normals = std::move(*a), haveNormals = true;
        } else if (!havePoints) {
            out.points = std::move(*a), havePoints = true;
        }
    }
    const std::set<std::int64_t> known(face_ids.begin(), face_ids.end());
    std::size_t bestDistinct = 0;
    bool haveOwners = false;
    // An owners array has one entry per facet, and each entry is the id of a face of this body.
    // When several arrays qualify, the one naming the most different faces wins, and a tie keeps
    // the earlier: for four facets and faces 7 and 9, [7, 7, 9, 9] with two ids beats [7, 7, 7, 7]
    // with one.
    for (const auto& a : arrays) {
        if (a.size() != count || count == 0) continue;
        std::set<std::int64_t> distinct;
        bool all = true;
        for (const double v : a) {
            const auto id = static_cast<std::int64_t>(v);
            // The ids are held as doubles here, so the round trip through an integer rejects a
            // fraction: 7.5 becomes 7 and no longer matches.
            if (static_cast<double>(id) != v || !known.count(id)) {
                all = false;
                break;
            }
            distinct.insert(id);
        }
        if (!all) continue;
        if (!haveOwners || distinct.size() > bestDistinct) {
            out.owners.assign(a.size(), 0);
            std::transform(a.begin(), a.end(), out.owners.begin(), [](double v) { return static_cast<std::int64_t>(v); });
            bestDistinct = distinct.size();
            haveOwners = true;
        }
    }
    return out;
}

// Returns the base point, axis and radius in the units Solid Edge answers in; _surface does the
// scaling. nullopt means that an axis, a base or a radius was missing, or that the radius was zero
// or negative.
std::optional<CylinderData> cylinder_data(const CadObject& geometry) {
    using namespace tessarix::com;
    // Both array slots start as three zeros, so a slot the call leaves untouched is no unit vector
    // and cannot pass for the axis.
    const Variant zeros = Variant::array({Variant(0.0), Variant(0.0), Variant(0.0)}, VT_R8);
    const std::vector<Variant> holders = {Variant::byRef(VT_ARRAY | VT_R8, zeros), Variant::byRef(VT_ARRAY | VT_R8, zeros),
                                          Variant::byRef(VT_R8, Variant(0.0))};
    invokeMethod(geometry, "GetCylinderData", holders);
    std::vector<std::vector<double>> vectors;
    std::vector<double> radii;
    for (const Variant& holder : holders) {
        const Variant& value = holder.deref();
        if (value.isArray()) vectors.push_back(numbers(value));
        else if (value.isFloat()) radii.push_back(value.toDouble());
    }
    const std::vector<double>* axis = nullptr;
    std::vector<const std::vector<double>*> bases;
    for (const auto& v : vectors) {
        if (_is_unit(v)) {
            if (!axis) axis = &v;
        } else {
            bases.push_back(&v);
        }
    }
    if (bases.empty() && axis) {
        for (const auto& v : vectors) {
            if (&v != axis) bases.push_back(&v);
        }
    }
    if (!axis || bases.empty() || radii.empty() || radii.front() <= 0.0) return std::nullopt;
    return CylinderData{*bases.front(), *axis, radii.front()};
}

CadObject base_style(const CadObject& document, std::int64_t kind) {
    const Variant holder = Variant::byRef(com::VT_DISPATCH, Variant::nothing());
    invokeMethod(document, "GetBaseStyle", {Variant(kind), holder});
    return holder.deref().toDispatch();
}

// GetMatrix's id is asked once per occurrence handle, which keeps the ids it learnt, not at
// every call: a faster road to the same matrices (see invokeMethod).
std::vector<double> occurrence_matrix(const CadObject& occurrence) {
    using namespace tessarix::com;
    std::vector<Variant> zeros(16, Variant(0.0));
    const Variant holder = Variant::byRef(VT_ARRAY | VT_R8, Variant::array(std::move(zeros), VT_R8));
    invokeMethod(occurrence, "GetMatrix", {holder});
    return numbers(holder.deref());
}

// ---- the reader -------------------------------------------------------------------------------

namespace {

double number(const Value& v) {
    if (!v.is_number()) throw tessarix::TypeError("a number was expected, not " + pyc::repr(v));
    return v.get<double>();
}

bool isNone(const Variant& v) { return v.isNone() || v.isNothing(); }

// Python's truth of an answer.
bool truth(const Variant& v) {
    if (isNone(v)) return false;
    if (v.isBool()) return v.toBool();
    if (v.isNumber()) return v.toDouble() != 0.0;
    if (v.isString()) return !v.toString().empty();
    if (v.isArray()) return !v.toArray().empty();
    return true;
}

bool nonEmptyText(const Variant& v) { return v.isString() && !v.toString().empty(); }

std::string text(const Variant& v) { return isNone(v) ? std::string() : v.toString(); }

// A property value as the record holds it: numbers and truth values unchanged, anything else
// as its text.
Value propertyValue(const Variant& v) {
    if (v.isBool() || v.isInteger() || v.isFloat()) return com::toValue(v);
    try {
        return v.toString();
    } catch (const std::exception&) {
        return v.repr();
    }
}

double optionNumber(const Value& options, const char* key, double fallback) {
    const auto it = options.find(key);
    if (it == options.end()) return fallback;
    return number(*it);
}

// A missing key counts as switched on, so features, dimensions and exact cylinders are read unless
// the options turn them off.
bool optionFlag(const Value& options, const char* key) {
    const auto it = options.find(key);
    return it == options.end() || pyc::truthy(*it);
}

// Face records and the face_ids of features both use this form, such as f12 for id 12, which is
// what lets one be matched to the other.
std::string faceId(std::int64_t id) { return "f" + std::to_string(id); }

// A map of enumeration value to word, from a table of constant names.
std::map<std::int64_t, std::string> byValue(const Table& table, const Constants& constants) {
    // Names that the constants table lacks are left out. If two names share a value, the one that
    // comes later in the table decides the word.
    std::map<std::int64_t, std::string> out;
    for (const auto& [name, word] : table) {
        if (const auto it = constants.find(name); it != constants.end()) out[it->second] = word;
    }
    return out;
}

// The reader of one read, dropped at its end. Named Reader, not _Reader: an underscore and a
// capital are reserved to the C++ implementation (issue 86 asked for it).
class Reader {
public:
    // constants() is given app_, not the parameter that was just moved from; this works because
    // app_ is declared, and so initialised, before constants_.
    Reader(CadObject app, Value options) : app_(std::move(app)), options_(std::move(options)), constants_(read3d::constants(app_)) {}

    Value read(const std::string& filePath, bool assembly) {
        auto [document, opened] = _open(filePath);
        // Only a document that this read opened itself is closed; one that was already open stays
        // open. The close goes through safe(), so that a failing close neither discards a finished
        // record nor replaces the exception under way.
        const auto finish = [&, doc = document, wasOpened = opened] {
            if (wasOpened) safe([&] { return call_(doc, "doc", "Close", {Variant(false)}); });
        };
        try {
            // A document that answers Models is taken for a part; a refusal or an empty answer
            // counts as not a part. The comparison below then throws in both mismatched cases: a
            // part read as an assembly gives true == true, an assembly read as a part false ==
            // false.
            const bool isPart = !isNone(safe([&] { return call_(document, "doc", "Models"); }));
            if (isPart == assembly)
                throw tessarix::ValueError(std::string("Not ") + (assembly ? "an assembly" : "a part") + ": " +
                                           call_(document, "doc", "Name").toString());
            Value result = assembly ? _assembly(document) : _part(document);
            finish();
            return result;
        } catch (...) {
            finish();
            throw;
        }
    }

private:
    // The answer of `fn`, or `fallback` (none by default) when it fails; a failure named by
    // `what` (none by default: unnamed) is a warning of the record being filled.
    template <class F, class T = decltype(std::declval<F&>()())>
    T safe(F&& fn, const std::string& what = "", T fallback = T()) {
        return tessarix::read3d::guarded(part_, std::forward<F>(fn), what, std::move(fallback));
    }
    void warn(const std::string& text) { tessarix::read3d::warn(part_, text); }

    // ---- the document to read ------------------------------------------------------------------

    std::pair<CadObject, bool> _open(const std::string& filePath) {
        if (filePath.empty()) {
            CadObject active;
            try {
                active = call_.object(app_, "app", "ActiveDocument");
            } catch (const std::exception&) {
                // Solid Edge refuses the question when it holds no document at all; any other
                // refusal passes on as it came.
                if (!holdsNoDocument()) throw;
            }
            if (!active) throw tessarix::CadError("Solid Edge has no active document");
            return {active, false};
        }
        // Paths are compared by their key on both sides. Three places are tried in turn: the open
        // documents, the documents inside their assemblies, and only then a new open, so a
        // document found already loaded is read as it stands.
        const std::string wanted = tessarix::access::pathKey(filePath);
        const CadObject documents = call_.object(app_, "app", "Documents");
        const std::vector<CadObject> open = call_.items(documents, "docs");
        for (const auto& doc : open) {
            if (tessarix::access::pathKey(text(call_(doc, "doc", "FullName"))) == wanted) return {doc, false};
        }
        for (const auto& doc : open) {
            const CadObject occurrences = safe([&] { return call_.object(doc, "doc", "Occurrences"); });
            std::set<std::string> seen;
            if (const CadObject found = _occurrence_document(occurrences, wanted, seen)) return {found, false};
        }
        const CadObject doc = call_(documents, "docs", "Open", {Variant(filePath)}).toDispatch();
        if (!doc) throw tessarix::CadError("Solid Edge could not open " + filePath);
        return {doc, true};
    }

    // Asked only after ActiveDocument failed. If the count cannot be read either, the answer is
    // false and the first error is passed on, rather than being reported as a missing document.
    bool holdsNoDocument() {
        return safe([&] { return call_(call_.object(app_, "app", "Documents"), "docs", "Count").toInt() == 0; }, "", false);
    }

    // Searches depth first for the occurrence whose file has the wanted key and returns its
    // document, or null. seen holds the keys of sub-assemblies already entered, so one used many
    // times is searched once and a cycle of references ends.
    CadObject _occurrence_document(const CadObject& occurrences, const std::string& wanted, std::set<std::string>& seen) {
        for (const auto& occurrence : call_.items(occurrences, "occs")) {
            const std::string file = tessarix::access::pathKey(safe([&] { return text(call_(occurrence, "occ", "OccurrenceFileName")); }, "", std::string()));
            if (!file.empty() && file == wanted) return call_.object(occurrence, "occ", "OccurrenceDocument");
            if (seen.count(file) || !safe([&] { return truth(call_(occurrence, "occ", "Subassembly")); }, "", false)) continue;
            seen.insert(file);
            const CadObject inner = safe([&] { return call_.object(occurrence, "occ", "OccurrenceDocument"); });
            if (!inner) continue;
            const CadObject innerOccurrences = safe([&] { return call_.object(inner, "doc", "Occurrences"); });
            if (const CadObject found = _occurrence_document(innerOccurrences, wanted, seen)) return found;
        }
        return nullptr;
    }

    Value _source(const Value& file) {
        const Value version = safe([&] { return com::toValue(call_(app_, "app", "Version")); });
        return schema::source("solidedge", version, file, Value(), "z");
    }

    // ---- the part ------------------------------------------------------------------------------

    Value _new_part(const Value& file) { return schema::new_part(_source(file), options_.value("tolerance_mm", Value(0.05)), false); }

    Value _part(const CadObject& document) {
        const std::string full = text(call_(document, "doc", "FullName"));
        Value record = _new_part(full.empty() ? Value() : Value(full));
        // From here on warnings belong to this record, so the pointer has to be set before the
        // first guarded call that names a warning.
        part_ = &record;
        record["properties"] = _properties(document);
        record["material"] = _material(record["properties"]);
        record["color"] = safe([&] { return _base_style_color(document); }, "colour", Value());
        const std::vector<CadObject> models = call_.items(call_.object(document, "doc", "Models"), "models");
        for (const auto& model : models) {
            const CadObject body = safe([&] { return call_.object(model, "model", "Body"); });
            if (!body) continue;
            for (auto& face : _faces(body)) record["faces"].push_back(std::move(face));
        }
        const bool facets =
            std::any_of(record["faces"].begin(), record["faces"].end(), [](const Value& f) { return !f["triangles"].empty(); });
        if (!facets) warn("the part has no facets");
        // Features come before dimensions, because _link_variables, run at the end of
        // _read_dimensions, matches variables to the features already in the record.
        if (optionFlag(options_, "features")) {
            for (const auto& model : models) _read_features(model);
        }
        if (optionFlag(options_, "dimensions")) _read_dimensions(document);
        // `part_` points into this function's record, which is handed back by value: the reader
        // lets go of it rather than keep pointing at a record that is no longer there.
        part_ = nullptr;
        return record;
    }

    Value _properties(const CadObject& document) {
        // One inner object per property set, keyed by the set's name. A set whose name is refused
        // or empty goes under "?", and of two sets with the same key the later replaces the
        // earlier.
        Value out = Value::object();
        const CadObject sets = safe([&] { return call_.object(document, "doc", "Properties"); });
        for (const auto& set : call_.items(sets, "sets")) {
            Value values = Value::object();
            for (const auto& property : call_.items(set, "set")) {
                const Variant name = safe([&] { return call_(property, "prop", "Name"); });
                const Variant value = safe([&] { return call_(property, "prop", "Value"); });
                if (!truth(name) || isNone(value) || value.isObject()) continue;
                values[text(name)] = propertyValue(value);
            }
            const std::string setName = safe([&] { return text(call_(set, "set", "Name")); }, "", std::string());
            out[setName.empty() ? "?" : setName] = std::move(values);
        }
        return out;
    }

    static Value _material(const Value& properties) {
        const auto set = properties.find("MechanicalModeling");
        if (set == properties.end() || !set->is_object()) return Value();
        const auto value = set->find("Material");
        if (value == set->end() || !pyc::truthy(*value)) return Value();
        return *value;
    }

    // Gives the colour as one integer with red in the highest byte. The style of the first model's
    // body is preferred, and the document's base style is used when the body gives none. Failures
    // are thrown from here; _part turns them into null and a "colour" warning.
    Value _base_style_color(const CadObject& document) {
        const std::vector<CadObject> models = call_.items(call_.object(document, "doc", "Models"), "models");
        if (models.empty()) throw tessarix::CadError("list index out of range");
        const CadObject body = call_.object(models.front(), "model", "Body");
        CadObject style = safe([&] { return call_.object(body, "body", "Style"); });
        if (!style) {
            const auto it = constants_->find("sePartBaseStyle");
            style = raw(base_style(document, it == constants_->end() ? 0 : it->second));
        }
        double channels[3];
        const char* names[3] = {"DiffuseRed", "DiffuseGreen", "DiffuseBlue"};
        for (int i = 0; i < 3; ++i) {
            const Variant v = call_(style, "style", names[i]);
            if (!v.isNumber()) throw tessarix::TypeError(std::string(names[i]) + " is not a number: " + v.repr());
            channels[i] = v.toDouble();
        }
        // The scale is decided over the three channels together: if all lie in 0 to 1 they are
        // fractions, otherwise they are taken as they are. So (1.0, 0.5, 0.0) becomes 255, 128, 0,
        // with 127.5 rounded to the even 128, and packs to 16744448; (200, 100, 0) is used
        // unscaled.
        const bool fractions = std::all_of(std::begin(channels), std::end(channels), [](double c) { return c >= 0.0 && c <= 1.0; });
        std::int64_t rgb = 0;
        for (double c : channels) {
            const double scaled = fractions ? c * 255.0 : c;
            // The clamp keeps each channel within its byte; 256 would otherwise carry into the
            // channel above it.
            const double whole = std::clamp(pyc::roundHalfEven(scaled, 0), 0.0, 255.0);
            rgb = rgb * 256 + static_cast<std::int64_t>(whole);
        }
        return rgb;
    }

    // ---- faces ---------------------------------------------------------------------------------

    Value _faces(const CadObject& body) {
        // _faces gives one record per face of the body, in the order Solid Edge lists them. The
        // mesh comes in one call for the whole body and is shared out by owner id afterwards, so a
        // face gets triangles only if its ID occurs in facets.owners.
        const auto surfaces = byValue(SURFACES(), *constants_);
        const bool exact = optionFlag(options_, "exact_cylinders");
        const std::vector<CadObject> seFaces =
            call_.items(call_.object(body, "body", "Faces", {Variant(constant("igQueryAll"))}), "faces");
        std::vector<std::int64_t> ids;
        for (const auto& face : seFaces) ids.push_back(call_(face, "face", "ID").toInt());
        // The tolerance goes from millimetres to metres, 0.05 becoming 0.00005. If the call fails,
        // a warning is noted and the empty Facets lets the faces be listed without triangles.
        const Facets facets = safe(
            [&] { return body_facets(body, optionNumber(options_, "tolerance_mm", 0.05) / M_TO_MM, ids); }, "GetFacetData", Facets{});

        std::map<std::int64_t, std::pair<Value, Value>> byFace;  // id -> triangles, normals
        std::map<std::int64_t, std::size_t> notFinite;           // id -> facets left out
        // The owners set the facet count, so the points and normals have to hold nine numbers for
        // each of them. Normals may also be absent, which fits; with no owners at all the loop
        // below does not run.
        const std::size_t count = facets.owners.size();
        const bool pointsFit = facets.points.size() == 9 * count;
        const bool normalsFit = facets.normals.empty() || facets.normals.size() == 9 * count;
        // Arrays that do not fit the facet count would share out numbers that belong to no
        // facet (or read past the end, or give a face normals without triangles, which the 3D
        // data's check refuses): such a body's facets, or its normals, are left out with a
        // warning rather than read wrong. Likewise a face id met twice gets its facets once, not
        // a second time into the mesh under the same id.
        if (count && !pointsFit) {
            warn("GetFacetData: " + std::to_string(count) + " facets with " + std::to_string(facets.points.size()) +
                 " corner numbers; the facets are left out");
        } else {
            if (!normalsFit) warn("GetFacetData: the normals do not match the facets; they are left out");
            for (std::size_t i = 0; i < count; ++i) {
                // A corner that is no finite number in mm (NaN, an infinity, or more metres than
                // mm can hold) would stand in the mesh as null: mends corrupted data by leaving
                // its facet out, with its normals, and saying so, as the Inventor reader does.
                double corners[9];
                bool finite = true;
                for (std::size_t k = 0; k < 9; ++k) {
                    corners[k] = facets.points[9 * i + k] * M_TO_MM;
                    finite = finite && std::isfinite(corners[k]);
                }
                if (!finite) {
                    ++notFinite[facets.owners[i]];
                    continue;
                }
                auto& [triangles, normals] = byFace[facets.owners[i]];
                if (triangles.is_null()) triangles = Value::array(), normals = Value::array();
                for (std::size_t k = 0; k < 9; ++k) {
                    triangles.push_back(corners[k]);
                    if (normalsFit && !facets.normals.empty()) normals.push_back(facets.normals[9 * i + k]);
                }
            }
        }

        Value out = Value::array();
        std::set<std::int64_t> given;
        for (std::size_t f = 0; f < seFaces.size(); ++f) {
            const std::int64_t id = ids[f];
            Value record = {{"id", faceId(id)}, {"surface", Value()}, {"params", Value::object()}, {"color", Value()},
                            {"triangles", Value::array()}, {"normals", Value::array()}};
            if (!given.insert(id).second) {
                warn(faceId(id) + ": two faces of the body have this id; its facets go to the first");
            } else {
                if (const auto it = byFace.find(id); it != byFace.end()) {
                    record["triangles"] = std::move(it->second.first);
                    record["normals"] = std::move(it->second.second);
                }
                if (const auto it = notFinite.find(id); it != notFinite.end())
                    warn(faceId(id) + ": " + std::to_string(it->second) + " triangles with numbers that are not finite left out");
            }
            // A failure here costs only this face's details and leaves what was set so far: a
            // refused Geometry keeps "surface" null, while a failing GetCylinderData leaves
            // "cylinder" with empty params.
            safe([&] { return _surface(seFaces[f], record, surfaces, exact); }, "", false);
            out.push_back(std::move(record));
        }
        return out;
    }

    // Answers nothing of use (true) but something for `safe` to hand back.
    bool _surface(const CadObject& seFace, Value& face, const std::map<std::int64_t, std::string>& surfaces, bool exact) {
        const CadObject geometry = call_.object(seFace, "face", "Geometry");
        const Variant type = call_.fresh(geometry, "Type");
        std::string word = "other";
        if (type.isNumber()) {
            const double value = type.toDouble();
            for (const auto& [key, w] : surfaces) {
                if (static_cast<double>(key) == value) word = w;
            }
        }
        // Stored before the cylinder's data is asked for, so the kind of surface survives if that
        // question fails or gives nothing.
        face["surface"] = word;
        if (word != "cylinder") return true;
        const auto data = cylinder_data(geometry);
        if (!data) return true;
        // A radius of 0.0125 m is stored as 12.5, to four decimals. The exact cylinder below is
        // built from the unrounded numbers instead.
        face["params"] = {{"radius", pyc::roundHalfEven(data->radius * M_TO_MM, 4)}};
        if (exact) {
            Value base = Value::array(), axis = Value::array();
            for (double v : data->base) base.push_back(v);
            for (double v : data->axis) axis.push_back(v);
            face["cylinder"] = schema::cylinder(base, axis, data->radius, M_TO_MM);
        }
        return true;
    }

    // For constants the read cannot do without; the names passed to it by this class all stand in
    // DEFAULT_CONSTANTS. Constants that may be missing are looked up with find() instead.
    std::int64_t constant(const std::string& name) const {
        const auto it = constants_->find(name);
        if (it == constants_->end()) throw tessarix::CadError("KeyError: " + pyc::repr(Value(name)));
        return it->second;
    }

    // ---- features ------------------------------------------------------------------------------

    Value _first(const CadObject& owner, const std::string& kind, std::initializer_list<const char*> attributes) {
        // The attributes are alternatives in order of preference. A refusal and an absent answer
        // both lead to the next one; a zero is an answer and ends the search. If none answers, the
        // result is null.
        for (const char* attribute : attributes) {
            const Variant v = safe([&] { return call_(owner, kind, attribute); });
            if (!isNone(v)) return com::toValue(v);
        }
        return Value();
    }
    // Null passes through, so an unknown length is not taken for 0; otherwise metres become
    // millimetres, 0.0025 giving 2.5. An answer that is no number throws TypeError.
    Value _length(const CadObject& owner, const std::string& kind, std::initializer_list<const char*> attributes) {
        const Value v = _first(owner, kind, attributes);
        if (v.is_null()) return v;
        return pyc::roundHalfEven(number(v) * M_TO_MM, 6);
    }
    Value _angle(const CadObject& owner, const std::string& kind, std::initializer_list<const char*> attributes) {
        const Value v = _first(owner, kind, attributes);
        if (v.is_null()) return v;
        return pyc::roundHalfEven(number(v) * 180.0 / std::numbers::pi, 6);
    }

    // Adds the holes, rounds and chamfers of one model to the record. A refused collection costs a
    // warning and the others are still read, whereas a refused Name of an item or ID of a face
    // lets the error out of the read.
    void _read_features(const CadObject& model) {
        const auto holeTypes = byValue(HOLE_TYPES(), *constants_);
        const std::int64_t queryAll = constant("igQueryAll");
        for (const auto& [collectionName, featureType] : FEATURE_COLLECTIONS()) {
            const std::string kind = "feat " + featureType;
            const CadObject collection =
                safe([&] { return call_.object(model, "model", collectionName); }, collectionName, CadObject());
            // The collection is asked under its own name, its members under "feat " and their
            // type: a collection and its features are two interfaces, and a dispatch id learnt
            // on one must not serve the other, as one kind for both would let it.
            for (const auto& item : call_.items(collection, collectionName)) {
                const Variant display = safe([&] { return call_(item, kind, "DisplayName"); });
                // Name is asked only when DisplayName fails or is empty. The result is also the
                // prefix by which _link_variables finds the feature's variables.
                const std::string name = nonEmptyText(display) ? display.toString() : text(call_(item, kind, "Name"));
                Value feature = Value::object();
                // Numbered by the features already in the record, across collections and models:
                // after two holes the next feature is feat3.
                feature["id"] = "feat" + std::to_string((*part_)["features"].size() + 1);
                feature["type"] = featureType;
                feature["cad_type"] = collectionName.substr(0, collectionName.size() - 1);
                feature["name"] = name;
                feature["suppressed"] = safe([&] { return truth(call_(item, kind, "Suppress")); }, "", false);
                feature["params"] = Value::object();
                feature["face_ids"] = Value::array();
                feature["dimension_names"] = Value::array();
                const CadObject faces =
                    safe([&] { return call_.object(item, kind, "Faces", {Variant(queryAll)}); }, "faces of " + name, CadObject());
                for (const auto& face : call_.items(faces, "faces")) feature["face_ids"].push_back(faceId(call_(face, "face", "ID").toInt()));
                if (featureType == "hole") _hole(item, kind, feature, holeTypes);
                else if (featureType == "fillet") feature["params"]["radius"] = _length(item, kind, {"Radius"});
                else _chamfer(item, kind, feature);
                // Parameters that could not be read are removed rather than kept as null.
                // _link_variables depends on it: it fills a parameter from a variable only where
                // the key is absent.
                Value kept = Value::object();
                for (auto it = feature["params"].begin(); it != feature["params"].end(); ++it) {
                    if (it.value().is_null() || it.value() == "") continue;
                    kept[it.key()] = it.value();
                }
                feature["params"] = std::move(kept);
                (*part_)["features"].push_back(std::move(feature));
            }
        }
    }

    // Takes the type, diameters and thread from the HoleData object but depth and extent from the
    // hole itself. Without HoleData nothing is filled in here, and a variable may still supply the
    // diameter later.
    void _hole(const CadObject& hole, const std::string& kind, Value& feature, const std::map<std::int64_t, std::string>& holeTypes) {
        Value& params = feature["params"];
        const CadObject data = safe([&] { return call_.object(hole, kind, "HoleData"); },
                                    "HoleData of " + feature["name"].get<std::string>(), CadObject());
        if (!data) return;
        const Variant type = safe([&] { return call_(data, "holedata", "HoleType"); });
        Value holeType;
        if (type.isNumber()) {
            for (const auto& [value, word] : holeTypes) {
                if (static_cast<double>(value) == type.toDouble()) holeType = word;
            }
        }
        params["hole_type"] = holeType;
        params["diameter"] = _length(data, "holedata", {"HoleDiameter"});
        if (holeType == "counterbore") {
            params["cbore_diameter"] = _length(data, "holedata", {"CounterboreDiameter"});
            params["cbore_depth"] = _length(data, "holedata", {"CounterboreDepth"});
        } else if (holeType == "countersink") {
            params["csink_diameter"] = _length(data, "holedata", {"CountersinkDiameter"});
            params["csink_angle"] = _angle(data, "holedata", {"CountersinkAngle"});
        }
        params["thread"] = _first(data, "holedata", {"ThreadDescription", "SubType"});
        params["depth"] = _length(hole, kind, {"FiniteDepth", "Depth"});
        const Variant extent = safe([&] { return call_(hole, kind, "ExtentType"); });
        std::vector<std::int64_t> through;
        for (const char* name : {"igThroughAll", "igThroughNext"}) {
            if (const auto it = constants_->find(name); it != constants_->end()) through.push_back(it->second);
        }
        // "through" is written only when the extent was answered and at least one of the two
        // constants is known; leaving it out means unknown, which differs from false.
        if (!isNone(extent) && !through.empty()) {
            bool is = false;
            if (extent.isNumber()) {
                for (const auto value : through) is = is || static_cast<double>(value) == extent.toDouble();
            }
            params["through"] = is;
        }
    }

    void _chamfer(const CadObject& chamfer, const std::string& kind, Value& feature) {
        Value& params = feature["params"];
        params["distance"] = _length(chamfer, kind, {"SetbackDistance1", "Setback1", "Setback"});
        params["distance2"] = _length(chamfer, kind, {"SetbackDistance2", "Setback2"});
        params["angle"] = _angle(chamfer, kind, {"Angle", "SetbackAngle"});
    }

    // ---- dimensions and variables --------------------------------------------------------------

    void _read_dimensions(const CadObject& document) {
        const CadObject variables = call_.object(document, "doc", "Variables");
        const CadObject found = safe(
            [&] {
                return call_.object(variables, "variables", "Query",
                                    {Variant("*"), Variant(constant("seVariableNameByBoth")), Variant(constant("seVariableVarTypeBoth")),
                                     Variant(false)});
            },
            "Variables.Query", CadObject());
        // A refused query reads the variables collection itself; an answer with no items does not.
        bool answered = true;
        if (!found) answered = false;
        for (const auto& variable : call_.items(answered ? found : variables, "found")) {
            Value record = safe([&] { return _dimension(variable); }, "a variable", Value());
            if (!record.is_null()) (*part_)["dimensions"].push_back(std::move(record));
        }
        _link_variables();
    }

    // Turns one variable into a dimension record: lengths in millimetres, angles in degrees,
    // anything else without a unit. Value, and Name where it is needed, are asked without a guard,
    // so their refusal drops the variable, while the other members may be missing.
    Value _dimension(const CadObject& variable) {
        const Variant display = safe([&] { return call_.fresh(variable, "DisplayName"); });
        const std::string name = nonEmptyText(display) ? display.toString() : text(call_.fresh(variable, "Name"));
        const Variant raw = call_.fresh(variable, "Value");
        const Variant units = safe([&] { return call_.fresh(variable, "UnitsType"); });
        const auto is = [&](const char* constantName) {
            const auto it = constants_->find(constantName);
            return it != constants_->end() && units.isNumber() && units.toDouble() == static_cast<double>(it->second);
        };
        std::string kind = "other";
        Value value;
        Value unit;
        // 0.01 m becomes 10 mm, with no rounding here; that happens only where _link_variables
        // copies the value into a feature's parameters.
        if (is("igUnitDistance")) {
            kind = "length", unit = "mm";
            value = number(com::toValue(raw)) * M_TO_MM;
        } else if (is("igUnitAngle")) {
            kind = "angle", unit = "deg";
            value = number(com::toValue(raw)) * 180.0 / std::numbers::pi;
        } else {
            value = propertyValue(raw);
            // propertyValue would turn an absent value into text, so null is put back.
            if (isNone(raw)) value = Value();
        }
        const Variant constraint = safe([&] { return call_.fresh(variable, "Constraint"); });
        const Variant systemName = safe([&] { return call_.fresh(variable, "SystemName"); });
        const Variant formula = safe([&] { return call_.fresh(variable, "Formula"); });
        Value record = Value::object();
        record["name"] = name;
        record["full_name"] = isNone(systemName) ? Value() : propertyValue(systemName);
        record["value"] = value;
        record["unit"] = unit;
        record["kind"] = kind;
        record["expression"] = nonEmptyText(formula) ? Value(formula.toString()) : Value();
        // A variable that gives no Constraint counts as driving.
        record["driving"] = isNone(constraint) ? true : truth(constraint);
        record["feature_id"] = Value();
        return record;
    }

    // Ties variables to features by name. For a hole named Hole_1 the prefix is Hole_1_, so
    // Hole_1_Diameter is linked, its ending Diameter maps to "diameter", and the value goes into
    // the parameters if the hole gave none. The underscore at the end keeps Hole_1 from claiming
    // Hole_10_Diameter.
    void _link_variables() {
        Value& dimensions = (*part_)["dimensions"];
        for (Value& feature : (*part_)["features"]) {
            const std::string prefix = feature["name"].get<std::string>() + "_";
            const auto pairs = VARIABLE_PARAMS().find(feature["type"].get<std::string>());
            for (Value& record : dimensions) {
                const std::string name = record["name"].get<std::string>();
                if (name.compare(0, prefix.size(), prefix) != 0) continue;
                record["feature_id"] = feature["id"];
                feature["dimension_names"].push_back(name);
                const std::string suffix = name.substr(prefix.size());
                if (pairs == VARIABLE_PARAMS().end()) continue;
                for (const auto& [wanted, key] : pairs->second) {
                    if (suffix == wanted && !feature["params"].contains(key))
                        feature["params"][key] = pyc::roundHalfEven(number(record["value"]), 6);
                }
            }
        }
    }

    // ---- the assembly --------------------------------------------------------------------------

    Value _assembly(const CadObject& document) {
        const std::string full = text(call_(document, "doc", "FullName"));
        Value record = Value::object();
        record["schema"] = schema::ASSEMBLY_SCHEMA;
        record["version"] = schema::VERSION;
        record["source"] = _source(full.empty() ? Value() : Value(full));
        record["properties"] = Value::object();
        record["leaves"] = Value::array();
        record["assemblies"] = Value::array();
        record["warnings"] = Value::array();
        part_ = &record;
        record["properties"] = _properties(document);
        _document = document;
        _cutouts.reset();
        tessarix::access::DescentPath descent;
        // The top file is entered first and held for the whole walk, so a sub-assembly that refers
        // back to it is recognised as a cycle.
        const auto top = descent.enter(full);
        _walk(call_.items(call_.object(document, "doc", "Occurrences"), "occs"), Value::array(), "occ", record, descent);
        // As for a part: the record is handed back by value, so the reader lets go of it.
        part_ = nullptr;
        return record;
    }

    // `descent` holds the files of the assemblies from the top down to these occurrences: a
    // sub-assembly that is one of them again (a reference cycle) is listed, not walked.
    void _walk(const std::vector<CadObject>& occurrences, const Value& parents, const std::string& kind, Value& record,
              tessarix::access::DescentPath& descent) {
        // Top-level occurrences and those below them name their file differently, and the kind
        // tells which member to ask. It changes to "subocc" with the first step down and stays so.
        const std::string fileMember = kind == "occ" ? "OccurrenceFileName" : "SubOccurrenceFileName";
        for (const auto& occurrence : occurrences) {
            // A copy for each occurrence, so siblings do not see each other's names; it ends up as
            // the chain of names from the top down.
            Value path = parents;
            path.push_back(text(call_(occurrence, kind, "Name")));
            if (safe([&] { return truth(call_(occurrence, kind, "Subassembly")); }, "", false)) {
                const std::string file = text(call_(occurrence, kind, fileMember));
                // Listed before the cycle check, so the sub-assembly shows in the record even when
                // it is not walked again.
                record["assemblies"].push_back({{"path", path}, {"file", file}, {"variant", ""}});
                if (descent.has(file)) {
                    warn(tessarix::access::cycleWarning(file));
                    continue;
                }
                // step lasts until this iteration ends, so only files above the current occurrence
                // are held: a sub-assembly used twice side by side is walked twice and is no
                // cycle.
                const auto step = descent.enter(file);
                _walk(call_.items(call_.object(occurrence, kind, "SubOccurrences"), "suboccs"), path, "subocc", record, descent);
                continue;
            }
            // Sixteen numbers with the translation in cells 12 to 14, which are the only ones
            // scaled: 0.1 there becomes 100. Any other count throws and ends the read, as the
            // cells below are reached by index.
            std::vector<double> cells = occurrence_matrix(occurrence);
            if (cells.size() != 16)
                throw tessarix::ValueError("the placement of " + pyc::repr(path) + " is " + std::to_string(cells.size()) +
                                           " numbers, not 16");
            // The translation in millimetres, then the check of the numbers the record holds: a
            // finite number of metres can be too large for millimetres.
            for (std::size_t i = 12; i <= 14; ++i) cells[i] *= M_TO_MM;
            if (const auto fault = tessarix::read3d::nonFinitePlacement(path, cells)) {
                warn(*fault);
                continue;
            }
            Value matrix = Value::array();
            for (const double cell : cells) matrix.push_back(cell);
            const bool signal = safe([&] { return truth(call_(occurrence, kind, "HasBodyOverride")); }, "", false);
            Value leaf = Value::object();
            leaf["path"] = path;
            leaf["file"] = text(call_(occurrence, kind, fileMember));
            leaf["variant"] = "";
            leaf["matrix"] = std::move(matrix);
            // When Visible is refused the leaf counts as visible.
            leaf["hidden"] = !safe([&] { return truth(call_(occurrence, kind, "Visible")); }, "", true);
            leaf["pattern"] = safe([&] { return truth(call_(occurrence, kind, "IsPatternItem")); }, "", false);
            leaf["modified"] = {{"signal", signal}, {"part", Value()}};
            if (signal) {
                const std::vector<CadObject>& found = cutouts();
                // leaf has to hold its file and matrix by now, since _changed_part takes both from
                // it.
                leaf["modified"]["part"] = _changed_part(occurrence, kind, leaf, found);
            }
            record["leaves"].push_back(std::move(leaf));
        }
    }

    // The assembly's cutout features, asked once a leaf reports a change and once per read:
    // asking an assembly without assembly features creates them and leaves it modified.
    const std::vector<CadObject>& cutouts() {
        // The optional tells not yet asked from asked with no result, so an assembly without
        // cutouts is still asked only once.
        if (_cutouts) return *_cutouts;
        const CadObject features = call_.object(_document, "doc", "AssemblyFeatures");
        std::vector<CadObject> all;
        for (const auto& member : ASSEMBLY_CUTOUTS()) {
            const CadObject collection = safe([&] { return call_.object(features, "asmfeatures", member); });
            for (auto& item : call_.items(collection, member)) all.push_back(std::move(item));
        }
        _cutouts = std::move(all);
        return *_cutouts;
    }

    // Reads the body of a changed occurrence into a part record of its own, filling the faces but
    // no features or dimensions, and names the cutouts that affect it.
    Value _changed_part(const CadObject& occurrence, const std::string& kind, const Value& leaf, const std::vector<CadObject>& cutouts) {
        Value changed = _new_part(leaf["file"]);
        // part_ is switched to the new record so that warnings about this body go there. It has to
        // be switched back on either way out, because changed is local and the walk goes on
        // writing to the assembly.
        Value* assembly = part_;
        std::vector<std::string> names;
        part_ = &changed;
        try {
            changed["faces"] = _faces(call_.object(occurrence, kind, "Body"));
            for (const auto& cutout : cutouts) {
                const bool acts = safe(
                    [&] {
                        const CadObject found = call_.object(cutout, "cutout", "FacesForScopePart", {Variant(occurrence), Variant(constant("igQueryAll"))});
                        return truth(call_(found, "faces", "Count"));
                    },
                    "", false);
                if (acts) names.push_back(text(call_(cutout, "cutout", "Name")));
            }
        } catch (...) {
            part_ = assembly;
            throw;
        }
        part_ = assembly;
        // The matrix already has its translation in millimetres, the same unit as the corners from
        // _faces.
        _to_local(changed["faces"], leaf["matrix"]);
        std::string joined;
        for (const auto& name : names) joined += (joined.empty() ? "" : ", ") + name;
        changed["warnings"].push_back("changed by " + (joined.empty() ? std::string("an assembly feature") : joined));
        return changed;
    }

    CadObject app_;
    Value options_;
    Com call_;
    // The record being filled, not owned: the part or assembly under read, or for a time the part
    // of a changed leaf.
    Value* part_ = nullptr;
    std::shared_ptr<const Constants> constants_;
    CadObject _document;
    std::optional<std::vector<CadObject>> _cutouts;
};

}  // namespace

// Options that are no object go through schema::options first, since the Reader looks keys up in
// them. The Reader lives for this call alone.
Value read_part(const CadObject& app, const std::string& file_path, const Value& options) {
    Reader reader(raw(app), options.is_object() ? options : schema::options(options));
    return reader.read(file_path, false);
}

Value read_assembly(const CadObject& app, const std::string& file_path, const Value& options) {
    Reader reader(raw(app), options.is_object() ? options : schema::options(options));
    return reader.read(file_path, true);
}

}  // namespace kestro_cad_solidedge::read3d
