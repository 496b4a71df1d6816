#pragma once
// The simulated CAD's own window of the commands add-ins placed in it: what the CAD shows of
// them where the active document's commands stand (a ribbon's panels, a command bar, a
// toolbar), in its groups, each command a button with its caption, tooltip and picture. A click
// is the CAD's: it calls the add-in back with the command's callback name. The buttons are
// made again each time the window is shown, so that they follow the active document. Closing the
// window closes the CAD.
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/value.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace sim::cad {
class Model;
}

namespace sim::addins {

class CommandBarWindow : public QWidget {
public:
    // `title`: the CAD's name as the window's title says it ("SolidWorks").
    CommandBarWindow(sim::cad::Model& program, const QString& title, QWidget* parent = nullptr);
    // Makes the buttons of what the program shows now.
    void refresh();
    // The button of a command by its caption; null when none shows.
    QToolButton* button(const QString& caption) const;

protected:
    void showEvent(QShowEvent* event) override;
    // The window is the CAD's own: closing it closes the CAD (Model::quit), whose objects then
    // answer no call.
    void closeEvent(QCloseEvent* event) override;

private:
    sim::cad::Model& program_;
    QVBoxLayout* rows_ = nullptr;
    QLabel* note_ = nullptr;
};

}  // namespace sim::addins

namespace sim::cad {
class RunningCads;
}

namespace sim::addins {

// For each simulated CAD of `simulated` (Inventor, Solid Edge, SolidWorks, in that order): the
// add-in placed in it with `methods` (installedMethods), a click running `run` with the CAD's
// integration name and the command's "Method", and the CAD's window of those commands, shown
// one below the other at the screen's top left. An add-in that cannot be placed is said on
// standard error and its CAD's window shows without commands.
std::vector<std::unique_ptr<CommandBarWindow>> showCommandBars(
    const sim::cad::RunningCads& simulated, const common::Value& methods,
    const std::function<void(const std::string& integration, const std::string& method)>& run);

}  // namespace sim::addins
