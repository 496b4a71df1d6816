#pragma once
// The mapping settings for code that hands Python objects to the events (document nodes,
// structures): include only in .cpp files, with the interpreter's lock held.
#include <pybind11/pybind11.h>

#include <memory>
#include <string>

#include "kestro_plm_core/cad/server_mapping.h"

namespace kestro_plm_core::cad {

// Runs the event's function with the context as it is (adding "erp" and "event" unless
// given) and answers the same dict as the function left it.
pybind11::dict fire_py(const ServerMapping& mapping, const std::string& event, pybind11::dict context);
// The Python object of the facade (None for none).
pybind11::object facadeObject(const std::shared_ptr<ErpFacade>& facade);
// The member `name` of the facade as Python sees it: the backend's operation, bound.
pybind11::object erpMember(const std::shared_ptr<ErpFacade>& facade, const std::string& name);
// Calls a compiled function with Python arguments; failures as MappingError.
pybind11::object callMappingFunction(const MappingFunction& function, const pybind11::tuple& args);

}  // namespace kestro_plm_core::cad
