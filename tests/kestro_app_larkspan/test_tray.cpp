// The tray: its menu and the stored toggles, the left-click save road with its busy window,
// the busy window's throttle and place, the relaunch without elevation, and one instance per
// user with a log the second start never empties.
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QProgressDialog>
#include <QScreen>
#include <QSettings>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app_support.h"
#include "kestro_app_larkspan/application/platform_shell.h"
#include "kestro_app_larkspan/application/single_instance.h"
#include "kestro_app_larkspan/application/tray_module.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/notices.h"
#include "kestrova/filesystem/folders.h"
#include "kestrova/filesystem/logs.h"
#include "kestrova/filesystem/platform_processes.h"
#include "tessarix/com/simulated.h"

using namespace app_testing;
using kestro_app_larkspan::PlmTrayIcon;
namespace fs = std::filesystem;
namespace odoo_interface = kestro_plm_core::odoo_interface;

namespace {

// Stands in for the real tray icon: the setters only store what they are given, and the tests read
// it back from the public fields. Nothing is drawn, so a value seen here proves what the tray
// asked for, not what a desktop would show.
class FakeTrayIcon : public odoo_interface::TrayIcon {
public:
    void setToolTip(const QString& text) override { tooltip = text; }
    void setIcon(const QIcon& value) override { icon = value; }
    void setContextMenu(QMenu* value) override { menu = value; }
    void show() override { visible = true; }
    void hide() override { visible = false; }
    bool isVisible() const override { return visible; }
    void showMessage(const QString& title, const QString& message, QSystemTrayIcon::MessageIcon kind, int) override {
        // The display time, the unnamed last argument, is dropped; the balloons keep the order in
        // which they were told, so tests can index them.
        balloons.push_back({title, message, kind});
    }
    QRect geometry() const override { return rect; }
    // Keeps the callback instead of wiring a signal. A test calls handler with an activation
    // reason to play a click on the icon, which also covers the tray's own registration of the
    // callback.
    void onActivated(std::function<void(QSystemTrayIcon::ActivationReason)> value) override { handler = value; }
    QString tooltip;
    QIcon icon;
    QMenu* menu = nullptr;
    bool visible = false;
    struct Balloon {
        QString title;
        QString message;
        QSystemTrayIcon::MessageIcon kind;
    };
    std::vector<Balloon> balloons;
    // Static, so a test can place the icon without holding a pointer to it. The value outlives
    // each icon and each test, which is why SetUp puts it back to a null rectangle, the state in
    // which no icon place is known.
    static inline QRect rect;
    std::function<void(QSystemTrayIcon::ActivationReason)> handler;
};

// Larkspan whose road steps are recorded and scripted.
class RoadLarkspan : public TestLarkspan {
public:
    void setIntegration(const std::string& name, const kestro_plm_core::cad::CadApplicationObject&, QWidget*,
                        const Value& context, std::shared_ptr<kestro_plm_core::client::FormConnector>, bool) override {
        // Recorded before the scripted failure, so a failed activation leaves its entry too. The
        // context is written as JSON text, giving entries such as setIntegration inventor
        // {"fennixSorvane":true}, which the tests compare word for word.
        calls.push_back("setIntegration " + name + " " + context.dump());
        if (failActivation) throw std::runtime_error("Cannot start CAD application inventor");
    }
    // Besides being recorded, the scripted save reports one step and then done through the
    // inherited progress, so the reporter is used on the road as well.
    Value Save() override {
        calls.push_back("Save");
        progress->step("Loading File Structure...");
        progress->done();
        return nullptr;
    }
    // Returns 0 and not null, so a test can tell a search that ran from a command that was
    // dropped, for which runCadCommand gives null.
    Value Search() override {
        calls.push_back("Search");
        return 0;
    }
    Value About() override {
        calls.push_back("About");
        return nullptr;
    }
    // Returns null whether the user logged in or cancelled. What tells the two apart is whether
    // loginInDialog connected the fake. An unset callback acts as a cancel; it has to be tested
    // first, as calling an empty std::function throws.
    Value Login() override {
        calls.push_back("Login");
        // The user logs in through the dialog, or cancels it.
        if (loginInDialog) loginInDialog();
        return nullptr;
    }
    std::vector<std::string> calls;
    bool failActivation = false;
    std::function<void()> loginInDialog;
};

// A shell stand-in whose answers the test sets.
class ScriptedShell : public kestro_app_larkspan::platform::Shell {
public:
    // Without a pid the question is about the running process itself, with one it is about the
    // shell's process. The unreadable flags are looked at before the answers, so they win over
    // whatever elevation is set.
    bool tokenElevated(std::optional<long> pid) override {
        if (!pid) {
            if (selfUnreadable) throw kestro_app_larkspan::platform::PlatformError("OpenProcessToken failed with error 5");
            return selfElevated;
        }
        if (*pid == 4242 && shellUnreadable) throw kestro_app_larkspan::platform::PlatformError("OpenProcess failed with error 87");
        return shellElevated;
    }
    // The pid 4242 is made up here and has to match the one tested in tokenElevated and the one in
    // the expected warning text of the relaunch test.
    std::optional<long> shellWindowProcess() override { return hasShell ? std::optional<long>(4242) : std::nullopt; }
    std::string executablePath() override { return executable; }
    // A variable that is not set gives nullopt, which differs from one set to an empty text.
    std::optional<std::string> environment(const std::string& name) override {
        auto it = env.find(name);
        return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    std::map<std::string, std::string> environmentCopy() override { return env; }
    void startDetached(const std::string& program, const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& environment) override {
        // Throws before anything is recorded, so started holds only the starts that went through.
        if (startFails) throw kestro_app_larkspan::platform::PlatformError("access denied");
        started.push_back({program, arguments, environment});
    }
    // The defaults describe the case in which a relaunch does happen: this process elevated, a
    // shell present, readable and not elevated. Each refusal is then tested by changing one thing.
    bool selfElevated = true, selfUnreadable = false, shellElevated = false, shellUnreadable = false, hasShell = true,
         startFails = false;
    std::string executable = "C:\\Program Files\\Larkspan\\larkspan.exe";
    // Neither WINDIR nor the relaunch marker is set, so the default shell also covers the fallback
    // folder for explorer.exe.
    std::map<std::string, std::string> env{{"PATH", "C:\\Windows"}};
    struct Start {
        std::string program;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
    };
    std::vector<Start> started;
};

// Builds trays whose icon, client and event turns are under the test's control. SetUp installs the
// icon factory, makeTray then builds the tray, and TearDown takes both away again in the opposite
// order.
class TrayTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        odoo_interface::setTrayIconFactory([this](QObject*) {
            auto icon = std::make_unique<FakeTrayIcon>();
            // A plain pointer without ownership, taken before the icon is moved out to the caller.
            // It must not be used once the tray that owns the icon is gone, for example after
            // tray.reset().
            lastIcon = icon.get();
            return std::unique_ptr<odoo_interface::TrayIcon>(std::move(icon));
        });
        FakeTrayIcon::rect = QRect();
    }
    void TearDown() override {
        // The tray goes first, while the factory, the shell and the base fixture it may still use
        // are in place. The factory is cleared next because its lambda holds this fixture's
        // address, which must not outlive the test.
        tray.reset();
        odoo_interface::setTrayIconFactory({});
        kestro_app_larkspan::platform::setShell(nullptr);
        AppTest::TearDown();
    }
    // Builds the tray under test over a RoadLarkspan. A test that needs another icon factory or
    // prepared settings has to arrange them before this call, since the tray takes them up as it
    // is built.
    PlmTrayIcon& makeTray() {
        auto cls = testClass();
        // The closure captures this copy of the shared pointer, so it keeps the fake alive by
        // itself and does not depend on the fixture.
        auto shared = fake;
        cls.make = [shared] {
            // Set right before the core is built, so that the new client takes up the fixture's
            // fake; a connect() made on fake in a test is then what the tray's client sees.
            TestLarkspan::nextFake() = shared;
            return std::unique_ptr<kestro_app_larkspan::Larkspan>(kestro_plm_core::client::makeCore<RoadLarkspan>().release());
        };
        // The new tray is complete before the assignment destroys an earlier one. A test that
        // wants the first tray gone before the second starts calls tray.reset() itself.
        tray = std::make_unique<PlmTrayIcon>(cls);
        // Turning the event loop becomes a no-op, so no Qt event comes in between two steps of a
        // test. The turns are still counted in eventTurns; a test that needs real events calls
        // QCoreApplication::processEvents().
        tray->processEvents = [] {};
        return *tray;
    }
    // The cast is to a reference, so a client of another type ends the test with std::bad_cast
    // instead of giving a null pointer.
    RoadLarkspan& road() { return dynamic_cast<RoadLarkspan&>(tray->client()); }
    std::unique_ptr<QSettings> settings() { return kestro_plm_core::cad::GLOBAL_CONFIGURATION().settings(); }
    // Separators have no text to compare, so they are listed as "---"; a submenu shows up under
    // the text of its menu action.
    std::vector<QString> texts(QMenu* menu) {
        std::vector<QString> out;
        for (QAction* action : menu->actions()) out.push_back(action->isSeparator() ? "---" : action->text());
        return out;
    }

