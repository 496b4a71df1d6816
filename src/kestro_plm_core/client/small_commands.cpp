// The small commands: Edit part data and Workflow (the ERP's own windows for the active
// document), Options, Activities and About.
#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/client/engine_detail.h"
#include "kestro_plm_core/client/kestro_plm_core.h"
#include "kestro_plm_core/client/prompts.h"
#include "kestro_plm_core/client/translation.h"
#include "kestro_plm_core/client_options.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestrova/filesystem/paths.h"
#include "tabulo/rpc/errors.h"

namespace kestro_plm_core::client {

Value KestroPlmCore::EditParts() {
    return commandLogin("EditParts", [this] { return _editParts(); });
}

Value KestroPlmCore::_editParts() {
    auto node = integration().getActiveNodeObject();
    if (node->isLayout()) {
        std::vector<std::string> models;
        try {
            const Value related = node->getRelatedModels();
            if (related.is_array())
                for (const auto& path : related)
                    models.push_back(kestrova::filesystem::paths::baseName(path.is_string() ? path.get<std::string>()
                                                                                            : path.dump()));
        } catch (const std::exception& error) {
            LK_LOG_TO(engine_detail::engineLog(), ::common::logging::WARNING,
                      "The models of " + node->fileName() + ": " + tabulo::rpc::errorRepr(error));
            models.clear();
        }
        if (!models.empty()) {
            std::string lines;
            for (const auto& name : models) lines += (lines.empty() ? "" : "\n") + name;
            prompts().popWarning(parentWindow(),
                                 fillText(_("Edit Part Data is not available on a drawing that shows a model: its data "
                                            "are the model's.\nOpen the model and edit it there:\n%s"),
                                          {lines}),
                                 0);
            return S_OK;
        }
    }
    _odoo_interface_connector->showEditForm(*node, "EDIT");
    return S_OK;
}

Value KestroPlmCore::Workflow() {
    return commandLogin("Workflow", [this]() -> Value {
        _workflow();
        return nullptr;
    });
}

void KestroPlmCore::_workflow() {
    auto node = integration().getActiveNodeObject();
    // Found by the file's code and revision, the document may be another file's (a drawing that
    // carries its part's code finds the part's): the part's document was confirmed or released
    // from the drawing.
    if (_foundAsAnotherFile(*node, _("The workflow of %s cannot be shown: Odoo finds a file's document by its "
                                     "document code and revision (%s, revision %s), and the document it holds "
                                     "under them is %s, another file. Nothing was changed. Give %s a document "
                                     "code of its own %s, save it into Odoo, then run Workflow again.")))
        return;
    _odoo_interface_connector->showWorkflowForm(*node);
}

Value KestroPlmCore::Options() {
    return commandPlain([this]() -> Value {
        const std::string name = _cadIntegration ? _cadIntegration->integrationName() : std::string();
        auto changed = _odoo_interface_connector->showOptions(name, option_actions());
        if (!changed) return nullptr;
        auto& configuration = cad::GLOBAL_CONFIGURATION();
        if (changed->is_object() && !changed->empty()) {
            try {
                client_options::save_stored(*changed, configuration);
            } catch (const std::exception& error) {
                // The options were not stored: the user is told, and nothing is put in force. Told
                // nothing, the user would take the options for kept and find them gone at the next start.
                prompts().popWarning(parentWindow(), fillText(_("The options could not be saved:\n%s"), {error.what()}),
                                     0);
                throw;
            }
        }
        client_options::apply(name, configuration);
        return nullptr;
    });
}

Value KestroPlmCore::Activities() {
    return commandLogin("Activities", [this]() -> Value {
        Value id = _odoo_interface_connector->_activities();
        // A connector whose activities end in the search window answers that window's
        // (path, document id, product id): the document to open is the one it chose.
        if (id.is_array()) id = id.size() > 1 ? id[1] : Value();
        if (common::pycompat::truthy(id)) _openFromOdoo(id);
        return nullptr;
    });
}

Value KestroPlmCore::About() {
    return commandPlain([this]() -> Value {
        const std::string content = "<div align=\"center\"><div><b>" + applicationName() +
                                    "</b></div><div>Developed by <b>" + author() + "</b></div><div>" +
                                    fillText("Release <b>%s</b>, build <b>%s</b>", {applicationVersion(), build()}) +
                                    "</div></div>";
        _odoo_interface_connector->showAbout(applicationName(), content);
        return S_OK;
    });
}

}  // namespace kestro_plm_core::client
