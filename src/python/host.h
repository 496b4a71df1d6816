#pragma once
// The embedded Python interpreter, seen through common::Value only (no Python headers here;
// python/pybind.h adds what code binding its own C++ types needs).
//
// One interpreter serves the whole process. It starts on first use (call start() on the GUI
// thread when the application starts, so that the thread that owns it is the GUI thread) and
// is shut down when the process exits.
//
// Threads and the GIL:
// - After start() no thread holds the GIL. Every function and method of this header takes it
//   for the time of the call and releases it again, from whichever thread it is called: the
//   GUI thread or a worker. While two threads run Python, the interpreter switches between
//   them as it does between its own threads; their Python code never runs at the same time.
// - Code that uses the Python C API or pybind11 directly (python/pybind.h) holds a GilGuard
//   for as long as it touches Python objects, including their destruction.
// - A GilGuard may be nested and may be taken while a call of this header runs further down
//   the stack (a Python function calling back into C++ that calls Python again).
// - Never wait for another thread while holding the GIL (in a GilGuard, or in C++ code that
//   Python called) if that thread may need Python: release it first
//   (pybind11::gil_scoped_release), or both wait for ever.
//
// The interpreter is the one the build found (Debian's /usr/bin/python3 with its libpython
// and dist-packages); on Windows the one the program carries in its own folder. It ignores the process's PYTHON* environment variables (PYTHONHOME,
// PYTHONPATH, PYTHONSTARTUP, ...) and never looks for a python on the PATH, so a pyenv or
// virtualenv python that comes first cannot replace its standard library. The user's own
// site-packages stay on the path. Python installs no signal handlers (Ctrl+C stays the
// application's). Records of Python's logging module go to the process's root logger
// (common::logging) under the Python logger's name, filtered by the C++ levels.
//
// Values cross as common::Value:
//   None <-> null, bool <-> boolean, int <-> integer (ints that do not fit 64 bits raise
//   PythonError "OverflowError": a silent float would change the number), float <-> float,
//   str <-> string (UTF-8; lone surrogates as Python's surrogateescape writes them),
//   bytes and bytearray -> binary -> bytes (json.dumps refuses them as Python does; an XML-RPC
//   marshaller sends them as base64), list and tuple -> array -> list,
//   dict -> object -> dict (key order kept; a key that is not a str becomes str(key)),
//   datetime.datetime and datetime.date -> {"_isoformat": obj.isoformat()}, and an object
//   with exactly that one key, whose text datetime.fromisoformat reads, -> datetime.datetime;
//   anything else -> str(obj). Nesting deeper than 500 levels (or a list that holds itself)
//   raises PythonError "ValueError".
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/value.h"
#include "python/errors.h"

namespace python {

using common::Value;

// Starts the interpreter if it is not running; the calling thread becomes its owner.
// Throws std::runtime_error when Python cannot start, std::logic_error after shutdown().
void start();
bool isRunning();
// Finalises the interpreter (also done at process exit). Does nothing on any other thread
// than the one that started it, nor while another thread is inside Python (its GilGuard
// alive): the interpreter is then left to the process's end rather than pulled away under
// that thread. Python cannot be started again afterwards; handles still alive are left alone.
void shutdown();

// Holds the GIL for its lifetime (starting the interpreter first if needed).
class GilGuard {
public:
    GilGuard();
    ~GilGuard();
    GilGuard(const GilGuard&) = delete;
    GilGuard& operator=(const GilGuard&) = delete;

private:
    int state_;
};

namespace detail {
struct ObjectRef;  // a reference to a Python object, released under the GIL
}

// A Python dict used as the globals of exec() and evaluate(); starts with the builtins.
class Namespace {
public:
    Namespace();
    void set(const std::string& name, const Value& value);
    // The value of a name; throws PythonError "NameError" when it is not there.
    Value get(const std::string& name) const;
    bool contains(const std::string& name) const;
    void remove(const std::string& name);

private:
    friend struct Access;
    std::shared_ptr<detail::ObjectRef> dict_;
};

// A Python callable compiled from text or found in a module.
class Function {
public:
    Function() = default;
    explicit operator bool() const { return static_cast<bool>(fn_); }
    const std::string& name() const { return name_; }
    // Calls it with the arguments converted to Python and converts its result back.
    Value call(const std::vector<Value>& args = {}) const;
    Value operator()(const std::vector<Value>& args = {}) const { return call(args); }
    // Adds or replaces a name in the globals the function runs with.
    void setGlobal(const std::string& name, const Value& value) const;

private:
    friend struct Access;
    std::string name_;
    std::shared_ptr<detail::ObjectRef> fn_;
    std::shared_ptr<detail::ObjectRef> globals_;
};

// A loaded Python module.
class Module {
public:
    Module() = default;
    explicit operator bool() const { return static_cast<bool>(module_); }
    const std::string& name() const { return name_; }
    bool hasAttribute(const std::string& attribute) const;
    // The attribute converted to a Value; PythonError "AttributeError" when missing.
    Value attribute(const std::string& attribute) const;
    // Calls the attribute with the arguments; its result converted back.
    Value call(const std::string& attribute, const std::vector<Value>& args = {}) const;
    Function function(const std::string& attribute) const;

private:
    friend struct Access;
    std::string name_;
    std::shared_ptr<detail::ObjectRef> module_;
};

// Compiles `source` in a fresh module namespace (builtins, `__name__` set to `label`, and the
// names of `extraGlobals`, an object of name -> value) and returns its function
// `functionName`. `label` is the file name tracebacks show; the source lines are shown with
// it. A SyntaxError in the source, an exception while it runs, or a missing function
// ("NameError") raise PythonError.
Function compileFunction(std::string_view source, const std::string& functionName,
                         const std::string& label = "<string>",
                         const Value& extraGlobals = Value::object());

// Runs statements in `globals` (the __main__ module's namespace when none).
void exec(std::string_view code, Namespace* globals = nullptr, const std::string& label = "<string>");
// The value of an expression evaluated in `globals` (the __main__ module's when none).
Value evaluate(std::string_view expression, Namespace* globals = nullptr);

// Loads the module `moduleName` from a .py file, or from a package folder (its __init__.py),
// replacing any module of that name (and its submodules) loaded before. When running it
// fails, the name is left unbound and PythonError is raised.
// No check happens here: the caller makes sure that no other user can write the file or the
// folders that lead to it before calling.
Module importModuleFromFile(const std::string& moduleName, const std::filesystem::path& filePath);
// import moduleName (from sys.path, as Python's import statement).
Module importModule(const std::string& moduleName);
// Imports `moduleName` and calls its attribute `attribute` with the arguments.
Value callModuleAttribute(const std::string& moduleName, const std::string& attribute,
                          const std::vector<Value>& args = {});

// True when a trace function is set for the calling thread (sys.gettrace() is not None),
// i.e. a Python debugger follows the code.
bool hasTraceHook();

}  // namespace python
