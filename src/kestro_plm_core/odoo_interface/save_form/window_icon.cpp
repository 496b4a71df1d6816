#include "kestro_plm_core/odoo_interface/save_form/window_icon.h"

#include <filesystem>
#include <optional>

#include "common/logging.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/fennix_commands.h"

namespace kestro_plm_core::odoo_interface {

QIcon application_icon() {
    static std::optional<QIcon> kept;
    if (kept) return *kept;
    namespace fs = std::filesystem;
    const auto& configuration = cad::GLOBAL_CONFIGURATION();
    const fs::path icons = fs::path(fennix_commands::images_directory(configuration)) / "icons";
    std::error_code ignored;
    for (const fs::path& candidate : {icons / (configuration.applicationName() + "_tray.png"),
                                     fs::path(configuration.logo_image())}) {
        if (!candidate.empty() && fs::is_regular_file(candidate, ignored)) {
            kept = QIcon(QString::fromStdString(candidate.string()));
            return *kept;
        }
    }
    LK_WARNING("No icon of the application in " + icons.string());
    return QIcon();
}

}  // namespace kestro_plm_core::odoo_interface
