#pragma once
// The simulated SolidWorks ("SldWorks.Application") on the simulation framework: the members the
// SolidWorks integration calls, answering through tessarix::com from documents kept as JSON
// files. Files: ".SLDPRT" parts, ".SLDASM" assemblies, ".SLDDRW" drawings (extensions compared
// without regard to case).
//
// Fixture keys read beside the framework's document form (sim/cad/document.h):
//   "propertySets": {"Custom": {...}}: the file tab of the custom properties; each
//     configuration's "propertySets": {"Custom": {...}} is its configuration tab. Values are
//     JSON values; SolidWorks answers every value as its text ("2.5", "Yes"), and keeps the
//     type of a property: text, number (whole), double, Yes/No (a boolean), date
//     ({"_isoformat": ...}).
//   "summary": {"Title": ..., "Author": ...}: the document's summary information (every
//     document has Title, Subject, Author, Keywords and Comments, empty when not given).
//   "configurations" / "activeConfiguration": a part or assembly without any has "Default"; a
//     drawing has none.
//   occurrences (components): "name" ("bolt-1"), "document", "configuration" (empty: the
//     document's active one), and optionally "virtual", "suppressed", "lightweight" (its file not
//     loaded and no model document until the assembly's ResolveAllLightWeightComponents,
//     which loads every file below the assembly), "excludeFromBOM",
//     "envelope", "reference" (the ComponentReference text). A component whose file is missing
//     answers IsSuppressed true, as SolidWorks shows it.
//   "data":
//     "features": the FeatureManager tree items before the components, in order; each
//       {"type": "SolidBodyFolder" | "Stock" | "MirrorStock" | "FtrFolder" | any other type name,
//        "name": ...}. A solid-body folder holds "subFeatures": cut-list items {"name",
//       "excluded" (ExcludeFromCutList), "properties": {...}}; a stock feature "references"
//       (paths of the base parts, list them in the document's "references" too so that they
//       exist); a folder "components" (names of the document's components it holds, which then
//       stand in the folder rather than after the features).
//     "externalReferences": [{"path", "dataType" ("BODY", "SKETCH", ...)}] beside the stock
//       features' (which count as "BODY" references).
//     "views": drawing sheets [{"sheet": "Sheet1", "views": [{"name", "model", "configuration"}]}].
//     "selection": what is selected: component names ("sub-1/bolt-1" for a nested one) or
//       {"cutList": name} for a cut-list item of the document's solid-body folder.
//     "sheetMetal": the part has a flat pattern (ExportToDWG2 writes it).
//     "previewBitmap": the file keeps a preview bitmap (GetPreviewBitmapFile writes it).
//     "pngExport": false: SaveAs3 to a ".png" writes nothing (default true).
//     "refusePropertyWrites": the custom property managers refuse every Set and Add.
//     "equations": ["\"D1@Sketch1\" = 20", ...].
//     A folder feature ("FtrFolder") answers its folder object (GetSpecificFeature2) with one
//     component feature per name in its "components" (its Description: the occurrence's
//     "description", else its name); an "FtrFolder" named "...EndTag..." marks a folder's end
//     as SolidWorks' tree does ("folderName": the name its folder object answers). A feature "selectable": false and an
//     occurrence "unselectable": true refuse Select2. "refuseDelete": DeleteSelection2 answers
//     false. The Extension's DeleteSelection2 removes the selected top-level components.
//   "application": "revision" (the RevisionNumber, "31.2.0" by default), "macroError" (the
//     error code RunMacro2 answers for every run; 0: none).
#include "sim/cad/model.h"

#include <functional>
#include <set>

