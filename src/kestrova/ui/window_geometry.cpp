#include "kestrova/ui/window_geometry.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QWidget>

#include "common/logging.h"
#include "common/pycompat.h"

namespace kestrova::ui {

QSize fitToScreen(const QWidget* window, const QSize& size, double share) {
    QScreen* screen = window ? window->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return size;
    const QRect available = screen->availableGeometry();
    const int width = std::min(size.width(), static_cast<int>(available.width() * share));
    const int height = std::min(size.height(), static_cast<int>(available.height() * share));
    return QSize(width, height);
}

bool restoreWindowGeometry(QWidget* window, QSettings& settings, const QString& key, const std::optional<QSize>& size) {
    if (settings.contains(key)) {
        const QVariant stored = settings.value(key);
        if (stored.metaType().id() != QMetaType::QByteArray) {
            if (!(stored.canConvert<QString>() && stored.toString().isEmpty()) && stored.isValid())
                LK_WARNING("Window geometry " + common::pycompat::repr(key.toStdString()) + ": " +
                           "TypeError(" +
                           common::pycompat::repr("a window geometry must be bytes, not " +
                                                  std::string(stored.metaType().name())) +
                           ")");
        } else if (const QByteArray bytes = stored.toByteArray(); !bytes.isEmpty() && window->restoreGeometry(bytes)) {
            return true;
        }
    }
    if (size) window->resize(fitToScreen(window, *size));
    return false;
}

void saveWindowGeometry(const QWidget* window, QSettings& settings, const QString& key) {
    settings.setValue(key, window->saveGeometry());
}

namespace {

// Keeps a frameless window where the program placed it while it comes up. A window manager
// that reparents such a window may report it at the corner of the frame it is still making
// (0,0), and Qt takes the report for the window's place: the window's lists then open far from
// their fields, and the window jumps to that corner when it next changes size. A report
// elsewhere than the place given, in the first seconds, is answered by placing the window there
// again, which the window manager and Qt then both hold.
class PlaceKeeper : public QObject {
public:
    PlaceKeeper(QWidget* window, const QPoint& placed) : QObject(window), placed_(placed) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<QWidget*>(watched);
        if (!window) return false;
        if (event->type() == QEvent::Show) shown_.start();
        if (event->type() == QEvent::Move && event->spontaneous() && shown_.isValid() && shown_.elapsed() < 3000 &&
            corrections_ < 3 && window->pos() != placed_) {
            ++corrections_;
            const QPointer<QWidget> guard(window);
            const QPoint placed = placed_;
            QTimer::singleShot(0, window, [guard, placed] {
                if (guard) guard->move(placed);
            });
        }
        return false;
    }

private:
    QPoint placed_;
    QElapsedTimer shown_;
    int corrections_ = 0;
};

}  // namespace

void placeInScreen(QWidget* window) {
    if (!window || !window->isWindow() || window->isVisible() || window->testAttribute(Qt::WA_Moved)) return;
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    window->ensurePolished();
    // The size it will show at: the one given, else the one its layout asks for.
    const QSize size = (window->testAttribute(Qt::WA_Resized) ? window->size() : window->sizeHint())
                           .expandedTo(window->minimumSizeHint());
    const bool framed = !(window->windowFlags() & Qt::FramelessWindowHint);
    const int frame = framed ? FRAME_ALLOWANCE : 0;
    // The move places the frame's corner: the title bar is inside the area, the window under it.
    const int x = area.left() + std::max(0, (area.width() - size.width()) / 2);
    const int y = area.top() + std::max(0, (area.height() - size.height() - frame) / 2);
    window->move(x, y);
    if (!framed) window->installEventFilter(new PlaceKeeper(window, QPoint(x, y)));
}

}  // namespace kestrova::ui
