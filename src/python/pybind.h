#pragma once
// The embedded interpreter for code that binds its own C++ types with pybind11 (the ERP
// contract as `erp`, document nodes, structures): conversions, raw objects behind the
// handles of python/host.h, modules defined from C++, and the error conversion.
//
// Everything here needs the GIL: hold a python::GilGuard around it (see python/host.h);
// the functions that take it themselves say so. A bound C++ function that waits for other
// threads or does long work without Python releases it (pybind11::gil_scoped_release).
// Include this header only in .cpp files: it pulls in pybind11 and Python.h.
#include <pybind11/pybind11.h>

#include <functional>
#include <string>

#include "python/host.h"

namespace python {

// common::Value <-> Python, by the rules of python/host.h.
pybind11::object toPython(const Value& value);
Value fromPython(pybind11::handle object);

// The Python exception being handled, or held by `error`, as PythonError (type, message,
// formatted traceback and frames); clears Python's error indicator.
PythonError toPythonError(pybind11::error_already_set& error);

// Whether the error is the stop a TimeBound sent into code that ran past it (python/time_bound.h).
bool stoppedByTimeBound(pybind11::error_already_set& error);

// Runs `body` under the GIL (taken here) and turns a Python exception it lets through into PythonError.
template <class F>
decltype(auto) guarded(F&& body) {
    GilGuard gil;
    try {
        return std::forward<F>(body)();
    } catch (pybind11::error_already_set& error) {
        throw toPythonError(error);
    }
}

// compileFunction() of python/host.h with any Python objects as extra globals.
Function compileFunction(std::string_view source, const std::string& functionName, const std::string& label,
                         const pybind11::dict& extraGlobals);
// Adds or replaces a name in the globals a function runs with.
void setGlobal(const Function& function, const std::string& name, pybind11::handle object);
// Calls a function with Python arguments and returns its Python result; errors as PythonError.
// Takes the GIL for the call; the caller holds it anyway to own the arguments and result.
pybind11::object callObjects(const Function& function, const pybind11::tuple& args);

// The Python objects behind the handles.
pybind11::object object(const Function& function);
pybind11::dict globals(const Function& function);
pybind11::dict dict(const Namespace& ns);
pybind11::module_ module(const Module& module);

// Creates the module `name`, lets `fill` add its functions and classes, and puts it into
// sys.modules (replacing one of that name), so that `import name` finds it from then on.
// Takes the GIL itself. (Modules made this way need no registration before the interpreter
// starts, unlike PYBIND11_EMBEDDED_MODULE, whose static registration a static library may
// drop at link time.)
pybind11::module_ defineModule(const std::string& name, const std::function<void(pybind11::module_&)>& fill);

}  // namespace python
