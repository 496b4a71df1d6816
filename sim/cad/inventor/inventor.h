#pragma once
// The simulated Inventor ("Inventor.Application") on the simulation framework: the members the
// Inventor integration calls, answering through tessarix::com from documents kept as JSON
// files. Files: ".ipt" parts, ".iam" assemblies, ".idw"/".dwg" drawings, ".ipn" presentations.
//
// Fixture keys read beside the framework's document form (sim/cad/document.h):
//   "propertySets": set display names ("Inventor Summary Information", "Inventor Document
//     Summary Information", "Design Tracking Properties", "Inventor User Defined Properties",
//     or any other name for a set of the CAD's own); the four standard sets always exist.
//   "configurations" / "activeConfiguration": the model states (none given: "[Primary]").
//   occurrences: "name", "document", and optionally "bomStructure" (51970 normal, 51971
//     phantom, 51972 reference), "excluded", "enabled" (default true), "suppressed",
//     "virtual" (with "propertySets", "bomStructure", "unitQuantity"), "modelState", "iAssemblyMember",
//     "visible" (default true), "pattern" (an element of a pattern), "attributeSets" (set name ->
//     {attribute name: value}), and the placement in the
//     parent: "rotation" ({"axis": [x, y, z], "degrees": d}, none by default) then "offset"
//     ([x, y, z] cm).
//   "assemblyFeatures" (in an assembly's "data"): its assembly features, each {"name",
//     "suppressed", "participants": [occurrence names in this assembly, "a:1/b:1" for a nested
//     one], "faces": [faces as a body's, in the participant part's own coordinates: what the
//     feature makes on the participant's first body]}. An occurrence's SurfaceBodies answer its
//     part's bodies with the faces of the unsuppressed features of the top assembly and of each
//     assembly on the way down that list it, placed in the top assembly's coordinates.
//   "data": "bomStructure", "unitQuantity" ("12.000 mm"), "subType", "unsaved" (the document
//     has no file name yet), "itemNumbers" (file name -> BOM item number text),
//     "parameters" ({"user": [...], "model": [...], "reference": [...]}, each {"name", "value" in
//     database units, "units", "expression"}), "features" (holes, fillets and chamfers of a
//     part, see partFeatures), "flatPattern" (bool), "dxf" (the text the flat-pattern export
//     writes), "selection" (occurrence names, "a:1/b:1" for a nested one, or {"type": n}),
//     "derivedFrom" (paths of the parts a part derives from; list them in "references" too, so
//     that they load with the part), "bodies" (3D data: solid and surface bodies, faces with
//     their geometry, computed and display facets; see bodies.cpp).
//   "application": "major" (the SoftwareVersion's Major, 28 by default), "notReady" (how many
//     reads of Ready answer false first), "hwnd", "interfaceStyle" ("ribbon", the default, or
//     "classic"), "addIns" (add-ins after the installation's six, each {"classId", "name",
//     "translates": a format for a translator}), "typeLibrary" (false: the application's type
//     library is not registered), "constants" (enumeration values this release gives other
//     numbers, by constant name: its type library, its faces' SurfaceType, its documents'
//     DocumentType and its occurrences' DefinitionDocumentType answer them).
#include "sim/cad/model.h"

#include <set>

namespace sim::cad::inventor {

ProgramInfo program();

// Inventor's values the simulation answers with.
namespace values {
inline constexpr int kPartDocumentObject = 12290;
inline constexpr int kAssemblyDocumentObject = 12291;
inline constexpr int kDrawingDocumentObject = 12292;
inline constexpr int kPresentationDocumentObject = 12293;
inline constexpr int kUnknownDocumentObject = 12289;
inline constexpr int kDocumentObject = 50332160;
inline constexpr int kDocumentDescriptorObject = 50407936;
inline constexpr int kApplicationObject = 50331904;
inline constexpr int kAssemblyComponentDefinitionObject = 100663808;
inline constexpr int kPartComponentDefinitionObject = 83886592;
inline constexpr int kSheetMetalComponentDefinitionObject = 150995200;
inline constexpr int kVirtualComponentDefinitionObject = 100675072;
inline constexpr int kComponentOccurrenceObject = 67113776;
inline constexpr int kComponentOccurrenceProxyObject = 67113888;
inline constexpr int kNormalBOMStructure = 51970;
inline constexpr int kFaceObject = 83886848;
inline constexpr const char* SHEET_METAL_SUBTYPE = "{9C464203-9BAE-11D3-8BAD-0060B0CE6BB4}";
inline constexpr const char* PDF_ADDIN = "{0AC6FD96-2F4D-42CE-8BE0-8AEA580399E4}";
inline constexpr int kButtonDefinition = 42753;
inline constexpr int kComboBoxDefinition = 42754;
inline constexpr int kClassicInterface = 87810;
inline constexpr int kRibbonInterface = 87809;
}  // namespace values

// The four standard property sets: display name and format identifier, in Inventor's order.
struct StandardSet {
    const char* name;
    const char* fmtid;
};
const std::vector<StandardSet>& standardSets();

class Inventor : public Model {
public:
    explicit Inventor(std::filesystem::path root);

