/*
 * Turns the server settings' mapping links and event texts into callable Python functions, and
 * lays the links of one CAD system out as a product layer. Control runs from the constructor
 * (events) and from the layer request (links) through one compile path, which parses a text, runs
 * its top-level statements and keeps its first top-level function. Compiled functions are shared
 * handles: copies point at one state, so a function marked broken through one copy fails through
 * the others too. Failures come back as labelled errors, and the mapping gathers those of
 * compiling in a list instead of giving up on the rest of the settings. Python objects are touched
 * under the interpreter's lock, which is let go while an ERP method runs.
 */
#include "python/pybind.h"

#include "kestro_plm_core/cad/server_mapping.h"
#include "kestro_plm_core/cad/server_mapping_check.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/erp_facade.h"
#include "kestro_plm_core/cad/server_mapping_py.h"
#include "python/time_bound.h"
#include "vuvidevur/core/contract.h"

namespace py = pybind11;

namespace kestro_plm_core::cad {

// The array's size is written out and has to follow the list: a name too many does not compile,
// and one too few leaves a null pointer that isEvent and eventList would read as text.
const std::array<const char*, 11> EVENTS{
    "before_cad_read",       "after_cad_read",      "before_product_write", "after_product_write",
    "before_bom_write",      "after_bom_write",     "before_bom_line_write", "after_bom_line_write",
    "after_save",            "before_cad_write",    "after_cad_write"};

// The comparison is of a string_view with the text, so case and spaces count: "After_Save" is no
// event.
bool isEvent(std::string_view name) {
    return std::find_if(EVENTS.begin(), EVENTS.end(), [&](const char* e) { return name == e; }) != EVENTS.end();
}

std::string eventList() {
    std::string out;
    for (const char* event : EVENTS) {
        if (!out.empty()) out += ", ";
        out += event;
    }
    return out;
}

// Gives nothing for a type outside these names, such as "many2one". Callers take that as "no value
// type known": the link then carries no type, and checkedAnswer lets a dict or a list through for
// it.
std::optional<ValueType> VALUE_TYPES(std::string_view erpType) {
    if (erpType == "char" || erpType == "text" || erpType == "html" || erpType == "selection") {
        return ValueType::text();
    }
    if (erpType == "integer") return ValueType::integer();
    if (erpType == "float" || erpType == "monetary") return ValueType::real();
    if (erpType == "boolean") return ValueType::boolean();
    return std::nullopt;
}

// Built on the first call and kept. The two names left out cannot be reached from company code,
// since erpMember takes this list as the whole of what `erp` offers.
const std::vector<std::string>& ERP_METHODS() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& name : vuvidevur::core::_CONTRACT_METHODS()) {
            if (name != "write_custom_settings" && name != "connect") out.push_back(name);
        }
        // erpMember looks names up with a binary search, which needs this order.
        std::sort(out.begin(), out.end());
        return out;
    }();
    return names;
}

MappingError::MappingError(const std::string& message, std::string label, std::string traceback, bool stopped)
    : std::runtime_error(message), label_(std::move(label)), traceback_(std::move(traceback)), stopped_(stopped) {}

// ---- compiled functions -----------------------------------------------------------------

struct MappingFunction::Impl {
    // Null in a broken function, so `broken` has to be looked at before the function is called.
    PyObject* fn = nullptr;  // a strong reference, released under the interpreter's lock
    std::string label;
    std::string name;
    std::optional<MappingError> broken;  // the compile failure a broken function raises

    // Adds a reference of its own to the borrowed pointer, so the caller must hold the
    // interpreter's lock.
    py::object function() const { return py::reinterpret_borrow<py::object>(fn); }

    ~Impl() {
        if (!fn || !Py_IsInitialized()) return;  // at the process's end the interpreter is gone
        python::GilGuard gil;
        Py_DECREF(fn);
    }
};

std::string MappingFunction::name() const { return impl_ ? impl_->name : std::string(); }

