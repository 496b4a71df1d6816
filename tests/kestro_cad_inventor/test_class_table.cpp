// The operations of the Inventor integration by name, as the CAD layer's bridge calls them:
// every one the integration offers answers, with the answers its C++ members give, and the
// answers that hold Inventor objects keep them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "inventor_test_support.h"
#include "kestro_cad_inventor/tessarix/constant.h"
#include "tessarix/bridge/tessarix_com.h"
#include "tests/support/class_table_walk.h"

using namespace inventor_testing;
using kestro_cad_inventor::InventorIntegration;
using tessarix::Any;
using tessarix::com::Variant;
namespace c = kestro_cad_inventor::constant;
namespace fs = std::filesystem;

namespace {

// Every operation and class attribute the integration offers by name, in an order in which one
// call leaves the next its documents: the rows that close documents, rename the active one,
// change the assembly or quit Inventor come last.
const std::vector<std::string> kClassTable = {
    "GetProperties", "GetFileData", "prefixedPropName", "getSpecialPropName", "mappingPropertyNames",
    "_cleanProperties", "getOccurrenceProps", "getRelationInfos", "ReadRelProp2", "ReadRelProperties",
    "SetPropertyValues", "SetPropertyValuesToDocument", "_getCurrentEnt", "GetCurrent", "_setCurrentName",
    "SetCurrentName", "SetCurrent", "GetRealFileName", "GetCurrentFileName", "GetNewFileName", "_getFileNameByDoc",
    "_getNameByFile", "_getPartNameByDef", "ReferenceName", "_getDocType", "_getDocExteFromType",
    "GetCurrentConfiguration", "_getVersion", "_getChildComponent", "Populate", "getConfigID",
    "getActiveConfigurationName", "IsLocal", "IsDefaultConfiguration", "getTypeDescription", "isOpened",
    "GetOpenStatesByPaths",
    "closeFromName", "getFileExtension", "SetUnchangedFile", "SetChangedFile", "SetReadOnlyState", "isFileWritable",
    "openActivateComponentFromFile", "setSilentOperation", "fixDocumentRelation", "SaveAsByPath",
    "ReplaceReferenceByPath", "replaceReferenceModel", "ResetCurrentTop", "InstallInterface", "UnInstallInterface",
    "_getIconsPath", "_getButtonDefs", "_createRibbonTab", "_createToolBar", "_createMenuBar", "_getAddIn",
    "GetProperties3", "GetProperties2", "_getProperties", "_get_integration_props", "getAllConfigurations",
    "checkReadonly", "getSuitableFileProps", "checkPkgFiles", "get_active_document_base_values",
    "GetProperties2ByPath", "GetProperties2ByAnyObj", "getActiveReference", "ActivateDocument", "recursionOccurrences",
    "mass_update_prop",
    "readAssemlblyStructure", "getLevelStructure", "_storedKey", "_occurrenceConfiguration", "_addInstanceName",
    "updateEraseProps", "getSingleLevelDescriptor", "occurenceReferenceFlags", "occurenceExcludedFlags",
    "occurenceNotEnabledFlags", "occurenceSuppressedFlags", "active3dFromLayout", "getBomIndexesFromTable",
    "popupateBomPosDict", "SetSelectPropertyValues", "SetPropertyValuesToDocumentConfiguration", "_writeProps",
    "evaluateInventorProp", "_evaluateEnumProp", "_findPropByName", "getDocumentEntityName", "castObj",
    "castDocumentType", "castObjType", "getSelectedFiles", "getWhereUsedStructure",
    "readAllStructureGetDerivedModels", "getParameterLinkedParts", "readStructureTreeItemsStandardPartsMatchChild",
    "readStructureTreeItemsStandardPartsSummarize", "getReplaceComp",
    "read3dPart", "read3dAssembly", "setEditor", "startEditor", "SetWorkingDirectory", "SetUserDirectory", "Hwnd",
    "getProcessId", "GetRibbonStatus", "IsReady", "_now", "_activeDocument", "ActiveDocument",
    "_isPart", "_isAssembly", "_isDrawing", "_isModel", "_isLayout", "_getReferredDocs", "_getAllReferredDocs",
    "_getReferredModels", "IsModel", "isAssembly", "Is2D", "IsLayout", "HasToBeSaved", "RootFileName",
    "getActiveExtention", "ModelFromLayout", "GetModelOfLayout", "_getDerivedModel",
    "DerivedFromModel", "GetAllReferenced", "readAllStructure", "read2dStructure", "readAssemblyStructure",
    "readPartStructure", "recursiveRawComponents", "_checkifopened", "GetOpenedFile", "_open", "_openHidden",
    "OpenHidden", "Open", "GetOpenedFileStatus", "activateDocumentFromPath", "_activateOiDocument", "getOpenedFiles",
    "Import", "_checkimport", "RebuildRelations", "Save", "SaveAS", "SaveAsConverter",
    "_modelStates", "getConfigurationNames", "getActiveConfiguration", "activateConfiguration",
    "_activeConfiguration", "readActiveDocumentParameters", "_parameterRow", "setActiveDocumentParameters",
    "readActiveDocumentCustomProperties", "readActiveConfigurationProperties", "getUniqueOccurenceFromFile",
    "getUniqueOccurence", "_components", "_componentStructure", "TreeStructure", "DataStructure",
    "_getDocFirstLevel", "_getLevelId", "FirstLevelId", "FirstDocLevelId", "SavePreview", "getPdfFileName",
    "PrintPDF", "printPDFFromPath", "SHEET_METAL_SUBTYPE", "FLAT_PATTERN_DXF", "_setProp", "_checkProperty",
    "_assignProp", "_getProp", "_getPropertyID", "MODEL_STATES_VERSION",
    "renameActiveFile", "removeOccourance", "replaceOccourance", "Close", "CloseAll", "quitApplication"};

}  // namespace

