#include "kestrova/ui/window_geometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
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

}  // namespace kestrova::ui
