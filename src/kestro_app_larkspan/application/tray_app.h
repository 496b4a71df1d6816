#pragma once
// The product in the system tray: the tray run (its log file, the relaunch without elevation,
// one instance per product through a local socket), the tray icon with its menu, and the
// left-click save with its busy window. The tray icon is a Qt tray icon that draws through the
// core's TrayIcon (itself, unless the tests install their stand-in), so all of it runs where no
// system tray exists. GUI thread only.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/value.h"
#include "kestro_plm_core/odoo_interface/persistent_tray.h"
#include "kestrova/progress/progress.h"

class QAction;
class QActionGroup;
class QIcon;
class QLocalServer;
class QMenu;
class QProgressDialog;
class QSettings;
class QUrl;
class QWidget;

namespace kestro_plm_core::odoo_interface::gui_elements {
class DetachedToolbar;
}

namespace kestro_app_larkspan {

class Larkspan;

inline constexpr char UNELEVATED_RELAUNCH_ENV[] = "KESTRO_UNELEVATED_RELAUNCH";
inline constexpr unsigned PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
inline constexpr char VENDOR[] = "Kestrova";
// The address Help opens.
inline constexpr char HELP_URL[] = "https://docs.kestrova.example/larkspan";

// The application class as the tray and the validation run are handed it: its name, its
// version and how to make its one object.
struct ApplicationClass {
    std::string applicationName;
    std::string version;
    std::function<std::unique_ptr<Larkspan>()> make;
};
// The product's class: Larkspan.
ApplicationClass larkspanClass();
class PlmTrayIcon;

// The folder of the tray's and the validation run's log files: owner-only and private to the
// user (the temporary folder on Windows, which is the user's own; elsewhere a folder of the
// user's in the temporary folder).
std::string userLogFolder(const std::string& applicationName);

// true when elevated, false when not, none when it cannot be told (logged).
std::optional<bool> isProcessElevated(std::optional<long> pid = std::nullopt);
// true when the program was started again as the normal user and this instance must end.
bool relaunchWithoutElevation(const std::vector<std::string>& arguments);

// The tray run; the process's exit code. `argv` none: the process's arguments.
// `started`, when given, is called with the tray once it serves, before the event loop runs.
int run(const ApplicationClass& application, std::optional<std::vector<std::string>> argv = std::nullopt,
        const std::function<void(PlmTrayIcon& tray)>& started = {});

// The single-instance name of an application: "<name>SingleInstance", private to the user.
QString singleInstanceKey(const std::string& applicationName);

// The database icon of the Login entry, 512 by 512, made at every call.
QIcon _database_icon();

class PlmTrayIcon : public QSystemTrayIcon {
    Q_OBJECT
public:
    PlmTrayIcon(const ApplicationClass& application, const std::string& app_name = "");
    ~PlmTrayIcon() override;

    void setupMenu();
    void saveCodeFromFileName(bool checked);
    void saveEditBomExclude(bool checked);
    common::Value show_login_dialog();
    void show_about_dialog();
    // Opens the online help; without a browser, says where it is.
    void show_help();
    void move_main_widget_to_corner();
    // Activates the integration as the left-click save does and makes a new detached toolbar
    // over the application's command set (the previous one is deleted).
    void setIntegration(const std::string& integrationName = "");

    // ---- the left-click save
    void tray_icon_clicked(QSystemTrayIcon::ActivationReason reason);
    // The windows a running save shows (its form, a question over it) back in front of the
    // user, a minimised one restored; false when no such window is open.
    bool bringSaveWindowsToFront();
    void new_save();
    // The login dialog on the save's way: false when the user is still not logged in after it.
    bool loginForTheSave();
    void save_to_integration(const std::string& integration_name);
    // A command of the engine's command set (its key: "Search", "CheckInRecursive", ...) that
    // the add-in inside a CAD asks for when the user clicks it in the CAD: the CAD's integration
    // activated as the left-click save activates it, the login offered as the left click offers
    // it, then the command. Nothing while a save runs. Answers what the command answers (none
    // when it did not run).
    common::Value runCadCommand(const std::string& integration, const std::string& command);
    QProgressDialog* showBusy(const QString& message);
    void moveNearTrayIcon(QWidget* widget);
    void _onCadProgress(const std::string& message, std::optional<long long> current = std::nullopt,
                        std::optional<long long> total = std::nullopt);
    void _closeBusy();

    // Through icon(), in place of the Qt icon's own.
    void show();
    kestro_plm_core::odoo_interface::TrayIcon& icon() const { return *icon_; }
    QMenu* menu() const { return menu_.get(); }
    Larkspan& client() const { return *_plm_client; }

    std::unique_ptr<Larkspan> _plm_client;
    std::function<std::unique_ptr<QSettings>()> _settings;
    std::string app_name;
    QMenu* options_menu = nullptr;
    QAction* action_code_from_file = nullptr;
    QAction* action_edit_bom_exclude = nullptr;
    QActionGroup* selection_mode_group = nullptr;
    QActionGroup* drawing_pdf_group = nullptr;
    std::vector<QAction*> option_actions;
    QAction* action_login = nullptr;
    QAction* action_about = nullptr;
    QAction* action_help = nullptr;
    QAction* action_exit = nullptr;
    QWidget* main_widget = nullptr;
    QPointer<kestro_plm_core::odoo_interface::gui_elements::DetachedToolbar> _detached_toolbar;
    QProgressDialog* _busy = nullptr;
    double _last_busy_paint = 0.0;
    bool _save_in_progress = false;
    // The path of the icon file used; empty when none was found.
    std::string iconPath;

    // Seams: the running-CAD picker, the monotonic clock in seconds, how Exit ends the
    // program, and the turn given to the event loop.
    std::function<std::string(const std::vector<std::pair<std::string, std::vector<std::string>>>& table,
                              kestrova::progress::ProgressReporter* progress)>
        picker;
    std::function<double()> clock;
    std::function<void(int)> exitProgram;
    std::function<void()> processEvents;
    std::function<bool(const QUrl&)> openUrl;
    int eventTurns = 0;

private:
    std::unique_ptr<kestro_plm_core::odoo_interface::TrayIcon> icon_;
    std::unique_ptr<QMenu> menu_;
};

// What the running instance does with a connection to its local server: waits up to 200 ms
// for the bytes, reads them, closes, and runs the left-click save when they begin with "open".
void _onActivationRequested(QLocalServer& server, PlmTrayIcon& tray);

}  // namespace kestro_app_larkspan
