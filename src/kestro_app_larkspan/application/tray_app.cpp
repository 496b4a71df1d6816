#include "kestro_app_larkspan/application/tray_app.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QIcon>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProgressBar>
#include <QProgressDialog>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_app_larkspan/application/application.h"
#include "kestro_app_larkspan/application/cad_detection.h"
#include "kestro_app_larkspan/application/platform_shell.h"
#include "kestro_app_larkspan/application/single_instance.h"
#include "kestro_app_larkspan/application/tray_module.h"
#include "kestro_app_larkspan/application/tray_notices.h"
#include "kestro_app_larkspan/application/window_icon.h"
#include "kestro_app_larkspan/application/shell_support.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/client/kestro_plm_core.h"
#include "kestro_plm_core/client/prompts.h"
#include "kestro_plm_core/fennix_commands.h"
#include "kestro_plm_core/odoo_interface/gui_elements/detached_toolbar.h"
#include "kestro_plm_core/odoo_interface/gui_elements/option_actions_menu.h"
#include "kestro_plm_core/odoo_interface/gui_elements/setting_choice_menu.h"
#include "kestro_plm_core/odoo_interface/save_form/save_dialog_common.h"
#include "kestrova/filesystem/folders.h"
#include "kestrova/filesystem/logs.h"
#include "kestrova/filesystem/traced_error.h"
#include "kestrova/progress/progress.h"
#include "kestrova/ui/cad_picker.h"
#include "tabulo/rpc/errors.h"

namespace kestro_app_larkspan {

namespace gui_elements = kestro_plm_core::odoo_interface::gui_elements;

using common::Value;
namespace fs = std::filesystem;
namespace client = kestro_plm_core::client;

namespace {

common::logging::Logger& trayLog() {
    static common::logging::Logger& logger = common::logging::getLogger("kestro_plm_core.OdooInterface.tray_app");
    return logger;
}

void logAt(int level, const std::string& message) { LK_LOG_TO(trayLog(), level, message); }


// The selection modes of the save tree, (key, label), as the save form's table gives them.
const std::vector<std::pair<std::string, std::string>>& selectionModes() {
    static const std::vector<std::pair<std::string, std::string>> modes = [] {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& row : kestro_plm_core::odoo_interface::SaveDialogCommon::selectionModes())
            out.emplace_back(row.key.toStdString(), row.label.toStdString());
        return out;
    }();
    return modes;
}

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The file handler of the root logger that writes `path`, if any.
std::shared_ptr<common::logging::Handler> fileHandlerOf(const std::string& path) {
    for (const auto& handler : common::logging::root().handlers())
        if (handler->baseFilename() == path) return handler;
    return nullptr;
}

}  // namespace

ApplicationClass larkspanClass() {
    return ApplicationClass{"Larkspan", BUILD_VERSION(), [] { return client::makeCore<Larkspan>(); }};
}

std::string userLogFolder(const std::string& applicationName) {
    // The user's own folder, not the shared temporary one (asked for by issue 22: another user
    // could read the log or put a link at its guessable name).
#ifdef _WIN32
    (void)applicationName;
    return kestrova::filesystem::getTempDir();
#else
    return single_instance::privateFolder(applicationName);
#endif
}

QString singleInstanceKey(const std::string& applicationName) {
    // One socket per user (asked for by issue 22): under the bare name a second user of the
    // machine reached the first one's tray, and got no icon of their own.
    const std::string name = applicationName + "SingleInstance";
#ifdef _WIN32
    const auto user = platform::shell().environment("USERNAME");
    return QString::fromStdString(name + "-" + user.value_or(""));
#else
    return QString::fromStdString((fs::path(single_instance::privateFolder(applicationName)) / name).string());
#endif
}

std::optional<bool> isProcessElevated(std::optional<long> pid) {
    try {
        return platform::shell().tokenElevated(pid);
    } catch (const std::exception& error) {
        const std::string who = (!pid || *pid == 0) ? "self" : std::to_string(*pid);
        logAt(common::logging::WARNING, "Unable to read the elevation of process " + who + ": " +
                                                             kestrova::filesystem::exceptionRepr(error));
        return std::nullopt;
    }
}

