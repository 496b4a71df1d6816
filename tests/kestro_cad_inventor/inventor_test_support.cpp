/*
 * Starts a simulated Inventor from the fixture a test names, attaches the integration to it and
 * takes both down in reverse order, with helpers that find or open its documents and compare
 * golden files.
 */
#include "inventor_test_support.h"

#include <fstream>

#include "tessarix/com/variant_value.h"

namespace inventor_testing {

void InventorTest::SetUp() {
    startCad("inventor_sim", std::string(LARKSPAN_FIXTURES_DIR) + "/kestro_cad_inventor/" + fixtureName());
    std::ofstream(path("top.cfg")) << "[package]\n";
    installCad();
    inv_ = std::make_unique<kestro_cad_inventor::InventorIntegration>();
    // False stands for no class identifier, so _CLSID stays empty.
    inv_->setEditor(model_->launch(), false);
}

void InventorTest::TearDown() {
    // The integration holds the application object, so it goes before the CAD it came from.
    inv_.reset();
    stopCad();
}

CadObject InventorTest::openDocument(const std::string& relative) const {
    const CadObject documents = model_->application()->object("Documents");
    for (const auto& d : tessarix::com::items(*documents)) {
        if (d.toDispatch()->get("FullFileName").toString() == path(relative)) return d.toDispatch();
    }
    return nullptr;
}

void InventorTest::openVisible(const std::string& relative) {
    model_->application()->object("Documents")->call("Open", {tessarix::com::Variant(path(relative)), tessarix::com::Variant(true)});
}

void expectGolden(const std::string& name, const Value& actual) {
    std::string folder = LARKSPAN_FIXTURES_DIR;
    folder += "/kestro_cad_inventor/golden";
    cad_testing::expectGoldenIn(folder, name, actual);
}

}  // namespace inventor_testing
