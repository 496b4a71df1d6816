// The tray's left click as a user meets it, under a real X server (Xvfb, a 1366x768 screen): the
// real tray and application, the stored login to the Odoo-protocol test server, and simulated
// CADs running with a generated assembly, found where the CAD picker looks (the simulated
// running-object table). For each CAD the click opens the save form over the assembly's rows;
// with two running, the picker asks first. Pictures of the screen are taken from the X server.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLocalSocket>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressDialog>
#include <QScreen>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "larkspan_where.h"
#include "xvfb_support.h"
#include "kestro_app_larkspan/application/application.h"
#include "kestro_app_larkspan/application/connector.h"
#include "kestro_app_larkspan/application/tray_app.h"
#include "kestro_app_larkspan/save_form/larkspan_save_dialog.h"
#include "kestro_app_larkspan/validation/validation_mode.h"
#include "kestro_plm_core/client/prompts.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/relation_model_object.h"
#include "kestro_plm_core/model_object/structure.h"
#include "kestro_plm_core/support.h"
#include "sim/cad/running.h"
#include "tabulo/rpc_test_server.h"
#include "tabulo/utils_odoo_conn/login_file.h"

namespace {

namespace fs = std::filesystem;
using common::Value;

// An X server of the test program's own, on a display it picks itself, with one 1366x768 screen
// (a common laptop's); the Qt application is made on it.
class XServer : public ::testing::Environment {
public:
    void SetUp() override {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        fcntl(ready[0], F_SETFD, FD_CLOEXEC);
        const pid_t parent = getpid();
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(1);
            const std::string fd = std::to_string(ready[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1366x768x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        // Xvfb writes its display number once it accepts clients.
        std::string display;
        pollfd waiting{ready[0], POLLIN, 0};
        char c = 0;
        while (display.find('\n') == std::string::npos && poll(&waiting, 1, 30000) > 0 && read(ready[0], &c, 1) == 1)
            display += c;
        close(ready[0]);
        ASSERT_NE(display.find('\n'), std::string::npos) << "Xvfb did not start (is the xvfb package installed?)";
        display.pop_back();
        setenv("DISPLAY", (":" + display).c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        static int argc = 1;
        static char name[] = "xvfb_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
    QApplication* app_ = nullptr;
};

const auto* const xServer = ::testing::AddGlobalTestEnvironment(new XServer);

struct LeftClickCase {
    const char* name;                  // the picture's name part
    std::vector<std::string> running;  // the simulated CADs running
    std::string clicked;               // the picker's button pressed, when it asks
};

void PrintTo(const LeftClickCase& c, std::ostream* out) { *out << c.name; }

// What the user met during one click: the picker's buttons, the save form's rows, the windows
// that stood in the way.
struct Seen {
    std::vector<std::string> pickerButtons;
    std::set<std::string> formRows;
    std::string formCad;
    std::vector<std::string> messages;
    bool formShown = false;
    bool timedOut = false;
};

class LeftClick : public ::testing::TestWithParam<LeftClickCase> {
protected:
    void SetUp() override { world_ = std::make_unique<xvfb::TrayWorld>(GetParam().running, true); }
    void TearDown() override { world_.reset(); }
    std::set<std::string> assemblyRows(const std::string& cad) const { return world_->assemblyRows(cad); }
    const fs::path& home() const { return world_->home(); }

    // Clicks the tray icon as the platform reports a left click, and answers the windows as a
    // user would: presses the picker's button, looks at the save form (taking its picture) and
    // closes it, reads and closes any message. Gives up after two minutes.
    Seen leftClick(kestro_app_larkspan::PlmTrayIcon& tray) {
        Seen seen;
        const std::string pictures = xvfb::pictureFolder(home());
        QDir().mkpath(QString::fromStdString(pictures));
        const auto started = std::chrono::steady_clock::now();
        int formTicks = 0;
        QTimer watch;
        watch.setInterval(100);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (!window->isVisible()) continue;
                if (auto* box = qobject_cast<QMessageBox*>(window)) {
                    seen.messages.push_back(box->text().toStdString());
                    box->done(0);
                    return;
                }
                if (auto* form = dynamic_cast<kestro_app_larkspan::LarkspanSaveDialog*>(window)) {
                    if (!form->windowHandle() || !form->windowHandle()->isExposed()) return;
                    // The whole tree open, as the filter menu's "expand all" opens it; then a few
                    // ticks for the window system to paint it.
                    if (++formTicks == 1) form->expand_view_action();
                    if (formTicks < 8) return;
                    seen.formShown = true;
                    for (auto* relation : form->structure()->productRelations())
                        seen.formRows.insert(fs::path(relation->innerFileNode()->fileName()).filename().string());
                    seen.formCad = tray.client()._cadIntegration->integrationName();
                    const QImage picture = xvfb::screenPicture();
                    EXPECT_TRUE(xvfb::drawn(picture, form->frameGeometry())) << "the form is drawn on the screen";
                    const std::string file = pictures + "/xvfb_left_click_" + GetParam().name + ".png";
                    EXPECT_TRUE(picture.save(QString::fromStdString(file))) << file;
                    // Closed without the question a close asks (whether to drop the changes).
                    form->done(QDialog::Rejected);
                    return;
                }
                const auto buttons = window->findChildren<QToolButton*>();
                if (qobject_cast<QDialog*>(window) && !buttons.isEmpty() && seen.pickerButtons.empty()) {
                    if (!window->windowHandle() || !window->windowHandle()->isExposed()) return;
                    for (auto* button : buttons) seen.pickerButtons.push_back(button->objectName().toStdString());
                    const QImage picture = xvfb::screenPicture();
                    EXPECT_TRUE(xvfb::drawn(picture, window->frameGeometry())) << "the picker is drawn on the screen";
                    const std::string file = pictures + "/xvfb_cad_picker_" + GetParam().name + ".png";
                    EXPECT_TRUE(picture.save(QString::fromStdString(file))) << file;
                    for (auto* button : buttons)
                        if (button->objectName().toStdString() == GetParam().clicked) button->click();
                    return;
                }
                // Any other window but the busy one stands in the way: its text is kept, and it
                // is closed.
                auto* other = qobject_cast<QDialog*>(window);
                if (other && !qobject_cast<QProgressDialog*>(window) && buttons.isEmpty()) {
                    std::string text;
                    for (auto* label : window->findChildren<QLabel*>()) text += label->text().toStdString() + " ";
                    seen.messages.push_back(text);
                    other->reject();
                    return;
                }
            }
            if (std::chrono::steady_clock::now() - started > std::chrono::minutes(2)) {
                seen.timedOut = true;
                for (QWidget* window : QApplication::topLevelWidgets())
                    if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible()) dialog->reject();
            }
        });
        watch.start();
        // The tray is the icon: its click is the Qt icon's own activation.
        Q_EMIT tray.activated(QSystemTrayIcon::Trigger);
        watch.stop();
        return seen;
    }