bool relaunchWithoutElevation(const std::vector<std::string>& arguments) {
    auto& shell = platform::shell();
    const auto marker = shell.environment(UNELEVATED_RELAUNCH_ENV);
    if ((marker && !marker->empty()) || isProcessElevated() != std::optional<bool>(true)) return false;
    const std::string executable = shell.executablePath();
    const std::string lower = shell_support::lowerText(executable);
    const std::string fileName = shell_support::lowerText(fs::path(executable).filename().string());
    if (lower.size() < 4 || lower.compare(lower.size() - 4, 4, ".exe") != 0 || fileName.rfind("python", 0) == 0) {
        logAt(common::logging::WARNING, "Running elevated from the sources: the CAD may not be reachable.");
        return false;
    }
    const auto shellPid = shell.shellWindowProcess();
    if (!shellPid) return false;
    if (isProcessElevated(*shellPid) != std::optional<bool>(false)) return false;
    if (!arguments.empty()) {
        Value list = Value::array();
        for (const auto& argument : arguments) list.push_back(argument);
        logAt(common::logging::WARNING,
                               "Arguments " + common::pycompat::repr(list) + " are dropped by the relaunch.");
    }
    auto environment = shell.environmentCopy();
    environment[UNELEVATED_RELAUNCH_ENV] = "1";
    const std::string windir = shell.environment("WINDIR").value_or("C:\\Windows");
    const std::string explorer = windir + "\\explorer.exe";
    try {
        shell.startDetached(explorer, {executable}, environment);
    } catch (const std::exception& error) {
        logAt(common::logging::ERROR, "Unable to relaunch " + executable + " without elevation: " +
                                                           kestrova::filesystem::exceptionRepr(error));
        return false;
    }
    logAt(common::logging::INFO,
                           "Running elevated: relaunched " + executable + " as the normal user, this instance exits.");
    return true;
}

QIcon _database_icon() {
    QPixmap pixmap(512, 512);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 18));
    painter.setBrush(Qt::NoBrush);
    const int left = 60, width = 300, discHeight = 80;
    for (int i = 0; i < 3; ++i) {
        const int top = 60 + i * 110;
        painter.drawEllipse(QRect(left, top, width, discHeight));
        if (i < 2) {
            painter.drawLine(left, top + discHeight / 2, left, top + discHeight / 2 + 110);
            painter.drawLine(left + width, top + discHeight / 2, left + width, top + discHeight / 2 + 110);
        }
    }
    painter.drawArc(QRect(left, 60 + 2 * 110 + 40, width, discHeight), 180 * 16, 180 * 16);
    // The padlock over the lower right part.
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRect(290, 330, 170, 140), 14, 14);
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(QRect(320, 250, 110, 150), 0, 180 * 16);
    painter.drawLine(320, 325, 320, 330);
    painter.drawLine(430, 325, 430, 330);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QPoint(375, 390), 14, 14);
    painter.end();
    return QIcon(pixmap);
}

// ---- the tray icon ----------------------------------------------------------------------------

