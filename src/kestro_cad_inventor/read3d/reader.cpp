#include "kestro_cad_inventor/read3d/reader.h"

#include <algorithm>
#include <utility>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <numbers>
#include <optional>
#include <stdexcept>

#include "common/pycompat.h"
#include "kestro_cad_inventor/read3d/reader3d_detail.h"
#include "kestro_cad_inventor/tessarix/com_access.h"
#include "kestrova/filesystem/paths.h"
#include "tessarix/access.h"
#include "tessarix/com/dispatch.h"
#include "tessarix/com/typelib.h"
#include "tessarix/com/variant_value.h"
#include "tessarix/errors.h"
#include "tessarix/read3d_support.h"
#include "tessarix/schema3d.h"

namespace kestro_cad_inventor::read3d {

using common::Value;
using tessarix::CadObject;
using tessarix::com::Variant;
namespace schema = tessarix::schema3d;

inline constexpr double CM_TO_MM = 10.0;

namespace {

// Calls into Inventor with the dispatch id of each member name asked once per interface and read.
using Com = tessarix::read3d::Com;

// A value as the records hold it.
Value _jsonable(const Variant& value) {
    if (value.isNone()) return Value();
    if (value.isBool() || value.isInteger() || value.isFloat() || value.isString()) return tessarix::com::toValue(value);
    if (value.isDate()) return value.toString();
    try {
        return value.toDouble();
    } catch (const std::exception&) {
        return value.repr();
    }
}

// The feature collections read, in order, with the feature type of their members.
const std::vector<std::pair<std::string, std::string>> FEATURE_COLLECTIONS = {
    {"HoleFeatures", "hole"}, {"FilletFeatures", "fillet"}, {"ChamferFeatures", "chamfer"}};

// Inventor's hole-type constant names with the hole type of the records.
const std::vector<std::pair<const char*, const char*>> HOLE_TYPES = {
    {"kDrilledHole", "simple"}, {"kCounterBoreHole", "counterbore"}, {"kCounterSinkHole", "countersink"},
    {"kSpotFaceHole", "spotface"}};

const std::vector<std::string> LENGTH_UNITS = {"mm", "cm", "m", "um", "micron", "in", "ft", "yd", "mil", "nm"};
const std::vector<std::string> ANGLE_UNITS = {"deg", "rad", "grad"};

double radiansToDegrees(double value) { return value * 180.0 / std::numbers::pi; }

// The surface words by the name of Inventor's surface-type constant.
const std::vector<std::pair<const char*, const char*>>& SURFACES() {
    static const std::vector<std::pair<const char*, const char*>> table = {
        {"kPlaneSurface", "plane"},   {"kCylinderSurface", "cylinder"},
        {"kConeSurface", "cone"},     {"kSphereSurface", "sphere"},
        {"kTorusSurface", "torus"},   {"kBSplineSurface", "bspline"},
        {"kEllipticalCylinderSurface", "elliptical_cylinder"}, {"kEllipticalConeSurface", "elliptical_cone"}};
    return table;
}

// A number Inventor answered that a record cannot hold.
class NotFinite : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

double finite(double value, const std::string& what) {
    if (!std::isfinite(value)) throw NotFinite("the " + what + " Inventor gives is not a finite number");
    return value;
}

// The numbers of an array; none when it holds anything else.
std::optional<std::vector<double>> numbersOf(const Variant& value) {
    if (!value.isArray()) return std::nullopt;
    std::vector<double> out;
    for (const auto& element : value.toVector()) {
        if (!element.isNumber()) return std::nullopt;
        out.push_back(element.toDouble());
    }
    return out;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }
// The separator of the system the program runs on.
constexpr char kNativeSeparator = static_cast<char>(std::filesystem::path::preferred_separator);

}  // namespace

namespace reader3d_detail {

// A file path made absolute against this process's current folder, "." and ".." levels folded.
// A path that names a drive ("C:\\x") or a share ("\\\\server\\share") is Windows' and is written
// with "\\"; any other keeps the separator of the system the program runs on, which on Windows
// is "\\" too.
std::string absolutePath(const std::string& path) {
    const auto hasDrive = [](const std::string& p) {
        return p.size() > 1 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
    };
    std::string full = path;
    const bool share = full.size() > 1 && isSeparator(full[0]) && isSeparator(full[1]);
    if (!share && !(hasDrive(full) && full.size() > 2 && isSeparator(full[2]))) {
        const std::string current = std::filesystem::current_path().string();
        if (hasDrive(full)) {
            // "C:part.ipt": the current folder when it is on that drive, else the drive's root.
            const bool sameDrive = hasDrive(current) && std::toupper(static_cast<unsigned char>(current[0])) ==
                                                            std::toupper(static_cast<unsigned char>(full[0]));
            full = (sameDrive ? current : full.substr(0, 2)) + "\\" + full.substr(2);
        } else if (!full.empty() && isSeparator(full[0])) {
            // Rooted without a drive: on the drive of the current folder, where it has one.
            if (hasDrive(current)) full = current.substr(0, 2) + full;
        } else {
            full = current + kNativeSeparator + full;
        }
    }
    const bool windows = hasDrive(full) || (full.size() > 1 && isSeparator(full[0]) && isSeparator(full[1]));
    return kestrova::filesystem::paths::foldLevels(full, windows ? '\\' : kNativeSeparator);
}

}  // namespace reader3d_detail

namespace {

// A display-facet caller: takes a face and a tolerance in cm, answers what its GetExistingFacets
// hands back.
using FacetsCaller = std::function<Answer(const CadObject&, double)>;

// The reader of one read, dropped at its end. Named Reader, not _Reader: an underscore and a
// capital are reserved to the C++ implementation (issue 86 asked for it).
struct Reader {
    CadObject app;
    Value options;
    Com call;
    Value* part = nullptr;  // the record that warnings go to
    std::map<std::string, long long> constants = [] {
        std::map<std::string, long long> table;
        for (const auto& [name, value] : DEFAULT_CONSTANTS()) table[name] = value;
        return table;
    }();
    // The display-facet caller chosen on the first face whose display facets are read.
    std::optional<FacetsCaller> _existing_facets;

