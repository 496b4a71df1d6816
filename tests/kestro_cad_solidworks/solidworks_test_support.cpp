#include "solidworks_test_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace solidworks_testing {

namespace fs = std::filesystem;
using tessarix::com::Variant;

void SolidWorksTest::SetUp() {
    static int counter = 0;
    root_ = (fs::temp_directory_path() / ("solidworks_sim_" + std::to_string(::getpid()) + "_" + std::to_string(counter++))).generic_string();
    fs::remove_all(root_);
    fs::create_directories(root_);
    runtime_ = std::make_shared<tessarix::com::SimulatedRuntime>();
    scoped_ = std::make_unique<tessarix::com::ScopedRuntime>(runtime_);
    model_ = std::make_unique<sim::cad::solidworks::SolidWorks>(root_);
    model_->loadFixtureFile(std::string(LARKSPAN_FIXTURES_DIR) + "/kestro_cad_solidworks/" + fixtureName());
    model_->install(runtime_, /*running=*/true);
    sw_ = std::make_unique<kestro_cad_solidworks::SolidWorksIntegration>();
    sw_->setEditor(model_->launch(), false);
}

void SolidWorksTest::TearDown() {
    sw_.reset();
    model_.reset();
    scoped_.reset();
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_, ec); it != fs::recursive_directory_iterator(); ++it)
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
}

CadObject SolidWorksTest::openDocument(const std::string& relative) const {
    const Variant doc = model_->application()->call("GetOpenDocumentByName", {Variant(path(relative))});
    return doc.isObject() ? doc.toDispatch() : nullptr;
}

std::vector<std::string> SolidWorksTest::openPaths() const {
    std::vector<std::string> out;
    for (const auto& d : model_->store().documents()) out.push_back(d->path);
    return out;
}

std::string SolidWorksTest::activePath() const {
    const auto doc = model_->store().active();
    return doc ? doc->path : std::string();
}

Value SolidWorksTest::saved(const std::string& relative) const {
    return cad_testing::readJsonFile(path(relative));
}

Value SolidWorksTest::pairValue(const Value& pairs, const std::string& name) {
    return cad_testing::pairValue(pairs, name);
}

Value SolidWorksTest::normalized(const Value& value) const {
    return cad_testing::normalizedUnder(value, root_);
}

void SolidWorksTest::openVisible(const std::string& relative) {
    const auto app = model_->application();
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
