// The assembly structure read: summarized and not, levels, read-only sub-assemblies, drafts,
// missing files, same-named files of two folders and reference cycles.
#include "common/pycompat.h"
#include "solidedge_test_support.h"

namespace solidedge_testing {
namespace {

class StructureTest : public SolidEdgeTest {};

TEST_F(StructureTest, SummarizedFrameMatchesItsGolden) {
    LogLines log;
    const Value node = se_->readAssemlblyStructure(false, "ALL", true, false);
    expectGolden("frame_summarized", outline(node));
    EXPECT_EQ(log.count("File Ghost.par:1 is missing !!"), 1);
    // The top node carries slot 3 "" and EXCLUDE false.
    EXPECT_EQ(node[0][3], "");
    EXPECT_EQ(pairValue(node[0][2], "EXCLUDE"), false);
}

TEST_F(StructureTest, UnsummarizedRowsCarryTheirOwnInstanceNames) {
    const Value node = se_->readAssemlblyStructure(false, "all", false, true);
    expectGolden("frame_each_occurrence", outline(node));
}

TEST_F(StructureTest, SubAssemblyUnderTwoParentsIsReadOnce) {
    model_->monitor()->resetCalls();
    const Value node = se_->readAssemlblyStructure(false, "ALL", true, false);
    // Sub.asm sits under the top and under Mid.asm with the same children.
    Value underTop, underMid;
    for (const auto& child : node[1]) {
        const std::string file = child[0][5].get<std::string>();
        if (file == path("sub/Sub.asm")) underTop = child[1];
        if (file == path("mid/Mid.asm")) underMid = child[1][0][1];
    }
    ASSERT_FALSE(underTop.is_null());
    EXPECT_EQ(underTop, underMid);
    // Its occurrences were listed once: the second parent is answered from the read's cache.
    int subOccurrenceNames = 0;
    for (const auto& call : model_->monitor()->callLog()) subOccurrenceNames += call == "SubOccurrence.Name";
    EXPECT_EQ(subOccurrenceNames, 0);
}

TEST_F(StructureTest, LevelsAndKindsOfTheActiveDocument) {
    struct Case {
        const char* open;
        const char* level;
        std::size_t children;
    };
    const Case cases[] = {{"top.asm", "first", 7}, {"top.asm", "root", 0}, {"parts/Leg.par", "ALL", 0},
                          {"drawings/Frame.dft", "root", 2}, {"drawings/Notes.dft", "ALL", 0}};
    for (const auto& c : cases) {
        open(c.open);
        const Value node = se_->readAssemlblyStructure(false, c.level, true, false);
        EXPECT_EQ(node[1].size(), c.children) << c.open << " " << c.level;
        for (const auto& child : node[1]) {
            if (std::string(c.level) == "first") {
                EXPECT_TRUE(child[1].empty());
            }
        }
    }
    open("drawings/Frame.dft");
    const Value layout = se_->readAssemlblyStructure(false, "ALL", true, false);
    EXPECT_EQ(layout[1][0][0][5], path("top.asm"));
    EXPECT_EQ(pairValue(layout[1][0][0][2], "link_kind"), "LyTree");
}

TEST_F(StructureTest, ReadOnlySubAssemblyKeepsItsBomUnlessAskedToSkipIt) {
    const auto frozen = [&](const Value& node) {
        for (const auto& child : node[1]) {
            if (child[0][5] == path("ro/Frozen.asm")) return child;
        }
        return Value();
    };
    const Value read = frozen(se_->readAssemlblyStructure(false, "ALL", true, false));
    EXPECT_EQ(pairValue(read[0][0], "READONLY"), true);
    EXPECT_EQ(read[1].size(), 1u);
    EXPECT_TRUE(frozen(se_->readAssemlblyStructure(true, "ALL", true, false))[1].empty());
}

TEST_F(StructureTest, SameNamedFilesOfTwoFoldersAreTwoRows) {
    const Value node = se_->readAssemlblyStructure(false, "ALL", true, false);
    Value numbers = Value::array();
    for (const auto& child : node[1]) {
        if (child[0][5].get<std::string>().find("Bolt.par") != std::string::npos)
            numbers.push_back(pairValue(child[0][0], "Document Number"));
    }
    EXPECT_EQ(numbers, Value::array({"B-A", "B-B"}));
}

TEST_F(StructureTest, ReferenceCycleEndsWithAWarning) {
    LogLines log;
    open("cyc/A.asm");
    const Value node = se_->readAssemlblyStructure(false, "ALL", true, false);
    expectGolden("cycle", outline(node));
    EXPECT_TRUE(log.contains("Reference cycle at"));
}

}  // namespace
}  // namespace solidedge_testing

