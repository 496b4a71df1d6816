/*
 * Turns the engine's notices into balloons of the tray icon. A notice is logged in the thread that
 * tells it, then its balloon is shown directly or queued to the tray's thread. The sink only
 * watches the tray and does not keep it alive.
 */
#include "kestro_app_larkspan/application/tray_notices.h"

#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QThread>

#include "kestro_app_larkspan/application/tray_app.h"

namespace kestro_app_larkspan {

namespace {

QSystemTrayIcon::MessageIcon iconOf(kestro_plm_core::Notice::Level level) {
    switch (level) {
    case kestro_plm_core::Notice::Level::Information: return QSystemTrayIcon::Information;
    case kestro_plm_core::Notice::Level::Warning: return QSystemTrayIcon::Warning;
    case kestro_plm_core::Notice::Level::Error: return QSystemTrayIcon::Critical;
    }
    return QSystemTrayIcon::Information;
}

class TrayNotices : public kestro_plm_core::NoticeSink {
public:
    explicit TrayNotices(PlmTrayIcon& tray) : tray_(&tray) {}

    void notify(const kestro_plm_core::Notice& notice) override {
        // Logged before the tray is looked at, so a notice that comes after the tray's end still
        // reaches the log.
        kestro_plm_core::logNotice(notice);
        if (!tray_) return;
        const QString title = QString::fromStdString(notice.title);
        const QString text = QString::fromStdString(notice.text);
        const auto kind = iconOf(notice.level);
        QPointer<PlmTrayIcon> tray = tray_;
        // Captures copies and not this, so a queued call does not need the sink to be alive when
        // it runs.
        const auto show = [tray, title, text, kind] {
            if (tray) tray->icon().showMessage(title, text, kind, NOTICE_BALLOON_MSECS);
        };
        if (QThread::currentThread() == tray_->thread()) {
            show();
        } else {
            QMetaObject::invokeMethod(tray_, show, Qt::QueuedConnection);
        }
    }

private:
    QPointer<PlmTrayIcon> tray_;
};

}  // namespace

std::shared_ptr<kestro_plm_core::NoticeSink> trayNotices(PlmTrayIcon& tray) {
    return std::make_shared<TrayNotices>(tray);
}

}  // namespace kestro_app_larkspan