    std::unique_ptr<PlmTrayIcon> tray;
    FakeTrayIcon* lastIcon = nullptr;
};

// The text returned when nothing is checked makes a group without a choice fail a comparison with
// a readable message.
QString checkedText(QActionGroup* group) {
    for (QAction* action : group->actions())
        if (action->isChecked()) return action->text();
    return "<none>";
}

}  // namespace

TEST_F(TrayTest, MenuEntriesTooltipAndDefaultsOfANewSettingsFile) {
    // An images folder of the site's own that holds no picture comes before the shipped one.
    env.push_back(std::make_unique<ScopedEnv>("XDG_DATA_DIRS", (home->path() / "site").string()));
    // The folder is made after XDG_DATA_DIRS is set, since the data folder is looked up through
    // it, and before the tray is built, so the empty folder is already there when icons are
    // searched.
    std::filesystem::create_directories(
        std::filesystem::path(kestrova::filesystem::getApplicationDataDir("Larkspan", "Kestrova")) / "src" / "images");
    // Capturing starts before makeTray, because the warning about the missing logo is logged while
    // the tray is being built.
    LogCapture log;
    auto& t = makeTray();
    EXPECT_EQ(texts(t.menu()), (std::vector<QString>{"Options", "Login", "About", "Help", "Exit"}));
    EXPECT_EQ(texts(t.options_menu), (std::vector<QString>{"Product code from file name", "Edit Ex.B by hand",
                                                           "Tree selection", "Drawing PDF", "---", "Mapping..."}));
    EXPECT_EQ(lastIcon->menu, t.menu());
    EXPECT_EQ(lastIcon->tooltip, "Larkspan\nLeft click: Open the PLM document on CAD application\nRight click: Open "
                                 "Larkspan options");
    EXPECT_FALSE(t.action_code_from_file->isChecked());
    EXPECT_FALSE(t.action_edit_bom_exclude->isChecked());
    EXPECT_EQ(checkedText(t.selection_mode_group), "Standard - click selects, Ctrl and Shift extend");
    EXPECT_EQ(checkedText(t.drawing_pdf_group), "Replace the previous PDF");
    EXPECT_EQ(t.action_login->toolTip(), "Log in to Larkspan or change connection server settings.");
    // With no sizes at all value(0) gives an invalid QSize, so a missing login icon fails the
    // comparison below instead of reading past the end of the list.
    const QSize login = t.action_login->icon().availableSizes().value(0);
    EXPECT_EQ(login, QSize(512, 512));
    // No icon file at all: the warning names the logo's path, the theme icon stands in.
    EXPECT_EQ(log.matching("Icon not found at ").size(), 1u);
    // The start and the end of the same warning are matched apart, which leaves the folder in
    // between open, as it depends on the machine.
    EXPECT_EQ(log.matching("fennix-logo.PNG, using default system icon.").size(), 1u);
}

