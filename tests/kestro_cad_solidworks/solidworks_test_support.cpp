/*
 * Gives each test its own integration attached to a simulated SolidWorks, with helpers that reach
 * the simulator's application directly instead of going through that integration.
 */
#include "solidworks_test_support.h"

namespace solidworks_testing {

using tessarix::com::Variant;

void SolidWorksTest::SetUp() {
    // fixtureName() is virtual, so a derived fixture can start the simulator on another JSON file.
    startCad("solidworks_sim", std::string(LARKSPAN_FIXTURES_DIR) + "/kestro_cad_solidworks/" + fixtureName());
    installCad();
    sw_ = std::make_unique<kestro_cad_solidworks::SolidWorksIntegration>();
    sw_->setEditor(model_->launch(), false);
}

void SolidWorksTest::TearDown() {
    // The integration goes first because it still holds the application object that SetUp took
    // from the model.
    sw_.reset();
    stopCad();
}

CadObject SolidWorksTest::openDocument(const std::string& relative) const {
    const Variant doc = model_->application()->call("GetOpenDocumentByName", {Variant(path(relative))});
    return doc.isObject() ? doc.toDispatch() : nullptr;
}

void SolidWorksTest::openVisible(const std::string& relative) {
    const auto app = model_->application();
    // The last two arguments are by reference because OpenDoc6 writes its error and warning codes
    // there; neither is read here.
    app->call("OpenDoc6", {Variant(path(relative)), Variant(0), Variant(1), Variant(""), Variant::byRef(tessarix::com::VT_I4, 0),
                           Variant::byRef(tessarix::com::VT_I4, 0)});
    app->call("ActivateDoc3", {Variant(path(relative)), Variant(false), Variant(1), Variant::byRef(tessarix::com::VT_I4, 0)});
}

void expectGolden(const std::string& name, const Value& actual) {
    std::string folder = LARKSPAN_FIXTURES_DIR;
    folder += "/kestro_cad_solidworks/golden";
    cad_testing::expectGoldenIn(folder, name, actual);
}

}  // namespace solidworks_testing
