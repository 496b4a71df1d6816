#include "vuvidevur/core/session.h"

namespace vuvidevur::core {

ErpSession::ErpSession(std::shared_ptr<ErpBackend> backend, std::shared_ptr<ErpUi> ui, std::optional<ErpConfig> config)
    : backend_(std::move(backend)), ui_(std::move(ui)), config_(std::move(config)) {}

ErpSession open_session(const ErpConfig& config, const ParentProvider& parent_provider, Registry* registry) {
    Registry& from = registry ? *registry : REGISTRY();
    auto [backend_cls, ui_cls] = from.get(config.erp);
    if (!backend_cls.factory)
        throw TypeError("Can't instantiate abstract class " + backend_cls.class_name);
    std::shared_ptr<ErpBackend> backend = backend_cls.factory(config.options);
    std::shared_ptr<ErpUi> ui;
    if (ui_cls && ui_cls->factory) ui = ui_cls->factory(*backend, parent_provider);
    return ErpSession(std::move(backend), std::move(ui), config);
}

FieldMap erp_fields(const std::string& erp, const std::optional<FieldsByKind>& overrides) {
    return REGISTRY().fields(erp, overrides);
}

}  // namespace vuvidevur::core
