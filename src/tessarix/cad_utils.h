#pragma once
// The process-wide registry of the CAD integrations the system can drive, by lower-case CAD
// name: an application hands the packages it ships to `load`; a host that names none lets
// `discover` search the package search path. Every package is loaded with its layer, tested
// against the contract and registered; one that fails the contract stops the start with one
// CadValidationError naming every failure.
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"
#include "tessarix/operation.h"
#include "tessarix/package.h"

namespace tessarix {
class TemplateIntegration;
}

namespace tessarix::cadUtils {

// The file name of the user's customisation module of the CAD layer, and the application
// name under which it is looked up.
inline constexpr const char* TESSARIX_SETTINGS = "tessarix.py";
inline constexpr const char* APPLICATION_NAME = "tessarix";

struct RegistryEntry {
    IntegrationClass* object = nullptr;      // the integration class
    std::function<CadObject()> dispatch;     // answers the CAD's COM application object
};

// A package the search may find: its module name and how to load it.
struct PackageSource {
    std::string moduleName;
    std::function<CadPackage()> load;
};

// The tables (process-wide).
std::map<std::string, RegistryEntry>& SUPPORTED_CAD();
std::map<std::string, CadPackage>& CAD_PACKAGES();
std::map<std::string, std::exception_ptr>& IMPORT_ERRORS();
std::map<std::string, std::vector<std::string>>& VALIDATION_FAILURES();
bool discovered();
// The places `discover` searches, in order (the C++ form of the module search path).
std::vector<PackageSource>& packageSearchPath();
// Forgets every table and the search's state (a host reloading its CADs; tests).
void clearRegistry();

// Stores a new entry under the lower-cased name, replacing one of that name. Tests nothing.
void register_cad(const std::string& name, IntegrationClass* integration_class,
                  std::function<CadObject()> dispatch);
// Searches the package search path once per process (again with `force`), tests and
// registers what it finds; raises the failures of the latest test.
const std::map<std::string, CadPackage>& discover(bool force = false);
// Tests all the packages an application ships (CAD name to package), registers them when
// all pass, else raises naming the failing ones and registers none. `import_errors`: the
// errors met loading the packages the application could not load.
const std::map<std::string, CadPackage>& load(
    const std::vector<std::pair<std::string, CadPackage>>& packages,
    const std::vector<std::pair<std::string, std::exception_ptr>>& import_errors = {});
// Raises CadValidationError when VALIDATION_FAILURES holds anything.
void _raise_failures();

// The report of the error being handled, one text per line ending in "\n".
std::vector<std::string> str_print_exc_plus();
// Logs each text of that report at error level.
void print_exc_plus();

// One attribute of the customer's settings for a CAD: a value, or an operation.
struct MonkeyAttr {
    std::string name;
    common::Value value;
    RoutineFn routine;        // set when the customer gave an operation
    std::string printable;    // its printable form in the log ("<function my_save>")
};
// Sets the customer's hooks and attributes: a name holding "hook_" replaces the class's
// member of that name with "hook_" removed (for every object of the class), any other sets
// the object's attribute. Absent or empty: a warning and nothing else.
void setupMonkeyAttrs(IntegrationClass& className, TemplateIntegration& classInstance,
                      const std::vector<MonkeyAttr>* settingsDict);
// Applies the entries without the test for an absent or empty map.
void applyMonkeyAttrs(IntegrationClass& className, TemplateIntegration& classInstance,
                      const std::vector<MonkeyAttr>& settings);
// Creates the folder and every missing parent, when it does not exist.
void checkCreateDir(const std::string& path);

}  // namespace tessarix::cadUtils

namespace tessarix::utils {
using cadUtils::print_exc_plus;
using cadUtils::str_print_exc_plus;
// As the registry's, but it always logs "Start hooking %r" first; an empty map then does
// nothing more and an absent one fails.
void setupMonkeyAttrs(IntegrationClass& className, TemplateIntegration& classInstance,
                      const std::vector<cadUtils::MonkeyAttr>* settingsDict);
}  // namespace tessarix::utils