namespace sim::cad::solidworks {

ProgramInfo program();

namespace values {
inline constexpr int swDocNONE = 0;
inline constexpr int swDocPART = 1;
inline constexpr int swDocASSEMBLY = 2;
inline constexpr int swDocDRAWING = 3;
inline constexpr int swCustomInfoUnknown = 0;
inline constexpr int swCustomInfoNumber = 3;
inline constexpr int swCustomInfoDouble = 5;
inline constexpr int swCustomInfoYesOrNo = 11;
inline constexpr int swCustomInfoText = 30;
inline constexpr int swCustomInfoDate = 64;
inline constexpr int swCuttedListItemType = 107;
inline constexpr int swFileNotFoundError = 2;
}  // namespace values

// An item of an add-in's menu (AddMenuItem4), as SolidWorks shows it: in the menu of its
// document type (swDocNONE 0 to swDocDRAWING 3, swDocSDM 4), its text (the part of the item's
// string before "@") under its menu (the part after it), its hint, the picture it shows and the
// method it calls back. The picture is the file the add-in named as Windows finds it (letter case
// ignored); empty when there is no such file, and SolidWorks shows the item without one.
struct MenuItem {
    int documentType = 0;
    std::string menu, text, hint, picture, callback;
};

// One macro run the simulation recorded.
struct MacroRun {
    std::string path;
    std::string module;
    std::string procedure;
    long long options = 0;
    int error = 0;  // what RunMacro2 reported
};

class Geometry;

class SolidWorks : public Model {
public:
    explicit SolidWorks(std::filesystem::path root);
    ~SolidWorks() override;

    // Test controls: an in-context edit of the component reached through `chain` in the active
    // assembly (empty: none); the selection of an open document (as the fixture's "selection");
    // the error code of the next macro runs (0: they succeed).
    void beginEdit(const std::vector<std::string>& chain);
    void setSelection(const std::string& path, const Value& selection);
    void setMacroError(int code) { macroError_ = code; }
    void setRevision(std::string revision) { revision_ = std::move(revision); }
    const std::vector<MacroRun>& macroRuns() const { return macroRuns_; }
    // RunCommand calls ([command, window name]) and GetOpenFileName calls (their six
    // arguments), in order.
    const Value& commands() const { return commands_; }
    // The DocumentVisible setting of a document type now.
    bool documentVisible(int type) const;
    // The documents the user opened (with a window), as opposed to those loaded for others.
    bool openedByUser(const std::string& path);
    // An add-in loaded in SolidWorks, which GetAddInObject answers for its ProgID (letter case
    // ignored) until it is unloaded.
    void loadAddIn(const std::string& progId, com::DispatchPtr object);
    void unloadAddIn(const std::string& progId);
    // The buttons of the add-in toolbar of the active document's template type (part 2,
    // assembly 4, drawing 8; 1 with no document), in the order of their indexes, each with its
    // square of the toolbar's 24-pixel strip, called back by its callback method.
    std::vector<AddInCommand> addInCommands() override;
    // The items of the add-in's menu of a document type, in the order the add-in added them.
    std::vector<MenuItem> menuItems(int documentType) const;

protected:
    std::shared_ptr<com::SimObject> makeApplication() override;
    void started(const FixtureStart& start) override;

private:
    // An add-in toolbar (AddToolbar4) and its buttons (AddToolbarCommand2).
    struct ToolbarButton {
        int index = 0;
        std::string callback, name, hint;
    };
    struct Toolbar {
        std::string title;
        int templateType = 0;
        std::string strip24;
        std::vector<ToolbarButton> buttons;
    };
    std::map<long long, Toolbar> toolbars_;
    // The add-in's menus (AddMenu) by document type, and their items.
    std::map<int, std::string> menus_;
    std::vector<MenuItem> menuItems_;

    // An item of a FeatureManager tree: the tree of the document reached from `top` through
    // `chain` (its components' names), the position in its item list and, inside a folder,
    // the position in the folder.
    struct ItemRef {
        std::shared_ptr<Document> top;
        Chain chain;
        bool root = false;
        int index = -1;
        int inFolder = -1;
    };
    struct TreeEntry {
        bool component = false;
        int feature = -1;       // index in data.features
        std::string name;       // component name
    };

    std::shared_ptr<Document> openFile(const std::string& path, bool visible);
    void closeAndSweep(const std::shared_ptr<Document>& doc);
    std::shared_ptr<Document> findOpen(const std::string& nameOrPath);
    std::shared_ptr<Document> activeDocument();
    std::string activeConfigurationOf(const Document& doc) const;
    // Virtual and suppressed components place no document of their own.
    std::shared_ptr<Document> placed(const Occurrence& occurrence) override;
    std::shared_ptr<Document> ownerOf(const std::shared_ptr<Document>& top, const Chain& chain);
    const Occurrence* occurrenceOf(const std::shared_ptr<Document>& top, const Chain& chain);
    bool lightweight(const std::shared_ptr<Document>& top, const Chain& chain);
    bool unresolved(const Document& top, const Occurrence& o) const;
    void loadTree(const Document& top);
    const std::vector<TreeEntry>& treeOf(const Document& doc);
    std::vector<TreeEntry> folderOf(const Document& doc, int feature) const;

