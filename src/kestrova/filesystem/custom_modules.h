#pragma once
// Customer modules kept in the machine-wide configuration folder of an application and
// version, and customer options: the public variables of such a module.
#include <string>
#include <vector>

#include "common/value.h"
#include "kestrova/filesystem/constants.h"
#include "python/host.h"

namespace kestrova::filesystem {

// Imports `moduleName` (dotted names name a module in a package folder) with the
// configuration folder at the end of the module search path (added once). A module imported
// already is answered as it is. Code that other users could change is not run. Any failure
// writes one ERROR record "Unable to load the module <name> from folder <folder> <error>" and
// answers an empty handle.
python::Module loadCustomModule(const std::string& moduleName, const std::string& applicationName = DEFAULT_APPLICATION_NAME,
                                const std::string& version = "1.0");

// The module's public names (not beginning with "_") in the order it defines them.
std::vector<std::string> get_all_variable_module_name(const python::Module& module);

// The options module "<moduleName>.py" of the configuration folder, its variables read and set
// in memory and written back to the file.
class CustomOptions {
public:
    // Makes the configuration folder (its failure raises) and loads the module; a module that
    // cannot be loaded leaves the options empty.
    explicit CustomOptions(const std::string& moduleName, const std::string& applicationName = "VuVidevur",
                           const std::string& version = "1.0");

    // The options file: the configuration folder joined with the module name and ".py".
    const std::string& getStoragePathFile() const { return _module_path; }
    bool loaded() const { return static_cast<bool>(_module); }
    // The option's value ("Get property <name>" at INFO), or the default ("Key <name> not found
    // in the configuration default value <default> is used " at WARNING).
    common::Value getProperty(const std::string& name, const common::Value& default_value = nullptr) const;
    // Sets the option in the loaded module, in memory only; seen by every holder of the module.
    void setProperty(const std::string& name, const common::Value& value);
    std::vector<std::string> getAllVariableName() const;
    // Every public option with its value, in definition order.
    common::Value getAllVariable() const;
    // Writes the options file again, one "<name> = <value>" line per public option whose value
    // is plain data (others are named in a comment), replacing the file only once it is
    // written whole. Raises FileUtilsError when no module was loaded.
    void dumpToFile() const;

private:
    void requireModule() const;
    std::string _module_path;
    python::Module _module;
};

}  // namespace kestrova::filesystem
