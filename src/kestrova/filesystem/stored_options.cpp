/*
 * Stores one value per user folder as a pickle file, reads it back as plain data, and looks up
 * customer settings in a Python module imported from the same folder. Writing turns the value into
 * bytes before any file is touched; reading checks who can change the file before its bytes reach
 * the embedded unpickler. On the module side, getCustomModule yields a handle that the three
 * getCustomModule... look-ups take, and they share one helper. Storing and reading report failure
 * by exception, whereas loading the module and looking up its entries log a warning and answer
 * something empty.
 */
#include "python/pybind.h"

#include "kestrova/filesystem/stored_options.h"

#include <filesystem>

#include "common/pycompat.h"
#include "kestrova/filesystem/atomic_file.h"
#include "kestrova/filesystem/detail/python_import.h"
#include "kestrova/filesystem/folders.h"
#include "kestrova/filesystem/logs.h"
#include "kestrova/filesystem/privacy.h"
#include "kestrova/filesystem/traced_error.h"

namespace py = pybind11;

namespace kestrova::filesystem {

namespace fs = std::filesystem;

namespace {

constexpr const char* kOptionsFile = "options";

// Reads pickled plain data: every class look-up is refused, so nothing but the built-in
// containers and scalars can be built. Sets and tuples become lists, as the value type has
// neither.
constexpr const char* kPlainUnpickler = R"(
import io
import pickle

class PlainUnpickler(pickle.Unpickler):
    def find_class(self, module, name):
        raise pickle.UnpicklingError("global '%s.%s' is forbidden" % (module, name))

    def persistent_load(self, pid):
        raise pickle.UnpicklingError("persistent IDs are forbidden")

# Pickle keeps an object referred to twice once; the value read back holds a copy at each
# place, so a small file of objects that refer to each other again and again would expand
# without end. The copies made are counted and bounded.
_MAX_VALUES = 200000

def load_plain(data):
    left = [_MAX_VALUES]

    def plain(value):
        left[0] -= 1
        if left[0] < 0:
            raise pickle.UnpicklingError(
                "the stored options expand to more than %d values" % _MAX_VALUES)
        if isinstance(value, dict):
            return {key: plain(item) for key, item in value.items()}
        if isinstance(value, (list, tuple, set, frozenset)):
            return [plain(item) for item in value]
        return value

    return plain(PlainUnpickler(io.BytesIO(data)).load())
)";

// The Python source is compiled at the first call and the function kept for later ones. If
// compiling throws, the static stays uninitialised and the next call tries again.
python::Function& plainLoader() {
    static python::Function loader = python::compileFunction(kPlainUnpickler, "load_plain", "<options>");
    return loader;
}

common::Value customizationEntry(const python::Module& module, const std::string& app_name, const char* key,
                                 const char* warning, const char* function) {
    try {
        return python::guarded([&]() -> common::Value {
            // An empty handle is turned into a Python error here, so that it takes the same way
            // out as a module without CUSTOMIZATION: one warning and an empty object.
            if (!module) {
                PyErr_SetString(PyExc_AttributeError, "'NoneType' object has no attribute 'CUSTOMIZATION'");
                throw py::error_already_set();
            }
            py::object customization = python::module(module).attr("CUSTOMIZATION");
            // Both steps default to an empty dict, so an absent application or key is no error.
            // With {"A": {"HOOK": 1}}, asking "A" for OPTIONS, or "B" for anything, gives an empty
            // object and no warning.
            py::object entry = customization.attr("get")(app_name, py::dict());
            return python::fromPython(entry.attr("get")(key, py::dict()));
        });
    } catch (const std::exception& e) {
        logWarning(std::string(warning) + exceptionRepr(e), function);
        return common::Value::object();
    }
}

}  // namespace

bool setOptions(const std::string& user_login, const std::string& db_key, const std::string& base_folder_name,
                const common::Value& to_write) {
    const fs::path folder = getUserFolder(user_login, db_key, base_folder_name);
    const std::string bytes = python::guarded([&] {
        // The protocol is fixed at 4, so the file's format does not follow the interpreter's
        // default. The bytes are copied into a std::string before the Python object is released at
        // the end of the lambda.
        py::bytes pickled = py::module_::import("pickle").attr("dumps")(python::toPython(to_write), 4);
        return std::string(pickled);
    });
    // Serialised first, then written beside and renamed (asked for by issue 2): a value that
    // could not be stored left an empty file that every later read failed on.
    replaceFileContent(folder / kOptionsFile, bytes);
    return true;
}

common::Value getOptions(const std::string& user_login, const std::string& db_key,
                         const std::string& base_folder_name) {
    const fs::path folder = getUserFolder(user_login, db_key, base_folder_name);
    const fs::path file = folder / kOptionsFile;
    std::error_code ec;
    // With the error code, a file whose state cannot be queried counts as absent too and gives the
    // empty object.
    if (!fs::exists(file, ec)) return common::Value::object();
    // Read only when no other user can change it, as customer modules are (asked for by issue 2).
    if (!isPrivateToUser(folder) || !isPrivateToUser(file)) {
        // The folder matters as much as the file: whoever can write in it could put another file
        // under the same name.
        throw FileUtilsError("The options file " + common::pycompat::repr(file.string()) +
                             " can be changed by other users: it is not read");
    }
    const std::string bytes = readFileContent(file);
    // The limit counts containers and scalars at each place they appear, but not dictionary keys.
    // For [x, x] with x = [1, 2] that is 1 + 2 * 3 = 7; exactly 200,000 still pass.
    return plainLoader().call({common::Value::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end()))});
}

python::Module getCustomModule(const std::string& user_login, const std::string& db_key,
                               const std::string& base_folder_name, const std::string& module_name) {
    try {
        const std::string folder = getUserFolder(user_login, db_key, base_folder_name);
        // Must come before the import, which finds the module through this path.
        detail::appendToModulePath(folder, true);
        return import_module(module_name);
    } catch (const python::PythonError& e) {
        // A request to end the process made by the module's code is the caller's to handle.
        if (e.type() == "SystemExit" || e.type() == "KeyboardInterrupt") throw;
        logWarning("Cannot load CustomProcedure due to error " + exceptionRepr(e), "getCustomModule");
        // The empty handle may go straight to the look-ups below, which then log a warning of
        // their own and answer an empty object.
        return {};
    } catch (const std::exception& e) {
        logWarning("Cannot load CustomProcedure due to error " + exceptionRepr(e), "getCustomModule");
        return {};
    }
}

// Nothing is caught here; getCustomModule relies on that to see the error and its type.
python::Module import_module(const std::string& name) { return detail::importChecked(name, true); }

common::Value getCustomModuleOptions(const python::Module& module, const std::string& app_name) {
    return customizationEntry(module, app_name, "OPTIONS", "Cannot load options from custom procedure due to error ",
                              "getCustomModuleOptions");
}

common::Value getCustomModuleHook(const python::Module& module, const std::string& app_name) {
    return customizationEntry(module, app_name, "HOOK", "Cannot load hooks from custom procedure due to error ",
                              "getCustomModuleHook");
}

common::Value getCustomModuleMapping(const python::Module& module, const std::string& app_name) {
    return customizationEntry(module, app_name, "MAPPING", "Cannot load mapping from custom procedure due to error ",
                              "getCustomModuleMapping");
}

}  // namespace kestrova::filesystem
