// References beside the occurrence tree: reference cycles that must end, derived and
// parameter-linked parts, standard parts counted into one row, every file the active document
// needs, the occurrence lists, and the walk's progress.
#include <gtest/gtest.h>

#include <algorithm>

#include "inventor_test_support.h"
#include "kestro_cad_inventor/tessarix/com_access.h"
#include "kestrova/progress/progress.h"

using namespace inventor_testing;
using tessarix::Any;

namespace {

class LinkedTest : public InventorTest {
protected:
    std::string fixtureName() const override { return "linked.json"; }

    // The part numbers of a list of structure nodes, each with its children in brackets.
    static std::string tree(const Value& nodes) {
        std::string out;
        for (const auto& node : nodes) {
            if (!out.empty()) out += " ";
            out += pairValue(node[0][0], "Part Number").get<std::string>();
            if (pairValue(node[0][2], "EXCLUDE") == true) out += "!";
            if (!node[1].empty()) out += "[" + tree(node[1]) + "]";
        }
        return out;
    }
    std::vector<std::string> sorted(const Value& names) const {
        std::vector<std::string> out;
        for (const auto& n : names) out.push_back(normalized(n).get<std::string>());
        std::sort(out.begin(), out.end());
        return out;
    }
    // The document of a fixture file, opened without a window when it is not open yet.
    CadObject document(const std::string& relative) { return inv_->_open(path(relative)); }
};

// A node as the structure walk makes it: the file path in slot 5, RELQTY among the relation
// attributes at slot 2.
Value node(const std::string& file, const Value& relation) {
    Value tuple = Value::array({Value::array(), Value::array(), relation, "", "", file, "", "", "", "", "", ""});
    return Value::array({tuple, Value::array()});
}

}  // namespace

TEST_F(LinkedTest, AnAssemblyThatContainsItselfIsReadOnceAndTheWalkEnds) {
    LogLines log;
    const Value structure = inv_->readAssemlblyStructure("", false, "ALL", true, false, false);
    // arm.iam holds wrist.iam, which holds arm.iam again: that use is left out, the rest is read.
    EXPECT_EQ(tree(structure[1]), "ARM[WRIST[PIN] PIN] ARM![WRIST[PIN] PIN] DERIVED V-LABEL");
    EXPECT_GE(log.count("WARNING|Reference cycle at '" + path("arm.iam") + "', not followed further"), 1);

    // The occurrence lists end the same way: the inner use of arm is listed, not walked again.
    std::vector<std::string> names;
    for (const auto& occurrence : inv_->_componentStructure()) names.push_back(occurrence->get("Name").toString());
    EXPECT_EQ(names, (std::vector<std::string>{"arm:1", "wrist:1", "arm:1", "pin:1", "pin:1", "arm:2", "wrist:1", "arm:1",
                                               "pin:1", "pin:1", "derived:1"}));
    EXPECT_EQ(inv_->TreeStructure().size(), names.size());

    // So do the flat read and the activation of a component, which search the same tree.
    const Value flat = inv_->readAllStructure(false);
    ASSERT_EQ(flat.size(), 2u);
    inv_->activateDocumentFromPath(path("pin.ipt"));
    EXPECT_EQ(model_->application()->object("ActiveEditDocument")->get("FullFileName").toString(), path("pin.ipt"));
}

TEST_F(LinkedTest, DerivedPartsAreListedWithTheirBasesAndDerivationCyclesEnd) {
    Value children = Value::array();
    inv_->readAllStructureGetDerivedModels(document("derived.ipt"), children);
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(tree(children), "BASE STOCK");
    EXPECT_EQ(pairValue(children[0][0][2], "link_kind"), "RfTree");
    // An assembly adds nothing.
    Value none = Value::array();
    EXPECT_TRUE(inv_->readAllStructureGetDerivedModels(document("cell.iam"), none).empty());

    // Two parts derived from each other: each lists the other once, and the walk ends.
    LogLines log;
    const auto loop = inv_->_getDerivedModel(document("loop_a.ipt"), true);
    ASSERT_EQ(loop.size(), 1u);
    EXPECT_EQ(loop[0]->get("FullFileName").toString(), path("loop_b.ipt"));
    EXPECT_TRUE(log.contains("Reference cycle at '" + path("loop_a.ipt") + "'"));

    // The active part's direct bases, each once.
    inv_->activateDocumentFromPath(path("derived.ipt"));
    openVisible("derived.ipt");
    EXPECT_EQ(inv_->DerivedFromModel(), Value::array({path("base.ipt")}));
    // A refusal of Inventor's is no answer that nothing derives.
    model_->monitor()->inject("ComponentDefinition.ReferenceComponents", tessarix::com::Fault{tessarix::com::E_FAIL, {}, 0, 1, {}});
    EXPECT_THROW(inv_->DerivedFromModel(), tessarix::com::ComError);
}

