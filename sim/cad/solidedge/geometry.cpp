/*
 * Builds automation objects out of fixture JSON: members are closures that hold copies of their
 * fixture values and answer, or refuse, when a caller reads them. addDocumentMembers and
 * addOccurrenceMembers are the entry points, and they hang the members on objects made elsewhere.
 * Document members build their trees (models, bodies, faces, features, variables) on the first
 * question and keep them per document through kept(), so a repeated question meets the same
 * objects. Occurrence objects are also recorded by identity with their path, which assembly
 * cutouts look up later. Many closures hold `this`, so the Geometry must outlive the objects it
 * has made.
 */
#include "sim/cad/solidedge/geometry.h"

#include "sim/cad/placement.h"

#include <fstream>

namespace fs = std::filesystem;

#include "tessarix/com/typelib.h"
#include "tessarix/com/variant_value.h"

namespace sim::cad::solidedge::geometry {

using com::Args;
using com::ComError;
using com::SimObject;
using com::Variant;

namespace {

constexpr const char* PROGRAM = "Solid Edge";

// Returns the error instead of throwing it; callers write `throw refusal(...)`, which keeps the
// end of the path visible where it happens.
ComError refusal(const std::string& what) { return com::dispatchException(PROGRAM, what); }

// "HoleDiameter" -> "holeDiameter": the fixture key of a member.
std::string keyOf(const std::string& member) {
    std::string key = member;
    // Only the first letter changes, so "SetbackDistance1" becomes "setbackDistance1". The cast to
    // unsigned char is needed because std::tolower is undefined for negative char values.
    if (!key.empty()) key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
    return key;
}

// A fixture value as Solid Edge answers it: a constant's name its value, null nothing.
Variant answer(const Value& value) {
    // A null in the fixture is an answer, an empty Variant; it is the absent key that
    // fixtureProperty turns into a refusal.
    if (value.is_null()) return Variant();
    if (value.is_string()) {
        try {
            // Each string is first tried as a constant's name: "igCounterboreHole" answers the
            // integer 34. A string that names no constant makes constantValue throw, and the empty
            // handler lets it fall through to be answered as plain text.
            return Variant(constantValue(value.get<std::string>()));
        } catch (const std::out_of_range&) {
        }
    }
    return com::fromValue(value);
}

// A property of the object that answers the fixture's value under the member's key; an
// absent key makes it refuse.
void fixtureProperty(SimObject& object, const std::string& member, const Value& fixture) {
    // The closure owns a copy of the fixture, so the object may outlive the JSON it was built
    // from. The key is looked up at the time of reading, so a missing key costs the caller that
    // one member and not the whole object.
    object.property(member, [member, fixture](const Args&) {
        const std::string key = keyOf(member);
        // This test must come before the lookup below: operator[] on a const JSON object requires
        // the key to exist.
        if (!fixture.is_object() || !fixture.contains(key)) throw refusal(member + " is not available");
        return answer(fixture[key]);
    });
}

// Demands that argument i is by reference and of exactly the given type; a plain value, another
// element type or a missing argument is a type mismatch that carries the argument's index. Methods
// call it before their first setOut, so a wrong holder fails with no output written.
void requireHolder(const Args& args, std::size_t i, com::VarType vt) {
    if (i >= args.size() || args.raw(i).vt() != (com::VT_BYREF | vt)) throw ComError(com::DISP_E_TYPEMISMATCH, std::nullopt, static_cast<unsigned>(i));
}

Variant doubles(const std::vector<double>& values) {
    std::vector<Variant> items;
    for (double v : values) items.emplace_back(v);
    // The element type is stated and not taken from the items, because an empty list has no item
    // to take it from.
    return Variant::array(std::move(items), com::VT_R8);
}

Variant integers(const std::vector<long long>& values) {
    std::vector<Variant> items;
    for (long long v : values) items.emplace_back(v);
    // The items are long long, but the array is declared VT_I4, the element type GetFacetData
    // requires of its integer holders.
    return Variant::array(std::move(items), com::VT_I4);
}

// Anything but an array, null included, gives an empty list; an element that is not a number makes
// get<double> throw.
std::vector<double> numbersOf(const Value& list) {
    std::vector<double> out;
    if (list.is_array()) {
        for (const auto& v : list) out.push_back(v.get<double>());
    }
    return out;
}

}  // namespace

// Serves both the lookup by name and the written constant library. Values repeat between
// enumerations (35 is igBSplineSurface and also igCountersinkHole), so a value alone does not
// identify a constant. The table is built on the first call, which is also when objectTypes() is
// asked for its part.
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
        {"ObjectType", objectTypes()},
    };
    return table;
}

