#include "sim/cad/solidworks/geometry.h"

#include <algorithm>

#include "tessarix/com/variant_value.h"

namespace sim::cad::solidworks {

using com::Args;
using com::SimObject;
using com::Variant;

namespace {

// An object that carries the fixture entry it was made from (a face, a display dimension), for
// the members that are handed it as an argument.
class Tagged : public SimObject {
public:
    Tagged(std::string typeName, std::shared_ptr<com::SimMonitor> monitor, Value tag)
        : SimObject(std::move(typeName), std::move(monitor)), tag(std::move(tag)) {}
    Value tag;
};

const Value* tagOf(const Variant& v) {
    if (!v.isObject() || v.isNothing()) return nullptr;
    const auto tagged = std::dynamic_pointer_cast<Tagged>(v.toDispatch());
    return tagged ? &tagged->tag : nullptr;
}

Variant doubles(const Value& list) {
    std::vector<Variant> items;
    for (const auto& n : list) items.emplace_back(n.get<double>());
    return Variant::array(std::move(items), com::VT_R8);
}

std::vector<double> identity13() { return {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}; }

// `child` (relative to its parent) placed by `parent` (relative to the top): rotation rows are
// the images of the axes, so a point p lies at p·R·s + t.
std::vector<double> compose(const std::vector<double>& child, const std::vector<double>& parent) {
    std::vector<double> out(13, 0.0);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) sum += child[i * 3 + k] * parent[k * 3 + j];
            out[i * 3 + j] = sum;
        }
    }
    for (int j = 0; j < 3; ++j) {
        double sum = parent[9 + j];
        for (int k = 0; k < 3; ++k) sum += child[9 + k] * parent[k * 3 + j] * parent[12];
        out[9 + j] = sum;
    }
    out[12] = child[12] * parent[12];
    return out;
}

void collect(Store& store, const std::shared_ptr<Document>& doc, const std::string& prefix,
             const std::vector<double>& placement, std::vector<ComponentEntry>& out, int depth) {
    if (depth > 32) return;
    for (const auto& occurrence : doc->occurrences) {
        ComponentEntry entry;
        entry.name2 = prefix + occurrence.name;
        entry.occurrence = occurrence;
        entry.placed = store.placed(occurrence);
        std::vector<double> local = identity13();
        if (const auto it = occurrence.attributes.find("transform"); it != occurrence.attributes.end()) {
            local.clear();
            for (const auto& n : *it) local.push_back(n.get<double>());
            local.resize(13, 0.0);
        }
        entry.transform = compose(local, placement);
        out.push_back(entry);
        if (entry.placed && entry.placed->kind == "assembly" && !occurrence.flag("suppressed"))
            collect(store, entry.placed, entry.name2 + "/", entry.transform, out, depth + 1);
    }
}

}  // namespace

std::vector<ComponentEntry> componentsOf(Store& store, const std::shared_ptr<Document>& top) {
    std::vector<ComponentEntry> out;
    collect(store, top, "", identity13(), out, 0);
    return out;
}

Value shownData(const Document& document) {
    Value data = document.data;
    const Value overrides = document.data.value("byConfiguration", Value::object()).value(document.activeConfiguration, Value::object());
    for (auto it = overrides.begin(); it != overrides.end(); ++it) data[it.key()] = it.value();
    return data;
}

// ---- Geometry ---------------------------------------------------------------------------------

Geometry::Geometry(std::shared_ptr<com::SimMonitor> monitor, std::function<com::ComError(const std::string&)> failure,
                   Value application)
    : monitor_(std::move(monitor)), failure_(std::move(failure)), application_(std::move(application)) {}

std::shared_ptr<SimObject> Geometry::object(std::string typeName) const {
    return std::make_shared<SimObject>(std::move(typeName), monitor_);
}

void Geometry::addModelDocMembers(SimObject& doc, DocumentOf of, ComponentNamed components) const {
    doc.method("FirstFeature", [this, of, components](const Args&) {
        const Value data = shownData(*of());
        return Variant(feature(data.value("features", Value::array()), 0, data, "", components, false));
    }, 0, 0);
    doc.method("GetEquationMgr", [this, of](const Args&) {
        const Value equations = shownData(*of()).value("equations", Value::array());
        auto manager = object("EquationMgr");
        manager->method("GetCount", [equations](const Args&) { return Variant(static_cast<int>(equations.size())); }, 0, 0);
        manager->method("Equation", [this, equations](const Args& args) {
            const auto i = args[0].toInt();
            if (i < 0 || i >= static_cast<std::int64_t>(equations.size())) throw failure_("No equation " + std::to_string(i));
            return Variant(equations[static_cast<std::size_t>(i)].get<std::string>());
        }, 1, 1);
        return Variant(manager);
    }, 0, 0);
    doc.method("MaterialPropertyValues", [of](const Args&) {
        const Value data = shownData(*of());
        return data.contains("materialValues") ? com::fromValue(data["materialValues"]) : Variant::null();
    }, 0, 0);
}

