#include "kestro_cad_solidedge/tessarix/com_retry.h"

#include <chrono>
#include <thread>

#include "tessarix/com/errors.h"
#include "tessarix/errors.h"

namespace kestro_cad_solidedge::com_retry {

bool isCallRejected(const std::exception& error) {
    const auto* com = dynamic_cast<const tessarix::com::ComError*>(&error);
    return com && static_cast<std::int32_t>(com->hresult()) == static_cast<std::int32_t>(RPC_E_CALL_REJECTED);
}

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void sleepSeconds(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

}  // namespace kestro_cad_solidedge::com_retry
