#pragma once
// The application's icon: "<name>_tray.png" in the icons folder of the images folder, else the
// logo image there; found once and kept. The save form and the application's windows carry it.
//
// Inside a CAD's process the Qt application is shared with other products, whose windows keep
// their own icons: only the windows one of the application's commands shows while it runs get
// the icon, through a scope (windows_of_a_command) inside which the engine's command wrappers
// run the user commands. GUI thread only.
#include <QIcon>
#include <QObject>

#include <array>
#include <optional>
#include <utility>

class QEvent;

namespace kestro_plm_core::odoo_interface {

// The icon; none when neither file exists (logged, and looked for again at the next call).
std::optional<QIcon> application_icon();
// Forgets the icon found (tests).
void forget_application_icon();

// The window types that count as titled windows. (Named without the leading underscore that a
// capital letter after it would make a name reserved to the compiler.)
inline constexpr std::array<Qt::WindowType, 3> TITLED{Qt::Window, Qt::Dialog, Qt::Sheet};

class IconOnShow;

// The module's state, process-wide, GUI thread only: the application's icon once found (never
// cleared but by forget_application_icon), the one filter while a command scope is open, and
// how many scopes share it.
inline std::optional<QIcon> _icon;
inline IconOnShow* _filter = nullptr;
inline int _depth = 0;

// The event filter of a command scope: sets its icon on every titled top-level window at the
// moment it is shown, whether or not the window had an icon of its own. Never stops an event.
// (Named without its leading underscore, as TITLED is.)
class IconOnShow : public QObject {
public:
    explicit IconOnShow(QIcon icon);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QIcon icon;
};

// While one lives, every titled window shown gets the application's icon. Scopes nest and
// share one filter, removed when the outermost scope ends, also when it ends by an error.
// Without a Qt application, or without an application icon, it does nothing.
class [[nodiscard]] WindowsOfACommand {
public:
    WindowsOfACommand();
    ~WindowsOfACommand();
    WindowsOfACommand(const WindowsOfACommand&) = delete;
    WindowsOfACommand& operator=(const WindowsOfACommand&) = delete;

private:
    bool entered_ = false;
};

// A command scope, open until the answer goes out of scope.
WindowsOfACommand windows_of_a_command();

// `function` wrapped: called with the same arguments inside a command scope; its answer and
// its errors pass on unchanged.
template <class Function>
auto withApplicationIcon(Function function) {
    return [function = std::move(function)](auto&&... arguments) -> decltype(auto) {
        const auto scope = windows_of_a_command();
        return function(std::forward<decltype(arguments)>(arguments)...);
    };
}

}  // namespace kestro_plm_core::odoo_interface