    // The answer of `fn`, or `fallback` (none by default) when it fails; a failure named by
    // `what` (none by default: unnamed) is a warning of the record being filled.
    template <class F, class R = decltype(std::declval<F&>()())>
    R safe(F&& fn, const std::string& what = "", R fallback = R()) {
        return tessarix::read3d::guarded(part, std::forward<F>(fn), what, std::move(fallback));
    }
    void warn(const std::string& text) { tessarix::read3d::warn(part, text); }

    Value read(const std::string& filePath, const std::string& kind) {
        // A value the type library gives wins over the default.
        for (const auto& [name, value] : *typelib_constants(app)) constants[name] = value;
        const CadObject uim = call.object(app, "app", "UserInterfaceManager");
        const Variant before = call(uim, "uim", "UserInteractionDisabled");
        call.put(uim, "uim", "UserInteractionDisabled", Variant(true));
        CadObject document;
        bool opened = false;
        const auto finish = [&] {
            call.put(uim, "uim", "UserInteractionDisabled", before);
            if (opened) {
                try {
                    call(document, "doc", "Close", {Variant(true)});
                } catch (const std::exception&) {
                }
            }
        };
        try {
            const Value configuration = options.value("configuration", Value());
            std::tie(document, opened) = _open(filePath, configuration.is_string() ? configuration.get<std::string>() : std::string());
            if (call(document, "doc", "DocumentType").toInt() != constants.at(kind)) {
                throw tessarix::ValueError(std::string("Not ") + (kind == "kPartDocumentObject" ? "a part" : "an assembly") + ": " +
                                           call(document, "doc", "DisplayName").toString());
            }
            Value result = kind == "kAssemblyDocumentObject" ? _assembly(document) : _part(document);
            finish();
            return result;
        } catch (...) {
            finish();
            throw;
        }
    }

    std::pair<CadObject, bool> _open(const std::string& filePath, const std::string& configuration) {
        std::string file = filePath;
        if (file.empty()) {
            const CadObject active = call.object(app, "app", "ActiveDocument");
            if (!active) throw tessarix::CadError("Inventor has no active document");
            if (configuration.empty()) return {active, false};
            file = call(active, "doc", "FullFileName").toString();
        }
        // Inventor runs in a process of its own: a relative path would be read against its
        // current folder, not ours, and would not match the full names of its open documents.
        const std::string absolute = reader3d_detail::absolutePath(file);
        const std::string full = configuration.empty() ? absolute : absolute + "<" + configuration + ">";
        const CadObject documents = call.object(app, "app", "Documents");
        for (const auto& doc : call.items(documents, "docs")) {
            const Variant name = call(doc, "doc", "FullDocumentName");
            if (!name.isNone() && access::samePath(name.toString(), full)) return {doc, false};
        }
        const CadObject doc = call(documents, "docs", "Open", {Variant(full), Variant(true)}).toDispatch();
        if (!doc) throw tessarix::CadError("Inventor could not open " + full);
        return {doc, true};
    }

    Value _source(const CadObject& document, const CadObject& definition) {
        const Value configuration = safe(
            [&] { return Value(call(call.object(call.object(definition, "def", "ModelStates"), "states", "ActiveModelState"), "state", "Name").toString()); },
            "", Value());
        const Value version =
            safe([&] { return Value(call(call.object(app, "app", "SoftwareVersion"), "version", "DisplayVersion").toString()); });
        const std::string file = call(document, "doc", "FullFileName").toString();
        return schema::source("inventor", version, file.empty() ? Value() : Value(file), configuration, "y");
    }

    Value _properties(const CadObject& document) {
        Value out = Value::object();
        for (const auto& set : call.items(call.object(document, "doc", "PropertySets"), "sets")) {
            Value values = Value::object();
            for (const auto& property : call.items(set, "set")) {
                const Variant value = safe([&] { return call(property, "prop", "Value"); });
                if (value.isNone() || value.isObject()) continue;
                values[call(property, "prop", "Name").toString()] = _jsonable(value);
            }
            out[call(set, "set", "Name").toString()] = std::move(values);
        }
        return out;
    }

    Value _appearance_color(const CadObject& document) {
        for (const auto& value : call.items(call.object(document, "doc", "ActiveAppearance"), "asset")) {
            if (call(value, "value", "Name").toString() != "generic_diffuse") continue;
            const CadObject color = call.object(value, "value", "Value");
            const auto r = call(color, "color", "Red").toInt();
            const auto g = call(color, "color", "Green").toInt();
            const auto b = call(color, "color", "Blue").toInt();
            return (r << 16) + (g << 8) + b;
        }
        return Value();
    }

    Value _part(const CadObject& document) {
        const CadObject definition = call.object(document, "doc", "ComponentDefinition");
        Value record = schema::new_part(_source(document, definition), 0.0, false);
        part = &record;
        record["properties"] = _properties(document);
        record["material"] =
            safe([&] { return Value(call(call.object(document, "doc", "ActiveMaterial"), "asset", "DisplayName").toString()); }, "material", Value());
        record["color"] = safe([&] { return _appearance_color(document); }, "colour", Value());
        record["faces"] = _faces(definition, "def");
        const bool facets = std::any_of(record["faces"].begin(), record["faces"].end(),
                                        [](const Value& f) { return !f["triangles"].empty(); });
        if (!facets) warn("the part has no facets");
        if (common::pycompat::truthy(options.value("features", Value(true)))) _read_features(definition);
        if (common::pycompat::truthy(options.value("dimensions", Value(true)))) _read_dimensions(document, definition);
        // The reader's `part` points into this function's record, which is handed back by value:
        // it is let go here rather than left pointing at a record that is no longer there.
        part = nullptr;
        return record;
    }