void Geometry::addPartMembers(SimObject& doc, DocumentOf of) const {
    doc.method("GetBodies2", [this, of](const Args&) { return bodies(bodiesOf(shownData(*of()))); }, 2, 2);
    doc.method("MaterialIdName", [of](const Args&) { return Variant(shownData(*of()).value("material", std::string())); }, 0, 0);
}

void Geometry::addExtensionMembers(SimObject& ext) const {
    ext.method("GetPersistReference3", [](const Args& args) {
        const Value* face = tagOf(args[0]);
        if (!face || !face->contains("reference") || (*face)["reference"].is_null()) return Variant::null();
        const Value& reference = (*face)["reference"];
        if (reference.is_string()) return Variant(reference.get<std::string>());
        const bool negative = std::any_of(reference.begin(), reference.end(), [](const Value& n) { return n.get<int>() < 0; });
        std::vector<Variant> bytes;
        for (const auto& n : reference) bytes.emplace_back(n.get<int>());
        return Variant::array(std::move(bytes), negative ? com::VT_I1 : com::VT_UI1);
    }, 1, 1);
    ext.method("GetUserPreferenceDouble", [this](const Args& args) {
        if (args[0].toInt() == values::swShadedDeviation) return Variant(application_.value("shadedDeviation", 6.4e-5));
        return Variant(0.0);
    }, 2, 2);
}

void Geometry::addComponentMembers(SimObject& comp, const ComponentEntry& entry, ComponentNamed top) const {
    const std::vector<double> transform = entry.transform;
    comp.method("Transform2", [this, transform](const Args&) {
        auto xform = object("MathTransform");
        std::vector<Variant> data(transform.begin(), transform.end());
        data.resize(16, Variant(0.0));
        xform->value("ArrayData", Variant::array(std::move(data), com::VT_R8), false);
        return Variant(xform);
    }, 0, 0);
    const Value attributes = entry.occurrence.attributes;
    comp.method("IsHidden", [attributes](const Args&) { return Variant(attributes.value("hidden", false)); }, 1, 1);
    comp.method("IsPatternInstance", [attributes](const Args&) { return Variant(attributes.value("pattern", false)); }, 0, 0);
    const std::shared_ptr<Document> placed = entry.placed;
    comp.method("GetBodies2", [this, attributes, placed](const Args&) {
        if (attributes.contains("bodies")) return bodies(attributes["bodies"]);
        return placed ? bodies(bodiesOf(shownData(*placed))) : Variant::null();
    }, 1, 1);
    const std::string prefix = entry.name2 + "/";
    comp.method("FeatureByName", [this, placed, prefix, top](const Args& args) {
        if (!placed) return Variant::nothing();
        const Value data = shownData(*placed);
        const Value list = data.value("features", Value::array());
        const std::string name = args[0].toString();
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].value("name", std::string()) == name) return Variant(feature(list, i, data, prefix, top, false));
        }
        return Variant::nothing();
    }, 1, 1);
}

Value Geometry::bodiesOf(const Value& data) const { return data.value("bodies", Value()); }

Variant Geometry::bodies(const Value& list) const {
    if (!list.is_array() || list.empty()) return Variant::null();
    std::vector<Variant> out;
    for (const auto& body : list) {
        auto b = object("Body2");
        const Value faces = body.value("faces", Value::array());
        b->method("GetFaces", [this, faces](const Args&) {
            if (faces.empty()) return Variant::null();
            std::vector<Variant> fs;
            for (const auto& f : faces) fs.emplace_back(face(f));
            return Variant::array(std::move(fs));
        }, 0, 0);
        out.emplace_back(b);
    }
    return Variant::array(std::move(out));
}

