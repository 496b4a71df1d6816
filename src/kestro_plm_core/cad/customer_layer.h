#pragma once
// The customer layer: the object the customer settings module offers for the active
// integration. The configuration lays it over the template last; the rest of the client asks
// it for members by name (hooks, forced options, code proposals, save-form hooks).
#include <optional>
#include <string>
#include <vector>

#include "common/value.h"
#include "kestro_plm_core/cad/attribute_entry.h"

namespace kestro_plm_core::cad {

class CustomerLayer : public TemplateLayer {
public:
    // Whether the layer has a member of that name.
    virtual bool hasMember(const std::string& name) const;
    // Whether that member can be called.
    virtual bool isCallable(const std::string& name) const;
    // Calls the member with values as positional and named arguments and answers its result;
    // throws what the member throws, std::out_of_range when there is no such member and
    // std::invalid_argument when it cannot be called.
    virtual common::Value callMember(const std::string& name, const std::vector<common::Value>& args,
                                     const common::Value& kwargs = common::Value::object());
    // The customer module behind the layer, if any (for diagnostics).
    virtual std::string describe() const { return "customer layer"; }
};

// The layer in force before a customer module is loaded: it offers nothing.
class EmptyCustomerLayer : public CustomerLayer {};

}  // namespace kestro_plm_core::cad