// Walks the rows of kClassTable by name and expects none to be left unanswered. The calls table
// supplies arguments for rows that need a document, an occurrence or a path. Rows share one
// running Inventor, so many arguments are picked to leave the documents usable: top.iam is offered
// its own name, bolt.ipt is replaced by itself, and several property writes get an empty object. A
// row added to the integration needs a line in kClassTable and, if it must be given arguments, an
// entry in calls.
TEST_F(InventorTest, EveryOperationOfTheClassAnswersByName) {
    // The walk goes over an assembly whose every component is found: the fixture's component
    // whose file is missing makes the operations that go through every occurrence fail, as
    // Inventor does.
    auto& placed = model_->store().find(path("top.iam"))->occurrences;
    // placed is a reference into the simulator's store, so erasing here changes the open assembly
    // itself. It has to come before the occurrences are fetched, since Item(1) counts what is
    // left.
    placed.erase(std::remove_if(placed.begin(), placed.end(), [&](const auto& o) { return o.document == path("parts/missing.ipt"); }),
                 placed.end());
    const CadObject top = openDocument("top.iam");
    ASSERT_TRUE(top);
    // Inventor's collections count from 1, so this is the first component of the assembly; it
    // serves the rows that take an occurrence.
    const CadObject occurrence = top->object("ComponentDefinition")->object("Occurrences")->call("Item", {Variant(1)}).toDispatch();
    // Fetched by format identifier, not by display name. The set itself is an argument of _getProp
    // and _getPropertyID, and wrapped in a list of _setProp and _checkProperty.
    const CadObject userSet = top->object("PropertySets")->call("Item", {Variant(std::string(c::USER_DEFINED_FMTID))}).toDispatch();
    // The part is needed for its user parameter and its units, which _parameterRow takes as
    // objects.
    const CadObject bracket = inv_->_open(path("sheet/bracket.ipt"));
    ASSERT_TRUE(bracket);
    const CadObject parameter =
        bracket->object("ComponentDefinition")->object("Parameters")->object("UserParameters")->call("Item", {Variant(1)}).toDispatch();
    const CadObject uiManager = model_->application()->object("UserInterfaceManager");
    // SaveAsByPath, SaveAS, SaveAsConverter and renameActiveFile write into walk, and
    // SetWorkingDirectory and SetUserDirectory point to it, so the folder has to exist before the
    // walk.
    fs::create_directories(path("walk"));
    const Any doc(top), occ(occurrence);
    const Any sets = Any::list({Any(userSet)});
    // The three-part tuple that _addInstanceName and readStructureTreeItemsStandardPartsSummarize
    // take: two empty lists, then a list of name and value pairs holding RELQTY 1.
    const Value tuple = Value::array({Value::array(), Value::array(), Value::array({Value::array({"RELQTY", 1})})});
    const auto p = [&](const std::string& relative) { return Any(Value(path(relative))); };
    // Each entry is a row name with its arguments in order. Rows missing here, such as
    // GetProperties, Save or quitApplication, have no arguments prepared. getOccurrenceProps gets
    // only the occurrence because its counter defaults to 1, while getRelationInfos must be given
    // a counter.
    const std::vector<cad_testing::RowCall> calls = {
        {"GetFileData", {doc}},
        {"prefixedPropName", {Any(Value(c::USER_DEFINED_SET_NAME)), Any(userSet->call("Item", {Variant(1)}).toDispatch())}},
        {"getSpecialPropName", {Any(Value("PropertiesForDesignTrackingPropertiesEnum")), Any(Value(5))}},
        {"_cleanProperties", {doc}},
        {"getOccurrenceProps", {occ}},
        {"getRelationInfos", {Any(Value::object()), Any(Value::object()), Any(Value(1))}},
        {"ReadRelProp2", {occ}},
        {"SetPropertyValues", {Any(Value{{"Walk", "yes"}})}},
        {"SetPropertyValuesToDocument", {p("parts/washer.ipt"), Any(Value{{"Walk", "yes"}})}},
        {"recursionOccurrences", {Any(top->object("ComponentDefinition")->object("Occurrences")), p("walk/nowhere.ipt")}},
        {"_setCurrentName", {p("top.iam")}},
        {"SetCurrentName", {p("top.iam")}},
        {"SetCurrent", {Any(Value(1))}},
        {"GetNewFileName", {Any(Value("new"))}},
        {"_getFileNameByDoc", {doc}},
        {"_getNameByFile", {p("top.iam")}},
        {"_getPartNameByDef", {occ}},
        {"ReferenceName", {occ}},
        {"_getDocType", {doc}},
        {"_getDocExteFromType", {doc}},
        {"Populate", {Any(Value::object()), occ}},
        {"getActiveConfigurationName", {occ}},
        {"getTypeDescription", {occ}},
        {"isOpened", {p("top.iam")}},
        {"GetOpenStatesByPaths", {Any(Value::array({path("top.iam")}))}},
        {"closeFromName", {p("drawings/notes.idw")}},
        {"SetReadOnlyState", {Any(Value(false))}},
        {"openActivateComponentFromFile", {p("top.iam")}},
        {"setSilentOperation", {Any(Value(false))}},
        {"fixDocumentRelation", {p("top.iam")}},
        {"SaveAsByPath", {p("drawings/notes.idw"), p("walk/notes.idw")}},
        {"ReplaceReferenceByPath", {p("other/plate.idw"), p("parts/plate.ipt"), p("parts/washer.ipt")}},
        {"replaceReferenceModel", {p("parts/bolt.ipt"), p("parts/bolt.ipt")}},
        {"InstallInterface", {Any(Value::array())}},
        {"_getButtonDefs", {Any(Value::array())}},
        {"_createRibbonTab", {Any(uiManager), Any(Value::array()), Any(Value::object())}},
        {"_createToolBar", {Any(uiManager), Any(Value::array()), Any(Value::object())}},
        {"_createMenuBar", {Any(uiManager), Any(Value::array()), Any(Value::object())}},
        {"GetProperties3", {Any(Value("")), Any(Value(false))}},
        {"GetProperties2", {doc}},
        {"_get_integration_props", {doc}},
        {"checkReadonly", {doc}},
        {"getSuitableFileProps", {Any(Value::object())}},
        {"checkPkgFiles", {Any(Value::object())}},
        {"GetProperties2ByPath", {p("parts/bolt.ipt")}},
        {"GetProperties2ByAnyObj", {occ}},
        {"mass_update_prop", {Any(Value::object())}},
        {"readAssemlblyStructure", {Any(Value("")), Any(Value(false))}},
        {"getLevelStructure", {doc}},
        {"_storedKey", {p("top.iam"), Any(Value())}},
        {"_occurrenceConfiguration", {occ}},
        {"_addInstanceName", {Any(tuple), occ, Any(Value(true))}},
        {"updateEraseProps", {Any(Value::object())}},
        {"getSingleLevelDescriptor", {doc}},
        {"occurenceReferenceFlags", {occ}},
        {"occurenceExcludedFlags", {occ}},
        {"occurenceNotEnabledFlags", {occ}},
        {"occurenceSuppressedFlags", {occ}},
        {"popupateBomPosDict", {Any(Value::object()), Any(Value(false)), Any(Value("itemnum")), p("top.iam")}},
        {"SetSelectPropertyValues", {Any(Value::object()), Any(Value::object())}},
        {"SetPropertyValuesToDocumentConfiguration", {p("parts/washer.ipt"), Any(Value::object()), Any(Value::object())}},
        {"_writeProps", {doc, Any(Value::object()), Any(Value::object())}},
        {"evaluateInventorProp", {doc, Any(Value("Author"))}},
        {"_evaluateEnumProp", {doc, Any(Value("PropertiesForDesignTrackingPropertiesEnum.kPartNumberDesignTrackingProperties"))}},
        {"_findPropByName", {doc, Any(Value("Author"))}},
        {"getDocumentEntityName", {doc}},
        {"castObj", {doc, Any(Value("AssemblyDocument"))}},
        {"castDocumentType", {doc}},
        {"castObjType", {occ}},
        {"readAllStructureGetDerivedModels", {doc, Any(Value::array())}},
        {"getParameterLinkedParts", {doc, Any(Value::array())}},
        {"readStructureTreeItemsStandardPartsMatchChild", {Any(Value::array()), p("parts/bolt.ipt")}},
        {"readStructureTreeItemsStandardPartsSummarize",
         {Any(Value::array()), Any(Value(false)), Any(tuple), Any(Value::array()), Any(Value(0))}},
        {"getReplaceComp", {Any(Value("bolt:1")), Any(Value("")), p("parts/nut.ipt")}, Value::object(), "getReplaceComp"},
        {"read3dPart", {p("parts/bolt.ipt")}},
        {"read3dAssembly", {p("sub/sub.iam")}},
        {"setEditor", {Any(model_->application()), Any(Value(false))}},
        // The process of a window is had from Windows only.
        {"getProcessId", {}, Value::object(), "not available here"},
        {"SetWorkingDirectory", {p("walk")}},
        {"SetUserDirectory", {p("walk")}},
        {"GetRibbonStatus", {Any(Value("Part"))}},
        {"_isPart", {doc}},
        {"_isAssembly", {doc}},
        {"_isDrawing", {doc}},
        {"_isModel", {doc}},
        {"_isLayout", {doc}},
        {"_getReferredDocs", {doc}},
        {"_getAllReferredDocs", {doc}},
        {"_getDerivedModel", {doc}},
        {"recursiveRawComponents", {doc, Any(Value(false)), Any(Value(false))}},
        {"_checkifopened", {p("top.iam")}},
        {"GetOpenedFile", {p("top.iam")}},
        {"_open", {p("top.iam")}},
        {"_openHidden", {p("top.iam")}},
        {"OpenHidden", {p("top.iam")}},
        {"Open", {p("top.iam")}},
        {"GetOpenedFileStatus", {p("parts/bolt.ipt")}},
        {"activateDocumentFromPath", {p("top.iam")}},
        {"_activateOiDocument", {p("top.iam")}},
        {"Import", {p("parts/washer.ipt")}},
        {"_checkimport", {doc, Any(Value("x.ipt"))}},
        {"SaveAS", {p("walk/copy.iam"), Any(Value(true))}},
        {"SaveAsConverter", {p("walk/copy.stp")}},
        {"activateConfiguration", {Any(Value("[Primary]"))}},
        {"_parameterRow", {Any(bracket->object("UnitsOfMeasure")), Any(parameter), Any(Value(true))}},
        {"getUniqueOccurenceFromFile", {p("parts/bolt.ipt")}},
        {"getUniqueOccurence", {doc}},
        {"_getDocFirstLevel", {doc}},
        {"FirstLevelId", {p("top.iam")}},
        {"FirstDocLevelId", {p("top.iam")}},
        {"printPDFFromPath", {p("drawings/plate.idw")}},
        {"_setProp", {doc, Any(Value("Walk")), Any(Value("x")), sets}},
        {"_checkProperty", {Any(Value("Walk")), sets}},
        {"_assignProp", {doc, Any(Value("Walk4")), Any(Value("y")), Any(Value(false))}},
        {"_getProp", {Any(userSet), Any(Value("Walk"))}},
        {"_getPropertyID", {Any(Value("Walk")), Any(userSet)}},
        {"renameActiveFile", {p("walk/renamed.iam")}},
        {"removeOccourance", {Any(Value("nut:1")), Any(Value(""))}},
        {"replaceOccourance", {p("parts/plate.ipt"), p("parts/washer.ipt")}},
        {"Close", {p("parts/bolt.ipt")}},
    };
    // unansweredRows gives back names, so comparing with an empty list prints the failing rows
    // instead of a bare count.
    EXPECT_EQ(cad_testing::unansweredRows(*inv_, kClassTable, calls), std::vector<std::string>());
    // The base class's rows that take the settings and the CAD's image writer.
    EXPECT_EQ(cad_testing::walkSettingsAndPreview(*inv_, path("top.iam")), std::vector<std::string>());
    EXPECT_EQ(std::set<std::string>(kClassTable.begin(), kClassTable.end()).size(), kClassTable.size()) << "each row once";
}

