// The Python binding of the assembly structure: module "kestro_plm_core_structure" with the
// class Structure.
#include "kestro_plm_core/model_object/structure_py.h"

#include "kestro_plm_core/model_object/model_object_py.h"
#include "kestro_plm_core/model_object/structure.h"
#include "python/pybind.h"

namespace py = pybind11;

namespace kestro_plm_core::model_object {

namespace {

py::list relationsToPython(const std::vector<RelationModelObject*>& relations) {
    py::list out;
    for (RelationModelObject* relation : relations) out.append(relationToPython(relation));
    return out;
}

void defineStructureModule() {
    static bool made = false;
    if (made) return;
    made = true;
    python::defineModule("kestro_plm_core_structure", [](py::module_& m) {
        py::class_<Structure, std::unique_ptr<Structure, py::nodelete>>(m, "Structure")
            .def_property_readonly("root", [](Structure& s) { return relationToPython(s._root_relation.get()); })
            .def("productRelations", [](Structure& s) { return relationsToPython(s.productRelations()); })
            .def("allRelations", [](Structure& s) { return relationsToPython(s.allRelations()); })
            .def("nodes", [](Structure& s) {
                py::list out;
                for (const auto& [id, node] : s._innerObjects) out.append(nodeToPython(node));
                return out;
            })
            // The names the structure's own members go by, as customer hooks know them.
            .def_property_readonly("_root_relation",
                                   [](Structure& s) { return relationToPython(s._root_relation.get()); })
            .def_property_readonly("_innerObjects", [](Structure& s) {
                py::dict out;
                for (const auto& [id, node] : s._innerObjects) out[py::str(id)] = nodeToPython(node);
                return out;
            })
            .def("getFlatRelation", [](Structure& s) { return relationsToPython(s.getFlatRelation()); })
            .def("__repr__", [](Structure& s) {
                return "<Structure of " + std::to_string(s._innerObjects.size()) + " documents>";
            });
    });
}

}  // namespace

py::object structureToPython(Structure* structure) {
    if (!structure) return py::none();
    defineStructureModule();
    return py::cast(structure, py::return_value_policy::reference);
}

}  // namespace kestro_plm_core::model_object