namespace {

// The object's own __str__ may raise. The text of that failure is then answered in its place, so
// that building an error message does not fail with another error.
std::string pyText(py::handle object) {
    try {
        return py::str(object).cast<std::string>();
    } catch (py::error_already_set& error) {
        return python::toPythonError(error).message();
    }
}

// The Python class of MappingError, the facade's class and the backend's class, made once.
struct Bindings {
    py::module_ module;
    py::object mappingError;
};

Bindings& bindings() {
    static Bindings* made = nullptr;
    if (made) return *made;
    python::GilGuard gil;
    made = new Bindings();  // lives with the interpreter
    made->module = python::defineModule("kestro_server_settings", [](py::module_& m) {
        // With this registration a MappingError thrown in C++ under a Python call, as erpMember
        // does, reaches the company's function as a Python exception, and fromPython can recognise
        // it when it comes back out.
        py::register_exception<MappingError>(m, "MappingError", PyExc_Exception);
        py::class_<ErpFacade, std::shared_ptr<ErpFacade>>(m, "ErpFacade")
            .def("__getattr__", [](const std::shared_ptr<ErpFacade>& facade, const std::string& name) {
                // Python asks __getattr__ for names the ordinary look-up did not find, so __dir__
                // and __repr__ below are not affected by it.
                return erpMember(facade, name);
            })
            .def("__dir__", [](const std::shared_ptr<ErpFacade>&) { return ERP_METHODS(); })
            .def("__repr__", [](const std::shared_ptr<ErpFacade>&) { return std::string("<erp>"); });
    });
    made->mappingError = made->module.attr("MappingError");
    return *made;
}

// A MappingError from a Python exception: a MappingError keeps its text unless
// `prefixMappingErrors`; any other becomes "<label> failed: <text>" (or the prefix given).
MappingError fromPython(py::error_already_set& error, const std::string& label, const std::string& prefix,
                        bool prefixMappingErrors = false) {
    // With the label "event after_save", a ValueError("bad") becomes "event after_save failed:
    // bad" when the prefix is "event after_save failed: ". A MappingError such as "Not logged in:
    // ..." keeps its words, as they already tell the user what to do; the label travels beside the
    // text either way.
    bool isMappingError = error.matches(bindings().mappingError);
    python::PythonError failure = python::toPythonError(error);
    if (isMappingError && !prefixMappingErrors) return MappingError(failure.message(), label, failure.traceback());
    return MappingError(prefix + failure.message(), label, failure.traceback());
}

}  // namespace

// The name is checked before the login, so a misspelt method is reported as such even when no one
// is logged in. An unknown name raises AttributeError, which Python's hasattr and getattr with a
// default understand; a missing ERP raises MappingError, which they let pass.
py::object erpMember(const std::shared_ptr<ErpFacade>& facade, const std::string& name) {
    const auto& methods = ERP_METHODS();
    if (!std::binary_search(methods.begin(), methods.end(), name)) {
        std::string all;
        for (const auto& method : methods) {
            if (!all.empty()) all += ", ";
            all += method;
        }
        throw py::attribute_error("erp has no " + common::pycompat::repr(name) +
                                  ": the ERP contract's methods are " + all);
    }
    // The provider is asked at each attribute look-up, so a facade made before a login finds the
    // ERP afterwards. The callable answered below holds the backend it found: a function that
    // keeps `erp.search` in a variable goes on using that one.
    std::shared_ptr<vuvidevur::core::ErpBackend> backend =
        facade && facade->_backend_provider ? facade->_backend_provider() : nullptr;
    if (!backend) throw MappingError("Not logged in: erp." + name + " has no ERP to ask");
    return py::cpp_function(
        [backend, name](py::args args, py::kwargs kwargs) {
            // Arguments are turned into plain values while the lock is still held, because the
            // block below runs without it and may not touch Python objects.
            common::Value positional = python::fromPython(args);
            common::Value named = python::fromPython(kwargs);
            common::Value result;
            {
                // The ERP's call keeps its own time-out: it is not counted in the function's bound.
                python::TimeBound::Pause uncounted;
                // Declared after the pause, so it is undone first: the lock is taken back before
                // the function's time counts again, and waiting for the lock is not charged to the
                // function either.
                py::gil_scoped_release unlocked;
                result = callErpMethod(*backend, name, positional, named);
            }
            return python::toPython(result);
        },
        py::name(name.c_str()));
}

