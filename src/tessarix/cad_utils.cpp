#include "tessarix/cad_utils.h"

#include <algorithm>
#include <iostream>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestrova/filesystem/traced_error.h"
#include "tessarix/contract.h"
#include "tessarix/errors.h"
#include "tessarix/template_integration.h"
#include "tessarix/utils.h"

namespace tessarix::cadUtils {

namespace pyc = common::pycompat;

std::map<std::string, RegistryEntry>& SUPPORTED_CAD() {
    static std::map<std::string, RegistryEntry> table;
    return table;
}
std::map<std::string, CadPackage>& CAD_PACKAGES() {
    static std::map<std::string, CadPackage> table;
    return table;
}
std::map<std::string, std::exception_ptr>& IMPORT_ERRORS() {
    static std::map<std::string, std::exception_ptr> table;
    return table;
}
std::map<std::string, std::vector<std::string>>& VALIDATION_FAILURES() {
    static std::map<std::string, std::vector<std::string>> table;
    return table;
}
namespace {
bool& discoveredFlag() {
    static bool flag = false;
    return flag;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string reprOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorRepr(e);
    } catch (...) {
        return "Exception()";
    }
}

// A package or layer that could not be loaded: logged and kept, the CAD left out.
void recordLoadError(const std::string& name, const std::exception& e) {
    LK_ERROR("Unable to set " + name + " integration " + errorRepr(e) + " ");
    IMPORT_ERRORS()[name] = std::current_exception();
}

// Tests a loaded package; its reasons are kept when it fails.
bool passes(const std::string& name, const CadPackage& package, const CadLayer& layer) {
    auto reasons = contract::missing(name, package, layer);
    if (reasons.empty()) return true;
    VALIDATION_FAILURES()[name] = std::move(reasons);
    return false;
}

void registerPackage(const std::string& name, const CadPackage& package, const CadLayer& layer) {
    IMPORT_ERRORS().erase(name);
    CAD_PACKAGES().insert_or_assign(name, package);
    register_cad(name, layer.Integration, layer.dispatch);
}

}  // namespace

bool discovered() { return discoveredFlag(); }

std::vector<PackageSource>& packageSearchPath() {
    static std::vector<PackageSource> path;
    return path;
}

void clearRegistry() {
    SUPPORTED_CAD().clear();
    CAD_PACKAGES().clear();
    IMPORT_ERRORS().clear();
    VALIDATION_FAILURES().clear();
    discoveredFlag() = false;
}

void register_cad(const std::string& name, IntegrationClass* integration_class,
                  std::function<CadObject()> dispatch) {
    SUPPORTED_CAD()[lower(name)] = RegistryEntry{integration_class, std::move(dispatch)};
}

void _raise_failures() {
    const auto& failures = VALIDATION_FAILURES();
    if (failures.empty()) return;
    std::string message = "CAD packages that do not pass their validation:\n";
    bool first = true;
    for (const auto& [name, reasons] : failures) {
        if (!first) message += "\n";
        first = false;
        message += "  " + name + ": ";
        for (size_t i = 0; i < reasons.size(); ++i) message += (i ? ", " : "") + reasons[i];
    }
    throw contract::CadValidationError(message);
}

const std::map<std::string, CadPackage>& load(
    const std::vector<std::pair<std::string, CadPackage>>& packages,
    const std::vector<std::pair<std::string, std::exception_ptr>>& import_errors) {
    VALIDATION_FAILURES().clear();
    std::vector<std::pair<std::string, std::pair<CadPackage, CadLayer>>> found;
    auto sorted = packages;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, package] : sorted) {
        CadLayer layer;
        try {
            if (!package.loadLayer) throw ModuleNotFoundError(package.moduleName + ".tessarix");
            layer = package.loadLayer();
        } catch (const std::exception& e) {
            recordLoadError(name, e);
            continue;
        }
        if (passes(name, package, layer)) found.emplace_back(name, std::make_pair(package, std::move(layer)));
    }
    for (const auto& [name, error] : import_errors) {
        const bool loaded = std::any_of(found.begin(), found.end(), [&](const auto& f) { return f.first == name; });
        if (!loaded) IMPORT_ERRORS()[name] = error;
    }
    discoveredFlag() = true;
    _raise_failures();
    for (const auto& [name, entry] : found) registerPackage(name, entry.first, entry.second);
    return CAD_PACKAGES();
}

