#include "kestro_plm_core/odoo_interface/persistent_tray.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "common/logging.h"

#if defined(Q_OS_LINUX) && __has_include(<xcb/xcb.h>)
#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <cstring>
#include <optional>
#include <xcb/xcb.h>
#define KESTRO_TRAY_XCB_CLICKS 1
#endif

namespace kestro_plm_core::odoo_interface {

namespace {

#ifdef KESTRO_TRAY_XCB_CLICKS
// Under X11 the icon in a system tray is a window of the program's own, which a modal window
// blocks like any other: while a dialog waits, a click on the icon did nothing at all. Elsewhere
// (Windows, a tray over D-Bus) the icon's clicks never pass through the windows and go on
// reaching it. A press on the icon's own window while an application-modal window blocks it is
// handed to the icon as Qt hands an unblocked one: the left button as the click it is, the right
// one as the icon's menu at the pointer (its Exit, Login and About were out of reach while the save
// form was open; asked for by issue 76). A menu is a popup, which no modal window blocks.
class BlockedTrayClicks : public QAbstractNativeEventFilter {
public:
    explicit BlockedTrayClicks(QSystemTrayIcon* icon) : icon_(icon) {
        if (auto* app = QCoreApplication::instance()) app->installNativeEventFilter(this);
    }
    ~BlockedTrayClicks() override {
        if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
    }
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t" || !icon_) return false;
        const auto press = buttonPress(static_cast<const xcb_generic_event_t*>(message));
        if (!press || !blocked() || !isThisIconsWindow(press->window)) return false;
        if (press->button == XCB_BUTTON_INDEX_1) {
            QMetaObject::invokeMethod(
                icon_.data(), [icon = icon_] { if (icon) Q_EMIT icon->activated(QSystemTrayIcon::Trigger); },
                Qt::QueuedConnection);
            return true;
        }
        if (press->button == XCB_BUTTON_INDEX_3) {
            QMetaObject::invokeMethod(
                icon_.data(),
                [icon = icon_] {
                    if (!icon) return;
                    if (QMenu* menu = icon->contextMenu()) menu->popup(QCursor::pos());
                    Q_EMIT icon->activated(QSystemTrayIcon::Context);
                },
                Qt::QueuedConnection);
            return true;
        }
        return false;
    }

private:
    struct Press {
        uint32_t window;
        uint32_t button;
    };
    // The window and button of a button press, from the core protocol's event or from the input
    // extension's (version 2, which Qt asks for where the server has it); none for any other
    // event. The input extension's device event, as it comes off the wire: its event type at
    // byte 8, the button at byte 16 and the window at byte 24.
    static std::optional<Press> buttonPress(const xcb_generic_event_t* event) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_BUTTON_PRESS) {
            const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event);
            return Press{press->event, press->detail};
        }
        constexpr uint16_t inputButtonPress = 4;
        if (type != XCB_GE_GENERIC) return std::nullopt;
        const auto* bytes = reinterpret_cast<const unsigned char*>(event);
        uint16_t eventType = 0;
        uint32_t button = 0, window = 0;
        std::memcpy(&eventType, bytes + 8, sizeof eventType);
        std::memcpy(&button, bytes + 16, sizeof button);
        std::memcpy(&window, bytes + 24, sizeof window);
        if (eventType != inputButtonPress) return std::nullopt;
        return Press{window, button};
    }
    // Whether an application-modal window is open: then Qt drops the icon's own clicks.
    static bool blocked() {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->windowModality() == Qt::ApplicationModal) return true;
        return false;
    }
    // Whether `id` is the tray's window of this icon (the one standing where the icon stands).
    bool isThisIconsWindow(uint32_t id) const {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (QByteArray(window->metaObject()->className()) == "QSystemTrayIconSys" && window->internalWinId() == id)
                return QRect(window->mapToGlobal(QPoint(0, 0)), window->size()) == icon_->geometry();
        return false;
    }
    QPointer<QSystemTrayIcon> icon_;
};
#endif

