#pragma once
// What the engine tells the user (kestro_plm_core::notices) shown where a tray user looks: the
// tray icon's balloon, beside the log line. A tray installs it while it lives.
#include <memory>

#include "kestro_plm_core/notices.h"

namespace kestro_app_larkspan {

class PlmTrayIcon;

// How long a notice's balloon stays: long enough to read a sentence that names a writer and
// what was left out.
inline constexpr int NOTICE_BALLOON_MSECS = 15000;

// The sink of the tray: every notice logged, and shown as the tray icon's balloon (on the GUI
// thread, whichever thread tells it). Nothing is shown once the tray is gone.
std::shared_ptr<kestro_plm_core::NoticeSink> trayNotices(PlmTrayIcon& tray);

}  // namespace kestro_app_larkspan
