// The props tuple and the feature-tree walk of the welded frame: golden reads, the rows each
// level must hold (configurations and same-named files apart, exclusion read, virtual,
// suppressed and missing components left out), the cut-list BOM in every mode, and what a read
// leaves behind.
#include <gtest/gtest.h>

#include <set>

#include "kestro_cad_solidworks/tessarix/method_timing.h"
#include "solidworks_test_support.h"

using namespace solidworks_testing;
using tessarix::com::Variant;

namespace {

// The rows of a level as "part number (configuration) xN [excluded]".
std::vector<std::string> rowsOf(const Value& children) {
    std::vector<std::string> out;
    for (const auto& child : children) {
        const Value& tuple = child[0];
        Value number = SolidWorksTest::pairValue(tuple[0], "PartNumber");
        if (number == "<absent>") number = SolidWorksTest::pairValue(tuple[0], "feature_name");
        std::string row = number.get<std::string>();
        if (tuple[3] != "") row += " (" + tuple[3].get<std::string>() + ")";
        row += " x" + SolidWorksTest::pairValue(tuple[2], "RELQTY").dump();
        if (SolidWorksTest::pairValue(tuple[2], "EXCLUDE") == true) row += " excluded";
        out.push_back(row);
    }
    return out;
}

const Value& childOf(const Value& children, const std::string& partNumber) {
    for (const auto& child : children)
        if (SolidWorksTest::pairValue(child[0][0], "PartNumber") == partNumber) return child;
    static const Value none;
    ADD_FAILURE() << "no row " << partNumber;
    return none;
}

}  // namespace

TEST_F(SolidWorksTest, PropsTupleAndStructureMatchGolden) {
    Value golden = Value::object();
    golden["props tuple"] = normalized(sw_->GetProperties3("", true));
    golden["props map Long"] = normalized(sw_->GetProperties3("Long", false));
    for (const bool summarize : {true, false}) {
        for (const char* level : {"ALL", "FIRST"}) {
            const std::string key = std::string("summarize=") + (summarize ? "true" : "false") + " level=" + level;
            golden[key] = normalized(sw_->readAssemlblyStructure("", false, level, summarize, false, !summarize));
        }
    }
    expectGolden("weldframe_structure", golden);
}

TEST_F(SolidWorksTest, LevelRowsKeepFilesConfigurationsAndExclusionApart) {
    const Value node = sw_->readAssemlblyStructure("", false, "ALL", true, false, false);
    // The folder of the tree that holds the washer is a node of its own, with the props of the
    // level that holds it (the top assembly's) and the washer below it. Two configurations of
    // the bolt, the excluded and the used plate, and the two spacer.SLDPRT of two folders stay
    // apart; the virtual cover, the missing file and the suppressed nut are left out.
    EXPECT_EQ(rowsOf(node[1]), (std::vector<std::string>{"0042 (Default) x1", "B-8 (M8) x2", "B-10 (M10) x1", "P-1 (Default) x1 excluded",
                                                         "P-1 (Default) x1", "WF-1 (Default) x1", "S-1 (Default) x1", "H-1 (Default) x1",
                                                         "SA (Default) x1", "SB (Default) x1", "D-1 (Default) x1"}));
    EXPECT_EQ(rowsOf(node[1][0][1]), (std::vector<std::string>{"W-1 (Default) x1"}));
    // The sub-assembly under two parents: the same children under both, read once.
    EXPECT_EQ(rowsOf(childOf(node[1], "S-1")[1]), (std::vector<std::string>{"B-8 (M8) x1", "PIN-1 (Default) x1"}));
    EXPECT_EQ(rowsOf(childOf(childOf(node[1], "H-1")[1], "S-1")[1]), (std::vector<std::string>{"B-8 (M8) x1", "PIN-1 (Default) x1"}));
    // The weldment's cut list: the excluded item gets no row and does not end the list.
    const Value& frame = childOf(node[1], "WF-1");
    EXPECT_EQ(rowsOf(frame[1]), (std::vector<std::string>{"Cut-List-Item1 (Default) x1", "Cut-List-Item3 (Default) x1"}));
    EXPECT_EQ(pairValue(frame[1][1][0][0], "LENGTH"), "2.50") << "number-like texts stay texts";
    EXPECT_EQ(pairValue(frame[1][0][0][2], "link_kind"), "RfTree");
    EXPECT_EQ(pairValue(frame[1][1][0][0], "POSITION"), 2);
    // The derived part: its raw material row, whose own stock feature leads back (a cycle).
    const Value& derived = childOf(node[1], "D-1");
    EXPECT_EQ(rowsOf(derived[1]), (std::vector<std::string>{"BASE-1 (Default) x1"}));
    EXPECT_TRUE(derived[1][0][1].empty());

    // One row per occurrence with instance names.
    const Value instances = sw_->readAssemlblyStructure("", false, "ALL", false, false, true);
    EXPECT_EQ(pairValue(instances[1][2][0][2], "CAD_INSTANCE_NAME"), "bolt-2");
    EXPECT_EQ(rowsOf(instances[1]).size(), 12u);
    // Summed rows with instance names: the row made where a file is first met carries that
    // occurrence's name, the occurrences summed into it add none.
    const Value summed = sw_->readAssemlblyStructure("", false, "ALL", true, false, true);
    ASSERT_EQ(rowsOf(summed[1])[1], "B-8 (M8) x2");
    EXPECT_EQ(pairValue(summed[1][1][0][2], "CAD_INSTANCE_NAME"), pairValue(instances[1][1][0][2], "CAD_INSTANCE_NAME"));
    EXPECT_EQ(pairValue(summed[1][1][0][2], "CAD_INSTANCE_NAME"), "bolt-1");
    int named = 0;
    for (const auto& pair : summed[1][1][0][2]) named += pair[0] == "CAD_INSTANCE_NAME";
    EXPECT_EQ(named, 1);
    // Level case does not matter; any other level reads no children.
    EXPECT_EQ(sw_->readAssemlblyStructure("", false, "first", true, false, false)[1].size(), 11u);
    EXPECT_TRUE(sw_->readAssemlblyStructure("", false, "NONE", true, false, false)[1].empty());
}

