// The process's one interpreter: start, shutdown, the GIL guard, and the private helpers.
#include <pybind11/embed.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "common/logging.h"
#include "python/internal.h"
#include "python/lifecycle.h"

#ifdef _WIN32
// Without the GDI, whose ERROR macro would replace the log level's name.
#ifndef NOGDI
#define NOGDI
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#elif !defined(LARKSPAN_PYTHON_EXECUTABLE)
// Default for builds that pass no path of their own; configure() hands it to Python as the program
// name.
#define LARKSPAN_PYTHON_EXECUTABLE "/usr/bin/python3"
#endif

namespace py = pybind11;

namespace python {

namespace {

using detail::State;
using detail::state;

// Serialises start() and shutdown(), which move the state from NotStarted to Running to ShutDown.
// Readers of the state do not take it, since the state is atomic.
std::mutex lifecycleMutex;
// What PyEval_SaveThread() returned in start(). shutdown() restores it, which works only on the
// thread it belongs to; hence ownerThread beside it.
PyThreadState* ownerThreadState = nullptr;
std::thread::id ownerThread;
// An owned reference, null until installHelpers() has run the Python source; detail::helpers()
// throws while it is null.
PyObject* helperModule = nullptr;  // kept for the process's life
std::atomic<int> guardsHeld{0};    // GilGuards alive (or waiting) on any thread

// Helpers that are simpler in Python than through the C API.
//
// `linecache`, `traceback` and `logging` (with the `re`, `tokenize` and `threading` they bring)
// are loaded when first needed, not at the start: many runs never describe an error that went
// through Python code nor log from Python.
constexpr const char* kHelperSource = R"PY(
import importlib
import importlib.machinery
import importlib.util
import os
import sys


class AfterImport:
    """Runs functions on a module as soon as it is first loaded, whoever imports it."""

    def __init__(self):
        self._waiting = {}
        self._finding = set()

    def add(self, name, function):
        module = sys.modules.get(name)
        if module is not None:
            function(module)
        else:
            self._waiting.setdefault(name, []).append(function)

    def find_spec(self, name, path=None, target=None):
        if name not in self._waiting or name in self._finding:
            return None
        self._finding.add(name)
        try:
            spec = importlib.util.find_spec(name)
        finally:
            self._finding.discard(name)
        if spec is None or spec.loader is None or not hasattr(spec.loader, 'exec_module'):
            return spec
        spec.loader = ThenRun(spec.loader, self._waiting.pop(name))
        return spec

    def invalidate_caches(self):
        pass


class ThenRun:
    """A module's own loader, then the functions waiting for the module."""

    def __init__(self, loader, functions):
        self._loader = loader
        self._functions = functions

    def create_module(self, spec):
        return self._loader.create_module(spec)

    def exec_module(self, module):
        module.__loader__ = self._loader
        module.__spec__.loader = self._loader
        self._loader.exec_module(module)
        for function in self._functions:
            function(module)

    def __getattr__(self, name):
        return getattr(self._loader, name)


_after_import = AfterImport()
sys.meta_path.insert(0, _after_import)


def register_source(label, source):
    """Lets tracebacks show the lines of code compiled from text under `label`."""
    lines = [l if l.endswith('\n') else l + '\n' for l in source.splitlines(True)]
    entry = (len(source), None, lines, label)
    _after_import.add('linecache', lambda linecache: linecache.cache.__setitem__(label, entry))


def _alone(exc):
    """Whether the exception went through no Python code and came from no other error: its
    traceback is then its last line alone."""
    return (isinstance(exc, BaseException) and not isinstance(exc, (SyntaxError, BaseExceptionGroup))
            and exc.__traceback__ is None and exc.__cause__ is None
            and (exc.__context__ is None or exc.__suppress_context__)
            and getattr(exc, '__notes__', None) is None)


def _last_line(exc):
    """The line traceback.format_exception ends with for `exc`."""
    name = type(exc).__qualname__
    module = type(exc).__module__
    if module not in ('__main__', 'builtins'):
        name = (module if isinstance(module, str) else '<unknown>') + '.' + name
    try:
        text = str(exc)
    except Exception:
        text = '<exception str() failed>'
    return '%s: %s\n' % (name, text) if text else name + '\n'


def describe(exc):
    """(type name, str(exc), formatted traceback, [(file, function, line number, line)],
    repr(exc))."""
    try:
        message = str(exc)
    except BaseException:
        message = '<exception str() failed>'
    try:
        shown = repr(exc)
    except BaseException:
        shown = ''
    if _alone(exc):
        return type(exc).__name__, message, _last_line(exc), [], shown
    import traceback
    text = ''.join(traceback.format_exception(type(exc), exc, exc.__traceback__))
    frames = [(f.filename, f.name, f.lineno or 0, f.line or '')
              for f in traceback.extract_tb(exc.__traceback__)]
    if isinstance(exc, SyntaxError) and exc.filename is not None:
        frames.append((exc.filename, '<module>', exc.lineno or 0, (exc.text or '').strip()))
    return type(exc).__name__, message, text, frames, shown


def earlier_errors(exc, limit=32):
    """The errors `exc` was raised from or while handling, the nearest first."""
    chain = []
    seen = {id(exc)}
    while len(chain) < limit:
        if exc.__cause__ is not None:
            exc = exc.__cause__
        elif not exc.__suppress_context__ and exc.__context__ is not None:
            exc = exc.__context__
        else:
            break
        if id(exc) in seen:
            break
        seen.add(id(exc))
        chain.append(exc)
    return chain


class SourceLoader(importlib.machinery.SourceFileLoader):
    """Compiles the file's current text every time: a cached .pyc is neither read (it may be
    stale when the file changed within a second and kept its size) nor written."""

