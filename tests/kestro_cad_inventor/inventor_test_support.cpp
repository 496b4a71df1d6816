#include "inventor_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tessarix/com/variant_value.h"

namespace inventor_testing {

namespace fs = std::filesystem;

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

bool LogLines::contains(const std::string& text) const { return count(text) > 0; }

int LogLines::count(const std::string& text) const {
    int n = 0;
    for (const auto& line : handler_->lines()) n += line.find(text) != std::string::npos;
    return n;
}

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
    std::ifstream in(path(relative), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return Value::parse(buffer.str());
}

Value InventorTest::pairValue(const Value& pairs, const std::string& name) {
    for (const auto& p : pairs) {
        if (p[0] == name) return p[1];
    }
    return "<absent>";
}

Value InventorTest::normalized(const Value& value) const {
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

void InventorTest::openVisible(const std::string& relative) {
    model_->application()->object("Documents")->call("Open", {tessarix::com::Variant(path(relative)), tessarix::com::Variant(true)});
}

void expectGolden(const std::string& name, const Value& actual) {
    const std::string file = std::string(LARKSPAN_FIXTURES_DIR) + "/kestro_cad_inventor/golden/" + name + ".json";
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

}  // namespace inventor_testing
