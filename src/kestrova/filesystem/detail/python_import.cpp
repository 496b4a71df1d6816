#include "python/pybind.h"

#include "kestrova/filesystem/detail/python_import.h"

#include <filesystem>

#include "kestrova/filesystem/privacy.h"

namespace py = pybind11;

namespace kestrova::filesystem::detail {

namespace fs = std::filesystem;

namespace {

// The file a module's import would run, found without running anything; none for modules
// compiled into the interpreter. Raises ModuleNotFoundError as the import would.
// With `fresh`, the search ignores a module of that name loaded already, as a reload does.
std::optional<fs::path> moduleOrigin(const std::string& name, bool fresh) {
    py::object spec;
    if (fresh) {
        const size_t dot = name.rfind('.');
        py::object searchPath = py::none();
        if (dot != std::string::npos) {
            py::dict modules = py::module_::import("sys").attr("modules");
            searchPath = modules[py::str(name.substr(0, dot))].attr("__path__");
        }
        spec = py::module_::import("importlib.machinery").attr("PathFinder").attr("find_spec")(name, searchPath);
    } else {
        spec = py::module_::import("importlib.util").attr("find_spec")(name);
    }
    if (spec.is_none()) {
        py::object error = py::module_::import("builtins").attr("ModuleNotFoundError")(
            "No module named " + py::repr(py::str(name)).cast<std::string>());
        error.attr("name") = name;
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
        throw py::error_already_set();
    }
    if (!spec.attr("has_location").cast<bool>() || spec.attr("origin").is_none()) return std::nullopt;
    return fs::path(spec.attr("origin").cast<std::string>());
}

void requirePrivate(const fs::path& file) {
    const fs::path folder = file.parent_path();
    bool ok = isPrivateToUser(file) && isPrivateToUser(folder);
    std::error_code ec;
    if (ok && fs::exists(folder / "__pycache__", ec)) ok = isPrivateToUser(folder / "__pycache__");
    if (!ok) {
        const std::string text = "The module file " + file.string() +
                                 " or its folder can be changed by other users: it is not loaded";
        PyErr_SetString(PyExc_ImportError, text.c_str());
        throw py::error_already_set();
    }
}

}  // namespace

void appendToModulePath(const std::string& folder, bool evenWhenPresent) {
    python::guarded([&] {
        py::list path = py::module_::import("sys").attr("path");
        if (evenWhenPresent || !path.contains(folder)) path.append(folder);
    });
}

std::vector<std::string> modulePath() {
    return python::guarded([] {
        std::vector<std::string> out;
        for (const auto& entry : py::list(py::module_::import("sys").attr("path"))) {
            out.push_back(py::str(entry).cast<std::string>());
        }
        return out;
    });
}

python::Module importChecked(const std::string& name, bool reload) {
    python::guarded([&] {
        py::dict modules = py::module_::import("sys").attr("modules");
        py::module_ importlib = py::module_::import("importlib");
        // Each level of a dotted name is checked before it runs; the packages on the way are
        // imported as the import statement would.
        size_t end = 0;
        do {
            end = name.find('.', end + 1);
            const std::string level = name.substr(0, end);
            const bool loaded = modules.contains(level);
            if (loaded && !(reload && level == name)) continue;
            if (auto origin = moduleOrigin(level, loaded)) requirePrivate(*origin);
            if (loaded) {
                importlib.attr("reload")(modules[py::str(level)]);
                continue;
            }
            importlib.attr("import_module")(level);
        } while (end != std::string::npos);
    });
    return python::importModule(name);
}

}  // namespace kestrova::filesystem::detail