PlmTrayIcon::PlmTrayIcon(const ApplicationClass& application, const std::string& name)
    : _plm_client(application.make()),
      _settings([] { return kestro_plm_core::cad::GLOBAL_CONFIGURATION().settings(); }),
      app_name(name.empty() ? application.applicationName : name),
      clock(&steadySeconds),
      exitProgram([](int code) { QCoreApplication::exit(code); }),
      processEvents([] { QCoreApplication::processEvents(); }),
      openUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      icon_(kestro_plm_core::odoo_interface::selfTrayIcon(this)) {
    picker = [this](const std::vector<std::pair<std::string, std::vector<std::string>>>& table,
                    kestrova::progress::ProgressReporter* progress) {
        return kestrova::ui::getSelectComApplication(table, app_name, VENDOR, project_root(), progress);
    };
    auto& configuration = kestro_plm_core::cad::GLOBAL_CONFIGURATION();
    const fs::path icons = fs::path(kestro_plm_core::fennix_commands::images_directory(configuration)) / "icons";
    fs::path chosen = icons / (configuration.applicationName() + "_tray.png");
    std::error_code ignored;
    if (!fs::exists(chosen, ignored) && !configuration.logo_image().empty()) chosen = icons / configuration.logo_image();
    if (!fs::exists(chosen, ignored)) {
        logAt(common::logging::WARNING,
                               "Icon not found at " + chosen.string() + ", using default system icon.");
        icon_->setIcon(QIcon::fromTheme("edit-undo"));
    } else {
        iconPath = chosen.string();
        icon_->setIcon(QIcon(QString::fromStdString(iconPath)));
    }
    apply_to_application();
    icon_->setToolTip(QString::fromStdString(
        common::pycompat::percentFill("%s\nLeft click: Open the PLM document on CAD application\nRight click: Open %s options",
                              {app_name, app_name})));
    _busy = nullptr;
    _last_busy_paint = 0.0;
    main_widget = nullptr;
    setupMenu();
    icon_->onActivated([this](QSystemTrayIcon::ActivationReason reason) { tray_icon_clicked(reason); });
    _save_in_progress = false;
    // What the engine tells (the mapping's functions not run, its settings not read) shows as the
    // icon's balloon (issue 88 asked for it): it reached only the log, where no user looked.
    kestro_plm_core::setNotices(trayNotices(*this));
}

PlmTrayIcon::~PlmTrayIcon() {
    kestro_plm_core::setNotices(nullptr);
    _closeBusy();
}

void PlmTrayIcon::show() { icon_->show(); }

void PlmTrayIcon::setupMenu() {
    auto& configuration = kestro_plm_core::cad::GLOBAL_CONFIGURATION();
    const fs::path images(kestro_plm_core::fennix_commands::images_directory(configuration));
    menu_ = std::make_unique<QMenu>();
    menu_->setToolTipsVisible(true);
    std::error_code ignored;

    options_menu = menu_->addMenu(QStringLiteral("Options"));
    options_menu->setToolTipsVisible(true);
    if (fs::exists(images / "options.png", ignored))
        options_menu->setIcon(QIcon(QString::fromStdString((images / "options.png").string())));

    action_code_from_file = options_menu->addAction(QStringLiteral("Product code from file name"));
    action_code_from_file->setCheckable(true);
    action_code_from_file->setToolTip(QStringLiteral(
        "When the CAD has no product code, take it from the file name. The description is never touched."));
    action_code_from_file->setChecked(_settings()->value(client::SETTING_CODE_FROM_FILE_NAME, false).toBool());
    connect(action_code_from_file, &QAction::toggled, this, &PlmTrayIcon::saveCodeFromFileName);

    action_edit_bom_exclude = options_menu->addAction(QStringLiteral("Edit Ex.B by hand"));
    action_edit_bom_exclude->setCheckable(true);
    action_edit_bom_exclude->setToolTip(QStringLiteral(
        "Let the save form change Ex.B, whether a part goes into its parent's bill of materials. Off, Ex.B is what "
        "the CAD says."));
    action_edit_bom_exclude->setChecked(_settings()->value(client::SETTING_EDIT_BOM_EXCLUDE, false).toBool());
    connect(action_edit_bom_exclude, &QAction::toggled, this, &PlmTrayIcon::saveEditBomExclude);

    selection_mode_group = gui_elements::addSettingChoiceMenu(options_menu, QStringLiteral("Tree selection"), _settings,
                                                client::SETTING_TREE_SELECTION_MODE, selectionModes(),
                                                "extended");
    drawing_pdf_group = gui_elements::addSettingChoiceMenu(options_menu, QStringLiteral("Drawing PDF"), _settings,
                                             client::SETTING_DRAWING_PDF, client::DRAWING_PDF_MODES,
                                             client::DRAWING_PDF_DEFAULT);
    option_actions = gui_elements::addOptionActions(options_menu, _plm_client->option_actions(), [](const std::exception& error) {
        client::prompts().popError(nullptr, error);
    });

    action_login = menu_->addAction(_database_icon(), QStringLiteral("Login"));
    action_login->setToolTip(QString::fromStdString(
        common::pycompat::percentFill("Log in to %s or change connection server settings.", {app_name})));
    connect(action_login, &QAction::triggered, this, [this] { show_login_dialog(); });

    action_about = menu_->addAction(QStringLiteral("About"));
    if (fs::exists(images / "icons" / "ABOUT_32.bmp", ignored))
        action_about->setIcon(QIcon(QString::fromStdString((images / "icons" / "ABOUT_32.bmp").string())));
    action_about->setToolTip(QString::fromStdString(
        common::pycompat::percentFill("View version and system information about %s.", {app_name})));
    connect(action_about, &QAction::triggered, this, [this] { show_about_dialog(); });

    action_help = menu_->addAction(QStringLiteral("Help"));
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        action_help->setIcon(app->style()->standardIcon(QStyle::SP_DialogHelpButton));
    action_help->setToolTip(QString::fromStdString(
        common::pycompat::percentFill("Open %s online documentation and help.", {app_name})));
    connect(action_help, &QAction::triggered, this, [this] { show_help(); });

    action_exit = menu_->addAction(QStringLiteral("Exit"));
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        action_exit->setIcon(app->style()->standardIcon(QStyle::SP_DialogCloseButton));
    action_exit->setToolTip(QString::fromStdString(common::pycompat::percentFill("Exit the %s application.", {app_name})));
    connect(action_exit, &QAction::triggered, this, [this] { exitProgram(0); });

    icon_->setContextMenu(menu_.get());
}