    // ---- features: holes, fillets, chamfers ------------------------------------------------------

    Value answer(const CadObject& obj, const std::string& kind, const std::string& name) {
        return safe([&] { return _jsonable(call(obj, kind, name)); });
    }
    CadObject member(const CadObject& obj, const std::string& kind, const std::string& name, const std::string& what = "") {
        return safe([&] { return call.object(obj, kind, name); }, what, CadObject());
    }

    void _name_into(const CadObject& parameter, Value& feature) {
        const Value name = answer(parameter, "param", "Name");
        if (!name.is_string() || name.get<std::string>().empty()) return;
        Value& names = feature["dimension_names"];
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }

    // The value of the parameter `owner` holds at `attribute`, in mm (degrees for an angle),
    // rounded to 6 places; its name goes into the feature's dimension names.
    Value _parameter(const CadObject& owner, const std::string& kind, const std::string& attribute, Value& feature,
                    bool angle = false) {
        const CadObject param = member(owner, kind, attribute);
        if (!param) return Value();
        _name_into(param, feature);
        const Value value = safe(
            [&] {
                const Variant v = call(param, "param", "Value");
                return v.isNone() ? Value() : Value(v.toDouble());
            },
            "", Value());
        if (value.is_null()) return value;
        const double converted = angle ? radiansToDegrees(value.get<double>()) : value.get<double>() * CM_TO_MM;
        return common::pycompat::roundHalfEven(converted, 6);
    }

    void _hole(const CadObject& hole, const std::string& kind, Value& feature, const std::map<long long, std::string>& types) {
        Value& params = feature["params"];
        const Value type = answer(hole, kind, "HoleType");
        params["hole_type"] = Value();
        if (type.is_number_integer()) {
            const auto found = types.find(type.get<long long>());
            if (found != types.end()) params["hole_type"] = found->second;
        }
        params["diameter"] = _parameter(hole, kind, "HoleDiameter", feature);
        const Value holeType = params["hole_type"];
        if (holeType == "counterbore") {
            params["cbore_diameter"] = _parameter(hole, kind, "CBoreDiameter", feature);
            params["cbore_depth"] = _parameter(hole, kind, "CBoreDepth", feature);
        } else if (holeType == "countersink") {
            params["csink_diameter"] = _parameter(hole, kind, "CSinkDiameter", feature);
            params["csink_angle"] = _parameter(hole, kind, "CSinkAngle", feature, true);
        } else if (holeType == "spotface") {
            params["spotface_diameter"] = _parameter(hole, kind, "SpotFaceDiameter", feature);
            params["spotface_depth"] = _parameter(hole, kind, "SpotFaceDepth", feature);
        }
        const CadObject extent = member(hole, kind, "Extent");
        params["depth"] = extent ? _parameter(extent, "extent", "Distance", feature) : Value();
        const Value extentType = answer(hole, kind, "ExtentType");
        if (!extentType.is_null() && constants.count("kThroughAllExtent"))
            params["through"] = extentType.is_number() && extentType.get<long long>() == constants.at("kThroughAllExtent");
        if (answer(hole, kind, "Tapped") == true) {
            const CadObject tap = member(hole, kind, "TapInfo");
            params["thread"] = answer(tap, "tap", "ThreadDesignation");
            params["thread_nominal"] = answer(tap, "tap", "NominalSize");
            params["thread_full_depth"] = answer(tap, "tap", "FullThreadDepth");
            if (params["thread_full_depth"] != true) params["thread_depth"] = _parameter(tap, "tap", "ThreadDepth", feature);
        }
        params["count"] = safe([&] { return Value(call(call.object(hole, kind, "HoleCenterPoints"), "points", "Count").toInt()); }, "",
                               Value());
    }

    void _fillet(const CadObject& fillet, const std::string& kind, Value& feature, const std::map<long long, std::string>&) {
        const CadObject definition = member(fillet, kind, "FilletDefinition");
        const CadObject edgeSet =
            definition ? safe([&] { return call.object(definition, "filletdef", "EdgeSetItem", {Variant(1)}); }) : nullptr;
        if (edgeSet) feature["params"]["radius"] = _parameter(edgeSet, "edgeset", "Radius", feature);
    }

    void _chamfer(const CadObject& chamfer, const std::string& kind, Value& feature, const std::map<long long, std::string>&) {
        const CadObject definition = member(chamfer, kind, "Definition");
        if (!definition) return;
        Value& params = feature["params"];
        params["chamfer_type"] = answer(definition, "chamferdef", "ChamferType");
        Value distance = _parameter(definition, "chamferdef", "Distance", feature);
        if (distance.is_null() || distance == 0.0) distance = _parameter(definition, "chamferdef", "DistanceOne", feature);
        params["distance"] = distance;
        params["distance2"] = _parameter(definition, "chamferdef", "DistanceTwo", feature);
        params["angle"] = _parameter(definition, "chamferdef", "Angle", feature, true);
    }

    // The type readers by their names ("_" and the feature type), as `_read_features` picks them.
    using TypeReader = void (Reader::*)(const CadObject&, const std::string&, Value&, const std::map<long long, std::string>&);
    inline static const std::map<std::string, TypeReader> TYPE_READERS = {
        {"_hole", &Reader::_hole}, {"_fillet", &Reader::_fillet}, {"_chamfer", &Reader::_chamfer}};

