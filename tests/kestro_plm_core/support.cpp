/*
 * Sets up and undoes the process-wide state that the core's tests depend on. Most helpers here are
 * scope objects that save a setting when constructed and put it back when destroyed, so nested
 * scopes on the same setting must end in reverse order. The rest register an "odoo" backend,
 * connect an in-memory ERP or build attribute entries.
 */
#include "support.h"

#include <algorithm>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

#include "python/time_bound.h"
#include "tessarix/dispatch.h"
#include "vuvidevur/core/registry.h"

namespace kestro_plm_core::testing {

namespace {
// The simulated CADs answer the moment they are dispatched: the pause a real CAD gets to settle
// after its dispatch only makes each test that opens one a second longer.
class NoCadDispatchPause : public ::testing::Environment {
public:
    void SetUp() override { tessarix::utils::setDispatchWait(std::chrono::milliseconds(0)); }
};
// Registered during static initialisation, hence before the tests run. GoogleTest owns the
// environment and deletes it, so nothing here may.
[[maybe_unused]] ::testing::Environment* const kNoCadDispatchPause =
    ::testing::AddGlobalTestEnvironment(new NoCadDispatchPause);
}  // namespace

void registerOdooFields() {
    namespace core = vuvidevur::core;
    // Again whenever the registry no longer holds it (a suite put back the registry it found).
    const auto names = core::REGISTRY().names();
    // Checking the registry itself, not a once-only flag, is what lets a later call register the
    // backend again.
    if (std::find(names.begin(), names.end(), "odoo") != names.end()) return;
    // Starts from the in-memory backend's class and changes only name and field map, so choosing
    // "odoo" through this registry entry reaches no server.
    core::BackendClass cls = vuvidevur::backends::fake::FakeBackend::backend_class();
    cls.name = "odoo";
    cls.fields = core::FieldMap(core::FieldsByKind{
        {"document",
         {{"document_code", "engineering_code"},
          {"document_revision", "engineering_revision"},
          {"document_file_name", "name"}}},
        {"product",
         {{"product_code", "engineering_code"},
          {"product_default_code", "default_code"},
          {"product_revision", "engineering_revision"},
          {"product_name", "name"},
          {"product_preview", "image_1920"}}},
        {"bom_line", {{"product_qty", "product_qty"}}}});
    core::REGISTRY().register_backend(cls);
}

TempDir::TempDir() {
    std::random_device random;
    // Two random numbers make a clash between parallel runs unlikely; create_directories would
    // accept an existing folder without complaint.
    path_ = std::filesystem::temp_directory_path() /
            ("kestro_plm_core_test_" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(path_);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // Copied before setenv, which may invalidate the pointer getenv returned. No value at all is
    // kept apart from an empty one, so the destructor knows whether to restore or unset.
    if (const char* old = std::getenv(name)) previous_ = old;
    setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (previous_) {
        setenv(name_, previous_->c_str(), 1);
    } else {
        unsetenv(name_);
    }
}

// Changes the root logger's level as well as adding a handler, since records below that level
// would not reach it. Lines read like "WARNING:text", so matching() can also search by level.
LogCapture::LogCapture(int level) : handler_(std::make_shared<common::logging::MemoryHandler>()) {
    auto& root = common::logging::root();
    previousLevel_ = root.level();
    root.setLevel(level);
    handler_->setFormatter(common::logging::Formatter("%(levelname)s:%(message)s"));
    root.addHandler(handler_);
}

LogCapture::~LogCapture() {
    common::logging::root().removeHandler(handler_);
    common::logging::root().setLevel(previousLevel_);
}

// A plain, case-sensitive substring search that keeps the order of the lines.
std::vector<std::string> LogCapture::matching(const std::string& text) const {
    std::vector<std::string> out;
    for (const auto& line : lines()) {
        if (line.find(text) != std::string::npos) out.push_back(line);
    }
    return out;
}

// Returned already connected, so a test can call it at once.
std::shared_ptr<vuvidevur::backends::fake::FakeBackend> connectedFake(const common::Value& options,
                                                                      const std::string& user,
                                                                      const std::string& database) {
    auto backend = std::make_shared<vuvidevur::backends::fake::FakeBackend>(vuvidevur::core::BackendOptions(options));
    vuvidevur::core::Credentials credentials;
    credentials.user = user;
    credentials.database = database;
    backend->connect(credentials);
    return backend;
}

cad::EntryPtr entry(std::optional<std::string> odoo, std::optional<cad::ValueType> type) {
    cad::AttributeEntry made;
    made.odoo = std::move(odoo);
    made.value_type = std::move(type);
    return cad::makeEntry(std::move(made));
}

// The old bound is read in the initialiser list, before the body replaces it.
CodeTimeBoundFor::CodeTimeBoundFor(std::chrono::milliseconds bound) : before_(python::codeTimeBound()) {
    python::setCodeTimeBound(bound);
}

CodeTimeBoundFor::~CodeTimeBoundFor() { python::setCodeTimeBound(before_); }

}  // namespace kestro_plm_core::testing
