#pragma once
// Imports of customer modules through the embedded interpreter, with the test that no other
// user can change the code before it runs.
#include <string>

#include "python/host.h"

namespace kestrova::filesystem::detail {

// Appends a folder to the interpreter's module search path: always, or only when it is not on
// it yet. From then on every module imported from the folder (or below it) is checked first
// as importChecked checks the module it is asked for, and is compiled from its source at each
// load: no bytecode is read from the folder nor written into it, and a compiled file without
// its source is refused.
void appendToModulePath(const std::string& folder, bool evenWhenPresent);
// The module search path as it is now.
std::vector<std::string> modulePath();

// Imports a module by its (dotted) name as Python's import does. Before any file of a package
// or module runs, the file the import would take and the folders holding it are checked with
// isPrivateToUser; a file that fails stops the import with PythonError "ImportError" naming
// it. A module loaded already is answered as it is, or run again from its file in the same
// module object when `reload`.
python::Module importChecked(const std::string& name, bool reload);

}  // namespace kestrova::filesystem::detail
