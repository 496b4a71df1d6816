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

// What the calling thread's dispatchObject calls have waited, all told.
thread_local std::chrono::milliseconds waited{0};

void pause() {
    const auto wait = dispatchWait();
    if (wait.count() > 0) std::this_thread::sleep_for(wait);
}
}  // namespace

std::chrono::milliseconds dispatchWait() { return std::chrono::milliseconds(waitMs().load()); }

std::chrono::milliseconds dispatchWaited() { return waited; }

void setDispatchWait(std::chrono::milliseconds wait) { waitMs() = wait.count(); }

namespace {

// The program each name was last attached to, and when its time to come up ends. Held while
// that program answers to the name, so that attaching to it again is known for what it is;
// dropped when the name no longer reaches it.
struct Attached {
    CadObject object;
    std::chrono::steady_clock::time_point upBy;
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
// own (nothing once it has passed).
std::chrono::steady_clock::time_point comingUp(const std::string& name, const CadObject& object) {
    std::lock_guard lock(attachedMutex());
    Attached& kept = attached()[name];
    if (!(kept.object && com::sameObject(kept.object, object)))
        kept = Attached{object, std::chrono::steady_clock::now() + dispatchWait()};
    return kept.upBy;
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
    // minutes doing nothing; the wait once per program is the faster road issue 31 asked for,
    // and a program just started still gets its whole second.
    const auto until = comingUp(objectName, object);
    const auto now = std::chrono::steady_clock::now();
    if (until > now) waited += std::chrono::ceil<std::chrono::milliseconds>(until - now);
    std::this_thread::sleep_until(until);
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
    comingUp(objectName, object);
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
