#pragma once
// The interpreter's life as the package's sources share it; not for other packages. It lives
// apart from the interpreter so that a program which only asks whether Python runs (the log's
// debugger check) does not load Python to learn that it never started.
#include <atomic>

namespace python::detail {

enum class State { NotStarted, Running, ShutDown };

extern std::atomic<State> state;

// Reads sys.gettrace() in the interpreter; set by the interpreter's own source wherever it is
// part of the program, so that hasTraceHook() answers exactly as that source does.
extern std::atomic<bool (*)()> traceHookReader;

}  // namespace python::detail
