// The ERP layer's start: the process-wide registry, with the in-memory backend registered
// before any application states its requirements or loads its ERPs.
#include "vuvidevur/backends/fake/backend.h"
#include "vuvidevur/core/registry.h"

namespace vuvidevur::core {

Registry& REGISTRY() {
    static Registry registry = [] {
        Registry made;
        // Validated against the contract alone; a refusal makes the layer unusable.
        made.register_backend(backends::fake::FakeBackend::backend_class());
        return made;
    }();
    return registry;
}

}  // namespace vuvidevur::core