TEST_F(InventorTest, ByNameAnswersAreThoseOfTheMembers) {
    // Taken before the cases run, because the log lines they write are checked after the loop.
    LogLines log;
    const CadObject top = openDocument("top.iam");
    const CadObject occurrence = top->object("ComponentDefinition")->object("Occurrences")->call("Item", {Variant(1)}).toDispatch();
    const Any doc(top), occ(occurrence);
    const std::string name = occurrence->get("Name").toString();
    const Value tuple = Value::array({Value::array(), Value::array(), Value::array({Value::array({"RELQTY", 1})})});
    Value named = tuple;
    // The expected tuple has one pair more: [["RELQTY", 1], ["CAD_INSTANCE_NAME", name]] in the
    // third list. With the flag false, _addInstanceName must give the tuple back as it came.
    named[2].push_back(Value::array({"CAD_INSTANCE_NAME", name}));
    struct Case {
        const char* row;
        std::vector<Any> args;
        Value answer;
    };
    // Some answers worth tracing: _storedKey makes null and false an empty configuration, but
    // keeps Long. updateEraseProps writes only the flags it is given: none leaves {A: 1} alone,
    // false alone adds EXCLUDE false and no VIRTUAL, and two trues overwrite the old EXCLUDE and
    // add VIRTUAL. GetOpenedFileStatus for parts/none.ipt has false where the document would
    // stand.
    const std::vector<Case> cases = {
        {"IsLocal", {}, false},
        {"IsDefaultConfiguration", {}, true},
        {"getConfigID", {}, false},
        {"getConfigID", {doc}, false},
        {"getActiveConfigurationName", {occ}, ""},
        {"SetCurrent", {Any(Value(7))}, nullptr},
        {"MODEL_STATES_VERSION", {}, 26},
        {"SHEET_METAL_SUBTYPE", {}, "{9C464203-9BAE-11D3-8BAD-0060B0CE6BB4}"},
        {"FLAT_PATTERN_DXF", {}, InventorIntegration::FLAT_PATTERN_DXF},
        {"_storedKey", {Any(Value("a.ipt")), Any(Value())}, Value::array({"a.ipt", ""})},
        {"_storedKey", {Any(Value("a.ipt")), Any(Value(false))}, Value::array({"a.ipt", ""})},
        {"_storedKey", {Any(Value("a.ipt")), Any(Value("Long"))}, Value::array({"a.ipt", "Long"})},
        {"updateEraseProps", {Any(Value{{"A", 1}})}, Value{{"A", 1}}},
        {"updateEraseProps", {Any(Value{{"EXCLUDE", false}}), Any(Value(true)), Any(Value(true))}, Value{{"EXCLUDE", true}, {"VIRTUAL", true}}},
        {"updateEraseProps", {Any(Value::object()), Any(Value(false))}, Value{{"EXCLUDE", false}}},
        {"_addInstanceName", {Any(tuple), occ, Any(Value(false))}, tuple},
        {"_addInstanceName", {Any(tuple), occ, Any(Value(true))}, named},
        {"occurenceReferenceFlags", {occ}, Value::array({true, true})},
        {"occurenceExcludedFlags", {occ}, Value::array({true, true})},
        {"occurenceNotEnabledFlags", {occ}, Value::array({true, true})},
        {"occurenceSuppressedFlags", {occ}, Value::array({true, true})},
        {"ActivateDocument", {Any(Value(false))}, false},
        {"GetOpenedFileStatus", {Any(Value(path("parts/none.ipt")))}, Value::array({false, true})},
        {"fixDocumentRelation", {Any(Value(path("top.iam")))}, false},
        {"GetModelOfLayout", {}, ""},
    };
    for (const auto& c : cases) {
        const Any answer = inv_->call(c.row, c.args);
        // An answer holding an object could not be compared as plain data, so that is ruled out
        // before value() is read.
        EXPECT_FALSE(answer.holdsObject()) << c.row;
        EXPECT_EQ(answer.value(), c.answer) << c.row;
    }
    EXPECT_EQ(activePath(), path("top.iam")) << "SetCurrent changes nothing";
    for (const char* line : {"Occurence reference ", "Occurence excluded ", "Occurence not enabled ", "Occurence suppressed "})
        EXPECT_TRUE(log.contains(std::string(line) + "'" + name + "'")) << line;
    EXPECT_TRUE(log.contains("fixDocumentRelation is not implemented"));
}

