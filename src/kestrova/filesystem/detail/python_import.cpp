#include "python/pybind.h"

#include <pybind11/eval.h>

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

// Why a module file may not run: empty when it and its folder are this user's alone.
std::string privacyProblem(const fs::path& file) {
    if (isPrivateToUser(file) && isPrivateToUser(file.parent_path())) return {};
    return "The module file " + file.string() + " or its folder can be changed by other users: it is not loaded";
}

void requirePrivate(const fs::path& file) {
    const std::string problem = privacyProblem(file);
    if (!problem.empty()) {
        PyErr_SetString(PyExc_ImportError, problem.c_str());
        throw py::error_already_set();
    }
}

// Every import of a module found in one of the customer folders goes through this finder,
// so that a helper module a checked module imports is checked as well; its source is
// compiled every time, and bytecode found there (a "__pycache__" another user may have
// written, or a stale one left by an edit within the same second) is never taken.
constexpr const char* kCheckedFolderFinder = R"(
import importlib.machinery
import os
import sys


class SourceOnlyLoader(importlib.machinery.SourceFileLoader):
    def get_code(self, fullname):
        path = self.get_filename(fullname)
        return self.source_to_code(self.get_data(path), path)


class CheckedFolderFinder:
    def __init__(self, problem):
        self._problem = problem
        self._folders = []

    def add(self, folder):
        folder = os.path.abspath(folder)
        if folder not in self._folders:
            self._folders.append(folder)

    def _covers(self, origin):
        origin = os.path.abspath(origin)
        return any(origin.startswith(folder.rstrip(os.sep) + os.sep) for folder in self._folders)

    def find_spec(self, name, path=None, target=None):
        spec = importlib.machinery.PathFinder.find_spec(name, path, target)
        if spec is None or not spec.has_location or spec.origin is None or not self._covers(spec.origin):
            return spec
        if isinstance(spec.loader, importlib.machinery.SourcelessFileLoader):
            raise ImportError('The module file %s is compiled code: only source files are loaded from %s'
                              % (spec.origin, os.path.dirname(spec.origin)), name=name, path=spec.origin)
        problem = self._problem(spec.origin)
        if problem:
            raise ImportError(problem, name=name, path=spec.origin)
        if isinstance(spec.loader, importlib.machinery.SourceFileLoader):
            spec.loader = SourceOnlyLoader(name, spec.origin)
            spec.cached = None
        return spec

    def invalidate_caches(self):
        pass


def install(problem):
    finder = CheckedFolderFinder(problem)
    position = next((i for i, f in enumerate(sys.meta_path) if f is importlib.machinery.PathFinder),
                    len(sys.meta_path))
    sys.meta_path.insert(position, finder)
    return finder
)";

// The finder, put in front of Python's path finder on first use (under the GIL).
py::object checkedFolderFinder() {
    static PyObject* finder = nullptr;
    if (!finder) {
        py::dict ns;
        ns["__builtins__"] = py::module_::import("builtins");
        ns["__name__"] = "_larkspan_checked_folders";
        py::exec(kCheckedFolderFinder, ns);
        auto problem = [](const std::string& file) { return privacyProblem(fs::path(file)); };
        finder = ns["install"](py::cpp_function(problem)).release().ptr();
    }
    return py::reinterpret_borrow<py::object>(finder);
}

}  // namespace

void appendToModulePath(const std::string& folder, bool evenWhenPresent) {
    python::guarded([&] {
        checkedFolderFinder().attr("add")(folder);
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
        // A module file written since the folder was last listed is found.
        importlib.attr("invalidate_caches")();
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
