#pragma once
// Shared pieces of the core dialogs' tests: the application (window settings kept in a private
// folder), a way to answer the next modal window, and a tray icon that records what it is asked.
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kestro_plm_core/odoo_interface/persistent_tray.h"

namespace core_dialogs_test {

inline QApplication& coreDialogsApp() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    static int argc = 1;
    static char name[] = "kestro_plm_core_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    // Window geometry goes to a folder of this process, never to the user's settings.
    static QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    return *instance;
}

// Runs `answer` on the next modal window once it is shown (polled from the event loop), so a
// test can exec() a dialog without blocking.
inline void answerNextModal(std::function<void(QWidget*)> answer, int attempts = 200) {
    QTimer::singleShot(5, [answer = std::move(answer), attempts]() mutable {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            answer(modal);
        } else if (attempts > 0) {
            answerNextModal(std::move(answer), attempts - 1);
        }
    });
}

// Runs the event loop for `msecs`.
inline void spinEventLoop(int msecs) {
    QEventLoop loop;
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    loop.exec();
}

// What a recorded tray icon was asked.
struct TrayRecord {
    QString toolTip;
    bool hasImage = false;
    bool visible = false;
    QMenu* menu = nullptr;
    struct Message {
        QString title, message;
        QSystemTrayIcon::MessageIcon kind;
        int msecs;
    };
    std::vector<Message> messages;
    std::function<void(QSystemTrayIcon::ActivationReason)> activated;
    QRect geometry;
    bool destroyed = false;
    QPointer<QObject> qtObject;  // a child of the icon's parent, for the ownership checks
};

class RecordingTrayIcon : public kestro_plm_core::odoo_interface::TrayIcon {
public:
    RecordingTrayIcon(std::shared_ptr<TrayRecord> record, QObject* parent) : record_(std::move(record)) {
        if (parent) record_->qtObject = new QObject(parent);
    }
    ~RecordingTrayIcon() override {
        record_->destroyed = true;
        delete record_->qtObject.data();
    }
    void setToolTip(const QString& text) override { record_->toolTip = text; }
    void setIcon(const QIcon& icon) override { record_->hasImage = !icon.isNull(); }
    void setContextMenu(QMenu* menu) override { record_->menu = menu; }
    void show() override { record_->visible = true; }
    void hide() override { record_->visible = false; }
    bool isVisible() const override { return record_->visible; }
    void showMessage(const QString& title, const QString& message, QSystemTrayIcon::MessageIcon kind,
                     int msecs) override {
        record_->messages.push_back({title, message, kind, msecs});
    }
    QRect geometry() const override { return record_->geometry; }
    void onActivated(std::function<void(QSystemTrayIcon::ActivationReason)> handler) override {
        record_->activated = std::move(handler);
    }

private:
    std::shared_ptr<TrayRecord> record_;
};

// Installs recording icons for its lifetime; `icons` holds one record per icon made.
class RecordingTrays {
public:
    RecordingTrays() {
        kestro_plm_core::odoo_interface::setTrayIconFactory([this](QObject* parent) {
            icons.push_back(std::make_shared<TrayRecord>());
            return std::make_unique<RecordingTrayIcon>(icons.back(), parent);
        });
    }
    ~RecordingTrays() { kestro_plm_core::odoo_interface::setTrayIconFactory({}); }
    std::vector<std::shared_ptr<TrayRecord>> icons;
};

}  // namespace core_dialogs_test