// Checks that objects inside lists and pairs come through a call by name as live Inventor objects,
// by reading properties from them. Plain parts of the same answer stay values, so one answer can
// mix the two.
TEST_F(InventorTest, ByNameAnswersHoldingInventorObjectsKeepThem) {
    const CadObject top = openDocument("top.iam");
    // Reads the path through the object that came back, so it works only on a document and not on
    // a plain value.
    const auto fileOf = [](const Any& a) { return a.object()->get("FullFileName").toString(); };
    // An open file with whether the call opened it.
    const Any status = inv_->call("GetOpenedFileStatus", {Any(Value(path("top.iam")))});
    ASSERT_TRUE(status.isCompound());
    ASSERT_EQ(status.items().size(), 2u);
    EXPECT_EQ(fileOf(status.items()[0]), path("top.iam"));
    // False because the fixture already has top.iam open, so the caller has nothing to close.
    EXPECT_EQ(status.items()[1].value(), false);
    const Any opened = inv_->call("GetOpenedFileStatus", {Any(Value(path("drawings/notes.idw")))});
    EXPECT_EQ(fileOf(opened.items()[0]), path("drawings/notes.idw"));
    EXPECT_EQ(opened.items()[1].value(), true) << "opened for the call: the caller closes it";

    // Lists of documents and occurrences, and the level pair of occurrences and their names.
    std::vector<std::string> referred;
    for (const Any& d : inv_->call("_getAllReferredDocs", {Any(top)}).items()) referred.push_back(fileOf(d));
    EXPECT_NE(std::find(referred.begin(), referred.end(), path("parts/bolt.ipt")), referred.end());
    // The pair is parallel: item k of the second list is the name of occurrence k in the first.
    // The first holds objects and is read with items(), the second is plain data and is read with
    // value().
    const Any level = inv_->call("_getLevelId", {Any(Value(path("top.iam")))});
    ASSERT_EQ(level.items().size(), 2u);
    EXPECT_EQ(level.items()[0].items().size(), level.items()[1].value().size());
    EXPECT_EQ(level.items()[1].value()[0], "bolt:1");
    EXPECT_EQ(inv_->call("_getLevelId", {Any(Value(path("parts/none.iam")))}).value(), Value::array({Value::array(), Value::array()}))
        << "a file that is not open gives two empty lists";

    // A property name resolved to its set, its name and its value.
    const Any resolved = inv_->call("_findPropByName", {Any(top), Any(Value("Part Number"))});
    ASSERT_EQ(resolved.items().size(), 3u);
    EXPECT_TRUE(resolved.items()[0].isObject());
    EXPECT_EQ(resolved.items()[1].value(), "Part Number");
    // Not found keeps the shape of three, filled with false, so a caller can take the answer apart
    // before it looks at it.
    EXPECT_EQ(inv_->call("_findPropByName", {Any(top), Any(Value("No such"))}).value(), Value::array({false, false, false}));

    // Written with its sets left out: the document's User Defined Properties.
    inv_->call("_assignProp", {Any(top), Any(Value("Coating")), Any(Value("zinc")), Any(Value(false))});
    // Read back through the member GetProperties, so that the call by name and the direct call are
    // checked against the same document.
    EXPECT_EQ(inv_->GetProperties(Any(top))["Coating"], "zinc");
}

