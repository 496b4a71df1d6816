#pragma once
// The application's icon (found by the core, see save_form/window_icon.h); the tray puts it on
// the Qt application, so every window without an icon of its own carries it.
#include "kestro_plm_core/odoo_interface/save_form/window_icon.h"

namespace kestro_app_larkspan {

using kestro_plm_core::odoo_interface::application_icon;
using kestro_plm_core::odoo_interface::forget_application_icon;

// Makes it the Qt application's window icon; nothing without an icon or an application.
void apply_to_application();

}  // namespace kestro_app_larkspan
