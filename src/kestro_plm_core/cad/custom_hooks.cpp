/*
 * Finds a customer's hook by name in the layer a configuration holds and calls it, answering null
 * or None when there is none. One route passes common::Value arguments through the layer's
 * callMember; the other takes the Python object behind the layer and calls its attribute directly
 * with Python arguments. The overloads without a configuration ask for the process-wide one at
 * each call.
 */
#include "python/pybind.h"

#include "kestro_plm_core/cad/custom_hooks.h"

#include "common/logging.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/custom_hooks_py.h"
#include "kestro_plm_core/cad/customer_layer_py.h"

namespace py = pybind11;

namespace kestro_plm_core::cad {

const std::array<const char*, 10> MORVEL_HOOKS{
    "hookAfterContainer",          "hookRenameFlags",        "customCopyName",
    "fixDocCompName",              "CleanDialogAfterCopyName", "CleanInfoDialogAcceptValidation",
    "checkIfComponentPresentsOver", "hookSearchRecover",     "hookCheckRecoverDialogInterface",
    "hookAssignDocNameJson"};

common::Value CustomHook::operator()(const std::vector<common::Value>& args, const common::Value& kwargs) const {
    // A default-made hook has no layer, so calling it answers null instead of failing.
    if (!layer_) return nullptr;
    return layer_->callMember(name_, args, kwargs);
}

CustomHook customHook(const std::string& name, const Configuration& configuration) {
    const auto& layer = configuration._configTCustom();
    if (!layer || !layer->hasMember(name)) return {};
    // The hook shares ownership of the layer, so it can still be called after the configuration
    // has been given another one.
    return CustomHook(layer, name);
}

common::Value callHook(const std::string& name, const std::vector<common::Value>& args, const common::Value& kwargs,
                       const Configuration& configuration) {
    CustomHook hook = customHook(name, configuration);
    if (!hook) return nullptr;
    LK_DEBUG("Calling the custom hook " + name);
    return hook(args, kwargs);
}

CustomHook customHook(const std::string& name) { return customHook(name, GLOBAL_CONFIGURATION()); }

common::Value callHook(const std::string& name, const std::vector<common::Value>& args, const common::Value& kwargs) {
    return callHook(name, args, kwargs, GLOBAL_CONFIGURATION());
}

py::object customHookPy(const std::string& name, const Configuration& configuration) {
    const auto& layer = configuration._configTCustom();
    if (!layer) return py::none();
    py::object object = layerObject(*layer);
    if (object.is_none()) return py::none();
    // A member that exists but holds None looks the same as a missing one here, so callHookPy
    // skips it.
    return py::getattr(object, name.c_str(), py::none());
}

py::object callHookPy(const std::string& name, const py::args& args, const py::kwargs& kwargs,
                      const Configuration& configuration) {
    py::object hook = customHookPy(name, configuration);
    if (hook.is_none()) return py::none();
    LK_DEBUG("Calling the custom hook " + name);
    return hook(*args, **kwargs);
}

}  // namespace kestro_plm_core::cad
