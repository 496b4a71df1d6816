/*
 * Looks the icon up on disk and puts it on titled windows as they appear while a command scope is
 * open. The first scope to enter copies the icon into one application-wide event filter; scopes
 * nested in it only raise the shared count. Each scope that entered lowers the count when it ends,
 * and the one that brings it to zero removes the filter.
 */
#include "kestro_plm_core/odoo_interface/save_form/window_icon.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <filesystem>

#include "common/logging.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/fennix_commands.h"

namespace kestro_plm_core::odoo_interface {

std::optional<QIcon> application_icon() {
    auto& icon = _icon;
    if (icon) return icon;
    auto& configuration = cad::GLOBAL_CONFIGURATION();
    const std::filesystem::path icons =
        std::filesystem::path(fennix_commands::images_directory(configuration)) / "icons";
    // The error_code overload makes a path that cannot be examined count as no file instead of
    // throwing, so the loop still tries the logo.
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

void forget_application_icon() { _icon.reset(); }

IconOnShow::IconOnShow(QIcon icon) : icon(std::move(icon)) {}

bool IconOnShow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Show) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && widget->isWindow() &&
        std::find(TITLED.begin(), TITLED.end(), widget->windowType()) != TITLED.end())
        widget->setWindowIcon(icon);
    return false;
}

WindowsOfACommand::WindowsOfACommand() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return;
    const std::optional<QIcon> icon = application_icon();
    if (!icon) return;
    if (_depth == 0) {
        _filter = new IconOnShow(*icon);
        app->installEventFilter(_filter);
    }
    ++_depth;
    // Set only once the count is raised: a scope that returned early must not lower a count it
    // never raised.
    entered_ = true;
}

WindowsOfACommand::~WindowsOfACommand() {
    if (!entered_) return;
    if (--_depth == 0 && _filter) {
        if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(_filter);
        delete _filter;
        _filter = nullptr;
    }
}

// The scope can be neither copied nor moved; the temporary is built directly in the caller's
// variable, so one call counts once.
WindowsOfACommand windows_of_a_command() { return WindowsOfACommand(); }

}  // namespace kestro_plm_core::odoo_interface
