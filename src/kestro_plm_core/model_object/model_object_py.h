#pragma once
// The document nodes and occurrences as Python sees them (mapping functions, save events and
// customer hooks receive them). Include only in .cpp files, with the interpreter's lock held.
#include <pybind11/pybind11.h>

namespace kestro_plm_core::model_object {

class FileModelObject;
class RelationModelObject;

// The Python objects of a node and of an occurrence (None for none). They refer to the C++
// objects without owning them: valid while the structure or command that made them lives.
pybind11::object nodeToPython(FileModelObject* node);
pybind11::object relationToPython(RelationModelObject* relation);

}  // namespace kestro_plm_core::model_object
