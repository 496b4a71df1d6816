// The 3D reader against an Inventor whose assembly holds itself or places an occurrence with
// numbers that are none: the read ends, with a warning, and its record holds numbers only.
#include <gtest/gtest.h>

#include <cmath>

#include "common/pycompat.h"
#include "inventor_test_support.h"
#include "tessarix/schema3d.h"

using namespace inventor_testing;

namespace {

// These tests corrupt the loaded documents and then read them. loaded() returns the document the
// simulator itself holds, so an edit made through it is what the next read sees.
class Read3dBadAnswersTest : public InventorTest {
protected:
    std::string fixtureName() const override { return "bodies.json"; }
    std::shared_ptr<sim::cad::Document> loaded(const std::string& relative) { return model_->store().find(path(relative)); }
};

TEST_F(Read3dBadAnswersTest, AnAssemblyThatHoldsItselfIsWalkedOnceWithAWarning) {
    // top3d.iam holds sub3d.iam, which holds top3d.iam again.
    addOccurrence("sub3d.iam", "top3d:1", "top3d.iam");
    // That this call returns at all is the first thing tested: following the cycle would never
    // end.
    const Value a = inv_->read3dAssembly("", Value());
    EXPECT_TRUE(tessarix::schema3d::check_assembly(a).empty()) << a.dump();
    EXPECT_EQ(a["warnings"], Value::array({"Reference cycle at '" + path("top3d.iam") + "', not followed further"}));
    EXPECT_EQ(a["assemblies"], Value::parse(R"([{"path": ["sub3d:1"], "file": ")" + path("sub3d.iam") + R"(", "variant": ""},
        {"path": ["sub3d:1", "top3d:1"], "file": ")" + path("top3d.iam") + R"(", "variant": ""}])"))
        << "the assembly met again is listed where it stands, and not walked";
    // The same three leaves as without the cycle, so the repeated assembly adds none a second
    // time.
    EXPECT_EQ(a["leaves"].size(), 3u);
}

TEST_F(Read3dBadAnswersTest, APlacementThatIsNoNumberLeavesItsOccurrenceOutWithAWarning) {
    const auto top = loaded("top3d.iam");
    ASSERT_TRUE(top);
    // None of these three can be written as a JSON number, so a matrix holding one would spoil the
    // record.
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        // Edits the first occurrence, cube:1, in place, each pass replacing the previous bad
        // value. The x offset lands in matrix cell 12, the cell the warning names.
        top->occurrences[0].attributes["offset"] = Value::array({bad, 0.0, 0.0});
        const Value a = inv_->read3dAssembly("", Value());
        EXPECT_TRUE(tessarix::schema3d::check_assembly(a).empty()) << a.dump();
        EXPECT_EQ(a["warnings"], Value::array({"the placement of ['cube:1'] holds " + common::pycompat::floatRepr(bad) +
                                               " in cell 12: the occurrence is left out"}));
        // Two of the three leaves remain; only the misplaced one is lost.
        EXPECT_EQ(a["leaves"].size(), 2u);
        cad_testing::expectLeftOutAndFinite(a, Value::array({"cube:1"}));
    }
}

}  // namespace