py::object facadeObject(const std::shared_ptr<ErpFacade>& facade) {
    // The facade's class has to be registered before py::cast can wrap a facade; a cast without it
    // would fail.
    bindings();
    return facade ? py::cast(facade) : py::none();
}

namespace {

// A call's failure: named by the guard's label when there is one; else a MappingError the
// function raised, or the interpreter's own error. A function stopped at its time bound is
// broken from then on: every later call (a save calls it once per part) fails at once with the
// same words rather than waiting out the bound again.
[[noreturn]] void raiseCallFailure(py::error_already_set& error, const MappingFunction& function) {
    // Looked at before the other cases, since a stop arrives as a Python exception too and would
    // otherwise be reported as an ordinary failure, leaving the function to run again.
    if (python::stoppedByTimeBound(error)) {
        const std::string label = function.guard() ? *function.guard() : function.impl()->label;
        python::PythonError failure = python::toPythonError(error);
        MappingError stopped(label + (function.guard() ? " failed: it " : ": it ") + python::codeTimeBoundWords() +
                                 " and was stopped",
                             label,
                             failure.traceback(), true);
        // Written to the state that the copies share, so the stop holds for the hooks already
        // handed out to the tables as well as for this handle.
        function.impl()->broken = stopped;
        throw stopped;
    }
    if (const auto& label = function.guard()) throw fromPython(error, *label, *label + " failed: ");
    if (error.matches(bindings().mappingError)) throw fromPython(error, function.impl()->label, "");
    throw python::toPythonError(error);
}

}  // namespace

common::Value MappingFunction::operator()(const std::vector<common::Value>& args) const {
    // An empty function passes its last argument through, so a value without a conversion stays as
    // it is: {5} gives 5, and no arguments give null. This differs from a broken function, which
    // raises.
    if (!impl_) return args.empty() ? common::Value(nullptr) : args.back();
    if (impl_->broken) throw *impl_->broken;
    python::GilGuard gil;
    py::tuple pyArgs(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) pyArgs[i] = python::toPython(args[i]);
    try {
        py::object result;
        {
            // The bound covers the call alone. Turning the answer into a plain value comes after
            // the block and is not counted.
            python::TimeBound bound;
            result = impl_->function()(*pyArgs);
        }
        return python::fromPython(result);
    } catch (py::error_already_set& error) {
        raiseCallFailure(error, *this);
    }
}

// The variant for callers that already have Python objects. It takes no lock itself, so the caller
// must hold the interpreter's; an empty function answers None here, not its last argument.
py::object callMappingFunction(const MappingFunction& function, const py::tuple& args) {
    const auto& impl = function.impl();
    if (!impl) return py::none();
    if (impl->broken) throw *impl->broken;
    try {
        python::TimeBound bound;
        return impl->function()(*args);
    } catch (py::error_already_set& error) {
        raiseCallFailure(error, function);
    }
}

// Shares the compiled state and adds the label under which call failures are reported; nothing is
// compiled again.
MappingFunction _guarded(MappingFunction function, const std::string& label) {
    return MappingFunction(function.impl(), label);
}

