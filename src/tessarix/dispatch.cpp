#include "tessarix/dispatch.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "common/logging.h"
#include "tessarix/com/runtime.h"

namespace tessarix::utils {

namespace {
std::atomic<long long>& waitMs() {
    static std::atomic<long long> ms{1000};
    return ms;
}

void pause() {
    const auto wait = dispatchWait();
    if (wait.count() > 0) std::this_thread::sleep_for(wait);
}
}  // namespace

std::chrono::milliseconds dispatchWait() { return std::chrono::milliseconds(waitMs().load()); }

void setDispatchWait(std::chrono::milliseconds wait) { waitMs() = wait.count(); }

namespace {

// The program each name was last attached to, and when its time to come up ends. Held while
// that program answers to the name, so that attaching to it again is known for what it is;
// dropped when the name no longer reaches it.
struct Attached {
    CadObject object;
    std::chrono::steady_clock::time_point upBy;
    bool waitedFor = false;  // a dispatch has waited for it
};
std::mutex& attachedMutex() {
    static std::mutex mutex;
    return mutex;
}
std::map<std::string, Attached>& attached() {
    static std::map<std::string, Attached> objects;
    return objects;
}

// When the program reached under `name` has had its time to come up: a program met for the
// first time is given the pause from now, the one attached to before keeps what is left of its
// own (nothing once it has passed). `announced`: this dispatch is the first to wait for it, and
// it does wait (a program attached ahead may have come up already).
struct ComingUp {
    std::chrono::steady_clock::time_point until;
    bool announced = false;
};
ComingUp comingUp(const std::string& name, const CadObject& object, bool dispatching) {
    std::lock_guard lock(attachedMutex());
    Attached& kept = attached()[name];
    const bool met = !(kept.object && com::sameObject(kept.object, object));
    if (met) kept = Attached{object, std::chrono::steady_clock::now() + dispatchWait()};
    const bool first = dispatching && !kept.waitedFor;
    if (dispatching) kept.waitedFor = true;
    return {kept.upBy, first && (met || kept.upBy > std::chrono::steady_clock::now())};
}

void forgetAttached(const std::string& name) {
    std::lock_guard lock(attachedMutex());
    attached().erase(name);
}

}  // namespace

CadObject dispatchObject(const std::string& objectName, bool /*late*/) {
    LK_DEBUG("Dispatch object " + objectName);
    com::CoInitialize();
    LK_DEBUG("Dispatch 64Bit Version");
    CadObject object;
    try {
        try {
            object = com::dispatchByName(objectName, CLSCTX_64BIT_LOCAL_SERVER);
        } catch (const std::exception&) {
            LK_WARNING("Unable do dispatch 64 bit " + objectName + " try with 32 bit ");
            using namespace tessarix::com;
            object = dispatchByName(objectName, CLSCTX_SERVER);
        }
    } catch (...) {
        forgetAttached(objectName);
        throw;
    }
    // The pause lets a program that was just started come up: once per program attached to,
    // not at every attach to the same running program. Every call of the facade attaches anew
    // (one bridge per call), so a second at each dispatch made a read of a large assembly last
    // minutes doing nothing; the wait once per program is the faster road an issue asked for,
    // and a program just started still gets its whole second.
    const ComingUp up = comingUp(objectName, object, true);
    if (up.announced) LK_DEBUG("Attached to " + objectName + ": waiting for it to come up");
    std::this_thread::sleep_until(up.until);
    return object;
}

bool attachAhead(const std::string& objectName) {
    com::CoInitialize();
    CadObject object;
    try {
        const auto clsid = com::runtime().classIdOf(objectName);
        if (!clsid) return false;
        object = com::runtime().activeObject(*clsid);
    } catch (const std::exception&) {
        return false;
    }
    if (!object) return false;
    comingUp(objectName, object, false);
    return true;
}

CadObject dispatchExObject(const std::string& objectName) {
    LK_DEBUG("DispatchEx object " + objectName);
    com::CoInitialize();
    CadObject object;
    try {
        object = com::createObject(objectName, CLSCTX_64BIT_LOCAL_SERVER);
    } catch (const std::exception&) {
        LK_DEBUG("Dispatch 64Bit Version");
        LK_WARNING("Unable do dispatch 64 bit " + objectName + " try with 32 bit ");
        using namespace tessarix::com;
        object = createObject(objectName, CLSCTX_SERVER);
    }
    pause();
    return object;
}

}  // namespace tessarix::utils