// Searches the enumerations in table order, and the first member with that name wins;
// "igQueryFace" gives 6. answer() relies on the std::out_of_range to tell ordinary text from a
// constant's name, so the exception type must stay.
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
    // ordered_json keeps the members in the table's order; the default JSON object type would sort
    // them by name.
    nlohmann::ordered_json library = nlohmann::ordered_json::object();
    library["enumerations"] = nlohmann::ordered_json::object();
    for (const auto& [enumName, members] : enumerations()) {
        auto& entry = library["enumerations"][enumName];
        // Set to an object explicitly, so an enumeration without members would be written as {}
        // and not as null.
        entry = nlohmann::ordered_json::object();
        for (const auto& [member, value] : members) entry[member] = value;
    }
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the type library is registered. Binary mode keeps the line ends the same on every
    // platform.
    std::ofstream(programFolder / "constant.tlb", std::ios::binary) << library.dump(1) << "\n";
    com::TypeLibAttr attr;
    attr.guid = *com::Guid::parse("{3E2B3BD4-F0B9-11D1-BDFD-080036B4D502}");
    attr.major = 1;
    // The NULs are appended as a std::string with a count; a literal "\0\0" would count as empty
    // text and add nothing.
    com::registerSimulatedTypeLibrary(application, attr, (programFolder / "framewrk.tlb").generic_string() + std::string(2, '\0'));
}

// ---- geometry -----------------------------------------------------------------------------------

Geometry::Geometry(std::shared_ptr<com::SimMonitor> monitor) : monitor_(std::move(monitor)) {}

// Objects made here share the one monitor given to the constructor, whatever their type.
std::shared_ptr<SimObject> Geometry::object(const std::string& type) const { return std::make_shared<SimObject>(type, monitor_); }

std::shared_ptr<SimObject> Geometry::collection(const std::string& type, std::vector<Variant> items) const {
    auto list = object(type);
    list->collection(std::move(items));
    return list;
}

// Walks the growing prefixes of the chain: for {A, B} it resolves {A} and then {A, B}, and the
// result is matrix(A) times matrix(B). An empty chain gives the identity.
std::vector<double> Geometry::placement(const OccurrenceView& view) {
    std::vector<double> m = identityPlacement();
    for (std::size_t level = 1; level <= view.chain.size(); ++level) {
        const Occurrence& o = view.resolve(std::vector<std::string>(view.chain.begin(), view.chain.begin() + static_cast<std::ptrdiff_t>(level)));
        const auto it = o.attributes.find("matrix");
        // An occurrence without a matrix of 16 entries counts as placed at its parent's origin:
        // the product so far is carried on unchanged.
        if (it == o.attributes.end() || !it->is_array() || it->size() != 16) continue;
        // The parent's product stands on the left; matrix products do not commute, so swapping the
        // arguments would misplace nested occurrences.
        m = multiplyPlacements(m, numbersOf(*it));
    }
    return m;
}

std::shared_ptr<SimObject> Geometry::kept(const std::shared_ptr<Document>& doc, const std::string& key,
                                          const std::function<std::shared_ptr<SimObject>()>& make) {
    auto& entry = kept_[doc.get()];
    // The map is keyed by address, and a new document may be given the address of one that is
    // gone. The weak pointer then no longer locks to `doc`, and the old objects are dropped. A
    // fresh entry takes the same path, as its weak pointer is empty. Being weak, the entry does
    // not keep a document alive.
    if (entry.doc.lock() != doc) entry = Kept{doc, {}};
    auto& slot = entry.objects[key];
    // If `make` throws, the slot stays null and the next question tries again.
    if (!slot) slot = make();
    return slot;
}