    void _read_features(const CadObject& definition) {
        std::map<long long, std::string> types;
        for (const auto& [name, type] : HOLE_TYPES) {
            if (constants.count(name)) types[constants.at(name)] = type;
        }
        const CadObject features = call.object(definition, "def", "Features");
        for (const auto& [collectionName, featureType] : FEATURE_COLLECTIONS) {
            const CadObject collection = member(features, "features", collectionName, collectionName);
            for (const auto& item : call.items(collection, collectionName)) {
                const std::string kind = "feat " + featureType;
                Value feature = Value::object();
                feature["id"] = "feat" + std::to_string((*part)["features"].size() + 1);
                feature["type"] = featureType;
                feature["cad_type"] = collectionName.substr(0, collectionName.size() - 8);
                const std::string name = call(item, kind, "Name").toString();
                feature["name"] = name;
                feature["suppressed"] = answer(item, kind, "Suppressed") == true;
                feature["params"] = Value::object();
                feature["face_ids"] = Value::array();
                feature["dimension_names"] = Value::array();
                const CadObject faces = member(item, kind, "Faces", "faces of " + name);
                for (const auto& face : call.items(faces, "faces"))
                    feature["face_ids"].push_back("f" + std::to_string(call(face, "face", "TransientKey").toInt()));
                for (const auto& param : call.items(member(item, kind, "Parameters"), "params")) _name_into(param, feature);
                (this->*TYPE_READERS.at("_" + featureType))(item, kind, feature, types);
                Value kept = Value::object();
                for (auto it = feature["params"].begin(); it != feature["params"].end(); ++it) {
                    if (!it.value().is_null()) kept[it.key()] = it.value();
                }
                feature["params"] = std::move(kept);
                (*part)["features"].push_back(std::move(feature));
            }
        }
    }

    // ---- dimensions: every parameter of the part --------------------------------------------------

    std::string _unit_kind(const Variant& unit, const CadObject& units) {
        for (const auto& [kind, reference] : {std::pair<std::string, std::string>{"length", "mm"}, {"angle", "deg"}}) {
            const bool compatible = safe(
                [&] {
                    if (unit.isNone()) throw tessarix::TypeError("can only concatenate str (not \"NoneType\") to str");
                    const std::string u = unit.toString();
                    return call(units, "units", "CompatibleUnits",
                                {Variant("1 " + u), Variant(u), Variant("1 " + reference), Variant(reference)})
                        .toBool();
                },
                "", false);
            if (compatible) return kind;
        }
        std::string lowered = unit.isNone() ? std::string() : unit.toString();
        std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        if (std::find(LENGTH_UNITS.begin(), LENGTH_UNITS.end(), lowered) != LENGTH_UNITS.end()) return "length";
        if (std::find(ANGLE_UNITS.begin(), ANGLE_UNITS.end(), lowered) != ANGLE_UNITS.end()) return "angle";
        return "other";
    }

    Value _dimension(const CadObject& parameter, const CadObject& units, bool driving) {
        const Variant unit = call(parameter, "param", "Units");
        const Variant raw = call(parameter, "param", "Value");
        const std::string kind = _unit_kind(unit, units);
        Value value;
        Value unitText = unit.isNone() ? Value() : Value(unit.toString());
        if (kind == "length") {
            value = raw.toDouble() * CM_TO_MM;
            unitText = "mm";
        } else if (kind == "angle") {
            value = radiansToDegrees(raw.toDouble());
            unitText = "deg";
        } else {
            value = _jsonable(raw);
        }
        const std::string name = call(parameter, "param", "Name").toString();
        const Value expression = safe(
            [&] {
                const Variant e = call(parameter, "param", "Expression");
                return e.isNone() ? Value() : Value(e.toString());
            },
            "", Value());
        Value record = Value::object();
        record["name"] = name;
        record["full_name"] = Value();
        record["value"] = value;
        record["unit"] = unitText;
        record["kind"] = kind;
        record["expression"] = expression;
        record["driving"] = driving;
        record["feature_id"] = Value();
        return record;
    }

    void _read_dimensions(const CadObject& document, const CadObject& definition) {
        const CadObject units = call.object(document, "doc", "UnitsOfMeasure");
        const CadObject parameters = call.object(definition, "def", "Parameters");
        for (const auto& [collectionName, driving] :
             {std::pair<std::string, bool>{"ModelParameters", true}, {"UserParameters", true}, {"ReferenceParameters", false}}) {
            const CadObject collection = member(parameters, "parameters", collectionName, collectionName);
            for (const auto& param : call.items(collection, collectionName)) {
                Value record = safe([&] { return _dimension(param, units, driving); }, "a parameter of " + collectionName, Value());
                if (!record.is_null()) (*part)["dimensions"].push_back(std::move(record));
            }
        }
    }

    // ---- faces: the solid bodies' faces with their surfaces and display triangles -----------------

    // The 3D faces of the solid bodies of a component definition ("def") or an occurrence
    // ("occ"), body by body in Inventor's order. Sets the mesh tolerance of the record being
    // filled to the coarsest one a body was faceted at.
    Value _faces(const CadObject& definition, const std::string& kind = "def") {
        std::map<long long, std::string> surfaces;
        for (const auto& [name, word] : SURFACES()) {
            if (const auto it = constants.find(name); it != constants.end()) surfaces[it->second] = word;
        }
        const bool exact = common::pycompat::truthy(options.value("exact_cylinders", Value(true)));
        // The tolerance asked is read only where Inventor is asked to calculate facets: a read
        // whose bodies all hold display facets never looks at it. One that is no positive number
        // is refused: a zero would ask Inventor for facets without bound, and a number that is
        // not finite would stand in the record's mesh as null.
        const auto requestedTolerance = [&] {
            const Value toleranceOption = options.value("tolerance_mm", Value(0.05));
            if (!toleranceOption.is_number() || !std::isfinite(toleranceOption.get<double>()) || toleranceOption.get<double>() <= 0.0)
                throw tessarix::ValueError("The option tolerance_mm is not a positive number: " + toleranceOption.dump());
            return toleranceOption.get<double>();
        };
        Value out = Value::array();
        std::vector<double> tolerances;
        for (const auto& body : call.items(call.object(definition, kind, "SurfaceBodies"), "bodies")) {
            // A surface body (a sheet, a construction surface) has no faces of the part.
            if (!safe([&] { return call(body, "body", "IsSolid").toBool(); }, "", true)) continue;
            const std::vector<CadObject> faces = call.items(call.object(body, "body", "Faces"), "faces");
            auto [pairs, tolerance] = _display_facets(body, faces);
            if (!pairs) {
                const double toleranceMm = requestedTolerance();
                tolerance = toleranceMm;
                pairs.emplace();
                for (const auto& face : faces) pairs->push_back(_face_facets(face, toleranceMm / CM_TO_MM));
            }
            tolerances.push_back(tolerance);
            for (std::size_t i = 0; i < faces.size(); ++i) {
                const CadObject& face = faces[i];
                const Soup& soup = (*pairs)[i];
                const std::string id = "f" + std::to_string(call(face, "face", "TransientKey").toInt());
                Value record = {{"id", id},          {"surface", Value()},          {"params", Value::object()},
                                {"color", Value()},  {"triangles", soup.triangles}, {"normals", soup.normals}};
                if (soup.outside)
                    warn(id + ": " + std::to_string(soup.outside) + " triangles with vertex numbers outside the face's " +
                         std::to_string(soup.vertices) + " vertices left out");
                if (soup.notFinite)
                    warn(id + ": " + std::to_string(soup.notFinite) + " triangles with numbers that are not finite left out");
                try {
                    _surface(face, record, surfaces, exact);
                } catch (const NotFinite& e) {
                    warn(id + ": " + e.what());
                } catch (const std::exception&) {
                    // The face keeps what was read before Inventor refused.
                }
                out.push_back(std::move(record));
            }
        }
        if (part) (*part)["mesh"]["tolerance_mm"] = tolerances.empty() ? 0.0 : *std::max_element(tolerances.begin(), tolerances.end());
        return out;
    }

