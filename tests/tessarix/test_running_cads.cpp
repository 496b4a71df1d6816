// The CAD picker's running-object lookup over the automation runtime: simulated programs in
// the running-object table are found, asked whether they hold a document, and told apart from
// programs that are only installed.
#include <gtest/gtest.h>

#include "kestrova/ui/cad_picker.h"
#include "tessarix/com/simulated.h"
#include "tessarix/running_cads.h"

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

}  // namespace
