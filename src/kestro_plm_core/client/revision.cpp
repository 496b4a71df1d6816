// The new revision command.
#include "kestro_plm_core/client/kestro_plm_core.h"

namespace kestro_plm_core::client {

Value KestroPlmCore::NewRevision() {
    return commandLogin("NewRevision", [this]() -> Value {
        _newRevision();
        return nullptr;
    });
}

void KestroPlmCore::_newRevision() { throw std::runtime_error("New revision is not available yet"); }

}  // namespace kestro_plm_core::client
