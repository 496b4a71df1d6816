#include "tessarix/dispatch.h"

#include <atomic>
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

CadObject dispatchObject(const std::string& objectName, bool /*late*/) {
    LK_DEBUG("Dispatch object " + objectName);
    com::initialize();
    LK_DEBUG("Dispatch 64Bit Version");
    CadObject object;
    try {
        object = com::dispatchByName(objectName, CLSCTX_64BIT_LOCAL_SERVER);
    } catch (const std::exception&) {
        LK_WARNING("Unable do dispatch 64 bit " + objectName + " try with 32 bit ");
        using namespace tessarix::com;
        object = dispatchByName(objectName, CLSCTX_SERVER);
    }
    pause();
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