void PlmTrayIcon::saveCodeFromFileName(bool checked) {
    auto store = _settings();
    store->setValue(client::SETTING_CODE_FROM_FILE_NAME, checked);
    store->sync();
}

void PlmTrayIcon::saveEditBomExclude(bool checked) {
    auto store = _settings();
    store->setValue(client::SETTING_EDIT_BOM_EXCLUDE, checked);
    store->sync();
}

Value PlmTrayIcon::show_login_dialog() { return _plm_client->Login(); }

void PlmTrayIcon::show_about_dialog() { _plm_client->About(); }

void PlmTrayIcon::show_help() {
    if (openUrl(QUrl(QString(HELP_URL)))) return;
    // No browser could be started (none installed, none set as the default): the address is
    // given, so the user can open it elsewhere (asked for by issue 60: Help did nothing at all).
    client::prompts().popMessage(nullptr,
                                 common::pycompat::percentFill("No web browser could be opened for the %s help. It is at %s",
                                                       {app_name, HELP_URL}),
                                 client::MessageKind::Info, "", 0);
}

void PlmTrayIcon::move_main_widget_to_corner() {
    if (!main_widget) return;
    main_widget->setFixedSize(main_widget->sizeHint());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    main_widget->move(std::max(0, area.width() - main_widget->width() - 100),
                      std::max(0, area.height() - main_widget->height() - 70));
}

// ---- the left-click save -----------------------------------------------------------------------

void PlmTrayIcon::tray_icon_clicked(QSystemTrayIcon::ActivationReason reason) {
    logAt(common::logging::INFO, "Tray icon click ...");
    if (_save_in_progress) {
        logAt(common::logging::INFO, "Save operation already in progress ...");
        // No second save: the click brings the running one's windows back to the front (asked
        // for by issue 67: under X11 the modal save form kept the icon from answering at all).
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) bringSaveWindowsToFront();
        return;
    }
    if (reason != QSystemTrayIcon::Trigger) return;
    try {
        _save_in_progress = true;
        _busy = showBusy(QStringLiteral("Starting..."));
        _plm_client->progress = std::make_shared<kestrova::progress::CallbackReporter>(
            [this](const std::string& message, std::optional<long long> current, std::optional<long long> total) {
                _onCadProgress(message, current, total);
            },
            [this] { _closeBusy(); });
        new_save();
    } catch (const std::exception& error) {
        logAt(common::logging::ERROR, error.what());
        // What stopped the save is shown, not only logged: a click that only closed its busy
        // window left the user guessing (a picker that finds no CAD installed, a failing
        // reporter). Asked for by issue 22.
        _closeBusy();
        client::prompts().popError(nullptr, error);
    }
    _save_in_progress = false;
    _closeBusy();
}

