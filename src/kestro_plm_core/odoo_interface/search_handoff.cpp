// The search window handed to the engine: the window runs modally over the connector, keeps its
// size and place in the application's settings file, and the document chosen in it is brought
// into the work space.
#include <QSettings>
#include <filesystem>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/client/prompts.h"
#include "kestro_plm_core/client/translation.h"
#include "kestro_plm_core/model_object/not_writable.h"
#include "kestro_plm_core/odoo_interface/gui_elements/search_window.h"
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"
#include "kestrova/filesystem/paths.h"
#include "kestrova/ui/window_geometry.h"

namespace kestro_plm_core::odoo_interface {

using common::Value;
namespace fs = std::filesystem;

namespace {

std::tuple<std::string, Value, Value> nothingChosen() { return {"", 0, 0}; }

// Whether `path` names a file inside `folder` (or a folder of it), compared lexically.
bool insideFolder(const fs::path& path, const fs::path& folder) {
    const fs::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    if (relative.empty() || relative.is_absolute()) return false;
    for (const auto& part : relative)
        if (part == "..") return false;
    return kestrova::filesystem::paths::isPlainFileName(relative.filename().string());
}

}  // namespace

std::tuple<std::string, Value, Value> OdooInterfaceConnector::showSearch() { return showSearch("", nullptr); }

std::tuple<std::string, Value, Value> OdooInterfaceConnector::showSearch(const std::string& filter_object,
                                                                         const Value& filter_rule) {
    return runSearchWindow(filter_object, filter_rule, "");
}

std::tuple<std::string, Value, Value> OdooInterfaceConnector::showImportSearch(const std::string& note) {
    return runSearchWindow("", nullptr, note);
}

std::tuple<std::string, Value, Value> OdooInterfaceConnector::runSearchWindow(const std::string& filter_object,
                                                                              const Value& filter_rule,
                                                                              const std::string& note) {
    gui_elements::Search search(*this);
    if (!note.empty()) search.setNote(note);
    const QString key = QString::fromLatin1(SEARCH_WINDOW_GEOMETRY);
    // A first size, not none: at the size it gave itself the window cut its lists' columns.
    const QSize first(gui_elements::SEARCH_FIRST_WIDTH, gui_elements::SEARCH_FIRST_HEIGHT);
    if (settings_obj)
        kestrova::ui::restoreWindowGeometry(&search, *settings_obj, key, first);
    else
        search.resize(kestrova::ui::fitToScreen(&search, first));
    if (!filter_object.empty() && common::pycompat::truthy(filter_rule)) search.setFilter(filter_object, filter_rule);
    runConnectorDialog(search);
    if (settings_obj) kestrova::ui::saveWindowGeometry(&search, *settings_obj, key);
    const Value documentId = search.selected_document_id;
    if (!common::pycompat::truthy(documentId)) return nothingChosen();
    return {downloadChosenDocument(documentId), documentId, search.selected_component_id};
}

std::string OdooInterfaceConnector::downloadChosenDocument(const Value& documentId) {
    const std::string workspace = cad::GLOBAL_CONFIGURATION().current_pws_path();
    auto& calls = legacyCalls();
    const std::string path = calls.downloadDocument(documentId, 4, false, workspace);
    std::string problems;
    if (calls._download_errors)
        for (const auto& [name, reason] : *calls._download_errors)
            problems += (problems.empty() ? "" : "\n") + name + ": " + reason;
    // Files that did not come are said, as the client's other downloads say them: the chosen
    // assembly would otherwise open with parts missing and nothing telling why.
    // A work space that cannot be written is said with what to mend: the system's refusal alone
    // named a temporary file beside each of them.
    if (!problems.empty()) {
        std::string text = client::fillText(client::_("These files could not be downloaded from Odoo:\n%s"), {problems});
        if (const std::string advice = model_object::folderRefusalAdvice(workspace); !advice.empty())
            text += "\n\n" + advice;
        client::prompts().popWarning(popupParent(), text, 0);
    }
    if (path.empty()) return "";
    // A path from the server never opens a file outside the work space (a root named "../x").
    if (!insideFolder(path, workspace)) {
        const std::string message = client::fillText(
            client::_("Refused the file %s from Odoo: it is not inside the work space %s"), {path, workspace});
        LK_ERROR(message);
        client::prompts().popWarning(popupParent(), message, 0);
        return "";
    }
    return path;
}

}  // namespace kestro_plm_core::odoo_interface
