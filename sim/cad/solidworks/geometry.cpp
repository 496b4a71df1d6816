/*
 * Turns fixture data into the automation objects that a 3D read of a simulated assembly or part
 * walks through. The add...Members methods hang lambdas on objects made elsewhere; each lambda
 * looks up its document, feature or component again when called, so a changed configuration shows
 * at once. Placements come from walking the occurrence tree and multiplying 13-number transforms
 * from the top down. Faces and display dimensions carry a tag, which is how a later call
 * recognises the object handed back to it. Many lambdas capture the Geometry itself, so it must
 * outlive the objects it has equipped.
 */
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

// The pointer leads into the object that `v` refers to, so it may be used only while that object
// lives. Plain simulated objects, Nothing and non-object values all give null.
const Value* tagOf(const Variant& v) {
    if (!v.isObject() || v.isNothing()) return nullptr;
    const auto tagged = std::dynamic_pointer_cast<Tagged>(v.toDispatch());
    return tagged ? &tagged->tag : nullptr;
}

// The element type is named outright, so an empty list still becomes an array of doubles and a
// fixture integer such as 1 arrives as 1.0.
Variant doubles(const Value& list) {
    std::vector<Variant> items;
    for (const auto& n : list) items.emplace_back(n.get<double>());
    return Variant::array(std::move(items), com::VT_R8);
}

// Three rotation rows, then a zero translation at 9 to 11 and the scale 1 at 12; composing with it
// changes nothing, which makes it the start of each walk.
std::vector<double> identity13() { return {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}; }

// `child` (relative to its parent) placed by `parent` (relative to the top): rotation rows are
// the images of the axes, so a point p lies at p·R·s + t.
std::vector<double> compose(const std::vector<double>& child, const std::vector<double>& parent) {
    // Example: a child at (1, 0, 0) under an unrotated parent with scale 2 at (0, 0, 5) lands at
    // (2, 0, 5). Both inputs need at least 13 numbers, as nothing here checks their length.
    std::vector<double> out(13, 0.0);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            // Child rows times parent matrix: the child's rotation applies first, then the
            // parent's. Swapping the operands would give wrong results as soon as both are rotated
            // about different axes.
            for (int k = 0; k < 3; ++k) sum += child[i * 3 + k] * parent[k * 3 + j];
            out[i * 3 + j] = sum;
        }
    }
    for (int j = 0; j < 3; ++j) {
        double sum = parent[9 + j];
        // The child's offset is measured in the parent's space, so the parent's rotation and scale
        // act on it before the parent's own translation is added.
        for (int k = 0; k < 3; ++k) sum += child[9 + k] * parent[k * 3 + j] * parent[12];
        out[9 + j] = sum;
    }
    // The scale is kept out of the rotation rows and multiplied separately; folding it into the
    // rows as well would apply it twice.
    out[12] = child[12] * parent[12];
    return out;
}

std::vector<double> placedBy(const Occurrence& occurrence, const std::vector<double>& parent) {
    std::vector<double> local = identity13();
    if (const auto it = occurrence.attributes.find("transform"); it != occurrence.attributes.end() && it->is_array()) {
        local.clear();
        for (const auto& n : *it) local.push_back(n.get<double>());
        // compose reads indexes 0 to 12, so a longer list is cut and a shorter one filled with
        // zeros. The scale comes last and is filled with 0 too, so a fixture that gives a
        // transform has to give all 13 numbers.
        local.resize(13, 0.0);
    }
    return compose(local, parent);
}

// The document an occurrence places; one left unloaded only when it is open already.
std::shared_ptr<Document> placedIn(Store& store, const Document& top, const Occurrence& occurrence, const Unloaded& unloaded) {
    // find and placed differ in purpose: a lightweight occurrence must not cause its file to be
    // opened, so its result may be null even though the file exists.
    if (unloaded && unloaded(top, occurrence)) return store.find(occurrence.document);
    return store.placed(occurrence);
}