std::shared_ptr<SimObject> Geometry::style(const Value& fixture) const {
    auto style = object("FaceStyle");
    // value() throws on JSON that is not an object, hence the test first. A missing colour still
    // gives a style object, whose three members then refuse.
    const Value diffuse = fixture.is_object() ? fixture.value("diffuse", Value()) : Value();
    const char* names[3] = {"DiffuseRed", "DiffuseGreen", "DiffuseBlue"};
    for (std::size_t i = 0; i < 3; ++i) {
        style->property(names[i], [diffuse, i, name = std::string(names[i])](const Args&) {
            // Checked per component: with "diffuse" of two numbers, red and green answer and blue
            // refuses.
            if (!diffuse.is_array() || diffuse.size() <= i) throw refusal(name + " is not available");
            return answer(diffuse[i]);
        });
    }
    return style;
}

// Makes the surface object of one face, with `m` the placement that cylinder data is answered in.
// The type's name without its first two letters becomes the object's type, "igCone" giving "Cone";
// a type given as a number gives "Surface".
std::shared_ptr<SimObject> Geometry::faceGeometry(const Value& face, const std::vector<double>& m) const {
    const Value type = face.value("type", Value("igPlane"));
    const Variant typeValue = answer(type);
    const bool cylinder = type == "igCylinder";
    // Each kind of surface is an interface of its own: Type sits at another place in each.
    auto geometry = object(cylinder ? "Cylinder" : type.is_string() ? type.get<std::string>().substr(2) : "Surface");
    // Added ahead of Type on purpose: Type is the second member here and the first on a cylinder.
    if (!cylinder) geometry->value("Area", 0.0, false);
    geometry->property("Type", [typeValue](const Args&) { return typeValue; });
    if (!cylinder) return geometry;
    const Value data = face.value("cylinder", Value());
    geometry->method("GetCylinderData", [data, m](const Args& args) {
        requireHolder(args, 0, com::VT_ARRAY | com::VT_R8);
        requireHolder(args, 1, com::VT_ARRAY | com::VT_R8);
        requireHolder(args, 2, com::VT_R8);
        if (!data.is_object()) throw refusal("GetCylinderData failed");
        // The last argument is true for a point and false for a direction, here and for the
        // facets' points and normals. The base is a point, the axis a direction.
        args.setOut(0, doubles(applyPlacement(numbersOf(data["base"]), m, true)));
        args.setOut(1, doubles(applyPlacement(numbersOf(data["axis"]), m, false)));
        // The radius goes out as the fixture gives it; the placement is not applied to it.
        args.setOut(2, data["radius"].get<double>());
        return Variant();
    }, 3, 3);
    return geometry;
}