    def get_code(self, fullname):
        return self.source_to_code(self.get_data(self.path), self.path)


def load_from_file(name, path):
    """Loads module `name` from a .py file or a package folder, replacing an earlier one."""
    path = os.fspath(path)
    if os.path.isdir(path):
        init = os.path.join(path, '__init__.py')
        spec = importlib.util.spec_from_file_location(
            name, init, loader=SourceLoader(name, init), submodule_search_locations=[path])
    else:
        spec = importlib.util.spec_from_file_location(name, path, loader=SourceLoader(name, path))
    if spec is None or spec.loader is None:
        raise ImportError('cannot load module %r from %r' % (name, path), name=name, path=path)
    for key in [k for k in sys.modules if k == name or k.startswith(name + '.')]:
        del sys.modules[key]
    importlib.invalidate_caches()
    module = importlib.util.module_from_spec(spec)
    sys.modules[name] = module
    try:
        spec.loader.exec_module(module)
    except BaseException:
        sys.modules.pop(name, None)
        raise
    return module


def install_log_bridge(enabled, emit):
    """Hands the records of Python's logging to the process's root logger, from the moment
    the logging module is loaded."""

    def install(logging):
        class LogBridge(logging.Handler):
            def handle(self, record):
                if not enabled(record.name, record.levelno):
                    return False
                return super().handle(record)

            def emit(self, record):
                try:
                    message = self.format(record)
                    emit(record.name, record.levelno, message, record.funcName or '',
                         record.pathname or '', record.lineno or 0)
                except Exception:
                    self.handleError(record)

        root = logging.getLogger()
        root.addHandler(LogBridge())
        root.setLevel(logging.DEBUG)

    _after_import.add('logging', install)
)PY";

// A PythonError thrown by C++ code that Python called comes back into Python as the built-in
// exception of that name (RuntimeError when there is none), with the same message.
void translatePythonError(std::exception_ptr error) {
    // Rethrowing is how the type of an exception_ptr is found out. Anything but a PythonError
    // leaves this function again, and pybind11 passes it on to the next translator.
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const PythonError& e) {
        PyObject* type = PyExc_RuntimeError;
        py::object builtins = py::module_::import("builtins");
        if (py::hasattr(builtins, e.type().c_str())) {
            py::object candidate = builtins.attr(e.type().c_str());
            // A matching name is not enough: "NameError" is an exception class in builtins, while
            // "print" is there too but is a function, and then RuntimeError stays.
            if (PyExceptionClass_Check(candidate.ptr())) {
                // A borrowed pointer that outlives `candidate`; the builtins module keeps the
                // class alive until PyErr_SetString takes its own reference.
                type = candidate.ptr();
            }
        }
        PyErr_SetString(type, e.message().c_str());
    }
}