    // Test controls: an in-place edit of the occurrence reached through `chain` in the active
    // document (empty: none); the selection of a document (as the fixture's "selection").
    void beginEdit(const std::vector<std::string>& chain);
    void setSelection(const std::string& path, const Value& selection);
    // Whether the translator was asked to print in colour (the last PDF's options).
    const Value& lastPdfOptions() const { return lastPdfOptions_; }
    // What stands on the ribbons: ribbon name -> tabs, each {"displayName", "internalName",
    // "clientId", "panels": [{"label", "internalName", "clientId", "buttons": [definition
    // internal names]}]}, in the order they were added.
    Value ribbonLayout() const;
    // The buttons of the ribbon of the active document's kind (ZeroDoc with no document), a
    // panel a group, each captioned by its button definition and called back by its internal
    // name (the definition's OnExecute).
    std::vector<AddInCommand> addInCommands() override;
    // The document edited in place in the active one, else the active one.
    std::shared_ptr<Document> documentWorkedIn() override { return activeEdit(); }
    // The copies the translator add-ins other than the PDF one wrote: {"format", "file",
    // "document"} each.
    const Value& lastExports() const { return lastExports_; }

protected:
    std::shared_ptr<com::SimObject> makeApplication() override;
    void started(const FixtureStart& start) override;

private:
    using Sets = std::function<std::vector<PropertySet>*()>;

    std::shared_ptr<Document> activeEdit();
    std::shared_ptr<Document> openExplicit(const std::string& path, bool visible);
    void closeAndSweep(const std::shared_ptr<Document>& doc);

    std::shared_ptr<com::SimObject> documents();
    std::shared_ptr<com::SimObject> document(const std::shared_ptr<Document>& doc);
    struct DocumentRef;
    void addDocumentMembers(com::SimObject& obj, bool withDefinition);
    // The document a document object's member is called on, failing as Inventor does once it
    // is closed.
    const std::shared_ptr<Document>& openDocument(const com::Args& args);
    std::shared_ptr<com::SimObject> propertySets(const std::shared_ptr<Document>& doc, const std::string& key, Sets sets);
    std::shared_ptr<com::SimObject> propertySet(const std::shared_ptr<Document>& doc, const std::string& key, const Sets& sets,
                                                const std::string& setName);
    // What a property set, a property and the sets of a document stand for; their members are
    // shared by every object of the kind (made once by makePropertyKinds).
    struct SetPlace;
    // `at`: where the property stands in its set now.
    std::shared_ptr<com::SimObject> property(const std::shared_ptr<const SetPlace>& place, const std::string& name, std::size_t at);
    struct PropertiesRef;
    struct PropertySetRef;
    struct PropertyRef;
    void makePropertyKinds();
    // The set or the property an object stands for, failing as Inventor does once its document
    // is closed or it is gone.
    PropertySet& currentSet(const std::shared_ptr<Document>& doc, const Sets& sets, const std::string& setName, std::size_t& at);
    Property& currentProperty(PropertyRef& ref);
    std::shared_ptr<com::SimObject> componentDefinition(const std::shared_ptr<Document>& doc);
    struct DefinitionRef;
    void addDefinitionMembers(com::SimObject& def, bool part, bool assembly, bool sheetMetal);
    std::shared_ptr<com::SimObject> virtualDefinition(const std::shared_ptr<Document>& top, const Chain& chain);
    std::shared_ptr<com::SimObject> occurrences(const std::shared_ptr<Document>& top, const Chain& chain);
    std::shared_ptr<com::SimObject> occurrence(const std::shared_ptr<Document>& top, const Chain& chain);
    struct OccurrenceRef;
    struct DescriptorRef {
        std::string path;  // the file the occurrence places
        std::string full;  // its name with the member model state
    };
    void addOccurrenceMembers(com::SimObject& obj);
    // The occurrence an occurrence object's member is called on, failing as Inventor does.
    const Occurrence& currentOccurrence(const com::Args& args);
    std::shared_ptr<com::SimObject> bom(const std::shared_ptr<Document>& doc);
    std::shared_ptr<com::SimObject> modelStates(const std::shared_ptr<Document>& doc);
    struct ModelStateRef;
    std::shared_ptr<com::SimObject> parameters(const std::shared_ptr<Document>& doc);
    std::shared_ptr<com::SimObject> unitsOfMeasure();
    std::shared_ptr<com::SimObject> fileDescriptors(const std::shared_ptr<Document>& doc);
    std::shared_ptr<com::SimObject> selectSet(const std::shared_ptr<Document>& doc);
    std::shared_ptr<com::SimObject> views(const std::shared_ptr<Document>& doc);
    std::shared_ptr<com::SimObject> translator();
    std::shared_ptr<com::SimObject> transientObjects();
    std::shared_ptr<com::SimObject> nameValueMap();
    // Bodies, faces, geometry and the type library for a 3D read (bodies.cpp).
    std::shared_ptr<com::SimObject> bodies(const std::shared_ptr<Document>& doc);
    // The bodies `list` answers, each time they are asked, as the bodies of `doc`.
    std::shared_ptr<com::SimObject> bodies(const std::shared_ptr<Document>& doc, std::function<Value()> list);
    // The bodies of the occurrence a chain reaches, as the assemblies made them, in the top's
    // coordinates.
    std::shared_ptr<com::SimObject> occurrenceBodies(const std::shared_ptr<Document>& top, const Chain& chain);
    // The placement of the occurrence a chain reaches, in the top's coordinates (cm).
    std::vector<double> placementOf(const std::shared_ptr<Document>& top, const Chain& chain);
    std::shared_ptr<com::SimObject> assemblyFeatures(const std::shared_ptr<Document>& doc);
    std::shared_ptr<com::SimObject> bodyFace(const std::shared_ptr<Document>& doc, const Value& body, const Value& face, int position);
    std::shared_ptr<com::SimObject> surfaceGeometry(const std::string& word, const Value& face);
    bool shown(const std::shared_ptr<Document>& doc);
    int constant(const std::string& name) const;
    void installTypeLibrary(const Value& settings);
    std::shared_ptr<com::SimObject> partFeatures(const std::shared_ptr<Document>& doc);
    std::shared_ptr<com::SimObject> parameterNamed(const std::shared_ptr<Document>& doc, const std::string& name);

