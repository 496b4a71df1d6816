/*
 * Turns a customer's MONKEY_DICT, a Python dictionary keyed by CAD name, into attributes the C++
 * integration can carry. customerAttributes finds and loads the customisation module, then copies
 * plain values and wraps callables in a C++ routine. When such a routine runs, callHook hands the
 * Python function a HookIntegration as its first argument, and whatever the hook reads, sets or
 * calls on it goes back to the TemplateIntegration behind it. That pointer is cleared as the call
 * ends, so objects the hook has kept lose their access.
 */
#include "python/pybind.h"

#include "tessarix/bridge/customisation.h"

#include <atomic>
#include <filesystem>

#include "common/logging.h"
#include "common/pycompat.h"

#include "kestrova/filesystem/custom_modules.h"
#include "kestrova/filesystem/folders.h"
#include "python/host.h"
#include "tessarix/template_integration.h"

namespace tessarix::bridge {

namespace {

namespace py = pybind11;

// Each entry comes back as a triple: name, callable flag, then the repr text of a callable or the
// value itself. A module without MONKEY_DICT gives None, while a CAD it doesn't mention gives an
// empty list.
const char* kHelpers = R"py(
import sys

def _monkey_entries(module_name, cad):
    entries = getattr(sys.modules[module_name], "MONKEY_DICT", None)
    if entries is None:
        return None
    out = []
    for key, value in (entries.get(cad) or {}).items():
        if callable(value):
            out.append([str(key), True, repr(value)])
        else:
            out.append([str(key), False, value])
    return out

def _hook_call(module_name, cad, name, integration, args, kwargs):
    return sys.modules[module_name].MONKEY_DICT[cad][name](integration, *args, **kwargs)
)py";

// The integration as a hook sees it (its `self`): its operations, properties and attributes
// by name. It stands for the integration during the hook's call only; kept beyond it, it
// refuses every use.
struct HookIntegration {
    TemplateIntegration* integration = nullptr;

    TemplateIntegration& get() const {
        if (!integration) throw std::runtime_error("the integration is only at hand during the hook's call");
        return *integration;
    }
};

// A value holding a CAD object is refused with a TypeError, whether it is an argument to the hook
// or a result the hook asked for.
py::object pythonOf(const Any& value) {
    if (value.holdsObject()) throw TypeError("a CAD object has no Python form in a customer hook");
    return python::toPython(value.value());
}

// Attributes are looked up before members, so an attribute hides a member of the same name. A
// member that isn't a routine is called at once and its result returned, so the hook reads it
// without parentheses.
py::object hookAttribute(py::object selfObject, const std::string& name) {
    TemplateIntegration& integration = selfObject.cast<HookIntegration&>().get();
    if (auto value = integration.attribute(name)) return python::toPython(*value);
    const Member* member = integration.member(name);
    if (!member) {
        // It has to be Python's AttributeError, since hasattr and getattr with a default recognise
        // only that one as "not there".
        PyErr_SetString(PyExc_AttributeError, ("the integration has no attribute '" + name + "'").c_str());
        throw py::error_already_set();
    }
    if (member->kind != MemberKind::Routine) return pythonOf(integration.call(name));
    // The operation, bound to the integration as long as the hook's call lasts.
    return py::cpp_function([selfObject, name](py::args args, py::kwargs kwargs) -> py::object {
        // The integration is fetched anew at each call, not captured, so an operation the hook
        // stored away raises once the hook has ended instead of using a dangling pointer.
        TemplateIntegration& target = selfObject.cast<HookIntegration&>().get();
        std::vector<Any> positional;
        for (py::handle arg : args) positional.emplace_back(python::fromPython(arg));
        const Value named = python::fromPython(kwargs);
        return pythonOf(target.call(name, std::move(positional), named.is_object() ? named : Value::object()));
    });
}

// The class is registered once and its reference deliberately released, so no static destructor
// touches Python after the interpreter has shut down.
py::object hookClass() {
    static PyObject* made = nullptr;
    if (!made) {
        py::module_ m = python::defineModule("_tessarix_hooks", [](py::module_& module) {
            py::class_<HookIntegration>(module, "Integration")
                .def("__getattr__", &hookAttribute)
                .def("__setattr__",
                     [](HookIntegration& self, const std::string& name, py::handle value) {
                         self.get().setAttribute(name, python::fromPython(value));
                     })
                .def("__repr__", [](const HookIntegration& self) -> std::string {
                    return self.integration ? "<integration " + self.integration->cls().name() + ">"
                                            : std::string("<integration no longer at hand>");
                });
        });
        made = py::object(m.attr("Integration")).release().ptr();
    }
    return py::reinterpret_borrow<py::object>(made);
}

// Both functions are compiled at the first use of either. A name other than "_monkey_entries"
// yields the hook caller.
const python::Function& helper(const char* name) {
    static python::Function entries = python::compileFunction(kHelpers, "_monkey_entries", "<tessarix hooks>");
    static python::Function call = python::compileFunction(kHelpers, "_hook_call", "<tessarix hooks>");
    return std::string(name) == "_monkey_entries" ? entries : call;
}

// Calls the customer's operation with the integration, the positional and the named
// arguments of the call.
Any callHook(const std::string& moduleName, const std::string& cadName, const std::string& name,
             TemplateIntegration& integration, const CallArgs& args) {
    return python::guarded([&] {
        // The class must be registered before the cast below, which otherwise throws for an
        // unknown type.
        hookClass();
        py::object selfObject = py::cast(HookIntegration{&integration});
        // The object may outlive the call in the hook's hands; it then refuses every use.
        struct Release {
            // Refers to the instance owned by the Python object, not to the temporary it was made
            // from. Being a destructor, it also runs when the hook raises.
            HookIntegration& self;
            ~Release() { self.integration = nullptr; }
        } release{selfObject.cast<HookIntegration&>()};
        py::list positional;
        for (const auto& a : args.extra()) positional.append(pythonOf(a));
        py::dict named;
        for (const auto& [key, value] : args.extraNamed().items()) named[py::str(key)] = python::toPython(value);
        py::object result = python::callObjects(
            helper("_hook_call"), py::make_tuple(moduleName, cadName, name, selfObject, positional, named));
        return Any(python::fromPython(result));
    });
}

}  // namespace

