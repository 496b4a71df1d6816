#pragma once
// The customer hooks: functions of the customer layer that the core finds and calls by name
// at fixed points of its work.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "common/value.h"
#include "kestro_plm_core/cad/customer_layer.h"

namespace kestro_plm_core::cad {

class Configuration;

// The hook names of the earlier client's save form a customer module may define.
extern const std::array<const char*, 10> MORVEL_HOOKS;

// The customer layer's member of a name, as found at the time of the call.
class CustomHook {
public:
    CustomHook() = default;
    CustomHook(std::shared_ptr<CustomerLayer> layer, std::string name)
        : layer_(std::move(layer)), name_(std::move(name)) {}
    explicit operator bool() const { return static_cast<bool>(layer_); }
    const std::string& name() const { return name_; }
    const std::shared_ptr<CustomerLayer>& layer() const { return layer_; }
    // Calls the member; what it throws reaches the caller.
    common::Value operator()(const std::vector<common::Value>& args = {},
                             const common::Value& kwargs = common::Value::object()) const;

private:
    std::shared_ptr<CustomerLayer> layer_;
    std::string name_;
};

// The member of that name of the configuration's customer layer; empty when it has none.
CustomHook customHook(const std::string& name, const Configuration& configuration);
// The same on the process-wide configuration's layer, as it is at the time of the call.
CustomHook customHook(const std::string& name);

// None when the customer layer has no member of that name; else the member called with the
// arguments, and its answer. Nothing is caught.
common::Value callHook(const std::string& name, const std::vector<common::Value>& args,
                       const common::Value& kwargs, const Configuration& configuration);
common::Value callHook(const std::string& name, const std::vector<common::Value>& args = {},
                       const common::Value& kwargs = common::Value::object());

}  // namespace kestro_plm_core::cad
