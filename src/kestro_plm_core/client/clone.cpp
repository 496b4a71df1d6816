// The clone command.
#include "kestro_plm_core/client/kestro_plm_core.h"

namespace kestro_plm_core::client {

Value KestroPlmCore::Clone() {
    return commandLogin("Clone", [this]() -> Value {
        _clone();
        return nullptr;
    });
}

void KestroPlmCore::_clone() { throw std::runtime_error("Clone is not available yet"); }

}  // namespace kestro_plm_core::client