// Walks in pre-order: an entry is appended before its children, whose chain and placement build on
// its own. `top` stays the same at every depth because the unloaded test is asked about the top
// assembly, while `doc` is the level being listed.
void collect(Store& store, const Document& top, const std::shared_ptr<Document>& doc, const std::vector<std::string>& chain,
             const std::vector<double>& placement, const Unloaded& unloaded, std::vector<ComponentEntry>& out) {
    // Ends the recursion for an assembly that contains itself, directly or through others. A call
    // with 32 names still lists its occurrences, so the longest chain handed out has 33.
    if (chain.size() > 32) return;
    for (const auto& occurrence : doc->occurrences) {
        ComponentEntry entry;
        entry.chain = chain;
        entry.chain.push_back(occurrence.name);
        entry.occurrence = occurrence;
        entry.placed = placedIn(store, top, occurrence, unloaded);
        entry.transform = placedBy(occurrence, placement);
        // Appends a copy and recurses with the local entry. References into `out` would dangle
        // once the deeper calls make the vector grow.
        out.push_back(entry);
        // A suppressed subassembly has been listed by now, but its contents are not. A missing or
        // unloaded document ends the branch in the same way.
        if (entry.placed && entry.placed->kind == "assembly" && !occurrence.flag("suppressed"))
            collect(store, top, entry.placed, entry.chain, entry.transform, unloaded, out);
    }
}

// Does no range check: `index` must lie within the features and `sub`, unless negative, within
// that feature's "subFeatures". The result refers into `features` and lives no longer than it.
const Value& featureData(const Value& features, std::size_t index, int sub) {
    const Value& top = features[index];
    return sub < 0 ? top : top["subFeatures"][static_cast<std::size_t>(sub)];
}

}  // namespace

std::vector<ComponentEntry> componentsOf(Store& store, const std::shared_ptr<Document>& top, const Unloaded& unloaded) {
    std::vector<ComponentEntry> out;
    // The empty chain and identity placement stand for the top assembly, which gets no entry
    // itself. `top` must not be null.
    collect(store, *top, top, {}, identity13(), unloaded, out);
    return out;
}

// Follows one path instead of listing the tree, and unlike componentsOf it does not stop at a
// suppressed subassembly. An empty chain gives an entry with no document and the identity
// transform, not an empty optional.
std::optional<ComponentEntry> componentAt(Store& store, const std::shared_ptr<Document>& top,
                                          const std::vector<std::string>& chain, const Unloaded& unloaded) {
    std::shared_ptr<Document> owner = top;
    ComponentEntry entry;
    std::vector<double> placement = identity13();
    for (const auto& name : chain) {
        // Reached when the previous name's document is missing or unloaded. With chain "sub-1",
        // "pin-1" and no file for sub-1, asking for sub-1 alone still gives an entry with `placed`
        // null, while the full chain gives none.
        if (!owner) return std::nullopt;
        const Occurrence* occurrence = owner->occurrence(name);
        if (!occurrence) return std::nullopt;
        entry.chain.push_back(occurrence->name);
        entry.occurrence = *occurrence;
        placement = placedBy(*occurrence, placement);
        entry.placed = placedIn(store, *top, *occurrence, unloaded);
        owner = entry.placed;
    }
    entry.transform = placement;
    return entry;
}

const Value& shown(const Document& document, const std::string& key) {
    // Static, so that the reference returned for an absent key stays valid. Other results refer
    // into the document's data and hold only while that document lives and is unchanged.
    static const Value none;
    if (const auto all = document.data.find("byConfiguration"); all != document.data.end() && all->is_object()) {
        if (const auto own = all->find(document.activeConfiguration); own != all->end() && own->is_object()) {
            // The key's presence decides, not its value: a null given for the active configuration
            // hides the document's general value.
            if (const auto found = own->find(key); found != own->end()) return *found;
        }
    }
    const auto found = document.data.find(key);
    return found == document.data.end() ? none : *found;
}

// ---- Geometry ---------------------------------------------------------------------------------

Geometry::Geometry(std::shared_ptr<com::SimMonitor> monitor, std::function<com::ComError(const std::string&)> failure,
                   Store& store, Value application)
    : monitor_(std::move(monitor)), failure_(std::move(failure)), store_(store), application_(std::move(application)) {}

std::shared_ptr<SimObject> Geometry::object(std::string typeName) const {
    return std::make_shared<SimObject>(std::move(typeName), monitor_);
}

