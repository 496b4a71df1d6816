#include "xvfb_support.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <qguiapplication_platform.h>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QThread>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include "larkspan_where.h"
#include "kestro_app_larkspan/application/application.h"
#include "kestro_app_larkspan/application/connector.h"
#include "kestro_app_larkspan/application/tray_app.h"
#include "kestro_app_larkspan/validation/validation_mode.h"
#include "kestro_plm_core/client/prompts.h"
#include "sim/cad/running.h"
#include "tabulo/rpc_test_server.h"
#include "tabulo/utils_odoo_conn/login_file.h"

namespace xvfb {

namespace fs = std::filesystem;
using common::Value;
using kestro_plm_core::testing::ScopedEnv;

namespace {

// What a command prints on its standard output, and whether it ended well.
std::pair<bool, std::string> run(const std::string& command) {
    std::string out;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return {false, out};
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    return {pclose(pipe) == 0, out};
}

bool onPath(const std::string& program) { return run("command -v " + program).first; }

}  // namespace

bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

QImage screenPicture() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

bool drawn(const QImage& picture, const QRect& within) {
    const QRect area = within.intersected(picture.rect());
    if (area.isEmpty()) return false;
    const QRgb first = picture.pixel(area.topLeft());
    for (int y = area.top(); y <= area.bottom(); y += 3)
        for (int x = area.left(); x <= area.right(); x += 3)
            if (picture.pixel(x, y) != first) return true;
    return false;
}

std::string pictureFolder(const fs::path& fallback) {
    const char* folder = std::getenv("LARKSPAN_SCREENSHOTS_DIR");
    return folder && *folder ? folder : fallback.string();
}

bool saveScreen(const std::string& folder, const std::string& name) {
    QDir().mkpath(QString::fromStdString(folder));
    return screenPicture().save(QString::fromStdString(folder + "/" + name + ".png"));
}

QRect placeOnScreen(const QWidget* window) {
    if (!window || !window->windowHandle()) return {};
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return {};
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
    if (!geometry) return {};
    const xcb_window_t root = geometry->root;
    const QSize size(geometry->width, geometry->height);
    std::free(geometry);
    // The window's corner in the root window's coordinates, through whatever frames hold it.
    xcb_translate_coordinates_reply_t* place =
        xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, id, root, 0, 0), nullptr);
    if (!place) return {};
    const QPoint corner(place->dst_x, place->dst_y);
    std::free(place);
    return QRect(corner, size);
}

bool clickAt(const QPoint& point, int button) {
    return run("xdotool mousemove " + std::to_string(point.x()) + " " + std::to_string(point.y()) + " click " +
               std::to_string(button))
        .first;
}

bool pressKeys(const std::string& keys) { return run("xdotool key " + keys).first; }

bool doubleClickAt(const QPoint& point) {
    return run("xdotool mousemove " + std::to_string(point.x()) + " " + std::to_string(point.y()) +
               " click --repeat 2 --delay 80 1")
        .first;
}

bool typeText(const std::string& text) {
    // The text is one argument of the shell's, between single quotes.
    std::string quoted;
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return run("xdotool type --delay 20 '" + quoted + "'").first;
}

bool dragWindow(const QWidget* window, const QPoint& corner) {
    if (!window || !window->windowHandle()) return false;
    // The window manager is asked to move it, as it does at the end of a drag by the title bar.
    return run("xdotool windowmove " + std::to_string(window->winId()) + " " + std::to_string(corner.x()) + " " +
               std::to_string(corner.y()))
        .first;
}

// ---- the desktop --------------------------------------------------------------------------

pid_t Desktop::start(const std::vector<std::string>& command) {
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
        // Their words stay out of the test's output.
        if (FILE* quiet = std::fopen("/dev/null", "w")) {
            dup2(fileno(quiet), STDOUT_FILENO);
            dup2(fileno(quiet), STDERR_FILENO);
        }
        std::vector<char*> arguments;
        for (const auto& argument : command) arguments.push_back(const_cast<char*>(argument.c_str()));
        arguments.push_back(nullptr);
        execvp(arguments[0], arguments.data());
        _exit(127);
    }
    return child;
}

Desktop::Desktop() {
    for (const char* program : {"openbox", "trayer", "xdotool"})
        if (!onPath(program)) missing_ += std::string(missing_.empty() ? "" : ", ") + program + " is not installed";
    if (!missing_.empty()) {
        missing_ += " (scripts/setup installs it)";
        return;
    }
    windowManager_ = start({"openbox", "--sm-disable"});
    // The window manager is up once it answers for the desktops it keeps.
    if (!waitUntil([] { return run("xdotool get_num_desktops").first; }, std::chrono::seconds(20))) {
        missing_ = "openbox did not start";
        return;
    }
    tray_ = start({"trayer", "--edge", "bottom", "--align", "right", "--SetDockType", "true", "--SetPartialStrut",
                   "true", "--expand", "true", "--widthtype", "request", "--height", "28", "--transparent", "false",
                   "--tint", "0x303030"});
    if (!waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, std::chrono::seconds(20))) {
        missing_ = "trayer did not start";
        return;
    }
    // The tray's strut takes the bottom of the screen from the windows: the free area shrinks.
    waitUntil([] { return QGuiApplication::primaryScreen()->availableGeometry().height() < 768; },
            std::chrono::seconds(5));
}

