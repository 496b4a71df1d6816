/*
 * Gives titled top-level windows the application's icon through an event filter on the
 * application, which sees the events of its objects. The outermost scope installs the filter and
 * the last one to end removes it, through a shared depth count.
 */
#include "kestro_plm_core/client/application_icon.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QObject>
#include <QWidget>

namespace kestro_plm_core::client {

namespace application_icon_detail {

class IconWatcher : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->isWindow() && !widget->windowTitle().isEmpty())
                widget->setWindowIcon(QApplication::windowIcon());
        }
        // False lets the event go on to the widget; true would swallow it.
        return false;
    }
};

struct WatcherState {
    int depth = 0;
    IconWatcher* watcher = nullptr;
};

WatcherState& watcherState() {
    static WatcherState state;
    return state;
}

}  // namespace application_icon_detail

WindowsOfACommand::WindowsOfACommand() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QApplication::windowIcon().isNull()) return;
    auto& state = application_icon_detail::watcherState();
    if (state.depth++ == 0) {
        state.watcher = new application_icon_detail::IconWatcher();
        app->installEventFilter(state.watcher);
    }
    // Set only when this scope was counted, so the destructor never lowers a depth it did not
    // raise.
    entered_ = true;
}

WindowsOfACommand::~WindowsOfACommand() {
    if (!entered_) return;
    auto& state = application_icon_detail::watcherState();
    if (--state.depth == 0 && state.watcher) {
        // The application may already be gone when the scope ends; the watcher is deleted either
        // way.
        if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(state.watcher);
        delete state.watcher;
        state.watcher = nullptr;
    }
}

}  // namespace kestro_plm_core::client
