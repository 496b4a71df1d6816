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

// The program each name was last attached to. Held while that program answers to the name, so
// that attaching to it again is known for what it is; dropped when the name no longer reaches
// it.
std::mutex& attachedMutex() {
    static std::mutex mutex;
    return mutex;
}
std::map<std::string, CadObject>& attached() {
    static std::map<std::string, CadObject> objects;
    return objects;
}

// Whether the name was attached to this very program before; remembers it when not.
bool attachedBefore(const std::string& name, const CadObject& object) {
    std::lock_guard lock(attachedMutex());
    CadObject& kept = attached()[name];
    if (kept && com::sameObject(kept, object)) return true;
    kept = object;
    return false;
}

void forgetAttached(const std::string& name) {
    std::lock_guard lock(attachedMutex());
    attached().erase(name);
}

}  // namespace

CadObject dispatchObject(const std::string& objectName, bool /*late*/) {
    LK_DEBUG("Dispatch object " + objectName);
    com::initialize();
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
    // not at every attach to the same running program.
    if (!attachedBefore(objectName, object)) {
        LK_DEBUG("Attached to " + objectName + ": waiting for it to come up");
        pause();
    }
    return object;
}

CadObject dispatchExObject(const std::string& objectName) {
    LK_DEBUG("DispatchEx object " + objectName);
    com::initialize();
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
