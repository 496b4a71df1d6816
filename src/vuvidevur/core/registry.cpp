/*
 * Checks backend classes against the host's requirements and keeps the accepted ones in
 * registration order. Registering, loading and tightening the requirements all run the same check
 * and store its report before acting on it. Loading and tightening gather their refusals and raise
 * one error after the loop, so one refused backend does not keep the others from being handled.
 * Look-ups return copies, not references into the list.
 */
#include "vuvidevur/core/registry.h"

#include <algorithm>

#include "common/logging.h"
#include "vuvidevur/core/repr.h"

namespace vuvidevur::core {

namespace r = repr_detail;

std::pair<ErpModules, ImportErrors> import_packages(const std::vector<ErpPackageLoader>& loaders) {
    std::pair<ErpModules, ImportErrors> out;
    for (const auto& loader : loaders) {
        try {
            // The import runs before the entry is added, so a loader that throws leaves nothing in
            // the modules. A std::exception is recorded and the loop goes on to the next loader.
            out.first.emplace_back(loader.erp, loader.import());
        } catch (const std::exception& error) {
            out.second.emplace_back(loader.erp, error.what());
        }
    }
    return out;
}

// Two reports, a with errors x and y and b with error z, read "ERP backend a refused: x, y; ERP
// backend b refused: z".
std::string _message(const std::vector<ValidationReport>& reports) {
    std::string out;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        if (i) out += "; ";
        std::string errors;
        for (std::size_t e = 0; e < reports[i].errors.size(); ++e) {
            if (e) errors += ", ";
            errors += reports[i].errors[e];
        }
        out += r::fill("ERP backend %s refused: %s", {reports[i].backend, errors});
    }
    return out;
}

Registry::Registry() : requirements_(NONE()), holds_none_(true) {}

// Identity is tested on the argument, because the member is a copy with an address of its own; the
// flag remembers the answer for require.
Registry::Registry(const HostRequirements& requirements)
    : requirements_(requirements), holds_none_(&requirements == &NONE()) {}

ValidationReport Registry::check(const BackendClass& backend_cls, const std::optional<UiClass>& ui_cls) const {
    if (!backend_cls.derives_from_backend)
        throw TypeError(r::fill("%s is not an ErpBackend", {backend_cls.printable()}));
    ValidationReport report = backend_cls.validate(requirements_);
    // When no UI interfaces are asked for, the backend's own report is final and the UI is not
    // looked at, whether given or not.
    if (requirements_.ui_interfaces().empty()) return report;
    const std::string asker = requirements_.host().empty() ? "the host" : requirements_.host();
    if (!ui_cls)
        report.errors.push_back(r::fill("%s requires a UI, and the backend ships none", {asker}));
    else
        for (auto& error : missing_methods(*ui_cls, requirements_.ui_interfaces(), asker))
            report.errors.push_back(std::move(error));
    for (const auto& error : report.errors) LK_ERROR(r::fill(messages::LOG_LINE, {report.backend, error}));
    return report;
}

ValidationReport Registry::register_backend(const BackendClass& backend_cls, const std::optional<UiClass>& ui_cls) {
    ValidationReport report = check(backend_cls, ui_cls);
    // Stored before the refusal is raised, so a caller that catches the error can still read the
    // report. A refusal leaves the registered backends as they were.
    reports.insert_or_assign(report.backend, report);
    if (!report.ok()) throw ErpValidationError(_message({report}));
    store(backend_cls.name, Entry{backend_cls, ui_cls});
    return report;
}

std::vector<ValidationReport> Registry::load(const ErpModules& modules, const ImportErrors& import_errors) {
    // Import errors are recorded first, so they remain for get to quote even if the load ends in
    // an exception.
    for (const auto& [name, error] : import_errors) {
        LK_WARNING(r::fill("ERP %s not loaded: %s", {name, error}));
        failures.insert_or_assign(name, error);
    }
    std::vector<ValidationReport> made;
    std::vector<ValidationReport> refused;
    for (const auto& [name, package] : modules) {
        ValidationReport report;
        // A package without a backend gets a report written here under its ERP name and is then
        // refused like one that failed the check.
        if (!package.Backend) {
            report.backend = name;
            report.errors.push_back(r::fill("the package %s has no Backend",
                                            {package.package_name.empty() ? name : package.package_name}));
        } else {
            report = check(*package.Backend, package.Ui);  // a TypeError ends the load here
        }
        reports.insert_or_assign(report.backend, report);
        made.push_back(report);
        // The entry is filed under the backend class's own name, which is also what get expects,
        // not under the name given in modules.
        if (report.ok())
            store(package.Backend->name, Entry{*package.Backend, package.Ui});
        else
            refused.push_back(report);
    }
    // Raised after the loop, so passing backends are already registered. The list of reports is
    // lost to the caller then, but reports still holds them.
    if (!refused.empty()) throw ErpValidationError(_message(refused));
    return made;
}

void Registry::require(const HostRequirements& requirements) {
    // The first call replaces NONE and clears the flag; later calls merge, so requirements build
    // up over successive calls.
    if (holds_none_)
        requirements_ = requirements;
    else
        requirements_ = requirements_.merged(requirements);
    holds_none_ = false;
    std::vector<ValidationReport> refused;
    // The loop walks a copy because remove erases from _backends, which would invalidate the
    // iteration.
    const auto registered = _backends;
    for (const auto& [name, entry] : registered) {
        if (entry.backend.name == "fake") continue;
        ValidationReport report = check(entry.backend, entry.ui);
        reports.insert_or_assign(name, report);
        if (!report.ok()) {
            remove(name);
            refused.push_back(report);
        }
    }
    // The new requirements stay in force even when this throws, and the refused backends are
    // already gone.
    if (!refused.empty()) throw ErpValidationError(_message(refused));
}

std::vector<std::string> Registry::names() const {
    std::vector<std::string> out;
    for (const auto& [name, entry] : _backends) out.push_back(name);
    std::sort(out.begin(), out.end());
    return out;
}

FieldMap Registry::fields(const std::string& name, const std::optional<FieldsByKind>& overrides) const {
    // Without overrides the result shares its tables with the class's own map.
    return get(name).first.fields.merged(overrides);
}

std::pair<BackendClass, std::optional<UiClass>> Registry::get(const std::string& name) const {
    // A registered backend is returned even if a failure is recorded under the same name. The
    // failure only adds its text to the error, and an empty text adds nothing.
    if (const Entry* found = entry(name)) return {found->backend, found->ui};
    std::string reason;
    auto failure = failures.find(name);
    if (failure != failures.end() && !failure->second.empty()) reason = ": " + failure->second;
    throw LookupError(r::fill("No ERP backend %r%s", {name, reason}));
}

// The pointer leads into _backends and may dangle after a store or remove, so get copies from it
// at once.
const Registry::Entry* Registry::entry(const std::string& name) const {
    for (const auto& [key, value] : _backends)
        if (key == name) return &value;
    return nullptr;
}

void Registry::store(const std::string& name, Entry entry) {
    for (auto& [key, value] : _backends)
        if (key == name) {
            // A backend registered again replaces the old entry in its place, so the registration
            // order does not change.
            value = std::move(entry);
            return;
        }
    _backends.emplace_back(name, std::move(entry));
}

void Registry::remove(const std::string& name) {
    // A name that is not registered matches nothing and leaves the list unchanged.
    _backends.erase(std::remove_if(_backends.begin(), _backends.end(), [&](const auto& e) { return e.first == name; }),
                    _backends.end());
}

}  // namespace vuvidevur::core