    // The display facets Inventor holds for the body's faces, at the finest tolerance it holds
    // them at, with that tolerance in mm; none when it holds none, the body has no faces, or one
    // face does not give them (the whole body is then faceted anew).
    std::pair<std::optional<std::vector<Soup>>, double> _display_facets(const CadObject& body, const std::vector<CadObject>& faces) {
        const auto held =
            out_arrays(safe([&] { return std::optional<Answer>(late(body).call("GetExistingFacetTolerances")); }, "", std::optional<Answer>()));
        std::vector<double> tolerances;
        if (!held.empty()) {
            for (const double t : held.back())
                if (std::isfinite(t) && t > 0.0) tolerances.push_back(t);
        }
        if (tolerances.empty() || faces.empty()) return {std::nullopt, 0.0};
        const double tolerance = *std::min_element(tolerances.begin(), tolerances.end());
        if (!_existing_facets) _existing_facets = _facets_caller(faces.front(), tolerance);
        std::vector<Soup> pairs;
        for (const auto& face : faces) {
            const auto arrays = out_arrays(
                safe([&] { return std::optional<Answer>((*_existing_facets)(face, tolerance)); }, "display facets", std::optional<Answer>()));
            if (arrays.size() < 3) return {std::nullopt, 0.0};
            const std::size_t n = arrays.size();
            pairs.push_back(_soup(arrays[n - 3], arrays[n - 2], arrays[n - 1]));
        }
        return {std::move(pairs), tolerance * CM_TO_MM};
    }

    // The caller of GetExistingFacets for the rest of the read: the one read once from the
    // face's type information when it answers the face as the late-bound call does, else the
    // late-bound call, which reads the type information of every face anew.
    FacetsCaller _facets_caller(const CadObject& face, double tolerance) {
        const FacetsCaller lateBound = [](const CadObject& target, double t) { return late(target).call("GetExistingFacets", {Variant(t)}); };
        const auto typed = safe([&] { return std::optional<Caller>(typed_call(face, "GetExistingFacets")); }, "", std::optional<Caller>());
        if (!typed) return lateBound;
        const FacetsCaller typedCaller = [caller = *typed](const CadObject& target, double t) { return caller(target, {Variant(t)}); };
        const auto byType = out_arrays(safe([&] { return std::optional<Answer>(typedCaller(face, tolerance)); }, "", std::optional<Answer>()));
        const auto byName = out_arrays(safe([&] { return std::optional<Answer>(lateBound(face, tolerance)); }, "", std::optional<Answer>()));
        return byType == byName ? typedCaller : lateBound;
    }

    // The face's triangles computed by Inventor at `tolerance` (cm); none, with a warning, when
    // it gives none.
    Soup _face_facets(const CadObject& face, double tolerance) {
        Late wrapper = late(face);
        auto arrays = out_arrays(
            safe([&] { return std::optional<Answer>(wrapper.call("CalculateFacets", {Variant(tolerance)})); }, "", std::optional<Answer>()));
        if (arrays.size() < 3) arrays = _face_facets_byref(wrapper, tolerance);
        if (arrays.size() < 3) {
            warn("no facets for face f" + std::to_string(call(face, "face", "TransientKey").toInt()));
            return Soup{};
        }
        const std::size_t n = arrays.size();
        return _soup(arrays[n - 3], arrays[n - 2], arrays[n - 1]);
    }

    // CalculateFacets with the arrays passed by reference: the coordinates, normals and
    // indices Inventor wrote, each left out when empty.
    std::vector<std::vector<double>> _face_facets_byref(Late& face, double tolerance) {
        using namespace tessarix::com;
        const Variant vertexCount = Variant::byRef(VT_I4, 0);
        const Variant facetCount = Variant::byRef(VT_I4, 0);
        const Variant coordinates = Variant::byRef(VT_ARRAY | VT_R8);
        const Variant normals = Variant::byRef(VT_ARRAY | VT_R8);
        const Variant indices = Variant::byRef(VT_ARRAY | VT_I4);
        safe(
            [&] {
                face.call("CalculateFacets", {Variant(tolerance), vertexCount, facetCount, coordinates, normals, indices});
                return true;
            },
            "CalculateFacets", false);
        std::vector<std::vector<double>> out;
        for (const Variant* holder : {&coordinates, &normals, &indices}) {
            const auto values = numbersOf(holder->deref());
            if (values && !values->empty()) out.push_back(*values);
        }
        return out;
    }