// The Qt system-tray icon.
class QtTrayIcon : public TrayIcon {
public:
    explicit QtTrayIcon(QObject* parent) : icon_(new QSystemTrayIcon(parent)), owned_(parent == nullptr) {
        watchBlockedClicks();
    }
    // The icon that is the given Qt icon itself, which it does not own.
    explicit QtTrayIcon(QSystemTrayIcon* self) : icon_(self), owned_(false) { watchBlockedClicks(); }
    ~QtTrayIcon() override {
#ifdef KESTRO_TRAY_XCB_CLICKS
        blockedClicks_.reset();
#endif
        if (owned_) delete icon_.data();
    }
    void setToolTip(const QString& text) override { icon_->setToolTip(text); }
    void setIcon(const QIcon& icon) override { icon_->setIcon(icon); }
    void setContextMenu(QMenu* menu) override { icon_->setContextMenu(menu); }
    void show() override { icon_->show(); }
    void hide() override { icon_->hide(); }
    bool isVisible() const override { return icon_->isVisible(); }
    void showMessage(const QString& title, const QString& message, QSystemTrayIcon::MessageIcon kind,
                     int msecs) override {
        icon_->showMessage(title, message, kind, msecs);
    }
    QRect geometry() const override { return icon_->geometry(); }
    void onActivated(std::function<void(QSystemTrayIcon::ActivationReason)> handler) override {
        QObject::connect(icon_, &QSystemTrayIcon::activated, icon_, std::move(handler));
    }

private:
    void watchBlockedClicks() {
#ifdef KESTRO_TRAY_XCB_CLICKS
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            blockedClicks_ = std::make_unique<BlockedTrayClicks>(icon_.data());
#endif
    }

    QPointer<QSystemTrayIcon> icon_;
    bool owned_;
#ifdef KESTRO_TRAY_XCB_CLICKS
    std::unique_ptr<BlockedTrayClicks> blockedClicks_;
#endif
};

TrayIconFactory& trayIconFactory() {
    static TrayIconFactory factory;
    return factory;
}