namespace {

// A function text parsed and compiled, not run: its code and the name of its first top-level
// definition. A syntax error, or a text with no top-level function, raise MappingError.
struct ParsedMappingFunction {
    py::object code;
    std::string first;
};

MappingError mappingSyntaxError(py::error_already_set& error, const std::string& label) {
    py::object exc = error.value();
    std::string line = pyText(exc.attr("lineno"));
    std::string message = pyText(exc.attr("msg"));
    python::PythonError failure = python::toPythonError(error);
    return MappingError(label + ": syntax error at line " + line + ": " + message, label, failure.traceback());
}

ParsedMappingFunction parseMappingFunction(const std::optional<std::string>& source, const std::string& label) {
    bindings();
    py::module_ builtins = py::module_::import("builtins");
    // A missing source is treated as an empty text: it parses without error and then fails below
    // for having no function.
    const std::string text = source.value_or(std::string());
    py::object tree;
    try {
        // What ast.parse does, without importing the ast module: that import brings in
        // collections, functools, contextlib and enum, most of the first check's time.
        tree = builtins.attr("compile")(text, label, "exec", PyCF_ONLY_AST);
    } catch (py::error_already_set& error) {
        if (error.matches(PyExc_SyntaxError)) throw mappingSyntaxError(error, label);
        // Whatever the text raised while it ran, a MappingError of `erp` included, is named
        // by the label of the text.
        throw fromPython(error, label, label + ": ", true);
    }
    ParsedMappingFunction parsed;
    py::object functionDef = py::module_::import("_ast").attr("FunctionDef");
    // Goes through top-level statements alone: a def nested in an `if` or a class is not found,
    // and neither is an `async def`, whose node has another type. Helpers may therefore follow the
    // first function but not come before it, as the first one found is the one called.
    for (py::handle statement : tree.attr("body")) {
        if (py::type::handle_of(statement).is(functionDef)) {
            parsed.first = statement.attr("name").cast<std::string>();
            break;
        }
    }
    if (parsed.first.empty()) throw MappingError(label + ": no function defined (def <name>(value): ...)", label);
    try {
        // The second step, from tree to code, finds errors that parsing lets through, such as a
        // `return` outside a function, so a syntax error can come from here too.
        parsed.code = builtins.attr("compile")(tree, label, "exec");
    } catch (py::error_already_set& error) {
        if (error.matches(PyExc_SyntaxError)) throw mappingSyntaxError(error, label);
        // Whatever the text raised while it ran, a MappingError of `erp` included, is named
        // by the label of the text.
        throw fromPython(error, label, label + ": ", true);
    }
    return parsed;
}

}  // namespace

// Raises MappingError when the text does not compile or defines no function. None of the text is
// run, so an unknown name or a failing top-level statement is not found here but in
// compile_function.
void check_function(const std::optional<std::string>& source, const std::string& label) {
    python::GilGuard gil;
    parseMappingFunction(source, label);
}

void prepare_function_checks() {
    if (!python::isRunning()) return;  // started for the first check, it makes them then
    python::GilGuard gil;
    PyCompilerFlags flags = _PyCompilerFlags_INIT;
    flags.cf_flags = PyCF_ONLY_AST;
    // An empty program is parsed to a tree that is thrown away: what remains is the setting up the
    // interpreter does for its first syntax tree, which the first real check then finds done.
    PyObject* tree = Py_CompileStringExFlags("", "<prepared>", Py_file_input, &flags, -1);
    if (!tree) PyErr_Clear();  // the first check will say what is wrong
    // Accepts the null tree of a failed compile.
    Py_XDECREF(tree);
}

namespace {

// Company code runs within a time bound (issue 88 asked for it: a loop that never ends froze every
// tray at the Save and at each login). The texts whose top-level statements ran past their bound:
// every rebuild of the mapping (each CAD activation, each login) compiles the links again, and
// each would wait the bound out again.
std::mutex stoppedTextsMutex;
// Both users hold stoppedTextsMutex while they touch the set. It is made with new and not
// destroyed, so a thread still running at the process's end finds it intact. Texts stay in it
// until the process ends; an edited text is another key and gets its chance to run.
std::set<std::string>& stoppedTexts() {
    static auto* texts = new std::set<std::string>();
    return *texts;
}

// Sets the stopped flag, which _compiled copies into the issue, so that a stop can be told from a
// mistake in the text.
MappingError stoppedText(const std::string& label, std::string traceback = {}) {
    return MappingError(label + ": its top-level statements " + python::codeTimeBoundWords() + " and were stopped", label,
                        std::move(traceback), true);
}

}  // namespace