// Takes the rows straight from object_types.def, gives a bare object each type number in turn and
// expects getTypeDescription to answer with that row. After that it pins single values that the
// integration relies on.
TEST_F(InventorTest, EveryObjectTypeOfTheTableIsNamedByItsDescription) {
    struct Row {
        const char* name;
        int value;
        const char* description;
    };
    // The macro turns each entry of the .def file into a row: #name gives the member as text,
    // c::name the constant. The entry's own number is not used, so a row carries the value the
    // constant really has. kDocumentObject, for one, becomes {"kDocumentObject", 50332160,
    // "Document Object."}.
    const std::vector<Row> rows = {
#define INVENTOR_OBJECT_TYPE(name, value, description) {#name, c::name, description},
#include "kestro_cad_inventor/tessarix/object_types.def"
#undef INVENTOR_OBJECT_TYPE
    };
    // A value two members share names the later one, as a table written row after row does.
    std::map<int, const Row*> named;
    // Assignment overwrites, where insert would keep the first. 83978752 is the case in point:
    // kFilletConstantRadiusFaceSetObject and kFilletFaceSetObject both have it, and the second
    // name wins. The pointers stay valid because rows is const and outlives the map.
    for (const auto& row : rows) named[row.value] = &row;
    EXPECT_GE(rows.size(), 1807u);
    for (const auto& [value, row] : named) {
        auto object = std::make_shared<tessarix::com::SimObject>("Thing");
        object->value("Type", Variant(value), false);
        const auto description = inv_->getTypeDescription(object);
        ASSERT_TRUE(description) << row->name;
        EXPECT_EQ(description->name, row->name);
        EXPECT_EQ(description->description, row->description);
    }
    EXPECT_EQ(c::entity_type.at(83978752).name, "kFilletFaceSetObject");
    EXPECT_EQ(c::kFilletConstantRadiusFaceSetObject, 83978752);
    // Each BOM structure is a row too, under a name that is a constant of the same value.
    EXPECT_EQ(c::entity_type.at(c::kDefaultBOMStructure).name, "kDefaultBOMStructure");
    EXPECT_EQ(c::entity_type.at(c::kInseparableBOMStructure).name, "kInseparableBOMStructure");
    EXPECT_EQ(c::kInseparableBOMStructure, 51974);
    // The rows the integration compares with, at Inventor's values.
    const std::vector<std::pair<const char*, int>> relied = {
        {"kDocumentObject", 50332160},          {"kDocumentDescriptorObject", 50407936},
        {"kAssemblyComponentDefinitionObject", 100663808}, {"kComponentOccurrenceObject", 67113776},
        {"kComponentOccurrenceProxyObject", 67113888},     {"kVirtualComponentDefinitionObject", 100675072},
        {"kPhantomBOMStructure", 51971},        {"kApplicationObject", 50331904},
        {"kEdgeCollectionObject", 28928},       {"kFaceCollectionObject", 40704}};
    // The name is checked as well as the number: a constant with the right value could still be
    // hidden in entity_type by a later row of the same value.
    for (const auto& [name, value] : relied) {
        ASSERT_TRUE(c::entity_type.count(value)) << name;
        EXPECT_EQ(c::entity_type.at(value).name, name);
    }
    // These ten numbers tell kinds of document apart and not kinds of object. No row may name
    // them, so that an object whose Type is a document kind gets no description; the cast test
    // expects the same of kPartDocumentObject.
    for (int documentType = 12289; documentType <= 12298; ++documentType) EXPECT_FALSE(c::entity_type.count(documentType));
}