// Runs inside start(), with the GIL held since the initialisation and lifecycleMutex locked, while
// the state is not yet Running. A GilGuard in here would call start() again and block on that
// mutex, so the Python calls are made directly.
void installHelpers() {
    // PyModule_New() returns a new reference, which is stolen here, and does not enter the module
    // in sys.modules, so an import statement does not find it.
    py::module_ helpers = py::reinterpret_steal<py::module_>(PyModule_New("_larkspan_host"));
    if (!helpers) {
        throw py::error_already_set();
    }
    // The source runs in the module's own dict, so that its functions and classes become
    // attributes of the module, reachable through detail::helpers().attr(...).
    py::dict ns = helpers.attr("__dict__");
    ns["__builtins__"] = py::module_::import("builtins");
    py::exec(kHelperSource, ns);
    // Gives the reference to the raw pointer. No C++ destructor then releases it at exit, when the
    // interpreter may be gone.
    helperModule = helpers.release().ptr();

    // LogBridge.handle() asks this before the message is formatted, so a record the C++ levels
    // refuse costs no formatting. The bridge sets Python's root logger to DEBUG to let the
    // decision fall here; a logger that inherits that level still drops records below 10 by
    // itself.
    auto enabled = [](const std::string& name, int level) {
        return common::logging::getLogger(name).isEnabledFor(level);
    };
    auto emit = [](const std::string& name, int level, std::string message, const std::string& funcName,
                   const std::string& pathname, int lineno) {
        common::logging::getLogger(name).log(level, std::move(message), funcName, pathname, lineno);
    };
    // The Python closures keep both function objects alive. If logging is not loaded yet, the
    // installation waits in _after_import until something imports it.
    detail::helpers().attr("install_log_bridge")(py::cpp_function(enabled), py::cpp_function(emit));
    py::register_exception_translator(&translatePythonError);
}

// Fills `config` for start(). On failure it is cleared here before the throw; on success pybind11
// clears it once it has initialised the interpreter.
void configure(PyConfig& config) {
    // Has to come first: it sets the fields to their defaults and would undo the choices below.
    PyConfig_InitPythonConfig(&config);
    config.use_environment = 0;          // no PYTHONHOME, PYTHONPATH, PYTHONSTARTUP ...
    config.install_signal_handlers = 0;  // signals stay the application's
    config.parse_argv = 0;
    // Keeps the working directory and the script's folder off the front of sys.path, where a stray
    // json.py would hide the standard module.
    config.safe_path = 1;
    config.user_site_directory = 1;
    PyStatus status = PyStatus_Ok();
#ifdef _WIN32
    // The program carries its interpreter: python3X.dll beside it, the standard library in its
    // "Lib" folder and the extension modules in "DLLs". Its folder is Python's home, so that no
    // other Python installed on the PC (found through the registry) lends its library.
    std::wstring program(32768, L'\0');
    // The call returns the length without the closing null, so the resize trims the buffer to the
    // path itself. For C:\App\tool.exe the home below becomes C:\App.
    program.resize(::GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size())));
    const std::wstring home = std::filesystem::path(program).parent_path().wstring();
    status = PyConfig_SetString(&config, &config.home, home.c_str());
#else
    // An absolute program name makes Python find its prefix from it instead of searching the
    // PATH for "python3", where a pyenv or virtualenv python may come first.
    std::error_code ec;
    // The error_code form reports a failed lookup as false instead of throwing. Without the file
    // the status stays OK and Python works out its program name by its own rules.
    if (std::filesystem::exists(LARKSPAN_PYTHON_EXECUTABLE, ec))
        status = PyConfig_SetBytesString(&config, &config.program_name, LARKSPAN_PYTHON_EXECUTABLE);
#endif
    if (PyStatus_Exception(status)) {
        PyConfig_Clear(&config);
        throw std::runtime_error(std::string("Cannot configure Python: ") +
                                 (status.err_msg ? status.err_msg : "unknown error"));
    }
}

// Runs on whichever thread ends the process; when that is not the owner, shutdown() returns
// without doing anything.
void shutdownAtExit() { shutdown(); }

}  // namespace

