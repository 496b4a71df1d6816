#pragma once
// Integration classes made for a test, and a capture of the root logger's records.
#include <memory>
#include <string>
#include <vector>

#include "common/logging.h"
#include "tessarix/contract.h"
#include "tessarix/operation.h"
#include "tessarix/template_integration.h"

namespace tessarix::testing {

// An integration object whose class is the IntegrationClass it was made from.
class TableIntegration : public TemplateIntegration {
public:
    explicit TableIntegration(IntegrationClass* c) : class_(c) {}
    IntegrationClass& cls() const override { return *class_; }

private:
    IntegrationClass* class_;
};

// A class below `base` (TemplateIntegration's class by default) whose objects are
// TableIntegration objects.
std::unique_ptr<IntegrationClass> makeClass(const std::string& name, IntegrationClass* base = nullptr);
// A class that declares every operation the contract requires (routines answering null,
// the property-like ones as properties).
std::unique_ptr<IntegrationClass> makeCompleteClass(const std::string& name);

// Records of the root logger at DEBUG and above while the object lives ("LEVEL|func|msg").
class LogCapture {
public:
    explicit LogCapture(int level = common::logging::DEBUG);
    ~LogCapture();
    std::vector<std::string> lines() const { return handler_->lines(); }
    // Lines whose message contains `text`.
    std::vector<std::string> matching(const std::string& text) const;
    bool contains(const std::string& text) const { return !matching(text).empty(); }
    void clear() { handler_->clear(); }

private:
    std::shared_ptr<common::logging::MemoryHandler> handler_;
    int previousLevel_;
};

// Sets an environment variable for the life of the object (unset when value is null).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

// A fresh folder under the system's temporary folder, removed again at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void writeFile(const std::string& path, const std::string& content);
// The machine-wide configuration folders' base the package's tests run with.
std::string machineConfigFolder();
std::string readFile(const std::string& path);

}  // namespace tessarix::testing
