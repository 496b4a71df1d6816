#include "kestro_plm_core/odoo_interface/save_form/window_icon.h"

#include <filesystem>

#include "common/logging.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/fennix_commands.h"

namespace kestro_plm_core::odoo_interface {

namespace window_icon_detail {
std::optional<QIcon>& found() {
    static std::optional<QIcon> icon;
    return icon;
}
}  // namespace window_icon_detail

std::optional<QIcon> application_icon() {
    auto& icon = window_icon_detail::found();
    if (icon) return icon;
    auto& configuration = cad::GLOBAL_CONFIGURATION();
    const std::filesystem::path icons =
        std::filesystem::path(fennix_commands::images_directory(configuration)) / "icons";
    for (const std::string& name : {configuration.applicationName() + "_tray.png", configuration.logo_image()}) {
        std::error_code ignored;
        if (!name.empty() && std::filesystem::is_regular_file(icons / name, ignored)) {
            icon = QIcon(QString::fromStdString((icons / name).string()));
            return icon;
        }
    }
    LK_LOG_TO(common::logging::root(), common::logging::WARNING, "No icon of the application in " + icons.string());
    return std::nullopt;
}

void forget_application_icon() { window_icon_detail::found().reset(); }

}  // namespace kestro_plm_core::odoo_interface
