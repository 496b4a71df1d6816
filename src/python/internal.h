#pragma once
// Shared between the interpreter's own sources; not for other packages.
#include "python/pybind.h"

namespace python {

namespace detail {

// Whether Python objects may be touched: the interpreter started and is not shut down.
bool alive();

// An owned reference to a Python object. Its release takes the GIL, and is skipped once the
// interpreter is gone (the process is ending then).
struct ObjectRef {
    explicit ObjectRef(pybind11::object object) : ptr(object.release().ptr()) {}
    ~ObjectRef();
    ObjectRef(const ObjectRef&) = delete;
    ObjectRef& operator=(const ObjectRef&) = delete;

    pybind11::object get() const { return pybind11::reinterpret_borrow<pybind11::object>(ptr); }

    PyObject* ptr;
};

inline std::shared_ptr<ObjectRef> ref(pybind11::object object) {
    return std::make_shared<ObjectRef>(std::move(object));
}

// The private helper module written in Python (loading files, registering sources for
// tracebacks, describing exceptions).
pybind11::module_ helpers();

// A PythonError made on the C++ side, where no traceback exists.
PythonError plainError(const std::string& type, const std::string& message);

}  // namespace detail

// Reaches the private parts of the handles.
struct Access {
    static const std::shared_ptr<detail::ObjectRef>& dict(const Namespace& ns) { return ns.dict_; }
    static Function function(std::string name, pybind11::object fn, pybind11::object globals);
    static const Function& check(const Function& f);
    static Module module(std::string name, pybind11::object module);
    static const Module& check(const Module& m);
    static const std::shared_ptr<detail::ObjectRef>& fn(const Function& f) { return f.fn_; }
    static const std::shared_ptr<detail::ObjectRef>& globals(const Function& f) { return f.globals_; }
    static const std::shared_ptr<detail::ObjectRef>& module(const Module& m) { return m.module_; }
};

}  // namespace python
