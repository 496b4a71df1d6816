#include "python/pybind.h"

#include "kestrova/filesystem/custom_modules.h"

#include <filesystem>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestrova/filesystem/atomic_file.h"
#include "kestrova/filesystem/detail/python_import.h"
#include "kestrova/filesystem/folders.h"
#include "kestrova/filesystem/traced_error.h"

namespace py = pybind11;

namespace kestrova::filesystem {

namespace fs = std::filesystem;

namespace {

// One line per option that reads back as the same value; the others are named only.
constexpr const char* kOptionsWriter = R"(
import ast

def option_lines(names, module):
    lines = []
    for name in names:
        value = getattr(module, name)
        text = repr(value)
        try:
            plain = ast.literal_eval(text) == value
        except (ValueError, SyntaxError, TypeError, MemoryError, RecursionError):
            plain = False
        if plain:
            lines.append("%s = %s\n" % (name, text))
        else:
            lines.append("# %s is not plain data and is not written\n" % name)
    return "".join(lines)
)";

}  // namespace

python::Module loadCustomModule(const std::string& moduleName, const std::string& applicationName,
                                const std::string& version) {
    std::string folder;
    try {
        folder = inizializeFolders(applicationName, version);
        detail::appendToModulePath(folder, false);
        // Imported only when no other user can change it (asked for by issue 2).
        return detail::importChecked(moduleName, false);
    } catch (const std::exception& e) {
        LK_ERROR("Unable to load the module " + moduleName + " from folder " + folder + " " + exceptionText(e));
        return {};
    }
}

std::vector<std::string> get_all_variable_module_name(const python::Module& module) {
    return python::guarded([&] {
        std::vector<std::string> names;
        for (const auto& item : py::dict(python::module(module).attr("__dict__"))) {
            const std::string name = py::str(item.first).cast<std::string>();
            if (!name.starts_with("_")) names.push_back(name);
        }
        return names;
    });
}

CustomOptions::CustomOptions(const std::string& moduleName, const std::string& applicationName,
                             const std::string& version) {
    const std::string folder = inizializeFolders(applicationName, version);
    _module_path = (fs::path(folder) / (moduleName + ".py")).string();
    _module = loadCustomModule(moduleName, applicationName, version);
}

void CustomOptions::requireModule() const {
    if (!_module) throw FileUtilsError("The options of " + _module_path + " are not loaded");
}

common::Value CustomOptions::getProperty(const std::string& name, const common::Value& default_value) const {
    if (_module && _module.hasAttribute(name)) {
        LK_INFO("Get property " + name);
        return _module.attribute(name);
    }
    LK_WARNING("Key " + name + " not found in the configuration default value " + common::pycompat::str(default_value) +
               " is used ");
    return default_value;
}

void CustomOptions::setProperty(const std::string& name, const common::Value& value) {
    requireModule();
    python::guarded([&] { py::setattr(python::module(_module), name.c_str(), python::toPython(value)); });
}

std::vector<std::string> CustomOptions::getAllVariableName() const {
    requireModule();
    return get_all_variable_module_name(_module);
}

common::Value CustomOptions::getAllVariable() const {
    common::Value out = common::Value::object();
    for (const std::string& name : getAllVariableName()) out[name] = getProperty(name);
    return out;
}

void CustomOptions::dumpToFile() const {
    requireModule();
    static const python::Function writer = python::compileFunction(kOptionsWriter, "option_lines", "<options>");
    const std::string text = python::guarded([&] {
        py::list names;
        for (const auto& name : getAllVariableName()) names.append(name);
        return python::callObjects(writer, py::make_tuple(names, python::module(_module))).cast<std::string>();
    });
    // Written beside and renamed (asked for by issue 2): emptied first, a failed write lost
    // every option.
    replaceFileContent(_module_path, text);
}

}  // namespace kestrova::filesystem
