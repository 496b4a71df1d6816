// The Solid Edge integration's class table walked by name: every member the table lists is
// reached through the dispatch as the CAD layer's bridge reaches it (a property read as a
// value, a routine called with arguments), takes the parameters the table lists, and answers.
#include <gmock/gmock.h>

#include <filesystem>
#include <set>

#include "solidedge_test_support.h"
#include "tessarix/access.h"
#include "tessarix/dispatch.h"
#include "tests/support/class_table_walk.h"

namespace solidedge_testing {
namespace {

using cad_testing::ClassTableWalk;
using cad_testing::TableRow;
using tessarix::Any;

// Adds nothing to the base fixture, but gives the walk a suite name of its own. GoogleTest builds
// a new fixture object for each test, so SetUp attaches a new integration, and what the rows save,
// close or switch does not reach the tests of other suites.
class ClassTableTest : public SolidEdgeTest {};

// Works in three stages: live objects and paths are gathered from the running session, a table of
// rows is built from them, and the walk calls the rows and reports. The gathering order matters,
// because several reads answer for whichever document is active at that moment. Rows that should
// raise are compared at the end with an exact list, so the test also fails when an expected error
// stops coming.
TEST_F(ClassTableTest, EveryMemberOfTheTableAnswersByNameWithTheListedParameters) {
    // Handed back to the integration by the setEditor row, which so attaches again to the
    // application it already uses. That row leaves editorCLSID out.
    const CadObject app = model_->application();
    // Read while top.asm is still the active document, before the draft is opened below. Most rows
    // that take a document get this one, so moving the line after the open would hand them a draft
    // and change what the kind tests, the structure reads and the property rows work on.
    const Any doc(se_->_activeDocument());
    // The first component of the active assembly, which is why it too is read before the draft
    // opens. It serves the rows that want an occurrence rather than a document, such as
    // _components, ReferenceName and _addInstanceName. With no component at all, at(0) throws and
    // the test ends here instead of walking with an empty object.
    const Any occ(se_->_getChildComponent().at(0));
    // Opening makes the draft active, and the next line depends on that to get hold of it.
    open("drawings/Frame.dft");
    // Used by the read2dStructure row alone, which needs a drawing; the other rows that take a
    // document are given the assembly.
    const Any draft(se_->_activeDocument());
    // Puts the assembly back in front. Many rows name no document, for example IsModel,
    // RootFileName, Save and readActiveDocumentParameters, and work on the active one. Without
    // this step they would run against the draft.
    se_->ActivateDocument(doc.object());
    // Written straight into the simulated document's content, so that the assembly has a variable
    // to find. It has to come before the query below, whose first item is then this Thickness of
    // 0.002.
    model_->store().find(path("top.asm"))->data["variables"] = Value::parse(R"([{"name": "Thickness", "value": 0.002, "units": 1}])");
    using tessarix::com::Variant;
    // Goes to Solid Edge's own object model by name, not through the integration, because the
    // _variableValue row needs a real variable object as its argument. Query answers with a
    // collection wrapped in a Variant, and toDispatch takes the object out so that Item can be
    // called on it.
    const CadObject query = tessarix::access::invoke(tessarix::access::object(doc.object(), "Variables"), "Query",
                                                     {Variant("*"), Variant(2), Variant(3), Variant(false)})
                                .toDispatch();
    // Solid Edge's collections count from 1, so this is the first match, not the second.
    const Any variable(tessarix::access::invoke(query, "Item", {Variant(1)}).toDispatch());
    // Where a row would rename or save the assembly, it is given this same path again:
    // renameActiveFile gets the name the file already has, and SaveAsByPath gets it as both old
    // and new path. The assembly therefore keeps its name for the other rows.
    const std::string topPath = path("top.asm");
    // An existing part of the fixture. The two rows that replace a reference name it as both the
    // old and the new model, so the part to be replaced and its replacement are the same file.
    const std::string legPath = path("parts/Leg.par");
    // A path with no file behind it, for Import, Close and closeFromName. Close called without a
    // path turns to the active document, and a path that is open would close that file under the
    // other rows; with this one the call is made and nothing the walk needs goes away.
    const std::string missing = path("parts/Nowhere.par");
    // Target of the SaveAS row, which passes true for saveAsCopy. A plain save under a new name
    // makes the active document the new file, whereas a copy leaves top.asm active under its own
    // path.
    const std::string copyPath = path("copies/Top-copy.asm");
    // The folder is not part of what the test opened, so it is made before a row writes there. If
    // it already exists, create_directories reports no error.
    std::filesystem::create_directories(path("copies"));
    // Also the bitmap folder of the _getBitmaps row, which keeps that call away from the folder
    // holding the fixture's parts.
    const std::string copies = path("copies");
    // An existing folder for the rows that want a directory: the working and user folder, and the
    // bitmap root of the tool bar and menu bar rows. Those last two pass an empty method list and
    // no environmentID.
    const std::string folder = path("parts");
    // A real result of GetProperties2, so that _excluded, _withOccurrenceExclude, _addInstanceName
    // and the summarizing row get properties in the shape the integration itself produces. A
    // hand-written value could drift from that shape. It is read before the walk, hence before any
    // row writes Finish.
    const Any tuple(se_->GetProperties2(doc.object()));
    // Takes a Value by value, so a literal such as "Finish" or 1.5 becomes a Value first and the
    // Any is built from that, not from a C string or a bare number. The move spares a second copy
    // of larger arrays and objects.
    const auto V = [](Value v) { return Any(std::move(v)); };
    // startEditor attaches to the Solid Edge already running: no time to come up is given.
    const cad_testing::ScopedDispatchWait noWait(std::chrono::milliseconds(0));

    // The columns are the member's name, whether it is read as a property, the parameter names the
    // table lists, and the arguments passed. Property rows have neither names nor arguments.
    // Arguments are matched by position and may be fewer than the names: read2dStructure lists
    // four and passes two, leaving onlyFirstLevel and getPdf2D out. Names are kept exactly as the
    // table spells them, rapairPack and readAssemlblyStructure included, because the walk goes by
    // name.
    const std::vector<TableRow> rows = {
        {"startEditor", false, {"debug"}, {}},
        {"setEditor", false, {"editorObject", "editorCLSID"}, {app}},
        {"SetWorkingDirectory", false, {"filename"}, {folder}},
        {"SetUserDirectory", false, {"filename"}, {folder}},
        {"Hwnd", true, {}, {}},
        {"_now", true, {}, {}},
        {"_getCurrentEnt", true, {}, {}},
        {"SetPropertyValues", false, {"attribs", "oiDoc"}, {V(Value::object({{"Finish", "blue"}})), doc}},
        {"ResetCurrentTop", false, {}, {}},
        {"SetCurrent", false, {"oid"}, {V(1)}},
        {"ActivateDocument", false, {"oiDocument"}, {doc}},
        {"_activateOiDocument", false, {"FileName"}, {V(topPath)}},
        {"ActiveDocument", true, {}, {}},
        {"_activeDocument", true, {}, {}},
        {"IsModel", true, {}, {}},
        {"_isAssembly", false, {"oiDocument"}, {doc}},
        {"_isAssemblyDoc", false, {"oiDocument"}, {doc}},
        {"_isAssemblyWeld", false, {"oiDocument"}, {doc}},
        {"isAssembly", true, {}, {}},
        {"_isPart", false, {"oiDocument"}, {doc}},
        {"_isPartDoc", false, {"oiDocument"}, {doc}},
        {"_isPartSM", false, {"oiDocument"}, {doc}},
        {"_isPartWeld", false, {"oiDocument"}, {doc}},
        {"_isDrawing", false, {"oiDocument"}, {doc}},
        {"_isPartObject", false, {"object"}, {occ}},
        {"IsLocal", true, {}, {}},
        {"IsDefaultConfiguration", true, {}, {}},
        {"Is2D", true, {}, {}},
        {"IsLayout", true, {}, {}},
        {"_isLayout", false, {"doc"}, {doc}},
        {"_getReferredDocs", false, {"objDocument"}, {doc}},
        {"_getAllReferredDocs", false, {"objDocument"}, {doc}},
        {"_getViewFromCurrentModel", true, {}, {}},
        {"_getViewsFromDocument", false, {"doc"}, {doc}},
        {"HasToBeSaved", true, {}, {}},
        {"ModelFromLayoutId", true, {}, {}},
        {"ModelFromLayout", true, {}, {}},
        {"GetModelOfLayout", true, {}, {}},
        {"DerivedFromModel", true, {}, {}},
        {"_getDerivedModel", false, {"oiDocument", "recurse"}, {doc, V(false)}},
        {"_components", false, {"partOccurrence"}, {occ}},
        {"RootFileName", true, {}, {}},
        {"_checkimport", false, {"oiDocument", "fileName"}, {doc, V(legPath)}},
        {"Import", false, {"fileName"}, {V(missing)}},
        {"RebuildRelations", false, {"fileName"}, {V(topPath)}},
        {"Close", false, {"filePath"}, {V(missing)}},
        {"GetOpenedFile", false, {"fileName"}, {V(legPath)}},
        {"GetOpenedFileStatus", false, {"fileName"}, {V(legPath)}},
        {"OpenHidden", false, {"fileName"}, {V(legPath)}},
        {"_openHidden", false, {"fileName"}, {V(legPath)}},
        {"Open", false, {"fileName"}, {V(topPath)}},
        {"_open", false, {"fileName"}, {V(legPath)}},
        {"getOpenedFiles", false, {}, {}},
        {"_checkifopened", false, {"fileName"}, {V(legPath)}},
        {"_boundingBox", false, {}, {}},
        {"SavePreview", false, {"ComponentDef", "docObj"}, {}},
        {"PrintPDF", false, {"gspath", "docObj"}, {}},
        {"getPdfFileName", false, {}, {}},
        {"Save", false, {}, {}},
        {"SaveAS", false, {"newFilePath", "saveAsCopy"}, {V(copyPath), V(true)}},
        {"_getAssyStructure", false, {"partOccurrence"}, {}},
        {"_getAssyStructureInt", false, {"partOccurrence"}, {}},
        {"_getDocumentOccurrence", false, {"partOccurrence"}, {occ}},
        {"_componentStructure", false, {"partOccurrence"}, {}},
        {"DataStructure", false, {"partOccurrence"}, {}},
        {"TreeStructure", false, {"getReadonlyModified"}, {}},
        {"FirstLevelId", false, {"fileName"}, {}},
        {"FirstDocLevelId", false, {"fileName"}, {}},
        {"_getLevelId", false, {"fileName"}, {}},
        {"_getDocFirstLevel", false, {"oiDocument", "Action"}, {doc, V(false)}},
        {"_activeConfiguration", false, {"oiDocument"}, {doc}},
        {"_assignProp", false, {"modelDoc2", "nameProperty", "propertyVal", "propertyType", "PropertySetName"}, {doc, V("Finish"), V("green"), V(64), V("Custom")}},
        {"getValueType", false, {"value"}, {V(1.5)}},
        {"_getProp", false, {"entityDocument", "propName"}, {doc, V("Finish")}},
        {"_checkProperty", false, {"entityDocument", "propertyName"}, {doc, V("Finish")}},
        {"_setProp", false, {"entityDocument", "className", "value", "PropertySetName"}, {doc, V("Finish"), V("red")}},
        {"_getModelDocFromViews", true, {}, {}},
        {"_getModelDocNameFromViews", true, {}, {}},
        {"GetFileData", false, {"oiModelDoc"}, {doc}},
        {"ReadRelProperties", false, {"ent"}, {occ}},
        {"GetProperties", false, {"swUnknownObject", "cleanProperties", "getTuple"}, {doc}},
        {"_cleanProperties", false, {"Document"}, {doc}},
        {"_getValueProp", false, {"className", "value"}, {V("Cost"), V("12.5")}},
        {"SetCurrentName", false, {"FileName"}, {V("")}},
        {"GetCurrent", false, {"selectedItem"}, {V(true)}},
        {"GetRealFileName", true, {}, {}},
        {"GetCurrentFileName", true, {}, {}},
        {"GetNewFileName", false, {"DocName"}, {V("A100")}},
        {"Populate", false, {"checkAttrs", "compDef"}, {V(Value::object()), occ}},
        {"_getDocExteFromType", false, {"oiDocument"}, {doc}},
        {"_getNameByFile", false, {"fileName"}, {V(topPath)}},
        {"_getPartNameByDef", false, {"compDef"}, {occ}},
        {"_getFileNameByDoc", false, {"oiDocument"}, {occ}},
        {"_getFileNameByPart", false, {"PartDocument"}, {doc}},
        {"_getVersion", true, {}, {}},
        {"_getChildComponent", false, {"oiDocument"}, {doc}},
        {"ReferenceName", false, {"compDef"}, {occ}},
        {"SetUnchangedFile", false, {}, {}},
        {"SetChangedFile", false, {}, {}},
        {"SetWritableByPaths", false, {"filePaths"}, {V(Value::array({legPath}))}},
        {"GetOpenStatesByPaths", false, {"filePaths"}, {V(Value::array({legPath}))}},
        {"SetReadOnlyState", false, {"value"}, {V(false)}},
        {"getFileExtension", false, {"objDocument"}, {doc}},
        {"renameActiveFile", false, {"newFileName"}, {V(topPath)}},
        {"readAllStructure", false, {"previewFromCAD", "onlyFirstLevel", "rawInBom", "getRelated2D", "getPdf2D", "conversionDict", "summarizeBom"}, {V(false)}},
        {"readPartStructure", false, {"activeDocument", "previewFromCAD", "rawInBom"}, {doc, V(false)}},
        {"isFileWritable", false, {"activeDoc"}, {doc}},
        {"_getDocType", false, {"oiDocument"}, {doc}},
        {"recursiveRawComponents", false, {"doc", "previewFromCAD", "createBomFlag"}, {doc, V(false), V(false)}},
        {"activateDocumentFromPath", false, {"fileName"}, {V(topPath)}},
        // The framework's read of a model's drawings hands it a PDF flag too, which it takes.
        {"read2dStructure", false, {"activeDocument", "previewFromCAD", "onlyFirstLevel", "getPdf2D"}, {draft, V(false)}},
        {"_getReferredModels", false, {"activeDoc"}, {doc}},
        {"SetPropertyValuesToDocument", false, {"docFilePath", "attribs"}, {V(topPath), V(Value::object({{"Finish", "grey"}}))}},
        {"readAssemblyStructure", false, {"activeDocument", "previewFromCAD", "onlyFirstLevel"}, {doc, V(false), V(true)}},
        {"GetAllReferenced", true, {}, {}},
        {"SaveAsByPath", false, {"oldFilePath", "newFilePath", "references"}, {V(topPath), V(topPath)}},
        {"ReplaceReferenceByPath", false, {"referencingPath", "oldModelPath", "newModelPath"}, {V(topPath), V(legPath), V(legPath)}},
        {"SetPropertyValuesToDocumentConfiguration", false, {"docFilePath", "comp_props", "doc_props", "configurationName"}, {V(legPath), V(Value::object({{"Length", 900}})), V(Value::object())}},
        {"replaceReferenceModel", false, {"oldModelPath", "newModelPath", "activeDocPath"}, {V(legPath), V(legPath), V(path("drawings/Frame.dft"))}},
        {"openActivateComponentFromFile", false, {"filePath", "save"}, {V(topPath)}},
        {"getActiveExtention", false, {}, {}},
        {"closeFromName", false, {"filePath"}, {V(missing)}},
        {"isOpened", false, {"filePath"}, {V(legPath)}},
        {"setSilentOperation", false, {"flag"}, {V(true)}},
        {"fixDocumentRelation", false, {"openFileName", "rapairPack"}, {V(legPath)}},
        {"GetProperties3", false, {"config_name", "getTuple"}, {V(""), V(true)}},
        {"GetProperties2", false, {"modelDoc2", "configurationName", "writePropsInDocumentTab", "exclude_bom", "link_kind", "getTuple"}, {doc}},
        {"getSuitableFileProps", false, {"ret", "exclude_bom", "link_kind"}, {V(Value::object())}},
        {"_getProperties", false, {"modelDoc2", "exitArray", "getTuple"}, {doc}},
        {"_get_integration_props", false, {"documentObject"}, {doc}},
        {"getAllConfigurations", false, {"modelDoc"}, {doc}},
        {"getConfigID", false, {"modelDoc"}, {doc}},
        {"getActiveConfigurationName", false, {"compDef"}, {occ}},
        {"checkReadonly", false, {"modelDoc"}, {doc}},
        {"checkPkgFiles", false, {"properties"}, {V(Value::object())}},
        {"SetSelectPropertyValues", false, {"comp_props", "doc_props", "selectedItem", "configurationName"}, {V(Value::object()), V(Value::object())}},
        {"GetProperties2ByPath", false, {"file_path", "configurationName", "getTuple"}, {V(legPath)}},
        {"readAssemlblyStructure", false, {"saveCutListRawMaterialBom", "skipCADReadonlyFileStructure", "level", "summarize", "bomPhantom", "withInstanceName"}, {V(""), V(false), V("FIRST")}},
        {"readActiveDocumentParameters", false, {}, {}},
        {"_variableValue", false, {"variable"}, {variable}},
        {"readActiveDocumentCustomProperties", false, {}, {}},
        {"readActiveConfigurationProperties", false, {}, {}},
        {"active3dFromLayout", true, {}, {}},
        {"readStructureTreeItemsStandardPartsMatchChild", false, {"out_children", "target_path", "excluded"}, {V(Value::array()), V(legPath)}},
        {"readStructureTreeItemsStandardPartsSummarize", false, {"out_children", "child_match", "saved_properties", "saved_children_structure", "occurance_document_index"}, {V(Value::array()), V(false), tuple, V(Value::array()), V("Leg.par")}},
        {"getLevelStructure", false, {"partOccurrence", "saveCutListRawMaterialBom", "skipCADReadonlyFileStructure", "writePropsInDocumentTab", "parentProps", "summarize", "level", "withInstanceName"}, {doc, V("cut_plus_raw_bom"), V(true), V(false), V(Value::array()), V(true), V("FIRST")}},
        {"_withOccurrenceExclude", false, {"properties", "occurrence"}, {tuple, occ}},
        {"_excluded", false, {"properties"}, {tuple}},
        {"_addInstanceName", false, {"properties", "occurrence", "withInstanceName"}, {tuple, occ, V(true)}},
        {"getSelectedFiles", false, {}, {}},
        {"getWhereUsedStructure", false, {"modelDoc"}, {}},
        {"getTypeDescription", false, {"ent"}, {occ}},
        {"read3dPart", false, {"filePath", "options"}, {V(legPath)}},
        {"read3dAssembly", false, {"filePath", "options"}, {}},
        {"printPDFFromPath", false, {"file_path"}, {V(legPath)}},
        {"_getIconsPath", false, {}, {}},
        {"_createToolBar", false, {"methodsList", "MainMenuName", "bitmapRootFolder", "environmentID"}, {V(Value::array()), V("Fennix"), V(folder)}},
        {"_createMenuBar", false, {"methodsList", "MainMenuName", "bitmapRootFolder", "environmentID"}, {V(Value::array()), V("Fennix"), V(folder)}},
        {"_getBitmaps", false, {"methodList", "localBitMap"}, {V(Value::array()), V(copies)}},
    };
    // Must be the fixture's own integration, since doc, occ and the other objects in the rows come
    // from the session it is attached to.
    ClassTableWalk walk(*se_);
    // All rows share one session, so what one row does to the active document, its properties or
    // the settings is still there for others. A new row should leave top.asm open and active.
    // Errors are collected and not thrown out of this call, so one raising member does not hide
    // the rest.
    walk.callAll(rows);
    // A fault is kept apart from an error the operation itself raises: three rows raise below, and
    // this list must still be empty. IsEmpty prints the entries it finds, so a failure shows which
    // ones they are.
    EXPECT_THAT(walk.faults(), ::testing::IsEmpty());
    // The members that raise do so as their operations say, never for want of a member: a
    // model is no draft to repoint, an empty name is no file to save under, and the older
    // structure read ends at the file the assembly places that is missing (Solid Edge's error).
    std::map<std::string, std::string> raised;
    // Forty characters are enough to recognize an error, and cutting there keeps out later text
    // that may vary, such as paths. For example, the drawing error ends in the middle of
    // "another". A shorter text is taken whole, as substr from 0 does not throw. The map orders by
    // name, so the order in which errors were reported does not matter.
    for (const auto& [name, text] : walk.raised()) raised[name] = text.substr(0, 40);
    // Compared as a whole map, so an extra raising member fails as surely as one that no longer
    // raises. The number -2147352567 is DISP_E_EXCEPTION, COM's code for an error raised inside
    // the called object. readAllStructure meets it because its row leaves onlyFirstLevel out;
    // readAssemblyStructure passes true for it and is not in this list.
    EXPECT_EQ(raised, (std::map<std::string, std::string>{{"ReplaceReferenceByPath", "Solid Edge points only a drawing at anot"},
                                                          {"SetCurrentName", "Empty path in current file name. Please,"},
                                                          {"readAllStructure", "(-2147352567, 'Exception occurred.', (0,"}}));
    // The table's routines and properties, each once, and no member the table lacks.
    // The table's 159 members besides the constructor, each once.
    const std::vector<std::string> names = cad_testing::rowNames(rows);
    // The set counts a repeated name once, so 159 rows of which two share a name would give 158
    // and fail. When the table gains or loses a member, its row and this number change together.
    // As an EXPECT, a wrong count still lets the settings and preview check below run.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 159u);
    // The base class's rows that take the settings and the CAD's image writer.
    EXPECT_THAT(cad_testing::walkSettingsAndPreview(*se_, topPath), ::testing::IsEmpty());
}

}  // namespace
}  // namespace solidedge_testing