// What the engine tells while the tray runs shows as the tray icon's balloon, logged as well,
// from whichever thread tells it; once the tray is gone it goes to the log alone.
TEST_F(TrayTest, NoticesShowAsTheIconsBalloon) {
    // Built only for its effect: from here on the tray listens for notices and lastIcon points to
    // its icon.
    auto& t = makeTray();
    (void)t;
    LogCapture log;
    kestro_plm_core::notices().notify({kestro_plm_core::Notice::Level::Warning, "Mapping functions not run",
                                       "they were last written by 'bob', who may not write the company settings."});
    // No event turn is needed for a notice told on the GUI thread; the balloon is there as soon as
    // notify returns. The ASSERT also guards the index used below.
    ASSERT_EQ(lastIcon->balloons.size(), 1u);
    EXPECT_EQ(lastIcon->balloons[0].title, "Mapping functions not run");
    EXPECT_EQ(lastIcon->balloons[0].message, "they were last written by 'bob', who may not write the company settings.");
    EXPECT_EQ(lastIcon->balloons[0].kind, QSystemTrayIcon::Warning);
    EXPECT_EQ(log.matching("Mapping functions not run: they were last written by 'bob'").size(), 1u);
    // join() makes sure notify has returned before the test goes on. The balloon itself belongs to
    // the GUI thread, so it appears only once the events are processed there, hence the
    // processEvents call before the second count.
    std::thread([] {
        kestro_plm_core::notices().notify({kestro_plm_core::Notice::Level::Error, "Mapping settings not read", "refused"});
    }).join();
    QCoreApplication::processEvents();
    ASSERT_EQ(lastIcon->balloons.size(), 2u);
    EXPECT_EQ(lastIcon->balloons[1].kind, QSystemTrayIcon::Critical);
    // lastIcon dangles from here on, so the last notice is checked through the log alone.
    tray.reset();
    kestro_plm_core::notices().notify({kestro_plm_core::Notice::Level::Information, "After", "the tray"});
    EXPECT_EQ(log.matching("After: the tray").size(), 1u);
}

// Without a stand-in the tray is the Qt tray icon the user sees: its menu, tooltip and
// visibility are the Qt icon's own.
TEST_F(TrayTest, WithoutAStandInTheTrayIsTheQtTrayIcon) {
    // An empty factory has to be set before makeTray. No FakeTrayIcon is made in this test, so
    // lastIcon stays null and must not be used.
    odoo_interface::setTrayIconFactory({});
    auto& t = makeTray();
    // contextMenu, toolTip and isVisible are not virtual in QSystemTrayIcon, so calls through this
    // reference ask the Qt icon itself, whatever PlmTrayIcon declares under the same names.
    const QSystemTrayIcon& qt = t;
    EXPECT_EQ(qt.contextMenu(), t.menu());
    EXPECT_TRUE(qt.toolTip().startsWith("Larkspan\nLeft click: Open the PLM document on CAD application"));
    t.show();
    EXPECT_TRUE(qt.isVisible());
}

TEST_F(TrayTest, TogglesAndChoicesAreWrittenAtOnceAndReadAtTheNextStart) {
    makeApp();  // binds the settings file of Larkspan
    {
        // The block ends the life of this QSettings and sync() writes the value out, so the tray
        // built afterwards finds "row" in the file.
        auto s = settings();
        s->setValue("save/tree_selection_mode", "row");
        s->sync();
    }
    auto& t = makeTray();
    EXPECT_EQ(checkedText(t.selection_mode_group), "Standard - click selects, Ctrl and Shift extend")
        << "a stored text that is no choice shows the default";
    EXPECT_EQ(settings()->value("save/tree_selection_mode").toString(), "row") << "and leaves the file unchanged";
    t.action_edit_bom_exclude->setChecked(true);
    EXPECT_EQ(settings()->value("save/edit_bom_exclude").toString(), "true");
    t.action_edit_bom_exclude->setChecked(false);
    // An absent key would also read as false through toBool(), so contains() is what tells a
    // written false from a removed entry.
    EXPECT_TRUE(settings()->contains("save/edit_bom_exclude")) << "unchecking writes false, it does not remove the key";
    EXPECT_FALSE(settings()->value("save/edit_bom_exclude").toBool());
    t.action_code_from_file->setChecked(true);
    // trigger() does what a click on the entry does and emits triggered; setChecked() would emit
    // only toggled.
    for (QAction* action : t.drawing_pdf_group->actions())
        if (action->text() == "Add a new PDF") action->trigger();
    EXPECT_EQ(settings()->value("save/drawing_pdf").toString(), "add");
    // The first tray is destroyed before the second is built, so what the second one shows can
    // only come from the settings.
    tray.reset();
    auto& again = makeTray();
    EXPECT_TRUE(again.action_code_from_file->isChecked());
    EXPECT_EQ(checkedText(again.drawing_pdf_group), "Add a new PDF");
}

TEST_F(TrayTest, MappingEntryFollowsItsAvailabilityEachTimeTheMenuShows) {
    auto& t = makeTray();
    // Guards the index in the next line: the mapping entry is the one option action here.
    ASSERT_EQ(t.option_actions.size(), 1u);
    QAction* mapping = t.option_actions[0];
    // No CAD is installed where the tests run: disabled, the reason as its tooltip.
    EXPECT_FALSE(mapping->isEnabled());
    EXPECT_EQ(mapping->toolTip(),
              "No CAD Larkspan works with (Inventor, Solidedge, Solidworks) is installed on this computer.");
}

