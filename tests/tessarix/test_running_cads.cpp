// The CAD picker's running-object lookup over the automation runtime: simulated programs in
// the running-object table are found, asked whether they hold a document, and told apart from
// programs that are only installed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include "kestrova/ui/cad_picker.h"
#include "sim/cad/inventor/inventor.h"
#include "tessarix/com/simulated.h"
#include "tessarix/running_cads.h"
#include "tests/support/simulated_cad_test.h"

namespace {

using namespace tessarix::com;

const Guid kInventor = *Guid::parse("{A1B2C3D4-0000-4000-8000-000000000001}");
const Guid kSolidWorks = *Guid::parse("{A1B2C3D4-0000-4000-8000-000000000002}");
const Guid kSolidEdge = *Guid::parse("{A1B2C3D4-0000-4000-8000-000000000003}");

TEST(RunningCadLookup, FindsTheOneSimulatedCadThatHoldsADocument) {
    auto sim = std::make_shared<SimulatedRuntime>();
    ScopedRuntime scope{sim};
    sim->registerClass({"Inventor.Application", kInventor, CLSCTX_LOCAL_SERVER, true, {}});
    sim->registerClass({"SldWorks.Application", kSolidWorks, CLSCTX_LOCAL_SERVER, true, {}});
    sim->registerClass({"SolidEdge.Application", kSolidEdge, CLSCTX_LOCAL_SERVER, true, {}});

    auto documents = std::make_shared<SimObject>("Documents");
    documents->collection([] { return std::vector<Variant>{Variant("a.ipt"), Variant("b.iam")}; });
    auto inventor = std::make_shared<SimObject>("Application");
    inventor->value("Documents", Variant(DispatchPtr(documents)), false);
    auto solidworks = std::make_shared<SimObject>("SldWorks");
    solidworks->value("ActiveDoc", Variant::nothing(), false);
    sim->registerActiveObject(kInventor, inventor);
    sim->registerActiveObject(kSolidWorks, solidworks);

    tessarix::ComRunningObjectLookup lookup;
    EXPECT_TRUE(lookup.isInstalled("SolidEdge.Application"));
    EXPECT_FALSE(lookup.isInstalled("ZWCAD.Application"));
    EXPECT_THROW(lookup.attach("SolidEdge.Application", kestrova::ui::AttachAttempt::Automation), ComError);
    auto app = lookup.attach("Inventor.Application", kestrova::ui::AttachAttempt::RunningObject);
    ASSERT_TRUE(app->hasMember("Documents"));
    EXPECT_FALSE(app->hasMember("ActiveDoc"));
    EXPECT_EQ(app->get("Documents").object->get("Count").number, 2.0);

    tessarix::installRunningObjectLookup();
    const kestrova::ui::IntegrationTable table{{"solidedge", {"SolidEdge.Application", "EDGE.gif"}},
                                               {"solidworks", {"SldWorks.Application", "SLDWORKS.gif"}},
                                               {"inventor", {"Inventor.Application", "INV.gif"}}};
    EXPECT_EQ(kestrova::ui::getSelectComApplication(table), "inventor");
    kestrova::ui::setRunningObjectLookup(nullptr);
}

// The demo makes its own Qt application and then runs its event loop: the loop is asked to end
// as soon as it runs.
void quitOnceRunning() {
    static const bool added = [] {
        qAddPreRoutine([] { QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit); });
        return true;
    }();
    (void)added;
}

class PickerDemoTest : public cad_testing::SimulatedCadTest<sim::cad::inventor::Inventor> {
protected:
    void TearDown() override {
        kestrova::ui::setRunningObjectLookup(nullptr);
        if (model_) stopCad();
    }
};

// The simulated Inventor runs with its document open: the demo writes its name and no window.
TEST_F(PickerDemoTest, WritesTheOneCadRunningWithADocument) {
    startCad("picker_demo", std::string(LARKSPAN_FIXTURES_DIR) + "/kestro_cad_inventor/bodies.json");
    installCad();
    tessarix::installRunningObjectLookup();
    quitOnceRunning();
    ::testing::internal::CaptureStdout();
    const int exitCode = kestrova::ui::test_getSelectComApplication();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(out.find("[CAD-DETECT] running_apps detected: ['Inventor']\n"), std::string::npos) << out;
    EXPECT_TRUE(out.size() > 9 && out.substr(out.size() - 9) == "Inventor\n") << out;
}

// No CAD of the demo's table is installed: nothing is written out, the reason goes to the errors.
TEST(PickerDemo, TellsWhenNoCadOfItsTableIsInstalled) {
    auto sim = std::make_shared<SimulatedRuntime>();
    ScopedRuntime scope{sim};
    tessarix::installRunningObjectLookup();
    quitOnceRunning();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int exitCode = kestrova::ui::test_getSelectComApplication();
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    kestrova::ui::setRunningObjectLookup(nullptr);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(out.find("Inventor\n"), std::string::npos) << out;
    EXPECT_NE(err.find("No supported CAD application is installed on this computer (SolidEdge, Autocad, Rhino, ThinkDesign, "
                       "SolidWorks, Inventor, DraftSight, ZwCad)."),
              std::string::npos)
        << err;
}

}  // namespace