namespace solidedge_testing {
namespace {

// A row's triple value by name; "<absent>" when the row has none.
Value triple(const Value& row, const std::string& name) {
    for (const auto& t : row) {
        if (t[0] == name) return t[1];
    }
    return "<absent>";
}

TEST_F(StructureTest, OlderAssemblyReadLeavesAReadOnlyAssemblyAloneAndReadsEachFileOnce) {
    open("ro/Frozen.asm");
    const Value frozen = se_->readAllStructure(false, false, false);
    EXPECT_EQ(triple(frozen[0], "CREATE_BOM"), true);
    EXPECT_TRUE(frozen[1].empty()) << "a read-only assembly's children are not read";
    open("sub/Sub.asm");
    LogLines log;
    const Value sub = se_->readAllStructure(false, false, false);
    ASSERT_EQ(sub[1].size(), 3u);
    EXPECT_EQ(sub[1][1], sub[1][2]) << "the pin's two uses are one node";
    // Each use of the pin says where its node is, the one taken from the read's storage too.
    const std::string pin = triple(sub[1][1][0], "FILE_PATH").get<std::string>();
    EXPECT_EQ(log.count("DEBUG|[readAssemblyStructure] Stored Prop "), 4) << "the sub-assembly and its three uses";
    EXPECT_EQ(log.count("    " + common::pycompat::repr(Value(pin))), 2);
    EXPECT_TRUE(se_->readAllStructure(false, true, false)[1].empty());
}

// The older assembly read catches nothing of its own: a placed file that is missing ends the
// read with Solid Edge's error, and no node leaves the missing file out unsaid.
TEST_F(StructureTest, OlderAssemblyReadEndsAtAMissingFile) {
    try {
        const Value node = se_->readAllStructure(false, false, false);
        ADD_FAILURE() << "read without Ghost.par: " << node[1].size() << " children";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("The file could not be found: "), std::string::npos) << e.what();
    }
}

// The documents a document refers to: an assembly's, each once; a part, asked all the same,
// refuses to list occurrences, which is logged at error level, and refers to nothing.
TEST_F(StructureTest, ReferredDocumentsAreAskedOfEveryDocument) {
    open("sub/Sub.asm");
    std::vector<std::string> referred;
    for (const auto& doc : se_->_getReferredDocs(se_->_activeDocument())) referred.push_back(se_->_getFileNameByDoc(doc));
    EXPECT_EQ(referred.size(), 2u) << "the pin used twice is one document";
    open("parts/Leg.par");
    model_->monitor()->resetCalls();
    LogLines log;
    EXPECT_TRUE(se_->_getReferredDocs(se_->_activeDocument()).empty());
    EXPECT_EQ(model_->monitor()->calls("Occurrences"), 1) << "the part is asked";
    EXPECT_EQ(log.count("ERROR|"), 1) << (log.lines().empty() ? "" : log.lines().front());
}

TEST_F(StructureTest, OlderDraftReadAndDerivedModelsEndOnCycles) {
    LogLines log;
    open("drawings/Frame.dft");
    const Value draft = se_->readAllStructure(false, false, false);
    EXPECT_EQ(triple(draft[0], "DOC_TYPE"), "2D");
    EXPECT_EQ(triple(draft[0], "CREATE_BOM"), "<absent>");
    ASSERT_EQ(draft[1].size(), 2u);
    EXPECT_EQ(triple(draft[1][1][0], "REFERRED"), true);
    open("derived/Bracket.par");
    EXPECT_EQ(se_->DerivedFromModel(), Value::array({path("derived/Blank.par")}));
    const Value all = se_->_getDerivedModel(se_->_activeDocument(), true);
    EXPECT_EQ(all.size(), 2u) << all.dump();
    EXPECT_TRUE(log.contains("Reference cycle at"));
}

}  // namespace
}  // namespace solidedge_testing
