#pragma once
// The simulated Solid Edge's geometry: the models, bodies, faces with their facets and
// surfaces, holes, rounds and chamfers, variables and dimensions, face styles, occurrence
// placements and assembly cutouts that a 3D read asks for, answered as Solid Edge answers
// them (metres and radians; arrays only into by-reference SAFEARRAY holders of the right
// type), and the constant type library ("constant.tlb") the enumeration values come from.
//
// Fixture keys, in a document's "data":
//   "models": [{"body": BODY or null, "holes": [...], "rounds": [...], "chamfers": [...]}]
//     (a part document; a part without "models" has one model without a body)
//   "baseStyle": {"diffuse": [r, g, b]}: the part's base face style
//   "variables": [{...members, below, "dimension": true for a dimension}]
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
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/cad/model.h"

namespace sim::cad::solidedge::geometry {

// Solid Edge's enumerations as its constant library holds them: name -> members in order.
const std::vector<std::pair<std::string, std::vector<std::pair<std::string, int>>>>& enumerations();
// The value of a constant of those enumerations; std::out_of_range when there is none.
int constantValue(const std::string& name);

// Writes the constant library into `programFolder` and registers `application`'s own type
// library as a file of that folder, as Solid Edge's setup does (the registry's path ends in
// NUL characters, as it does on some machines).
void installTypeLibrary(const com::DispatchPtr& application, const std::filesystem::path& programFolder);

class Geometry {
public:
    explicit Geometry(std::shared_ptr<com::SimMonitor> monitor);

    // Adds the geometry members to a document object: a part's Models, Variables and
    // GetBaseStyle, an assembly's AssemblyFeatures; a member a document of that kind lacks
    // refuses. Call it where the document object is built, with the document it shows.
    void addDocumentMembers(com::SimObject& object, const std::shared_ptr<Document>& doc);
    // Adds GetMatrix, Visible, IsPatternItem, HasBodyOverride and Body to an occurrence object.
    // `path`: the occurrence names from the top; `parent`: the placement of the occurrence's
    // parent in the top assembly (16 numbers, column-major, metres; empty for the top).
    void addOccurrenceMembers(com::SimObject& object, const Occurrence& occurrence, const std::vector<std::string>& path,
                              const std::vector<double>& parent);
    // The occurrence's placement in the top assembly, as GetMatrix answers it.
    static std::vector<double> placement(const Occurrence& occurrence, const std::vector<double>& parent);

    // The chord tolerance (metres) of the last facet call.
    double lastFacetTolerance() const { return lastTolerance_; }

private:
    std::shared_ptr<com::SimObject> object(const std::string& type) const;
    std::shared_ptr<com::SimObject> collection(const std::string& type, std::vector<com::Variant> items) const;
    // `byId`, when given, receives the face objects by their ID.
    std::shared_ptr<com::SimObject> body(const Value& fixture, const std::vector<double>& placement,
                                         std::map<long long, com::Variant>* byId = nullptr);
    std::shared_ptr<com::SimObject> faceGeometry(const Value& face, const std::vector<double>& placement) const;
    std::shared_ptr<com::SimObject> model(const Value& fixture);
    std::shared_ptr<com::SimObject> feature(const std::string& type, const Value& fixture,
                                            const std::map<long long, com::Variant>& faces);
    std::shared_ptr<com::SimObject> style(const Value& fixture) const;
    std::shared_ptr<com::SimObject> variables(const std::shared_ptr<Document>& doc);
    std::shared_ptr<com::SimObject> assemblyFeatures(const std::shared_ptr<Document>& doc);

    std::shared_ptr<com::SimMonitor> monitor_;
    // What the objects made for a document stay: asked twice, the same object.
    std::map<const Document*, std::map<std::string, std::shared_ptr<com::SimObject>>> kept_;
    // The occurrence objects by identity, with their path from the top.
    std::map<const void*, std::string> occurrencePaths_;
    double lastTolerance_ = 0.0;
};

// A small simulated Solid Edge ("SolidEdge.Application") that shows documents with their
// geometry: open documents, the active one, Open and Close, property sets, occurrences and
// sub-occurrences. Files: ".par" parts, ".psm" sheet metal, ".asm" assemblies.
class GeometryCad : public Model {
public:
    explicit GeometryCad(std::filesystem::path root);
    ~GeometryCad() override;
    Geometry& geometry() { return geometry_; }

protected:
    std::shared_ptr<com::SimObject> makeApplication() override;

private:
    std::shared_ptr<com::SimObject> documents();
    std::shared_ptr<com::SimObject> document(const std::shared_ptr<Document>& doc);
    std::shared_ptr<com::SimObject> occurrences(const std::shared_ptr<Document>& top, const std::shared_ptr<Document>& doc,
                                                const std::vector<std::string>& parents, const std::vector<double>& parent,
                                                bool sub);

    Geometry geometry_;
};

}  // namespace sim::cad::solidedge::geometry
