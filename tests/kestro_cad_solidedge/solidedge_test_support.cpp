/*
 * Runs each test against a simulated CAD application loaded with the frame fixture, whose launched
 * instance is handed to the integration. Helpers open documents through that application, check
 * results in the simulator's store or the saved document, and reduce structure nodes to nested
 * arrays.
 */
#include "solidedge_test_support.h"

#include <fstream>

#include "tessarix/com/variant_value.h"

namespace solidedge_testing {

void SolidEdgeTest::SetUp() {
    startCad("solidedge_sim", std::string(LARKSPAN_FIXTURES_DIR) + "/kestro_cad_solidedge/frame.json");
    std::ofstream(path("top.cfg")) << "[package]\n";
    std::ofstream(path("parts/Leg.cfg")) << "[package]\n";
    installCad();
    se_ = std::make_unique<kestro_cad_solidedge::SolidEdgeIntegration>();
    se_->setEditor(model_->launch(), false);
}

// The integration is released first, while the application it was given is still up.
void SolidEdgeTest::TearDown() {
    se_.reset();
    stopCad();
}

void SolidEdgeTest::open(const std::string& relative) {
    model_->application()->object("Documents")->call("Open", {tessarix::com::Variant(path(relative))});
}

// A document the store holds but does not show counts as not open.
bool SolidEdgeTest::isOpen(const std::string& relative) const {
    const auto doc = model_->store().find(path(relative));
    return doc && doc->visible;
}

// A missing set and a missing name both give "<absent>".
Value SolidEdgeTest::savedProperty(const std::string& relative, const std::string& set, const std::string& name) const {
    const Value doc = saved(relative);
    const Value sets = doc.value("propertySets", Value::object());
    if (!sets.contains(set) || !sets[set].contains(name)) return "<absent>";
    return sets[set][name];
}

// The instance name is skipped when absent, so the children sit at index 3 or 4 but are last
// either way; a leaf ends in an empty array.
Value SolidEdgeTest::outline(const Value& node) const {
    const Value& props = node[0];
    Value out = Value::array({normalized(props[5]), pairValue(props[2], "RELQTY"), pairValue(props[2], "EXCLUDE")});
    const Value instance = pairValue(props[2], "CAD_INSTANCE_NAME");
    if (instance != "<absent>") out.push_back(instance);
    Value children = Value::array();
    for (const auto& child : node[1]) children.push_back(outline(child));
    out.push_back(children);
    return out;
}

void expectGolden(const std::string& name, const Value& actual) {
    std::string folder = LARKSPAN_FIXTURES_DIR;
    folder += "/kestro_cad_solidedge/golden";
    cad_testing::expectGoldenIn(folder, name, actual);
}

}  // namespace solidedge_testing