const std::map<std::string, CadPackage>& discover(bool force) {
    if (discoveredFlag() && !force) {
        _raise_failures();
        return CAD_PACKAGES();
    }
    VALIDATION_FAILURES().clear();
    const std::string prefix = contract::PACKAGE_PREFIX;
    for (const auto& source : packageSearchPath()) {
        if (source.moduleName.rfind(prefix, 0) != 0) continue;
        const std::string name = source.moduleName.substr(prefix.size());
        const std::string layerName = source.moduleName + ".tessarix";
        CadPackage package;
        CadLayer layer;
        try {
            package = source.load();
            if (!package.loadLayer) throw ModuleNotFoundError(layerName);
            layer = package.loadLayer();
        } catch (const std::exception& e) {
            const auto* notFound = dynamic_cast<const ModuleNotFoundError*>(&e);
            if (notFound && notFound->name == layerName) {
                LK_WARNING(source.moduleName + " has no Tessarix layer (no tessarix): left out");
            } else {
                recordLoadError(name, e);
            }
            continue;
        }
        if (passes(name, package, layer)) registerPackage(name, package, layer);
    }
    discoveredFlag() = true;
    _raise_failures();
    return CAD_PACKAGES();
}

std::vector<std::string> str_print_exc_plus() {
    std::vector<std::string> out;
    std::exception_ptr current = std::current_exception();
    if (!current) {
        out.assign(3, "None\n");
        out.push_back("<sys.exc_info( )[2] Object is Null.>\n");
        return out;
    }
    std::string kind = "<class 'Exception'>";
    std::string value = reprOf(current);
    std::vector<kestrova::filesystem::StackFrame> frames;
    std::string standard;
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        // The frames an error of the file utilities or of the embedded Python captured when it
        // was raised; an error of another kind carries none, and reads as one without a
        // traceback. Those errors are named by their own kind, which the layer's names do not
        // know.
        frames = kestrova::filesystem::exceptionFrames(e);
        if (!frames.empty()) value = kestrova::filesystem::exceptionRepr(e);
        kind = "<class '" + value.substr(0, value.find('(')) + "'>";
        standard = kestrova::filesystem::plainTraceback(e);
    } catch (...) {
    }
    out.push_back(kind + "\n");
    out.push_back(value + "\n");
    if (frames.empty()) {
        out.push_back("None\n");
        out.push_back("<sys.exc_info( )[2] Object is Null.>\n");
        return out;
    }
    out.push_back("<traceback object>\n");
    std::cerr << standard << std::flush;
    out.push_back("Locals by frame, innermost last\n");
    // The frames come outermost first, as the report lists them. A compiled frame keeps no
    // local values to print, so no "name = value." lines follow a frame, and no value's
    // printing can fail ("<ERROR WHILE PRINTING VALUE>" has nothing to stand for).
    for (const auto& frame : frames) {
        out.push_back("Frame " + pyc::repr(common::Value(frame.name)) + " in " +
                      pyc::repr(common::Value(frame.filename)) + " at line " + std::to_string(frame.lineno) + "\n");
    }
    return out;
}

void print_exc_plus() {
    for (const auto& text : str_print_exc_plus()) LK_ERROR(text);
}

void applyMonkeyAttrs(IntegrationClass& className, TemplateIntegration& classInstance,
                      const std::vector<MonkeyAttr>& settings) {
    for (const auto& attr : settings) {
        const std::string printable = attr.routine ? attr.printable : pyc::repr(attr.value);
        LK_DEBUG("Hooking with name: " + pyc::repr(attr.name) + ", val: " + printable);
        try {
            if (attr.name.find("hook_") != std::string::npos) {
                std::string memberName = attr.name;
                for (size_t at; (at = memberName.find("hook_")) != std::string::npos;) memberName.erase(at, 5);
                Member member;
                member.name = memberName;
                if (attr.routine) {
                    member.kind = MemberKind::Routine;
                    member.routine = attr.routine;
                    member.varArgs = true;
                } else {
                    member.kind = MemberKind::Plain;
                    member.plain = Any(attr.value);
                }
                className.setMember(std::move(member));
            } else {
                if (attr.routine) throw TypeError("an operation cannot be an attribute of the object");
                classInstance.setAttribute(attr.name, attr.value);
            }
        } catch (const std::exception& e) {
            LK_WARNING("Unable to setup hook attribute " + pyc::repr(attr.name) + " due to error " + errorRepr(e));
        }
    }
}

void setupMonkeyAttrs(IntegrationClass& className, TemplateIntegration& classInstance,
                      const std::vector<MonkeyAttr>* settingsDict) {
    if (!settingsDict || settingsDict->empty()) {
        LK_WARNING("Unable to load monkey attributes");
        return;
    }
    LK_DEBUG("Start hooking <class '" + className.name() + "'>");
    applyMonkeyAttrs(className, classInstance, *settingsDict);
}

}  // namespace tessarix::cadUtils

namespace tessarix::utils {

void setupMonkeyAttrs(IntegrationClass& className, TemplateIntegration& classInstance,
                      const std::vector<cadUtils::MonkeyAttr>* settingsDict) {
    LK_DEBUG("Start hooking <class '" + className.name() + "'>");
    if (!settingsDict) throw TypeError("'NoneType' object has no attribute 'items'");
    cadUtils::applyMonkeyAttrs(className, classInstance, *settingsDict);
}

}  // namespace tessarix::utils

namespace tessarix::cadUtils {

void checkCreateDir(const std::string& path) { utils::checkCreateDir(path); }

}  // namespace tessarix::cadUtils