Desktop::~Desktop() {
    for (const pid_t pid : {tray_, windowManager_}) {
        if (pid <= 0) continue;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

// ---- the world of a left click ----------------------------------------------------------------

TrayWorld::TrayWorld(const std::vector<std::string>& running, bool storedLogin, int components,
                     bool companyMapping) {
    for (const char* sub : {"home", "data", "config", "tmp", "cad"}) fs::create_directories(home_.path() / sub);
    env_.push_back(std::make_unique<ScopedEnv>("HOME", (home_.path() / "home").string()));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", (home_.path() / "data").string()));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (home_.path() / "config").string()));
    // Qt reads the user's settings folder once per process: each case of a run of several keeps
    // its settings in its own folder, not in the first one's, which is gone by then.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString((home_.path() / "config").string()));
    env_.push_back(std::make_unique<ScopedEnv>("TMPDIR", (home_.path() / "tmp").string()));
    server_ = std::make_unique<tabulo::rpc::testing::RpcTestServer>(std::string(LARKSPAN_SOURCE_DIR) +
                                                                      "/sim/odoo/seeds/plm_server.json");
    server_->setVersion(19);
    std::map<std::string, fs::path> folders;
    for (const auto& cad : running) {
        const fs::path folder = home_.path() / "cad" / cad;
        fs::create_directories(folder);
        const std::string command = "/usr/bin/python3 " + std::string(LARKSPAN_SOURCE_DIR) +
                                    "/scripts/validation/assembly.py " + std::to_string(components) + " 3 " + cad + " > " +
                                    (folder / "assembly.json").string();
        if (std::system(command.c_str()) != 0) throw std::runtime_error("no assembly for " + cad);
        folders.emplace(cad, folder);
    }
    cads_ = std::make_unique<sim::cad::RunningCads>(folders);
    kestro_app_larkspan::load_application_packages();
    if (companyMapping)
        for (const auto& cad : running) setCompanyMapping(cad);
    // The login an earlier session stored, as the left click finds it; a new user has none.
    const std::string loginFile = tabulo::utils_odoo_conn::getLoginFile("Larkspan");
    std::error_code ignored;
    fs::remove(loginFile, ignored);
    if (storedLogin)
        tabulo::utils_odoo_conn::writeToFile("plm", "admin", "admin", "127.0.0.1", server_->port(), "http", "jsonrpc");
    kestro_plm_core::client::setPrompts(kestro_plm_core::client::widgetPrompts());
}

TrayWorld::~TrayWorld() {
    kestro_plm_core::client::setPrompts(nullptr);
    cads_.reset();
    server_.reset();
    env_.clear();
}

int TrayWorld::port() const { return server_->port(); }

void TrayWorld::stopCads() { cads_.reset(); }

// The company's mapping of the CAD's properties to product fields, saved on the server as the
// shipped validation job saves it before its run (scripts/run): what a company sets up once,
// and what the user's save form then shows.
void TrayWorld::setCompanyMapping(const std::string& cad) {
    const std::string job = std::string(LARKSPAN_SOURCE_DIR) + "/scripts/validation/" +
                            (cad == "inventor" ? std::string("job.json") : "job_" + cad + ".json");
    std::ifstream in(job);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Its folders and port are filled in for each run; only its mapping is read here.
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"@PORT@", std::to_string(server_->port())},
                                      {"@WORK@", home_.str()}})
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
            text.replace(at, mark.size(), value);
    // A job that links nothing leaves the company with no mapping set up (SolidWorks' parts carry
    // what its default mapping reads).
    const Value pairs = Value::parse(text).value("mapping", Value());
    if (pairs.is_null()) return;
    if (pairs.empty()) throw std::runtime_error("an empty mapping in " + job);
    auto client = kestro_app_larkspan::larkspanClass().make();
    auto* connector = dynamic_cast<kestro_app_larkspan::LarkspanInterfaceConnector*>(client->_odoo_interface_connector.get());
    if (!connector || !connector->loginWithUser("admin", "admin", "plm", "127.0.0.1", server_->port(), "http", "jsonrpc"))
        throw std::runtime_error("cannot log in to save the mapping");
    client->setIntegration(cad, nullptr, nullptr, Value{{"fennixSorvane", true}});
    Value result;
    kestro_app_larkspan::validation_mode::map_properties(*client, cad, pairs, result);
    if (result["mapping"]["saved"] != Value(true)) throw std::runtime_error("mapping not saved: " + result.dump());
}

std::set<std::string> TrayWorld::assemblyRows(const std::string& cad) const {
    std::ifstream in(home_.path() / "cad" / cad / "assembly.json");
    const Value fixture = Value::parse(in);
    std::set<std::string> rows;
    for (const auto& document : fixture["documents"]) {
        const fs::path path = document["path"].get<std::string>();
        std::string extension = path.extension().string();
        for (auto& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (extension == ".idw" || extension == ".dft" || extension == ".slddrw") continue;
        rows.insert(path.filename().string());
    }
    return rows;
}

}  // namespace xvfb