    // The surface word of the face and the measures Inventor gives of it: the radius of a
    // cylinder or a sphere, both radii of a torus, the exact axis of a cylinder when asked.
    void _surface(const CadObject& face, Value& record, const std::map<long long, std::string>& surfaces, bool exact) {
        const auto type = call(face, "face", "SurfaceType").toInt();
        const auto found = surfaces.find(type);
        const std::string word = found == surfaces.end() ? "other" : found->second;
        record["surface"] = word;
        if (word != "cylinder" && word != "sphere" && word != "torus") return;
        const CadObject geometry = call.object(face, "face", "Geometry");
        const std::string kind = "geom " + word;
        const auto mm = [](double cm) { return common::pycompat::roundHalfEven(cm * CM_TO_MM, 4); };
        if (word == "torus") {
            const double minor = finite(call(geometry, kind, "MinorRadius").toDouble(), "minor radius");
            const double major = finite(call(geometry, kind, "MajorRadius").toDouble(), "major radius");
            record["params"] = {{"radius", mm(std::fabs(minor))}, {"major_radius", mm(std::fabs(major))}};
            return;
        }
        const double radius = finite(call(geometry, kind, "Radius").toDouble(), "radius");
        record["params"] = {{"radius", mm(radius)}};
        if (word != "cylinder" || !exact) return;
        const CadObject base = call.object(geometry, kind, "BasePoint");
        const CadObject axis = call.object(geometry, kind, "AxisVector");
        Value origin = Value::array();
        Value direction = Value::array();
        for (const char* coordinate : {"X", "Y", "Z"}) origin.push_back(finite(call(base, "point", coordinate).toDouble(), "cylinder's base point"));
        for (const char* coordinate : {"X", "Y", "Z"}) direction.push_back(finite(call(axis, "vector", coordinate).toDouble(), "cylinder's axis"));
        record["cylinder"] = schema::cylinder(origin, direction, radius, CM_TO_MM);
    }

    // ---- the assembly: its leaves, their placements, what assembly features changed ---------------

    // The occurrences assembly features work on, by the occurrence names from the top down to
    // each, with the names of the features that list it in the order met.
    using Touched = std::map<std::vector<std::string>, std::vector<std::string>>;

    static std::vector<std::string> namesOf(const Value& path) {
        std::vector<std::string> out;
        for (const auto& name : path) out.push_back(name.get<std::string>());
        return out;
    }

    static std::string text(const Variant& value) { return value.isNone() ? std::string() : value.toString(); }

    // The 16 numbers of a placement, column-major, the translation in millimetres. Row 4 of
    // Inventor's matrix is not read: the placement is rigid.
    std::vector<double> _matrix(const CadObject& transformation) {
        std::vector<double> m;
        for (int column = 1; column <= 4; ++column) {
            for (int row = 1; row <= 3; ++row) {
                const double cell = call(transformation, "matrix", "Cell", {Variant(row), Variant(column)}).toDouble();
                m.push_back(column == 4 ? cell * CM_TO_MM : cell);
            }
            m.push_back(column == 4 ? 1.0 : 0.0);
        }
        return m;
    }

    // The descriptor of the document an occurrence places; none for a virtual component,
    // which lives inside the assembly's own file and has no document of its own.
    CadObject descriptorOf(const CadObject& occurrence) { return call.object(occurrence, "occ", "ReferencedDocumentDescriptor"); }

    // A descriptor's document name, split at the first "<" into its file and its model state
    // ("file<state>"); a document name that is none or empty gives two empty texts.
    std::pair<std::string, std::string> fileAndVariant(const CadObject& descriptor) {
        const std::string name = text(call(descriptor, "descriptor", "FullDocumentName"));
        const auto open = name.find('<');
        if (open == std::string::npos) return {name, ""};
        std::string state = name.substr(open + 1);
        if (!state.empty() && state.back() == '>') state.pop_back();
        return {name.substr(0, open), state};
    }

    static std::string joinedPath(const Value& path) {
        std::string out;
        for (const auto& name : path) out += (out.empty() ? "" : "/") + name.get<std::string>();
        return out;
    }

    // The occurrence names from the top down to `occurrence`; its own name alone when Inventor
    // gives no path.
    Value _path(const CadObject& occurrence) {
        Value path = Value::array();
        const auto steps =
            safe([&] { return call.items(call.object(occurrence, "occ", "OccurrencePath"), "path"); }, "", std::vector<CadObject>());
        for (const auto& step : steps) path.push_back(call(step, "occ", "Name").toString());
        if (path.empty()) path.push_back(call(occurrence, "occ", "Name").toString());
        return path;
    }

    bool suppressed(const CadObject& object, const std::string& kind) {
        return safe([&] { return call(object, kind, "Suppressed").toBool(); }, "", false);
    }

    bool isAssembly(const CadObject& occurrence) {
        return call(occurrence, "occ", "DefinitionDocumentType").toInt() == constants.at("kAssemblyDocumentObject");
    }

    // Every unsuppressed sub-assembly under `definition`, depth first, each before those under
    // it. `descent` holds the files from the top down to `definition`: a sub-assembly that is
    // one of them again (a reference cycle) is listed, not walked.
    Value _subassemblies(const CadObject& definition, const Value& prefix, tessarix::access::DescentPath& descent) {
        Value out = Value::array();
        for (const auto& occurrence : call.items(call.object(definition, "def", "Occurrences"), "occs")) {
            if (!isAssembly(occurrence) || suppressed(occurrence, "occ")) continue;
            // A virtual component answers the assembly's document type, yet holds no
            // occurrences and has no file to be read on its own.
            const CadObject descriptor = descriptorOf(occurrence);
            if (!descriptor) continue;
            Value path = prefix;
            path.push_back(call(occurrence, "occ", "Name").toString());
            const auto [file, variant] = fileAndVariant(descriptor);
            out.push_back({{"path", path}, {"file", file}, {"variant", variant}});
            if (descent.has(file)) {
                warn(tessarix::access::cycleWarning(file));
                continue;
            }
            const auto step = descent.enter(file);
            for (const auto& inner : _subassemblies(call.object(occurrence, "occ", "Definition"), path, descent)) out.push_back(inner);
        }
        return out;
    }