// The table holds every member of the listing of Inventor's enumeration it was written from,
// at the listing's value, described by the member's name cut into words.
TEST(InventorConstants, TheObjectTypesAreThoseOfTheListing) {
    // The listing lies outside the source folder and may be absent; then the test is skipped, not
    // failed.
    const fs::path listing = fs::path(larkspan_where::sourceDir()) / "../shared/inventor/object_types.tsv";
    if (!fs::exists(listing)) GTEST_SKIP() << listing << " is absent: no listing of Inventor's object types to compare with";
    std::ifstream in(listing);
    std::map<int, std::string> last;  // the member a value names: the listing's last of that value
    int members = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        const auto tab = line.find('\t');
        // Each line is a name, a tab and a number. Without the tab the cut below would be wrong,
        // so the line itself is shown and the test ends.
        ASSERT_NE(tab, std::string::npos) << line;
        // stoi stops at the first character that is no digit, so a carriage return left at the end
        // of the line does no harm. Assigning again lets the last member of a value win, the rule
        // the table follows too.
        last[std::stoi(line.substr(tab + 1))] = line.substr(0, tab);
        // Counts lines, not values: two members with one value add two here but one entry to last.
        ++members;
    }
    // Fixed so that a listing that gained or lost a member is noticed even where the member shares
    // its value with another.
    EXPECT_EQ(members, 1807);
    for (const auto& [value, name] : last) {
        ASSERT_TRUE(c::entity_type.count(value)) << name << " " << value;
        EXPECT_EQ(c::entity_type.at(value).name, name) << value;
    }
    // The loop shows that each listed value is in the table; the exact size shows that nothing
    // else is, apart from those seven.
    EXPECT_EQ(c::entity_type.size(), last.size() + 7) << "the listing's values and the seven BOM structures";
    // How a name is cut: the leading k goes, a run of capitals stays one word until the capital
    // that starts the next (DWGArcProxyObject gives DWG Arc Proxy Object), and a digit stays with
    // the letter after it (3D, 2d). The last two descriptions end in a full stop, since their text
    // is not made from the name.
    const struct {
        int value;
        const char* description;
    } described[] = {{c::kEdgeCollectionObject, "Edge Collection Object"},
                     {c::kSketch3DObject, "Sketch 3D Object"},
                     {c::kBSplineCurve2dDefinitionObject, "B Spline Curve 2d Definition Object"},
                     {c::kDWGArcProxyObject, "DWG Arc Proxy Object"},
                     {c::kFileUIEventsObject, "File UI Events Object"},
                     {c::kObjectCollectionObject, "Object Collection Object"},
                     // Inventor's own words, where they are known.
                     {c::kDocumentObject, "Document Object."},
                     {c::kApplicationObject, "Inventor Application Object."}};
    for (const auto& row : described) EXPECT_EQ(c::entity_type.at(row.value).description, row.description);
}