void Geometry::addDocumentMembers(SimObject& doc, DocumentOf of, FeatureAt features, ComponentAt components) const {
    doc.method("FirstFeature", [of, features](const Args&) {
        // The document is looked up although it is not used, so anything that lookup throws
        // reaches the caller before a feature is made.
        of();
        const auto first = features(0);
        return first ? Variant(first) : Variant::nothing();
    }, 0, 0);
    doc.method("MaterialPropertyValues", [of](const Args&) {
        const Value& values = shown(*of(), "materialValues");
        return values.is_null() ? Variant::null() : com::fromValue(values);
    }, 0, 0);
    // Both arguments are ignored. An assembly answers Null even if its data has "bodies".
    doc.method("GetBodies2", [this, of](const Args&) {
        const auto d = of();
        if (d->kind != "part") return Variant::null();
        return bodies(shown(*d, "bodies"));
    }, 2, 2);
    doc.method("MaterialIdName", [of](const Args&) {
        const Value& material = shown(*of(), "material");
        return Variant(material.is_string() ? material.get<std::string>() : std::string());
    }, 0, 0);
    doc.method("GetComponents", [this, of, components](const Args& args) {
        const auto top = of();
        std::vector<Variant> out;
        if (top->kind == "assembly") {
            // `unloaded_` is read at call time, so a rule set after the members were added still
            // counts.
            for (const auto& entry : componentsOf(store_, top, unloaded_)) {
                // With a true argument just the first level is kept: "sub-1" has a chain of one
                // name, "sub-1/pin-1" of two. The whole tree is walked either way, so nested
                // documents are looked up too.
                if (args[0].toBool() && entry.chain.size() > 1) continue;
                out.emplace_back(components(entry.chain));
            }
        }
        // No components is answered as Null, not as an empty array, so callers have to test for it
        // before reading elements.
        return out.empty() ? Variant::null() : Variant::array(std::move(out));
    }, 1, 1);
}

void Geometry::addExtensionMembers(SimObject& ext) const {
    ext.method("GetPersistReference3", [](const Args& args) {
        const Value* face = tagOf(args[0]);
        // A display dimension is tagged too, but its tag has no "reference", so it ends here with
        // Null like an untagged object.
        if (!face || !face->contains("reference") || (*face)["reference"].is_null()) return Variant::null();
        const Value& reference = (*face)["reference"];
        if (reference.is_string()) return Variant(reference.get<std::string>());
        // One negative number makes the whole array signed: [200, 1] goes out as VT_UI1, [-56, 1]
        // as VT_I1, both with the same bits. A fixture should keep to one form per reference,
        // since 200 does not fit a signed byte.
        const bool negative = std::any_of(reference.begin(), reference.end(), [](const Value& n) { return n.get<int>() < 0; });
        std::vector<Variant> bytes;
        for (const auto& n : reference) bytes.emplace_back(n.get<int>());
        return Variant::array(std::move(bytes), negative ? com::VT_I1 : com::VT_UI1);
    }, 1, 1);
    ext.method("GetUserPreferenceDouble", [this](const Args& args) {
        // Read from the stored values at each call, so setApplication takes effect on extensions
        // that exist already. The second argument is ignored, and other preferences answer 0.
        if (args[0].toInt() == 32) return Variant(application_.value("shadedDeviation", 6.4e-5));  // swShadedDeviation
        return Variant(0.0);
    }, 2, 2);
}

