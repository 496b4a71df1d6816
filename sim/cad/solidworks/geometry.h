#pragma once
// The geometry of the simulated SolidWorks, as SolidWorks answers it to a 3D read: bodies with
// their faces (persistent references, surfaces, the display tessellation), the feature tree with
// hole-wizard, simple-hole, fillet and chamfer definitions, display dimensions and sub-features,
// equations, the shaded deviation, and the placement, bodies and features of components.
//
// `Geometry` adds these members to the objects of whoever builds the documents and components;
// `GeometryStandIn` is a small SolidWorks of its own (application, documents, configurations,
// custom properties, components) that carries nothing but what a 3D read asks.
//
// Document "data" keys read here (a key of "byConfiguration" -> {configuration name: {...}}
// replaces the key of the same name while that configuration is shown):
//   "title": what GetTitle answers (the file name by default);
//   "material": MaterialIdName ("library|name|id"); "materialValues": MaterialPropertyValues;
//   "bodies": [{"faces": [{"key": "top", "reference": [bytes] or a text (none: no persistent
//     reference), "surface": {"type": "plane"|"cylinder"|"cone"|"sphere"|"torus"|"other",
//     "params": [...SolidWorks' parameter array, metres]}, "triangles": [...metres],
//     "normals": [...]}]}];
//   "features": [{"type": "HoleWzd" (GetTypeName2), "name", "suppressed", "faces": [face keys,
//     or {"component": "sub-1/part-1"} for an assembly feature], "definition": {member: value}
//     (members not given answer 0, FastenerSize ""), "dimensions": [{"fullName", "value" (SI),
//     "type" (0 length, 1 angle, ...), "driven" (2 driving)}], "subFeatures": [...]}];
//   "equations": ["\"D1@Sketch1\" = 20"].
// Occurrence attributes read here: "transform" (SolidWorks' 13 ArrayData numbers relative to the
// parent: rotation rows, translation in metres, scale), "hidden", "pattern", "suppressed",
// "noFile" (GetPathName answers ""), "notLoaded" (GetModelDoc2 answers nothing), "bodies" (the
// component's bodies as the assembly made them, in place of its document's).
// Application values: "revision" (RevisionNumber), "shadedDeviation" (metres), "opensHidden"
// (paths OpenDoc opens without showing them).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/cad/model.h"

namespace sim::cad::solidworks {

namespace values {
inline constexpr int swDocNONE = 0;
inline constexpr int swDocPART = 1;
inline constexpr int swDocASSEMBLY = 2;
inline constexpr int swDocDRAWING = 3;
inline constexpr int swSolidBody = 0;
inline constexpr int swShadedDeviation = 32;
}  // namespace values

// One component of an assembly as GetComponents(false) lists it: every level, named from the
// top ("sub-1/part-1"), placed in the top assembly.
struct ComponentEntry {
    std::string name2;
    Occurrence occurrence;
    std::shared_ptr<Document> placed;  // null when its file is missing
    std::vector<double> transform;      // 13 numbers, relative to the top assembly
};

// The whole component list of an open assembly, depth first in occurrence order.
std::vector<ComponentEntry> componentsOf(Store& store, const std::shared_ptr<Document>& top);

// A document's data as the configuration it shows has it.
Value shownData(const Document& document);

class Geometry {
public:
    using DocumentOf = std::function<std::shared_ptr<Document>()>;
    // The component object of the top assembly with that full name; null when none.
    using ComponentNamed = std::function<com::DispatchPtr(const std::string& name2)>;

    Geometry(std::shared_ptr<com::SimMonitor> monitor, std::function<com::ComError(const std::string&)> failure,
             Value application);

    // Members of every model document (part and assembly alike), in this order: FirstFeature,
    // GetEquationMgr, MaterialPropertyValues. `components` names the document's own components.
    void addModelDocMembers(com::SimObject& doc, DocumentOf of, ComponentNamed components) const;
    // Part members: GetBodies2, MaterialIdName.
    void addPartMembers(com::SimObject& doc, DocumentOf of) const;
    // Extension members: GetPersistReference3, GetUserPreferenceDouble.
    void addExtensionMembers(com::SimObject& ext) const;
    // Component members: Transform2, IsHidden, IsPatternInstance, GetBodies2, FeatureByName;
    // `top` names the top assembly's components.
    void addComponentMembers(com::SimObject& comp, const ComponentEntry& entry, ComponentNamed top) const;

private:
    std::shared_ptr<com::SimObject> object(std::string typeName) const;
    Value bodiesOf(const Value& data) const;
    com::Variant bodies(const Value& list) const;
    com::DispatchPtr face(const Value& face) const;
    com::DispatchPtr feature(const Value& list, std::size_t index, const Value& data, const std::string& prefix,
                             ComponentNamed components, bool sub) const;
    com::DispatchPtr definition(const std::string& type, const Value& members) const;
    com::DispatchPtr displayDimension(const Value& list, std::size_t index) const;

    std::shared_ptr<com::SimMonitor> monitor_;
    std::function<com::ComError(const std::string&)> failure_;
    Value application_;
};

// A simulated SolidWorks ("SldWorks.Application") with only what a 3D read asks: the application
// (RevisionNumber, CommandInProgress, ActiveDoc, GetDocuments, OpenDoc, CloseDoc), documents
// (GetType, GetTitle, GetPathName, Visible, ConfigurationManager, Extension, ShowConfiguration2,
// SummaryInfo, and the geometry above; drawings answer their members in an order of their own),
// custom property managers and components. Files: ".sldprt", ".sldasm", ".slddrw".
class GeometryStandIn : public Model {
public:
    explicit GeometryStandIn(std::filesystem::path root);

protected:
    std::shared_ptr<com::SimObject> makeApplication() override;
    void started(const FixtureStart& start) override;

private:
    std::shared_ptr<com::SimObject> document(const std::shared_ptr<Document>& doc);
    std::shared_ptr<com::SimObject> extension(const std::shared_ptr<Document>& doc);
    com::DispatchPtr component(const std::shared_ptr<Document>& top, const ComponentEntry& entry);
    com::DispatchPtr componentNamed(const std::shared_ptr<Document>& top, const std::string& name2);

    std::unique_ptr<Geometry> geometry_;
    Value application_ = Value::object();
};

}  // namespace sim::cad::solidworks
