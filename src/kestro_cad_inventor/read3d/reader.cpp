#include "kestro_cad_inventor/read3d/reader.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <numbers>

#include "common/pycompat.h"
#include "kestro_cad_inventor/tessarix/com_access.h"
#include "tessarix/access.h"
#include "tessarix/com/dispatch.h"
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

namespace reader3d_detail {

// Calls into Inventor with the dispatch id of each member name asked once per interface and read.
using Com = tessarix::read3d::Com;

// A value as the records hold it.
Value jsonable(const Variant& value) {
    if (value.isNone()) return Value();
    if (value.isBool() || value.isInteger() || value.isFloat() || value.isString()) return tessarix::com::toValue(value);
    if (value.isDate()) return value.toString();
    try {
        return value.toDouble();
    } catch (const std::exception&) {
        return value.repr();
    }
}

double rounded(double value, int places) {
    const double scale = std::pow(10.0, places);
    return std::nearbyint(value * scale) / scale;
}

// The values of the Inventor constants the reader names, where Inventor's type library does
// not say otherwise (this platform has none to read).
const std::vector<std::pair<const char*, long long>>& defaultConstants() {
    static const std::vector<std::pair<const char*, long long>> table = {
        {"kPartDocumentObject", 12290}, {"kAssemblyDocumentObject", 12291}, {"kDrilledHole", 21505},
        {"kCounterSinkHole", 21506},    {"kCounterBoreHole", 21507},        {"kSpotFaceHole", 21508},
        {"kThroughAllExtent", 20743},   {"kPlaneSurface", 5890},            {"kCylinderSurface", 5891},
        {"kEllipticalCylinderSurface", 5892}, {"kConeSurface", 5893},       {"kEllipticalConeSurface", 5894},
        {"kTorusSurface", 5895},        {"kSphereSurface", 5896},           {"kBSplineSurface", 5897}};
    return table;
}

// The feature collections read, in order, with the feature type of their members.
const std::vector<std::pair<std::string, std::string>>& featureCollections() {
    static const std::vector<std::pair<std::string, std::string>> table = {
        {"HoleFeatures", "hole"}, {"FilletFeatures", "fillet"}, {"ChamferFeatures", "chamfer"}};
    return table;
}

const std::vector<std::pair<const char*, const char*>>& holeTypes() {
    static const std::vector<std::pair<const char*, const char*>> table = {
        {"kDrilledHole", "simple"}, {"kCounterBoreHole", "counterbore"}, {"kCounterSinkHole", "countersink"},
        {"kSpotFaceHole", "spotface"}};
    return table;
}

const std::vector<std::string> LENGTH_UNITS = {"mm", "cm", "m", "um", "micron", "in", "ft", "yd", "mil", "nm"};
const std::vector<std::string> ANGLE_UNITS = {"deg", "rad", "grad"};

double radiansToDegrees(double value) { return value * 180.0 / std::numbers::pi; }

const std::vector<std::pair<int, const char*>>& surfaces() {
    static const std::vector<std::pair<int, const char*>> table = {
        {5890, "plane"},  {5891, "cylinder"}, {5893, "cone"},  {5896, "sphere"},
        {5895, "torus"},  {5897, "bspline"},  {5892, "elliptical_cylinder"}, {5894, "elliptical_cone"}};
    return table;
}

struct Reader {
    CadObject app;
    Value options;
    Com call;
    Value* part = nullptr;  // the record that warnings go to
    std::map<std::string, long long> constants = [] {
        std::map<std::string, long long> table;
        for (const auto& [name, value] : defaultConstants()) table[name] = value;
        return table;
    }();

    template <class F>
    auto safe(F&& fn, const std::string& what, decltype(fn()) fallback) -> decltype(fn()) {
        return tessarix::read3d::guarded(part, std::forward<F>(fn), what, std::move(fallback));
    }
    void warn(const std::string& text) { tessarix::read3d::warn(part, text); }