MappingFunction compile_function(const std::optional<std::string>& source, const std::string& label,
                                 const std::shared_ptr<ErpFacade>& erp) {
    python::GilGuard gil;
    py::module_ builtins = py::module_::import("builtins");
    ParsedMappingFunction parsed = parseMappingFunction(source, label);
    const std::string& first = parsed.first;
    const std::string text = source.value_or(std::string());
    {
        // Taken with the interpreter's lock already held, here and where a text is added. Keep
        // Python code out of these blocks: it could give up the interpreter's lock, and two
        // threads would then wait for the two locks in opposite order.
        std::lock_guard lock(stoppedTextsMutex);
        // The key is the text without its label: a text stopped as "event after_save" is refused
        // at once under another label as well, and the error names the label asked for now.
        if (stoppedTexts().count(text)) throw stoppedText(label);
    }
    // A fresh dictionary for each text, so names defined by one do not show in another. The
    // function keeps it alive as its globals, which is how it reaches `erp` and the text's own
    // helpers when it is called later.
    py::dict globals;
    globals["erp"] = facadeObject(erp);
    globals["__name__"] = "server_settings";
    try {
        python::TimeBound bound;
        // Runs the top-level statements, not the function itself; for a text of plain definitions
        // that merely binds their names.
        builtins.attr("exec")(parsed.code, globals);
    } catch (py::error_already_set& error) {
        if (python::stoppedByTimeBound(error)) {
            python::PythonError failure = python::toPythonError(error);
            {
                std::lock_guard lock(stoppedTextsMutex);
                stoppedTexts().insert(text);
            }
            throw stoppedText(label, failure.traceback());
        }
        if (error.matches(PyExc_SyntaxError)) throw mappingSyntaxError(error, label);
        // Whatever the text raised while it ran, a MappingError of `erp` included, is named
        // by the label of the text.
        throw fromPython(error, label, label + ": ", true);
    }
    // The def was seen in the parsed text, but the statements that followed may have deleted the
    // name again.
    if (!globals.contains(first)) {
        throw MappingError(label + ": no function defined (def <name>(value): ...)", label);
    }
    auto impl = std::make_shared<MappingFunction::Impl>();
    // Takes whatever the name holds after the run, so a decorated function is used with its
    // decorator, and a later definition of the same name wins.
    py::object fn = globals[py::str(first)];
    // Impl needs a reference of its own, since `fn` gives its one up when this method returns;
    // ~Impl releases the added one.
    impl->fn = fn.inc_ref().ptr();
    impl->label = label;
    // A decorator may have left an object without __name__, such as a functools.partial; it is
    // then called "call" in messages.
    py::object name = py::getattr(fn, "__name__", py::none());
    impl->name = name.is_none() ? "call" : pyText(name);
    return MappingFunction(std::move(impl));
}

// ---- the mapping ------------------------------------------------------------------------

