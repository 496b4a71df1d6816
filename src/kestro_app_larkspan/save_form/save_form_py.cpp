// The save form as the customer's hooks see it: module "kestro_app_larkspan_save_form" with
// the class LarkspanSaveDialog (its structure, the Update from the ERP, the CAD write and
// Update CAD through the mapping).
#include <pybind11/pybind11.h>

#include "kestro_app_larkspan/save_form/save_form_actions.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/customer_layer_py.h"
#include "kestro_plm_core/cad/server_mapping.h"
#include "kestro_plm_core/cad/server_mapping_py.h"
#include "kestro_plm_core/model_object/model_object_py.h"
#include "kestro_plm_core/model_object/structure_py.h"
#include "python/pybind.h"

namespace py = pybind11;

namespace kestro_app_larkspan {

namespace {

py::list notWrittenToPython(const NotWritten& list) {
    py::list out;
    for (const auto& [node, configuration] : list)
        out.append(py::make_tuple(kestro_plm_core::model_object::nodeToPython(node), py::str(configuration)));
    return out;
}

void defineSaveFormModule() {
    static bool made = false;
    if (made) return;
    made = true;
    python::defineModule("kestro_app_larkspan_save_form", [](py::module_& m) {
        py::class_<SaveFormActions, std::unique_ptr<SaveFormActions, py::nodelete>>(m, "LarkspanSaveDialog")
            .def_property_readonly("structure",
                                   [](SaveFormActions& form) {
                                       return kestro_plm_core::model_object::structureToPython(&form.structure());
                                   })
            .def("update_from_odoo", [](SaveFormActions& form) { return form.update_from_odoo(); })
            .def("writeToCad", [](SaveFormActions& form) { return notWrittenToPython(form.writeToCad()); })
            .def("updateCadFromErp", [](SaveFormActions& form) { return notWrittenToPython(form.updateCadFromErp()); })
            // An event of the mapping in force fired from a hook: the context as its function
            // left it ("not an event: %r" for an unknown name; the function's failure as it is).
            .def_static("_fire", [](const std::string& event, py::kwargs context) {
                namespace cad = kestro_plm_core::cad;
                const auto& mapping = cad::GLOBAL_CONFIGURATION().server_mapping();
                return cad::fire_py(mapping ? *mapping : *cad::EMPTY_SERVER_MAPPING(), event, py::dict(context));
            });
    });
}

}  // namespace

void SaveFormActions::callFormHook(const std::string& name) {
    const auto& layer = kestro_plm_core::cad::GLOBAL_CONFIGURATION()._configTCustom();
    {
        python::GilGuard gil;
        py::object self = kestro_plm_core::cad::layerObject(*layer);
        if (!self.is_none()) {
            python::guarded([&] {
                defineSaveFormModule();
                self.attr(name.c_str())(py::cast(this, py::return_value_policy::reference));
            });
            return;
        }
    }
    layer->callMember(name, {"LarkspanSaveDialog"});
}

}  // namespace kestro_app_larkspan
