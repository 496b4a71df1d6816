// Namespaces, functions and modules over the interpreter.
#include "python/internal.h"

namespace py = pybind11;

namespace python {

using detail::ref;

Function Access::function(std::string name, py::object fn, py::object globals) {
    Function f;
    f.name_ = std::move(name);
    f.fn_ = ref(std::move(fn));
    f.globals_ = ref(std::move(globals));
    return f;
}

const Function& Access::check(const Function& f) {
    if (!f.fn_) {
        throw std::logic_error("call of an empty python::Function");
    }
    return f;
}

Module Access::module(std::string name, py::object module) {
    Module m;
    m.name_ = std::move(name);
    m.module_ = ref(std::move(module));
    return m;
}

const Module& Access::check(const Module& m) {
    if (!m.module_) {
        throw std::logic_error("use of an empty python::Module");
    }
    return m;
}

namespace {

py::object builtins() { return py::module_::import("builtins"); }

py::dict freshGlobals(const std::string& name) {
    py::dict globals;
    globals["__name__"] = name;
    globals["__builtins__"] = builtins();
    return globals;
}

py::dict mainGlobals() { return py::module_::import("__main__").attr("__dict__"); }

py::object compileText(std::string_view source, const std::string& label, const char* mode) {
    py::str text(source.data(), source.size());
    detail::helpers().attr("register_source")(label, text);
    return builtins().attr("compile")(text, label, mode, 0, true);
}

py::tuple argumentTuple(const std::vector<Value>& args) {
    py::tuple tuple(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        tuple[i] = toPython(args[i]);
    }
    return tuple;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Namespace

Namespace::Namespace() {
    guarded([&] { dict_ = ref(freshGlobals("__main__")); });
}

void Namespace::set(const std::string& name, const Value& value) {
    guarded([&] { dict(*this)[py::str(name)] = toPython(value); });
}

Value Namespace::get(const std::string& name) const {
    return guarded([&] {
        py::dict d = dict(*this);
        if (!d.contains(name)) {
            throw detail::plainError("NameError", "name '" + name + "' is not defined");
        }
        return fromPython(d[py::str(name)]);
    });
}

bool Namespace::contains(const std::string& name) const {
    return guarded([&] { return dict(*this).contains(name); });
}

void Namespace::remove(const std::string& name) {
    guarded([&] {
        py::dict d = dict(*this);
        if (d.contains(name)) {
            PyDict_DelItemString(d.ptr(), name.c_str());
        }
    });
}

// ---------------------------------------------------------------------------------------
// Function

Value Function::call(const std::vector<Value>& args) const {
    return guarded([&] { return fromPython(object(*this)(*argumentTuple(args))); });
}

void Function::setGlobal(const std::string& name, const Value& value) const {
    guarded([&] { python::setGlobal(*this, name, toPython(value)); });
}

// ---------------------------------------------------------------------------------------
// Module

bool Module::hasAttribute(const std::string& attribute) const {
    return guarded([&] { return py::hasattr(module(*this), attribute.c_str()); });
}

Value Module::attribute(const std::string& attribute) const {
    return guarded([&] { return fromPython(module(*this).attr(attribute.c_str())); });
}

Value Module::call(const std::string& attribute, const std::vector<Value>& args) const {
    return guarded([&] { return fromPython(module(*this).attr(attribute.c_str())(*argumentTuple(args))); });
}

Function Module::function(const std::string& attribute) const {
    return guarded([&] {
        py::module_ m = module(*this);
        py::object fn = m.attr(attribute.c_str());
        py::object globals = py::hasattr(fn, "__globals__") ? fn.attr("__globals__") : m.attr("__dict__");
        return Access::function(attribute, fn, globals);
    });
}

// ---------------------------------------------------------------------------------------
// Free functions

Function compileFunction(std::string_view source, const std::string& functionName, const std::string& label,
                         const py::dict& extraGlobals) {
    return guarded([&] {
        py::dict globals = freshGlobals(label);
        for (auto [key, item] : extraGlobals) {
            globals[key] = item;
        }
        py::object code = compileText(source, label, "exec");
        builtins().attr("exec")(code, globals);
        if (!globals.contains(functionName)) {
            throw detail::plainError("NameError", "name '" + functionName + "' is not defined");
        }
        py::object fn = globals[py::str(functionName)];
        if (!PyCallable_Check(fn.ptr())) {
            throw detail::plainError("TypeError", "'" + py::str(py::type::handle_of(fn).attr("__name__")).cast<std::string>() +
                                                      "' object is not callable");
        }
        return Access::function(functionName, fn, globals);
    });
}

Function compileFunction(std::string_view source, const std::string& functionName, const std::string& label,
                         const Value& extraGlobals) {
    return guarded([&] {
        py::dict extra;
        if (extraGlobals.is_object()) {
            for (const auto& [key, item] : extraGlobals.items()) {
                extra[py::str(key)] = toPython(item);
            }
        }
        return compileFunction(source, functionName, label, extra);
    });
}

void exec(std::string_view code, Namespace* globals, const std::string& label) {
    guarded([&] {
        py::object compiled = compileText(code, label, "exec");
        builtins().attr("exec")(compiled, globals ? dict(*globals) : mainGlobals());
    });
}

Value evaluate(std::string_view expression, Namespace* globals) {
    return guarded([&] {
        py::object compiled = compileText(expression, "<string>", "eval");
        return fromPython(builtins().attr("eval")(compiled, globals ? dict(*globals) : mainGlobals()));
    });
}

Module importModuleFromFile(const std::string& moduleName, const std::filesystem::path& filePath) {
    return guarded([&] {
        py::object m = detail::helpers().attr("load_from_file")(moduleName, py::str(filePath.string()));
        return Access::module(moduleName, m);
    });
}

Module importModule(const std::string& moduleName) {
    return guarded([&] { return Access::module(moduleName, py::module_::import(moduleName.c_str())); });
}

Value callModuleAttribute(const std::string& moduleName, const std::string& attribute, const std::vector<Value>& args) {
    return importModule(moduleName).call(attribute, args);
}

// ---------------------------------------------------------------------------------------
// pybind.h

void setGlobal(const Function& function, const std::string& name, py::handle object) {
    globals(function)[py::str(name)] = object;
}

py::object callObjects(const Function& function, const py::tuple& args) {
    return guarded([&] { return object(function)(*args); });
}

py::object object(const Function& function) { return Access::fn(Access::check(function))->get(); }

py::dict globals(const Function& function) {
    return py::reinterpret_borrow<py::dict>(Access::globals(Access::check(function))->ptr);
}

py::dict dict(const Namespace& ns) { return py::reinterpret_borrow<py::dict>(Access::dict(ns)->ptr); }

py::module_ module(const Module& module) {
    return py::reinterpret_borrow<py::module_>(Access::module(Access::check(module))->ptr);
}

py::module_ defineModule(const std::string& name, const std::function<void(py::module_&)>& fill) {
    return guarded([&] {
        py::module_ m = py::reinterpret_steal<py::module_>(PyModule_New(name.c_str()));
        if (!m) {
            throw py::error_already_set();
        }
        fill(m);
        py::module_::import("sys").attr("modules")[py::str(name)] = m;
        return m;
    });
}

}  // namespace python