bool PlmTrayIcon::bringSaveWindowsToFront() {
    // The save's windows are the modal ones it waits on, the form first and what stands over it
    // last; the busy window stays where it is.
    std::vector<QWidget*> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->isModal() && window != _busy) windows.push_back(window);
    if (windows.empty()) return false;
    QWidget* top = QApplication::activeModalWidget();
    if (top && std::find(windows.begin(), windows.end(), top) != windows.end()) {
        windows.erase(std::find(windows.begin(), windows.end(), top));
        windows.push_back(top);
    }
    for (QWidget* window : windows) {
        if (window->windowState() & Qt::WindowMinimized)
            window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window->raise();
    }
    windows.back()->activateWindow();
    return true;
}

bool PlmTrayIcon::loginForTheSave() {
    // The busy window would cover the login dialog.
    _closeBusy();
    show_login_dialog();
    if (!_plm_client->is_odoo_logged()) {
        // The user cancelled or could not log in: the dialog has said why, nothing more to show.
        logAt(common::logging::ERROR, "Unable to login to the odoo server");
        return false;
    }
    _busy = showBusy(QStringLiteral("Connected."));
    return true;
}

void PlmTrayIcon::new_save() {
    auto reporter = _plm_client->progress;
    reporter->step("Connecting to the Odoo server...");
    try {
        _plm_client->_odoo_interface_connector->loginFromStorage();
    } catch (const std::exception& error) {
        logAt(common::logging::ERROR, error.what());
        if (!loginForTheSave()) return;
    }
    // No stored login (the first click of a new user) or one the server refused: the save goes
    // on through the login dialog rather than stopping at "Not Logged-in", which the activation
    // below raises when no login works (asked for by issue 60: a first click otherwise only
    // showed that error and never the dialog that mends it).
    if (!_plm_client->is_odoo_logged() && !loginForTheSave()) return;
    std::vector<std::pair<std::string, std::vector<std::string>>> table;
    for (const auto& [name, entry] : kestro_plm_core::cad::GLOBAL_CONFIGURATION().supported_integrations())
        table.emplace_back(name, std::vector<std::string>{entry.progId, entry.icon});
    const std::string answer = picker(table, reporter.get());
    reporter->step(common::pycompat::percentFill("Opening the %s integration...", {answer}));
    save_to_integration(answer);
}

namespace {

// A failure of a CAD's activation or its command, told to the user: a password the server
// refused at the activation (its settings read) as every command says it, anything else as it is.
void tellActivationFailure(const std::exception& error) {
    if (const auto words = tabulo::rpc::failedCallWords(error); words && words->loginRefused)
        client::tellFailedCall(nullptr, error);
    else
        client::prompts().popError(nullptr, error);
}

}  // namespace

void PlmTrayIcon::save_to_integration(const std::string& integration_name) {
    logAt(common::logging::DEBUG, "Save with integration [" + integration_name + "]");
    if (integration_name.empty()) {
        logAt(common::logging::WARNING, "Exit from save command");
        return;
    }
    std::optional<std::string> progid;
    const auto& table = kestro_plm_core::cad::GLOBAL_CONFIGURATION().supported_integrations();
    if (auto it = table.find(integration_name); it != table.end() && !it->second.progId.empty()) progid = it->second.progId;
    if (progid && !isCadReachable(*progid)) {
        _closeBusy();
        const std::string message =
            isProcessElevated() == std::optional<bool>(true)
                ? common::pycompat::percentFill("%s is running as administrator, so it cannot reach %s, which runs as the "
                                        "normal user.\nClose %s and start it again from the Start menu, without "
                                        "administrator rights.",
                                        {app_name, integration_name, app_name})
                : common::pycompat::percentFill("%s is not running.\nOpen the document in %s and try again.",
                                        {integration_name, integration_name});
        logAt(common::logging::WARNING, "No running " + integration_name + " reachable through " +
                                                             *progid + "; save not started.");
        client::prompts().popWarning(nullptr, message, 0);
        return;
    }
    try {
        _plm_client->setIntegration(integration_name, nullptr, nullptr, Value{{"fennixSorvane", true}});
        _plm_client->Save();
    } catch (const std::exception& error) {
        logAt(common::logging::ERROR, error.what());
        tellActivationFailure(error);
    }
}

