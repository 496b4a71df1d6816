// The 3D reader against a SolidWorks whose assembly holds itself, whose feature tree leads
// back to where it began, which counts more equations than it can hold, or which places a
// component with numbers that are none: the read ends, with a warning or an error, and its
// record holds numbers only.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "common/pycompat.h"
#include "solidworks_test_support.h"
#include "tessarix/errors.h"
#include "tessarix/read3d_support.h"
#include "tessarix/schema3d.h"

using namespace solidworks_testing;
using tessarix::com::SimObject;
using tessarix::com::Variant;

namespace {

class Read3dBadAnswersTest : public SolidWorksTest {
protected:
    std::string fixtureName() const override { return "bodies.json"; }
    std::shared_ptr<sim::cad::Document> loaded(const std::string& relative) { return model_->store().find(path(relative)); }
    static std::shared_ptr<SimObject> sim(const CadObject& object) { return std::static_pointer_cast<SimObject>(object); }
    // The feature after `feature` in the tree, none after the last.
    static CadObject next(const CadObject& feature) { return feature->call("GetNextFeature").toDispatch(); }
};

TEST_F(Read3dBadAnswersTest, AnAssemblyThatHoldsItselfIsReadOnceWithAWarning) {
    const Value before = sw_->read3dAssembly(path("frame.sldasm"), Value());
    // frame.sldasm holds sub.sldasm, which holds frame.sldasm again: SolidWorks lists the
    // components of each turn of the cycle.
    addOccurrence("sub.sldasm", "frame-1", "frame.sldasm");
    const Value a = sw_->read3dAssembly(path("frame.sldasm"), Value());
    EXPECT_TRUE(tessarix::schema3d::check_assembly(a).empty()) << a.dump();
    EXPECT_EQ(a["warnings"], Value::array({"Reference cycle at '" + path("frame.sldasm") + "', not followed further"}));
    ASSERT_EQ(a["assemblies"].size(), 2u) << a["assemblies"].dump();
    EXPECT_EQ(a["assemblies"][1]["path"], Value::array({"sub-1", "frame-1"})) << "listed where it stands, and not read further";
    EXPECT_EQ(a["assemblies"][1]["file"], path("frame.sldasm"));
    EXPECT_EQ(a["leaves"], before["leaves"]) << "each leaf once";
}

TEST_F(Read3dBadAnswersTest, AFeatureTreeThatLeadsBackEndsWithAWarning) {
    const Value before = sw_->read3dPart("", Value());
    const CadObject first = openDocument("bracket.sldprt")->call("FirstFeature").toDispatch();
    ASSERT_TRUE(first);
    CadObject last = first;
    while (const CadObject after = next(last)) last = after;
    // The last feature answers the first as its next; the sketch under the first extrusion
    // answers that extrusion as its own first sub-feature.
    sim(last)->method("GetNextFeature", [first](const tessarix::com::Args&) { return Variant(first); }, 0, 0);
    const CadObject extrusion = next(first);
    ASSERT_EQ(extrusion->call("Name").toString(), "Boss-Extrude1");
    const CadObject sketch = extrusion->call("GetFirstSubFeature").toDispatch();
    ASSERT_TRUE(sketch);
    sim(sketch)->property("GetFirstSubFeature", [extrusion](const tessarix::com::Args&) { return Variant(extrusion); });

    const Value p = sw_->read3dPart("", Value());
    EXPECT_TRUE(tessarix::schema3d::check_part(p).empty()) << p.dump();
    EXPECT_EQ(p["warnings"], Value::array({"Reference cycle at 'Origin' in the feature tree, not followed further",
                                           "Reference cycle at 'Boss-Extrude1' in the sub-features of 'Sketch1', not followed further"}))
        << "each once, though the tree is walked for the features and again for the dimensions";
    EXPECT_EQ(p["features"], before["features"]);
    EXPECT_EQ(p["dimensions"], before["dimensions"]);
}

TEST_F(Read3dBadAnswersTest, AnEquationCountPastWhatSolidWorksHoldsEndsTheReadAtOnce) {
    const Value before = sw_->read3dPart("", Value());
    const auto manager = sim(openDocument("bracket.sldprt")->call("GetEquationMgr").toDispatch());
    ASSERT_TRUE(manager);
    for (const long long count : {1LL << 40, static_cast<long long>(tessarix::read3d::MAX_ITEMS) + 1}) {
        SCOPED_TRACE(count);
        manager->method("GetCount", [count](const tessarix::com::Args&) { return Variant(count); }, 0, 0);
        model_->monitor()->resetCalls();
        try {
            sw_->read3dPart("", Value());
            ADD_FAILURE() << "a count of " << count << " ends the read";
        } catch (const tessarix::CadError& e) {
            EXPECT_EQ(std::string(e.what()), "SolidWorks counts " + std::to_string(count) +
                                                 " equations, more than the 1000000 a read takes from one collection");
        }
        EXPECT_EQ(model_->monitor()->calls("EquationMgr.Equation"), 0) << "no equation asked for";
    }
    // A count SolidWorks can hold is read as before, an equation it cannot give passed over
    // (it holds six).
    manager->method("GetCount", [](const tessarix::com::Args&) { return Variant(7LL); }, 0, 0);
    EXPECT_EQ(sw_->read3dPart("", Value())["dimensions"], before["dimensions"]);
}

TEST_F(Read3dBadAnswersTest, APlacementThatIsNoNumberLeavesItsComponentOutWithAWarning) {
    const auto frame = loaded("frame.sldasm");
    ASSERT_TRUE(frame);
    const Value placed = frame->occurrences[0].attributes["transform"];
    // Numbers of the transform (rotation 0-8, translation in metres 9-11, scale 12) that are
    // none, and finite ones the record cannot hold: a translation too large for millimetres, a
    // rotation times its scale. The record's cell is named.
    struct Case {
        std::vector<std::pair<std::size_t, double>> set;
        std::string holds;
    };
    const std::vector<Case> cases = {{{{9, std::nan("")}}, "nan in cell 12"},
                                     {{{9, HUGE_VAL}}, "inf in cell 12"},
                                     {{{9, -HUGE_VAL}}, "-inf in cell 12"},
                                     {{{10, 1e306}}, "inf in cell 13"},
                                     {{{0, 1e306}, {12, 1e3}}, "inf in cell 0"}};
    for (const Case& c : cases) {
        frame->occurrences[0].attributes["transform"] = placed;
        for (const auto& [cell, number] : c.set) frame->occurrences[0].attributes["transform"][cell] = number;
        const Value a = sw_->read3dAssembly(path("frame.sldasm"), Value());
        EXPECT_TRUE(tessarix::schema3d::check_assembly(a).empty()) << a.dump();
        EXPECT_EQ(a["warnings"], Value::array({"the placement of ['bracket-1'] holds " + c.holds + ": the occurrence is left out"}));
        EXPECT_EQ(a["leaves"].size(), 3u);
        cad_testing::expectLeftOutAndFinite(a, Value::array({"bracket-1"}));
    }
}

}  // namespace