TEST_F(TrayTest, LeftClickRunsTheRoadWithItsBusyWindow) {
    auto& t = makeTray();
    // The stored login works: no login dialog on the way.
    fake->connect(vuvidevur::core::Credentials{"memory", "anna", "", "prod"});
    std::vector<std::string> seenSteps;
    std::vector<bool> busyAtPicker;
    std::vector<std::string> offered;
    // The table is taken as auto, so the test depends only on it being iterable as pairs whose
    // first part is the CAD's name. The steps go out in the table's order, which leaves "Looking
    // for inventor..." as the last one.
    t.picker = [&](const auto& table, kestrova::progress::ProgressReporter* progress) {
        for (const auto& [name, entry] : table) {
            offered.push_back(name);
            progress->step("Looking for " + name + "...");
        }
        // The busy window has to be open already when the picker starts, since looking for the
        // CADs is the first slow part of the road.
        busyAtPicker.push_back(t._busy != nullptr);
        seenSteps.push_back(t._busy ? t._busy->labelText().toStdString() : "");
        return std::string("solidedge");
    };
    // The CAD table's ProgIDs are not registered here: counted as reachable, left to the integration.
    lastIcon->handler(QSystemTrayIcon::Trigger);
    // There is no "Login" entry because the fake was connected before the click. The integration
    // is activated before the save, under the name the picker returned.
    EXPECT_EQ(road().calls, (std::vector<std::string>{"setIntegration solidedge {\"fennixSorvane\":true}", "Save"}));
    EXPECT_EQ(busyAtPicker, std::vector<bool>{true});
    EXPECT_EQ(offered, (std::vector<std::string>{"solidedge", "solidworks", "inventor"})) << "the table's own order";
    // rfind with position 0 tests for a beginning: it gives 0 only if the label starts with that
    // text.
    EXPECT_EQ(seenSteps.front().rfind("Looking for ", 0), 0u);
    EXPECT_EQ(t._busy, nullptr);
    EXPECT_FALSE(t._save_in_progress);
    EXPECT_TRUE(prompts->shown.empty());
}

// A new user's first click: no stored login. The login dialog is offered, and the save goes on
// once the user logged in; a cancelled dialog ends the click without a message of its own.
TEST_F(TrayTest, LeftClickWithoutAStoredLoginAsksForItAndGoesOn) {
    LogCapture log;
    auto& t = makeTray();
    std::vector<bool> busyAtLogin;
    std::string busyAtPicker;
    t.picker = [&](const auto&, kestrova::progress::ProgressReporter*) {
        busyAtPicker = t._busy ? t._busy->labelText().toStdString() : "";
        return std::string("inventor");
    };
    // This cancel only notes whether the busy window was open and leaves the fake unconnected. One
    // entry is added per click, so both clicks together give two.
    road().loginInDialog = [&] { busyAtLogin.push_back(t._busy != nullptr); };  // cancelled
    t.tray_icon_clicked(QSystemTrayIcon::Trigger);
    EXPECT_EQ(road().calls, std::vector<std::string>{"Login"}) << "no CAD is opened without a login";
    EXPECT_TRUE(prompts->shown.empty()) << "the dialog said what there was to say";
    EXPECT_EQ(log.matching("Unable to login to the odoo server").size(), 1u);
    EXPECT_EQ(t._busy, nullptr);
    EXPECT_FALSE(t._save_in_progress);

    // Cleared so that the list compared after the second click holds that click's steps alone.
    road().calls.clear();
    road().loginInDialog = [&] {
        busyAtLogin.push_back(t._busy != nullptr);
        // Connecting inside the dialog callback is what makes this login succeed. Login() returns
        // null here as it did for the cancel, so the tray has to go by the connection, not by the
        // returned value.
        fake->connect(vuvidevur::core::Credentials{"memory", "anna", "", "prod"});
    };
    t.tray_icon_clicked(QSystemTrayIcon::Trigger);
    EXPECT_EQ(road().calls, (std::vector<std::string>{"Login", "setIntegration inventor {\"fennixSorvane\":true}", "Save"}));
    EXPECT_EQ(busyAtLogin, (std::vector<bool>{false, false})) << "the busy window does not cover the login dialog";
    // "Connected." is the step shown when the picker takes over, so the busy window was opened
    // again after the login dialog.
    EXPECT_EQ(busyAtPicker, "Connected.");
    // The message after << is evaluated only if the check fails, and then the list is not empty,
    // so front() is valid.
    EXPECT_TRUE(prompts->shown.empty()) << prompts->shown.front().message;
}

// A command the user clicks in the CAD (its add-in asks the tray): the CAD's integration as the
// left click activates it, the login offered as the left click offers it, then the command by
// its name; About needs no login; nothing while a save runs.
TEST_F(TrayTest, ACommandClickedInTheCadRunsThroughTheTrayAsTheLeftClickDoes) {
    auto& t = makeTray();
    road().loginInDialog = [] {};  // cancelled
    // The fake is not connected yet. The missing "Login" entry in the list below shows that About
    // does not even offer the dialog.
    t.runCadCommand("inventor", "About");
    EXPECT_EQ(road().calls, (std::vector<std::string>{"setIntegration inventor {\"fennixSorvane\":true}", "About"}));

    road().calls.clear();
    // Null means that the command did not run; a search that ran gives 0, as the next call shows.
    EXPECT_TRUE(t.runCadCommand("solidworks", "Search").is_null());
    EXPECT_EQ(road().calls, std::vector<std::string>{"Login"}) << "no command without a login";

    road().calls.clear();
    road().loginInDialog = [&] { fake->connect(vuvidevur::core::Credentials{"memory", "anna", "", "prod"}); };
    EXPECT_EQ(t.runCadCommand("solidworks", "Search"), Value(0));
    EXPECT_EQ(road().calls,
              (std::vector<std::string>{"Login", "setIntegration solidworks {\"fennixSorvane\":true}", "Search"}));
    EXPECT_EQ(t._busy, nullptr) << "the save's busy window does not stay over the command's windows";


    road().calls.clear();
    // Set by hand to play a running save. Even About, which needs no login, is dropped then, and
    // neither a login nor an activation takes place.
    t._save_in_progress = true;
    t.runCadCommand("inventor", "About");
    EXPECT_TRUE(road().calls.empty());
    t._save_in_progress = false;
    EXPECT_TRUE(prompts->shown.empty()) << prompts->shown.front().message;
}

// Help opens the documentation in the browser; where none can be started the address is given.
TEST_F(TrayTest, HelpWithoutABrowserSaysWhereTheHelpIs) {
    auto& t = makeTray();
    std::vector<QString> opened;
    // Replaces the real call, so no browser starts. The returned value tells the tray whether one
    // could be started, and false is what brings up the message.
    t.openUrl = [&](const QUrl& url) {
        opened.push_back(url.toString());
        return true;
    };
    t.action_help->trigger();
    EXPECT_EQ(opened, std::vector<QString>{kestro_app_larkspan::HELP_URL});
    EXPECT_TRUE(prompts->shown.empty());
    t.openUrl = [](const QUrl&) { return false; };
    t.action_help->trigger();
    ASSERT_EQ(prompts->shown.size(), 1u);
    // Only the address is required in the message; its wording is left open.
    EXPECT_NE(prompts->shown[0].message.find(kestro_app_larkspan::HELP_URL), std::string::npos)
        << prompts->shown[0].message;
}

