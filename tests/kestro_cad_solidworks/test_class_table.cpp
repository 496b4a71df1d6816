// The SolidWorks integration's class table walked by name: every operation and read-only
// property the table lists is reached through the dispatch as the CAD layer's bridge reaches
// it, and answers.
#include <gmock/gmock.h>

#include <filesystem>

#include "solidworks_test_support.h"
#include "tessarix/access.h"
#include "tests/support/class_table_walk.h"

using namespace solidworks_testing;

namespace {

using cad_testing::ClassTableWalk;
using cad_testing::TableRow;
using tessarix::Any;
using tessarix::com::Variant;

// Adds no state or setup of its own. The separate class gives this test its own suite name, and
// gtest requires that tests sharing a suite name also share one fixture class.
class ClassTableTest : public SolidWorksTest {};

// One test walks the whole table in a single session. It first collects real objects from the open
// model to serve as arguments, then builds the rows, calls them, and finally compares what failed
// and what raised. Rows act on the same session, so a row that changes the active document or its
// properties can affect the rows after it.
TEST_F(ClassTableTest, EveryMemberOfTheTableAnswersByName) {
    const CadObject app = model_->application();
    // The document active before the rows run. Rows that take a document are given this same
    // object, whatever later rows open or activate, so they do not follow the active document
    // during the walk.
    const Any doc(sw_->_activeDocument());
    // The active document must be an assembly with at least one component, because the first one
    // is taken without a check.
    const Any comp(sw_->_components().at(0));
    // The file name matters beyond opening it: the text expected from getReplaceComp ends in
    // "top.S", the start of this name, so renaming the assembly changes that expectation too.
    const std::string topPath = path("top.SLDASM");
    const std::string boltPath = path("parts/bolt.SLDPRT");
    // Names a file the test never creates. The rows for Import, Close, closeFromName and
    // ReplaceReferenceByPath use it to reach their not-found paths; Import and
    // ReplaceReferenceByPath are expected to raise, the two closing operations are not.
    const std::string missing = path("parts/nowhere.SLDPRT");
    // Serves both as a working directory and as the folder argument of the toolbar, menu and
    // bitmap rows.
    const std::string folder = path("parts");
    // The rows for the flat pattern, SaveAS and _execSaveAs name targets in this folder. Making it
    // first keeps those rows from depending on whether an operation creates missing folders.
    // create_directories does not fail when the folder is already there.
    std::filesystem::create_directories(path("copies"));
    // Opened before the walk so that rows needing a part document have one, since the active
    // document is an assembly. It stays a plain argument: the rows that open the bolt by path do
    // so again on their own.
    const Any bolt(sw_->_openHidden(boltPath));
    // The view operations and read2dStructure need a drawing, and the active document is not one,
    // so the drawing is passed to them explicitly.
    const Any drawing(sw_->_openHidden(path("drawings/plate.SLDDRW")));
    // The tree items of the active assembly: its root, its first component and its first feature.
    const CadObject rootItem = tessarix::access::object(tessarix::access::object(doc.object(), "FeatureManager"), "GetFeatureTreeRootItem");
    // Both start out null, and the loop below uses that as its "not found yet" mark.
    CadObject componentItem, featureItem;
    // Walks the root's direct children only: GetFirstChild once, then GetNext from sibling to
    // sibling, never going down a level. It ends when there is no next item or when both items are
    // found. A component or feature nested deeper would therefore be missed.
    for (CadObject item = sw_->_treeItemGet(rootItem, "GetFirstChild").toDispatch(); item && !(componentItem && featureItem);
         item = sw_->_treeItemGet(item, "GetNext").toDispatch()) {
        // The type is read through the same by-name getter as the links between items, then
        // converted to an integer for the comparisons below.
        const long long type = sw_->_treeItemGet(item, "ObjectType").toInt();
        // Keeps the first match only. With children of types 1, 1, 2, 1, the first child becomes
        // featureItem and the third componentItem; the second is ignored because featureItem is
        // already set, and the fourth is never examined.
        if (type == 2 && !componentItem) componentItem = item;
        if (type == 1 && !featureItem) featureItem = item;
    }
    // Stops the test here if either item is absent, since the next lines ask both items for their
    // Object and would otherwise work on a null one.
    ASSERT_TRUE(componentItem && featureItem);
    // A tree item is only a node; its Object property leads to the component it stands for. The
    // two are not interchangeable: readStructureTreeItemsStandardParts takes this object as its
    // first argument and the node itself as its last.
    const Any treeComponent(sw_->_treeItemGet(componentItem, "Object").toDispatch());
    // The same step for the feature. Rows such as setupCutted and featurePath take this object,
    // while readStructureTreeItemsFeatures takes both it and its tree node.
    const Any feature(sw_->_treeItemGet(featureItem, "Object").toDispatch());
    // Reached in two steps, first the document's Extension and then its CustomPropertyManager. The
    // second takes an argument, so it goes through invoke instead of the plain object getter. The
    // _propManagerAddProp row adds a property through this manager.
    const Any manager(tessarix::access::invoke(tessarix::access::object(doc.object(), "Extension"), "CustomPropertyManager", {Variant("")}).toDispatch());
    // A real answer of GetProperties2, not one written by hand, so the rows that take such a
    // result, _addInstanceName among them, receive the shape the integration itself produces.
    const Any tuple(sw_->GetProperties2(doc.object()));
    // Looked up by name, so the test model must hold a folder called Hardware. The object is the
    // starting point for the selectChildrenElement and getChildElements rows; the getFolder row
    // repeats the lookup through the dispatch.
    const Any hardware(sw_->getFolder("Hardware"));
    // What a customer's settings or an add-in host would give the object.
    sw_->setAttribute("_cookie", 7);
    // Set directly on the object before any row is called, so operations that read this attribute
    // see a list with one entry during the whole walk.
    sw_->setAttribute("documentProperties", Value::array({"Obsolete"}));
    // Wraps plain data for a row. Value converts from strings, numbers and booleans, so a row can
    // write V(30) or V("red"). CAD objects such as doc and bolt are already Any and are passed
    // without it.
    const auto V = [](Value v) { return Any(std::move(v)); };
    // startEditor attaches to the SolidWorks already running: no time to come up is given.
    const cad_testing::ScopedDispatchWait noWait(std::chrono::milliseconds(0));
    // Handed to setSettings, the third row, so the operations listed after it are called once
    // these settings have been given. Each kind of document has its own extension list, in lower
    // case, while the files used here have upper-case extensions.
    const Value settings = Value::parse(R"({"DEFAULT_PDF_PRINTER": "", "ENCODING": "utf-8", "AUTOASSIGNDOCNAME": true,
        "PARTEXTENSIONS": [".sldprt"], "ASSYEXTENSIONS": [".sldasm"], "DRAWINGEXTENSIONS": [".slddrw"], "OPENINGEXTENSIONS": []})");

