#pragma once
// The customer layer offered by a Python object of the customer settings module. Include
// only in .cpp files.
#include <pybind11/pybind11.h>

#include <functional>
#include <memory>

#include "kestro_plm_core/cad/customer_layer.h"

namespace kestro_plm_core::cad {

// How a document node is handed to the customer's hooks; the document model installs it.
// Until then the hooks receive None for the node.
using NodeToPython = std::function<pybind11::object(FileNode* node)>;
void setNodeToPython(NodeToPython convert);

// A layer over a Python object (hold the interpreter's lock while making it).
std::shared_ptr<CustomerLayer> pythonLayer(pybind11::object object);
// The Python object behind a layer made by pythonLayer (None for any other layer).
pybind11::object layerObject(const CustomerLayer& layer);

}  // namespace kestro_plm_core::cad