// A click while the save waits on its form brings the form back, minimised or behind, with a
// question over it on top; a right click does not. (The click on a real tray: tests/xvfb.)
TEST_F(TrayTest, AClickDuringASaveBringsItsWindowsToTheFront) {
    LogCapture log;
    auto& t = makeTray();
    fake->connect(vuvidevur::core::Credentials{"memory", "anna", "", "prod"});
    QDialog form;
    // A child of the form, like a question asked over it. Both live outside the picker, so they
    // outlast the click that runs it.
    QDialog question(&form);
    bool minimisedAfterContext = false, formBack = false, questionOnTop = false;
    int picks = 0;
    // The picker runs inside the first click, so the clicks made in it arrive while that save is
    // in progress. That gives the test a running save without a second thread.
    t.picker = [&](const auto&, kestrova::progress::ProgressReporter*) {
        ++picks;
        form.setWindowModality(Qt::ApplicationModal);
        form.show();
        form.setWindowState(Qt::WindowMinimized);
        t.tray_icon_clicked(QSystemTrayIcon::Context);
        minimisedAfterContext = form.windowState() & Qt::WindowMinimized;
        t.tray_icon_clicked(QSystemTrayIcon::Trigger);
        formBack = !(form.windowState() & Qt::WindowMinimized);
        // The second round has two modal windows. Bringing the form back must leave the question
        // as the active modal window, or the user would face a form that takes no input.
        question.setWindowModality(Qt::ApplicationModal);
        question.show();
        form.setWindowState(Qt::WindowMinimized);
        t.tray_icon_clicked(QSystemTrayIcon::Trigger);
        // Combined with the first result, so both rounds have to bring the form back.
        formBack = formBack && !(form.windowState() & Qt::WindowMinimized);
        questionOnTop = QApplication::activeModalWidget() == &question;
        // Both windows are hidden before the picker returns; otherwise the last check, that no
        // save window is left to bring to the front, would find one.
        question.hide();
        form.hide();
        // An empty name means that no CAD was picked, which ends the save without an activation.
        return std::string("");
    };
    t.tray_icon_clicked(QSystemTrayIcon::Trigger);
    EXPECT_EQ(picks, 1) << "no second save";
    EXPECT_TRUE(minimisedAfterContext) << "a right click brings nothing";
    EXPECT_TRUE(formBack);
    EXPECT_TRUE(questionOnTop);
    // Three clicks arrive inside the picker: one right click and two left ones. The right click is
    // logged as well, although it brings no window back.
    EXPECT_EQ(log.matching("Save operation already in progress ...").size(), 3u);
    EXPECT_FALSE(t.bringSaveWindowsToFront()) << "no save window open";
}

// Covers both sides of the guard: activations that start no save at any time, and clicks dropped
// only because a save is running.
TEST_F(TrayTest, OtherActivationsAndClicksDuringASaveStartNothing) {
    LogCapture log;
    auto& t = makeTray();
    fake->connect(vuvidevur::core::Credentials{"memory", "anna", "", "prod"});
    int picks = 0;
    t.picker = [&](const auto&, kestrova::progress::ProgressReporter*) {
        ++picks;
        // A click and a double click arriving while this save runs are dropped.
        t.tray_icon_clicked(QSystemTrayIcon::Trigger);
        t.tray_icon_clicked(QSystemTrayIcon::DoubleClick);
        return std::string("");
    };
    // With no save running, a double click and a right click do nothing, so picks is still 0. The
    // left click afterwards is what starts the save.
    t.tray_icon_clicked(QSystemTrayIcon::DoubleClick);
    t.tray_icon_clicked(QSystemTrayIcon::Context);
    EXPECT_EQ(picks, 0);
    t.tray_icon_clicked(QSystemTrayIcon::Trigger);
    EXPECT_EQ(picks, 1);
    // Two lines for the two clicks made inside the picker. The double click and the right click
    // before it log nothing of the kind, as no save was running then.
    EXPECT_EQ(log.matching("Save operation already in progress ...").size(), 2u);
    EXPECT_EQ(log.matching("Exit from save command").size(), 1u);
    EXPECT_TRUE(road().calls.empty());
    t.tray_icon_clicked(QSystemTrayIcon::Trigger);
    EXPECT_EQ(picks, 2) << "after the save ended a click starts a new one";
}

TEST_F(TrayTest, FailuresOnTheRoadAreShownToTheUser) {
    auto& t = makeTray();
    fake->connect(vuvidevur::core::Credentials{"memory", "anna", "", "prod"});
    t.picker = [](const auto&, kestrova::progress::ProgressReporter*) { return std::string("inventor"); };
    // Makes setIntegration throw, so the failure comes after the picker has done its part. The
    // text of the exception has to reach the user unchanged.
    road().failActivation = true;
    t.tray_icon_clicked(QSystemTrayIcon::Trigger);
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].type, "ERROR");
    EXPECT_EQ(prompts->shown[0].message, "Cannot start CAD application inventor");
    EXPECT_EQ(t._busy, nullptr);

    // Cleared so that the count after the second click stands for the picker's failure alone. That
    // click can only start if the first failure also ended its save.
    prompts->shown.clear();
    // The return type is spelled out because the body only throws: deduced, it would be void,
    // which does not fit a picker that returns a name.
    t.picker = [](const auto&, kestrova::progress::ProgressReporter*) -> std::string {
        throw std::runtime_error("No CAD of Larkspan is installed on this computer.");
    };
    t.tray_icon_clicked(QSystemTrayIcon::Trigger);
    ASSERT_EQ(prompts->shown.size(), 1u) << "a failure of the picker is shown, not only logged";
    EXPECT_EQ(prompts->shown[0].message, "No CAD of Larkspan is installed on this computer.");
    EXPECT_FALSE(t._save_in_progress);
}

