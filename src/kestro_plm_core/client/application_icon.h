#pragma once
// The windows a command shows carry the application's icon: while a WindowsOfACommand lives,
// every titled top-level window shown gets the running application's icon. Scopes nest and
// share one watcher, removed when the outermost scope ends. Without a running GUI application
// or without an application icon it does nothing.
namespace kestro_plm_core::client {

class WindowsOfACommand {
public:
    WindowsOfACommand();
    ~WindowsOfACommand();
    WindowsOfACommand(const WindowsOfACommand&) = delete;
    WindowsOfACommand& operator=(const WindowsOfACommand&) = delete;

private:
    bool entered_ = false;
};

}  // namespace kestro_plm_core::client
