#pragma once
// Options kept in the user folder of one ERP database and login, and the customer module
// "CustomProcedure" loaded from that folder with its table of customisations per application.
//
// The options file "options" holds one value serialised by the embedded interpreter (pickle,
// protocol 4). Only plain data is read back: dictionaries, lists, tuples, sets, texts, byte
// strings, numbers, booleans and None; anything else is refused. Tuples and sets come back
// as lists, byte strings as binary values. An object stored once and referred to from many
// places is read back as a copy at each place; a file whose copies would exceed 200,000 values
// is refused (UnpicklingError).
#include <string>

#include "common/value.h"
#include "python/host.h"

namespace kestrova::filesystem {

// Stores the value in the options file of the user folder (made when missing), replacing the
// earlier one only once the new one is written whole. Answers true.
bool setOptions(const std::string& user_login, const std::string& db_key, const std::string& base_folder_name,
                const common::Value& to_write);
// The stored value; a new empty object when there is no options file. Throws FileUtilsError
// when the folder or the file can be changed by other users, python::PythonError
// ("UnpicklingError") for content that is not plain data.
common::Value getOptions(const std::string& user_login, const std::string& db_key,
                         const std::string& base_folder_name);

// Appends the user folder to the module search path and imports (or runs again) the module.
// A module no other user can change is loaded; anything that fails is logged as the warning
// "Cannot load CustomProcedure due to error <error>" and answered as an empty module handle,
// except a request to end the process (SystemExit, KeyboardInterrupt) raised by the module's
// code, which goes on to the caller as python::PythonError.
python::Module getCustomModule(const std::string& user_login, const std::string& db_key,
                               const std::string& base_folder_name, const std::string& module_name = "CustomProcedure");
// Imports a module by name, or runs a loaded one again from its file in the same module
// object. Raises what the import raises.
python::Module import_module(const std::string& name);

// CUSTOMIZATION[app_name]["OPTIONS" / "HOOK" / "MAPPING"] of a customer module; an empty
// object when an entry is missing, and also, after a warning, when the module is empty or the
// lookup fails.
common::Value getCustomModuleOptions(const python::Module& module, const std::string& app_name);
common::Value getCustomModuleHook(const python::Module& module, const std::string& app_name);
common::Value getCustomModuleMapping(const python::Module& module, const std::string& app_name);

}  // namespace kestrova::filesystem