void Geometry::addFeatureMembers(SimObject& feature, DocumentOf owner, std::size_t index, int sub, FeatureAt features,
                                 ComponentAt components) const {
    // Returns a copy, made while the document from `owner` is still held, so members can keep the
    // result without keeping the document.
    const auto data = [owner, index, sub] { return featureData(shown(*owner(), "features"), index, sub); };
    feature.method("GetNextFeature", [features, index, sub](const Args&) {
        // Sub-features have no successor here; a top feature asks for the following position, and
        // the null past the end becomes the Nothing that stops a caller's loop.
        const auto next = sub < 0 ? features(index + 1) : nullptr;
        return next ? Variant(next) : Variant::nothing();
    }, 0, 0);
    feature.method("IsSuppressed", [data](const Args&) { return Variant(data().value("suppressed", false)); }, 0, 0);
    feature.method("GetFaces", [this, owner, data, components](const Args&) {
        const Value keys = data().value("faces", Value::array());
        if (keys.empty()) return Variant::null();
        // Held in a local so that `all`, a reference into its data, stays valid through the loops.
        const auto d = owner();
        const Value& all = shown(*d, "bodies");
        std::vector<Variant> out;
        for (const auto& key : keys) {
            if (key.is_object()) {
                // The chain has a single name, relative to the document the feature is in;
                // `components` turns it into the component object the face will report.
                out.emplace_back(cutFace(components({key.value("component", std::string())})));
                continue;
            }
            // Tested inside the loop because component keys need no bodies: an assembly without
            // "bodies" still answers its cut faces.
            if (!all.is_array()) continue;
            for (const auto& body : all) {
                const auto faces = body.find("faces");
                if (faces == body.end() || !faces->is_array()) continue;
                for (const auto& candidate : *faces) {
                    // Faces come out in the order of the feature's keys, and a key used in several
                    // bodies yields each match. Keys that match nothing are dropped, so the answer
                    // can be an empty array, whereas a feature without keys answers Null.
                    if (const auto k = candidate.find("key"); k != candidate.end() && *k == key) out.emplace_back(face(candidate));
                }
            }
        }
        return Variant::array(std::move(out));
    }, 0, 0);
    feature.method("GetDefinition", [this, data](const Args&) {
        const Value f = data();
        if (!f.contains("definition")) return Variant::nothing();
        return Variant(definition(f.value("type", std::string()), f["definition"]));
    }, 0, 0);
    feature.method("GetFirstDisplayDimension", [this, data](const Args&) {
        const auto first = displayDimension(data().value("dimensions", Value::array()), 0);
        return first ? Variant(first) : Variant::nothing();
    }, 0, 0);
    feature.method("GetNextDisplayDimension", [this, data](const Args& args) {
        const Value* tag = tagOf(args[0]);
        if (!tag) throw failure_("not a display dimension of this feature");
        // The position lives in the dimension handed in, not in the feature, so several walks can
        // run side by side. Handing in the one tagged 0 gives the second entry of "dimensions";
        // after the last comes Nothing.
        const auto next = displayDimension(data().value("dimensions", Value::array()), (*tag)["index"].get<std::size_t>() + 1);
        return next ? Variant(next) : Variant::nothing();
    }, 1, 1);
}

void Geometry::addComponentMembers(SimObject& comp, std::function<ComponentEntry()> entry,
                                   std::function<com::DispatchPtr(std::size_t index)> featureThrough) const {
    comp.method("Transform2", [this, entry](const Args&) {
        const auto transform = entry().transform;
        auto xform = object("MathTransform");
        std::vector<Variant> data(transform.begin(), transform.end());
        // ArrayData has 16 elements in SolidWorks, the last three unused, so the 13 numbers are
        // padded with zeros.
        data.resize(16, Variant(0.0));
        xform->value("ArrayData", Variant::array(std::move(data), com::VT_R8), false);
        return Variant(xform);
    }, 0, 0);
    comp.method("IsHidden", [entry](const Args&) { return Variant(entry().occurrence.flag("hidden")); }, 1, 1);
    comp.method("IsPatternInstance", [entry](const Args&) { return Variant(entry().occurrence.flag("pattern")); }, 0, 0);
    comp.method("GetBodies2", [this, entry](const Args&) {
        const ComponentEntry e = entry();
        // The attribute wins by being present: an empty list means the component has no bodies and
        // answers Null, without falling back to its document's bodies.
        if (const auto it = e.occurrence.attributes.find("bodies"); it != e.occurrence.attributes.end()) return bodies(*it);
        return e.placed ? bodies(shown(*e.placed, "bodies")) : Variant::null();
    }, 1, 1);
    comp.method("FeatureByName", [entry, featureThrough](const Args& args) {
        const ComponentEntry e = entry();
        if (!e.placed) return Variant::nothing();
        const Value& list = shown(*e.placed, "features");
        const std::string name = args[0].toString();
        for (std::size_t i = 0; list.is_array() && i < list.size(); ++i) {
            // The first feature of that name wins, and sub-features are not searched. The position
            // goes through `featureThrough`, not straight to the document, which ties the feature
            // to this component.
            if (list[i].value("name", std::string()) == name) return Variant(featureThrough(i));
        }
        return Variant::nothing();
    }, 1, 1);
}

// Each call builds new body objects. The faces are copied into them, so they keep answering the
// same after the document changes or closes.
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