// Objects are reached late bound: each cast answers the object itself, usable by member name,
// and says at debug level that the typed view was not had. A document is cast to its kind's
// interface; nothing casts to nothing; a type number the table does not know is an error.
TEST_F(InventorTest, CastsAnswerTheLateBoundObjectAndSaySo) {
    const CadObject top = openDocument("top.iam");
    ASSERT_TRUE(top);
    // The test opens nothing itself: the bolt is among the documents Inventor has open from the
    // fixture.
    const CadObject part = openDocument("parts/bolt.ipt");
    ASSERT_TRUE(part);
    // A bare object with only what the casts and checks read: Type to choose the interface, Name
    // to prove the result can be used by member name.
    auto typed = [](int type) {
        auto object = std::make_shared<tessarix::com::SimObject>("Thing");
        object->value("Type", Variant(type), false);
        object->value("Name", Variant(std::string("thing")), false);
        return object;
    };
    // The interface name is the member's without its k and without every Object in it:
    // kComponentOccurrenceObject gives ComponentOccurrence, kObjectCollectionObject gives
    // Collection. Documents take the name of their kind instead, through castDocumentType.
    const struct {
        CadObject object;
        bool byType;  // castObjType, else castDocumentType
        const char* interfaceName;
    } casts[] = {{typed(c::kComponentOccurrenceObject), true, "ComponentOccurrence"},
                 {typed(c::kComponentOccurrenceProxyObject), true, "ComponentOccurrenceProxy"},
                 {typed(c::kAssemblyComponentDefinitionObject), true, "AssemblyComponentDefinition"},
                 {typed(c::kObjectVisibilityObject), true, "Visibility"},
                 {typed(c::kObjectCollectionObject), true, "Collection"},
                 {part, false, "PartDocument"},
                 {top, false, "AssemblyDocument"}};
    for (const auto& cast : casts) {
        LogLines log;
        const CadObject got = cast.byType ? inv_->castObjType(cast.object) : inv_->castDocumentType(cast.object);
        EXPECT_TRUE(tessarix::com::sameObject(got, cast.object)) << cast.interfaceName;
        // The line is compared by its start and by its closing words; the error text between them
        // is left open, so it can change without breaking the test.
        const std::string line = std::string("DEBUG|CastTo ") + cast.interfaceName + " failed (NotImplementedError(";
        ASSERT_EQ(log.lines().size(), 1u) << cast.interfaceName;
        EXPECT_EQ(log.lines()[0].rfind(line, 0), 0u) << log.lines()[0];
        EXPECT_NE(log.lines()[0].find(")): late bound instead"), std::string::npos) << log.lines()[0];
        // Documents are asked for FullFileName and the bare objects for Name, a property each of
        // them has.
        EXPECT_FALSE(got->get(cast.byType ? "Name" : "FullFileName").toString().empty()) << cast.interfaceName;
    }
    LogLines log;
    EXPECT_EQ(inv_->castDocumentType(nullptr), nullptr);
    EXPECT_TRUE(log.lines().empty());
    // The two ways differ for a number without a row: the lookup answers empty, the cast throws
    // CadError.
    EXPECT_FALSE(inv_->getTypeDescription(typed(c::kPartDocumentObject)));
    EXPECT_THROW(inv_->castObjType(typed(c::kPartDocumentObject)), tessarix::CadError);
}

// Each property-set enumeration reads its document's set by Inventor's format identifier, and
// its members by Inventor's property ids; the user-defined set is read by property name.
TEST(InventorConstants, PropertySetEnumerationsFindTheirSetsAndIds) {
    const struct {
        const char* set;
        const char* fmtid;
        const char* member;
        int id;
    } cases[] = {
        {c::PropertiesForSummaryInformationEnum, "{F29F85E0-4FF9-1068-AB91-08002B27B3D9}", "kTitleSummaryInformation", 2},
        {c::PropertiesForDocSummaryInformationEnum, "{D5CDD502-2E9C-101B-9397-08002B2CF9AE}", "kCompanyDocSummaryInformation", 15},
        {c::PropertiesForDesignTrackingPropertiesEnum, "{32853F0F-3444-11D1-9E93-0060B03C1CA6}", "kPartNumberDesignTrackingProperties", 5},
        {c::PropertiesForUserDefinedPropertiesEnum, "{D5CDD505-2E9C-101B-9397-08002B2CF9AE}", "kDummyUserDefinedProperties", 0},
    };
    // Equal sizes let the loop index both lists, and a set added to PROP_SETS without a row here
    // fails at once.
    ASSERT_EQ(c::PROP_SETS.size(), std::size(cases));
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const auto& e = cases[k];
        EXPECT_EQ(c::PROP_SETS[k].first, e.set) << "read in this order";
        // propSetFmtid gives an optional, so an empty answer compares as a mismatch rather than
        // being dereferenced.
        EXPECT_EQ(c::propSetFmtid(e.set), std::optional<std::string>(e.fmtid)) << e.set;
        // The inverse map has to lead back from the identifier to the same name, so both tables
        // change together.
        EXPECT_EQ(c::PROP_SETS_INV.at(e.fmtid), e.set);
        const auto& members = c::PROPERTY_SET_VALS.at(e.set);
        const auto member = std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.first == e.member; });
        ASSERT_NE(member, members.end()) << e.member;
        EXPECT_EQ(member->second, e.id) << e.member;
    }
    EXPECT_EQ(std::string(c::USER_DEFINED_SET_NAME), c::PropertiesForUserDefinedPropertiesEnum);
    // The display name leads to the same identifier as the enumeration: both end at
    // {D5CDD505-2E9C-101B-9397-08002B2CF9AE}.
    EXPECT_EQ(c::propertySetMatch.at("User Defined Properties"), c::propSetFmtid(c::USER_DEFINED_SET_NAME));
}