// No value means there is no customisation to apply: no file, no module, or no MONKEY_DICT. An
// empty vector means the dictionary exists but has nothing for this CAD.
std::optional<std::vector<cadUtils::MonkeyAttr>> customerAttributes(const std::string& cadName) {
    const std::string fileName = cadUtils::TESSARIX_SETTINGS;
    // Drops a three-character suffix such as ".py": "abc.py" would give "abc".
    const std::string moduleName = fileName.substr(0, fileName.size() - 3);
    // Most machines have no customisation: without a file (or package folder) of that name
    // there is nothing to import, and no import is tried on every call of the CAD. The line
    // the import would have written is written once in the process.
    const std::filesystem::path folder = kestrova::filesystem::getConfigurationsFolder(cadUtils::APPLICATION_NAME, "1.0");
    // With an error code, exists reports a failed lookup as false instead of throwing, so an
    // unreadable folder counts as no customisation.
    std::error_code ec;
    if (!std::filesystem::exists(folder / fileName, ec) && !std::filesystem::exists(folder / moduleName, ec)) {
        static std::atomic<bool> told{false};
        // exchange returns the previous flag, so just one caller sees false and logs, even with
        // several threads arriving together.
        if (!told.exchange(true)) {
            LK_ERROR("Unable to load the module " + moduleName + " from folder " + folder.string() +
                     " No module named " + common::pycompat::repr(moduleName));
        }
        return std::nullopt;
    }
    python::Module module = kestrova::filesystem::loadCustomModule(moduleName, cadUtils::APPLICATION_NAME, "1.0");
    if (!module || !module.hasAttribute("MONKEY_DICT")) return std::nullopt;
    const common::Value entries = helper("_monkey_entries").call({module.name(), cadName});
    if (!entries.is_array()) return std::nullopt;
    std::vector<cadUtils::MonkeyAttr> attrs;
    for (const auto& entry : entries) {
        cadUtils::MonkeyAttr attr;
        attr.name = entry[0].get<std::string>();
        if (entry[1].get<bool>()) {
            attr.printable = entry[2].get<std::string>();
            const std::string module_name = module.name();
            const std::string name = attr.name;
            // Captures copies of the names, as the routine outlives this function, and not the
            // Python callable. The entry is looked up again at each call, so a function replaced
            // in MONKEY_DICT takes effect at once.
            attr.routine = [module_name, cadName, name](TemplateIntegration& integration, const CallArgs& args) -> Any {
                return callHook(module_name, cadName, name, integration, args);
            };
        } else {
            // A plain value is a snapshot: later changes to it in the dictionary show only when
            // the attributes are read again.
            attr.value = entry[2];
        }
        attrs.push_back(std::move(attr));
    }
    return attrs;
}

}  // namespace tessarix::bridge
