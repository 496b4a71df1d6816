#include "solidedge_test_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tessarix/com/variant_value.h"

namespace solidedge_testing {

namespace fs = std::filesystem;

Value SolidEdgeTest::pairValue(const Value& pairs, const std::string& name) {
    return cad_testing::pairValue(pairs, name);
}

void SolidEdgeTest::SetUp() {
    static int counter = 0;
    root_ = (fs::temp_directory_path() / ("solidedge_sim_" + std::to_string(::getpid()) + "_" + std::to_string(counter++)))
                .generic_string();
    fs::remove_all(root_);
    fs::create_directories(root_);
    runtime_ = std::make_shared<tessarix::com::SimulatedRuntime>();
    scoped_ = std::make_unique<tessarix::com::ScopedRuntime>(runtime_);
    model_ = std::make_unique<sim::cad::solidedge::SolidEdge>(root_);
    model_->loadFixtureFile(std::string(LARKSPAN_FIXTURES_DIR) + "/kestro_cad_solidedge/frame.json");
    std::ofstream(path("top.cfg")) << "[package]\n";
    std::ofstream(path("parts/Leg.cfg")) << "[package]\n";
    model_->install(runtime_, /*running=*/true);
    se_ = std::make_unique<kestro_cad_solidedge::SolidEdgeIntegration>();
    se_->setEditor(model_->launch(), false);
}

void SolidEdgeTest::TearDown() {
    se_.reset();
    model_.reset();
    scoped_.reset();
    std::error_code ec;
    fs::permissions(root_ + "/ro/Frozen.asm", fs::perms::owner_all, ec);
    fs::remove_all(root_, ec);
}

std::string SolidEdgeTest::path(const std::string& relative) const { return root_ + "/" + relative; }

void SolidEdgeTest::open(const std::string& relative) {
    model_->application()->object("Documents")->call("Open", {tessarix::com::Variant(path(relative))});
}

std::string SolidEdgeTest::activePath() const {
    const auto doc = model_->store().active();
    return doc ? doc->path : std::string();
}

std::vector<std::string> SolidEdgeTest::openPaths() const {
    std::vector<std::string> out;
    for (const auto& d : model_->store().documents()) out.push_back(d->path);
    return out;
}

bool SolidEdgeTest::isOpen(const std::string& relative) const {
    const auto doc = model_->store().find(path(relative));
    return doc && doc->visible;
}

Value SolidEdgeTest::saved(const std::string& relative) const {
    return cad_testing::readJsonFile(path(relative));
}

Value SolidEdgeTest::savedProperty(const std::string& relative, const std::string& set, const std::string& name) const {
    const Value doc = saved(relative);
    const Value sets = doc.value("propertySets", Value::object());
    if (!sets.contains(set) || !sets[set].contains(name)) return "<absent>";
    return sets[set][name];
}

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

Value SolidEdgeTest::normalized(const Value& value) const {
    return cad_testing::normalizedUnder(value, root_);
}

void expectGolden(const std::string& name, const Value& actual) {
    std::string folder = LARKSPAN_FIXTURES_DIR;
    folder += "/kestro_cad_solidedge/golden";
    cad_testing::expectGoldenIn(folder, name, actual);
}

}  // namespace solidedge_testing
