#pragma once
// The customer hooks for callers that hand Python objects (document nodes, structures,
// dialogs) to them. Include only in .cpp files, with the interpreter's lock held.
#include <pybind11/pybind11.h>

#include <string>

namespace kestro_plm_core::cad {

class Configuration;

// The member of the customer layer, or None.
pybind11::object customHookPy(const std::string& name, const Configuration& configuration);
// None when there is no such member; else the member called with the arguments.
pybind11::object callHookPy(const std::string& name, const pybind11::args& args, const pybind11::kwargs& kwargs,
                            const Configuration& configuration);

}  // namespace kestro_plm_core::cad
