#pragma once
// The simulated Solid Edge's geometry: the models, bodies, faces with their facets and
// surfaces, holes, rounds and chamfers, variables and dimensions, face styles, occurrence
// placements and assembly cutouts that a 3D read asks for, answered as Solid Edge answers
// them (metres and radians; arrays only into by-reference SAFEARRAY holders of the right
// type), and the constant type library ("constant.tlb") the enumeration values come from.
//
// Fixture keys, in a document's "data":
//   "models": [{"body": BODY or null, "holes": [...], "rounds": [...], "chamfers": [...]}]
//     (a part document; a part without "models" has one model without a body); the first
//     model's CopiedParts name the files of "derivedFrom" (ModelingModeType 2)
//   "baseStyle": {"diffuse": [r, g, b]}: the part's base face style
//   "variables": [{...members, below, "dimension": true for a dimension}]: every document
//     kind; DisplayName is the name, UnitsType "units", Formula "" and Value 0.0 where the
//     fixture gives none; Variables.GetDisplayName(variable) answers a variable's DisplayName
//   "queryRefused": true: Variables.Query refuses
//   "assemblyFeatures": {"extrudedCutouts"|"revolvedCutouts"|"holes": [{"name",
//     "scope": [{"path": [occurrence names from the top], "faces": n}]}]}: an assembly that
//     has none gets an empty set on the first question, which leaves it modified
// BODY: {"style": {"diffuse": [r, g, b]} or absent, "faces": [{"id", "type" ("igPlane",
//   "igCylinder", ... a constant name, or a number), "cylinder": {"base", "axis", "radius"}}],
//   "facets": [{"face": id, "points": [9 numbers], "normals": [9 numbers]}] in facet order,
//   "styleIds": [one per facet] (0 each when absent), "facetsRefused": "text"}
// A feature's members answer the fixture keys named after them ("HoleDiameter" from
//   "holeDiameter"); a key that is absent makes its member refuse, null answers nothing, and a
//   constant's name ("igCounterboreHole") its value. A hole: {"name", "displayName",
//   "suppress", "faces": [face ids], "holeData": {"holeType", "holeDiameter",
//   "counterboreDiameter", "counterboreDepth", "countersinkDiameter", "countersinkAngle",
//   "threadDescription", "subType"} (absent: HoleData refuses), "finiteDepth", "depth",
//   "extentType"}; a round: {..., "radius"}; a chamfer: {..., "setbackDistance1", "setback1",
//   "setback", "setbackDistance2", "setback2", "angle", "setbackAngle"}. Variables likewise:
//   "name", "displayName", "value", "unitsType", "formula", "systemName", "constraint".
// An occurrence: "matrix" (16 numbers, column-major, metres, its placement in its parent),
//   "visible" (default true), "patternItem", "bodyOverride": BODY in the part's own
//   coordinates (the occurrence's Body answers it in top-assembly coordinates).
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/cad/model.h"

namespace sim::cad::solidedge::geometry {

// Solid Edge's enumerations as its constant library holds them: name -> members in order.
const std::vector<std::pair<std::string, std::vector<std::pair<std::string, int>>>>& enumerations();
// The object types (the values of objects' Type), one of those enumerations.
const std::vector<std::pair<std::string, int>>& objectTypes();
// The value of a constant of those enumerations; std::out_of_range when there is none.
int constantValue(const std::string& name);

// Writes the constant library into `programFolder` and registers `application`'s own type
// library as a file of that folder, as Solid Edge's setup does (the registry's path ends in
// NUL characters, as it does on some machines).
void installTypeLibrary(const com::DispatchPtr& application, const std::filesystem::path& programFolder);

// What the geometry needs to know of an occurrence object: the occurrence names that reach it
// from the top, the occurrence a chain of names reaches now, and the document an occurrence
// places (null when its file is missing).
struct OccurrenceView {
    std::vector<std::string> chain;
    std::function<const Occurrence&(const std::vector<std::string>&)> resolve;
    std::function<std::shared_ptr<Document>(const Occurrence&)> placed;
};

class Geometry {
public:
    explicit Geometry(std::shared_ptr<com::SimMonitor> monitor);

    // Adds the geometry members to a document object: a part's Models and GetBaseStyle, an
    // assembly's AssemblyFeatures (a document of another kind refuses them), and Variables.
    // Call it where the document object is built, with the document it shows.
    void addDocumentMembers(com::SimObject& object, const std::shared_ptr<Document>& doc);
    // Adds GetMatrix, IsPatternItem, HasBodyOverride and Body to an occurrence object, and
    // Subassembly, SubOccurrenceFileName and Visible where it has none of its own.
    void addOccurrenceMembers(com::SimObject& object, OccurrenceView view);
    // The placement of the occurrence a chain reaches, in the top assembly, as GetMatrix answers
    // it: the matrices of the chain's occurrences multiplied from the top down.
    static std::vector<double> placement(const OccurrenceView& view);

    // How a path a fixture names becomes a full one (the store's resolve): the files of the
    // parts a part is derived from ("derivedFrom"), which its first model's CopiedParts name.
    void setPathResolver(std::function<std::string(const std::string&)> resolve) { resolvePath_ = std::move(resolve); }

    // The chord tolerance (metres) of the last facet call.
    double lastFacetTolerance() const { return lastTolerance_; }

private:
    std::shared_ptr<com::SimObject> object(const std::string& type) const;
    std::shared_ptr<com::SimObject> collection(const std::string& type, std::vector<com::Variant> items) const;
    // `byId`, when given, receives the face objects by their ID.
    std::shared_ptr<com::SimObject> body(const Value& fixture, const std::vector<double>& placement,
                                         std::map<long long, com::Variant>* byId = nullptr);
    std::shared_ptr<com::SimObject> faceGeometry(const Value& face, const std::vector<double>& placement) const;
    std::shared_ptr<com::SimObject> model(const Value& fixture, const Value& derivedFrom);
    std::shared_ptr<com::SimObject> feature(const std::string& type, const Value& fixture,
                                            const std::map<long long, com::Variant>& faces);
    std::shared_ptr<com::SimObject> style(const Value& fixture) const;
    std::shared_ptr<com::SimObject> variables(const std::shared_ptr<Document>& doc);
    std::shared_ptr<com::SimObject> assemblyFeatures(const std::shared_ptr<Document>& doc);
    // The object kept for a document under `key`, made by `make` the first time.
    std::shared_ptr<com::SimObject> kept(const std::shared_ptr<Document>& doc, const std::string& key,
                                         const std::function<std::shared_ptr<com::SimObject>()>& make);

    struct Kept {
        std::weak_ptr<Document> doc;
        std::map<std::string, std::shared_ptr<com::SimObject>> objects;
    };
    std::shared_ptr<com::SimMonitor> monitor_;
    std::map<const Document*, Kept> kept_;
    // The occurrence objects by identity, with their path from the top.
    std::map<const void*, std::string> occurrencePaths_;
    double lastTolerance_ = 0.0;
    std::function<std::string(const std::string&)> resolvePath_ = [](const std::string& path) { return path; };
};

}  // namespace sim::cad::solidedge::geometry
