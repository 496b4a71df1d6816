#pragma once
// The simulated Solid Edge ("SolidEdge.Application") on the simulation framework: the members
// the Solid Edge integration calls, answering through tessarix::com from documents kept as
// JSON files. Files: ".par" parts, ".psm" sheet-metal parts, ".pwd" weldment parts, ".asm"
// assemblies, ".dft" drafts.
//
// Application: Name, Version, Visible, DisplayAlerts, HWnd, DefaultFilePath, ActiveDocument
//   (fails with the program's error when no document is open), Documents, DoIdle(), Quit().
// Documents: Count, Item(position | full path | file name), _NewEnum, Open(path), Close().
// Environments (Count, Item): Environment with CATID, Name, CommandBars (Item(name): Nothing
//   when absent; Add(name, position, menu bar, temporary)); a command bar's Controls with
//   FindControl(type, id); a control's Id, BeginGroup, LoadFace(path), DescriptionText, FaceId,
//   ToolTipText, Visible, Enabled, Caption. Application.AddMenu(document type, name, -1).
// Document: Name, FullName, Path (its folder; empty for a document never saved), Type (1 part,
//   2 draft, 3 assembly, 4 sheet metal, 6 weldment, 7 weldment assembly, or the fixture's
//   "data.type"), ReadOnly, Dirty, Properties, Occurrences (assemblies), SelectSet, Windows(n),
//   Sheets and ModelLinks (drafts), Variables, Activate(), Save(), SaveAs(path, ...) (a ".pdf"
//   path prints: a PDF is written and the document stays where it is), SaveCopyAs(path),
//   Close([save = false]), SeekWriteAccess(), SeekReadOnlyAccess(). Every call on a closed
//   document fails with RPC_E_DISCONNECTED.
// Properties (the property sets): Count, Item(position | name), _NewEnum, Add(name). Every
//   document has "SummaryInformation", "DocumentSummaryInformation", "ExtendedSummaryInformation",
//   "ProjectInformation", "MechanicalModeling" and "Custom" with their standard members, in that
//   order, whatever its fixture lists. Property set: Name, Count, Item(position | name),
//   _NewEnum, Add(name, value). Property: Name, Value (read and write; a number property
//   refuses a text that is no number), Delete().
// Occurrences / SubOccurrences: Count, Item(position | name), _NewEnum, AddByFilename(path)
//   (top level). Occurrence: Name ("Leg.par:1"), Type (igPart, igSubAssembly), OccurrenceFileName,
//   OccurrenceDocument and PartDocument (fail when the file is missing), FileMissing(),
//   IncludeInBom (read and write), ReferenceOnly, Quantity, Index, Status, Visible,
//   Relations3d, SubOccurrences, Parent (the top level's Occurrences, whose Type is
//   seOccurrences and Parent the document; the holding occurrence further down), Delete().
//   A document's Parent is the application, which has no Type.
// Fixture keys beside the framework's document form: occurrences "includeInBom" (default
//   true), "referenceOnly", "status" (default 1), "relations" (count of 3D relations);
//   "data": "type", "unsaved" (never saved: Path is empty), "derivedFrom" (the bases of a part's
//   copied parts: a path, or {"file", "modelingMode"} for another ModelingModeType than 2),
//   "assemblyCopies" (an assembly's copies: a path, or {"file", "copyType"}), "sheets" ([{"name", "views":
//   [{"name", "model": path}]}], the models listed in "references" too; a view without "model"
//   refuses its ModelLink, as a 2D view does), "selection" (occurrence
//   names, "a.asm:1/b.par:1" for a component picked inside a sub-assembly, answered as a
//   Reference with Type igReference, Object (the occurrence) and Parent (the top-level
//   occurrence it was picked through), or {"type": n}), "range" ({"min": [x, y, z], "max": [x, y, z]}, metres: what
//   GetRangeBox(min, max) answers; zeros without), "variables" (geometry.h),
//   "windowHandle" (0: no view).
//   "application": "version", "hwnd", "rejectDoIdle" (how many DoIdle calls are rejected as
//   busy first).
#include "sim/cad/model.h"
#include "sim/cad/solidedge/geometry.h"

