// The ERP layer's start: the process-wide registry, with the in-memory backend registered
// before any application states its requirements or loads its ERPs.
#include "vuvidevur/backends/fake/backend.h"
#include "vuvidevur/core/registry.h"

namespace vuvidevur::core {

namespace {
// The in-memory backend's class, held by the layer and not offered beside its public names.
using _FakeBackend = backends::fake::FakeBackend;
}  // namespace

Registry& REGISTRY() {
    static Registry registry = [] {
        Registry made;
        // Validated against the contract alone; a refusal makes the layer unusable.
        made.register_backend(_FakeBackend::backend_class());
        return made;
    }();
    return registry;
}

}  // namespace vuvidevur::core