TEST_F(TrayTest, BusyWindowTakesEveryStepButTheLoopAtMostEveryTenthOfASecond) {
    auto& t = makeTray();
    double now = 100.0;
    // Captured by reference, so adding to now moves the tray's time. Times are in seconds, and the
    // test does not depend on how fast it runs.
    t.clock = [&] { return now; };
    t._busy = t.showBusy("Starting...");
    EXPECT_EQ(t._busy->maximum(), 0) << "indeterminate until a total";
    EXPECT_EQ(t._busy->windowFlags() & (Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
              Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    // Showing the window may already turn the event loop, so later turns are counted from this
    // value.
    const int turnsAtShow = t.eventTurns;
    for (int i = 0; i < 50; ++i) {
        // The steps run from 100.001 to 100.050. The first one gets the turn and the last comes
        // 0.049 s later, still inside the tenth of a second, so the count stays at 1 while the
        // label follows all 50 steps.
        now += 0.001;
        t._onCadProgress("step " + std::to_string(i));
    }
    EXPECT_EQ(t._busy->labelText(), "step 49");
    EXPECT_EQ(t.eventTurns - turnsAtShow, 1) << "one turn in 50 ms of steps (the first after 0.1 s of silence)";
    // Now 100.25, about 0.249 s after the last turn, so the next step gets a turn again.
    now += 0.2;
    // The second argument is the position and the third the total. Without a position the bar
    // starts at 0 of 5.
    t._onCadProgress("total", std::nullopt, 5);
    EXPECT_EQ(t.eventTurns - turnsAtShow, 2);
    EXPECT_EQ(t._busy->maximum(), 5);
    EXPECT_EQ(t._busy->value(), 0);
    t._onCadProgress("no total");
    EXPECT_EQ(t._busy->maximum(), 5) << "a later step without a total keeps the bar";
    // A total of 0 is ignored. As a maximum it would turn the progress dialog back into the
    // indeterminate display.
    t._onCadProgress("zero", 3, 0);
    EXPECT_EQ(t._busy->maximum(), 5);
    t._closeBusy();
    // Closing twice must be harmless, since several ends of the road may close the window.
    t._closeBusy();
    t._onCadProgress("after");  // nothing to change, nothing raised
    EXPECT_EQ(t._busy, nullptr);
}

TEST_F(TrayTest, BusyWindowSitsNextToTheIconInsideTheScreen) {
    auto& t = makeTray();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget widget;
    // A fixed size makes the expected positions exact, without any influence of a layout or font.
    widget.setFixedSize(200, 50);
    t.moveNearTrayIcon(&widget);
    // On a screen of 1000 by 800 at the origin, right() is 999 and bottom() 799, as QRect counts
    // the last pixel inside. The 200 by 50 widget with its margin of 20 then sits at (779, 729).
    EXPECT_EQ(widget.pos(), QPoint(screen.right() - 200 - 20, screen.bottom() - 50 - 20)) << "no icon place known";
    FakeTrayIcon::rect = QRect(screen.left() + 300, screen.bottom() - 20, 20, 20);
    t.moveNearTrayIcon(&widget);
    // On the same screen the icon spans x 300 to 319 with its centre at 309 and its top at 779.
    // The widget goes centred above it with a gap of 8, to (209, 721).
    EXPECT_EQ(widget.pos(), QPoint(FakeTrayIcon::rect.center().x() - 100, FakeTrayIcon::rect.top() - 50 - 8));
    // Above this icon the widget would start 58 pixels over the screen's top edge, so it has to go
    // below: the icon's last row is 19, which puts the widget at y 27 when the screen starts at 0.
    FakeTrayIcon::rect = QRect(screen.left() + 300, screen.top(), 20, 20);
    t.moveNearTrayIcon(&widget);
    EXPECT_EQ(widget.y(), FakeTrayIcon::rect.bottom() + 8) << "a tray at the top: below the icon";
    QWidget wide;
    // Too wide to fit at all. The left edge is kept on the screen and the surplus runs out on the
    // right.
    wide.setFixedSize(screen.width() + 100, 40);
    t.moveNearTrayIcon(&wide);
    EXPECT_EQ(wide.x(), screen.left());
}

// A longer step widens the busy window: it is placed again by the icon and stays whole on the
// screen, the icon at the screen's bottom right as a tray has it.
TEST_F(TrayTest, TheBusyWindowStaysOnTheScreenAsItsStepsGrow) {
    auto& t = makeTray();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The icon's centre is close to the right edge, so a window centred over it would run off the
    // screen. The place has to be shifted left, and further with each wider step.
    FakeTrayIcon::rect = QRect(screen.right() - 30, screen.bottom() - 20, 20, 20);
    t._busy = t.showBusy("Starting...");
    ASSERT_TRUE(screen.contains(t._busy->geometry()));
    // A short, a long and a middling text, so the window is checked after growing and again with a
    // shorter step after the long one.
    for (const std::string& step : {std::string("Looking for inventor..."), "Reading " + std::string(60, 'x') + ".iam (12 of 340)",
                                   std::string("Opening the solidworks integration...")}) {
        SCOPED_TRACE(step);
        t._onCadProgress(step);
        // The real event loop, because the tray's own processEvents does nothing here; pending
        // resizes and moves are handled before the geometry is read.
        QCoreApplication::processEvents();
        const QRect at = t._busy->geometry();
        EXPECT_TRUE(screen.contains(at)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
        EXPECT_GE(t._busy->width(), t._busy->sizeHint().width()) << "the step is not cut";
    }
    t._closeBusy();
    FakeTrayIcon::rect = QRect();
}

TEST_F(TrayTest, UnreachableCadIsToldAndNothingIsActivated) {
    // A registered CAD that does not run: the simulated runtime knows its ProgID.
    auto& t = makeTray();
    auto shell = std::make_shared<ScriptedShell>();
    // The elevated case has a message of its own, so it is switched off for the first attempt.
    shell->selfElevated = false;
    kestro_app_larkspan::platform::setShell(shell);
    auto runtime = std::make_shared<tessarix::com::SimulatedRuntime>();
    // The simulated runtime is in force until the end of this test. The class is registered but no
    // object of it runs, which is exactly the difference between installed and reachable.
    tessarix::com::ScopedRuntime scoped(runtime);
    tessarix::com::SimulatedRuntime::ClassInfo inventor;
    inventor.progId = "Inventor.Application";
    inventor.clsid = *tessarix::com::Guid::parse("{B6B5DC40-96E3-11D2-B774-0060B0F159EF}");
    runtime->registerClass(inventor);
    // Called directly, so neither the picker nor the login takes part. The empty list of calls
    // shows that the road stops before the integration is activated.
    t.save_to_integration("inventor");
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].message, "inventor is not running.\nOpen the document in inventor and try again.");
    EXPECT_TRUE(road().calls.empty());
    // The platform holds the same object through the shared pointer, so the change applies at
    // once. The earlier prompt is left in the list, hence back() below.
    shell->selfElevated = true;
    t.save_to_integration("inventor");
    EXPECT_EQ(prompts->shown.back().message,
              "Larkspan is running as administrator, so it cannot reach inventor, which runs as the normal user.\n"
              "Close Larkspan and start it again from the Start menu, without administrator rights.");
}

TEST_F(TrayTest, RelaunchOnlyFromAnElevatedExecutableWithAPlainShell) {
    LogCapture log;
    auto shell = std::make_shared<ScriptedShell>();
    kestro_app_larkspan::platform::setShell(shell);
    EXPECT_TRUE(kestro_app_larkspan::relaunchWithoutElevation({"--open"}));
    ASSERT_EQ(shell->started.size(), 1u);
    EXPECT_EQ(shell->started[0].program, "C:\\Windows\\explorer.exe");
    // Explorer is handed only the executable to open, so it starts it with the shell's rights.
    // There is no place for further arguments on this way, which is why "--open" is logged as
    // dropped.
    EXPECT_EQ(shell->started[0].arguments, std::vector<std::string>{shell->executable});
    // The new process inherits this marker and does not relaunch again; without it a process that
    // is still elevated could start itself over and over.
    EXPECT_EQ(shell->started[0].environment.at("KESTRO_UNELEVATED_RELAUNCH"), "1");
    EXPECT_EQ(log.matching("Arguments ['--open'] are dropped by the relaunch.").size(), 1u);

    struct Case {
        const char* what;
        std::function<void(ScriptedShell&)> change;
        const char* warning;  // nullptr: nothing logged
    };
    // Each case changes one thing in a shell that would otherwise relaunch, so the refusal can be
    // put down to that change. The marker counts with "yes" as well as with "1", and the
    // interpreter is recognised in "Python3.EXE" despite its capitals.
    const std::vector<Case> cases{
        {"marker set", [](ScriptedShell& s) { s.env["KESTRO_UNELEVATED_RELAUNCH"] = "yes"; }, nullptr},
        {"not elevated", [](ScriptedShell& s) { s.selfElevated = false; }, nullptr},
        {"elevation unreadable", [](ScriptedShell& s) { s.selfUnreadable = true; },
         "Unable to read the elevation of process self: PlatformError('OpenProcessToken failed with error 5')"},
        {"from the sources", [](ScriptedShell& s) { s.executable = "/opt/larkspan/Python3.EXE"; },
         "Running elevated from the sources: the CAD may not be reachable."},
        {"not an exe", [](ScriptedShell& s) { s.executable = "C:\\larkspan\\tray_icon_app.py"; },
         "Running elevated from the sources: the CAD may not be reachable."},
        {"no shell window", [](ScriptedShell& s) { s.hasShell = false; }, nullptr},
        {"shell elevated", [](ScriptedShell& s) { s.shellElevated = true; }, nullptr},
        {"shell unreadable", [](ScriptedShell& s) { s.shellUnreadable = true; },
         "Unable to read the elevation of process 4242: PlatformError('OpenProcess failed with error 87')"},
        {"start fails", [](ScriptedShell& s) { s.startFails = true; }, "without elevation: PlatformError('access denied')"},
    };
    for (const auto& c : cases) {
        // A new shell for each case, so that changes do not add up from one to the next.
        auto scripted = std::make_shared<ScriptedShell>();
        c.change(*scripted);
        kestro_app_larkspan::platform::setShell(scripted);
        // Captures from warning level on, so the cases without a warning can demand an empty log
        // even if lower levels are written.
        LogCapture caseLog(common::logging::WARNING);
        EXPECT_FALSE(kestro_app_larkspan::relaunchWithoutElevation({})) << c.what;
        if (c.warning)
            EXPECT_EQ(caseLog.matching(c.warning).size(), 1u) << c.what;
        else
            EXPECT_TRUE(caseLog.lines().empty()) << c.what;
    }
    // With WINDIR set, explorer.exe is taken from that folder instead of C:\Windows.
    auto windir = std::make_shared<ScriptedShell>();
    windir->env["WINDIR"] = "D:\\Win";
    kestro_app_larkspan::platform::setShell(windir);
    EXPECT_TRUE(kestro_app_larkspan::relaunchWithoutElevation({}));
    EXPECT_EQ(windir->started[0].program, "D:\\Win\\explorer.exe");
}

TEST_F(TrayTest, SingleInstanceSocketIsTheUsersOwnAndOpenTriggersASave) {
    const QString key = kestro_app_larkspan::singleInstanceKey("Larkspan");
    // The key is a full path, so its parent is the folder that holds the socket. The folder's mode
    // is what keeps other users away from it.
    const fs::path folder = fs::path(key.toStdString()).parent_path();
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask leaves the permission bits, which have to be exactly 0700: full access for the
    // owner and none for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, geteuid());
    EXPECT_EQ(fs::path(key.toStdString()).filename(), "LarkspanSingleInstance");

    auto& t = makeTray();
    // Needed because a save asks for the login before the picker; without it picks would stay at 0
    // for each message.
    fake->connect(vuvidevur::core::Credentials{"memory", "anna", "", "prod"});
    int picks = 0;
    t.picker = [&](const auto&, kestrova::progress::ProgressReporter*) {
        ++picks;
        return std::string("");
    };
    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(server.listen(key));
    // "open" and "open and more" start a save. "OPEN" differs in case, "pen" lacks the first
    // letter and the empty message brings no data at all, so the count is 2 of 5.
    for (const QByteArray& message : {QByteArray("open"), QByteArray("open and more"), QByteArray("OPEN"),
                                      QByteArray("pen"), QByteArray()}) {
        QLocalSocket client;
        client.connectToServer(key);
        ASSERT_TRUE(client.waitForConnected(1000));
        if (!message.isEmpty()) client.write(message);
        client.flush();
        // No event loop runs here, so the connection is waited for explicitly; the handler then
        // finds it pending on the server. The client stays open until the handler has read from
        // it.
        ASSERT_TRUE(server.waitForNewConnection(1000));
        kestro_app_larkspan::_onActivationRequested(server, t);
        client.close();
    }
    EXPECT_EQ(picks, 2) << "only messages that begin with \"open\" start a save";
}

TEST_F(TrayTest, PeerOfAnotherUserIsRefused) {
    int pair[2];
    // Both ends belong to this process, so the peer's user is the one running the test.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_TRUE(kestro_app_larkspan::single_instance::peerIsUser(pair[0]));
    // The second argument is the user expected at the other end. One more than the own id stands
    // for another user without needing a second account; the widening comes before the addition,
    // so it cannot wrap round.
    EXPECT_FALSE(kestro_app_larkspan::single_instance::peerIsUser(pair[0], static_cast<long long>(geteuid()) + 1));
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST_F(TrayTest, SecondStartAppendsToTheRunningInstancesLogAndEndsWithZero) {
    const std::string folder = kestro_app_larkspan::userLogFolder("Larkspan");
    const fs::path logPath = fs::path(folder) / "larkspan.log";
    {
        // The block closes the file, so the line is on disk before the second start opens the same
        // log.
        std::ofstream running(logPath);
        running << "line of the running instance\n";
    }
    QLocalServer server;
    const QString key = kestro_app_larkspan::singleInstanceKey("Larkspan");
    // Takes away a socket file left over from an earlier run, which would make listen() fail. The
    // server then plays the running instance.
    QLocalServer::removeServer(key);
    ASSERT_TRUE(server.listen(key));
    auto shell = std::make_shared<ScriptedShell>();
    // An unelevated process does not try to relaunch, so run() gets as far as the check for a
    // running instance.
    shell->selfElevated = false;
    kestro_app_larkspan::platform::setShell(shell);
    // Without arguments there is nothing to pass to the running instance, which the expected log
    // line says.
    EXPECT_EQ(kestro_app_larkspan::run(testClass(), std::vector<std::string>{}), 0);
    // The handler of the second start is left on the root logger; take it off.
    for (const auto& handler : common::logging::root().handlers())
        if (handler->baseFilename() == logPath.string()) common::logging::root().removeHandler(handler);
    std::ifstream in(logPath);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The old line has to be at the very start of the file, which rules out a log that was emptied
    // or rewritten by the second start.
    EXPECT_EQ(content.rfind("line of the running instance\n", 0), 0u) << content;
    EXPECT_NE(content.find("Start Larkspan"), std::string::npos);
    EXPECT_NE(content.find("Another instance is already running; nothing to forward and exiting."), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // Only the bits of group and others are tested; the owner's own bits are left open.
    EXPECT_EQ(info.st_mode & 0077, 0u) << "the log folder is the user's alone";
}

// A program folder of a developer tree: the set-up puts what it finds at the front of the
// module search path, the last one put first and "client_utils" at the very front; a folder
// already on the path stays where it is, and one other users can change is left out.
TEST(TrayModule, TheSearchPathTakesTheDeveloperTreesInTheirOrder) {
    TempDir program;
    const fs::path root = program.path();
    // A folder such as alpha counts because it holds a tessarix folder; beta has none and is left
    // out.
    for (const char* folder : {"client_utils", "alpha/tessarix", "beta", "gamma/tessarix", "kestro_cad_b",
                               "kestro_cad_a", "tabulo", "kestro_plm_core", "shared/tessarix"})
        fs::create_directories(root / folder);
    // Makes shared writable for others, so it is left out although it holds a tessarix folder like
    // alpha.
    fs::permissions(root / "shared", fs::perms::others_write, fs::perm_options::add);
    // gamma is on the path already, at its end, so it must neither move to the front nor appear
    // twice.
    const std::vector<std::string> before{"/usr/lib/python3.11", (root / "gamma").string()};
    const auto after = kestro_app_larkspan::extendedSearchPath(before, root, root / "kestro_plm_core");
    auto at = [&](const char* name) { return (root / name).string(); };
    // Read from the back, the two old entries come unchanged, then the program's folder, with each
    // later find put before the earlier ones. So kestro_cad_b stands before kestro_cad_a; beta and
    // shared do not appear.
    EXPECT_EQ(after, (std::vector<std::string>{at("client_utils"), at("kestro_plm_core"), at("kestro_cad_b"),
                                               at("kestro_cad_a"), at("tabulo"), at("alpha"), root.string(),
                                               "/usr/lib/python3.11", at("gamma")}));
    // Without those folders nothing changes but the program's folder.
    TempDir bare;
    // The gamma entry still comes from the first tree, as the old path is passed in again. The
    // bare folder has no kestro_plm_core, so only the folder itself is added.
    EXPECT_EQ(kestro_app_larkspan::extendedSearchPath(before, bare.path(), bare.path() / "kestro_plm_core"),
              (std::vector<std::string>{bare.str(), "/usr/lib/python3.11", at("gamma")}));
}

// The paths are compared as texts built from the folder of the running executable, here the test
// program. None of the folders has to exist for that.
TEST(TrayModule, TheFoldersFollowTheProgramsFolder) {
    const fs::path program = fs::path(kestrova::filesystem::executablePath()).parent_path();
    EXPECT_EQ(kestro_app_larkspan::workspace_directory(), program.string());
    EXPECT_EQ(kestro_app_larkspan::project_dir(), (program / "kestro_plm_core").string());
    EXPECT_EQ(kestro_app_larkspan::project_root(), kestro_app_larkspan::project_dir());
    EXPECT_EQ(kestro_app_larkspan::active_file_path(), (program / "kestro_plm_core" / "OdooInterface").string());
    EXPECT_EQ(kestro_app_larkspan::client_utils_path(), (program / "client_utils").string());
}
