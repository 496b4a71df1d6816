#include "python/lifecycle.h"

#include "python/host.h"

namespace python {

namespace detail {

constinit std::atomic<State> state{State::NotStarted};
constinit std::atomic<bool (*)()> traceHookReader{nullptr};

}  // namespace detail

bool isRunning() { return detail::state.load(std::memory_order_acquire) == detail::State::Running; }

bool hasTraceHook() {
    // Without the interpreter in the program there is no Python code to follow.
    bool (*read)() = detail::traceHookReader.load(std::memory_order_acquire);
    return read && read();
}

}  // namespace python