com::DispatchPtr Geometry::face(const Value& data) const {
    auto f = std::make_shared<Tagged>("Face2", monitor_, data);
    f->method("GetSurface", [this, data](const Args&) {
        const Value surface = data.value("surface", Value::object());
        const std::string type = surface.value("type", std::string("other"));
        const Value params = surface.value("params", Value::array());
        auto s = object("Surface");
        for (const char* test : {"plane", "cylinder", "cone", "sphere", "torus"}) {
            std::string member = std::string("Is") + test;
            member[2] = static_cast<char>(std::toupper(static_cast<unsigned char>(member[2])));
            s->method(member, [type, test](const Args&) { return Variant(type == test); }, 0, 0);
        }
        for (const auto& [member, kind] : {std::pair<const char*, const char*>{"CylinderParams", "cylinder"},
                                           {"SphereParams", "sphere"}, {"TorusParams", "torus"}}) {
            const std::string wanted = kind;
            s->method(member, [type, wanted, params](const Args&) { return type == wanted ? doubles(params) : Variant::null(); }, 0, 0);
        }
        return Variant(s);
    }, 0, 0);
    f->method("GetTessTriangles", [data](const Args&) {
        return data.contains("triangles") ? doubles(data["triangles"]) : Variant::null();
    }, 1, 1);
    f->method("GetTessNorms", [data](const Args&) {
        return data.contains("normals") ? doubles(data["normals"]) : Variant::null();
    }, 0, 0);
    f->method("GetComponent", [](const Args&) { return Variant::nothing(); }, 0, 0);
    return f;
}

com::DispatchPtr Geometry::feature(const Value& list, std::size_t index, const Value& data, const std::string& prefix,
                                   ComponentNamed components, bool sub) const {
    if (!list.is_array() || index >= list.size()) return nullptr;
    const Value f = list[index];
    const std::string type = f.value("type", std::string());
    auto obj = object("Feature");
    obj->method("GetTypeName2", [type](const Args&) { return Variant(type); }, 0, 0);
    obj->value("Name", f.value("name", std::string()), false);
    obj->method("IsSuppressed", [f](const Args&) { return Variant(f.value("suppressed", false)); }, 0, 0);
    obj->method("GetFaces", [this, f, data, prefix, components](const Args&) {
        const Value keys = f.value("faces", Value::array());
        if (keys.empty()) return Variant::null();
        std::vector<Variant> out;
        for (const auto& key : keys) {
            if (key.is_object()) {
                // A face an assembly feature cut into a component.
                auto face = object("Face2");
                const std::string name = prefix + key.value("component", std::string());
                face->method("GetSurface", [](const Args&) { return Variant::nothing(); }, 0, 0);
                face->method("GetTessTriangles", [](const Args&) { return Variant::null(); }, 1, 1);
                face->method("GetTessNorms", [](const Args&) { return Variant::null(); }, 0, 0);
                face->method("GetComponent", [components, name](const Args&) {
                    const auto found = components ? components(name) : nullptr;
                    return found ? Variant(found) : Variant::nothing();
                }, 0, 0);
                out.emplace_back(face);
                continue;
            }
            for (const auto& body : data.value("bodies", Value::array())) {
                for (const auto& candidate : body.value("faces", Value::array())) {
                    if (candidate.value("key", Value()) == key) out.emplace_back(face(candidate));
                }
            }
        }
        return Variant::array(std::move(out));
    }, 0, 0);
    obj->method("GetDefinition", [this, f, type](const Args&) {
        if (!f.contains("definition")) return Variant::nothing();
        return Variant(definition(type, f["definition"]));
    }, 0, 0);
    obj->method("GetNextFeature", [this, list, index, data, prefix, components, sub](const Args&) {
        if (sub) return Variant::nothing();
        return Variant(feature(list, index + 1, data, prefix, components, false));
    }, 0, 0);
    obj->method("GetNextSubFeature", [this, list, index, data, prefix, components, sub](const Args&) {
        if (!sub) return Variant::nothing();
        return Variant(feature(list, index + 1, data, prefix, components, true));
    }, 0, 0);
    obj->method("GetFirstSubFeature", [this, f, data, prefix, components](const Args&) {
        return Variant(feature(f.value("subFeatures", Value::array()), 0, data, prefix, components, true));
    }, 0, 0);
    const Value dimensions = f.value("dimensions", Value::array());
    obj->method("GetFirstDisplayDimension", [this, dimensions](const Args&) { return Variant(displayDimension(dimensions, 0)); }, 0, 0);
    obj->method("GetNextDisplayDimension", [this, dimensions](const Args& args) {
        const Value* tag = tagOf(args[0]);
        if (!tag) throw failure_("not a display dimension of this feature");
        return Variant(displayDimension(dimensions, (*tag)["index"].get<std::size_t>() + 1));
    }, 1, 1);
    return obj;
}