TEST_F(LinkedTest, ParameterPartsOfEveryDepthStandSideBySideAndTheirCycleEnds) {
    const CadObject skeleton = document("skeleton.ipt");
    const auto openBefore = openPaths();
    LogLines log;
    // pin.ipt is a child already; gone.ipt is missing on disk; limits.ipt is found through
    // sizes.ipt; sizes.ipt refers back to skeleton.ipt, which is being walked.
    Value children = Value::array({node(path("pin.ipt"), Value::array({Value::array({"RELQTY", 1})}))});
    const Value found = inv_->getParameterLinkedParts(skeleton, children);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(pairValue(found[0][0], "Part Number"), "SIZES");
    EXPECT_EQ(found[0][3], "");
    EXPECT_EQ(pairValue(found[0][2], "link_kind"), "RfTree");
    std::vector<std::string> files;
    for (const auto& child : children) files.push_back(normalized(child[0][5]).get<std::string>());
    EXPECT_EQ(files, (std::vector<std::string>{"<root>/pin.ipt", "<root>/params/limits.ipt", "<root>/params/sizes.ipt"}));
    EXPECT_TRUE(log.contains("WARNING|Parameter Part not found '" + path("params/gone.ipt") + "'"));
    EXPECT_TRUE(log.contains("WARNING|Reference cycle at '" + path("skeleton.ipt") + "'"));
    EXPECT_EQ(openPaths(), openBefore) << "nothing opened for the walk stays open";

    // Every referenced file a child already: nothing found, only the check line logged.
    LogLines quiet;
    Value all = Value::array({node(path("params/limits.ipt"), Value::array()), node(path("skeleton.ipt"), Value::array())});
    EXPECT_TRUE(inv_->getParameterLinkedParts(document("params/sizes.ipt"), all).empty());
    EXPECT_EQ(all.size(), 2u);
    EXPECT_TRUE(quiet.contains("DEBUG|Check parameter part for '" + path("params/sizes.ipt") + "'"));
    EXPECT_FALSE(quiet.contains("Parameter found"));
}

TEST_F(LinkedTest, StandardPartsAreCountedIntoOneRowPerFile) {
    using I = kestro_cad_inventor::InventorIntegration;
    const Value relation = Value::array({Value::array({"EXCLUDE", false}), Value::array({"RELQTY", 1})});
    Value rows = Value::array();
    for (int piece = 0; piece < 3; ++piece) {
        const Value saved = node("C:/Std/Screw.ipt", relation);
        I::readStructureTreeItemsStandardPartsSummarize(rows, I::readStructureTreeItemsStandardPartsMatchChild(rows, "C:/Std/Screw.ipt"),
                                                        saved[0], saved[1], piece);
    }
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(pairValue(rows[0][0][2], "RELQTY"), 3);
    // Paths compare exactly: another letter case or separator is another row.
    EXPECT_EQ(I::readStructureTreeItemsStandardPartsMatchChild(rows, "C:/Std/Screw.ipt"), &rows[0]);
    EXPECT_EQ(I::readStructureTreeItemsStandardPartsMatchChild(rows, "C:/Std/SCREW.ipt"), nullptr);
    EXPECT_EQ(I::readStructureTreeItemsStandardPartsMatchChild(rows, "c:\\std\\Screw.ipt"), nullptr);
    EXPECT_EQ(I::readStructureTreeItemsStandardPartsMatchChild(rows, "C:/Std/Nut.ipt"), nullptr);

    // A matched row that keeps RELQTY elsewhere still counts the piece there.
    Value shifted = Value::array({node("C:/Std/Nut.ipt", Value::array({Value::array({"RELQTY", 2.0})}))});
    const Value saved = node("C:/Std/Nut.ipt", relation);
    I::readStructureTreeItemsStandardPartsSummarize(shifted, &shifted[0], saved[0], saved[1], "nut");
    EXPECT_EQ(pairValue(shifted[0][0][2], "RELQTY"), 3.0);

    // A piece without RELQTY is a row of its own, after an error line.
    LogLines log;
    const Value bare = node("C:/Std/Nut.ipt", Value::array({Value::array({"EXCLUDE", false})}));
    I::readStructureTreeItemsStandardPartsSummarize(shifted, &shifted[0], bare[0], bare[1], "nut:7");
    EXPECT_EQ(shifted.size(), 2u);
    EXPECT_TRUE(log.contains("ERROR|Cannot summarize quantity for 'nut:7'"));
}

