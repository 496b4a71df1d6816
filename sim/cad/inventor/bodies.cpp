// The simulated Inventor's bodies for a 3D read: solid and surface bodies, their faces with
// surface geometry, the display facets a shown document holds and the facets Inventor computes,
// the type information of the facet methods, and the type library of Inventor's enumerations.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>

#include "sim/cad/inventor/inventor.h"
#include "sim/cad/placement.h"
#include "tessarix/com/typelib.h"
#include "tessarix/com/variant_value.h"

namespace sim::cad::inventor {

using com::Args;
using com::ParamDesc;
using com::SimObject;
using com::Variant;
namespace fs = std::filesystem;

namespace invsim_bodies {

// Inventor's enumerations as its type library holds them: name -> members in order.
const std::vector<std::pair<std::string, std::vector<std::pair<std::string, int>>>>& enumerations() {
    // Built on first use and returned by reference. constant() searches it by member name across
    // the enumerations, so a member name must appear once in the whole table; of two equal names
    // the first would win.
    static const std::vector<std::pair<std::string, std::vector<std::pair<std::string, int>>>> table = {
        {"DocumentTypeEnum",
         {{"kUnknownDocumentObject", values::kUnknownDocumentObject},
          {"kPartDocumentObject", values::kPartDocumentObject},
          {"kAssemblyDocumentObject", values::kAssemblyDocumentObject},
          {"kDrawingDocumentObject", values::kDrawingDocumentObject},
          {"kPresentationDocumentObject", values::kPresentationDocumentObject}}},
        {"SurfaceTypeEnum",
         {{"kPlaneSurface", 5890},
          {"kCylinderSurface", 5891},
          {"kEllipticalCylinderSurface", 5892},
          {"kConeSurface", 5893},
          {"kEllipticalConeSurface", 5894},
          {"kTorusSurface", 5895},
          {"kSphereSurface", 5896},
          {"kBSplineSurface", 5897},
          {"kUnknownSurface", 5899}}},
        {"HoleTypeEnum", {{"kDrilledHole", 21505}, {"kCounterSinkHole", 21506}, {"kCounterBoreHole", 21507}, {"kSpotFaceHole", 21508}}},
        {"PartFeatureExtentEnum", {{"kDistanceExtent", 20737}, {"kThroughAllExtent", 20743}}},
    };
    return table;
}

std::vector<double> numbersOf(const Value& list) {
    std::vector<double> out;
    // Anything but an array, a null included, becomes an empty vector. Integers are accepted, so
    // [0, 0, 1] gives 0.0, 0.0, 1.0, but an element that is not a number makes get<double> throw.
    if (list.is_array()) {
        for (const auto& v : list) out.push_back(v.get<double>());
    }
    return out;
}

// The surface word of a face's fixture: its "surface", else the word its "surfaceType" number
// stands for under the enumeration's own values.
std::string surfaceWord(const Value& face) {
    if (face.contains("surface")) return face["surface"].get<std::string>();
    static const std::map<int, std::string> words = {{5890, "plane"},  {5891, "cylinder"}, {5892, "elliptical_cylinder"},
                                                     {5893, "cone"},   {5894, "elliptical_cone"}, {5895, "torus"},
                                                     {5896, "sphere"}, {5897, "bspline"}};
    // A face with neither key counts as a plane through the default 5890. A number outside the
    // map, such as 5899, gives an empty word, which surfaceConstant turns into kUnknownSurface.
    // The keys are fixed, so constant overrides do not change how a fixture is read.
    const auto it = words.find(face.value("surfaceType", 5890));
    return it == words.end() ? std::string() : it->second;
}

// The surface-type constant of a word ("torus" -> kTorusSurface).
std::string surfaceConstant(const std::string& word) {
    // Gives the constant's name, not its number, so that bodyFace gets the number through
    // constant() and overrides take effect.
    static const std::map<std::string, std::string> names = {
        {"plane", "kPlaneSurface"},   {"cylinder", "kCylinderSurface"}, {"elliptical_cylinder", "kEllipticalCylinderSurface"},
        {"cone", "kConeSurface"},     {"elliptical_cone", "kEllipticalConeSurface"}, {"torus", "kTorusSurface"},
        {"sphere", "kSphereSurface"}, {"bspline", "kBSplineSurface"}};
    const auto it = names.find(word);
    return it == names.end() ? std::string("kUnknownSurface") : it->second;
}

// The parameters of Inventor's facet methods: the tolerance in, then the vertex and facet
// counts, the coordinates, the normals and the vertex indices out.
std::vector<ParamDesc> facetParameters() {
    using namespace tessarix::com;
    // Entry 0 is the tolerance, and entries 1 to 5 match the setOut positions in writeMesh.
    // bodyFace registers both facet methods with six arguments, so these places have to change
    // together.
    return {ParamDesc{VT_R8, true, false, false},
            ParamDesc{VarType(VT_BYREF | VT_I4), false, true, false},
            ParamDesc{VarType(VT_BYREF | VT_I4), false, true, false},
            ParamDesc{VarType(VT_BYREF | VT_ARRAY | VT_R8), false, true, false},
            ParamDesc{VarType(VT_BYREF | VT_ARRAY | VT_R8), false, true, false},
            ParamDesc{VarType(VT_BYREF | VT_ARRAY | VT_I4), false, true, false}};
}

// Writes one mesh ({"vertices", "normals", "indices"}) into the five [out] arguments after the
// tolerance; a mesh of nothing writes empty arrays.
void writeMesh(const Args& args, const Value& mesh) {
    using namespace tessarix::com;
    // Absent keys are read as empty arrays, so an empty object writes counts of 0 and three empty
    // arrays instead of leaving the arguments unset.
    const Value vertices = mesh.value("vertices", Value::array());
    const Value normals = mesh.value("normals", Value::array());
    const Value indices = mesh.value("indices", Value::array());
    const auto array = [](const Value& numbers, VarType type) {
        std::vector<Variant> items;
        // The elements are made in the type the array is declared with: integers for the indices,
        // doubles for coordinates and normals.
        for (const auto& n : numbers) items.push_back(type == VT_I4 ? Variant(n.get<int>()) : Variant(n.get<double>()));
        return Variant::array(std::move(items), type);
    };
    // Coordinates and indices are flat lists, three numbers to a vertex and three indices to a
    // facet: 12 coordinates and 6 indices give counts of 4 and 2.
    args.setOut(1, static_cast<int>(vertices.size() / 3));
    args.setOut(2, static_cast<int>(indices.size() / 3));
    args.setOut(3, array(vertices, VT_R8));
    args.setOut(4, array(normals, VT_R8));
    args.setOut(5, array(indices, VT_I4));
}

}  // namespace invsim_bodies

using namespace invsim_bodies;

// Overrides come before the table, and a name found just among them is answered too. A name in
// neither place throws std::out_of_range.
int Inventor::constant(const std::string& name) const {
    if (const auto it = constantOverrides_.find(name); it != constantOverrides_.end()) return it->second;
    for (const auto& [enumName, members] : enumerations()) {
        for (const auto& [member, value] : members) {
            if (member == name) return value;
        }
    }
    throw std::out_of_range("no Inventor constant " + name);
}

void Inventor::installTypeLibrary(const Value& settings) {
    // Emptied first so that overrides of an earlier call do not linger. They are filled in ahead
    // of the "typeLibrary" test, so SurfaceType honours them even when no library is written.
    constantOverrides_.clear();
    const Value overrides = settings.value("constants", Value::object());
    for (const auto& [name, value] : overrides.items()) constantOverrides_[name] = value.get<int>();
    if (!settings.value("typeLibrary", true)) return;
    const fs::path folder = fs::path(store().root()) / "Program Files" / "Inventor" / "Bin";
    fs::create_directories(folder);
    // The ordered JSON type keeps enumerations and members in table order; the default object type
    // would sort them by key.
    nlohmann::ordered_json library = nlohmann::ordered_json::object();
    library["enumerations"] = nlohmann::ordered_json::object();
    for (const auto& [enumName, members] : enumerations()) {
        auto& entry = library["enumerations"][enumName];
        entry = nlohmann::ordered_json::object();
        // Asks constant() instead of writing the table's value, so the file and the running
        // objects agree: with "constants": {"kTorusSurface": 7000}, both this entry and the
        // SurfaceType of a torus face are 7000.
        for (const auto& [member, value] : members) entry[member] = constant(member);
    }
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before its path is registered below.
    std::ofstream(folder / "inventor.tlb", std::ios::binary) << library.dump(1) << "\n";
    com::TypeLibAttr attr;
    attr.guid = *com::Guid::parse("{5C1A3E1F-2B8D-4F60-9C41-7A0E0D3B6E21}");
    attr.major = 1;
    com::registerSimulatedTypeLibrary(application(), attr, (folder / "inventor.tlb").generic_string());
}

// A document holds display facets while a window shows it, or shows an assembly it is a
// component of; a document only loaded (opened invisible) holds none.
bool Inventor::shown(const std::shared_ptr<Document>& doc) {
    // Searches downwards from the visible documents rather than upwards from doc. If a visible
    // assembly A uses B, and B uses a part P that was opened invisible, P is reached through B and
    // counts as shown.
    std::vector<std::shared_ptr<Document>> pending;
    std::set<const Document*> seen;
    for (const auto& d : store().documents()) {
        if (d->visible) pending.push_back(d);
    }
    while (!pending.empty()) {
        const auto d = pending.back();
        pending.pop_back();
        // Skips a document reached by a second path, which also ends the walk when documents refer
        // to each other in a loop.
        if (!seen.insert(d.get()).second) continue;
        if (d == doc) return true;
        for (const auto& used : d->dependencies()) {
            // A dependency the store does not find is passed over; this test does not open
            // documents.
            if (auto found = store().find(used)) pending.push_back(found);
        }
    }
    return false;
}

std::shared_ptr<SimObject> Inventor::surfaceGeometry(const std::string& word, const Value& face) {
    const auto point = [this](const Value& xyz, const char* type) {
        auto p = newObject(type);
        // A point that is missing or does not have three entries becomes the origin, which is what
        // the Value() defaults below rely on. Directions get the Z axis as their default where
        // they are read.
        const Value at = xyz.is_array() && xyz.size() == 3 ? xyz : Value::array({0.0, 0.0, 0.0});
        p->value("X", at[0].get<double>(), false);
        p->value("Y", at[1].get<double>(), false);
        p->value("Z", at[2].get<double>(), false);
        return p;
    };
    // Holds the face by reference, so the lambda must not outlive this call. An absent radius
    // reads as 0.
    const auto number = [&face](const char* key) { return com::fromValue(face.value(key, Value(0.0))); };
    if (word == "cylinder") {
        auto g = newObject("Cylinder");
        g->value("Radius", number("radius"), false);
        g->value("BasePoint", Variant(point(face.value("basePoint", Value()), "Point")), false);
        g->value("AxisVector", Variant(point(face.value("axis", Value::array({0.0, 0.0, 1.0})), "UnitVector")), false);
        return g;
    }
    if (word == "sphere") {
        auto g = newObject("Sphere");
        g->value("CenterPoint", Variant(point(face.value("center", Value()), "Point")), false);
        g->value("Radius", number("radius"), false);
        return g;
    }
    if (word == "torus") {
        // A torus answers the radii of its own interface; it has no Radius.
        auto g = newObject("Torus");
        g->value("AxisVector", Variant(point(face.value("axis", Value::array({0.0, 0.0, 1.0})), "UnitVector")), false);
        g->value("CenterPoint", Variant(point(face.value("center", Value()), "Point")), false);
        g->value("MajorRadius", number("majorRadius"), false);
        g->value("MinorRadius", number("minorRadius"), false);
        return g;
    }
    if (word == "plane") {
        auto g = newObject("Plane");
        // The root point comes from "center" and the normal from "axis", keys that placedFace
        // moves too, so the plane of a placed face follows its occurrence.
        g->value("RootPoint", Variant(point(face.value("center", Value()), "Point")), false);
        g->value("Normal", Variant(point(face.value("axis", Value::array({0.0, 0.0, 1.0})), "UnitVector")), false);
        return g;
    }
    // The remaining words get an object with no values set here: "cone" a Cone, the others, an
    // empty word included, a BSplineSurface.
    return newObject(word == "cone" ? "Cone" : "BSplineSurface");
}

// "bodies": [{"name", "solid" (default true), "displayTolerances": [cm, ...] (the tolerances
// Inventor holds display facets at while the document is shown), "faces": [{"key", "surface"
// (a word: "plane", "cylinder", "sphere", "torus", ...) or "surfaceType" (a number), "radius",
// "majorRadius", "minorRadius", "basePoint", "axis", "center" (cm), "vertices", "normals",
// "indices" (the facets computed, cm and 1-based vertex numbers), "display" (the display
// facets, in the same form; the computed ones when absent)}]}].
std::shared_ptr<SimObject> Inventor::bodies(const std::shared_ptr<Document>& doc) {
    // The data is read when the list asks for it, not now, so bodies changed in the meantime are
    // seen.
    return bodies(doc, [doc] { return doc->data.value("bodies", Value::array()); });
}

std::shared_ptr<SimObject> Inventor::bodies(const std::shared_ptr<Document>& doc, std::function<Value()> source) {
    // The source is what differs between a part's own bodies and those of a placed occurrence. In
    // both cases doc is the document that shown() is asked about, so it decides on display facets.
    auto list = newObject("SurfaceBodies");
    list->collection([this, doc, source] {
        std::vector<Variant> out;
        const Value all = source();
        for (std::size_t b = 0; b < all.size(); ++b) {
            const Value body = all[b];
            auto obj = newObject("SurfaceBody");
            // An unnamed body is named by its 1-based place, with named bodies counted: the second
            // of two becomes "Solid2".
            obj->value("Name", body.value("name", std::string("Solid") + std::to_string(b + 1)), false);
            obj->value("IsSolid", body.value("solid", true), false);
            auto faces = newObject("Faces");
            // The body is captured by value because the list it comes from is local to the
            // enclosing lambda and gone by the time the faces are read.
            faces->collection([this, doc, body] {
                std::vector<Variant> fs;
                const Value faceList = body.value("faces", Value::array());
                for (std::size_t f = 0; f < faceList.size(); ++f) fs.emplace_back(bodyFace(doc, body, faceList[f], static_cast<int>(f + 1)));
                return fs;
            });
            obj->value("Faces", Variant(faces), false);
            obj->method("GetExistingFacetTolerances", [this, doc, body](const Args& args) {
                std::vector<Variant> held;
                // A document that is not shown answers a count of 0 and an empty array rather than
                // an error.
                if (shown(doc)) {
                    for (const auto& t : body.value("displayTolerances", Value::array())) held.emplace_back(t.get<double>());
                }
                // The size has to be read before the next line moves the vector away.
                args.setOut(0, static_cast<int>(held.size()));
                args.setOut(1, Variant::array(std::move(held), com::VT_R8));
                return Variant();
            }, 2, 2);
            obj->describe("GetExistingFacetTolerances", {ParamDesc{com::VarType(com::VT_BYREF | com::VT_I4), false, true, false},
                                                         ParamDesc{com::VarType(com::VT_BYREF | com::VT_ARRAY | com::VT_R8), false, true, false}},
                          com::VT_EMPTY);
            out.emplace_back(obj);
        }
        return out;
    });
    return list;
}

// ---- occurrences: their placement and their bodies as the assemblies made them --------------

std::vector<double> Inventor::placementOf(const std::shared_ptr<Document>& top, const Chain& chain) {
    Placement m = identityPlacement();
    // Multiplies the placements of the growing prefixes, outermost first: for {A, B} it resolves
    // {A}, then {A, B}, and the result is identity times A times B. The order matters because
    // rotations and shifts do not commute.
    for (std::size_t n = 1; n <= chain.size(); ++n) {
        const Value& a = resolveChain(top, Chain(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(n))).attributes;
        const Value rotation = a.value("rotation", Value::object());
        // An occurrence without a rotation passes an empty axis and 0 degrees, and one without an
        // offset passes three zeros, so rotationPlacement has to accept an empty axis.
        m = multiplyPlacements(m, rotationPlacement(numbersOf(rotation.value("axis", Value::array())), rotation.value("degrees", 0.0),
                                                    numbersOf(a.value("offset", Value::array({0, 0, 0})))));
    }
    return m;
}

namespace invsim_bodies {

// A face of a fixture placed by `m`: its points and directions, its display facets too.
Value placedFace(Value face, const Placement& m) {
    // The flag is true for positions and false for directions, which turn with the occurrence but
    // must not be shifted by its offset. Keys that are absent or not arrays are left as they are.
    const auto move = [&m](Value& holder, const char* key, bool point) {
        if (holder.contains(key) && holder[key].is_array()) holder[key] = applyPlacement(numbersOf(holder[key]), m, point);
    };
    move(face, "vertices", true);
    move(face, "normals", false);
    move(face, "basePoint", true);
    move(face, "center", true);
    move(face, "axis", false);
    // Display facets carry their own vertices and normals and need the same move, or they would
    // stay at the part's origin. Indices and radii do not depend on position and are left alone.
    if (face.contains("display") && face["display"].is_object()) {
        move(face["display"], "vertices", true);
        move(face["display"], "normals", false);
    }
    return face;
}

}  // namespace invsim_bodies

std::shared_ptr<SimObject> Inventor::occurrenceBodies(const std::shared_ptr<Document>& top, const Chain& chain) {
    // Resolved right away, so a missing file fails on this call and not later while the bodies are
    // being read.
    const auto part = placed(resolveChain(top, chain));
    if (!part) throw failure("File not found: " + resolveChain(top, chain).document);
    return bodies(part, [this, top, chain, part] {
        // A copy of the part's data, so faces added and moved below do not reach the document. An
        // occurrence that places something other than a part starts with no bodies.
        Value all = part->kind == "part" ? part->data.value("bodies", Value::array()) : Value::array();
        // What the unsuppressed assembly features of each assembly from the top down make on
        // the occurrence, in the part's own coordinates, on its first body.
        for (std::size_t level = 0; level < chain.size(); ++level) {
            // For the chain {Sub, Bolt}, level 0 takes the top assembly and compares participants
            // with {Sub, Bolt}; level 1 takes Sub's document and compares them with {Bolt}, since
            // a feature names its participants from its own assembly downwards.
            const auto owner = levelDocument(top, Chain(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(level)));
            if (!owner) continue;
            const Chain below(chain.begin() + static_cast<std::ptrdiff_t>(level), chain.end());
            for (const auto& feature : owner->data.value("assemblyFeatures", Value::array())) {
                if (feature.value("suppressed", false)) continue;
                const Value participants = feature.value("participants", Value::array());
                // The whole remaining chain has to match: a feature that names just Sub does not
                // reach the Bolt inside it.
                if (std::none_of(participants.begin(), participants.end(),
                                 [&below](const Value& p) { return chainOf(p.get<std::string>()) == below; }))
                    continue;
                // Feature faces need a body to hang on, so an occurrence without bodies gets one
                // here, once; later features add to it.
                if (all.empty()) all.push_back({{"name", "Solid1"}, {"faces", Value::array()}});
                for (const auto& face : feature.value("faces", Value::array())) all[0]["faces"].push_back(face);
            }
        }
        // Placing comes last because part faces and feature faces are both in part coordinates;
        // done earlier, the added faces would miss the move.
        const Placement m = placementOf(top, chain);
        for (auto& body : all) {
            for (auto& face : body["faces"]) face = placedFace(face, m);
        }
        return all;
    });
}

std::shared_ptr<SimObject> Inventor::assemblyFeatures(const std::shared_ptr<Document>& doc) {
    auto list = newObject("Features");
    list->collection([this, doc] {
        std::vector<Variant> out;
        for (const auto& feature : doc->data.value("assemblyFeatures", Value::array())) {
            auto f = newObject("ExtrudeFeature");
            f->value("Name", feature.value("name", std::string()), false);
            f->value("Suppressed", feature.value("suppressed", false), false);
            const Value participants = feature.value("participants", Value::array());
            // Participants are resolved when this property is read, so features can be listed
            // without resolving the occurrences they name. The names are captured by value and
            // remain those of the listing.
            f->property("Participants", [this, doc, participants](const Args&) {
                auto occurrences = newObject("ObjectCollection");
                occurrences->collection([this, doc, participants] {
                    std::vector<Variant> found;
                    for (const auto& participant : participants) {
                        const Chain chain = chainOf(participant.get<std::string>());
                        // The result is dropped: the call is here so that a chain whose resolution
                        // throws stops before an occurrence object is asked for.
                        resolveChain(doc, chain);
                        found.emplace_back(occurrence(doc, chain));
                    }
                    return found;
                });
                return Variant(occurrences);
            });
            out.emplace_back(f);
        }
        return out;
    });
    return list;
}

// Every face has the same members in the same order, as one interface gives them: Type and
// TransientKey first, as a feature's faces have them too.
std::shared_ptr<SimObject> Inventor::bodyFace(const std::shared_ptr<Document>& doc, const Value& body, const Value& face, int position) {
    auto fo = newObject("Face");
    fo->value("Type", values::kFaceObject, false);
    // A face without a "key" takes its 1-based position in the body, so its key changes if faces
    // are inserted before it in the fixture.
    fo->value("TransientKey", face.value("key", position), false);
    const std::string word = surfaceWord(face);
    // Looked up at each read through constant(), so overrides installed after the face was built
    // still apply.
    fo->property("SurfaceType", [this, word](const Args&) { return Variant(constant(surfaceConstant(word))); });
    fo->property("Geometry", [this, word, face](const Args&) { return Variant(surfaceGeometry(word, face)); });
    // The tolerance in argument 0 is not consulted: the facets stored on the face are returned
    // whatever value is passed.
    fo->method("CalculateFacets", [face](const Args& args) {
        writeMesh(args, face);
        return Variant();
    }, 6, 6);
    fo->describe("CalculateFacets", facetParameters(), com::VT_EMPTY);
    fo->method("GetExistingFacets", [this, doc, body, face](const Args& args) {
        const double tolerance = args[0].toDouble();
        bool held = false;
        if (shown(doc)) {
            // The request has to equal one of the held tolerances, with 1e-12 allowed for
            // rounding: with [0.1] held, 0.1 is answered and 0.2 is not, as no nearest match is
            // sought.
            for (const auto& t : body.value("displayTolerances", Value::array())) held = held || std::fabs(t.get<double>() - tolerance) < 1e-12;
        }
        // Without a "display" entry the face itself serves as the mesh, since its computed facets
        // use the same keys. When nothing is held, the empty object makes writeMesh answer zero
        // counts and empty arrays.
        writeMesh(args, held ? face.value("display", face) : Value::object());
        return Variant();
    }, 6, 6);
    fo->describe("GetExistingFacets", facetParameters(), com::VT_EMPTY);
    return fo;
}

}  // namespace sim::cad::inventor