// Two calls for the same face give different objects, so identity cannot be used to compare them;
// the tag holds the fixture entry that GetPersistReference3 reads. The lambdas keep their own
// copies of the data.
com::DispatchPtr Geometry::face(const Value& data) const {
    auto f = std::make_shared<Tagged>("Face2", monitor_, data);
    f->method("GetSurface", [this, data](const Args&) {
        const Value surface = data.value("surface", Value::object());
        const std::string type = surface.value("type", std::string("other"));
        const Value params = surface.value("params", Value::array());
        auto s = object("Surface");
        for (const auto& [member, kind] : {std::pair<const char*, const char*>{"IsPlane", "plane"}, {"IsCylinder", "cylinder"},
                                           {"IsCone", "cone"}, {"IsSphere", "sphere"}, {"IsTorus", "torus"}}) {
            // Copied into a plain variable because a lambda cannot capture a structured binding
            // before C++20. At most one of the five tests is true, and for type "other" none is.
            const std::string wanted = kind;
            s->method(member, [type, wanted](const Args&) { return Variant(type == wanted); }, 0, 0);
        }
        for (const auto& [member, kind] : {std::pair<const char*, const char*>{"CylinderParams", "cylinder"},
                                           {"SphereParams", "sphere"}, {"TorusParams", "torus"}}) {
            const std::string wanted = kind;
            // Asking for another kind's parameters gives Null, so a cylinder answers
            // CylinderParams but not SphereParams. Planes and cones have no parameter member here.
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
    // A face reached through a body belongs to the document itself; cutFace makes the ones that
    // name a component.
    f->method("GetComponent", [](const Args&) { return Variant::nothing(); }, 0, 0);
    return f;
}

// A face an assembly feature cut into a component: the members of a body's face, in the same
// order, answering the component it lies on.
com::DispatchPtr Geometry::cutFace(com::DispatchPtr component) const {
    // The empty tag makes GetPersistReference3 answer Null for such a face. It has no surface or
    // tessellation either, and serves to tell which component was cut.
    auto f = std::make_shared<Tagged>("Face2", monitor_, Value::object());
    f->method("GetSurface", [](const Args&) { return Variant::nothing(); }, 0, 0);
    f->method("GetTessTriangles", [](const Args&) { return Variant::null(); }, 1, 1);
    f->method("GetTessNorms", [](const Args&) { return Variant::null(); }, 0, 0);
    f->method("GetComponent", [component](const Args&) { return component ? Variant(component) : Variant::nothing(); }, 0, 0);
    return f;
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
        // Types match exactly and the first row that lists the type decides, so a type should
        // stand in one row only.
        if (std::find(types.begin(), types.end(), type) == types.end()) continue;
        auto def = object(spec.first);
        for (const auto& member : spec.second) {
            const Value value = members.contains(member) ? members[member]
                                : member == "FastenerSize" || member == "Standard" ? Value("")
                                                                                  : Value(0);
            // A member given as null stays Null and does not get the default, which lets a fixture
            // tell an empty answer from 0.
            def->value(member, value.is_null() ? Variant::null() : com::fromValue(value), false);
        }
        if (type == "Chamfer") {
            def->method("GetEdgeChamferDistance", [members](const Args& args) {
                const Value distances = members.value("distances", Value::array({0.0, 0.0}));
                const auto side = static_cast<std::size_t>(args[0].toInt());
                // A negative side becomes a huge number in the unsigned cast, so -1 fails the
                // range test and answers 0.0, just as side 2 does for two distances.
                return Variant(side < distances.size() ? distances[side].get<double>() : 0.0);
            }, 1, 1);
        }
        return def;
    }
    // A type outside the table still gets an object, but one without members, so reading a
    // definition value from it finds none.
    return object("FeatureData");
}

com::DispatchPtr Geometry::displayDimension(const Value& list, std::size_t index) const {
    // The null past the end is what both GetFirst and GetNext turn into Nothing; it also covers a
    // feature without dimensions.
    if (index >= list.size()) return nullptr;
    const Value d = list[index];
    auto display = std::make_shared<Tagged>("DisplayDimension", monitor_, Value{{"index", index}});
    // Shared by both members below, which differ in their argument counts. Each call makes a new
    // Dimension from the copied entry, and missing keys fall back to value 0, type 0 (a length)
    // and 2 (driving).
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

}  // namespace sim::cad::solidworks