TEST_F(LinkedTest, AllReferencedFilesOfAnAssemblyAPartAndADrawing) {
    LogLines log;
    EXPECT_EQ(sorted(inv_->GetAllReferenced()),
              (std::vector<std::string>{"<root>/arm.iam", "<root>/base.ipt", "<root>/cell.iam", "<root>/derived.ipt", "<root>/pin.ipt",
                                        "<root>/stock.ipt", "<root>/wrist.iam"}));
    EXPECT_TRUE(log.contains("DEBUG|[GetAllReferenced] : End = 'Regular'."));

    openVisible("drawings/derived.idw");
    EXPECT_EQ(sorted(inv_->GetAllReferenced()),
              (std::vector<std::string>{"<root>/base.ipt", "<root>/derived.ipt", "<root>/pin.ipt", "<root>/stock.ipt"}))
        << "a drawing's models and their bases, not the drawing";

    openVisible("derived.ipt");
    EXPECT_EQ(sorted(inv_->GetAllReferenced()), (std::vector<std::string>{"<root>/base.ipt", "<root>/derived.ipt", "<root>/stock.ipt"}));
}

TEST_F(LinkedTest, AllReferencedAnswersWhatItHadWhenInventorFailsHalfWay) {
    openVisible("derived.ipt");
    model_->monitor()->inject("Document.Type", tessarix::com::Fault{tessarix::com::E_FAIL, {}, 1, -1, {}});
    LogLines log;
    const Value names = inv_->GetAllReferenced();
    EXPECT_EQ(names, Value::array({path("derived.ipt")}));
    EXPECT_TRUE(log.contains("ERROR|[GetAllReferenced] : Exception raised. "));
    EXPECT_TRUE(log.contains("DEBUG|[GetAllReferenced] : End = ' with Exception'."));

    // With nothing open it answers an empty list and raises nothing.
    model_->monitor()->clearFaults();
    inv_->CloseAll();
    EXPECT_EQ(inv_->GetAllReferenced(), Value::array());
}

TEST_F(LinkedTest, OccurrenceListsOfOneLevel) {
    const auto first = inv_->_getDocFirstLevel(document("cell.iam"));
    EXPECT_EQ(first.occurrences.size(), 4u);
    EXPECT_EQ(first.names, Value::array({"arm:1", "arm:2", "derived:1", ""})) << "a virtual component places no document";
    EXPECT_EQ(inv_->FirstDocLevelId(path("cell.iam")), first.names);
    EXPECT_EQ(inv_->FirstDocLevelId(path("not_open.iam")), Value::array());
    EXPECT_TRUE(inv_->_getDocFirstLevel(document("pin.ipt")).names.empty());

    // The first use of a file decides its exclusion flag.
    EXPECT_EQ(normalized(inv_->DataStructure()),
              Value::parse(R"({"<root>/arm.iam": false, "<root>/derived.ipt": false})"));
    // An occurrence that is no iAssembly member answers an empty map.
    EXPECT_EQ(inv_->DataStructure(inv_->_getDocFirstLevel(document("cell.iam")).occurrences[0]), Value::object());

    // A file placed twice on the first level answers both; a sub-assembly's own do not count.
    EXPECT_EQ(inv_->getUniqueOccurenceFromFile(path("arm.iam")).size(), 2u);
    EXPECT_TRUE(inv_->getUniqueOccurenceFromFile(path("pin.ipt")).empty());

    LogLines log;
    EXPECT_TRUE(inv_->_components(inv_->_getDocFirstLevel(document("cell.iam")).occurrences[2]).empty());
    EXPECT_TRUE(log.contains("ERROR|Occurrences for 'derived:1'. ERR: "));
    openVisible("pin.ipt");
    EXPECT_TRUE(inv_->TreeStructure().empty());
}

TEST_F(LinkedTest, TheWalkReportsEachOccurrenceItReads) {
    std::vector<std::string> steps;
    int done = 0;
    inv_->progress = std::make_shared<kestrova::progress::CallbackReporter>(
        [&](const std::string& message, std::optional<long long> current, std::optional<long long> total) {
            EXPECT_FALSE(current || total) << "the walk reports the message only";
            steps.push_back(message);
        },
        [&] { ++done; });
    inv_->readAssemlblyStructure("", false, "FIRST", true, false, false);
    EXPECT_EQ(steps, (std::vector<std::string>{"Reading arm:1", "Reading arm:2", "Reading derived:1", "Reading Label:1"}));
    EXPECT_EQ(done, 0) << "ending the reporting is its owner's business";
}
