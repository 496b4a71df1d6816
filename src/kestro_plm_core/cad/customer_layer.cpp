/*
 * Gives the base layer the answers of a layer without members: a name is reported as absent and
 * not callable, and calling it throws std::out_of_range.
 */
#include "kestro_plm_core/cad/customer_layer.h"

#include <stdexcept>

#include "common/pycompat.h"

namespace kestro_plm_core::cad {

bool CustomerLayer::hasMember(const std::string&) const { return false; }

bool CustomerLayer::isCallable(const std::string&) const { return false; }

common::Value CustomerLayer::callMember(const std::string& name, const std::vector<common::Value>&,
                                        const common::Value&) {
    throw std::out_of_range("the customer layer has no member " + common::pycompat::repr(name));
}

}  // namespace kestro_plm_core::cad