    std::shared_ptr<com::SimObject> document(const std::shared_ptr<Document>& doc);
    // The document a sub-object belongs to, while it is still open; a closed one refuses the
    // call as SolidWorks does.
    std::function<std::shared_ptr<Document>()> liveDocument(std::weak_ptr<Document> weak);
    std::shared_ptr<com::SimObject> extension(const std::shared_ptr<Document>& doc);
    std::shared_ptr<com::SimObject> configuration(const std::shared_ptr<Document>& doc, const std::string& name);
    std::shared_ptr<com::SimObject> configurationManager(const std::shared_ptr<Document>& doc);
    std::shared_ptr<com::SimObject> propertyManager(const std::shared_ptr<Document>& doc, const std::string& key,
                                                    std::function<PropertySet*(bool create)> set);
    std::shared_ptr<com::SimObject> component(const std::shared_ptr<Document>& top, const Chain& chain);
    std::shared_ptr<com::SimObject> rootComponent(const std::shared_ptr<Document>& doc);
    std::shared_ptr<com::SimObject> treeItem(const ItemRef& ref);
    std::shared_ptr<com::SimObject> feature(const std::shared_ptr<Document>& top, const Chain& chain, int index, int sub);
    std::shared_ptr<com::SimObject> componentFeature(const std::shared_ptr<Document>& top, const Chain& chain);
    bool deleteSelection(const std::shared_ptr<Document>& doc);
    void clearSelection(Document& doc);
    void selectComponent(const std::shared_ptr<Document>& top, const Chain& chain, bool append);
    void selectFeature(Document& doc, int index, int sub, bool append);
    std::shared_ptr<com::SimObject> selectionManager(const std::shared_ptr<Document>& doc);
    std::shared_ptr<com::SimObject> view(const std::shared_ptr<Document>& doc, int sheet, int index);
    std::shared_ptr<com::SimObject> equationManager(const std::shared_ptr<Document>& doc);
    com::Variant selected(const std::shared_ptr<Document>& doc, int index);
    std::vector<com::Variant> childComponents(const std::shared_ptr<Document>& top, const Chain& chain);
    void writeImage(const std::string& path) const;
    void writePdf(const std::string& path, const Document& doc) const;
    bool saveDocument(const std::shared_ptr<Document>& doc);
    bool saveDocumentAs(const std::shared_ptr<Document>& doc, const std::string& path, bool copy);
    PropertySet& cutListSet(const std::shared_ptr<Document>& doc, int index, int sub);
    void syncCutLists(const std::shared_ptr<Document>& doc);
    void dropCutLists(const std::shared_ptr<Document>& doc);

    std::set<std::string> userOpened_;               // lower-cased paths
    std::set<const Document*> resolved_;             // assemblies whose lightweight components are resolved
    std::map<const Document*, bool> readOnly_;       // opened read-only
    std::map<int, bool> visibleByType_;
    std::map<std::string, com::DispatchPtr> addIns_;  // by lower-cased ProgID
    std::weak_ptr<Document> editTop_;
    Chain editChain_;
    // What Select2 and Select4 selected, in order: a component by its chain of names, or a
    // feature of the document itself by its index in the tree (and its cut-list item, else -1).
    struct Selected {
        Chain chain;
        int feature = -1;
        int sub = -1;
    };
    std::map<const Document*, std::vector<Selected>> selection_;
    std::map<std::string, PropertySet> cutLists_;  // by document key and item
    std::map<const Document*, std::pair<std::string, std::vector<TreeEntry>>> trees_;
    int macroError_ = 0;
    std::vector<MacroRun> macroRuns_;
    Value commands_ = Value::array();
    std::string revision_ = "31.2.0";
    std::unique_ptr<Geometry> geometry_;  // bodies, faces, top features, placements (sim/cad/solidworks/geometry.h)
};

}  // namespace sim::cad::solidworks
