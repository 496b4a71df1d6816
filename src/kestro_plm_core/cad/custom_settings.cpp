#include "python/pybind.h"

#include <filesystem>

#include "common/logging.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/customer_layer_py.h"
#include "kestrova/filesystem/detail/python_import.h"
#include "kestrova/filesystem/privacy.h"
#include "kestrova/filesystem/traced_error.h"

namespace py = pybind11;

namespace kestro_plm_core::cad {

namespace {

constexpr char CUSTOM_MODULE[] = "fennix_custom_settings";

}  // namespace

void Configuration::load_local_settings(const std::string& integration) {
    // A layer made for another integration is not kept when this one's cannot be loaded: its
    // mapping names that CAD's properties and hooks, and laid over this CAD it would send one
    // CAD's customer rules into another's saves.
    auto dropOtherCadsLayer = [&] {
        if (!customIntegration_.empty() && customIntegration_ != integration) setCustom(nullptr);
    };
    try {
        const std::string folder = user_data_dir();
        kestrova::filesystem::detail::appendToModulePath(folder, false);
        std::shared_ptr<CustomerLayer> layer;
        bool offered = false;
        python::guarded([&] {
            // Run the module's file afresh at every load, so that a changed module takes
            // effect without a restart. The module is dropped and imported anew rather than
            // imported and then reloaded: a reload runs the file in the old module's names, so
            // a factory or hook the customer deleted from the file would go on being called, and
            // the first load would run the file twice. The import runs nothing that another
            // user can write.
            py::module_::import("sys").attr("modules").attr("pop")(CUSTOM_MODULE, py::none());
            python::Module module = kestrova::filesystem::detail::importChecked(CUSTOM_MODULE, false);
            py::object factory = python::module(module).attr((integration + "_settings").c_str());
            py::object made = factory(integration);
            offered = PyObject_IsTrue(made.ptr()) == 1;
            if (offered) layer = pythonLayer(made);
        });
        if (!offered) {
            LK_WARNING("Unable to set template config " + integration + " ");
            dropOtherCadsLayer();
            return;
        }
        setCustom(layer, integration);
    } catch (const std::exception& error) {
        LK_ERROR("Unable to import custom settings " + kestrova::filesystem::exceptionText(error));
        try {
            dropOtherCadsLayer();
        } catch (const std::exception& failure) {
            LK_ERROR("Unable to import custom settings " + kestrova::filesystem::exceptionText(failure));
        }
    }
}

}  // namespace kestro_plm_core::cad
