/*
 * Builds a floating toolbar from a command set: the constructor checks the orientation and every
 * command, then makes one button per command in an inner box and wraps that in an outer box whose
 * margin shows as a coloured frame. A click goes through a lambda to runCommand on the application
 * object, and click_save_button takes the same path through the remembered button. The toolbar
 * keeps a plain pointer to the application, which must still exist whenever a button is clicked.
 * Positioning is a separate step, since it depends on the finished size.
 */
#include "kestro_plm_core/odoo_interface/gui_elements/detached_toolbar.h"

#include <QBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <cmath>
#include <stdexcept>

#include "common/logging.h"
#include "kestro_plm_core/client/kestro_plm_core.h"

namespace kestro_plm_core::odoo_interface::gui_elements {

namespace {

// The box comes back without a parent; the caller hands it to setLayout, which makes the widget
// its owner.
QBoxLayout* toolbarBox(const std::string& orientation) {
    if (orientation == TOOLBAR_VERTICAL) return new QVBoxLayout();
    if (orientation == TOOLBAR_HORIZONTAL) return new QHBoxLayout();
    throw std::invalid_argument("Unknown toolbar orientation '" + orientation + "': VERTICAL or ORIZONTAL");
}

constexpr char BUTTON_STYLE[] =
    "QPushButton {border: 0px solid white;padding: 2px;min-width: 32px;max-width: 40px;}"
    "QPushButton::hover {background-color: #7c7bad;}";

}  // namespace

DetachedToolbar::DetachedToolbar(QWidget* ui_parent, client::KestroPlmCore* client, const common::Value& plm_commands,
                                 const std::string& orientation)
    : QDialog(ui_parent), plm_client(client), toolbar_orientation(orientation) {
    // Everything is checked before anything is built: a refused set makes no toolbar.
    if (toolbar_orientation != TOOLBAR_VERTICAL && toolbar_orientation != TOOLBAR_HORIZONTAL)
        throw std::invalid_argument("Unknown toolbar orientation '" + toolbar_orientation +
                                    "': VERTICAL or ORIZONTAL");
    if (!plm_commands.is_object() || !plm_commands.contains("commands") || !plm_commands["commands"].is_object())
        throw std::invalid_argument("The command set has no \"commands\"");
    for (const auto& [name, entry] : plm_commands["commands"].items()) {
        if (!entry.is_object() || !entry.contains("img_32") || !entry["img_32"].is_string())
            throw std::invalid_argument("The command " + name + " has no \"img_32\"");
        // With a null client every command is refused, so such a toolbar can only be built from an
        // empty "commands" object.
        if (!plm_client || !client::KestroPlmCore::hasCommand(name))
            throw std::invalid_argument("The application has no command " + name);
    }
    lay = toolbarBox(toolbar_orientation);
    auto* inner = new QWidget(this);
    for (const auto& [name, entry] : plm_commands["commands"].items()) {
        auto* button = new QPushButton(inner);
        // The name is copied into the lambda because the loop's binding is gone by the time of a
        // click.
        connect(button, &QPushButton::clicked, this, [this, command = name] {
            // Caught and logged: an exception must not leave a Qt slot (Qt ends the program then).
            try {
                plm_client->runCommand(command);
            } catch (const std::exception& error) {
                LK_ERROR("Command " + command + " failed: " + error.what());
            }
        });
        button->setIcon(QIcon(QString::fromStdString(entry["img_32"].get<std::string>())));
        button->setFixedSize(36, 36);
        button->setIconSize(QSize(28, 28));
        button->setStyleSheet(BUTTON_STYLE);
        if (name == "Save") save_button = button;
        lay->addWidget(button);
    }
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    inner->setLayout(lay);
    inner->setStyleSheet("background-color:#d6d6d6;");
    QBoxLayout* outer = toolbarBox(toolbar_orientation);
    outer->addWidget(inner);
    outer->setSpacing(0);
    outer->setContentsMargins(3, 3, 3, 3);
    setLayout(outer);
    setStyleSheet("background-color:#7c7bad;");
    setWindowFlags(Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
}

// The layout gives the widget the inner container as its parent, so it is deleted along with the
// toolbar.
void DetachedToolbar::addCustomWidget(QWidget* widget, int index) {
    if (index != 0)
        lay->insertWidget(index, widget);
    else
        lay->addWidget(widget);
}

void DetachedToolbar::moveToPosition(int screenHeight, int screenWidth) {
    // The size must be settled first, as both coordinates are worked out from it.
    resize(sizeHint());
    const int width = this->width();
    const int height = this->height();
    int x = 0;
    int y = 0;
    if (toolbar_orientation == TOOLBAR_VERTICAL) {
        x = screenWidth - width - 40;
        y = screenHeight - height - 100;
    } else {
        // On a 1920 by 1080 screen a toolbar of 401 by 42 gets x = floor(960 - 200.5) = 759 and y
        // = 1080 - 84 = 996, which leaves one toolbar height free below it.
        x = static_cast<int>(std::floor(screenWidth / 2.0 - width / 2.0));
        y = screenHeight - height * 2;
    }
    move(x, y);
}

void DetachedToolbar::click_save_button() {
    // click() emits the same signal as a press, so failures are logged by the same handler; a
    // disabled button ignores it.
    if (save_button) save_button->click();
}

}  // namespace kestro_plm_core::odoo_interface::gui_elements
