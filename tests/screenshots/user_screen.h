#pragma once
// The screen the shots and the layout rules put windows on: a 1366×768 laptop screen, whose
// work area (the screen less the task bar) is about 728 pixels high, at 96 dots per inch.
#include <QString>

namespace screenshots {

inline constexpr int USER_SCREEN_WIDTH = 1366;
inline constexpr int USER_SCREEN_HEIGHT = 768;
// The height a window may take with its title bar: the screen less a task bar of 40 pixels.
inline constexpr int USER_WORK_AREA_HEIGHT = 728;
// A window's title bar and frame come on top of the size the program gives it.
inline constexpr int USER_TITLE_BAR_HEIGHT = 31;
inline constexpr int USER_FRAME_WIDTH = 2;

// Made before the QApplication: when no platform or the plain offscreen one is asked for, the
// offscreen platform gets that one screen, from a description written in the process's private
// temporary folder and removed again when this object goes. Another platform is left as it is.
class UserScreen {
public:
    UserScreen();
    ~UserScreen();
    UserScreen(const UserScreen&) = delete;
    UserScreen& operator=(const UserScreen&) = delete;

private:
    QString description_;
};

}  // namespace screenshots