namespace sim::cad::solidedge {

ProgramInfo program();

namespace values {
inline constexpr int igPartDocument = 1;
inline constexpr int igDraftDocument = 2;
inline constexpr int igAssemblyDocument = 3;
inline constexpr int igSheetMetalDocument = 4;
inline constexpr int igUnknownDocument = 5;
inline constexpr int igWeldmentDocument = 6;
inline constexpr int igWeldmentAssemblyDocument = 7;
inline constexpr int igPart = -1879909117;
inline constexpr int igSubAssembly = -1879909116;
inline constexpr int igReference = -768828720;
inline constexpr int seOccurrences = -825730197;
inline constexpr int igDrawingView = -1595048688;
inline constexpr int igVariable = 1984425411;
inline constexpr int igDimension = 448790630;
}  // namespace values

// The standard property sets, in Solid Edge's order, each with its standard members.
struct StandardSet {
    const char* name;
    std::vector<std::pair<const char*, Value>> members;
};
const std::vector<StandardSet>& standardSets(bool model);

class SolidEdge : public Model {
public:
    explicit SolidEdge(std::filesystem::path root);

    // Test control: the selection of a document (as the fixture's "selection").
    void setSelection(const std::string& path, const Value& selection);
    // The bodies, features, variables and placements a 3D read asks for (geometry.h).
    geometry::Geometry& geometry() { return geometry_; }

    // The add-in object Solid Edge hands an add-in host (AddCommandBarButton(environment id,
    // bar name, command id) -> a button with Id, placed on that bar), and what the add-in
    // interface holds: per environment name, per command bar, the controls' captions with "|"
    // before one that begins a group; the menus added per document type.
    com::DispatchPtr addIn();
    std::map<std::string, std::map<std::string, std::vector<std::string>>> commandBars() const;
    // The controls of the command bars of the active document's environment (Assembly, Part,
    // Draft; Application with no document), a bar's group begun where a control begins one,
    // each called back by its command id.
    std::vector<AddInCommand> addInCommands() override;
    const std::vector<std::pair<int, std::string>>& menus() const { return menus_; }

protected:
    std::shared_ptr<com::SimObject> makeApplication() override;
    void started(const FixtureStart& start) override;

private:
    std::shared_ptr<com::SimObject> documents();
    std::shared_ptr<com::SimObject> document(const std::shared_ptr<Document>& doc);
    std::shared_ptr<com::SimObject> propertySets(const std::shared_ptr<Document>& doc);
    std::shared_ptr<com::SimObject> propertySet(const std::shared_ptr<Document>& doc, const std::string& setName);
    std::shared_ptr<com::SimObject> property(const std::shared_ptr<Document>& doc, const std::string& setName,
                                             const std::string& name);
    std::shared_ptr<com::SimObject> occurrences(const std::shared_ptr<Document>& top, const Chain& chain);
    std::shared_ptr<com::SimObject> occurrence(const std::shared_ptr<Document>& top, const Chain& chain);
    std::shared_ptr<com::SimObject> selectSet(const std::shared_ptr<Document>& doc);
    std::shared_ptr<com::SimObject> window(const std::shared_ptr<Document>& doc);
    std::shared_ptr<com::SimObject> sheets(const std::shared_ptr<Document>& doc);
    // The link to a model file: FileName ("" for a model never saved), ModelDocument.
    std::shared_ptr<com::SimObject> modelLink(const std::string& model);
    std::shared_ptr<com::SimObject> modelLinks(const std::shared_ptr<Document>& doc);
    std::shared_ptr<com::SimObject> environments();
    std::shared_ptr<com::SimObject> control(const std::string& env, const std::string& bar, int id);

    struct Control {
        int id = 0;
        std::string caption;
        bool beginGroup = false;
        int commandId = 0;  // what the add-in is called back with
        std::string tooltip, description, face;
    };
    // Environment name -> bar name -> its controls.
    std::map<std::string, std::map<std::string, std::vector<Control>>> bars_;
    std::vector<std::pair<int, std::string>> menus_;
    int nextControlId_ = 40000;

    // The standard sets laid in front of the document's own, members filled in.
    void ensureStandardSets(Document& doc);
    void saveDocument(Document& doc);
    int typeOf(const Document& doc) const;

    geometry::Geometry geometry_{monitor()};
};

}  // namespace sim::cad::solidedge
