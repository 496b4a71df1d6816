#include "test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace tessarix::testing {

namespace fs = std::filesystem;

std::unique_ptr<IntegrationClass> makeClass(const std::string& name, IntegrationClass* base) {
    auto holder = std::make_shared<IntegrationClass*>(nullptr);
    auto cls = std::make_unique<IntegrationClass>(
        name, base ? base : &TemplateIntegration::templateClass(),
        [holder] { return std::make_unique<TableIntegration>(*holder); });
    *holder = cls.get();
    return cls;
}

std::unique_ptr<IntegrationClass> makeCompleteClass(const std::string& name) {
    auto cls = makeClass(name);
    const std::vector<std::string> properties = {"HasToBeSaved", "GetRealFileName", "Is2D", "IsLayout",
                                                 "ModelFromLayout", "IsModel", "DerivedFromModel"};
    for (const auto& m : contract::required_methods()) {
        if (std::find(properties.begin(), properties.end(), m) != properties.end()) {
            cls->property(m, [](TemplateIntegration&) { return Any(); });
        } else {
            cls->routine(m, {}, [](TemplateIntegration&, const CallArgs&) { return Any(); }, true);
        }
    }
    return cls;
}

LogCapture::LogCapture(int level) : handler_(std::make_shared<common::logging::MemoryHandler>()) {
    handler_->setFormatter(common::logging::Formatter("%(levelname)s|%(funcName)s|%(message)s"));
    previousLevel_ = common::logging::root().level();
    common::logging::root().setLevel(level);
    common::logging::root().addHandler(handler_);
}

LogCapture::~LogCapture() {
    common::logging::root().removeHandler(handler_);
    common::logging::root().setLevel(previousLevel_);
}

std::vector<std::string> LogCapture::matching(const std::string& text) const {
    std::vector<std::string> out;
    for (const auto& l : lines()) {
        if (l.find(text) != std::string::npos) out.push_back(l);
    }
    return out;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
        had_ = true;
        old_ = old;
    }
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (had_) ::setenv(name_.c_str(), old_.c_str(), 1);
    else ::unsetenv(name_.c_str());
}

TempDir::TempDir() {
    std::random_device rd;
    const fs::path base = fs::temp_directory_path();
    for (;;) {
        fs::path p = base / ("tessarix_test_" + std::to_string(rd()));
        if (fs::create_directory(p)) {
            path_ = p.string();
            break;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace tessarix::testing

#include <gtest/gtest.h>

#include "tessarix/dispatch.h"

namespace tessarix::testing {
namespace {

// Every test of the package runs with its own temporary and machine-wide configuration
// folders (log files, previews, the customisation module) and without the pause after a
// dispatch.
class PackageEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        root_ = std::make_unique<TempDir>();
        fs::create_directories(root_->file("temp"));
        fs::create_directories(root_->file("xdg"));
        ::setenv("TEMP", root_->file("temp").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", root_->file("xdg").c_str(), 1);
        utils::setDispatchWait(std::chrono::milliseconds(0));
        // A handler that keeps nothing: records go nowhere unless a test captures them, and
        // the layer's log file is not set up behind the tests' back.
        quiet_ = std::make_shared<common::logging::MemoryHandler>();
        quiet_->setLevel(common::logging::CRITICAL + 10);
        common::logging::root().addHandler(quiet_);
    }
    void TearDown() override {
        common::logging::root().removeHandler(quiet_);
        root_.reset();
    }

private:
    std::unique_ptr<TempDir> root_;
    std::shared_ptr<common::logging::MemoryHandler> quiet_;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new PackageEnvironment);

}  // namespace

std::string machineConfigFolder() { return std::string(std::getenv("XDG_CONFIG_DIRS")); }

}  // namespace tessarix::testing
