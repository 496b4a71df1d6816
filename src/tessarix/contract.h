#pragma once
// What a CAD integration package must provide, the three lists of operations an integration
// answers to (required, default, optional), and the test that tells what a package lacks.
#include <string>
#include <vector>

#include "tessarix/errors.h"
#include "tessarix/operation.h"
#include "tessarix/package.h"

namespace tessarix::contract {

inline constexpr const char* PACKAGE_PREFIX = "kestro_cad_";

// The 23 operations every integration defines itself, in the order of `missing`'s reasons.
extern const std::vector<std::string> REQUIRED_METHODS;
// The 16 operations TemplateIntegration gives a default for.
extern const std::vector<std::string> TEMPLATE_METHODS;
// The 7 operations an integration has only when its CAD can do them.
extern const std::vector<std::string> OPTIONAL_METHODS;
// The names the application asks of every integration beyond REQUIRED_METHODS.
const std::vector<std::string>& _EXTRA_METHODS();

using tessarix::CadValidationError;

// Appends each name not there yet, in order. Call it before the registry's load/discover.
void require(const std::vector<std::string>& methods);
// REQUIRED_METHODS, then the extra names that are not among them.
std::vector<std::string> required_methods();
// Whether `cls` defines `name` below TemplateIntegration: as a property, or as a member
// that can be called. A plain value counts as not defined.
bool _own(const IntegrationClass& cls, const std::string& name);
// The reasons the package fails the contract, in a fixed order; empty when it passes.
std::vector<std::string> missing(const std::string& name, const CadPackage& package, const CadLayer& tessarix);
// A development aid: the sorted top-level packages the sources under `package_dir` include,
// other than the package's own.
std::vector<std::string> imported_modules(const std::string& package_dir, const std::string& package_name);

}  // namespace tessarix::contract