    // The occurrences the unsuppressed assembly features of the top definition and of every
    // unsuppressed sub-assembly under it list; none, with a warning, when Inventor refuses
    // anything on the way, since a partial map would call changed leaves unchanged.
    std::optional<Touched> _touched(const CadObject& definition) {
        Touched touched;
        std::vector<const void*> descent;
        try {
            walk(definition, {}, touched, descent);
        } catch (const std::exception& e) {
            warn(std::string("the occurrences changed by assembly features are unknown: ") + e.what());
            return std::nullopt;
        }
        return touched;
    }

    // The features of one definition, then those of its sub-assemblies, each use of a
    // sub-assembly under its own names. `descent` holds the definitions from the top down to
    // `owner`: one met again (a reference cycle, which the sub-assembly list names) is not
    // walked again.
    void walk(const CadObject& owner, const std::vector<std::string>& prefix, Touched& touched, std::vector<const void*>& descent) {
        const void* identity = owner ? owner->identity() : nullptr;
        if (identity && std::find(descent.begin(), descent.end(), identity) != descent.end()) return;
        descent.push_back(identity);
        const auto features =
            safe([&] { return call.items(call.object(owner, "def", "Features"), "asmfeatures"); }, "", std::vector<CadObject>());
        for (const auto& feature : features) {
            if (suppressed(feature, "asmfeat")) continue;
            const std::string name = call(feature, "asmfeat", "Name").toString();
            for (const auto& participant : call.items(call.object(feature, "asmfeat", "Participants"), "participants")) {
                std::vector<std::string> key = prefix;
                for (auto& step : namesOf(_path(participant))) key.push_back(std::move(step));
                touched[key].push_back(name);
            }
        }
        // A virtual component, which answers the assembly's document type, holds no occurrences.
        for (const auto& occurrence : call.items(call.object(owner, "def", "Occurrences"), "occs")) {
            if (!isAssembly(occurrence) || suppressed(occurrence, "occ") || !descriptorOf(occurrence)) continue;
            const CadObject definition = call.object(occurrence, "occ", "Definition");
            std::vector<std::string> inner = prefix;
            inner.push_back(call(occurrence, "occ", "Name").toString());
            walk(definition, inner, touched, descent);
        }
        descent.pop_back();
    }

    // The body of a changed leaf as the assembly made it, in the leaf's own coordinates, with
    // the features that changed it named in its warnings.
    Value changedPart(const CadObject& occurrence, const Value& leaf, const std::vector<std::string>& features, const Value& cadVersion) {
        Value changed = schema::new_part(schema::source("inventor", cadVersion, leaf["file"], leaf["variant"], "y"), 0.0, false);
        Value* const assembly = part;
        part = &changed;
        try {
            changed["faces"] = _faces(occurrence, "occ");
        } catch (...) {
            part = assembly;
            throw;
        }
        part = assembly;
        _to_local(changed["faces"], leaf["matrix"]);
        std::string joined;
        for (const auto& name : features) joined += (joined.empty() ? "" : ", ") + name;
        changed["warnings"].push_back("changed by " + joined);
        return changed;
    }