TEST_F(SolidWorksTest, CutListBomInEachMode) {
    // The walk of a document's tree in a mode, by name, as a caller names the mode; the
    // document is the active one, as for the walk below a document.
    const auto walk = [&](const CadObject& doc, const char* mode) {
        sw_->ActivateDocument(doc);
        const CadObject root = tessarix::access::object(tessarix::access::object(doc, "FeatureManager"), "GetFeatureTreeRootItem");
        return sw_->call("readStructureTreeItems", {tessarix::Any(root), Value(false), Value(1), Value(true), Value(mode)}).value();
    };
    openVisible("weld/frame.SLDPRT");
    const CadObject frame = sw_->_activeDocument();
    const std::vector<std::string> cutList{"Cut-List-Item1 (Default) x1", "Cut-List-Item3 (Default) x1"};
    {
        // Each cut-list item read is named on the standard output, not in the log.
        const LogLines log;
        ::testing::internal::CaptureStdout();
        sw_->getLevelStructure(frame, "cut_plus_raw_bom");
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Evaluate feature 'Cut-List-Item1'    'Cut-List-Item1'\n"), std::string::npos) << out;
        EXPECT_FALSE(log.contains("Evaluate feature"));
    }
    struct Case {
        const char* mode;
        std::vector<std::string> rows;
    };
    for (const Case& c : std::vector<Case>{
             {"cut_list_bom", cutList}, {"cut_plus_raw_bom", cutList}, {"cut_list_or_raw", cutList}, {"raw_material_bom", {}}, {"", {}}}) {
        EXPECT_EQ(rowsOf(walk(frame, c.mode)), c.rows) << c.mode;
        // The structure read below a document walks in the mode that keeps both, whatever mode
        // it is given.
        EXPECT_EQ(rowsOf(sw_->getLevelStructure(frame, c.mode)), cutList) << c.mode;
    }
    // A derived part in the modes that keep raw material, and those that drop it.
    openVisible("parts/derived.SLDPRT");
    const CadObject derived = sw_->_activeDocument();
    const std::vector<std::string> raw{"BASE-1 (Default) x1"};
    EXPECT_EQ(rowsOf(walk(derived, "raw_material_bom")), raw);
    EXPECT_EQ(rowsOf(walk(derived, "cut_list_or_raw")), raw);
    EXPECT_TRUE(walk(derived, "cut_list_bom").empty());
    openVisible("parts/derived.SLDPRT");
    for (const char* mode : {"cut_list_bom", "raw_material_bom", ""}) EXPECT_EQ(rowsOf(sw_->getLevelStructure(derived, mode)), raw) << mode;
    EXPECT_EQ(activePath(), path("parts/derived.SLDPRT")) << "the document that was active is active again";
}