namespace {

// Null, "" and "  \n" are blank and stand for "no function". The characters are read as unsigned
// because isspace is undefined for the negative values that bytes of non-ASCII text can have as
// char.
bool blank(const common::Value& text) {
    if (text.is_null()) return true;
    if (!text.is_string()) return false;  // not repaired: compiling it fails
    const std::string& s = text.get_ref<const std::string&>();
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// The pointer leads into `object` and is good only while that value lives unchanged. A member that
// is present but null gives a pointer to null, not a null pointer.
const common::Value* member(const common::Value& object, const char* name) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

// Missing and null both give an empty text. A number or a list throws, which ends the building of
// the whole layer instead of skipping one link.
std::string textMember(const common::Value& object, const char* name) {
    const common::Value* value = member(object, name);
    if (!value || value->is_null()) return {};
    if (!value->is_string()) {
        throw std::invalid_argument(std::string("the mapping link's ") + common::pycompat::repr(name) +
                                    " is not a text: " + common::pycompat::repr(*value));
    }
    return value->get<std::string>();
}

ValueFunction plain(MappingFunction function) {
    // An empty function must give an empty hook: wrapped in a lambda it would count as a
    // conversion, and the tables could no longer tell "none" by testing it.
    if (!function) return {};
    return [function](const common::Value& value) { return function({value}); };
}

}  // namespace

// Fits a one-argument function to the hook's form; the node is ignored, so settings functions see
// the value alone.
Hook _value_only(MappingFunction function) {
    if (!function) return {};
    return [function](FileNode*, const common::Value& value) { return function({value}); };
}

namespace {

// A to-ERP function of a field of a value type (text, number, truth) answering a dict or a list,
// which no such field takes, fails naming the function and the type it must answer (issue 88
// asked for it): the ERP answered "unhashable type: 'dict'" for each new product, and nothing
// for those it had.
common::Value checkedAnswer(const common::Value& answer, const MappingFunction& function, const std::string& label,
                            const std::string& field, const std::string& erpType) {
    // Texts, numbers, truth values and null pass without a look at the field's type, so a function
    // may answer "12" for an integer field.
    if (!answer.is_object() && !answer.is_array()) return answer;
    const std::optional<ValueType> type = VALUE_TYPES(erpType);
    if (!type) return answer;
    // For the link "Width -> name" of type char, an answered dict fails as "Width -> name to ERP
    // failed: the function f returned a dict, and name (char) takes a ...". The function is not
    // marked broken: the fault lies in this answer, and the next value is tried again.
    throw MappingError(label + " failed: the function " + function.name() + " returned a " +
                           (answer.is_object() ? "dict" : "list") + ", and " + field + " (" + erpType + ") takes a " +
                           type->name() + ": return a " + type->name() + " (or None)",
                       label);
}

ValueFunction checkedPlain(MappingFunction function, std::string label, std::string field, std::string erpType) {
    if (!function) return {};
    return [function, label, field, erpType](const common::Value& value) {
        return checkedAnswer(function({value}), function, label, field, erpType);
    };
}

Hook checkedValueOnly(MappingFunction function, std::string label, std::string field, std::string erpType) {
    if (!function) return {};
    return [function, label, field, erpType](FileNode*, const common::Value& value) {
        return checkedAnswer(function({value}), function, label, field, erpType);
    };
}

}  // namespace

// Tells whether there is any function text at all, without compiling it. Text under an unknown
// event name counts as well, and so does a value that is not a text, since blank() is false for
// it.
bool settingsHaveFunctions(const common::Value& values) {
    if (!values.is_object()) return false;
    if (const common::Value* events = member(values, "events"); events && events->is_object()) {
        for (const auto& [name, text] : events->items()) {
            if (!blank(text)) return true;
        }
    }
    if (const common::Value* mapping = member(values, "mapping"); mapping && mapping->is_object()) {
        for (const auto& [cad, links] : mapping->items()) {
            if (!links.is_array()) continue;
            for (const auto& link : links) {
                for (const char* key : {"to_erp", "to_cad"}) {
                    if (const common::Value* text = member(link, key); text && !blank(*text)) return true;
                }
            }
        }
    }
    return false;
}

ServerMapping::ServerMapping(const common::Value& values, std::shared_ptr<ErpFacade> erp, FunctionTrust trust)
    : values_(values.is_object() ? values : common::Value::object()), erp_(std::move(erp)), trust_(std::move(trust)) {
    if (!values.is_null() && !values.is_object()) {
        throw std::invalid_argument("the mapping settings are not an object: " + common::pycompat::repr(values));
    }
    // When functions may not run, one issue gives the reason for them all. Settings without any
    // function raise no issue, since they lose nothing.
    if (!trust_.allowed && settingsHaveFunctions(values_)) constructionErrors_.push_back({"functions", trust_.reason});
    const common::Value* events = member(values_, "events");
    // An empty list, as some editors write an empty mapping, means no events: issue 12 asked for
    // it.
    if (events && !events->is_null() && !(events->is_array() && events->empty())) {
        if (!events->is_object()) {
            throw std::invalid_argument("the mapping settings' \"events\" is not an object");
        }
        std::vector<std::string> names;
        for (const auto& item : events->items()) names.push_back(item.key());
        // Sorted so that compiling and the order of the issues follow the names.
        std::sort(names.begin(), names.end());
        for (const auto& event : names) {
            const common::Value& text = (*events)[event];
            // Comes before the check of the name: an unknown event with an empty text is passed
            // over in silence, one with a text is reported.
            if (blank(text)) continue;
            if (!isEvent(event)) {
                constructionErrors_.push_back({event, "not an event: " + eventList()});
                continue;
            }
            if (!text.is_string()) {
                throw std::invalid_argument("the function of the event " + event + " is not a text");
            }
            // Stands after the checks above, so a wrong event name or a value that is not a text
            // is still reported when functions may not run.
            if (!trust_.allowed) continue;
            _events.emplace_back(event, _compiled(text.get<std::string>(), "event " + event, constructionErrors_));
        }
    }
    for (const auto& issue : constructionErrors_) {
        LK_ERROR("Server settings: " + issue.label + ": " + issue.message);
    }
}

ServerMapping::~ServerMapping() = default;

// Does not throw for a bad text: it records the issue and answers a function that raises the same
// error when called. An empty function would pass the value through instead, and an unconverted
// value would be written as if nothing were wrong.
MappingFunction ServerMapping::_compiled(const std::string& source, const std::string& label,
                                         std::vector<MappingIssue>& issues) const {
    try {
        return _guarded(compile_function(source, label, erp_), label);
    } catch (const MappingError& error) {
        issues.push_back({label, error.what(), error.stopped()});
        auto impl = std::make_shared<MappingFunction::Impl>();
        impl->label = label;
        impl->name = "broken";
        impl->broken = error;
        return MappingFunction(std::move(impl));
    }
}

MappingFunction ServerMapping::_compiled(const std::string& source, const std::string& label) const {
    return _compiled(source, label, linkErrors_);
}

// The issues of the events come first, then those of the latest product_layer call. Asking for the
// layer of another CAD system replaces the second part.
std::vector<MappingIssue> ServerMapping::errors() const {
    std::vector<MappingIssue> all = constructionErrors_;
    all.insert(all.end(), linkErrors_.begin(), linkErrors_.end());
    return all;
}

bool ServerMapping::has_mapping(const std::string& cad) const {
    if (cad.empty()) return false;
    const common::Value* mapping = member(values_, "mapping");
    // The key alone counts: a CAD system whose links are null or an empty list has a mapping, with
    // no links in it.
    return mapping && mapping->is_object() && mapping->contains(cad);
}

// Answers a copy, empty when there is nothing for this CAD system. Ask has_mapping to tell "mapped
// to nothing" from "not mapped".
common::Value ServerMapping::links(const std::string& cad) const {
    const common::Value* mapping = member(values_, "mapping");
    if (!mapping || !mapping->is_object() || cad.empty()) return common::Value::array();
    auto found = mapping->find(cad);
    if (found == mapping->end() || found->is_null()) return common::Value::array();
    if (!found->is_array()) {
        throw std::invalid_argument("the links of " + cad + " in the mapping settings are not a list");
    }
    return *found;
}

ProductLayer ServerMapping::product_layer(const std::string& cad) const {
    ProductLayer layer;
    // Gathered apart and stored at the end, so a throw halfway leaves the issues of the earlier
    // layer in place.
    std::vector<MappingIssue> issues;
    for (const auto& link : links(cad)) {
        if (!link.is_object()) {
            throw std::invalid_argument("a mapping link of " + cad + " is not an object: " + common::pycompat::repr(link));
        }
        const std::string cadName = textMember(link, "cad");
        const std::string field = textMember(link, "erp_field");
        // A half-filled link, without its CAD property or without its field, is skipped and raises
        // no issue.
        if (cadName.empty() || field.empty()) continue;
        const std::string language = textMember(link, "language");
        // "Width -> x_width", or "Title -> name (fr_FR)" for a translation. Both directions build
        // their own label on this one, which is how an issue tells which of the two texts failed.
        const std::string label = cadName + " -> " + field + (language.empty() ? "" : " (" + language + ")");
        MappingFunction toErp;
        MappingFunction toCad;
        // Without permission both functions stay empty, but the link is still laid: its field,
        // type and read-only flag hold, and values pass unconverted.
        if (trust_.allowed) {
            const common::Value* erpText = member(link, "to_erp");
            const common::Value* cadText = member(link, "to_cad");
            if (erpText && !blank(*erpText)) toErp = _compiled(textMember(link, "to_erp"), label + " to ERP", issues);
            if (cadText && !blank(*cadText)) toCad = _compiled(textMember(link, "to_cad"), label + " to CAD", issues);
        }
        const common::Value* readonly = member(link, "readonly");
        bool readOnly = readonly && common::pycompat::truthy(*readonly);
        const std::string erpType = textMember(link, "erp_type");
        const std::string toErpLabel = label + " to ERP";
        // A language makes the link a translation, kept apart from the attributes, so one CAD
        // property can stand in both maps. Within one map, a later link of the same property
        // replaces the earlier one and keeps its place in the order.
        if (!language.empty()) {
            layer.translations.set(cadName, TranslationLink{field, language, checkedPlain(toErp, toErpLabel, field, erpType),
                                                            plain(toCad), readOnly});
        } else {
            layer.attributes.set(cadName, ProductLink{field, VALUE_TYPES(erpType),
                                                      checkedValueOnly(toErp, toErpLabel, field, erpType),
                                                      _value_only(toCad), readOnly});
        }
    }
    // The latest layer's failures replace the earlier ones (asked for by issue 4): each rebuild
    // asks for the layer again, and the same failure piled up once per rebuild.
    linkErrors_ = std::move(issues);
    return layer;
}

// Empty for an event without a function; fire and fire_py then leave the context as it is.
MappingFunction ServerMapping::eventFunction(const std::string& event) const {
    for (const auto& [name, function] : _events) {
        if (name == event) return function;
    }
    return {};
}

common::Value ServerMapping::fire(const std::string& event, const common::Value& context) const {
    if (!isEvent(event)) throw std::invalid_argument("not an event: " + common::pycompat::repr(event));
    MappingFunction function = eventFunction(event);
    // Nothing is added on this path: a context {"a": 1} comes back as {"a": 1}, while after a
    // function has run it also holds "event".
    if (!function) return context.is_object() ? context : common::Value::object();
    python::GilGuard gil;
    py::dict pyContext;
    if (context.is_object()) {
        for (const auto& [key, item] : context.items()) pyContext[py::str(key)] = python::toPython(item);
    }
    // fire_py receives a handle to the same dictionary, so what the function changed is seen in
    // pyContext below.
    fire_py(*this, event, pyContext);
    common::Value answer = common::Value::object();
    for (auto [key, item] : pyContext) {
        // The facade that fire_py put in has no plain value to turn into, so it is left out of the
        // answer.
        if (py::isinstance<ErpFacade>(item)) continue;
        answer[pyText(key)] = python::fromPython(item);
    }
    return answer;
}

py::dict fire_py(const ServerMapping& mapping, const std::string& event, py::dict context) {
    if (!isEvent(event)) throw std::invalid_argument("not an event: " + common::pycompat::repr(event));
    MappingFunction function = mapping.eventFunction(event);
    if (!function) return context;
    // Guards the work here, but the dictionary is already a Python object when it is passed in, so
    // the caller must hold the lock too.
    python::GilGuard gil;
    // Keys the caller has set are kept, so a context may bring its own `erp` or "event".
    if (!context.contains("erp")) context["erp"] = facadeObject(mapping.erp());
    if (!context.contains("event")) context["event"] = event;
    // What the function returns is dropped: it answers by changing the context it was given.
    callMappingFunction(function, py::make_tuple(context));
    return context;
}

// One shared mapping without settings, for callers that need a mapping where none is configured.
// It is not destroyed, so references to it stay good to the process's end.
const std::shared_ptr<const ServerMapping>& EMPTY() {
    static const auto* empty = new std::shared_ptr<const ServerMapping>(std::make_shared<ServerMapping>());
    return *empty;
}

}  // namespace kestro_plm_core::cad
