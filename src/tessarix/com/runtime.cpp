#include "tessarix/com/runtime.h"

#include <mutex>

#include "tessarix/com/simulated.h"

namespace tessarix::com {

// The platform's runtime: the system's COM on Windows (runtime_win.cpp), the shared registry
// of simulated programs elsewhere.
std::shared_ptr<Runtime> platformRuntime();

#ifndef _WIN32
std::shared_ptr<Runtime> platformRuntime() { return SimulatedRuntime::shared(); }
#endif

namespace {

std::mutex& runtimeMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<Runtime>& installed() {
    static std::shared_ptr<Runtime> current;
    return current;
}

}  // namespace

Runtime& runtime() {
    std::lock_guard lock(runtimeMutex());
    auto& current = installed();
    if (!current) current = platformRuntime();
    return *current;
}

std::shared_ptr<Runtime> setRuntime(std::shared_ptr<Runtime> replacement) {
    std::lock_guard lock(runtimeMutex());
    auto previous = std::move(installed());
    installed() = replacement ? std::move(replacement) : platformRuntime();
    return previous;
}

ScopedRuntime::ScopedRuntime(std::shared_ptr<Runtime> replacement) : previous_(setRuntime(std::move(replacement))) {}
ScopedRuntime::~ScopedRuntime() { setRuntime(std::move(previous_)); }

void CoInitialize() { runtime().CoInitialize(); }

Guid clsidFromProgId(std::string_view progIdOrClsid) {
    if (auto id = runtime().classIdOf(progIdOrClsid)) return *id;
    throw ComError(CO_E_CLASSSTRING);
}

bool isInstalled(std::string_view progId) { return runtime().classIdOf(progId).has_value(); }

DispatchPtr getActiveObject(std::string_view progIdOrClsid) {
    return runtime().activeObject(clsidFromProgId(progIdOrClsid));
}

DispatchPtr createObject(std::string_view progIdOrClsid, ClassContext context) {
    return runtime().createInstance(clsidFromProgId(progIdOrClsid), context);
}

DispatchPtr dispatchByName(std::string_view progIdOrClsid, ClassContext context) {
    const Guid clsid = clsidFromProgId(progIdOrClsid);
    try {
        return runtime().activeObject(clsid);
    } catch (const ComError& e) {
        if (e.hresult() != MK_E_UNAVAILABLE) throw;
    }
    return runtime().createInstance(clsid, context);
}

}  // namespace tessarix::com