TEST_F(SolidWorksTest, ReadLeavesDocumentsAsFoundAndEndsOnCycles) {
    const auto before = openPaths();
    LogLines log;
    sw_->readAssemlblyStructure("", false, "ALL", true, false, false);
    EXPECT_EQ(openPaths(), before);
    EXPECT_EQ(activePath(), path("top.SLDASM"));
    EXPECT_TRUE(log.contains("Reference cycle at"));
    EXPECT_TRUE(log.contains("INFO|Component virtual"));
    EXPECT_EQ(log.count("INFO|Component missing or suppressed"), 2);
    EXPECT_TRUE(log.contains("[perf-sw] method")) << "the timing report follows every structure read";
    EXPECT_TRUE(kestro_cad_solidworks::timing::snapshot().empty());

    // A read that fails half-way still makes the former document active again.
    model_->monitor()->inject("Feature.GetTypeName", tessarix::com::busy(-1));
    EXPECT_THROW(sw_->readAssemlblyStructure("", false, "ALL", true, false, false), std::exception);
    model_->monitor()->clearFaults();
    EXPECT_EQ(activePath(), path("top.SLDASM"));
    EXPECT_EQ(kestro_cad_solidworks::timing::openCalls(), 0u);

    // A read that ends well and cannot make the former document active again says so: the
    // caller is told, as of any refusal of SolidWorks, and nothing is logged in its place.
    const CadObject top = sw_->_activeDocument();
    const int activations = model_->monitor()->calls("ActivateDoc3");
    sw_->getLevelStructure(top, "cut_plus_raw_bom", true, Value::array(), true, "FIRST", false);
    ASSERT_EQ(model_->monitor()->calls("ActivateDoc3") - activations, 2) << "the document read, then the former one";
    model_->monitor()->inject("ActivateDoc3", tessarix::com::Fault{tessarix::com::E_FAIL, {}, 1, 1, {}});
    const LogLines refused;
    EXPECT_THROW(sw_->getLevelStructure(top, "cut_plus_raw_bom", true, Value::array(), true, "FIRST", false), tessarix::com::ComError);
    EXPECT_FALSE(refused.contains("Unable to activate the former document again"));
}

TEST_F(SolidWorksTest, OneNameMapPerInterfaceAndTreeItemIdsOnce) {
    sw_->readAssemlblyStructure("", false, "ALL", true, false, false);
    EXPECT_EQ(sw_->treeItemIdLookups(), 4) << "the four tree-item members resolved once";
    const auto& maps = sw_->namePrototypes();
    ASSERT_EQ(maps.count("component"), 1u);
    // Each member of a component is resolved once, however many components were read.
    EXPECT_LE(maps.at("component")->lookups(), 8);
    const int calls = model_->monitor()->calls("Component2.GetPathName");
    sw_->readAssemlblyStructure("", false, "ALL", true, false, false);
    EXPECT_EQ(model_->monitor()->calls("Component2.GetPathName"), 2 * calls) << "a second read costs the same";
}

// Each component the walk evaluates is asked for its configuration through
// getActiveConfigurationName, timed with its line, and through the component's name map.
TEST_F(SolidWorksTest, EachComponentsConfigurationIsReadAndTimedByItsOperation) {
    model_->monitor()->resetCalls();
    const LogLines log;
    sw_->readAssemlblyStructure("", false, "ALL", false, false, false);
    const int asked = model_->monitor()->calls("Component2.ReferencedConfiguration");
    ASSERT_GT(asked, 0);
    EXPECT_EQ(log.count("DEBUG|[perf-conf] try ok   "), asked);
    EXPECT_EQ(log.count(" ms  Component2"), asked) << "the type name of each component";
    EXPECT_LE(sw_->namePrototypes().at("component")->lookups(), 8);
}

TEST_F(SolidWorksTest, DrawingModelsAsLayoutNodes) {
    openVisible("drawings/plate.SLDDRW");
    LogLines log;
    const Value node = sw_->readAssemlblyStructure("", false, "ALL", true, false, false);
    EXPECT_EQ(node[0][3], "");
    EXPECT_EQ(pairValue(node[0][0], "INTEGRATION_FILE_TYPE"), "2DLY");
    ASSERT_EQ(node[1].size(), 2u) << "one node per model, for the first view that shows it";
    EXPECT_EQ(pairValue(node[1][0][0][2], "EXCLUDE"), true);
    EXPECT_EQ(pairValue(node[1][0][0][2], "link_kind"), "LyTree");
    EXPECT_EQ(node[1][1][0][3], "M10");
    EXPECT_TRUE(log.contains("Missing view reference found 'Drawing View4'"));
    EXPECT_EQ(sw_->ModelFromLayout().size(), 2u);
}