Value PlmTrayIcon::runCadCommand(const std::string& integration, const std::string& command) {
    logAt(common::logging::INFO, "Command " + command + " from " + integration);
    if (_save_in_progress) {
        logAt(common::logging::WARNING, "A save is running; the command " + command + " waits for it.");
        return Value();
    }
    try {
        if (!_plm_client->is_odoo_logged()) {
            try {
                _plm_client->_odoo_interface_connector->loginFromStorage();
            } catch (const std::exception& error) {
                logAt(common::logging::ERROR, error.what());
            }
        }
        // Commands that need no ERP (About, Options) run without a login.
        if (!_plm_client->is_odoo_logged() && command != "About" && command != "Options") {
            const bool logged = loginForTheSave();
            _closeBusy();  // the save's busy window: a command shows its own windows
            if (!logged) return Value();
        }
        _plm_client->setIntegration(integration, nullptr, nullptr, Value{{"fennixSorvane", true}});
        return _plm_client->runCommand(command);
    } catch (const std::exception& error) {
        logAt(common::logging::ERROR, error.what());
        tellActivationFailure(error);
        return Value();
    }
}

void PlmTrayIcon::setIntegration(const std::string& integrationName) {
    if (_detached_toolbar) _detached_toolbar->deleteLater();
    _detached_toolbar = nullptr;
    _plm_client->setIntegration(integrationName, nullptr, nullptr, Value{{"fennixSorvane", true}});
    _detached_toolbar = new kestro_plm_core::odoo_interface::gui_elements::DetachedToolbar(
        nullptr, _plm_client.get(), _plm_client->cadCommands());
    _detached_toolbar->setStyleSheet(
        "QWidget{background-color: #f0f0f0; border: 2px solid #a0a0a0; border-radius: 10px; padding: 5px;}"
        "QToolButton{icon-size: 1000px; padding: 10px;}");
}

QProgressDialog* PlmTrayIcon::showBusy(const QString& message) {
    auto* dialog = new QProgressDialog(message, QString(), 0, 0);
    dialog->setCancelButton(nullptr);
    dialog->setMinimumDuration(0);
    dialog->setModal(false);
    // Where an X11 window manager runs, it neither places nor moves the busy window (it placed it
    // in the screen's corner, under the CAD picker, and Qt then believed it elsewhere): the window
    // takes no input, and stands where it is put, beside the tray icon. Other platforms ignore it.
    dialog->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                           Qt::X11BypassWindowManagerHint);
    if (auto* bar = dialog->findChild<QProgressBar*>()) bar->setTextVisible(false);
    // Placed before it shows as well, so that it never shows elsewhere first.
    moveNearTrayIcon(dialog);
    dialog->show();
    moveNearTrayIcon(dialog);
    ++eventTurns;
    processEvents();
    return dialog;
}

void PlmTrayIcon::moveNearTrayIcon(QWidget* widget) {
    widget->adjustSize();
    const int w = widget->width();
    const int h = widget->height();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect tray = icon_->geometry();
    int x = 0;
    int y = 0;
    if (tray.isValid() && !tray.isEmpty()) {
        x = tray.center().x() - w / 2;
        y = tray.top() - h - 8;
        if (y < screen.top()) y = tray.bottom() + 8;
    } else {
        x = screen.right() - w - 20;
        y = screen.bottom() - h - 20;
    }
    x = std::max(screen.left(), std::min(x, screen.right() - w));
    y = std::max(screen.top(), std::min(y, screen.bottom() - h));
    widget->move(x, y);
}

void PlmTrayIcon::_onCadProgress(const std::string& message, std::optional<long long> current,
                                 std::optional<long long> total) {
    if (!_busy) return;
    _busy->setLabelText(QString::fromStdString(message));
    // A longer step widens the window from its left edge: it is placed again by the icon, so
    // that it never runs off the screen's edge.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    if (!screen.contains(_busy->geometry()) || _busy->width() < _busy->sizeHint().width()) {
        moveNearTrayIcon(_busy);
        // A size fitted to the window system's share of the screen would cut a long step: the
        // window takes the step's width, up to the screen's, and stays inside it.
        const int wanted = std::min(_busy->sizeHint().width(), screen.width());
        if (_busy->width() < wanted) {
            _busy->resize(wanted, _busy->height());
            _busy->move(std::max(screen.left(), std::min(_busy->x(), screen.right() - wanted + 1)), _busy->y());
        }
    }
    if (total && *total != 0) {
        _busy->setMaximum(static_cast<int>(*total));
        _busy->setValue(current ? static_cast<int>(*current) : 0);
    }
    const double now = clock();
    if (now - _last_busy_paint < 0.1) return;
    _last_busy_paint = now;
    ++eventTurns;
    processEvents();
}