// Faces and their surfaces are built now, with `m` applied to cylinder data when it is asked for;
// the facet arrays are worked out anew on each GetFacetData call. The result is in the coordinates
// `m` leads to: identity for a model's own body, the occurrence's placement for an override.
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
        // emplace keeps the first face of a repeated ID. Sharing these Variants lets a feature
        // answer the very face objects the body lists.
        if (byId) byId->emplace(id, faces.back());
    }
    auto list = collection("Faces", faces);
    // The argument is not read: the full list of faces answers whatever kind is asked for.
    body->method("Faces", [list](const Args&) { return Variant(list); }, 1, 1);
    body->method("GetFacetData", [this, fixture, m](const Args& args) {
        // Argument 0 is the tolerance and 1 the facet count; 2 to 4 take points, normals and
        // texture coordinates, 5 the style IDs and 6 the face IDs. Argument 7 is not read.
        requireHolder(args, 1, com::VT_I4);
        for (std::size_t i = 2; i <= 4; ++i) requireHolder(args, i, com::VT_ARRAY | com::VT_R8);
        for (std::size_t i = 5; i <= 6; ++i) requireHolder(args, i, com::VT_ARRAY | com::VT_I4);
        // Noted after the holders are checked but before a refusal, so lastFacetTolerance() also
        // reports a call that the fixture refuses.
        lastTolerance_ = args[0].toDouble();
        if (fixture.contains("facetsRefused")) throw refusal(fixture["facetsRefused"].get<std::string>());
        std::vector<double> points, normals, texture;
        std::vector<long long> owners, styles;
        const Value facets = fixture.value("facets", Value::array());
        const Value styleIds = fixture.value("styleIds", Value::array());
        // Entries are appended in facet order, which is what ties the arrays together. Two facets
        // of nine coordinates give 18 point numbers, 12 texture numbers (two per corner, all
        // zero), two styles and two face IDs.
        for (std::size_t f = 0; f < facets.size(); ++f) {
            const auto p = applyPlacement(numbersOf(facets[f]["points"]), m, true);
            points.insert(points.end(), p.begin(), p.end());
            if (facets[f].contains("normals")) {
                const auto n = applyPlacement(numbersOf(facets[f]["normals"]), m, false);
                normals.insert(normals.end(), n.begin(), n.end());
            }
            texture.insert(texture.end(), 6, 0.0);
            owners.push_back(facets[f]["face"].get<long long>());
            // A "styleIds" list shorter than the facets is filled up with 0.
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
    // An absent "style" answers Nothing, while a "style" that is null still makes a style object,
    // one whose colours refuse.
    const bool hasStyle = fixture.contains("style");
    const auto own = hasStyle ? style(fixture["style"]) : nullptr;
    body->property("Style", [own](const Args&) { return own ? Variant(own) : Variant::nothing(); });
    return body;
}

// Builds a hole, a round or, for any other type, a chamfer. `faces` holds the body's faces by ID,
// so it must be filled before this is called.
std::shared_ptr<SimObject> Geometry::feature(const std::string& type, const Value& fixture, const std::map<long long, Variant>& faces) {
    auto feature = object(type);
    for (const char* member : {"Name", "DisplayName", "Suppress"}) fixtureProperty(*feature, member, fixture);
    std::vector<Variant> own;
    for (const auto& id : fixture.value("faces", Value::array())) {
        // With body faces 1 and 2, a feature listing [2, 9] gets the body's own object for 2 and a
        // new face for 9 that has an ID but no Geometry.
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
        // A "holeData" that is absent, null or not an object leaves `data` null, and all three
        // cases refuse.
        feature->property("HoleData", [data](const Args&) {
            if (!data) throw refusal("HoleData is not available");
            return Variant(data);
        });
        for (const char* member : {"FiniteDepth", "Depth", "ExtentType"}) fixtureProperty(*feature, member, fixture);
    } else if (type == "Round") {
        fixtureProperty(*feature, "Radius", fixture);
    } else {
        // All seven names are installed whichever the fixture gives, and those without a key
        // refuse when read. A fixture thus decides by its keys which of the names work.
        for (const char* member : {"SetbackDistance1", "Setback1", "Setback", "SetbackDistance2", "Setback2", "Angle", "SetbackAngle"})
            fixtureProperty(*feature, member, fixture);
    }
    return feature;
}

std::shared_ptr<SimObject> Geometry::model(const Value& fixture, const Value& derivedFrom) {
    auto model = object("Model");
    std::vector<Variant> copied;
    for (const auto& base : derivedFrom) {
        auto part = object("CopiedPart");
        // A path, or {"file", "modelingMode"} for a copy of another modelling mode than 2.
        part->value("FileName", resolvePath_(base.is_string() ? base.get<std::string>() : base.value("file", std::string())), false);
        part->value("ModelingModeType", base.is_string() ? 2 : base.value("modelingMode", 2), false);
        copied.emplace_back(part);
    }
    auto copies = collection("CopiedParts", copied);
    model->property("CopiedParts", [copies](const Args&) { return Variant(copies); });
    std::shared_ptr<SimObject> own;
    // body() fills this map and the feature loop below reads it, so the body has to be built
    // first. Without a body it stays empty, and features get faces with nothing but an ID.
    std::map<long long, Variant> faces;
    if (fixture.contains("body") && fixture["body"].is_object()) {
        own = body(fixture["body"], identityPlacement(), &faces);
    }
    // Three cases: no "body" key refuses, a null or other non-object answers Nothing, and an
    // object answers the body.
    const bool hasBody = fixture.contains("body");
    model->property("Body", [own, hasBody](const Args&) {
        if (!hasBody) throw refusal("Body is not available");
        return own ? Variant(own) : Variant::nothing();
    });
    for (const auto& [member, type] : std::vector<std::pair<std::string, std::string>>{{"Holes", "Hole"}, {"Rounds", "Round"}, {"Chamfers", "Chamfer"}}) {
        std::vector<Variant> items;
        // The fixture key comes from the member's name, "Holes" reading "holes".
        for (const auto& f : fixture.value(keyOf(member), Value::array())) items.emplace_back(feature(type, f, faces));
        auto list = collection(member, items);
        model->property(member, [list](const Args&) { return Variant(list); });
    }
    return model;
}

namespace {

// Whether a name matches a Query pattern: "*" any run of characters, "?" one; letter case
// does not count.
bool matches(const std::string& pattern, const std::string& name) {
    // `star` is the place of the last "*" in the pattern and `mark` the place in the name up to
    // which it has swallowed characters. Going back to the last star alone is enough, as an
    // earlier one could gain nothing by taking more.
    std::size_t p = 0, n = 0, star = std::string::npos, mark = 0;
    const auto same = [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); };
    while (n < name.size()) {
        // "*" is kept out of the letter comparison, so a "*" within the name cannot use up the
        // pattern's wildcard as an ordinary character.
        if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && same(pattern[p], name[n])))) {
            ++p, ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++, mark = n;
        } else if (star != std::string::npos) {
            // Lets the star take one more character and retries behind it. For "*ab" on "aab", "b"
            // fails against the second "a"; mark becomes 1, and "ab" then matches from there.
            p = star + 1, n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The name is used up, so only stars may have been left over. An empty pattern matches just an
    // empty name.
    return p == pattern.size();
}

}  // namespace

