#pragma once
// The tray on a user's desktop under the test's X server, shared by the cases that drive it as a
// user does: openbox and trayer (a case skips, saying which is missing, without them), the
// program's tray icon sitting in the tray, and the steps of a road driven from the event loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QRect>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kestro_app_larkspan/application/tray_app.h"
#include "xvfb_support.h"

namespace kestro_app_larkspan {
class LarkspanSaveDialog;
}

namespace xvfb {

// The first shown and exposed top-level window of the kind, null when none is.
template <class W>
W* shownWindow() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* found = dynamic_cast<W*>(window); found && window->isVisible() && window->windowHandle() &&
                                                    window->windowHandle()->isExposed())
            return found;
    return nullptr;
}

// Turns the event loop, calling `step` every 100 ms (never inside itself: a step that opens a
// window turns the loop too), until `step` answers true or the time is up; out of time, every
// dialog is closed so that the road ends, and the answer is false.
bool drive(const std::function<bool()>& step, std::chrono::seconds limit);
// The distance between two rectangles of the screen, 0 when they touch or overlap.
int gap(const QRect& a, const QRect& b);
// Where a child widget stands on the screen: its window's real place and its place inside it.
QRect childOnScreen(const QWidget* child);
// The save form's status line, and whether the form's look-up of its rows is over.
QString statusOf(kestro_app_larkspan::LarkspanSaveDialog* form);
bool lookedUp(kestro_app_larkspan::LarkspanSaveDialog* form);
// Whether the form's status line has said an Upload's outcome (a line other than `before`) for
// three of the road's steps in a row, counted in `ticks`: the outcome has settled, and is in
// `outcome`.
bool uploadSettled(kestro_app_larkspan::LarkspanSaveDialog* form, int& ticks, QString& outcome,
                   const QString& before = {});
// Closes what stands in the way (a message box or a popup), keeping its words; false when none.
bool closeMessages(std::vector<std::string>& messages);

// The login dialog as a new user fills it, one step at a time from the road's loop: on its server
// page the server's address and the port, Next clicked; on its user page the login and the
// password, Login pressed with Enter.
class LoginByHand {
public:
    LoginByHand(int port, std::string user, std::string password)
        : port_(port), user_(std::move(user)), password_(std::move(password)) {}
    // One step; true once Login was pressed.
    bool step();

private:
    int port_;
    std::string user_, password_;
    int page_ = 0;
    QWidget* dialog_ = nullptr;
};

class TrayCase : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The program in the tray, its icon sitting in the tray host; the icon's place on the screen,
    // as the X server has it (the window of the icon that the tray holds).
    QRect startTray();
    // The steps of a click: a real click on the icon first, clicked again while the tray has not
    // taken it (a click the tray host had not yet handed on), then `step` once the road runs.
    std::function<bool()> afterClick(const QRect& icon, std::function<bool()> step);
    // Where pictures go; before the world is made, a folder of the temporary one.
    std::string pictures() const {
        return pictureFolder(world_ ? world_->home() : std::filesystem::temp_directory_path() / "xvfb_pictures");
    }

    std::unique_ptr<Desktop> desktop_;
    std::unique_ptr<TrayWorld> world_;
    std::unique_ptr<kestro_app_larkspan::PlmTrayIcon> tray_;
};

}  // namespace xvfb
