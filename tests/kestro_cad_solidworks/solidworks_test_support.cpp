#include "solidworks_test_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace solidworks_testing {

namespace fs = std::filesystem;
using tessarix::com::Variant;

LogLines::LogLines() : handler_(std::make_shared<common::logging::MemoryHandler>()) {
    handler_->setFormatter(common::logging::Formatter("%(levelname)s|%(message)s"));
    previousLevel_ = common::logging::root().level();
    common::logging::root().setLevel(common::logging::DEBUG);
    common::logging::root().addHandler(handler_);
}

LogLines::~LogLines() {
    common::logging::root().removeHandler(handler_);
    common::logging::root().setLevel(previousLevel_);
}

int LogLines::count(const std::string& text) const {
    int n = 0;
    for (const auto& line : handler_->lines()) n += line.find(text) != std::string::npos;
    return n;
}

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
    std::ifstream in(path(relative), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return Value::parse(buffer.str());
}

Value SolidWorksTest::pairValue(const Value& pairs, const std::string& name) {
    for (const auto& p : pairs) {
        if (p[0] == name) return p[1];
    }
    return "<absent>";
}

Value SolidWorksTest::normalized(const Value& value) const {
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        for (auto pos = text.find(root_); pos != std::string::npos; pos = text.find(root_)) text.replace(pos, root_.size(), "<root>");
        return text;
    }
    if (value.is_array()) {
        Value out = Value::array();
        for (const auto& v : value) out.push_back(normalized(v));
        return out;
    }
    if (value.is_object()) {
        Value out = Value::object();
        for (auto it = value.begin(); it != value.end(); ++it) out[normalized(Value(it.key())).get<std::string>()] = normalized(it.value());
        return out;
    }
    return value;
}

void SolidWorksTest::openVisible(const std::string& relative) {
    const auto app = model_->application();
    app->call("OpenDoc6", {Variant(path(relative)), Variant(0), Variant(1), Variant(""), Variant::byRef(tessarix::com::VT_I4, 0),
                           Variant::byRef(tessarix::com::VT_I4, 0)});
    app->call("ActivateDoc3", {Variant(path(relative)), Variant(false), Variant(1), Variant::byRef(tessarix::com::VT_I4, 0)});
}

void expectGolden(const std::string& name, const Value& actual) {
    const std::string file = std::string(LARKSPAN_FIXTURES_DIR) + "/kestro_cad_solidworks/golden/" + name + ".json";
    const char* update = std::getenv("LARKSPAN_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        fs::create_directories(fs::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << actual.dump(1) << "\n";
        return;
    }
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << "no golden file " << file << " (LARKSPAN_UPDATE_GOLDEN=1 writes it)";
    std::stringstream buffer;
    buffer << in.rdbuf();
    const Value expected = Value::parse(buffer.str());
    EXPECT_EQ(expected, actual) << "golden " << name << " differs";
}

}  // namespace solidworks_testing