void start() {
    // The path of nearly every GilGuard, without the lock. The acquire pairs with the release
    // store at the end of start(): a thread that sees Running also sees helperModule and the
    // owner's fields filled in.
    if (state.load(std::memory_order_acquire) == State::Running) {
        return;
    }
    std::lock_guard lock(lifecycleMutex);
    // Asked again under the lock: of two threads that both saw NotStarted, the second waits here
    // until the first has finished and must not initialise Python twice.
    if (state == State::Running) {
        return;
    }
    if (state == State::ShutDown) {
        throw std::logic_error("The Python interpreter has been shut down");
    }
    PyConfig config;
    configure(config);
    // Passes no argv and does not add the program's folder to sys.path. If it throws, the state is
    // still NotStarted and a later start() may try again. When it returns, this thread holds the
    // GIL.
    py::initialize_interpreter(&config, 0, nullptr, false);
    try {
        // A Python error in here is only logged and the start goes on. If it came before
        // helperModule was set, detail::helpers() throws at each later use; if it came from the
        // log bridge, the helpers remain usable.
        installHelpers();
    } catch (py::error_already_set& e) {
        PythonError error = toPythonError(e);
        LK_ERROR("Python helpers could not be installed: " + error.traceback());
    }
    LK_DEBUG(std::string("Python ") + Py_GetVersion() + " started");
    ownerThread = std::this_thread::get_id();
    // From here on every caller takes the GIL through GilGuard, this thread included.
    ownerThreadState = PyEval_SaveThread();
    // Published last, after the GIL was given up, so that a thread which takes the short way
    // through start() finds everything ready.
    state.store(State::Running, std::memory_order_release);
    // Exit handlers run in reverse order with the destructors of statics. A static built before
    // this call is destroyed after shutdown(), and a handle it holds then finds alive() false and
    // skips its release.
    std::atexit(shutdownAtExit);
}

void shutdown() {
    std::lock_guard lock(lifecycleMutex);
    if (state != State::Running || std::this_thread::get_id() != ownerThread) {
        return;
    }
    // Guards of the calling thread count as well, so shutdown() under one's own GilGuard also ends
    // here, with the state still Running.
    if (guardsHeld.load() > 0) {
        // Another thread is inside Python (a worker still running when the process ends):
        // waiting for it could hang the exit, and finalising under it would crash it.
        LK_WARNING("Python is still running on another thread; it is not shut down");
        return;
    }
    // Takes the GIL back with the owner's thread state, which finalising needs.
    PyEval_RestoreThread(ownerThreadState);
    // Set before finalising: an ObjectRef destroyed while Python tears its objects down then sees
    // alive() false and leaves its pointer alone.
    state.store(State::ShutDown, std::memory_order_release);
    py::finalize_interpreter();
}

GilGuard::GilGuard() {
    // Comes before the count: after shutdown it throws, the destructor does not run for a guard
    // that was never built, and guardsHeld stays balanced.
    start();
    // Raised before the GIL is asked for, so that shutdown() also sees a thread that is still
    // waiting for it.
    ++guardsHeld;
    state_ = static_cast<int>(PyGILState_Ensure());
}

GilGuard::~GilGuard() {
    // Released before the count drops; the other way round, shutdown() could read 0 while this
    // thread was still inside Python. The saved state makes nested guards work: an inner one
    // leaves the GIL with the outer one.
    PyGILState_Release(static_cast<PyGILState_STATE>(state_));
    --guardsHeld;
}

namespace detail {

bool alive() { return state.load(std::memory_order_acquire) == State::Running; }

ObjectRef::~ObjectRef() {
    // alive() is asked before the guard is built, because after shutdown a GilGuard throws, and an
    // exception leaving a destructor ends the program.
    if (ptr && alive()) {
        GilGuard gil;
        Py_DECREF(ptr);
    }
}

py::module_ helpers() {
    if (!helperModule) {
        throw std::runtime_error("The Python helpers are not installed");
    }
    // Borrowing adds a reference for the caller, so dropping the result leaves the module's own
    // reference in place. The caller must hold the GIL.
    return py::reinterpret_borrow<py::module_>(helperModule);
}

PythonError plainError(const std::string& type, const std::string& message) {
    // Builds the traceback text in the form of Python's last line: type "NameError" and message
    // "total" give "NameError: total" and a newline.
    return PythonError(type, message, type + ": " + message + "\n", {});
}

}  // namespace detail

namespace {

bool readTraceHook() {
    // Python keeps trace functions per thread, and the guard enters with the calling thread's own
    // state, so the answer is about that thread. Like any GilGuard it starts the interpreter if it
    // has not run yet.
    GilGuard gil;
    return !py::module_::import("sys").attr("gettrace")().is_none();
}

// The comma expression stores the reader while statics are initialised and yields true for the
// constant. The pointer in lifecycle.cpp is constinit, so it has its null before this runs and no
// later initialisation can overwrite the reader.
[[maybe_unused]] const bool traceHookReaderSet = (detail::traceHookReader.store(&readTraceHook), true);

}  // namespace

}  // namespace python
