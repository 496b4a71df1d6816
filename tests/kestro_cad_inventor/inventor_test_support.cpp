#include "inventor_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tessarix/com/variant_value.h"

namespace inventor_testing {

namespace fs = std::filesystem;

void InventorTest::SetUp() {
    static int counter = 0;
    root_ = (fs::temp_directory_path() / ("inventor_sim_" + std::to_string(::getpid()) + "_" + std::to_string(counter++)))
                .generic_string();
    fs::remove_all(root_);
    fs::create_directories(root_);
    runtime_ = std::make_shared<tessarix::com::SimulatedRuntime>();
    scoped_ = std::make_unique<tessarix::com::ScopedRuntime>(runtime_);
    model_ = std::make_unique<sim::cad::inventor::Inventor>(root_);
    model_->loadFixtureFile(std::string(LARKSPAN_FIXTURES_DIR) + "/kestro_cad_inventor/" + fixtureName());
    std::ofstream(path("top.cfg")) << "[package]\n";
    model_->install(runtime_, /*running=*/true);
    inv_ = std::make_unique<kestro_cad_inventor::InventorIntegration>();
    inv_->setEditor(model_->launch(), false);
}

void InventorTest::TearDown() {
    inv_.reset();
    model_.reset();
    scoped_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
}

std::string InventorTest::path(const std::string& relative) const { return root_ + "/" + relative; }

CadObject InventorTest::openDocument(const std::string& relative) const {
    const CadObject documents = model_->application()->object("Documents");
    for (const auto& d : tessarix::com::items(*documents)) {
        if (d.toDispatch()->get("FullFileName").toString() == path(relative)) return d.toDispatch();
    }
    return nullptr;
}

std::vector<std::string> InventorTest::openPaths() const {
    std::vector<std::string> out;
    for (const auto& d : model_->store().documents()) out.push_back(d->path);
    return out;
}

std::string InventorTest::activePath() const {
    const auto doc = model_->store().active();
    return doc ? doc->path : std::string();
}

Value InventorTest::saved(const std::string& relative) const {
    return cad_testing::readJsonFile(path(relative));
}

Value InventorTest::pairValue(const Value& pairs, const std::string& name) {
    return cad_testing::pairValue(pairs, name);
}

Value InventorTest::normalized(const Value& value) const {
    return cad_testing::normalizedUnder(value, root_);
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
