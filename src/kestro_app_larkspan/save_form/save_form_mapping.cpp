// The company's mapping read again before an Upload: a change another administrator saved while
// the form was open reaches this Upload, and the form says so.
#include <algorithm>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_app_larkspan/save_form/larkspan_save_dialog.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/client/prompts.h"
#include "kestro_plm_core/erp_session.h"
#include "kestro_plm_core/model_object/erp_connector.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/relation_model_object.h"
#include "kestro_plm_core/model_object/structure.h"
#include "vuvidevur/core/contract.h"

namespace kestro_app_larkspan {

namespace cad = kestro_plm_core::cad;
namespace client = kestro_plm_core::client;

namespace {

// The CAD properties `needs` asks that `read` (what the form's rows were read with) left out,
// sorted; none asked when `read` is null (every property was read).
std::vector<std::string> unreadNeeds(const std::shared_ptr<const std::unordered_set<std::string>>& read,
                                     const std::shared_ptr<const std::unordered_set<std::string>>& needs) {
    if (!read) return {};
    if (!needs) return {"every property"};
    std::vector<std::string> missing;
    for (const auto& name : *needs)
        if (!read->count(name)) missing.push_back(name);
    std::sort(missing.begin(), missing.end());
    return missing;
}

// Whether two mapping settings map the same: their links and their events (the properties and
// fields the dialog lists change nothing a save does).
bool mapsTheSame(const common::Value& a, const common::Value& b) {
    const auto member = [](const common::Value& settings, const char* key) {
        return settings.is_object() && settings.contains(key) ? settings[key] : common::Value();
    };
    return member(a, "mapping") == member(b, "mapping") && member(a, "events") == member(b, "events");
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "" : ", ") + name;
    return out;
}

}  // namespace

std::optional<QString> LarkspanSaveDialog::takeCompanyMapping() {
    auto& configuration = cad::GLOBAL_CONFIGURATION();
    const auto* application = configuration.application();
    const std::optional<std::string> name = application ? application->server_settings_name() : std::nullopt;
    std::shared_ptr<vuvidevur::core::ErpBackend> backend;
    try {
        if (connector()) backend = connector()->backend();
    } catch (const std::exception&) {
        // A form over a connector without an ERP session has no company mapping to read.
    }
    if (!name || name->empty() || !backend || !backend->supports("settings") || !backend->is_connected()) return QString();
    common::Value values;
    try {
        values = backend->custom_settings(*name);
    } catch (const std::exception& error) {
        // The Upload goes on with the mapping the form was read with; its own calls say what
        // the server does not answer.
        LK_WARNING("The company's mapping was not read again before the Upload: " + std::string(error.what()));
        return QString();
    }
    const common::Value before = formMapping_ ? formMapping_->values() : common::Value::object();
    if (mapsTheSame(values, before)) return QString();

    kestro_plm_core::erp_session::load_server_settings(backend, configuration);
    std::string writer;
    try {
        if (const auto login = backend->settings_writer(*name).login) writer = " (saved by " + common::pycompat::repr(*login) + ")";
    } catch (const std::exception&) {
    }
    const std::vector<std::string> unread = unreadNeeds(formNeeds_, configuration.savePropertyNeeds());
    if (!unread.empty()) {
        // The rows hold only the properties the form's mapping read: values the new one reads
        // from others would go to Odoo empty.
        const std::string text = "The company's mapping in Odoo changed since this form was read" + writer +
                                 ", and it reads CAD properties the form did not read (" + joined(unread) +
                                 "). Nothing was written: close the form and click the tray icon again, to read "
                                 "the files by the mapping Odoo holds now.";
        setStatusTip("Upload did not start: the company's mapping changed since the form was read; close the form "
                     "and open it again.");
        client::prompts().popMessage(this, text, client::MessageKind::Warning, "The company's mapping changed", 0);
        return std::nullopt;
    }
    // Every row's values are made again by the mapping now in force (the Upload draws them anew);
    // a form that could not take it (above) stops at each Upload until it is opened again.
    formMapping_ = configuration.server_mapping();
    if (structure())
        for (auto* relation : structure()->getFlatRelation())
            if (auto* node = relation->innerFileNode()) node->clearOdooPropsCache();
    LK_INFO("The company's mapping changed since the save form was read" + writer + ": the Upload uses it");
    return QString::fromStdString(" The company's mapping in Odoo changed since this form was read" + writer +
                                  ": this Upload used it.");
}

}  // namespace kestro_app_larkspan