    // The table names the members alone: their parameters are each operation's own.
    const auto routine = [](std::string name, std::vector<Any> args = {}) { return TableRow{std::move(name), false, {}, std::move(args), false}; };
    // Differs from routine in the second field, which marks the member as a property, and in
    // taking no arguments, because a property is read and not called.
    const auto property = [](std::string name) { return TableRow{std::move(name), true, {}, {}, false}; };
    // The order of rows carries meaning: attaching and settings come first, saving and cleaning
    // near the end, and quitApplication last because it ends the session the others need. All
    // arguments are evaluated while this list is built, before any row is called. For example,
    // sw_->_activeConfiguration() in the activateConfiguration row gives the configuration active
    // now, not the one active when that row's turn comes.
    const std::vector<TableRow> rows = {
        routine("startEditor"), routine("setEditor", {Any(app)}), routine("setSettings", {V(settings)}),
        routine("SetWorkingDirectory", {V(folder)}), routine("SetUserDirectory", {V(folder)}), property("Hwnd"), property("_now"),
        routine("getProcessId"),
        // 35.103
        property("ActiveDocument"), property("_activeDocument"), property("IsModel"), routine("_isModel", {doc}), property("isAssembly"),
        routine("_isAssembly", {doc}), routine("_isPart", {doc}), routine("_isDrawing", {doc}), property("IsLocal"), routine("_IsLocal", {doc}),
        property("Is2D"), property("IsLayout"), routine("_isLayout", {doc}), property("HasToBeSaved"), routine("GetRibbonStatus", {V("Fennix")}),
        routine("read3dPart", {V(boltPath)}), routine("read3dAssembly"),
        // 35.104
        routine("getOldestConfiguration"), property("IsDefaultConfiguration"), property("_getSavedConfigurationName"),
        routine("_setSavedConfigurationName", {V("Default")}), routine("getConfigurationNames"), routine("getActiveConfiguration"),
        routine("activateConfiguration", {V(sw_->_activeConfiguration())}), routine("_activeConfiguration", {doc}),
        routine("setConfiguration", {V(sw_->_activeConfiguration())}),
        // 35.105
        property("_getViewFromCurrentModel"), routine("_getViewFromModelModel", {drawing}), property("ModelFromLayout"), property("GetModelOfLayout"),
        routine("_getComponentObjFromViews", {drawing}), routine("_getModelDocObjFromViews", {drawing}), property("_getModelDocFromViews"),
        property("_getModelDocNameFromViews"),
        // 35.106
        property("DerivedFromModel"), routine("getAllFileReferences", {doc}), routine("_resolvedDependencies", {doc}),
        routine("_getDerivedModel", {bolt}), property("GetAllReferenced"), property("RootFileName"),
        // 35.107
        routine("_components"), routine("_componentStructure"), routine("DataStructure"), routine("TreeStructure"), routine("FirstLevelId", {V("")}),
        routine("FirstDocLevelId", {V("")}), routine("_getLevelId"), routine("_getDocFirstLevel", {doc}),
        // 35.108
        routine("_activateOiDocument", {V(topPath)}), routine("_checkimport", {doc, V(boltPath)}), routine("Import", {V(missing)}),
        routine("RebuildRelations", {V(topPath)}), routine("Close", {V(missing)}), routine("GetOpenedFile", {V(boltPath)}),
        routine("GetOpenedFileStatus", {V(boltPath)}), routine("OpenHidden", {V(boltPath)}), routine("_openHidden", {V(boltPath)}),
        routine("Open", {V(topPath)}), routine("_getDocTypeFromExtention", {V(boltPath)}), routine("_open", {V(boltPath)}), routine("getOpenedFiles"),
        routine("_checkifopened", {V(boltPath)}),
        // 35.109, 35.110
        routine("SavePreview"), routine("printPDFFromPath", {V(boltPath)}), routine("PrintPDF"), routine("getPdfFileName"), routine("exportFlatPattern", {V(path("copies/flat.dxf"))}),
        // 35.111, 35.112
        routine("_assignProp", {doc, V("Finish"), V("blue"), V(30)}), routine("_writeProperty", {doc, V("Finish"), V("blue"), V(30)}),
        routine("getValueType", {V(1.5)}), routine("_getProp", {doc, V("Finish")}), routine("_checkProperty", {doc, V("Finish")}),
        routine("_setProp", {doc, V("Finish"), V("red")}), routine("GetFileData", {doc}), routine("ReadRelProperties", {comp}),
        routine("GetProperties", {doc}), routine("_getProperties", {doc, V(Value::object())}), routine("_getValueProp", {V("Cost"), V("12.5")}),
        // 34.201, 34.202
        routine("mark_tag", {V("bolt-1"), V("API-")}), routine("getFolder", {V("Hardware")}),
        routine("selectChildrenElement", {hardware, V("")}), routine("getChildElements", {hardware, V("")}), routine("removeOccourance", {V("none"), V("none")}),
        routine("downloadSapFile", {V("bolt.SLDPRT")}), routine("downloadOdooFile", {V("bolt.SLDPRT")}), routine("_larkspanClientAddin"),
        routine("_morvelClerk"), routine("_morvelDownload", {V("bolt.SLDPRT")}), routine("uploadOdooFile", {V(boltPath)}),
        // the shared operations
        property("_getCurrentEnt"), routine("SetPropertyValues", {V(Value::object({{"Finish", "green"}})), doc}), routine("isCuttedItem", {doc}),
        routine("getSWPropType", {V("char"), V("steel")}), routine("writeFeatureProps", {feature, V(Value::object())}),
        routine("_propManagerAddProp", {manager, V("Grade"), V(30), V("A")}), routine("SetSelectPropertyValues", {V(Value::object()), V(Value::object())}),
        routine("ResetCurrentTop"), routine("SetCurrent", {V(1)}), routine("ActivateDocument", {doc}),
        routine("getSelectedFiles"),
        routine("GetCurrent"), property("GetCurrentConfiguration"), property("GetRealFileName"), property("GetCurrentFileName"),
        routine("GetNewFileName", {V("A100")}), routine("Populate", {V(Value::object()), comp}), routine("_getDocExteFromType", {doc}),
        routine("_getNameByFile", {V(topPath)}), routine("_getPartNameByDef", {comp}), routine("_getFileNameByDoc", {doc}), property("_getVersion"),
        routine("_getChildComponent", {doc}), routine("ReferenceName", {comp}), routine("UnInstallInterface"), routine("InstallInterface", {V(Value::array())}),
        routine("_getIconsPath"), routine("_createToolBar", {V(Value::array()), V("Fennix"), V(folder)}),
        routine("_createMenuBar", {V(Value::array()), V("Fennix"), V(folder)}), routine("_getBitmaps", {V(Value::array()), V(folder), V(2)}),
        routine("SetUnchangedFile"), routine("SetChangedFile"), routine("SetReadOnlyState", {V(false)}),
        routine("GetOpenStatesByPaths", {V(Value::array({topPath}))}), routine("SetWritableByPaths", {V(Value::array({topPath}))}),
        routine("getFileExtension"), routine("openActivateComponentFromFile", {V(topPath)}), routine("renameActiveFile", {V(topPath)}),
        routine("readAllStructure", {V(false)}), routine("readPartStructure", {bolt}), routine("isFileWritable", {doc}), routine("_getDocType", {doc}),
        routine("recursiveRawComponents", {bolt, V(false), V(false)}), routine("getRawMaterialProps", {bolt, V(false)}), routine("_getReferredDocs", {bolt}),
        routine("activateDocumentFromPath", {V(topPath)}), routine("read2dStructure", {drawing, V(false)}), routine("_getReferredModels", {bolt}),
        routine("getDocExteFromDocType", {V("3DA")}), routine("getAllConfigurations", {doc}), routine("checkReadonlyFileName", {V(topPath)}),
        routine("_get_integration_props", {doc}), routine("GetProperties2ByPath", {V(boltPath)}), routine("GetProperties3", {V(""), V(true)}),
        routine("readActiveConfigurationProperties"), routine("GetProperties2", {doc}), routine("getSuitableFileProps", {V(Value::object())}),
        routine("getActiveConfigurationName", {comp}), routine("readAssemlblyStructure", {V(""), V(false), V("FIRST")}), property("active3dFromLayout"),
        property("_getModelConfFromViews"), routine("SetPropertyValuesToDocument", {V(topPath), V(Value::object({{"Finish", "grey"}}))}),
        routine("SetPropertyValuesToDocumentConfiguration", {V(boltPath), V(Value::object({{"Length", 90}})), V(Value::object())}),
        routine("SaveAsByPath", {V(topPath), V(topPath)}), routine("ReplaceReferenceByPath", {V(missing), V(boltPath), V(boltPath)}),
        routine("readAssemblyStructure", {doc, V(false), V(true)}), routine("updateQty", {V(Value::object()), V(boltPath)}),
        routine("getLevelStructure", {doc, V("cut_plus_raw_bom"), V(true), V(false), V(Value::array()), V(true), V("FIRST")}),
        routine("checkComponentVirtual", {treeComponent}), routine("checkComponentSuppressed", {treeComponent}),
        routine("readStructureTreeItemsStandardPartsMatchChild", {V(Value::array()), V(boltPath)}),
        routine("readStructureTreeItemsStandardPartsSummarize", {V(Value::array()), V(false), tuple, V(Value::array()), V("bolt")}),
        routine("readStructureTreeItemsStandardParts", {treeComponent, V(1), V(Value::object()), V(true), V(Value::array()), V(1), V(true), V(false),
                                                        V("cut_plus_raw_bom"), V(Value::array()), Any(componentItem)}),
        routine("_addInstanceName", {tuple, treeComponent, V(true)}),
        routine("readStructureTreeItemsFeatures", {feature, Any(rootItem), V(Value::array()), Any(featureItem), V(false), V(true), V("cut_plus_raw_bom"),
                                                   V(1), V(true), V(Value::object()), V(Value::object()), tuple, V(1), V(Value::array()),
                                                   V(Value::array())}),
        routine("readStructureTreeItemsCutListRawMat", {V("cut_plus_raw_bom"), V(Value::array()), V(Value::array()), V(Value::array())}),
        routine("_rawDispatch", {doc}), routine("_treeItemIds", {Any(rootItem)}), routine("_treeItemGet", {Any(rootItem), V("GetFirstChild")}),
        routine("_wrapCarriedObject", {treeComponent, V("component")}), routine("readStructureTreeItems", {Any(rootItem)}),
        routine("setupCutted", {feature, V("Default"), V(1)}), routine("getFeatureProps", {feature}), routine("featurePath", {feature}),
        routine("checkPkgFiles", {V(Value::object())}), routine("hookLevelStructure", {doc, doc}),
        routine("setActiveLayoutNewModel", {V(boltPath)}), routine("replaceReferenceModel", {V(boltPath), V(boltPath)}), routine("getActiveExtention"),
        routine("closeFromName", {V(missing)}), routine("isOpened", {V(topPath)}), routine("runCommand", {V(1)}),
        routine("openFileByWindow", {V(topPath)}), routine("setSilentOperation", {V(true)}), routine("fixDocumentRelation", {V(topPath)}),
        routine("getWhereUsedStructure"), routine("readActiveDocumentParameters"), routine("setActiveDocumentParameters", {V(Value::object())}),
        routine("rebuild"), routine("rebuildDocument"), routine("setActiveDocumentProperty", {V(Value::object())}),
        routine("deleteClassPropertyFromDocument", {V("")}), routine("callMacro", {V("main"), V(path("macros/none.swp")), V("Module1")}),
        routine("getReplaceCompByRef", {V("none"), V(boltPath)}), routine("selectComponentByNameFolder", {V(""), V("none")}),
        routine("getReplaceComp", {V("none"), V("none"), V(boltPath), V(""), V("")}),
        // What saves the active document, under its name or another, then what ends the session.
        routine("Save"), routine("SaveAS", {V(path("copies/top-copy.SLDASM")), V(true)}), routine("_setCurrentName", {V("")}),
        routine("SetCurrentName", {V("")}), routine("_execSaveAs", {V(path("copies/top-exec.SLDASM"))}),
        routine("_cleanProperties", {doc}), routine("closeAllDocument"), routine("quitApplication"),
    };
    // Collects the outcome of the calls, which faults() and raised() report afterwards, so both
    // are read only once callAll has returned.
    ClassTableWalk walk(*sw_);
    walk.callAll(rows);
    // An operation that raises one of its own errors is not a fault by itself: this list must be
    // empty although the map below expects fourteen members to raise. On failure the matcher
    // prints the entries, which name what went wrong.
    EXPECT_THAT(walk.faults(), ::testing::IsEmpty());
    // The base class's rows that take the settings and the CAD's image writer.
    EXPECT_THAT(cad_testing::walkSettingsAndPreview(*sw_, topPath), ::testing::IsEmpty());
    // The members that raise do so as their operations say, never for want of a member: no
    // other PLM client runs inside this SolidWorks, the assembly is no part to unfold and no
    // layout to repoint, the names given find nothing, the macro is not in a macro folder.
    std::map<std::string, std::string> raised;
    // Only the first 30 characters are kept, so the long tails of the messages, with their paths
    // and codes, need not be repeated below. For example, the message that starts "No Fennix
    // client in SolidWorks: neither" is cut just before the colon. A shorter text is kept whole.
    // The map holds one text for each name, so if a member raised twice, the later text would
    // stand.
    for (const auto& [name, text] : walk.raised()) raised[name] = text.substr(0, 30);
    // Whole maps are compared, so the test fails both when a new member starts raising and when a
    // listed one stops. Some texts reach into a path: the ReplaceReferenceByPath entry expects the
    // test folder to begin with "/t". In the callMacro entry the lead-in takes 11 characters and
    // the path the other 19, so path("macros") must be at least 19 characters long for the two
    // texts to agree.
    EXPECT_EQ(raised, (std::map<std::string, std::string>{
                          {"Import", "Imported document is not allow"},
                          {"ReplaceReferenceByPath", "SolidWorks could not point '/t"},
                          {"_morvelClerk", "No Fennix client in SolidWorks"},
                          {"_morvelDownload", "No Fennix client in SolidWorks"},
                          {"callMacro", "The macro '" + path("macros").substr(0, 19)},
                          {"downloadOdooFile", "No Fennix client in SolidWorks"},
                          {"downloadSapFile", "SapPdm Plugin not available"},
                          {"exportFlatPattern", "The active document is not a p"},
                          {"getReplaceComp", "Folder none not found in top.S"},
                          {"removeOccourance", "Unable to delete the item none"},
                          {"replaceReferenceModel", "Unable to perform replace on /"},
                          {"selectChildrenElement", "No child item found"},
                          {"setActiveLayoutNewModel", "Active model is not a layout"},
                          {"uploadOdooFile", "No Fennix client in SolidWorks"},
                      }));
}

}  // namespace
