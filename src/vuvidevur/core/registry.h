#pragma once
// The process-wide registry of validated ERP backends.
//
// An application first states what it needs of every backend (require), then loads the ERP
// packages it ships (load). A backend that fails the contract or the requirements is not
// registered and one ErpValidationError names every refusal, so the application stops. A
// package that failed to import (its library is missing) is recorded, and asking for that ERP
// later names the reason.
//
// C++ has no package import: an application lists its ERP packages as ErpPackageLoader
// entries, and import_packages() turns them into the `modules` and `import_errors` of load(),
// recording the text of whatever a loader throws as that package's import error.
//
// REGISTRY() is created on first use and registers the in-memory backend "fake" at once.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vuvidevur/core/contract.h"

namespace vuvidevur::core {

// An ERP package as load() sees it: its own name, its Backend and its optional Ui.
struct ErpPackage {
    std::string package_name;
    std::optional<BackendClass> Backend;
    std::optional<UiClass> Ui;
};

// ERP name -> package, in order.
using ErpModules = std::vector<std::pair<std::string, ErpPackage>>;
// ERP name -> the text of the error raised when its package was imported.
using ImportErrors = std::vector<std::pair<std::string, std::string>>;

// One package an application ships: its ERP name and how to import it.
struct ErpPackageLoader {
    std::string erp;
    std::function<ErpPackage()> import;
};
// Imports each package; a loader that throws is recorded under its ERP with the error's text.
std::pair<ErpModules, ImportErrors> import_packages(const std::vector<ErpPackageLoader>& loaders);

class Registry {
public:
    // An empty registry holding the empty requirements NONE.
    Registry();
    // An empty registry holding `requirements`; given NONE itself (the shared object, not one
    // merely equal to it) it holds NONE as the default does, and the first `require` replaces it.
    explicit Registry(const HostRequirements& requirements);

    // The report of the backend and its UI against the contract and the requirements;
    // registers nothing. TypeError "%r is not an ErpBackend" for a class that is no backend.
    ValidationReport check(const BackendClass& backend_cls,
                           const std::optional<UiClass>& ui_cls = std::nullopt) const;
    // check, store the report, register; ErpValidationError when refused.
    ValidationReport register_backend(const BackendClass& backend_cls,
                                      const std::optional<UiClass>& ui_cls = std::nullopt);
    // Registers each package's backend that passes at once; then one ErpValidationError naming
    // every refused one. Answers the reports made, in the order of `modules`.
    std::vector<ValidationReport> load(const ErpModules& modules,
                                       const ImportErrors& import_errors = {});
    // Merges the requirements in force with these (replaces NONE) and validates again every
    // registered backend but "fake"; a refused one is unregistered.
    void require(const HostRequirements& requirements);

    // Registered names, ascending.
    std::vector<std::string> names() const;
    // The class's field map with the overrides laid over; LookupError when not registered.
    FieldMap fields(const std::string& name, const std::optional<FieldsByKind>& overrides = std::nullopt) const;
    // The pair registered under the name; LookupError "No ERP backend %r%s".
    std::pair<BackendClass, std::optional<UiClass>> get(const std::string& name) const;

    const HostRequirements& requirements() const { return requirements_; }
    bool holds_none() const { return holds_none_; }
    // The latest report of each backend examined, refused ones included.
    std::map<std::string, ValidationReport> reports;
    // ERP packages that failed to import, with the text of their import error.
    std::map<std::string, std::string> failures;

private:
    struct Entry {
        BackendClass backend;
        std::optional<UiClass> ui;
    };
    const Entry* entry(const std::string& name) const;
    void store(const std::string& name, Entry entry);
    void remove(const std::string& name);

    std::vector<std::pair<std::string, Entry>> _backends;  // registration order
    HostRequirements requirements_;
    bool holds_none_ = true;
};

// The text of an ErpValidationError naming every refused backend:
// "ERP backend %s refused: %s" per report, joined by "; ".
std::string _message(const std::vector<ValidationReport>& reports);

// The process-wide registry, with "fake" registered.
Registry& REGISTRY();

}  // namespace vuvidevur::core
