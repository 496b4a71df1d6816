#pragma once
// The geometry of the simulated SolidWorks, as SolidWorks answers it to a 3D read: bodies with
// their faces (persistent references, surfaces, the display tessellation), the top features with
// hole-wizard, simple-hole, fillet and chamfer definitions and display dimensions, the shaded
// deviation, and the placement, bodies and features of components. `Geometry` adds these members
// to the documents, extensions, features and components the simulated SolidWorks makes.
//
// Document "data" keys read here (a key of "byConfiguration" -> {configuration name: {...}}
// replaces the key of the same name while that configuration is shown):
//   "material": MaterialIdName ("library|name|id"); "materialValues": MaterialPropertyValues;
//   "bodies": [{"faces": [{"key": "top", "reference": [bytes, signed ones as signed] or a text
//     (none: no persistent reference), "surface": {"type": "plane"|"cylinder"|"cone"|"sphere"|
//     "torus"|"other", "params": [...SolidWorks' parameter array, metres]}, "triangles":
//     [...metres], "normals": [...]}]}];
//   each entry of "features" (the tree's top features) besides its "type" and "name":
//     "suppressed", "faces" (face keys of the document's bodies; in an assembly
//     {"component": "pin-1"}, a component of the document the feature is in), "definition"
//     ({member: value}; members not given answer 0, Standard and FastenerSize ""; a chamfer's
//     "distances": [side 0, side 1]), "dimensions" ([{"fullName", "value" (SI units), "type"
//     (0 length, 1 angle, ...), "driven" (2 driving)}], also on "subFeatures").
// Occurrence attributes read here: "transform" (SolidWorks' 13 ArrayData numbers relative to the
// parent: rotation rows, translation in metres, scale), "hidden", "pattern", "bodies" (the
// component's bodies as the assembly made them, in place of its document's).
// Application values: "shadedDeviation" (metres, 6.4e-5 when not given).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/cad/model.h"

namespace sim::cad::solidworks {

// One component of an assembly: its full name from the top ("sub-1/pin-1"), its occurrence, the
// document it places (null when its file is missing) and its place in the top assembly.
struct ComponentEntry {
    std::vector<std::string> chain;
    Occurrence occurrence;
    std::shared_ptr<Document> placed;
    std::vector<double> transform;  // 13 numbers, relative to the top assembly
};

// Whether an occurrence of the top assembly's tree leaves its file unloaded (a lightweight
// component): its entry is placed only by a document open already, and its file is not opened
// for it. None: every file is loaded.
using Unloaded = std::function<bool(const Document& top, const Occurrence&)>;

// Every component of an open assembly, every level, depth first in occurrence order; the
// components of a suppressed subassembly are left out.
std::vector<ComponentEntry> componentsOf(Store& store, const std::shared_ptr<Document>& top, const Unloaded& unloaded = {});
// The component reached from `top` through `chain`; none when a name is not there.
std::optional<ComponentEntry> componentAt(Store& store, const std::shared_ptr<Document>& top,
                                          const std::vector<std::string>& chain, const Unloaded& unloaded = {});

// One key of a document's data as the configuration it shows has it (null when absent).
const Value& shown(const Document& document, const std::string& key);

class Geometry {
public:
    using DocumentOf = std::function<std::shared_ptr<Document>()>;
    // A top feature by its position in the document's "features"; null past the end.
    using FeatureAt = std::function<com::DispatchPtr(std::size_t index)>;
    // The component object reached through `chain` from the document a feature or a component
    // list belongs to.
    using ComponentAt = std::function<com::DispatchPtr(const std::vector<std::string>& chain)>;

    Geometry(std::shared_ptr<com::SimMonitor> monitor, std::function<com::ComError(const std::string&)> failure,
             Store& store, Value application);
    // The application's values from the fixture, once the program starts.
    void setApplication(Value application) { application_ = std::move(application); }
    // The components whose files GetComponents leaves unloaded.
    void setUnloaded(Unloaded unloaded) { unloaded_ = std::move(unloaded); }

    // Model document members, in this order: FirstFeature, MaterialPropertyValues, GetBodies2
    // (solid bodies of a part), MaterialIdName, GetComponents (every level of an assembly).
    void addDocumentMembers(com::SimObject& doc, DocumentOf of, FeatureAt features, ComponentAt components) const;
    // Extension members: GetPersistReference3, GetUserPreferenceDouble.
    void addExtensionMembers(com::SimObject& ext) const;
    // Feature members for the feature at `index` of the features of `owner` (the document the
    // feature is in; its components reached through `components`), `sub` its position among the
    // feature's sub-features (-1: a top feature): GetNextFeature, IsSuppressed, GetFaces,
    // GetDefinition, GetFirstDisplayDimension, GetNextDisplayDimension.
    void addFeatureMembers(com::SimObject& feature, DocumentOf owner, std::size_t index, int sub, FeatureAt features,
                           ComponentAt components) const;
    // Component members: Transform2, IsHidden, IsPatternInstance, GetBodies2, FeatureByName
    // (a top feature of the component's document, reached through the component, so that its
    // faces know their components in the top assembly).
    void addComponentMembers(com::SimObject& comp, std::function<ComponentEntry()> entry,
                             std::function<com::DispatchPtr(std::size_t index)> featureThrough) const;

private:
    std::shared_ptr<com::SimObject> object(std::string typeName) const;
    com::Variant bodies(const Value& list) const;
    com::DispatchPtr face(const Value& face) const;
    com::DispatchPtr cutFace(com::DispatchPtr component) const;
    com::DispatchPtr definition(const std::string& type, const Value& members) const;
    com::DispatchPtr displayDimension(const Value& list, std::size_t index) const;

    std::shared_ptr<com::SimMonitor> monitor_;
    std::function<com::ComError(const std::string&)> failure_;
    Store& store_;
    Value application_;
    Unloaded unloaded_;
};

}  // namespace sim::cad::solidworks
