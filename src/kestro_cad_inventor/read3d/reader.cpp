#include "kestro_cad_inventor/read3d/reader.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>

#include "kestro_cad_inventor/tessarix/com_access.h"
#include "tessarix/com/dispatch.h"
#include "tessarix/com/variant_value.h"
#include "tessarix/errors.h"
#include "tessarix/schema3d.h"

namespace kestro_cad_inventor::read3d {

using common::Value;
using tessarix::CadObject;
using tessarix::com::Variant;
namespace schema = tessarix::schema3d;

inline constexpr double CM_TO_MM = 10.0;

namespace reader3d_detail {

// Calls into Inventor with the dispatch id of each member name asked once per interface and read.
class Com {
public:
    Variant operator()(const CadObject& obj, const std::string& kind, const std::string& name, const std::vector<Variant>& args = {}) {
        if (!obj) throw tessarix::CadError("'NoneType' object has no attribute '" + name + "'");
        return obj->invoke(dispid(obj, kind, name), tessarix::com::DISPATCH_METHOD | tessarix::com::DISPATCH_PROPERTYGET, args);
    }
    CadObject object(const CadObject& obj, const std::string& kind, const std::string& name, const std::vector<Variant>& args = {}) {
        return (*this)(obj, kind, name, args).toDispatch();
    }
    void put(const CadObject& obj, const std::string& kind, const std::string& name, const Variant& value) {
        if (!obj) throw tessarix::CadError("'NoneType' object has no attribute '" + name + "'");
        obj->invoke(dispid(obj, kind, name), tessarix::com::DISPATCH_PROPERTYPUT, {value});
    }
    std::vector<CadObject> items(const CadObject& collection, const std::string& kind) {
        std::vector<CadObject> out;
        if (!collection) return out;
        const auto n = (*this)(collection, kind, "Count").toInt();
        for (long long i = 1; i <= n; ++i) out.push_back((*this)(collection, kind, "Item", {Variant(i)}).toDispatch());
        return out;
    }

private:
    tessarix::com::DispId dispid(const CadObject& obj, const std::string& kind, const std::string& name) {
        const auto key = std::make_pair(kind, name);
        const auto it = ids_.find(key);
        if (it != ids_.end()) return it->second;
        const auto id = obj->idOfName(name);
        ids_.emplace(key, id);
        return id;
    }
    std::map<std::pair<std::string, std::string>, tessarix::com::DispId> ids_;
};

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

    template <class F>
    auto safe(F&& fn, const std::string& what, decltype(fn()) fallback) -> decltype(fn()) {
        try {
            return fn();
        } catch (const std::exception& e) {
            if (!what.empty() && part) (*part)["warnings"].push_back(what + ": " + e.what());
            return fallback;
        }
    }
    void warn(const std::string& text) {
        if (part) (*part)["warnings"].push_back(text);
    }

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
        part = nullptr;
        return record;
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

    static Value matrixOf(Com& call, const CadObject& transformation) {
        Value m = Value::array();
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

    Value subassemblies(const CadObject& definition, const Value& prefix) {
        Value out = Value::array();
        for (const auto& occurrence : call.items(call.object(definition, "def", "Occurrences"), "occs")) {
            if (call(occurrence, "occ", "Suppressed").toBool()) continue;
            if (call(occurrence, "occ", "DefinitionDocumentType").toInt() != 12291) continue;
            Value path = prefix;
            path.push_back(call(occurrence, "occ", "Name").toString());
            const auto [file, variant] = fileAndVariant(occurrence);
            out.push_back({{"path", path}, {"file", file}, {"variant", variant}});
            for (const auto& inner : subassemblies(call.object(occurrence, "occ", "Definition"), path)) out.push_back(inner);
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
            record["leaves"].push_back({{"path", path},
                                        {"file", file},
                                        {"variant", variant},
                                        {"matrix", matrixOf(call, call.object(leaf, "occ", "Transformation"))},
                                        {"hidden", !call(leaf, "occ", "Visible").toBool()},
                                        {"pattern", call(leaf, "occ", "IsPatternElement").toBool()},
                                        {"modified", modified}});
        }
        record["assemblies"] = subassemblies(definition, Value::array());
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
