// Renders every registered shot offscreen with QWidget::grab into <folder>/<name>.png, each
// window at its first size on the user screen (user_screen.h).
// Exit code 0 when every shot was written, 1 otherwise.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <cstdio>
#include <memory>

#include "screenshot_registry.h"
#include "shot_render.h"
#include "user_screen.h"

int main(int argc, char** argv) {
    const screenshots::UserScreen screen;
    QApplication app(argc, argv);
    // Absolute from the start: a shot may move the working folder (the picture look-up does).
    const QString folder =
        QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots")).absolutePath();
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(folder);
    int failed = 0, written = 0;
    for (const auto& shot : screenshots::registry()) {
        if (!only.isEmpty() && !QString::fromStdString(shot.name).contains(only)) continue;
        try {
            const std::unique_ptr<QWidget> widget = screenshots::showShot(shot);
            if (!widget) continue;
            const QString path = QDir(folder).filePath(QString::fromStdString(shot.name) + ".png");
            if (!widget->grab().save(path)) throw std::runtime_error("could not write " + path.toStdString());
            std::printf("%s\n", path.toLocal8Bit().constData());
            ++written;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: %s\n", shot.name.c_str(), error.what());
            ++failed;
        }
    }
    std::printf("%d screenshots written, %d failed\n", written, failed);
    return failed ? 1 : 0;
}
