#include "sim/cad/solidedge/geometry.h"

#include <fstream>

#include "tessarix/com/typelib.h"
#include "tessarix/com/variant_value.h"

namespace sim::cad::solidedge::geometry {

using com::Args;
using com::ComError;
using com::SimObject;
using com::Variant;

namespace {

constexpr const char* PROGRAM = "Solid Edge";

ComError refusal(const std::string& what) { return com::dispatchException(PROGRAM, what); }

// "HoleDiameter" -> "holeDiameter": the fixture key of a member.
std::string keyOf(const std::string& member) {
    std::string key = member;
    if (!key.empty()) key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
    return key;
}

// A fixture value as Solid Edge answers it: a constant's name its value, null nothing.
Variant answer(const Value& value) {
    if (value.is_null()) return Variant();
    if (value.is_string()) {
        try {
            return Variant(constantValue(value.get<std::string>()));
        } catch (const std::out_of_range&) {
        }
    }
    return com::fromValue(value);
}

// A property of the object that answers the fixture's value under the member's key; an
// absent key makes it refuse.
void fixtureProperty(SimObject& object, const std::string& member, const Value& fixture) {
    object.property(member, [member, fixture](const Args&) {
        const std::string key = keyOf(member);
        if (!fixture.is_object() || !fixture.contains(key)) throw refusal(member + " is not available");
        return answer(fixture[key]);
    });
}

void requireHolder(const Args& args, std::size_t i, com::VarType vt) {
    if (i >= args.size() || args.raw(i).vt() != (com::VT_BYREF | vt)) throw ComError(com::DISP_E_TYPEMISMATCH, std::nullopt, static_cast<unsigned>(i));
}

Variant doubles(const std::vector<double>& values) {
    std::vector<Variant> items;
    for (double v : values) items.emplace_back(v);
    return Variant::array(std::move(items), com::VT_R8);
}

Variant integers(const std::vector<long long>& values) {
    std::vector<Variant> items;
    for (long long v : values) items.emplace_back(v);
    return Variant::array(std::move(items), com::VT_I4);
}

std::vector<double> numbersOf(const Value& list) {
    std::vector<double> out;
    if (list.is_array()) {
        for (const auto& v : list) out.push_back(v.get<double>());
    }
    return out;
}

const std::vector<double>& identity() {
    static const std::vector<double> m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return m;
}

// p -> R p + t (withTranslation) or R p, for every three numbers.
std::vector<double> placed(const std::vector<double>& values, const std::vector<double>& m, bool withTranslation) {
    std::vector<double> out(values.size());
    for (std::size_t k = 0; k + 2 < values.size(); k += 3) {
        for (std::size_t row = 0; row < 3; ++row) {
            double v = m[row] * values[k] + m[4 + row] * values[k + 1] + m[8 + row] * values[k + 2];
            if (withTranslation) v += m[12 + row];
            out[k + row] = v;
        }
    }
    return out;
}

}  // namespace

const std::vector<std::pair<std::string, std::vector<std::pair<std::string, int>>>>& enumerations() {
    static const std::vector<std::pair<std::string, std::vector<std::pair<std::string, int>>>> table = {
        {"FeatureTopologyQueryTypeConstants", {{"igQueryAll", 1}, {"igQueryEdge", 2}, {"igQueryFace", 6}}},
        {"UnitTypeConstants", {{"igUnitDistance", 1}, {"igUnitAngle", 2}, {"igUnitMass", 3}, {"igUnitTime", 4}}},
        {"VariableNameBy", {{"seVariableNameBySystemName", 0}, {"seVariableNameByDisplayName", 1}, {"seVariableNameByBoth", 2}}},
        {"VariableVarType", {{"seVariableVarTypeVariable", 1}, {"seVariableVarTypeDimension", 2}, {"seVariableVarTypeBoth", 3}}},
        {"GNTTypePropertyConstants",
         {{"igPlane", 26}, {"igCylinder", 28}, {"igCone", 29}, {"igSphere", 30}, {"igTorus", 31}, {"igBSplineSurface", 35},
          {"igEllipticalCylinder", 36}}},
        {"HoleTypeConstants",
         {{"igRegularHole", 33}, {"igCounterboreHole", 34}, {"igCountersinkHole", 35}, {"igCounterdrillHole", 36},
          {"igTaperedHole", 37}}},
        {"ExtentTypeConstants", {{"igFinite", 13}, {"igThroughAll", 16}, {"igThroughNext", 17}}},
        {"PartBaseStylesConstants", {{"sePartBaseStyle", 4}, {"seConstructionBaseStyle", 5}}},
    };
    return table;
}

int constantValue(const std::string& name) {
    for (const auto& [enumName, members] : enumerations()) {
        for (const auto& [member, value] : members) {
            if (member == name) return value;
        }
    }
    throw std::out_of_range("no Solid Edge constant " + name);
}

void installTypeLibrary(const com::DispatchPtr& application, const std::filesystem::path& programFolder) {
    std::filesystem::create_directories(programFolder);
    nlohmann::ordered_json library = nlohmann::ordered_json::object();
    library["enumerations"] = nlohmann::ordered_json::object();
    for (const auto& [enumName, members] : enumerations()) {
        auto& entry = library["enumerations"][enumName];
        entry = nlohmann::ordered_json::object();
        for (const auto& [member, value] : members) entry[member] = value;
    }
    std::ofstream(programFolder / "constant.tlb", std::ios::binary) << library.dump(1) << "\n";
    com::TypeLibAttr attr;
    attr.guid = *com::Guid::parse("{3E2B3BD4-F0B9-11D1-BDFD-080036B4D502}");
    attr.major = 1;
    com::registerSimulatedTypeLibrary(application, attr, (programFolder / "framewrk.tlb").generic_string() + std::string(2, '\0'));
}

// ---- geometry -----------------------------------------------------------------------------------

Geometry::Geometry(std::shared_ptr<com::SimMonitor> monitor) : monitor_(std::move(monitor)) {}

std::shared_ptr<SimObject> Geometry::object(const std::string& type) const { return std::make_shared<SimObject>(type, monitor_); }

std::shared_ptr<SimObject> Geometry::collection(const std::string& type, std::vector<Variant> items) const {
    auto list = object(type);
    list->collection([items] { return items; });
    return list;
}

std::vector<double> Geometry::placement(const Occurrence& occurrence, const std::vector<double>& parent) {
    std::vector<double> local = identity();
    if (const auto it = occurrence.attributes.find("matrix"); it != occurrence.attributes.end() && it->is_array()) {
        local = numbersOf(*it);
    }
    if (parent.size() != 16 || local.size() != 16) return local;
    std::vector<double> out(16, 0.0);
    for (std::size_t col = 0; col < 4; ++col) {
        for (std::size_t row = 0; row < 4; ++row) {
            for (std::size_t k = 0; k < 4; ++k) out[col * 4 + row] += parent[k * 4 + row] * local[col * 4 + k];
        }
    }
    return out;
}

std::shared_ptr<SimObject> Geometry::style(const Value& fixture) const {
    auto style = object("FaceStyle");
    const Value diffuse = fixture.is_object() ? fixture.value("diffuse", Value()) : Value();
    const char* names[3] = {"DiffuseRed", "DiffuseGreen", "DiffuseBlue"};
    for (std::size_t i = 0; i < 3; ++i) {
        style->property(names[i], [diffuse, i, name = std::string(names[i])](const Args&) {
            if (!diffuse.is_array() || diffuse.size() <= i) throw refusal(name + " is not available");
            return answer(diffuse[i]);
        });
    }
    return style;
}

std::shared_ptr<SimObject> Geometry::faceGeometry(const Value& face, const std::vector<double>& m) const {
    const Value type = face.value("type", Value("igPlane"));
    const Variant typeValue = answer(type);
    const bool cylinder = type == "igCylinder";
    // Each kind of surface is an interface of its own: Type sits at another place in each.
    auto geometry = object(cylinder ? "Cylinder" : type.is_string() ? type.get<std::string>().substr(2) : "Surface");
    if (!cylinder) geometry->value("Area", 0.0, false);
    geometry->property("Type", [typeValue](const Args&) { return typeValue; });
    if (!cylinder) return geometry;
    const Value data = face.value("cylinder", Value());
    geometry->method("GetCylinderData", [data, m](const Args& args) {
        requireHolder(args, 0, com::VT_ARRAY | com::VT_R8);
        requireHolder(args, 1, com::VT_ARRAY | com::VT_R8);
        requireHolder(args, 2, com::VT_R8);
        if (!data.is_object()) throw refusal("GetCylinderData failed");
        args.setOut(0, doubles(placed(numbersOf(data["base"]), m, true)));
        args.setOut(1, doubles(placed(numbersOf(data["axis"]), m, false)));
        args.setOut(2, data["radius"].get<double>());
        return Variant();
    }, 3, 3);
    return geometry;
}

std::shared_ptr<SimObject> Geometry::body(const Value& fixture, const std::vector<double>& m, std::map<long long, Variant>* byId) {
    auto body = object("Body");
    std::vector<Variant> faces;
    std::vector<long long> ids;
    for (const auto& face : fixture.value("faces", Value::array())) {
        auto object = this->object("Face");
        const long long id = face.value("id", 0LL);
        ids.push_back(id);
        object->value("ID", Variant(id), false);
        auto geometry = faceGeometry(face, m);
        object->property("Geometry", [geometry](const Args&) { return Variant(geometry); });
        faces.emplace_back(object);
        if (byId) byId->emplace(id, faces.back());
    }
    auto list = collection("Faces", faces);
    body->method("Faces", [list](const Args&) { return Variant(list); }, 1, 1);
    body->method("GetFacetData", [this, fixture, m](const Args& args) {
        requireHolder(args, 1, com::VT_I4);
        for (std::size_t i = 2; i <= 4; ++i) requireHolder(args, i, com::VT_ARRAY | com::VT_R8);
        for (std::size_t i = 5; i <= 6; ++i) requireHolder(args, i, com::VT_ARRAY | com::VT_I4);
        lastTolerance_ = args[0].toDouble();
        if (fixture.contains("facetsRefused")) throw refusal(fixture["facetsRefused"].get<std::string>());
        std::vector<double> points, normals, texture;
        std::vector<long long> owners, styles;
        const Value facets = fixture.value("facets", Value::array());
        const Value styleIds = fixture.value("styleIds", Value::array());
        for (std::size_t f = 0; f < facets.size(); ++f) {
            const auto p = placed(numbersOf(facets[f]["points"]), m, true);
            points.insert(points.end(), p.begin(), p.end());
            if (facets[f].contains("normals")) {
                const auto n = placed(numbersOf(facets[f]["normals"]), m, false);
                normals.insert(normals.end(), n.begin(), n.end());
            }
            texture.insert(texture.end(), 6, 0.0);
            owners.push_back(facets[f]["face"].get<long long>());
            styles.push_back(f < styleIds.size() ? styleIds[f].get<long long>() : 0);
        }
        args.setOut(1, static_cast<int>(facets.size()));
        args.setOut(2, doubles(points));
        args.setOut(3, doubles(normals));
        args.setOut(4, doubles(texture));
        args.setOut(5, integers(styles));
        args.setOut(6, integers(owners));
        return Variant();
    }, 8, 8);
    const bool hasStyle = fixture.contains("style");
    const auto own = hasStyle ? style(fixture["style"]) : nullptr;
    body->property("Style", [own](const Args&) { return own ? Variant(own) : Variant::nothing(); });
    return body;
}

std::shared_ptr<SimObject> Geometry::feature(const std::string& type, const Value& fixture, const std::map<long long, Variant>& faces) {
    auto feature = object(type);
    for (const char* member : {"Name", "DisplayName", "Suppress"}) fixtureProperty(*feature, member, fixture);
    std::vector<Variant> own;
    for (const auto& id : fixture.value("faces", Value::array())) {
        const auto it = faces.find(id.get<long long>());
        if (it != faces.end()) {
            own.push_back(it->second);
        } else {
            auto face = object("Face");
            face->value("ID", Variant(id.get<long long>()), false);
            own.emplace_back(face);
        }
    }
    auto list = collection("Faces", own);
    feature->method("Faces", [list](const Args&) { return Variant(list); }, 1, 1);
    if (type == "Hole") {
        std::shared_ptr<SimObject> data;
        if (fixture.contains("holeData") && fixture["holeData"].is_object()) {
            data = object("HoleData");
            for (const char* member : {"HoleType", "HoleDiameter", "CounterboreDiameter", "CounterboreDepth", "CountersinkDiameter",
                                       "CountersinkAngle", "ThreadDescription", "SubType"})
                fixtureProperty(*data, member, fixture["holeData"]);
        }
        feature->property("HoleData", [data](const Args&) {
            if (!data) throw refusal("HoleData is not available");
            return Variant(data);
        });
        for (const char* member : {"FiniteDepth", "Depth", "ExtentType"}) fixtureProperty(*feature, member, fixture);
    } else if (type == "Round") {
        fixtureProperty(*feature, "Radius", fixture);
    } else {
        for (const char* member : {"SetbackDistance1", "Setback1", "Setback", "SetbackDistance2", "Setback2", "Angle", "SetbackAngle"})
            fixtureProperty(*feature, member, fixture);
    }
    return feature;
}

std::shared_ptr<SimObject> Geometry::model(const Value& fixture) {
    auto model = object("Model");
    std::shared_ptr<SimObject> own;
    std::map<long long, Variant> faces;
    if (fixture.contains("body") && fixture["body"].is_object()) {
        own = body(fixture["body"], identity(), &faces);
    }
    const bool hasBody = fixture.contains("body");
    model->property("Body", [own, hasBody](const Args&) {
        if (!hasBody) throw refusal("Body is not available");
        return own ? Variant(own) : Variant::nothing();
    });
    for (const auto& [member, type] : std::vector<std::pair<std::string, std::string>>{{"Holes", "Hole"}, {"Rounds", "Round"}, {"Chamfers", "Chamfer"}}) {
        std::vector<Variant> items;
        for (const auto& f : fixture.value(keyOf(member), Value::array())) items.emplace_back(feature(type, f, faces));
        auto list = collection(member, items);
        model->property(member, [list](const Args&) { return Variant(list); });
    }
    return model;
}

std::shared_ptr<SimObject> Geometry::variables(const std::shared_ptr<Document>& doc) {
    std::vector<Variant> found;
    for (const auto& v : doc->data.value("variables", Value::array())) {
        const bool dimension = v.value("dimension", false);
        auto object = this->object(dimension ? "Dimension" : "variable");
        // The two interfaces hold their members in another order: one name, two dispatch ids.
        const std::vector<const char*> members =
            dimension ? std::vector<const char*>{"Constraint", "Value", "UnitsType", "Name", "DisplayName", "SystemName", "Formula"}
                      : std::vector<const char*>{"Name", "DisplayName", "Value", "UnitsType", "Formula", "SystemName", "Constraint"};
        for (const char* member : members) fixtureProperty(*object, member, v);
        found.emplace_back(object);
    }
    auto list = collection("Variables", found);
    const bool refused = doc->data.value("queryRefused", false);
    auto answerList = collection("VariableList", found);
    list->method("Query", [answerList, refused](const Args& args) {
        if (refused) throw refusal("Query failed");
        if (args[0].toString() != "*") throw refusal("only every variable is simulated");
        return Variant(answerList);
    }, 1, 4);
    return list;
}

std::shared_ptr<SimObject> Geometry::assemblyFeatures(const std::shared_ptr<Document>& doc) {
    auto features = object("AssemblyFeatures");
    const Value fixture = doc->data.value("assemblyFeatures", Value::object());
    const std::vector<std::tuple<std::string, std::string, std::string>> kinds = {
        {"AssemblyFeaturesExtrudedCutouts", "extrudedCutouts", "AssemblyExtrudedCutout"},
        {"AssemblyFeaturesRevolvedCutouts", "revolvedCutouts", "AssemblyRevolvedCutout"},
        {"AssemblyFeaturesHoles", "holes", "AssemblyHole"}};
    for (const auto& [member, key, type] : kinds) {
        std::vector<Variant> items;
        for (const auto& f : fixture.value(key, Value::array())) {
            auto cutout = object(type);
            fixtureProperty(*cutout, "Name", f);
            const Value scope = f.value("scope", Value::array());
            cutout->method("FacesForScopePart", [this, scope](const Args& args) {
                const auto occurrence = args[0].toDispatch();
                const auto it = occurrence ? occurrencePaths_.find(occurrence->identity()) : occurrencePaths_.end();
                if (it == occurrencePaths_.end()) throw ComError(com::E_INVALIDARG, std::nullopt, 0u);
                long long count = 0;
                for (const auto& entry : scope) {
                    std::string path;
                    for (const auto& name : entry["path"]) path += (path.empty() ? "" : "/") + name.get<std::string>();
                    if (path == it->second) count = entry.value("faces", 0LL);
                }
                std::vector<Variant> faces;
                for (long long i = 0; i < count; ++i) faces.emplace_back(object("Face"));
                return Variant(collection("Faces", faces));
            }, 2, 2);
            items.emplace_back(cutout);
        }
        auto list = collection(member, items);
        features->property(member, [list](const Args&) { return Variant(list); });
    }
    return features;
}

void Geometry::addDocumentMembers(SimObject& object, const std::shared_ptr<Document>& doc) {
    const bool part = doc->kind == "part" || doc->kind == "sheetmetal";
    const bool assembly = doc->kind == "assembly";
    const auto keep = [this, doc](const std::string& key, const std::function<std::shared_ptr<SimObject>()>& make) {
        auto& slot = kept_[doc.get()][key];
        if (!slot) slot = make();
        return slot;
    };
    // Every document interface has these members in one place; a document of another kind
    // refuses the ones that are not its own.
    object.property("Models", [=, this](const Args&) {
        if (!part) throw ComError(com::DISP_E_MEMBERNOTFOUND);
        return Variant(keep("models", [&] {
            std::vector<Variant> models;
            const Value fixtures = doc->data.value("models", Value::array({Value::object()}));
            for (const auto& m : fixtures) models.emplace_back(model(m));
            return collection("Models", models);
        }));
    });
    object.property("Variables", [=, this](const Args&) {
        if (!part) throw ComError(com::DISP_E_MEMBERNOTFOUND);
        return Variant(keep("variables", [&] { return variables(doc); }));
    });
    object.method("GetBaseStyle", [=, this](const Args& args) {
        if (!part) throw ComError(com::DISP_E_MEMBERNOTFOUND);
        if (args[0].toInt() != constantValue("sePartBaseStyle")) throw ComError(com::E_INVALIDARG, std::nullopt, 0u);
        auto base = keep("baseStyle", [&] { return style(doc->data.value("baseStyle", Value())); });
        args.setOut(1, Variant(base));
        return Variant();
    }, 2, 2);
    object.property("AssemblyFeatures", [=, this](const Args&) {
        if (!assembly) throw ComError(com::DISP_E_MEMBERNOTFOUND);
        if (!doc->data.contains("assemblyFeatures")) {
            // Made on the first question, which changes the document.
            doc->data["assemblyFeatures"] = Value::object();
            doc->dirty = true;
        }
        return Variant(keep("assemblyFeatures", [&] { return assemblyFeatures(doc); }));
    });
}

void Geometry::addOccurrenceMembers(SimObject& object, const Occurrence& occurrence, const std::vector<std::string>& path,
                                    const std::vector<double>& parent) {
    std::string joined;
    for (const auto& name : path) joined += (joined.empty() ? "" : "/") + name;
    occurrencePaths_[object.identity()] = joined;
    const std::vector<double> m = placement(occurrence, parent);
    const Value attributes = occurrence.attributes;
    object.method("GetMatrix", [m](const Args& args) {
        requireHolder(args, 0, com::VT_ARRAY | com::VT_R8);
        args.setOut(0, doubles(m));
        return Variant();
    }, 1, 1);
    object.property("Visible", [attributes](const Args&) { return Variant(attributes.value("visible", true)); });
    object.property("IsPatternItem", [attributes](const Args&) { return Variant(attributes.value("patternItem", false)); });
    object.property("HasBodyOverride", [attributes](const Args&) { return Variant(attributes.contains("bodyOverride")); });
    std::shared_ptr<SimObject> changed;
    object.property("Body", [this, attributes, m, changed](const Args&) mutable {
        if (!attributes.contains("bodyOverride")) return Variant::nothing();
        if (!changed) changed = body(attributes["bodyOverride"], m);
        return Variant(changed);
    });
}

// ---- a small Solid Edge to show documents with their geometry -----------------------------------

namespace {

ProgramInfo program() {
    ProgramInfo info;
    info.progId = "SolidEdge.Application";
    info.clsid = *com::Guid::parse("{3E2B3BD4-F0B9-11D1-BDFD-080036B4D503}");
    info.name = PROGRAM;
    return info;
}

}  // namespace

GeometryCad::GeometryCad(std::filesystem::path root)
    : Model(program(), std::move(root), {{".par", "part"}, {".psm", "sheetmetal"}, {".asm", "assembly"}, {".dft", "draft"}}),
      geometry_(monitor()) {}

GeometryCad::~GeometryCad() { com::unregisterSimulatedTypeLibrary(application()); }

std::shared_ptr<SimObject> GeometryCad::makeApplication() {
    auto app = newObject("Application");
    app->value("Version", "224.00.03.004", false);
    app->property("ActiveDocument", [this](const Args&) {
        const auto doc = store().active();
        return doc ? Variant(document(doc)) : Variant::nothing();
    });
    app->property("Documents", [this](const Args&) { return Variant(documents()); });
    installTypeLibrary(app, std::filesystem::path(store().root()) / "Program Files" / "Solid Edge" / "Program");
    return app;
}

std::shared_ptr<SimObject> GeometryCad::documents() {
    return kept("documents", [this] {
        auto list = newObject("Documents");
        // The documents open in a window: those loaded for what an assembly uses are not listed.
        const auto shown = [this] {
            std::vector<std::shared_ptr<Document>> out;
            for (const auto& d : store().documents()) {
                if (d->visible) out.push_back(d);
            }
            return out;
        };
        list->property("Count", [shown](const Args&) { return Variant(static_cast<int>(shown().size())); });
        list->method("Item", [this, shown](const Args& args) {
            const auto docs = shown();
            const auto i = args[0].toInt();
            if (i < 1 || i > static_cast<std::int64_t>(docs.size())) throw ComError(com::DISP_E_BADINDEX, std::nullopt, 0u);
            return Variant(document(docs[static_cast<std::size_t>(i - 1)]));
        }, 1, 1);
        list->method("Open", [this](const Args& args) {
            const auto doc = guarded([&] { return store().open(args[0].toString(), true); });
            return Variant(document(doc));
        }, 1, 3);
        return list;
    });
}

std::shared_ptr<SimObject> GeometryCad::document(const std::shared_ptr<Document>& doc) {
    return kept(documentKey(doc), [this, doc] {
        auto object = newObject(doc->kind == "assembly" ? "AssemblyDocument" : doc->kind == "sheetmetal" ? "SheetMetalDocument" : "PartDocument");
        object->property("FullName", [doc](const Args&) { return Variant(doc->path); });
        object->property("Name", [doc](const Args&) { return Variant(doc->fileName()); });
        object->method("Close", [this, doc](const Args&) {
            requireOpen(doc);
            closeDocument(doc);
            return Variant();
        }, 0, 2);
        object->property("Properties", [this, doc](const Args&) {
            std::vector<Variant> sets;
            for (const auto& set : doc->propertySets) {
                std::vector<Variant> properties;
                for (const auto& p : set.properties) {
                    auto property = newObject("Property");
                    property->value("Name", p.name, false);
                    property->value("Value", com::fromValue(p.value), false);
                    properties.emplace_back(property);
                }
                auto list = newObject("Properties");
                list->value("Name", set.name, false);
                list->collection([properties] { return properties; });
                sets.emplace_back(list);
            }
            auto list = newObject("PropertySets");
            list->collection([sets] { return sets; });
            return Variant(list);
        });
        object->property("Occurrences", [this, doc](const Args&) {
            if (doc->kind != "assembly") throw ComError(com::DISP_E_MEMBERNOTFOUND);
            return Variant(occurrences(doc, doc, {}, {}, false));
        });
        geometry_.addDocumentMembers(*object, doc);
        return object;
    });
}

std::shared_ptr<SimObject> GeometryCad::occurrences(const std::shared_ptr<Document>& top, const std::shared_ptr<Document>& doc,
                                                    const std::vector<std::string>& parents, const std::vector<double>& parent, bool sub) {
    std::string key = documentKey(top) + "/occs";
    for (const auto& p : parents) key += "/" + p;
    return kept(key, [=, this] {
        std::vector<Variant> items;
        for (const auto& occurrence : doc->occurrences) {
            auto object = newObject(sub ? "SubOccurrence" : "Occurrence");
            std::vector<std::string> path = parents;
            path.push_back(occurrence.name);
            const std::string file = occurrence.document;
            auto placedDoc = store().placed(occurrence);
            const bool subassembly = placedDoc && placedDoc->kind == "assembly";
            object->value("Name", occurrence.name, false);
            object->value(sub ? "SubOccurrenceFileName" : "OccurrenceFileName", file, false);
            object->value("Subassembly", subassembly, false);
            object->property("OccurrenceDocument", [this, placedDoc](const Args&) {
                return placedDoc ? Variant(document(placedDoc)) : Variant::nothing();
            });
            const std::vector<double> here = Geometry::placement(occurrence, parent);
            object->property("SubOccurrences", [=, this](const Args&) {
                if (!subassembly) return Variant::nothing();
                return Variant(occurrences(top, placedDoc, path, here, true));
            });
            geometry_.addOccurrenceMembers(*object, occurrence, path, parent);
            items.emplace_back(object);
        }
        auto list = newObject(sub ? "SubOccurrences" : "Occurrences");
        list->collection([items] { return items; });
        return list;
    });
}

}  // namespace sim::cad::solidedge::geometry
