#pragma once
// The application's window icon: "<application>_tray.png" in the "icons" folder of the images
// folder, else the configuration's logo image; made once and kept. None (a null icon) when
// neither exists, after the warning "No icon of the application in %s".
#include <QIcon>

namespace kestro_plm_core::odoo_interface {

QIcon application_icon();

}  // namespace kestro_plm_core::odoo_interface
