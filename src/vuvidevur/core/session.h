#pragma once
// The client's one door to its ERP: the session built from an ERP configuration.
#include <memory>
#include <optional>
#include <string>

#include "vuvidevur/core/config.h"
#include "vuvidevur/core/contract.h"
#include "vuvidevur/core/registry.h"

namespace vuvidevur::core {

class ErpSession {
public:
    ErpSession(std::shared_ptr<ErpBackend> backend, std::shared_ptr<ErpUi> ui = nullptr,
               std::optional<ErpConfig> config = std::nullopt);

    const std::shared_ptr<ErpBackend>& backend() const { return backend_; }
    const std::shared_ptr<ErpUi>& ui() const { return ui_; }
    const std::optional<ErpConfig>& config() const { return config_; }
    // The backend's name.
    const std::string& erp() const { return backend_->name(); }

private:
    std::shared_ptr<ErpBackend> backend_;
    std::shared_ptr<ErpUi> ui_;
    std::optional<ErpConfig> config_;
};

// Builds the backend (and the ERP's UI, when it ships one) that the configuration names; does
// not connect. The registry's LookupError passes through. `registry` none: REGISTRY().
ErpSession open_session(const ErpConfig& config, const ParentProvider& parent_provider = {},
                        Registry* registry = nullptr);

// The ERP's field map with an installation's overrides laid over it (REGISTRY().fields).
FieldMap erp_fields(const std::string& erp, const std::optional<FieldsByKind>& overrides = std::nullopt);

}  // namespace vuvidevur::core