// The screen that holds the tray icon, rather than the primary screen alone, and its place on
// the desktop: on a desktop of two screens, or with the task bar at the left or the top, the
// window otherwise stood on another screen than the icon, or beyond the edge of its own.
QRect availableGeometryHoldingTray(const QRect& trayGeometry) {
    QScreen* screen = nullptr;
    if (trayGeometry.isValid()) screen = QGuiApplication::screenAt(trayGeometry.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// Whether the call runs on the thread of the application's event loop.
bool onApplicationThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The balloon functions: one icon shows the message and goes once its time is over.
void showBalloonFromOwnIcon(QObject* parent, const QString& title, const QString& message,
                            QSystemTrayIcon::MessageIcon kind, int time) {
    auto icon = std::shared_ptr<TrayIcon>(makeTrayIcon(parent));
    icon->show();
    icon->showMessage(title, message, kind, time);
    // The icon is kept until the balloon has had its time, then removed: an icon per message
    // would otherwise stay in the tray for the life of the process.
    QObject* context = parent ? parent : QCoreApplication::instance();
    if (!context) return;
    QTimer::singleShot(std::max(time, 0) + 1000, context, [icon]() mutable {
        icon->hide();
        icon.reset();
    });
}

}  // namespace

void setTrayIconFactory(TrayIconFactory factory) { trayIconFactory() = std::move(factory); }

std::unique_ptr<TrayIcon> makeTrayIcon(QObject* parent) {
    if (auto& factory = trayIconFactory()) return factory(parent);
    return std::make_unique<QtTrayIcon>(parent);
}

std::unique_ptr<TrayIcon> selfTrayIcon(QSystemTrayIcon* self) {
    if (auto& factory = trayIconFactory()) return factory(self);
    return std::make_unique<QtTrayIcon>(self);
}

QPoint progressWindowPositionIn(const QRect& available) {
    return {available.left() + available.width() - 400, available.top() + available.height() - 120};
}

QPoint progressWindowPosition(const QRect& trayGeometry) {
    return progressWindowPositionIn(availableGeometryHoldingTray(trayGeometry));
}

PersistentTry::ProgressDialog::~ProgressDialog() { delete window; }

PersistentTry::PersistentTry(QObject* parent, const QString& toolTipMessage, const QString& icon_path,
                             int number_progress)
    : QSystemTrayIcon(parent), icon_(selfTrayIcon(this)) {
    exitAction = new QAction("E&xit", this);
    exitAction->setShortcut(QKeySequence("Ctrl+Q"));
    exitAction->setStatusTip("Exit the saving procedure");
    connect(exitAction, &QAction::triggered, this, [this] { stop(); });
    ownedMenu_ = std::make_unique<QMenu>();
    menu = ownedMenu_.get();
    menu->addAction(exitAction);
    icon_->setContextMenu(menu);
    icon_->setToolTip(toolTipMessage);
    if (!icon_path.isEmpty() && QFileInfo::exists(icon_path)) icon_->setIcon(QIcon(icon_path));
    icon_->show();
    stopSave = false;
    if (number_progress > 0) createProgressDialog(number_progress);
}

PersistentTry::~PersistentTry() {
    progressDialog_.reset();
    icon_.reset();
}

void PersistentTry::createProgressDialog(int progress_count) {
    if (!activationConnected_) {
        icon_->onActivated([guard = QPointer<PersistentTry>(this)](QSystemTrayIcon::ActivationReason reason) {
            if (guard) guard->onTrayIconActivated(reason);
        });
        activationConnected_ = true;
    }
    auto dialog = std::make_unique<ProgressDialog>();
    dialog->window = new QDialog(nullptr, Qt::CustomizeWindowHint);
    dialog->main_lay = new QVBoxLayout();
    dialog->label1 = new QLabel(QString());
    dialog->progressBar1 = new QProgressBar();
    dialog->progressBar1->setMinimum(0);
    dialog->main_lay->addWidget(dialog->progressBar1);
    dialog->main_lay->addWidget(dialog->label1);
    if (progress_count == 2) {
        dialog->label2 = new QLabel(QString());
        dialog->progressBar2 = new QProgressBar();
        dialog->progressBar2->setMinimum(0);
        dialog->main_lay->addWidget(dialog->progressBar2);
        dialog->main_lay->addWidget(dialog->label2);
    }
    dialog->window->setLayout(dialog->main_lay);
    dialog->window->move(progressWindowPosition(icon_->geometry()));
    dialog->window->resize(350, 30);
    progressDialog_ = std::move(dialog);
}

void PersistentTry::closeDialog() {
    if (!progressDialog_) throw std::logic_error("The progress window of the tray icon is already closed");
    progressDialog_->window->accept();
    progressDialog_.reset();
}

namespace {
QProgressBar* trayProgressBarOrThrow(PersistentTry::ProgressDialog* dialog, int which) {
    if (!dialog) throw std::logic_error("The tray icon has no progress window");
    QProgressBar* bar = which == 1 ? dialog->progressBar1 : dialog->progressBar2;
    if (!bar) throw std::logic_error("The progress window of the tray icon has no second bar");
    return bar;
}
}  // namespace

void PersistentTry::setMaximumProgress1(int max_val) {
    trayProgressBarOrThrow(progressDialog_.get(), 1)->setMaximum(max_val);
}

void PersistentTry::setMaximumProgress2(int max_val) {
    trayProgressBarOrThrow(progressDialog_.get(), 2)->setMaximum(max_val);
}

void PersistentTry::updateProgress1(int new_val, bool update_label, const QString& new_label_string) {
    trayProgressBarOrThrow(progressDialog_.get(), 1)->setValue(new_val);
    if (update_label) progressDialog_->label1->setText(new_label_string);
}

void PersistentTry::updateProgress2(int new_val, bool update_label, const QString& new_label_string) {
    trayProgressBarOrThrow(progressDialog_.get(), 2)->setValue(new_val);
    if (update_label) progressDialog_->label2->setText(new_label_string);
}

void PersistentTry::onTrayIconActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason != QSystemTrayIcon::DoubleClick && reason != QSystemTrayIcon::Trigger) return;
    if (!progressDialog_) return;
    QDialog* window = progressDialog_->window;
    window->setVisible(!window->isVisible());
}

void PersistentTry::stop() { stopSave = true; }

