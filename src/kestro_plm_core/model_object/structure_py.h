#pragma once
// The assembly structure as Python sees it (the save events receive it). Include only in .cpp
// files, with the interpreter's lock held.
#include <pybind11/pybind11.h>

namespace kestro_plm_core::model_object {

class Structure;

// The Python object of a structure (None for none): it refers to the C++ structure without
// owning it, valid while the structure lives. It offers the root occurrence (`root`, also
// `_root_relation`), the product relations (`productRelations()`), every occurrence
// (`allRelations()`), one relation per file, root first (`getFlatRelation()`), and the document
// nodes (`nodes()`, and by unique id `_innerObjects`).
pybind11::object structureToPython(Structure* structure);

}  // namespace kestro_plm_core::model_object
