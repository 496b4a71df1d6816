#pragma once
// Shared set-up of the core's tests: an "odoo" field map in the registry, applications to
// bind, a private temporary folder, and the in-memory ERP.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/logging.h"
#include "kestro_plm_core/cad/application_info.h"
#include "kestro_plm_core/cad/configuration.h"
#include "vuvidevur/backends/fake/backend.h"

namespace kestro_plm_core::testing {

// Registers, once, a backend named "odoo" whose field map is the Odoo backend's.
void registerOdooFields();

// An application bound to the configuration: ERP "odoo" and the given name.
class TestApplication : public cad::ApplicationInfo {
public:
    explicit TestApplication(std::string name = "Larkspan", std::optional<std::string> erp = "odoo",
                             std::optional<std::string> settingsName = "larkspan_settings")
        : name_(std::move(name)), erp_(std::move(erp)), settingsName_(std::move(settingsName)) {}
    std::string _applicationName() const override { return name_; }
    std::optional<std::string> erp() const override { return erp_; }
    std::optional<std::string> server_settings_name() const override { return settingsName_; }

private:
    std::string name_;
    std::optional<std::string> erp_;
    std::optional<std::string> settingsName_;
};

// The time bound of company code (python::codeTimeBound) set for a scope, as a test needs it short;
// the one before is back after it.
class CodeTimeBoundFor {
public:
    explicit CodeTimeBoundFor(std::chrono::milliseconds bound);
    ~CodeTimeBoundFor();
    CodeTimeBoundFor(const CodeTimeBoundFor&) = delete;
    CodeTimeBoundFor& operator=(const CodeTimeBoundFor&) = delete;

private:
    std::chrono::milliseconds before_;
};

// A folder of its own in the temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// Sets an environment variable for its lifetime.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();

private:
    const char* name_;
    std::optional<std::string> previous_;
};

// Records of the root logger while it lives.
class LogCapture {
public:
    explicit LogCapture(int level = common::logging::DEBUG);
    ~LogCapture();
    std::vector<std::string> lines() const { return handler_->lines(); }
    // The lines holding `text`.
    std::vector<std::string> matching(const std::string& text) const;

private:
    std::shared_ptr<common::logging::MemoryHandler> handler_;
    int previousLevel_;
};

// A connected in-memory ERP with the given options (user "anna" on database "prod" unless
// the credentials say otherwise).
std::shared_ptr<vuvidevur::backends::fake::FakeBackend> connectedFake(
    const common::Value& options = common::Value::object(), const std::string& user = "anna",
    const std::string& database = "prod");

// A configuration bound to a test application ("odoo", settings kept under `settingsName`),
// its user data folder a temporary folder of its own.
class BoundConfiguration : public ::testing::Test {
protected:
    explicit BoundConfiguration(std::optional<std::string> settingsName = "larkspan_settings")
        : app("Larkspan", "odoo", std::move(settingsName)) {}
    void SetUp() override {
        registerOdooFields();
        config.setApplication(&app);
        config.set_user_data_dir(temp.str());
    }

    TempDir temp;
    TestApplication app;
    cad::Configuration config;
};

// An entry of an attribute dictionary naming an ERP field.
cad::EntryPtr entry(std::optional<std::string> odoo, std::optional<cad::ValueType> type = std::nullopt);

}  // namespace kestro_plm_core::testing
