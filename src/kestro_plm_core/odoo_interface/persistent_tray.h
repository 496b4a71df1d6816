#pragma once
// The tray icon that stands for one long operation while it runs (the engine's save): a
// tooltip, an Exit entry that asks the operation to stop, a small progress window with one or
// two bars that a click on the icon shows and hides, and balloon messages with the outcome.
// The icon itself is reached through TrayIcon, so the logic runs where no system tray exists;
// the Qt system-tray icon is the default implementation. GUI thread only.
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "kestro_plm_core/cad/save_worker.h"

class QAction;
class QDialog;
class QLabel;
class QMenu;
class QProgressBar;
class QVBoxLayout;

namespace kestro_plm_core::odoo_interface {

// One icon in the system tray, as the tray pieces use it.
class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    virtual void setToolTip(const QString& text) = 0;
    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setContextMenu(QMenu* menu) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
    virtual void showMessage(const QString& title, const QString& message, QSystemTrayIcon::MessageIcon kind,
                             int msecs) = 0;
    // Where the icon is drawn on the desktop; empty when the platform does not say.
    virtual QRect geometry() const = 0;
    // Calls `handler` for every activation of the icon (a click, a double click, ...).
    virtual void onActivated(std::function<void(QSystemTrayIcon::ActivationReason)> handler) = 0;
};

// Makes the icon of a tray piece; `parent` owns it in Qt's terms when it is not null.
using TrayIconFactory = std::function<std::unique_ptr<TrayIcon>(QObject* parent)>;
// Installs the factory every tray piece uses from now on; an empty one restores the Qt icon.
void setTrayIconFactory(TrayIconFactory factory);
std::unique_ptr<TrayIcon> makeTrayIcon(QObject* parent);
// The icon a tray piece that is itself a Qt tray icon draws with: `self`, unless a tray icon
// factory is installed (the tests'), whose icon then stands in for it.
std::unique_ptr<TrayIcon> selfTrayIcon(QSystemTrayIcon* self);

// Where the progress window goes: the bottom-right corner of the available area of the screen
// that holds the tray icon (the primary screen when the icon's place is not known), 400 pixels
// from its right edge and 120 from its bottom.
QPoint progressWindowPosition(const QRect& trayGeometry);
QPoint progressWindowPositionIn(const QRect& availableGeometry);

// A Qt tray icon of its own; it draws through icon(), which is the icon itself unless a tray
// icon factory is installed (the tests'), whose icon then stands in for it.
class PersistentTry : public QSystemTrayIcon {
    Q_OBJECT
public:
    explicit PersistentTry(QObject* parent = nullptr, const QString& toolTipMessage = QString(),
                           const QString& icon_path = QString(), int number_progress = 0);
    ~PersistentTry() override;

    // Makes the (hidden) progress window: two bars when `progress_count` is 2, else one; and
    // lets a click on the icon show and hide it.
    void createProgressDialog(int progress_count);
    // Closes the progress window and drops it. Throws std::logic_error without a window.
    void closeDialog();
    // Throw std::logic_error without the window or the bar.
    void setMaximumProgress1(int max_val);
    void setMaximumProgress2(int max_val);
    void updateProgress1(int new_val, bool update_label = false, const QString& new_label_string = QString());
    void updateProgress2(int new_val, bool update_label = false, const QString& new_label_string = QString());
    void onTrayIconActivated(QSystemTrayIcon::ActivationReason reason);
    // The Exit entry.
    virtual void stop();

    void showInfo(const QString& title, const QString& message, int time = 10000);
    void showWarning(const QString& title, const QString& message, int time = 10000);
    void showError(const QString& title, const QString& message, int time = 10000);

    // Through icon(), in place of the Qt icon's own.
    void show();
    void hide();
    bool isVisible() const;

    // Whether Exit asked the operation to stop; may be read from any thread.
    bool stopRequested() const { return stopSave.load(); }

    // The progress window and its parts; null when absent.
    struct ProgressDialog;
    ProgressDialog* progress_dialog() const { return progressDialog_.get(); }

    QMenu* menu = nullptr;
    QAction* exitAction = nullptr;
    std::atomic<bool> stopSave{false};
    TrayIcon& icon() const { return *icon_; }

private:
    void dropProgressDialog();
    std::unique_ptr<TrayIcon> icon_;
    std::unique_ptr<QMenu> ownedMenu_;
    std::unique_ptr<ProgressDialog> progressDialog_;
    bool activationConnected_ = false;
};

struct PersistentTry::ProgressDialog {
    QDialog* window = nullptr;  // owned here; no parent
    QVBoxLayout* main_lay = nullptr;
    QLabel* label1 = nullptr;
    QProgressBar* progressBar1 = nullptr;
    QLabel* label2 = nullptr;            // two-bar window only
    QProgressBar* progressBar2 = nullptr;  // two-bar window only
    ~ProgressDialog();
};

// The download variant: one bar; its Exit hides the icon.
class PersistentTryDownload : public PersistentTry {
    Q_OBJECT
public:
    explicit PersistentTryDownload(QObject* parent = nullptr, const QString& toolTipMessage = QString(),
                                   const QString& icon_path = QString());
    void stop() override;
};

// One balloon message from a tray icon of its own, which goes again once the balloon's time is
// over. They return at once.
void showWindowsInformationMessage(QObject* parent = nullptr, const QString& title = QString(),
                                   const QString& message = QString(), int time = 10000);
void showWindowsWarningMessage(QObject* parent = nullptr, const QString& title = QString(),
                               const QString& message = QString(), int time = 10000);
void showWindowsErrorMessage(QObject* parent = nullptr, const QString& title = QString(),
                             const QString& message = QString(), int time = 10000);

// The save job's tray as a PersistentTry: the icon is made on the GUI thread, every call made
// from another thread is handed to the GUI thread, queued, and Exit stops the save at its next
// step.
class PersistentSaveTray : public cad::SaveTray {
public:
    PersistentSaveTray(const QString& tooltip, const QString& image, int bars);
    ~PersistentSaveTray() override;
    void setMaximumProgress1(int total) override;
    void closeDialog() override;
    void showInfo(const std::string& title, const std::string& message, int msecs) override;
    void showError(const std::string& title, const std::string& message, int msecs) override;
    void hide() override;
    bool stopRequested() const override;

    // The icon; null once it is gone.
    PersistentTry* icon() const { return icon_.data(); }

private:
    void onGuiThread(std::function<void(PersistentTry&)> call);
    QPointer<PersistentTry> icon_;
    // Shared with the icon's Exit entry, which may outlive this object by a turn of the loop.
    std::shared_ptr<std::atomic<bool>> stopAsked_ = std::make_shared<std::atomic<bool>>(false);
};

// Makes the engine's save jobs show themselves with a PersistentSaveTray.
void installPersistentSaveTray();

}  // namespace kestro_plm_core::odoo_interface