TEST_F(InventorTest, ModelParametersNamedByInventorAloneAreLeftOut) {
    openVisible("sheet/bracket.ipt");
    // The store's own record of the document, so a change to its data is what Inventor's objects
    // show from then on.
    const auto doc = model_->store().find(path("sheet/bracket.ipt"));
    ASSERT_TRUE(doc);
    Value model = Value::array();
    // Only a small d followed by digits to the end is a name Inventor gave. d0, d7 and d123 fit;
    // D1 has a capital, d has no digit, d1a goes on after the digit and xd1 starts with another
    // letter, so these stay.
    for (const char* name : {"d0", "d7", "d123", "D1", "d", "d1a", "xd1", "Thickness"})
        model.push_back(Value{{"name", name}, {"value", 1.0}, {"units", "mm"}, {"expression", "10 mm"}});
    doc->data["parameters"]["model"] = model;
    Value listed = Value::array();
    for (const auto& row : inv_->readActiveDocumentParameters()) {
        // User parameters are marked global and are passed over, which leaves the model parameters
        // in the order they were written.
        if (row["is_global"] == false) listed.push_back(row["name"]);
    }
    EXPECT_EQ(listed, Value::array({"D1", "d", "d1a", "xd1", "Thickness"}));

    // One row by name, in the parameter's own units.
    const CadObject bracket = inv_->_checkifopened(path("sheet/bracket.ipt"));
    const CadObject length =
        bracket->object("ComponentDefinition")->object("Parameters")->object("UserParameters")->call("Item", {Variant(1)}).toDispatch();
    const Value row = inv_->call("_parameterRow", {Any(bracket->object("UnitsOfMeasure")), Any(length), Any(Value(true))}).value();
    EXPECT_EQ(row["name"], "Length");
    // The expression says 800 mm, and the value comes in millimetres too. Inventor stores lengths
    // in centimetres, as in the rows above where 1.0 goes with 10 mm, so 800 here means a
    // conversion by ten.
    EXPECT_NEAR(row["value"].get<double>(), 800.0, 1e-9);
    EXPECT_EQ(row["expression"], "800 mm");
    EXPECT_EQ(row["is_global"], true);
}

TEST_F(InventorTest, TheOperationsTakeTheirArgumentsByTheNamesTheyAreKnownBy) {
    // The bridge may name the arguments of a call: each name is part of the operation's contract.
    struct Case {
        const char* row;
        Value named;
    };
    // A renamed parameter would break these calls even though the operation still works with
    // arguments by position. The names are spelled as the operations declare them, rapairPack
    // included.
    const std::vector<Case> cases = {
        {"popupateBomPosDict", {{"bomPosDict", Value::object()}, {"rowsEnum", false}, {"itemNumPropName", "itemnum"},
                                {"parentPath", path("top.iam")}}},
        {"GetOpenedFileStatus", {{"fileName", path("parts/none.ipt")}, {"activateDocument", false}}},
        {"SaveAS", {{"newFilePath", path("walk/copy.iam")}, {"saveAsCopy", true}}},
        {"fixDocumentRelation", {{"openFileName", path("top.iam")}, {"rapairPack", Value::object()}}},
        {"read2dStructure", {{"previewFromCAD", false}, {"onlyFirstLevel", true}}},
        {"getFileExtension", {{"objDocument", false}}},
        {"GetRibbonStatus", {{"ribbonName", "Part"}}},
    };
    fs::create_directories(path("walk"));
    // read2dStructure is given no document and works on the active one, so a drawing is opened to
    // be that.
    openVisible("drawings/plate.idw");
    // The list of arguments by position is empty, so nothing but the names can carry them. Answers
    // are not compared; a row passes when it does not throw.
    for (const auto& c : cases) EXPECT_NO_THROW(inv_->call(c.row, {}, c.named)) << c.row;
}

// The by-name rows' defaults are the operations' own: the document to activate before a
// reference is replaced is none unless given.
TEST_F(InventorTest, ByNameDefaultsAreTheOperationsOwn) {
    // Each parameter by its place: its name and its default, none where it must be given.
    struct Case {
        const char* operation;
        std::size_t place;
        const char* name;
        std::optional<Value> defaultValue;
    };
    // Value() is a default that is null; nullopt means that there is no default and the caller
    // must give the argument. The walk over the class table therefore passes a counter to
    // getRelationInfos, but not to getOccurrenceProps, where it is 1.
    const Case cases[] = {
        {"replaceReferenceModel", 2, "activeDocPath", Value()},
        {"getRelationInfos", 2, "counter", std::nullopt},
        {"getOccurrenceProps", 2, "counter", Value(1)},
    };
    for (const Case& c : cases) {
        const tessarix::Member* member = InventorIntegration::integrationClass().resolve(c.operation);
        ASSERT_NE(member, nullptr) << c.operation;
        // Place counts from 0, so place 2 needs at least three parameters before it may be
        // indexed.
        ASSERT_GT(member->params.size(), c.place) << c.operation;
        const tessarix::Param& param = member->params[c.place];
        EXPECT_EQ(param.name, c.name) << c.operation;
        // Two optionals are equal only if both are empty or both hold equal values, so a null
        // default is not taken for a missing one.
        EXPECT_EQ(param.defaultValue, c.defaultValue) << c.operation << "." << c.name;
    }
    // Left out, the reference is replaced in the active document.
    openVisible("top.iam");
    // The bolt is replaced by itself, so the call can run through without changing what the
    // assembly refers to.
    EXPECT_NO_THROW(inv_->call("replaceReferenceModel", {Any(Value(path("parts/bolt.ipt"))), Any(Value(path("parts/bolt.ipt")))}));
}
