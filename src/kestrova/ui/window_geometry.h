#pragma once
// A window that comes back at the size and place it was closed at: each window keeps its
// geometry under a key of its own in the settings the caller gives (an INI file or the
// platform's native store), and the first time it opens it gets the size asked for, made no
// larger than a share of its screen. GUI thread only.
#include <QSize>
#include <QString>
#include <optional>

class QSettings;
class QWidget;

namespace kestrova::ui {

// The share of the screen's available width and height a fitted size may take.
inline constexpr double SCREEN_SHARE = 0.9;

// `size` made no larger than `share` of the available area of the window's screen (the
// primary screen when the window has none); `size` itself when there is no screen at all.
QSize fitToScreen(const QWidget* window, const QSize& size, double share = SCREEN_SHARE);
// Puts back the geometry stored under `key` and answers true; otherwise (nothing stored, an
// empty or unusable value) resizes the window to the fitted `size` when one is given and
// answers false. A stored value that is not a geometry's bytes is logged as a warning.
bool restoreWindowGeometry(QWidget* window, QSettings& settings, const QString& key,
                           const std::optional<QSize>& size = std::nullopt);
// Stores the window's geometry under `key`; the settings write it out on their own schedule.
void saveWindowGeometry(const QWidget* window, QSettings& settings, const QString& key);

// The height a window manager's title bar and frame are given before the window manager says:
// the room left above a framed window placed by placeInScreen.
inline constexpr int FRAME_ALLOWANCE = 31;
// Places a top-level window that is not on the screen yet, and that no one placed, in the middle
// of the free area of the screen under the pointer (its frame inside that area, its title bar
// under the area's top). Placed by the program rather than left to the window system, the window
// is where the program knows it to be: a frameless window's lists open at their fields, and a
// window that grows keeps its place. Nothing happens for a window already placed or shown.
void placeInScreen(QWidget* window);

}  // namespace kestrova::ui