TEST_F(SolidWorksTest, AllReferencedFilesOfAnAssemblyAndADrawingLeaveNothingOpen) {
    const auto has = [](const Value& list, const std::string& p) {
        for (const auto& v : list)
            if (v == p) return true;
        return false;
    };
    LogLines log;
    const auto before = openPaths();
    const Value all = sw_->GetAllReferenced();
    EXPECT_EQ(openPaths(), before) << "what the walk opened is closed again";
    for (const char* p : {"top.SLDASM", "parts/bolt.SLDPRT", "parts/plate.SLDPRT", "holder/holder.SLDASM", "parts/pin.SLDPRT"})
        EXPECT_TRUE(has(all, path(p))) << p;
    std::set<std::string> distinct;
    for (const auto& v : all) distinct.insert(v.get<std::string>());
    EXPECT_EQ(distinct.size(), all.size()) << "each path once";
    EXPECT_TRUE(log.contains("DEBUG|[GetAllReferenced] : End  =  Regular."));

    openVisible("drawings/plate.SLDDRW");
    const Value drawn = sw_->call("GetAllReferenced").value();
    EXPECT_TRUE(has(drawn, path("parts/plate.SLDPRT")));
    EXPECT_TRUE(has(drawn, path("parts/bolt.SLDPRT")));
    EXPECT_FALSE(has(drawn, path("drawings/plate.SLDDRW"))) << "not the drawing itself";
}

// An assembly of three lightweight components, whose files SolidWorks leaves unloaded.
class LightweightTest : public SolidWorksTest {
protected:
    std::string fixtureName() const override { return "lightweight.json"; }
    std::vector<CadObject> components() const {
        const CadObject doc = openDocument("top.SLDASM");
        const CadObject root = doc->call("ConfigurationManager").toDispatch()->call("ActiveConfiguration").toDispatch()->call(
            "GetRootComponent3", {Variant(true)}).toDispatch();
        std::vector<CadObject> out;
        for (const auto& k : root->call("GetChildren").toVector()) out.push_back(k.toDispatch());
        return out;
    }
};

// SolidWorks loads a lightweight component's file only when the component is resolved: until
// then the component tells its state and gives no document, and the file is not open.
TEST_F(LightweightTest, ALightweightComponentsFileIsLoadedOnlyWhenItIsResolved) {
    EXPECT_EQ(openPaths(), (std::vector<std::string>{path("top.SLDASM")}));
    ASSERT_EQ(components().size(), 3u);
    for (const CadObject& c : components()) {
        const std::string name = c->call("Name2").toString();
        EXPECT_TRUE(c->call("IsLightWeight").toBool()) << name;
        EXPECT_FALSE(c->call("IsSuppressed").toBool()) << name;
        EXPECT_FALSE(c->call("IsLoaded").toBool()) << name;
        EXPECT_TRUE(c->call("GetModelDoc2").isNothing()) << name;
    }
    EXPECT_FALSE(sw_->_checkifopened(path("parts/a.SLDPRT"))) << "not open for the integration either";
    // Listed and placed without their files: the assembly's component list, their placements
    // and their bodies load nothing.
    EXPECT_EQ(openDocument("top.SLDASM")->call("GetComponents", {Variant(false)}).toVector().size(), 3u);
    for (const CadObject& c : components()) {
        EXPECT_FALSE(c->call("Transform2").isNothing());
        c->call("GetBodies2", {Variant(0)});
    }
    EXPECT_EQ(openPaths(), (std::vector<std::string>{path("top.SLDASM")}));
    // The exclusion map names what SolidWorks gives no document for as "NOT_FOUND".
    EXPECT_EQ(sw_->DataStructure(), Value::parse(R"({"NOT_FOUND": false})"));

    // The structure read resolves them first: every file is loaded and read.
    const Value node = sw_->readAssemlblyStructure(Value(), false);
    EXPECT_EQ(node[1].size(), 3u) << node.dump();
    auto open = openPaths();
    std::sort(open.begin(), open.end());
    EXPECT_EQ(open, (std::vector<std::string>{path("parts/a.SLDPRT"), path("parts/b.SLDPRT"), path("parts/c.SLDPRT"), path("top.SLDASM")}));
    for (const CadObject& c : components()) {
        EXPECT_FALSE(c->call("IsLightWeight").toBool());
        EXPECT_TRUE(c->call("IsLoaded").toBool());
        ASSERT_FALSE(c->call("GetModelDoc2").isNothing());
        EXPECT_EQ(c->call("GetModelDoc2").toDispatch()->call("GetPathName").toString(), c->call("GetPathName").toString());
    }
    // Closing the assembly unloads what it loaded; opened again, it is lightweight again, and
    // resolving it loads every file below it at once.
    model_->application()->call("CloseDoc", {Variant(path("top.SLDASM"))});
    EXPECT_TRUE(openPaths().empty());
    openVisible("top.SLDASM");
    EXPECT_EQ(openPaths(), (std::vector<std::string>{path("top.SLDASM")}));
    openDocument("top.SLDASM")->call("ResolveAllLightWeightComponents", {Variant(false)});
    EXPECT_EQ(openPaths().size(), 4u);
}