    std::unique_ptr<xvfb::TrayWorld> world_;
};

TEST_P(LeftClick, OpensTheSaveFormOverTheRunningCadsAssembly) {
    const auto& param = GetParam();
    kestro_app_larkspan::PlmTrayIcon tray(kestro_app_larkspan::larkspanClass());
    tray.show();
    const Seen seen = leftClick(tray);
    EXPECT_FALSE(seen.timedOut);
    EXPECT_TRUE(seen.messages.empty()) << seen.messages.front();
    const std::string cad = param.clicked.empty() ? param.running.front() : param.clicked;
    if (param.running.size() > 1) {
        EXPECT_EQ(std::set<std::string>(seen.pickerButtons.begin(), seen.pickerButtons.end()),
                  std::set<std::string>(param.running.begin(), param.running.end()))
            << "the picker offers the running CADs only";
    } else {
        EXPECT_TRUE(seen.pickerButtons.empty()) << "one CAD running: no question";
    }
    ASSERT_TRUE(seen.formShown);
    EXPECT_EQ(seen.formCad, cad);
    EXPECT_EQ(seen.formRows, assemblyRows(cad));
}

// The program itself, as a user starts it: a tray with a simulated Inventor named by the
// environment, then "larkspan --open" from a second start, which hands the click to the running
// tray. The save form opens on the screen, over the assembly (its picture is taken), with no
// error in the tray's log.
class OpenFromASecondStart : public LeftClick {
protected:
    std::string output_;
};

TEST_P(OpenFromASecondStart, ReachesTheRunningTrayAndOpensTheSaveForm) {
    const auto& param = GetParam();
    const std::string executable = LARKSPAN_EXECUTABLE;
    ASSERT_FALSE(executable.empty());
    world_->stopCads();  // the program runs its own
    std::string variable;
    for (const auto& program : sim::cad::simulatedPrograms())
        if (param.running.front() == program.integration) variable = program.variable;
    const std::string folder = (home() / "cad" / param.running.front()).string();
    const QImage empty = xvfb::screenPicture();
    output_ = (home() / "larkspan.out").string();
    const auto start = [&](std::vector<const char*> arguments) {
        const pid_t child = fork();
        if (child == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            setenv(variable.c_str(), folder.c_str(), 1);
            // What the program prints stays in the test's folder.
            const int output = open(output_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (output >= 0) {
                dup2(output, STDOUT_FILENO);
                dup2(output, STDERR_FILENO);
            }
            arguments.insert(arguments.begin(), executable.c_str());
            arguments.push_back(nullptr);
            execv(executable.c_str(), const_cast<char* const*>(arguments.data()));
            _exit(127);
        }
        return child;
    };
    const pid_t tray = start({});
    ASSERT_GT(tray, 0);
    // The tray serves once its single-instance socket answers.
    const QString key = kestro_app_larkspan::singleInstanceKey("Larkspan");
    bool serving = false;
    for (int i = 0; i < 600 && !serving && waitpid(tray, nullptr, WNOHANG) == 0; ++i) {
        QLocalSocket probe;
        probe.connectToServer(key);
        serving = probe.waitForConnected(100);
        if (!serving) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(serving) << "the tray did not start";
    const pid_t second = start({"--open"});
    int status = -1;
    ASSERT_EQ(waitpid(second, &status, 0), second);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second start hands over and ends";
    // The form is up and drawn once a window-sized part of the screen changed and stays as it is.
    QImage picture, previous;
    int changed = 0;
    const int window = 400 * 200;
    for (int i = 0; i < 1200 && (changed < window || picture != previous); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        previous = picture;
        picture = xvfb::screenPicture();
        changed = 0;
        for (int y = 0; y < picture.height(); y += 2)
            for (int x = 0; x < picture.width(); x += 2) changed += picture.pixel(x, y) != empty.pixel(x, y) ? 4 : 0;
    }
    EXPECT_GE(changed, window) << "a window appeared";
    const std::string file = xvfb::pictureFolder(home()) + "/xvfb_open_" + param.name + ".png";
    EXPECT_TRUE(picture.save(QString::fromStdString(file))) << file;
    kill(tray, SIGTERM);
    waitpid(tray, nullptr, 0);
    std::ifstream in(fs::path(kestro_app_larkspan::userLogFolder("Larkspan")) / "larkspan.log");
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("Auto-detected active running CAD application: " + param.running.front()), std::string::npos)
        << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    // The tray logs what stopped a click as an error of its own before showing it.
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        EXPECT_FALSE(line.find(":ERROR") != std::string::npos && line.find("[logAt") != std::string::npos) << line;
}

const LeftClickCase ONE_RUNNING[] = {{"inventor", {"inventor"}, ""},
                                     {"solidedge", {"solidedge"}, ""},
                                     {"solidworks", {"solidworks"}, ""}};

std::string caseName(const ::testing::TestParamInfo<LeftClickCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(EachSimulatedCad, LeftClick,
                         ::testing::Values(ONE_RUNNING[0], ONE_RUNNING[1], ONE_RUNNING[2],
                                           LeftClickCase{"two_running", {"inventor", "solidworks"}, "solidworks"}),
                         caseName);
INSTANTIATE_TEST_SUITE_P(EachSimulatedCad, OpenFromASecondStart, ::testing::ValuesIn(ONE_RUNNING), caseName);

}  // namespace