void PlmTrayIcon::_closeBusy() {
    if (!_busy) return;
    QProgressDialog* busy = _busy;
    _busy = nullptr;
    busy->close();
    delete busy;
}

// ---- the run -------------------------------------------------------------------------------------

void _onActivationRequested(QLocalServer& server, PlmTrayIcon& tray) {
    QLocalSocket* connection = server.nextPendingConnection();
    if (!connection) return;
    // Only this user's starts may ask for a save (asked for by issue 22).
    if (!single_instance::peerIsUser(static_cast<long long>(connection->socketDescriptor()))) {
        logAt(common::logging::WARNING, "A request from another user was refused.");
        connection->close();
        connection->deleteLater();
        return;
    }
    connection->waitForReadyRead(200);
    const QByteArray bytes = connection->readAll();
    connection->close();
    connection->deleteLater();
    if (bytes.startsWith("open")) tray.tray_icon_clicked(QSystemTrayIcon::Trigger);
}

int run(const ApplicationClass& application, std::optional<std::vector<std::string>> argv,
        const std::function<void(PlmTrayIcon& tray)>& started) {
    const std::string name = application.applicationName;
    const std::string folder = userLogFolder(name);
    const std::string logName = shell_support::lowerText(name) + ".log";
    const std::string logPath = (fs::path(folder) / logName).string();
    // Appended to until this start knows it is the one that serves: a later start must not
    // empty the log of the running instance.
    kestrova::filesystem::setupLogFile(logName, folder, "", common::logging::DEBUG, "", false);
    std::vector<std::string> arguments;
    if (argv) {
        arguments = *argv;
    } else {
        const QStringList args = QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
        for (int i = 1; i < args.size(); ++i) arguments.push_back(args[i].toStdString());
    }
    logAt(common::logging::INFO, "Start " + name);
    if (relaunchWithoutElevation(arguments)) return 0;

    const auto ownApp = shell_support::ensureQApplication();
    QApplication::setQuitOnLastWindowClosed(false);
    const QString key = singleInstanceKey(name);
    {
        QLocalSocket socket;
        socket.connectToServer(key);
        if (socket.waitForConnected(200)) {
            const bool wantsSave = std::find(arguments.begin(), arguments.end(), "--open") != arguments.end();
            logAt(common::logging::INFO,
                                   std::string("Another instance is already running; ") +
                                       (wantsSave ? "forwarding the save request" : "nothing to forward") + " and exiting.");
            if (wantsSave) {
                socket.write("open");
                socket.flush();
                socket.waitForBytesWritten(200);
            }
            socket.close();
            return 0;
        }
        socket.close();
    }
    // This start serves: its log starts over.
    if (auto handler = fileHandlerOf(logPath)) common::logging::root().removeHandler(handler);
    kestrova::filesystem::setupLogFile(logName, folder, "", common::logging::DEBUG, "", true);
    logAt(common::logging::INFO, "Start " + name);
    client::setPrompts(client::widgetPrompts());

    PlmTrayIcon tray(application);
    tray.show();
    QLocalServer::removeServer(key);
    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    server.listen(key);
    QObject::connect(&server, &QLocalServer::newConnection, &tray, [&server, &tray] { _onActivationRequested(server, tray); });
    if (started) started(tray);
    if (std::find(arguments.begin(), arguments.end(), "--open") != arguments.end())
        QTimer::singleShot(0, &tray, [&tray] { tray.tray_icon_clicked(QSystemTrayIcon::Trigger); });
    return QApplication::exec();
}

}  // namespace kestro_app_larkspan