void PersistentTry::showInfo(const QString& title, const QString& message, int time) {
    icon_->showMessage(title, message, QSystemTrayIcon::Information, time);
}

void PersistentTry::showWarning(const QString& title, const QString& message, int time) {
    icon_->showMessage(title, message, QSystemTrayIcon::Warning, time);
}

void PersistentTry::showError(const QString& title, const QString& message, int time) {
    icon_->showMessage(title, message, QSystemTrayIcon::Critical, time);
}

void PersistentTry::show() { icon_->show(); }
void PersistentTry::hide() { icon_->hide(); }
bool PersistentTry::isVisible() const { return icon_->isVisible(); }

PersistentTryDownload::PersistentTryDownload(QObject* parent, const QString& toolTipMessage,
                                             const QString& icon_path)
    : PersistentTry(parent, toolTipMessage, icon_path, 1) {}

void PersistentTryDownload::stop() { hide(); }

void showWindowsInformationMessage(QObject* parent, const QString& title, const QString& message, int time) {
    showBalloonFromOwnIcon(parent, title, message, QSystemTrayIcon::Information, time);
}

void showWindowsWarningMessage(QObject* parent, const QString& title, const QString& message, int time) {
    showBalloonFromOwnIcon(parent, title, message, QSystemTrayIcon::Warning, time);
}

void showWindowsErrorMessage(QObject* parent, const QString& title, const QString& message, int time) {
    showBalloonFromOwnIcon(parent, title, message, QSystemTrayIcon::Critical, time);
}

// ---- the save job's tray ----

PersistentSaveTray::PersistentSaveTray(const QString& tooltip, const QString& image, int bars) {
    auto make = [this, tooltip, image, bars] {
        auto* tray = new PersistentTry(nullptr, tooltip, image, bars);
        QObject::connect(tray->exitAction, &QAction::triggered, tray, [stop = stopAsked_] { *stop = true; });
        icon_ = tray;
    };
    if (onApplicationThread()) {
        make();
    } else if (auto* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, make, Qt::BlockingQueuedConnection);
    }
}

PersistentSaveTray::~PersistentSaveTray() {
    if (icon_) icon_->deleteLater();
}

void PersistentSaveTray::onGuiThread(std::function<void(PersistentTry&)> call) {
    QPointer<PersistentTry> icon = icon_;
    if (!icon) return;
    if (onApplicationThread()) {
        call(*icon);
        return;
    }
    QMetaObject::invokeMethod(
        icon.data(),
        [icon, call = std::move(call)] {
            try {
                if (icon) call(*icon);
            } catch (const std::exception& error) {
                LK_ERROR(std::string("The save's tray icon: ") + error.what());
            }
        },
        Qt::QueuedConnection);
}

void PersistentSaveTray::setMaximumProgress1(int total) {
    onGuiThread([total](PersistentTry& tray) { tray.setMaximumProgress1(total); });
}

void PersistentSaveTray::closeDialog() {
    onGuiThread([](PersistentTry& tray) {
        if (tray.progress_dialog()) tray.closeDialog();
    });
}

void PersistentSaveTray::showInfo(const std::string& title, const std::string& message, int msecs) {
    onGuiThread([t = QString::fromStdString(title), m = QString::fromStdString(message), msecs](PersistentTry& tray) {
        tray.showInfo(t, m, msecs);
    });
}

void PersistentSaveTray::showError(const std::string& title, const std::string& message, int msecs) {
    onGuiThread([t = QString::fromStdString(title), m = QString::fromStdString(message), msecs](PersistentTry& tray) {
        tray.showError(t, m, msecs);
    });
}

void PersistentSaveTray::hide() {
    onGuiThread([](PersistentTry& tray) { tray.hide(); });
}

bool PersistentSaveTray::stopRequested() const { return stopAsked_->load(); }

void installPersistentSaveTray() {
    cad::setSaveTrayFactory([](const std::string& tooltip, const std::string& image, int bars) {
        return std::make_unique<PersistentSaveTray>(QString::fromStdString(tooltip), QString::fromStdString(image),
                                                    bars);
    });
}

}  // namespace kestro_plm_core::odoo_interface
