#pragma once
// A focus mark that every window's Tab stops show alike, whatever their style sheets: styled
// fields and buttons draw no focus rectangle of their own, so a keyboard user could not see
// where Tab went. A ring is drawn around the widget that has the focus inside the window, over
// the window's other widgets, taking no mouse input. GUI thread only.
class QColor;
class QWidget;

namespace kestrova::ui {

// The ring's colours: a bright band with a dark edge, seen on light and dark backgrounds alike.
inline constexpr char FOCUS_RING_COLOR[] = "#ff8f00";
inline constexpr char FOCUS_RING_EDGE[] = "#202124";
// How far the ring stands outside the focused widget, in pixels, and its width.
inline constexpr int FOCUS_RING_MARGIN = 3;
inline constexpr int FOCUS_RING_WIDTH = 3;

// Gives `window` its ring (once; later calls do nothing). The ring follows the focus while it
// is inside `window` and hides while it is elsewhere.
void installFocusRing(QWidget* window);
// The widget the ring of `window` stands around; null when it is hidden or there is none.
QWidget* focusRingTarget(const QWidget* window);

}  // namespace kestrova::ui