    // The user interface, the command manager and the add-ins (user_interface.cpp).
    std::shared_ptr<com::SimObject> userInterfaceManager();
    std::shared_ptr<com::SimObject> ribbon(const std::string& name);
    std::shared_ptr<com::SimObject> ribbonTab(const std::string& ribbonName, std::size_t index);
    std::shared_ptr<com::SimObject> ribbonPanel(const std::string& tabKey, const std::string& ribbonName, std::size_t tab,
                                                std::size_t index);
    std::shared_ptr<com::SimObject> commandManager();
    std::shared_ptr<com::SimObject> controlDefinition(const std::string& internalName);
    std::shared_ptr<com::SimObject> applicationAddIns();
    std::shared_ptr<com::SimObject> addIn(std::size_t index);
    void loadAddIns(const Value& application);

    std::shared_ptr<Document> placed(const Occurrence& occurrence) override;
    // The chain "a:1/b:1" names (a fixture's way of naming a nested occurrence).
    static Chain chainOf(const std::string& names);
    int bomStructureOf(const std::shared_ptr<Document>& top, const Chain& chain);

    std::shared_ptr<com::SimObject> propertiesKind_, setKind_, propertyKind_, occurrenceKind_, proxyKind_,
        documentKind_, modelDocumentKind_, drawingDocumentKind_, modelStatesKind_, stateKind_, activeStateKind_, descriptorKind_;
    std::map<int, std::shared_ptr<com::SimObject>> definitionKinds_;  // by part, assembly, sheet metal
    std::set<const Document*> explicit_;
    std::weak_ptr<Document> editTop_;
    Chain editChain_;
    std::map<std::string, std::vector<PropertySet>> virtualSets_;
    std::map<const Document*, std::pair<bool, bool>> bomViewState_;  // first level only, structured enabled
    int notReady_ = 0;
    std::map<std::string, int> constantOverrides_;
    Value lastPdfOptions_;
    Value lastExports_ = Value::array();

    struct UiButton {
        std::string definition;
        bool large = false;
        bool text = false;
    };
    struct UiPanel {
        std::string label, internalName, clientId;
        std::vector<UiButton> buttons;
    };
    struct UiTab {
        std::string displayName, internalName, clientId;
        std::vector<UiPanel> panels;
    };
    struct ControlDef {
        std::string displayName, internalName;
        int type = 0;
        std::string description, tooltip;
    };
    std::map<std::string, std::vector<UiTab>> ribbons_;
    std::vector<ControlDef> controlDefinitions_;
    Value addIns_ = Value::array();
    int interfaceStyle_ = values::kRibbonInterface;
};

}  // namespace sim::cad::inventor
