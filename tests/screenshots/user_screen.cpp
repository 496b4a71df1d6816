/*
 * Writes a one-screen JSON description and names it in QT_QPA_PLATFORM, which Qt reads while the
 * QApplication is constructed; the destructor deletes the file by the path kept in description_.
 */
#include "user_screen.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "kestrova/filesystem/folders.h"

namespace screenshots {

UserScreen::UserScreen() {
    const QByteArray asked = qgetenv("QT_QPA_PLATFORM");
    // The match is exact, so "offscreen:configfile=..." also returns here, and description_ stays
    // empty.
    if (!asked.isEmpty() && asked != "offscreen") return;
    // The process id keeps test programs running at once from overwriting each other's
    // description.
    const std::string path =
        (kestrova::filesystem::privateTempFolder() / ("user-screen-" + std::to_string(::getpid()) + ".json")).string();
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write the screen description " + path);
    file.write(QStringLiteral(R"({"screens": [{"name": "User", "x": 0, "y": 0, "width": %1, "height": %2, )"
                              R"("logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(USER_SCREEN_WIDTH)
                   .arg(USER_SCREEN_HEIGHT)
                   .toUtf8());
    // Closing flushes the buffered text before Qt opens the file by its path.
    file.close();
    description_ = QString::fromStdString(path);
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QByteArray::fromStdString(path));
}

UserScreen::~UserScreen() {
    if (!description_.isEmpty()) QFile::remove(description_);
}

}  // namespace screenshots
