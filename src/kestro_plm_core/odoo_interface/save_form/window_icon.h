#pragma once
// The application's icon: "<name>_tray.png" in the icons folder of the images folder, else the
// logo image there; found once and kept. The save form and the application's windows carry it.
#include <QIcon>

#include <optional>

namespace kestro_plm_core::odoo_interface {

// The icon; none when neither file exists (logged, and looked for again at the next call).
std::optional<QIcon> application_icon();
// Forgets the icon found (tests).
void forget_application_icon();

}  // namespace kestro_plm_core::odoo_interface