com::DispatchPtr Geometry::definition(const std::string& type, const Value& members) const {
    // Each definition interface has its own members in its own order, as SolidWorks' do.
    static const std::vector<std::pair<std::vector<std::string>, std::pair<std::string, std::vector<std::string>>>> interfaces = {
        {{"HoleWzd", "AdvHoleWzd"},
         {"WizardHoleFeatureData2",
          {"EndCondition", "ThruHoleDiameter", "Diameter", "TapDrillDiameter", "ThruHoleDepth", "Depth", "TapDrillDepth",
           "Standard", "FastenerSize", "CounterBoreDiameter", "CounterBoreDepth", "NearCounterSinkDiameter",
           "FarCounterSinkDiameter", "CounterSinkDiameter", "NearCounterSinkAngle", "FarCounterSinkAngle", "CounterSinkAngle",
           "ThreadDiameter", "ThreadDepth"}}},
        {{"SimpleHole", "HoleSimple", "Hole", "SketchHole"}, {"SimpleHoleFeatureData2", {"Diameter", "Depth", "Type"}}},
        {{"VarFillet"}, {"VariableFilletFeatureData2", {"Type", "DefaultRadius"}}},
        {{"Fillet", "FullRoundFillet", "FaceFillet"}, {"SimpleFilletFeatureData2", {"DefaultRadius", "Type"}}},
        {{"Chamfer"}, {"ChamferFeatureData2", {"Type", "EdgeChamferAngle"}}},
    };
    for (const auto& [types, spec] : interfaces) {
        if (std::find(types.begin(), types.end(), type) == types.end()) continue;
        auto def = object(spec.first);
        for (const auto& member : spec.second) {
            const Value value = members.contains(member) ? members[member]
                                : member == "FastenerSize" || member == "Standard" ? Value("")
                                                                                  : Value(0);
            def->value(member, value.is_null() ? Variant::null() : com::fromValue(value), false);
        }
        if (type == "Chamfer") {
            def->method("GetEdgeChamferDistance", [members](const Args& args) {
                const Value distances = members.value("distances", Value::array({0.0, 0.0}));
                const auto side = static_cast<std::size_t>(args[0].toInt());
                return Variant(side < distances.size() ? distances[side].get<double>() : 0.0);
            }, 1, 1);
        }
        return def;
    }
    return object("FeatureData");
}

com::DispatchPtr Geometry::displayDimension(const Value& list, std::size_t index) const {
    if (index >= list.size()) return nullptr;
    const Value d = list[index];
    auto display = std::make_shared<Tagged>("DisplayDimension", monitor_, Value{{"index", index}});
    const auto dimension = [this, d](const Args&) {
        auto dim = object("Dimension");
        dim->value("SystemValue", com::fromValue(d.value("value", Value(0.0))), false);
        dim->method("GetType", [d](const Args&) { return Variant(d.value("type", 0)); }, 0, 0);
        dim->value("FullName", d.value("fullName", std::string()), false);
        dim->value("DrivenState", d.value("driven", 2), false);
        return Variant(dim);
    };
    display->method("GetDimension2", dimension, 1, 1);
    display->method("GetDimension", dimension, 0, 0);
    return display;
}

// ---- the stand-in -----------------------------------------------------------------------------

namespace {

ProgramInfo standInProgram() {
    ProgramInfo info;
    info.progId = "SldWorks.Application";
    info.clsid = *com::Guid::parse("{A57C1C2B-1B4E-4C1F-9E0A-5D3C2E4B7A11}");
    info.name = "SOLIDWORKS";
    return info;
}

const std::vector<std::string> SUMMARY = {"Title", "Subject", "Author", "Keywords", "Comment", "SavedBy", "CreateDate", "SaveDate"};

int typeOf(const Document& doc) {
    if (doc.kind == "part") return values::swDocPART;
    if (doc.kind == "assembly") return values::swDocASSEMBLY;
    if (doc.kind == "drawing") return values::swDocDRAWING;
    return values::swDocNONE;
}

std::string titleOf(const Document& doc) { return doc.data.value("title", doc.fileName()); }

}  // namespace

GeometryStandIn::GeometryStandIn(std::filesystem::path root)
    : Model(standInProgram(), std::move(root), {{".sldprt", "part"}, {".sldasm", "assembly"}, {".slddrw", "drawing"}}) {}