std::shared_ptr<SimObject> Geometry::variables(const std::shared_ptr<Document>& doc) {
    // Keeps the names beside each object, so Query and GetDisplayName need not read them back
    // through its members.
    struct Entry {
        std::string name;
        std::string displayName;
        Variant object;
    };
    std::vector<Entry> all;
    for (const auto& given : doc->data.value("variables", Value::array())) {
        const bool dimension = given.value("dimension", false);
        // Defaults go into a copy, leaving the document's data as it was. They have to be real
        // keys, since fixtureProperty refuses whatever is absent: SystemName and Constraint get no
        // default, and UnitsType gets none when "units" is absent too.
        Value v = given;
        if (!v.contains("displayName")) v["displayName"] = v.value("name", Value(""));
        if (!v.contains("unitsType") && v.contains("units")) v["unitsType"] = v["units"];
        if (!v.contains("formula")) v["formula"] = "";
        if (!v.contains("value")) v["value"] = 0.0;
        auto object = this->object(dimension ? "Dimension" : "Variable");
        // The two interfaces hold their members in another order: one name, two dispatch ids.
        const std::vector<const char*> members =
            dimension ? std::vector<const char*>{"Constraint", "Value", "UnitsType", "Name", "DisplayName", "SystemName", "Formula"}
                      : std::vector<const char*>{"Name", "DisplayName", "Value", "UnitsType", "Formula", "SystemName", "Constraint"};
        object->value("Type", Variant(dimension ? 448790630 : 1984425411), false);
        for (const char* member : members) fixtureProperty(*object, member, v);
        const Value display = v["displayName"];
        all.push_back({v.value("name", std::string()), display.is_string() ? display.get<std::string>() : std::string(), Variant(object)});
    }
    std::vector<Variant> every;
    for (const auto& e : all) every.push_back(e.object);
    auto list = collection("Variables", every);
    const bool refused = doc->data.value("queryRefused", false);
    // Reads the first argument only and compares it with the name, not the display name. No match
    // is an empty list and not an error. The list is new on each call, but its items are the same
    // objects the collection holds, which GetDisplayName depends on.
    list->method("Query", [this, all, refused](const Args& args) {
        if (refused) throw refusal("Query failed");
        const std::string pattern = args[0].toString();
        std::vector<Variant> found;
        for (const auto& e : all) {
            if (matches(pattern, e.name)) found.push_back(e.object);
        }
        return Variant(collection("VariableList", found));
    }, 1, 4);
    list->method("GetDisplayName", [all](const Args& args) {
        const auto asked = args[0].toDispatch();
        for (const auto& e : all) {
            // Found by identity, so an object that merely has the same name is an invalid
            // argument.
            if (com::sameObject(e.object.toDispatch(), asked)) return Variant(e.displayName);
        }
        throw ComError(com::E_INVALIDARG, std::nullopt, 0u);
    }, 1, 1);
    return list;
}

