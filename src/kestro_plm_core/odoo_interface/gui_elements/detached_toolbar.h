#pragma once
// A small frameless window above all others with one picture button per command of a command
// set; a click runs that command on the application object.
//
//   DetachedToolbar bar(nullptr, &application, application.cadCommands());
//   bar.moveToPosition(screen.height(), screen.width());
//   bar.show();
#include <QDialog>
#include <string>

#include "common/value.h"

class QBoxLayout;
class QPushButton;

namespace kestro_plm_core::client {
class KestroPlmCore;
}

namespace kestro_plm_core::odoo_interface::gui_elements {

inline constexpr char TOOLBAR_VERTICAL[] = "VERTICAL";
inline constexpr char TOOLBAR_HORIZONTAL[] = "ORIZONTAL";

class DetachedToolbar : public QDialog {
    Q_OBJECT
public:
    // Throws std::invalid_argument for an orientation other than the two above, a set without
    // "commands", a command without "img_32", or a command the application does not run.
    explicit DetachedToolbar(QWidget* ui_parent = nullptr, client::KestroPlmCore* plm_client = nullptr,
                             const common::Value& plm_commands = common::Value::object(),
                             const std::string& toolbar_orientation = TOOLBAR_HORIZONTAL);

    // Adds a widget of the caller's to the buttons' box: at `index` when it is not 0, else last.
    void addCustomWidget(QWidget* widget, int index = 0);
    // Sizes the toolbar and moves it near the bottom of a screen of that height and width.
    void moveToPosition(int screenHeight, int screenWidth);
    // Clicks the Save button as the user would; nothing without one.
    void click_save_button();

    client::KestroPlmCore* plm_client = nullptr;
    std::string toolbar_orientation;
    QBoxLayout* lay = nullptr;
    QPushButton* save_button = nullptr;
};

}  // namespace kestro_plm_core::odoo_interface::gui_elements
