#pragma once
// Helpers of the library's tests: a home folder of the test's own, and the root logger's lines.
#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/logging.h"

namespace tabulo_test {

// The one application object of the test run (offscreen unless a platform is set).
inline QApplication& app() {
    if (auto* a = qobject_cast<QApplication*>(QCoreApplication::instance())) return *a;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tabulo_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

// A PNG picture of one colour.
inline QByteArray pngOf(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// A GIF of one pixel on a screen of `width` x `height` (35 bytes): Qt decodes it at the size of
// its screen, which its reader does not tell.
inline QByteArray gifOnScreen(int width, int height) {
    QByteArray gif("GIF89a");
    for (int side : {width, height}) {
        gif += char(side & 0xff);
        gif += char(side >> 8 & 0xff);
    }
    gif += QByteArray("\x80\x00\x00\x00\x00\x00\xff\xff\xff", 9);                          // two colours
    gif += QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b", 16);  // one pixel
    return gif;
}

// `picture` as an html picture carried in the text, with the attributes given.
inline std::string carried(const QByteArray& picture, const char* type, const std::string& attributes = {}) {
    return "<img src=\"data:image/" + std::string(type) + ";base64," + picture.toBase64().toStdString() + "\"" +
           (attributes.empty() ? "" : " " + attributes) + ">";
}

// Writes `bytes` as the file `path`; false when it cannot be written whole.
inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QFile::WriteOnly) && file.write(bytes) == bytes.size();
}

// Points HOME at a fresh folder for the life of the object.
class ScopedHome {
public:
    ScopedHome() {
        if (const char* old = std::getenv("HOME")) old_ = old;
        ::setenv("HOME", path().c_str(), 1);
    }
    ~ScopedHome() {
        if (old_) ::setenv("HOME", old_->c_str(), 1);
        else ::unsetenv("HOME");
    }
    std::string path() const { return dir_.path().toStdString(); }

private:
    QTemporaryDir dir_;
    std::optional<std::string> old_;
};

// Collects the root logger's records as "LEVEL|message" while it lives.
class LogCapture {
public:
    LogCapture() : handler_(std::make_shared<common::logging::MemoryHandler>()) {
        handler_->setFormatter(common::logging::Formatter("%(levelname)s|%(message)s"));
        oldLevel_ = common::logging::root().level();
        common::logging::root().setLevel(common::logging::DEBUG);
        common::logging::root().addHandler(handler_);
    }
    ~LogCapture() {
        common::logging::root().removeHandler(handler_);
        common::logging::root().setLevel(oldLevel_);
    }
    std::vector<std::string> lines() const { return handler_->lines(); }
    // The lines that contain `part`.
    std::vector<std::string> matching(const std::string& part) const {
        std::vector<std::string> out;
        for (const auto& l : lines())
            if (l.find(part) != std::string::npos) out.push_back(l);
        return out;
    }
    void clear() { handler_->clear(); }

private:
    std::shared_ptr<common::logging::MemoryHandler> handler_;
    int oldLevel_ = 0;
};

}  // namespace tabulo_test
