#pragma once
// The application's icon: "<name>_tray.png" in the icons folder of the images folder, else the
// logo image there; found once and kept. The tray puts it on the Qt application, so every
// window without an icon of its own carries it.
#include <QIcon>

#include <optional>

namespace kestro_app_larkspan {

// The icon; none when neither file exists (logged, and looked for again at the next call).
std::optional<QIcon> application_icon();
// Makes it the Qt application's window icon; nothing without an icon or an application.
void apply_to_application();
// Forgets the icon found (tests).
void forget_application_icon();

}  // namespace kestro_app_larkspan