    Value _assembly(const CadObject& document) {
        const CadObject definition = call.object(document, "doc", "ComponentDefinition");
        Value record = {{"schema", schema::ASSEMBLY_SCHEMA}, {"version", schema::VERSION}, {"source", _source(document, definition)},
                        {"properties", Value::object()}, {"leaves", Value::array()}, {"assemblies", Value::array()},
                        {"warnings", Value::array()}};
        part = &record;
        record["properties"] = _properties(document);
        const std::optional<Touched> touched = _touched(definition);
        const CadObject occurrences = call.object(definition, "def", "Occurrences");
        for (const auto& occurrence : call.items(call.object(occurrences, "occs", "AllLeafOccurrences"), "leaves")) {
            if (suppressed(occurrence, "occ")) continue;
            const Value path = _path(occurrence);
            // A virtual component has no file and no body: nothing of it can be shown in 3D.
            const CadObject descriptor = descriptorOf(occurrence);
            if (!descriptor) {
                warn("virtual component " + joinedPath(path) + " left out: it has no file of its own");
                continue;
            }
            const auto [file, variant] = fileAndVariant(descriptor);
            const std::vector<double> cells = _matrix(call.object(occurrence, "occ", "Transformation"));
            if (const auto fault = tessarix::read3d::nonFinitePlacement(path, cells)) {
                warn(*fault);
                continue;
            }
            Value leaf = {{"path", path},
                          {"file", file},
                          {"variant", variant},
                          {"matrix", cells},
                          {"hidden", !safe([&] { return call(occurrence, "occ", "Visible").toBool(); }, "", true)},
                          {"pattern", safe([&] { return call(occurrence, "occ", "IsPatternElement").toBool(); }, "", false)},
                          {"modified", {{"signal", Value()}, {"part", Value()}}}};
            if (touched) {
                const auto changedBy = touched->find(namesOf(path));
                leaf["modified"]["signal"] = changedBy != touched->end();
                if (changedBy != touched->end())
                    leaf["modified"]["part"] = changedPart(occurrence, leaf, changedBy->second, record["source"]["cad_version"]);
            }
            record["leaves"].push_back(std::move(leaf));
        }
        tessarix::access::DescentPath descent;
        const Value& top = record["source"]["file"];
        const auto step = descent.enter(top.is_string() ? top.get<std::string>() : std::string());
        record["assemblies"] = _subassemblies(definition, Value::array(), descent);
        // As for a part: the record is handed back by value, so the reader lets go of it.
        part = nullptr;
        return record;
    }
};

}  // namespace

// ---- the enumeration constants, once per process ----------------------------------------------

const std::vector<std::pair<std::string, std::int64_t>>& DEFAULT_CONSTANTS() {
    static const std::vector<std::pair<std::string, std::int64_t>> table = {
        {"kPartDocumentObject", 12290},        {"kAssemblyDocumentObject", 12291}, {"kDrilledHole", 21505},
        {"kCounterSinkHole", 21506},           {"kCounterBoreHole", 21507},        {"kSpotFaceHole", 21508},
        {"kThroughAllExtent", 20743},          {"kPlaneSurface", 5890},            {"kCylinderSurface", 5891},
        {"kEllipticalCylinderSurface", 5892},  {"kConeSurface", 5893},            {"kEllipticalConeSurface", 5894},
        {"kTorusSurface", 5895},               {"kSphereSurface", 5896},          {"kBSplineSurface", 5897}};
    return table;
}

namespace {

// The table every read of the process shares, with the lock that guards its replacement.
struct ProcessConstants {
    std::mutex mutex;
    std::shared_ptr<const Constants> table = std::make_shared<const Constants>();
};
ProcessConstants& processConstants() {
    static ProcessConstants shared;
    return shared;
}

}  // namespace

std::shared_ptr<const Constants> typelib_constants(const CadObject& app) {
    auto& shared = processConstants();
    {
        std::lock_guard lock(shared.mutex);
        if (!shared.table->empty()) return shared.table;
    }
    // Read aside and put in place whole, so that no read takes a table still being filled and
    // a library that fails part way leaves nothing of itself.
    auto table = std::make_shared<Constants>();
    try {
        namespace com = tessarix::com;
        const com::TypeLibAttr library = com::containingTypeLibrary(app);
        std::string file = com::registeredTypeLibraryPath(library);
        while (!file.empty() && file.back() == '\0') file.pop_back();
        com::walkTypeLibraryEnumerations(file, [&](const std::string& name, std::int64_t value) { (*table)[name] = value; });
    } catch (const std::exception&) {
        std::lock_guard lock(shared.mutex);
        return shared.table;
    }
    std::lock_guard lock(shared.mutex);
    if (shared.table->empty()) shared.table = std::move(table);
    return shared.table;
}

std::shared_ptr<const Constants> CONSTANTS() {
    auto& shared = processConstants();
    std::lock_guard lock(shared.mutex);
    return shared.table;
}

void forgetConstants() {
    auto& shared = processConstants();
    std::lock_guard lock(shared.mutex);
    shared.table = std::make_shared<const Constants>();
}

// ---- calls through the objects' type information ------------------------------------------

Answer Late::call(const std::string& name, const std::vector<Variant>& args) {
    if (!object_) throw tessarix::CadError("'NoneType' object has no attribute '" + name + "'");
    auto known = methods_.find(name);
    if (known == methods_.end()) {
        std::optional<tessarix::com::MethodDesc> description;
        try {
            description = object_->methodDescription(name);
        } catch (const tessarix::com::ComError&) {
            // No type information: the member is called by name with what was given.
        }
        if (!description) return {object_->call(name, args)};
        known = methods_.emplace(name, std::move(*description)).first;
    }
    return tessarix::com::invokeDescribed(*object_, known->second, args);
}

Late late(const CadObject& object) { return Late(object); }

Answer Caller::operator()(const CadObject& target, const std::vector<Variant>& args) const {
    if (!target) throw tessarix::CadError("'NoneType' object has no attribute 'Invoke'");
    return tessarix::com::invokeDescribed(*target, description_, args);
}

Caller typed_call(const CadObject& object, const std::string& name) {
    if (!object) throw tessarix::CadError("'NoneType' object has no attribute '" + name + "'");
    return Caller(object->methodDescription(name));
}

std::vector<std::vector<double>> out_arrays(const std::optional<Answer>& result) {
    std::vector<std::vector<double>> out;
    if (!result) return out;
    for (const auto& value : *result) {
        if (auto numbers = numbersOf(value)) out.push_back(std::move(*numbers));
    }
    return out;
}

Soup _soup(const std::vector<double>& coordinates, const std::vector<double>& normals, const std::vector<double>& indices) {
    Soup soup;
    soup.vertices = coordinates.size() / 3;
    std::vector<double> corners;
    bool normalsWhole = true;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        std::size_t base[3];
        bool inside = true;
        for (std::size_t k = 0; k < 3; ++k) {
            const double index = indices[t + k];
            inside = inside && index >= 1 && index < static_cast<double>(soup.vertices) + 1;
            base[k] = inside ? (static_cast<std::size_t>(index) - 1) * 3 : 0;
        }
        if (!inside) {
            ++soup.outside;
            continue;
        }
        bool finite = true;
        for (const std::size_t b : base) {
            for (std::size_t c = 0; c < 3; ++c) finite = finite && std::isfinite(coordinates[b + c]);
        }
        if (!finite) {
            ++soup.notFinite;
            continue;
        }
        for (const std::size_t b : base) {
            for (std::size_t c = 0; c < 3; ++c) {
                soup.triangles.push_back(coordinates[b + c] * CM_TO_MM);
                if (b + c < normals.size() && std::isfinite(normals[b + c])) corners.push_back(normals[b + c]);
                else normalsWhole = false;
            }
        }
    }
    if (indices.size() % 3 != 0) ++soup.outside;
    // Normals that do not give every corner one are none at all.
    if (normalsWhole) soup.normals = std::move(corners);
    return soup;
}

Value read_part(const CadObject& app, const std::string& file_path, const Value& options) {
    Reader reader{raw(app), options.is_object() ? options : schema::options()};
    return reader.read(file_path, "kPartDocumentObject");
}

Value read_assembly(const CadObject& app, const std::string& file_path, const Value& options) {
    Value own = options.is_object() ? options : schema::options();
    own["configuration"] = Value();
    Reader reader{raw(app), own};
    return reader.read(file_path, "kAssemblyDocumentObject");
}

}  // namespace kestro_cad_inventor::read3d