// Each component file the walk opens is closed once its derived models are read, before the
// next file's are: the first file opened is closed again while the last is still read.
TEST_F(LightweightTest, AllReferencedClosesEachFileItOpenedOnceItsDerivedModelsAreRead) {
    const std::size_t before = openPaths().size();
    std::vector<std::size_t> seen;
    model_->monitor()->setSleeper([&](std::chrono::milliseconds) { seen.push_back(openPaths().size()); });
    // Every reference listing asks for a pause, which the sleeper above takes instead of
    // waiting: it notes how many documents are open at each listing.
    model_->monitor()->inject("ListExternalFileReferences", tessarix::com::Fault{tessarix::com::S_OK, std::chrono::milliseconds(1), 0, -1, {}});
    const Value all = sw_->GetAllReferenced();
    model_->monitor()->clearFaults();
    for (const char* p : {"top.SLDASM", "parts/a.SLDPRT", "parts/b.SLDPRT", "parts/c.SLDPRT"})
        EXPECT_NE(std::find(all.begin(), all.end(), Value(path(p))), all.end()) << p;
    // The top's own listing, then those of a, b and c, the three opened first and closed in turn.
    EXPECT_EQ(seen, (std::vector<std::size_t>{before, before + 3, before + 2, before + 1}));
    EXPECT_EQ(openPaths().size(), before) << "what the walk opened is closed again";

    // SolidWorks refuses the listing of b: the walk ends there, logged, with what it found; a is
    // closed already, and b and c, opened for the walk, stay open as the walk left them.
    model_->monitor()->inject("ListExternalFileReferences", tessarix::com::Fault{tessarix::com::E_FAIL, {}, 2, 1, {}});
    LogLines log;
    const Value some = sw_->GetAllReferenced();
    model_->monitor()->clearFaults();
    EXPECT_EQ(some.size(), 4u) << some.dump();
    EXPECT_TRUE(log.contains("ERROR|[GetAllReferenced] : Exception raised. "));
    EXPECT_TRUE(log.contains("DEBUG|[GetAllReferenced] : End  =   with Exception."));
    auto open = openPaths();
    std::sort(open.begin(), open.end());
    EXPECT_EQ(open, (std::vector<std::string>{path("parts/b.SLDPRT"), path("parts/c.SLDPRT"), path("top.SLDASM")}));
}

TEST_F(SolidWorksTest, TheExclusionMapNamesAComponentWithoutADocumentNotFound) {
    // The virtual cover, the missing file and the suppressed nut give SolidWorks no document:
    // their entry stands under "NOT_FOUND", as the file name of no document reads.
    const Value map = normalized(sw_->DataStructure());
    EXPECT_EQ(map.value("NOT_FOUND", Value("<absent>")), false);
    EXPECT_EQ(map.size(), 11u) << map.dump();
    EXPECT_EQ(sw_->call("DataStructure").value(), sw_->DataStructure()) << "by name the same map";
}