    Value read(const std::string& filePath, int kind) {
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
            std::tie(document, opened) = open(filePath, configuration.is_string() ? configuration.get<std::string>() : std::string());
            if (call(document, "doc", "DocumentType").toInt() != kind) {
                throw tessarix::ValueError(std::string("Not ") + (kind == 12290 ? "a part" : "an assembly") + ": " +
                                           call(document, "doc", "DisplayName").toString());
            }
            Value result = kind == 12291 ? assembly(document) : partRecord(document);
            finish();
            return result;
        } catch (...) {
            finish();
            throw;
        }
    }

    std::pair<CadObject, bool> open(const std::string& filePath, const std::string& configuration) {
        std::string file = filePath;
        if (file.empty()) {
            const CadObject active = call.object(app, "app", "ActiveDocument");
            if (!active) throw tessarix::CadError("Inventor has no active document");
            if (configuration.empty()) return {active, false};
            file = call(active, "doc", "FullFileName").toString();
        }
        const std::string full = configuration.empty() ? file : file + "<" + configuration + ">";
        const CadObject documents = call.object(app, "app", "Documents");
        for (const auto& doc : call.items(documents, "docs")) {
            const Variant name = call(doc, "doc", "FullDocumentName");
            if (!name.isNone() && access::samePath(name.toString(), full)) return {doc, false};
        }
        const CadObject doc = call(documents, "docs", "Open", {Variant(full), Variant(true)}).toDispatch();
        if (!doc) throw tessarix::CadError("Inventor could not open " + full);
        return {doc, true};
    }

    Value source(const CadObject& document, const CadObject& definition) {
        const Value configuration = safe(
            [&] { return Value(call(call.object(call.object(definition, "def", "ModelStates"), "states", "ActiveModelState"), "state", "Name").toString()); },
            "", Value());
        const Value version =
            safe([&] { return Value(call(call.object(app, "app", "SoftwareVersion"), "version", "DisplayVersion").toString()); }, "", Value());
        const std::string file = call(document, "doc", "FullFileName").toString();
        return schema::source("inventor", version, file.empty() ? Value() : Value(file), configuration, "y");
    }

    Value properties(const CadObject& document) {
        Value out = Value::object();
        for (const auto& set : call.items(call.object(document, "doc", "PropertySets"), "sets")) {
            Value values = Value::object();
            for (const auto& property : call.items(set, "set")) {
                const Variant value = safe([&] { return call(property, "prop", "Value"); }, "", Variant());
                if (value.isNone() || value.isObject()) continue;
                values[call(property, "prop", "Name").toString()] = jsonable(value);
            }
            out[call(set, "set", "Name").toString()] = std::move(values);
        }
        return out;
    }