void GeometryStandIn::started(const FixtureStart& start) {
    application_ = start.application;
    geometry_ = std::make_unique<Geometry>(monitor(), [this](const std::string& text) { return failure(text); }, application_);
}

std::shared_ptr<SimObject> GeometryStandIn::makeApplication() {
    auto app = newObject("SldWorks");
    app->method("RevisionNumber", [this](const Args&) { return Variant(application_.value("revision", std::string("31.2.0"))); }, 0, 0);
    app->value("CommandInProgress", false);
    app->method("ActiveDoc", [this](const Args&) {
        const auto doc = store().active();
        return doc ? Variant(document(doc)) : Variant::nothing();
    }, 0, 0);
    app->method("GetDocuments", [this](const Args&) {
        std::vector<Variant> docs;
        for (const auto& doc : store().documents()) docs.emplace_back(document(doc));
        return docs.empty() ? Variant::null() : Variant::array(std::move(docs));
    }, 0, 0);
    app->method("OpenDoc", [this](const Args& args) {
        const std::string path = store().resolve(args[0].toString());
        if (!store().exists(path)) return Variant::nothing();
        if (typeOf(store().read(path)) != args[1].toInt()) return Variant::nothing();
        bool visible = true;
        for (const auto& hidden : application_.value("opensHidden", Value::array()))
            visible = visible && !samePath(store().resolve(hidden.get<std::string>()), path);
        const auto doc = guarded([&] { return store().open(path, visible); });
        return Variant(document(doc));
    }, 2, 2);
    app->method("CloseDoc", [this](const Args& args) {
        const std::string name = args[0].toString();
        for (const auto& doc : store().documents()) {
            if (titleOf(*doc) == name || samePath(doc->path, name)) {
                closeDocument(doc);
                break;
            }
        }
        return Variant();
    }, 1, 1);
    return app;
}

std::shared_ptr<SimObject> GeometryStandIn::document(const std::shared_ptr<Document>& doc) {
    return kept(documentKey(doc), [this, doc] {
        const std::weak_ptr<Document> weak = doc;
        const auto of = [this, weak] {
            const auto d = weak.lock();
            if (!d) throw com::ComError(com::RPC_E_DISCONNECTED);
            requireOpen(d);
            return d;
        };
        const std::string type = doc->kind == "part" ? "PartDoc" : doc->kind == "assembly" ? "AssemblyDoc" : "DrawingDoc";
        auto obj = newObject(type);
        if (doc->kind == "drawing") {
            // A drawing's interface: its members stand elsewhere than a model's.
            obj->method("GetType", [of](const Args&) { return Variant(typeOf(*of())); }, 0, 0);
            obj->method("ActivateSheet", [](const Args&) { return Variant(true); }, 1, 1);
            obj->method("GetTitle", [of](const Args&) { return Variant(titleOf(*of())); }, 0, 0);
            obj->method("GetPathName", [of](const Args&) { return Variant(of()->path); }, 0, 0);
            return obj;
        }
        obj->method("GetType", [of](const Args&) { return Variant(typeOf(*of())); }, 0, 0);
        obj->method("GetTitle", [of](const Args&) { return Variant(titleOf(*of())); }, 0, 0);
        obj->method("GetPathName", [of](const Args&) { return Variant(of()->path); }, 0, 0);
        obj->property("Visible", [of](const Args&) { return Variant(of()->visible); },
                      [of](const Args&, const Variant& v) { of()->visible = v.toBool(); });
        obj->method("ConfigurationManager", [this, of](const Args&) {
            auto manager = newObject("ConfigurationManager");
            manager->method("ActiveConfiguration", [this, of](const Args&) {
                auto configuration = newObject("Configuration");
                configuration->value("Name", of()->activeConfiguration, false);
                return Variant(configuration);
            }, 0, 0);
            return Variant(manager);
        }, 0, 0);
        obj->method("Extension", [this, doc](const Args&) { return Variant(extension(doc)); }, 0, 0);
        obj->method("ShowConfiguration2", [of](const Args& args) {
            const auto d = of();
            if (args[0].isNone() || !d->configuration(args[0].toString())) return Variant(false);
            d->activeConfiguration = d->configuration(args[0].toString())->name;
            return Variant(true);
        }, 1, 1);
        obj->method("SummaryInfo", [of](const Args& args) {
            const auto i = args[0].toInt();
            const auto d = of();
            const PropertySet* summary = d->propertySet("Summary");
            if (!summary || i < 0 || i >= static_cast<std::int64_t>(SUMMARY.size())) return Variant("");
            const Property* p = summary->find(SUMMARY[static_cast<std::size_t>(i)]);
            return p ? com::fromValue(p->value) : Variant("");
        }, 1, 1);
        geometry_->addModelDocMembers(*obj, of, [this, weak](const std::string& name2) -> com::DispatchPtr {
            const auto d = weak.lock();
            return d ? componentNamed(d, name2) : nullptr;
        });
        if (doc->kind == "part") geometry_->addPartMembers(*obj, of);
        if (doc->kind == "assembly") {
            obj->method("GetComponents", [this, of](const Args& args) {
                const auto top = of();
                std::vector<Variant> out;
                for (const auto& entry : componentsOf(store(), top)) {
                    if (args[0].toBool() && entry.name2.find('/') != std::string::npos) continue;
                    out.emplace_back(component(top, entry));
                }
                return out.empty() ? Variant::null() : Variant::array(std::move(out));
            }, 1, 1);
        }
        return obj;
    });
}