TEST_F(SolidWorksTest, TheBomRowBuildersAnswerByName) {
    using tessarix::Any;
    const Value tuple = sw_->GetProperties2(openDocument("top.SLDASM"));
    const std::string top = path("top.SLDASM");
    const Value node = Value::array({tuple, Value::array()});
    const auto relqty = [](const Value& n) { return pairValue(n[0][2], "RELQTY"); };
    // The node of a level a repeated file is summed into: by its path, the first of the level.
    EXPECT_EQ(sw_->call("readStructureTreeItemsStandardPartsMatchChild", {Value::array({node}), Value(top)}).value(), node);
    EXPECT_EQ(sw_->call("readStructureTreeItemsStandardPartsMatchChild", {Value::array({node}), Value(path("parts/bolt.SLDPRT"))}).value(),
              false);
    // Summed: the match's quantity raised; without a match, the saved row appended.
    const Value summed = sw_->call("readStructureTreeItemsStandardPartsSummarize", {Value::array({node}), node, tuple, Value::array(), Value("k")}).value();
    ASSERT_EQ(summed.size(), 1u);
    EXPECT_EQ(relqty(summed[0]), 2);
    const Value appended = sw_->call("readStructureTreeItemsStandardPartsSummarize", {Value::array({node}), Value(false), tuple, Value::array(), Value("k")}).value();
    EXPECT_EQ(appended.size(), 2u);
    LogLines log;
    Value bare = tuple;
    bare[2] = Value::array();
    const Value unsummed = sw_->call("readStructureTreeItemsStandardPartsSummarize", {Value::array({node}), node, bare, Value::array(), Value("k")}).value();
    EXPECT_EQ(unsummed.size(), 2u);
    EXPECT_TRUE(log.contains("ERROR|Cannot summarize quantity for 'k'"));
    // The end of a level by BOM mode: raw-material rows, cut-list rows, both, either, neither.
    const Value cut = Value::array({sw_->getSuitableFileProps(Value::object({{"feature_name", "Cut-List-Item1"}}), false, "RfTree")});
    const Value raw = Value::array({Value::array({sw_->getRawMaterialProps(openDocument("top.SLDASM")), Value::array()})});
    struct Mode {
        const char* mode;
        Value cutRows;
        std::size_t nodes;
        const char* first;
    };
    for (const Mode& m : {Mode{"cut_plus_raw_bom", cut, 2, "RfTree"}, Mode{"cut_list_bom", cut, 1, "RfTree"}, Mode{"cut_list_or_raw", cut, 1, "RfTree"},
                          Mode{"cut_list_or_raw", Value::array(), 1, "RfTree"}, Mode{"raw_material_bom", cut, 1, "RfTree"},
                          Mode{"", cut, 0, ""}}) {
        const Value three = sw_->call("readStructureTreeItemsCutListRawMat", {Value(m.mode), m.cutRows, raw, Value::array()}).value();
        EXPECT_EQ(three[0].size(), m.nodes) << m.mode;
        EXPECT_EQ(three[1], m.cutRows) << "the rows answered as given";
        if (m.nodes) {
            EXPECT_EQ(pairValue(three[0][0][0][2], "link_kind"), m.first) << m.mode;
        }
    }
    // A raw-material part's tuple: linked as a reference, in its active configuration.
    const Value rawTuple = sw_->call("getRawMaterialProps", {Any(openDocument("top.SLDASM")), Value(false)}).value();
    EXPECT_EQ(pairValue(rawTuple[2], "link_kind"), "RfTree");
    EXPECT_EQ(rawTuple[3], sw_->_activeConfiguration(openDocument("top.SLDASM")));
    // The instance name among the relation attributes, only when asked.
    const CadObject bolt = sw_->_components().at(0);
    EXPECT_EQ(pairValue(sw_->call("_addInstanceName", {Any(tuple), Any(bolt), Value(true)}).value()[2], "CAD_INSTANCE_NAME"), "bolt-1");
    EXPECT_EQ(sw_->call("_addInstanceName", {Any(tuple), Any(bolt), Value(false)}).value(), tuple);
    // A virtual component and a suppressed one, as SolidWorks says.
    std::map<std::string, std::pair<bool, bool>> states;
    for (const auto& component : sw_->_components())
        states[component->call("Name2").toString()] = {sw_->call("checkComponentVirtual", {Any(component)}).value().get<bool>(),
                                                       sw_->call("checkComponentSuppressed", {Any(component)}).value().get<bool>()};
    EXPECT_EQ(states.at("cover-1").first, true);
    EXPECT_EQ(states.at("nut-1").second, true);
    EXPECT_EQ(states.at("bolt-1"), std::make_pair(false, false));
}