    Value appearanceColor(const CadObject& document) {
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

    Value partRecord(const CadObject& document) {
        const CadObject definition = call.object(document, "doc", "ComponentDefinition");
        Value record = schema::new_part(source(document, definition), 0.0, false);
        part = &record;
        record["properties"] = properties(document);
        record["material"] =
            safe([&] { return Value(call(call.object(document, "doc", "ActiveMaterial"), "asset", "DisplayName").toString()); }, "material", Value());
        record["color"] = safe([&] { return appearanceColor(document); }, "colour", Value());
        record["faces"] = faces(definition, "def");
        const bool facets = std::any_of(record["faces"].begin(), record["faces"].end(),
                                        [](const Value& f) { return !f["triangles"].empty(); });
        if (!facets) warn("the part has no facets");
        if (common::pycompat::truthy(options.value("features", Value(true)))) readFeatures(definition);
        if (common::pycompat::truthy(options.value("dimensions", Value(true)))) readDimensions(document, definition);
        part = nullptr;
        return record;
    }

    // ---- features: holes, fillets, chamfers ------------------------------------------------------

    Value answer(const CadObject& obj, const std::string& kind, const std::string& name) {
        return safe([&] { return jsonable(call(obj, kind, name)); }, "", Value());
    }
    CadObject member(const CadObject& obj, const std::string& kind, const std::string& name, const std::string& what = "") {
        return safe([&] { return call.object(obj, kind, name); }, what, CadObject());
    }

    void nameInto(const CadObject& parameter, Value& feature) {
        const Value name = answer(parameter, "param", "Name");
        if (!name.is_string() || name.get<std::string>().empty()) return;
        Value& names = feature["dimension_names"];
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }

    // The value of the parameter `owner` holds at `attribute`, in mm (degrees for an angle),
    // rounded to 6 places; its name goes into the feature's dimension names.
    Value parameter(const CadObject& owner, const std::string& kind, const std::string& attribute, Value& feature,
                    bool angle = false) {
        const CadObject param = member(owner, kind, attribute);
        if (!param) return Value();
        nameInto(param, feature);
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

    void hole(const CadObject& hole, const std::string& kind, Value& feature, const std::map<long long, std::string>& types) {
        Value& params = feature["params"];
        const Value type = answer(hole, kind, "HoleType");
        params["hole_type"] = Value();
        if (type.is_number_integer()) {
            const auto found = types.find(type.get<long long>());
            if (found != types.end()) params["hole_type"] = found->second;
        }
        params["diameter"] = parameter(hole, kind, "HoleDiameter", feature);
        const Value holeType = params["hole_type"];
        if (holeType == "counterbore") {
            params["cbore_diameter"] = parameter(hole, kind, "CBoreDiameter", feature);
            params["cbore_depth"] = parameter(hole, kind, "CBoreDepth", feature);
        } else if (holeType == "countersink") {
            params["csink_diameter"] = parameter(hole, kind, "CSinkDiameter", feature);
            params["csink_angle"] = parameter(hole, kind, "CSinkAngle", feature, true);
        } else if (holeType == "spotface") {
            params["spotface_diameter"] = parameter(hole, kind, "SpotFaceDiameter", feature);
            params["spotface_depth"] = parameter(hole, kind, "SpotFaceDepth", feature);
        }
        const CadObject extent = member(hole, kind, "Extent");
        params["depth"] = extent ? parameter(extent, "extent", "Distance", feature) : Value();
        const Value extentType = answer(hole, kind, "ExtentType");
        if (!extentType.is_null() && constants.count("kThroughAllExtent"))
            params["through"] = extentType.is_number() && extentType.get<long long>() == constants.at("kThroughAllExtent");
        if (answer(hole, kind, "Tapped") == true) {
            const CadObject tap = member(hole, kind, "TapInfo");
            params["thread"] = answer(tap, "tap", "ThreadDesignation");
            params["thread_nominal"] = answer(tap, "tap", "NominalSize");
            params["thread_full_depth"] = answer(tap, "tap", "FullThreadDepth");
            if (params["thread_full_depth"] != true) params["thread_depth"] = parameter(tap, "tap", "ThreadDepth", feature);
        }
        params["count"] = safe([&] { return Value(call(call.object(hole, kind, "HoleCenterPoints"), "points", "Count").toInt()); }, "",
                               Value());
    }

    void fillet(const CadObject& fillet, const std::string& kind, Value& feature) {
        const CadObject definition = member(fillet, kind, "FilletDefinition");
        const CadObject edgeSet =
            definition ? safe([&] { return call.object(definition, "filletdef", "EdgeSetItem", {Variant(1)}); }, "", CadObject()) : nullptr;
        if (edgeSet) feature["params"]["radius"] = parameter(edgeSet, "edgeset", "Radius", feature);
    }

    void chamfer(const CadObject& chamfer, const std::string& kind, Value& feature) {
        const CadObject definition = member(chamfer, kind, "Definition");
        if (!definition) return;
        Value& params = feature["params"];
        params["chamfer_type"] = answer(definition, "chamferdef", "ChamferType");
        Value distance = parameter(definition, "chamferdef", "Distance", feature);
        if (distance.is_null() || distance == 0.0) distance = parameter(definition, "chamferdef", "DistanceOne", feature);
        params["distance"] = distance;
        params["distance2"] = parameter(definition, "chamferdef", "DistanceTwo", feature);
        params["angle"] = parameter(definition, "chamferdef", "Angle", feature, true);
    }

    void readFeatures(const CadObject& definition) {
        std::map<long long, std::string> types;
        for (const auto& [name, type] : holeTypes()) {
            if (constants.count(name)) types[constants.at(name)] = type;
        }
        const CadObject features = call.object(definition, "def", "Features");
        for (const auto& [collectionName, featureType] : featureCollections()) {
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
                for (const auto& param : call.items(member(item, kind, "Parameters"), "params")) nameInto(param, feature);
                if (featureType == "hole") hole(item, kind, feature, types);
                else if (featureType == "fillet") fillet(item, kind, feature);
                else chamfer(item, kind, feature);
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

    std::string unitKind(const Variant& unit, const CadObject& units) {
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

    Value dimension(const CadObject& parameter, const CadObject& units, bool driving) {
        const Variant unit = call(parameter, "param", "Units");
        const Variant raw = call(parameter, "param", "Value");
        const std::string kind = unitKind(unit, units);
        Value value;
        Value unitText = unit.isNone() ? Value() : Value(unit.toString());
        if (kind == "length") {
            value = raw.toDouble() * CM_TO_MM;
            unitText = "mm";
        } else if (kind == "angle") {
            value = radiansToDegrees(raw.toDouble());
            unitText = "deg";
        } else {
            value = jsonable(raw);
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

    void readDimensions(const CadObject& document, const CadObject& definition) {
        const CadObject units = call.object(document, "doc", "UnitsOfMeasure");
        const CadObject parameters = call.object(definition, "def", "Parameters");
        for (const auto& [collectionName, driving] :
             {std::pair<std::string, bool>{"ModelParameters", true}, {"UserParameters", true}, {"ReferenceParameters", false}}) {
            const CadObject collection = member(parameters, "parameters", collectionName, collectionName);
            for (const auto& param : call.items(collection, collectionName)) {
                Value record = safe([&] { return dimension(param, units, driving); }, "a parameter of " + collectionName, Value());
                if (!record.is_null()) (*part)["dimensions"].push_back(std::move(record));
            }
        }
    }

    // The faces of every solid body, their triangles from Inventor's facets at the read's
    // tolerance; vertex numbers Inventor hands back are checked before they are used.
    Value faces(const CadObject& owner, const std::string& kind) {
        Value out = Value::array();
        const double toleranceMm = options.value("tolerance_mm", 0.05);
        const Value exact = options.value("exact_cylinders", Value(true));
        (void)exact;
        for (const auto& body : call.items(call.object(owner, kind, "SurfaceBodies"), "bodies")) {
            for (const auto& face : call.items(call.object(body, "body", "Faces"), "faces")) {
                const std::string id = "f" + std::to_string(call(face, "face", "TransientKey").toInt());
                Value record = {{"id", id}, {"surface", Value()}, {"params", Value::object()}, {"color", Value()},
                                {"triangles", Value::array()}, {"normals", Value::array()}};
                const Value type = safe([&] { return Value(call(face, "face", "SurfaceType").toInt()); }, "", Value());
                if (!type.is_null()) {
                    record["surface"] = "other";
                    for (const auto& [value, word] : surfaces()) {
                        if (type.get<int>() == value) record["surface"] = word;
                    }
                }
                if (record["surface"] == "cylinder" || record["surface"] == "sphere") {
                    const Value radius =
                        safe([&] { return Value(call(call.object(face, "face", "Geometry"), "geom", "Radius").toDouble()); }, "", Value());
                    if (!radius.is_null()) record["params"]["radius"] = rounded(radius.get<double>() * CM_TO_MM, 4);
                }
                facetsOf(face, id, toleranceMm / CM_TO_MM, record);
                out.push_back(std::move(record));
            }
        }
        if (part) (*part)["mesh"]["tolerance_mm"] = toleranceMm;
        return out;
    }

    void facetsOf(const CadObject& face, const std::string& id, double toleranceCm, Value& record) {
        using namespace tessarix::com;
        const Variant vertexCount = Variant::byRef(VT_I4, 0);
        const Variant facetCount = Variant::byRef(VT_I4, 0);
        const Variant coordinates = Variant::byRef(VT_VARIANT, Variant::array({}, VT_R8));
        const Variant normals = Variant::byRef(VT_VARIANT, Variant::array({}, VT_R8));
        const Variant indices = Variant::byRef(VT_VARIANT, Variant::array({}, VT_I4));
        const bool ok = safe(
            [&] {
                call(face, "face", "CalculateFacets", {Variant(toleranceCm), vertexCount, facetCount, coordinates, normals, indices});
                return true;
            },
            "facets of " + id, false);
        if (!ok) return;
        const auto xyz = coordinates.deref().isArray() ? coordinates.deref().toVector() : std::vector<Variant>{};
        const auto nxyz = normals.deref().isArray() ? normals.deref().toVector() : std::vector<Variant>{};
        const auto idx = indices.deref().isArray() ? indices.deref().toVector() : std::vector<Variant>{};
        const long long vertices = static_cast<long long>(xyz.size() / 3);
        const bool withNormals = nxyz.size() == xyz.size();
        int refused = 0;
        for (std::size_t t = 0; t + 2 < idx.size(); t += 3) {
            long long corner[3];
            bool good = true;
            for (int k = 0; k < 3; ++k) {
                corner[k] = idx[t + static_cast<std::size_t>(k)].toInt();
                good = good && corner[k] >= 1 && corner[k] <= vertices;
            }
            if (!good) {
                ++refused;
                continue;
            }
            for (int k = 0; k < 3; ++k) {
                const auto base = static_cast<std::size_t>(corner[k] - 1) * 3;
                for (std::size_t c = 0; c < 3; ++c) {
                    record["triangles"].push_back(xyz[base + c].toDouble() * CM_TO_MM);
                    if (withNormals) record["normals"].push_back(nxyz[base + c].toDouble());
                }
            }
        }
        if (idx.size() % 3 != 0) ++refused;
        if (refused) warn(id + ": " + std::to_string(refused) + " triangles with vertex numbers outside the face's " +
                          std::to_string(vertices) + " vertices left out");
    }

    // The 16 numbers of a placement, column-major, the translation in millimetres.
    static std::vector<double> matrixOf(Com& call, const CadObject& transformation) {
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

    std::pair<std::string, std::string> fileAndVariant(const CadObject& occurrence) {
        const std::string name = call(call.object(occurrence, "occ", "ReferencedDocumentDescriptor"), "descriptor", "FullDocumentName").toString();
        const auto open = name.find('<');
        if (open != std::string::npos && name.back() == '>') return {name.substr(0, open), name.substr(open + 1, name.size() - open - 2)};
        return {name, ""};
    }

    Value pathOf(const CadObject& occurrence) {
        Value path = Value::array();
        for (const auto& step : call.items(call.object(occurrence, "occ", "OccurrencePath"), "path")) path.push_back(call(step, "occ", "Name").toString());
        return path;
    }

    // `descent` holds the files from the top down to `definition`: a sub-assembly that is one of
    // them again (a reference cycle) is listed, not walked.
    Value subassemblies(const CadObject& definition, const Value& prefix, tessarix::access::DescentPath& descent) {
        Value out = Value::array();
        for (const auto& occurrence : call.items(call.object(definition, "def", "Occurrences"), "occs")) {
            if (call(occurrence, "occ", "Suppressed").toBool()) continue;
            if (call(occurrence, "occ", "DefinitionDocumentType").toInt() != 12291) continue;
            Value path = prefix;
            path.push_back(call(occurrence, "occ", "Name").toString());
            const auto [file, variant] = fileAndVariant(occurrence);
            out.push_back({{"path", path}, {"file", file}, {"variant", variant}});
            if (descent.has(file)) {
                warn(tessarix::access::cycleWarning(file));
                continue;
            }
            const auto step = descent.enter(file);
            for (const auto& inner : subassemblies(call.object(occurrence, "occ", "Definition"), path, descent)) out.push_back(inner);
        }
        return out;
    }

    Value assembly(const CadObject& document) {
        const CadObject definition = call.object(document, "doc", "ComponentDefinition");
        Value record = {{"schema", schema::ASSEMBLY_SCHEMA}, {"version", schema::VERSION}, {"source", source(document, definition)},
                        {"properties", Value::object()}, {"leaves", Value::array()}, {"assemblies", Value::array()},
                        {"warnings", Value::array()}};
        part = &record;
        record["properties"] = properties(document);
        // The occurrences the assembly features work on; none when Inventor does not tell.
        std::optional<std::map<std::vector<std::string>, std::vector<std::string>>> touched;
        try {
            std::map<std::vector<std::string>, std::vector<std::string>> map;
            for (const auto& feature : call.items(call.object(definition, "def", "Features"), "asmfeatures")) {
                if (call(feature, "asmfeat", "Suppressed").toBool()) continue;
                const std::string name = call(feature, "asmfeat", "Name").toString();
                for (const auto& participant : call.items(call.object(feature, "asmfeat", "Participants"), "participants")) {
                    std::vector<std::string> key;
                    for (const auto& step : pathOf(participant)) key.push_back(step.get<std::string>());
                    map[key].push_back(name);
                }
            }
            touched = std::move(map);
        } catch (const std::exception& e) {
            warn(std::string("assembly features: ") + e.what());
        }
        const CadObject occurrences = call.object(definition, "def", "Occurrences");
        for (const auto& leaf : call.items(call.object(occurrences, "occs", "AllLeafOccurrences"), "leaves")) {
            if (call(leaf, "occ", "Suppressed").toBool()) continue;
            const Value path = pathOf(leaf);
            const auto [file, variant] = fileAndVariant(leaf);
            Value modified = {{"signal", Value()}, {"part", Value()}};
            if (touched) {
                std::vector<std::string> key;
                for (const auto& step : path) key.push_back(step.get<std::string>());
                modified["signal"] = touched->count(key) > 0;
            }
            const std::vector<double> cells = matrixOf(call, call.object(leaf, "occ", "Transformation"));
            if (const auto fault = tessarix::read3d::nonFinitePlacement(path, cells)) {
                warn(*fault);
                continue;
            }
            record["leaves"].push_back({{"path", path},
                                        {"file", file},
                                        {"variant", variant},
                                        {"matrix", cells},
                                        {"hidden", !call(leaf, "occ", "Visible").toBool()},
                                        {"pattern", call(leaf, "occ", "IsPatternElement").toBool()},
                                        {"modified", modified}});
        }
        tessarix::access::DescentPath descent;
        const Value& top = record["source"]["file"];
        const auto step = descent.enter(top.is_string() ? top.get<std::string>() : std::string());
        record["assemblies"] = subassemblies(definition, Value::array(), descent);
        part = nullptr;
        return record;
    }
};

}  // namespace reader3d_detail

Value read_part(const CadObject& app, const std::string& file_path, const Value& options) {
    reader3d_detail::Reader reader{app, options.is_object() ? options : schema::options()};
    return reader.read(file_path, 12290);
}

Value read_assembly(const CadObject& app, const std::string& file_path, const Value& options) {
    Value own = options.is_object() ? options : schema::options();
    own["configuration"] = Value();
    reader3d_detail::Reader reader{app, own};
    return reader.read(file_path, 12291);
}

}  // namespace kestro_cad_inventor::read3d