std::shared_ptr<SimObject> Geometry::assemblyFeatures(const std::shared_ptr<Document>& doc) {
    auto features = object("AssemblyFeatures");
    const Value fixture = doc->data.value("assemblyFeatures", Value::object());
    // Each row is the member's name, its fixture key and the type of the cutouts in it.
    const std::vector<std::tuple<std::string, std::string, std::string>> kinds = {
        {"AssemblyFeaturesExtrudedCutouts", "extrudedCutouts", "AssemblyExtrudedCutout"},
        {"AssemblyFeaturesRevolvedCutouts", "revolvedCutouts", "AssemblyRevolvedCutout"},
        {"AssemblyFeaturesHoles", "holes", "AssemblyHole"}};
    for (const auto& [member, key, type] : kinds) {
        std::vector<Variant> items;
        for (const auto& f : fixture.value(key, Value::array())) {
            auto cutout = object(type);
            fixtureProperty(*cutout, "Name", f);
            std::map<std::string, long long> scope;  // occurrence path -> faces the cutout made there
            for (const auto& entry : f.value("scope", Value::array())) {
                std::string path;
                // Joins names with "/", so ["A", "B"] becomes "A/B". addOccurrenceMembers builds
                // its paths in the same way, and the two must stay alike or no scope is found.
                for (const auto& name : entry["path"]) path += (path.empty() ? "" : "/") + name.get<std::string>();
                scope[path] = entry.value("faces", 0LL);
            }
            cutout->method("FacesForScopePart", [this, scope](const Args& args) {
                const auto occurrence = args[0].toDispatch();
                // The occurrence must have gone through addOccurrenceMembers, which records its
                // path. Null or an unrecorded object is an invalid argument; a known occurrence
                // outside the scope answers an empty collection.
                const auto it = occurrence ? occurrencePaths_.find(occurrence->identity()) : occurrencePaths_.end();
                if (it == occurrencePaths_.end()) throw ComError(com::E_INVALIDARG, std::nullopt, 0u);
                const auto found = scope.find(it->second);
                const long long count = found == scope.end() ? 0 : found->second;
                std::vector<Variant> faces;
                // The faces are blank objects, new on each call: only their number comes from the
                // fixture.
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

// Installs members that build nothing until they are asked; each closure shares ownership of the
// document.
void Geometry::addDocumentMembers(SimObject& object, const std::shared_ptr<Document>& doc) {
    const bool part = doc->kind == "part" || doc->kind == "sheetmetal" || doc->kind == "weldment";
    const bool assembly = doc->kind == "assembly" || doc->kind == "weldmentassembly";
    // Every document interface has these members in one place; a document of another kind
    // refuses the ones that are not its own.
    object.property("Models", [=, this](const Args&) {
        if (!part) throw ComError(com::DISP_E_MEMBERNOTFOUND);
        return Variant(kept(doc, "models", [&] {
            std::vector<Variant> models;
            const Value fixtures = doc->data.value("models", Value::array({Value::object()}));
            const Value derived = doc->data.value("derivedFrom", Value::array());
            // `models` is empty only while the first one is being made, so only that model
            // receives the copied parts.
            for (const auto& m : fixtures) models.emplace_back(model(m, models.empty() ? derived : Value::array()));
            return collection("Models", models);
        }));
    });
    object.property("Variables", [=, this](const Args&) { return Variant(kept(doc, "variables", [&] { return variables(doc); })); });
    object.method("GetBaseStyle", [=, this](const Args& args) {
        if (!part) throw ComError(com::DISP_E_MEMBERNOTFOUND);
        // Of the styles only sePartBaseStyle (4) is accepted; seConstructionBaseStyle (5) is an
        // invalid argument.
        if (args[0].toInt() != constantValue("sePartBaseStyle")) throw ComError(com::E_INVALIDARG, std::nullopt, 0u);
        auto base = kept(doc, "baseStyle", [&] { return style(doc->data.value("baseStyle", Value())); });
        args.setOut(1, Variant(base));
        return Variant();
    }, 2, 2);
    object.property("AssemblyFeatures", [=, this](const Args&) {
        if (!assembly) throw ComError(com::DISP_E_MEMBERNOTFOUND);
        // The key added here is the record that the set exists: later questions find it and do not
        // mark the document as modified again.
        if (!doc->data.contains("assemblyFeatures")) {
            // Made on the first question, which changes the document.
            doc->data["assemblyFeatures"] = Value::object();
            doc->dirty = true;
        }
        return Variant(kept(doc, "assemblyFeatures", [&] { return assemblyFeatures(doc); }));
    });
}

// Call this after the object's own members are in place: the hasMember tests let Subassembly,
// SubOccurrenceFileName and Visible that are already there stand.
void Geometry::addOccurrenceMembers(SimObject& object, OccurrenceView view) {
    std::string joined;
    for (const auto& name : view.chain) joined += (joined.empty() ? "" : "/") + name;
    occurrencePaths_[object.identity()] = joined;
    // Resolves the chain anew on every read, so members follow the occurrence as it is now and
    // hold no reference to one that may have been replaced.
    const auto current = [view]() -> const Occurrence& { return view.resolve(view.chain); };
    object.method("GetMatrix", [view](const Args& args) {
        requireHolder(args, 0, com::VT_ARRAY | com::VT_R8);
        args.setOut(0, doubles(placement(view)));
        return Variant();
    }, 1, 1);
    if (!object.hasMember("Subassembly")) {
        object.property("Subassembly", [view, current](const Args&) {
            const Occurrence& o = current();
            const auto doc = view.placed(o);
            // Without a document to ask, the file name decides, and only the exact extension
            // ".asm" counts as an assembly.
            return Variant(doc ? (doc->kind == "assembly" || doc->kind == "weldmentassembly") : fs::path(o.document).extension() == ".asm");
        });
    }
    // A chain of one name is an occurrence directly in the top assembly, which does not get this
    // member.
    if (view.chain.size() > 1 && !object.hasMember("SubOccurrenceFileName")) {
        object.property("SubOccurrenceFileName", [current](const Args&) { return Variant(current().document); });
    }
    if (!object.hasMember("Visible")) {
        object.property("Visible", [current](const Args&) { return Variant(current().attributes.value("visible", true)); });
    }
    object.property("IsPatternItem", [current](const Args&) { return Variant(current().attributes.value("patternItem", false)); });
    object.property("HasBodyOverride", [current](const Args&) { return Variant(current().attributes.contains("bodyOverride")); });
    // A shared slot outside the closure: copies of the closure use the same one, and it can be
    // filled although the closure's own captures are const.
    auto changed = std::make_shared<std::shared_ptr<SimObject>>();
    object.property("Body", [this, view, current, changed](const Args&) {
        const Occurrence& o = current();
        if (!o.attributes.contains("bodyOverride")) return Variant::nothing();
        // Made on the first question with the placement of that moment and answered again
        // afterwards, whereas GetMatrix works the placement out on each call.
        if (!*changed) *changed = body(o.attributes["bodyOverride"], placement(view));
        return Variant(*changed);
    });
}

}  // namespace sim::cad::solidedge::geometry
