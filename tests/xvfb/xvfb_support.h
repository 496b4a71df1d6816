#pragma once
// Shared by the tests under a real X server (the program's own Xvfb, one 1366x768 screen, made
// by test_left_click.cpp's environment): pictures of the screen, where a window really stands
// on it, real input through the X server, a window manager with a system tray, and the world of
// a left click (a home of its own, the Odoo-protocol test server with the company's mapping,
// simulated CADs running a generated assembly).
#include <sys/types.h>

#include <QImage>
#include <QPoint>
#include <QRect>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kestro_plm_core/support.h"

class QWidget;

namespace sim::cad {
class RunningCads;
}
namespace tabulo::rpc::testing {
class RpcTestServer;
}

namespace xvfb {

// Turns the event loop until `ready` answers true (true) or the time is up (false).
bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit);

// The screen as the X server shows it.
QImage screenPicture();
// Whether that part of the picture holds more than one colour (a window drawn, not an empty
// rectangle).
bool drawn(const QImage& picture, const QRect& within);
// Where pictures go: LARKSPAN_SCREENSHOTS_DIR when set (scripts/screenshots), else `fallback`.
std::string pictureFolder(const std::filesystem::path& fallback);
// Saves the screen as <folder>/<name>.png; false when it could not be written.
bool saveScreen(const std::string& folder, const std::string& name);

// Where a window's inside stands on the screen as the X server has it (a window manager's frame
// left out), whatever Qt believes; an empty rectangle when it cannot be told.
QRect placeOnScreen(const QWidget* window);
// Real input through the X server (xdotool): a click at a point of the screen (the left button,
// else 3 for the right one), keys ("ctrl+u").
bool clickAt(const QPoint& point, int button = 1);
bool pressKeys(const std::string& keys);
bool doubleClickAt(const QPoint& point);
// Types the text as keys on the keyboard.
bool typeText(const std::string& text);
// Moves a window through the window manager, where a user's drag by its title bar would leave
// it: its inside's top-left corner to `corner` of the screen.
bool dragWindow(const QWidget* window, const QPoint& corner);
// The height of openbox's title bar over a framed window's inside.
inline constexpr int TITLE_BAR = 20;

// openbox and trayer on the test's X server for the life of the object: a window manager that
// places, frames and moves windows as a user's does, and a system tray at the screen's bottom
// right that holds the program's icon.
class Desktop {
public:
    Desktop();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;
    // Empty when both run; else why not (a program missing, one that did not start).
    const std::string& missing() const { return missing_; }

private:
    pid_t start(const std::vector<std::string>& command);
    pid_t windowManager_ = -1;
    pid_t tray_ = -1;
    std::string missing_;
};

// A left click's world: HOME, the data, settings and temporary folders in a folder of its own,
// the test server (Odoo 19) seeded with the PLM records, the company's mapping saved on it for
// each running CAD, and the simulated CADs running a generated assembly.
class TrayWorld {
public:
    // `storedLogin`: the login an earlier session stored, as the left click finds it;
    // `components`: the distinct parts of each generated assembly (in three levels);
    // `companyMapping`: the company's mapping of the shipped validation jobs saved on the server
    // (without it, the default configuration: the CADs' own templates).
    TrayWorld(const std::vector<std::string>& running, bool storedLogin, int components = 6,
              bool companyMapping = true);
    ~TrayWorld();
    // The 3D documents of a CAD's generated assembly, by file name: the save form's rows.
    std::set<std::string> assemblyRows(const std::string& cad) const;
    int port() const;
    tabulo::rpc::testing::RpcTestServer& server() const { return *server_; }
    // The simulated CADs running (their command windows are made from them).
    const sim::cad::RunningCads& cads() const { return *cads_; }
    // The simulated CADs stop: a program started by the test runs its own.
    void stopCads();
    const std::filesystem::path& home() const { return home_.path(); }

private:
    void setCompanyMapping(const std::string& cad);

    kestro_plm_core::testing::TempDir home_;
    std::vector<std::unique_ptr<kestro_plm_core::testing::ScopedEnv>> env_;
    std::unique_ptr<tabulo::rpc::testing::RpcTestServer> server_;
    std::unique_ptr<sim::cad::RunningCads> cads_;
};

}  // namespace xvfb