std::shared_ptr<SimObject> GeometryStandIn::extension(const std::shared_ptr<Document>& doc) {
    return kept(documentKey(doc) + "/ext", [this, doc] {
        auto ext = newObject("ModelDocExtension");
        const std::weak_ptr<Document> weak = doc;
        ext->method("CustomPropertyManager", [this, weak](const Args& args) {
            const auto d = weak.lock();
            if (!d) throw com::ComError(com::RPC_E_DISCONNECTED);
            const std::string configuration = args[0].toString();
            std::vector<PropertySet>* sets = &d->propertySets;
            if (!configuration.empty()) {
                Configuration* c = d->configuration(configuration);
                if (!c) return Variant::nothing();
                sets = &c->propertySets;
            }
            auto manager = newObject("CustomPropertyManager");
            const auto custom = [sets]() -> const PropertySet* {
                for (const auto& set : *sets) {
                    if (set.name == "Custom") return &set;
                }
                return nullptr;
            };
            manager->method("GetNames", [custom](const Args&) {
                const PropertySet* set = custom();
                if (!set || set->properties.empty()) return Variant::null();
                std::vector<Variant> names;
                for (const auto& p : set->properties) names.emplace_back(p.name);
                return Variant::array(std::move(names), com::VT_BSTR);
            }, 0, 0);
            manager->method("Get", [custom](const Args& args) {
                const PropertySet* set = custom();
                const Property* p = set ? set->find(args[0].toString()) : nullptr;
                return p ? com::fromValue(p->value) : Variant("");
            }, 1, 1);
            return Variant(manager);
        }, 1, 1);
        geometry_->addExtensionMembers(*ext);
        return ext;
    });
}

com::DispatchPtr GeometryStandIn::component(const std::shared_ptr<Document>& top, const ComponentEntry& entry) {
    // Made anew on every answer, from the occurrence as it is then.
    return [this, top, entry] {
        auto comp = newObject("Component2");
        const Value attributes = entry.occurrence.attributes;
        comp->value("Name2", entry.name2, false);
        comp->method("GetPathName", [attributes, entry](const Args&) {
            return Variant(attributes.value("noFile", false) ? std::string() : entry.occurrence.document);
        }, 0, 0);
        comp->method("IsSuppressed", [attributes](const Args&) { return Variant(attributes.value("suppressed", false)); }, 0, 0);
        const std::string configuration = entry.occurrence.configuration.empty() && entry.placed
                                              ? entry.placed->activeConfiguration
                                              : entry.occurrence.configuration;
        comp->value("ReferencedConfiguration", configuration, false);
        comp->method("GetModelDoc2", [this, attributes, entry](const Args&) {
            if (!entry.placed || attributes.value("notLoaded", false)) return Variant::nothing();
            return Variant(document(entry.placed));
        }, 0, 0);
        const std::weak_ptr<Document> weak = top;
        geometry_->addComponentMembers(*comp, entry, [this, weak](const std::string& name2) -> com::DispatchPtr {
            const auto d = weak.lock();
            return d ? componentNamed(d, name2) : nullptr;
        });
        return comp;
    }();
}

com::DispatchPtr GeometryStandIn::componentNamed(const std::shared_ptr<Document>& top, const std::string& name2) {
    for (const auto& entry : componentsOf(store(), top)) {
        if (entry.name2 == name2) return component(top, entry);
    }
    return nullptr;
}

}  // namespace sim::cad::solidworks
