#pragma once
// The COM runtime of the process: ProgID resolution, the running-object table and object
// creation. On Windows it is the system's; elsewhere a registry of simulated programs
// (SimulatedRuntime, "tessarix/com/simulated.h") answers the same calls, so the CAD layer
// and its tests run unchanged.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tessarix/com/dispatch.h"
#include "tessarix/com/guid.h"

namespace tessarix::com {

// Where a server may run (CLSCTX).
using ClassContext = std::uint32_t;
inline constexpr ClassContext CLSCTX_INPROC_SERVER = 0x1;
inline constexpr ClassContext CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr ClassContext CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr ClassContext CLSCTX_REMOTE_SERVER = 0x10;
// Asks for the 64-bit form of a server.
inline constexpr ClassContext CLSCTX_ACTIVATE_64_BIT_SERVER = 0x80000;
#ifndef CLSCTX_SERVER
// In-process, local or remote, whichever is registered.
inline constexpr ClassContext CLSCTX_SERVER = 0x15;
#endif

class Runtime {
public:
    virtual ~Runtime() = default;
    // Initialises COM on the calling thread as a single-threaded apartment. Every thread that
    // talks to a CAD calls it first; a thread on which COM is initialised already is accepted.
    // Throws ComError.
    virtual void CoInitialize() = 0;
    // The class a ProgID ("Inventor.Application") or a class identifier text in braces
    // names; none when it does not resolve.
    virtual std::optional<Guid> classIdOf(std::string_view progIdOrClsid) = 0;
    // The instance registered as active for the class in the running-object table
    // (GetActiveObject). Throws ComError MK_E_UNAVAILABLE when none is.
    virtual DispatchPtr activeObject(const Guid& clsid) = 0;
    // A new instance in the given class context, asked for its automation interface
    // (CoCreateInstanceEx). Throws ComError (REGDB_E_CLASSNOTREG, CO_E_SERVER_EXEC_FAILURE, ...).
    virtual DispatchPtr createInstance(const Guid& clsid, ClassContext context) = 0;
    // "windows" or "simulated".
    virtual std::string kind() const = 0;
};

// The runtime in force: the platform's, unless one was installed.
Runtime& runtime();
// Installs a runtime for the process (null restores the platform's); answers the one it replaces.
std::shared_ptr<Runtime> setRuntime(std::shared_ptr<Runtime> replacement);

// Installs a runtime for the life of the object, then puts the previous one back.
class ScopedRuntime {
public:
    explicit ScopedRuntime(std::shared_ptr<Runtime> replacement);
    ~ScopedRuntime();
    ScopedRuntime(const ScopedRuntime&) = delete;
    ScopedRuntime& operator=(const ScopedRuntime&) = delete;

private:
    std::shared_ptr<Runtime> previous_;
};

// ---- by name, through the runtime in force -------------------------------------------------
// Initialises COM on the calling thread (Runtime::CoInitialize of the runtime in force).
void CoInitialize();
// The class identifier of a ProgID or class identifier text. ComError CO_E_CLASSSTRING
// when it does not resolve.
Guid clsidFromProgId(std::string_view progIdOrClsid);
// A program counts as installed when its ProgID resolves to a class identifier.
bool isInstalled(std::string_view progId);
// The running instance (GetActiveObject). CO_E_CLASSSTRING for a name that does not
// resolve, MK_E_UNAVAILABLE when nothing of that class runs.
DispatchPtr getActiveObject(std::string_view progIdOrClsid);
// Always a new instance, in the class context given (CoCreateInstanceEx).
DispatchPtr createObject(std::string_view progIdOrClsid, ClassContext context = CLSCTX_SERVER);
// The running instance when there is one (the class context then plays no part), else a new
// one created in the class context given.
DispatchPtr dispatchByName(std::string_view progIdOrClsid, ClassContext context = CLSCTX_SERVER);

}  // namespace tessarix::com
