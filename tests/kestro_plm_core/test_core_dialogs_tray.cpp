// The save-progress tray icon, its progress window, the balloon messages and the save job's
// tray with its Exit.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

#include "core_dialogs_support.h"
#include "kestro_plm_core/cad/save_worker.h"
#include "kestro_plm_core/odoo_interface/persistent_tray.h"
#include "support.h"
#include "vuvidevur/core/contract.h"
#include "vuvidevur/core/types.h"

namespace {

namespace oi = kestro_plm_core::odoo_interface;
using common::Value;
using core_dialogs_test::RecordingTrays;

class CoreDialogsTray : public ::testing::Test {
protected:
    static void SetUpTestSuite() { core_dialogs_test::coreDialogsApp(); }
    RecordingTrays trays;
};

TEST_F(CoreDialogsTray, TheIconShowsAtOnceWithItsTooltipAndTheExitEntry) {
    oi::PersistentTry tray(nullptr, "Saving part.ipt", "/no/such/cloud-upload.png");
    ASSERT_EQ(trays.icons.size(), 1u);
    const auto& icon = *trays.icons[0];
    EXPECT_TRUE(icon.visible);
    EXPECT_EQ(icon.toolTip, "Saving part.ipt");
    EXPECT_FALSE(icon.hasImage) << "a missing image is no error";
    ASSERT_EQ(icon.menu, tray.menu);
    ASSERT_EQ(tray.menu->actions().size(), 1);
    QAction* exit = tray.menu->actions()[0];
    EXPECT_EQ(exit->text(), "E&xit");
    EXPECT_EQ(exit->shortcut(), QKeySequence("Ctrl+Q"));
    EXPECT_EQ(exit->statusTip(), "Exit the saving procedure");

    EXPECT_EQ(tray.progress_dialog(), nullptr);
    EXPECT_FALSE(icon.activated) << "without a window clicks are not even listened to";
    EXPECT_THROW(tray.setMaximumProgress1(3), std::logic_error);
    EXPECT_THROW(tray.closeDialog(), std::logic_error);

    exit->trigger();
    EXPECT_TRUE(tray.stopSave);
    EXPECT_TRUE(icon.visible) << "Exit leaves the icon";
}

TEST(CoreDialogsTrayIcon, WithoutAFactoryTheIconIsTheQtTrayIconItself) {
    core_dialogs_test::coreDialogsApp();
    oi::PersistentTry tray(nullptr, "Saving part.ipt");
    QSystemTrayIcon& qt = tray;
    EXPECT_EQ(qt.toolTip(), "Saving part.ipt");
    EXPECT_EQ(qt.contextMenu(), tray.menu);
    EXPECT_TRUE(qt.isVisible());
    tray.hide();
    EXPECT_FALSE(qt.isVisible());
}

TEST_F(CoreDialogsTray, TheProgressWindowHasOneBarUnlessTwoAreAsked) {
    for (int bars : {1, 2, 3}) {
        oi::PersistentTry tray(nullptr, "", "", bars);
        auto* dialog = tray.progress_dialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->window->isVisible());
        EXPECT_EQ(dialog->window->windowFlags() & Qt::WindowTitleHint, Qt::WindowFlags());
        const int expectedItems = bars == 2 ? 4 : 2;
        ASSERT_EQ(dialog->main_lay->count(), expectedItems) << bars;
        EXPECT_EQ(dialog->main_lay->itemAt(0)->widget(), dialog->progressBar1) << "the bar stands above its label";
        EXPECT_EQ(dialog->main_lay->itemAt(1)->widget(), dialog->label1);
        if (bars == 2) {
            EXPECT_EQ(dialog->main_lay->itemAt(2)->widget(), dialog->progressBar2);
            EXPECT_EQ(dialog->main_lay->itemAt(3)->widget(), dialog->label2);
            tray.setMaximumProgress2(9);
            EXPECT_EQ(dialog->progressBar2->maximum(), 9);
        } else {
            EXPECT_THROW(tray.setMaximumProgress2(9), std::logic_error);
            EXPECT_THROW(tray.updateProgress2(1), std::logic_error);
        }
    }
}

TEST_F(CoreDialogsTray, ClicksFlipTheWindowUntilItIsClosed) {
    oi::PersistentTry tray(nullptr, "", "", 1);
    auto& icon = *trays.icons[0];
    ASSERT_TRUE(icon.activated);
    QDialog* window = tray.progress_dialog()->window;
    struct Case {
        QSystemTrayIcon::ActivationReason reason;
        bool visibleAfter;
    };
    for (const Case& c : {Case{QSystemTrayIcon::Trigger, true}, Case{QSystemTrayIcon::MiddleClick, true},
                          Case{QSystemTrayIcon::Context, true}, Case{QSystemTrayIcon::DoubleClick, false},
                          Case{QSystemTrayIcon::Trigger, true}}) {
        icon.activated(c.reason);
        EXPECT_EQ(window->isVisible(), c.visibleAfter) << c.reason;
    }
    tray.closeDialog();
    EXPECT_EQ(tray.progress_dialog(), nullptr);
    EXPECT_NO_THROW(icon.activated(QSystemTrayIcon::Trigger)) << "a click after closing does nothing";
    EXPECT_THROW(tray.updateProgress1(1), std::logic_error);
}

TEST_F(CoreDialogsTray, UpdatesMoveTheBarAndTheLabelOnlyWhenAsked) {
    oi::PersistentTry tray(nullptr, "", "", 1);
    auto* dialog = tray.progress_dialog();
    tray.setMaximumProgress1(10);
    tray.updateProgress1(2, true, "first");
    tray.updateProgress1(5);
    EXPECT_EQ(dialog->progressBar1->value(), 5);
    EXPECT_EQ(dialog->label1->text(), "first");
    tray.updateProgress1(5, true, "");
    EXPECT_EQ(dialog->label1->text(), "");
}

TEST_F(CoreDialogsTray, BalloonsComeFromTheIconWithTheirKindAndTime) {
    oi::PersistentTry tray;
    tray.showInfo("Larkspan: Save", "done");
    tray.showWarning("w", "careful", 500);
    tray.showError("e", "failed", 2000);
    const auto& messages = trays.icons[0]->messages;
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].kind, QSystemTrayIcon::Information);
    EXPECT_EQ(messages[0].msecs, 10000);
    EXPECT_EQ(messages[1].kind, QSystemTrayIcon::Warning);
    EXPECT_EQ(messages[2].kind, QSystemTrayIcon::Critical);
    EXPECT_EQ(messages[2].msecs, 2000);
}

TEST_F(CoreDialogsTray, TheDownloadIconsExitHidesItAndRaisesNoStop) {
    oi::PersistentTryDownload download(nullptr, "Downloading");
    ASSERT_NE(download.progress_dialog(), nullptr);
    EXPECT_EQ(download.progress_dialog()->progressBar2, nullptr);
    download.menu->actions()[0]->trigger();
    EXPECT_FALSE(trays.icons[0]->visible);
    EXPECT_FALSE(download.stopSave);
}

TEST_F(CoreDialogsTray, TheProgressWindowSitsInTheCornerOfTheScreenThatHoldsTheTray) {
    EXPECT_EQ(oi::progressWindowPositionIn(QRect(0, 0, 1920, 1040)), QPoint(1520, 920));
    EXPECT_EQ(oi::progressWindowPositionIn(QRect(1920, 0, 1920, 1040)), QPoint(3440, 920))
        << "a screen right of the primary one";
    EXPECT_EQ(oi::progressWindowPositionIn(QRect(0, 40, 1920, 1040)), QPoint(1520, 960)) << "a task bar at the top";
    const QRect primary = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(oi::progressWindowPosition(QRect()), oi::progressWindowPositionIn(primary));
    oi::PersistentTry tray(nullptr, "", "", 1);
    EXPECT_EQ(tray.progress_dialog()->window->pos(), oi::progressWindowPositionIn(primary));
}

TEST_F(CoreDialogsTray, ABalloonFunctionReturnsAtOnceAndItsIconGoesAfterItsTime) {
    QObject parent;
    oi::showWindowsWarningMessage(&parent, "Print", "Nothing selected", 0);
    ASSERT_EQ(trays.icons.size(), 1u);
    auto icon = trays.icons[0];
    ASSERT_EQ(icon->messages.size(), 1u);
    EXPECT_EQ(icon->messages[0].kind, QSystemTrayIcon::Warning);
    EXPECT_EQ(icon->messages[0].title, "Print");
    EXPECT_TRUE(icon->visible);
    EXPECT_EQ(icon->qtObject->parent(), &parent) << "the icon belongs to the parent while it shows";
    EXPECT_FALSE(icon->destroyed);
    core_dialogs_test::spinEventLoop(1300);
    EXPECT_TRUE(icon->destroyed) << "the icon does not stay for the life of the process";

    oi::showWindowsInformationMessage(nullptr, "t", "m", 0);
    oi::showWindowsErrorMessage(nullptr, "t", "m", 0);
    EXPECT_EQ(trays.icons[1]->messages[0].kind, QSystemTrayIcon::Information);
    EXPECT_EQ(trays.icons[2]->messages[0].kind, QSystemTrayIcon::Critical);
    core_dialogs_test::spinEventLoop(1300);
    EXPECT_TRUE(trays.icons[1]->destroyed);
    EXPECT_TRUE(trays.icons[2]->destroyed);
}

// A backend whose save takes three steps and records each.
class SteppedBackend : public vuvidevur::core::ErpBackend {
public:
    SteppedBackend() : ErpBackend("stepped", {"session", "save"}) {}
    void connect(const vuvidevur::core::Credentials&) override {}
    bool is_connected() override { return true; }
    vuvidevur::core::ServerInfo server_info() override { return {}; }
    vuvidevur::core::SaveResult save(const Value&, vuvidevur::core::Progress* progress) override {
        if (progress) progress->start(3);
        for (int step = 1; step <= 3; ++step) {
            if (step == 2 && beforeSecondStep) beforeSecondStep();
            steps.push_back(step);
            if (progress) progress->advance("step " + std::to_string(step));
        }
        return {};
    }
    std::vector<int> steps;
    std::function<void()> beforeSecondStep;
};

class SaveJobTray : public CoreDialogsTray {
protected:
    void SetUp() override { oi::installPersistentSaveTray(); }
    void TearDown() override { kestro_plm_core::cad::setSaveTrayFactory({}); }
};

TEST_F(SaveJobTray, ASuccessfulSaveClosesTheWindowTellsAndHidesTheIcon) {
    auto backend = std::make_shared<SteppedBackend>();
    kestro_plm_core::cad::SaveStructure job(backend, {{"unique_id", "root.iam"}});
    ASSERT_EQ(trays.icons.size(), 1u);
    auto icon = trays.icons[0];
    EXPECT_EQ(icon->toolTip, "Saving root.iam");
    auto* tray = static_cast<oi::PersistentSaveTray*>(job.tryIcon.get());
    ASSERT_NE(tray->icon()->progress_dialog(), nullptr);
    job.runNoThread();
    EXPECT_EQ(backend->steps, std::vector<int>({1, 2, 3}));
    ASSERT_EQ(icon->messages.size(), 1u);
    EXPECT_EQ(icon->messages[0].kind, QSystemTrayIcon::Information);
    EXPECT_EQ(icon->messages[0].msecs, 2000);
    EXPECT_FALSE(icon->visible);
    core_dialogs_test::spinEventLoop(20);
    EXPECT_TRUE(icon->destroyed) << "the job dropped its icon";
}

TEST_F(SaveJobTray, ExitStopsTheSaveBeforeItsNextStep) {
    auto backend = std::make_shared<SteppedBackend>();
    kestro_plm_core::cad::SaveStructure job(backend, {{"unique_id", "root.iam"}});
    auto* tray = static_cast<oi::PersistentSaveTray*>(job.tryIcon.get());
    backend->beforeSecondStep = [&] { tray->icon()->menu->actions()[0]->trigger(); };
    try {
        job.runNoThread();
        FAIL() << "a stopped save must fail";
    } catch (const kestro_plm_core::cad::SaveStopped& stopped) {
        EXPECT_STREQ(stopped.what(), "The save was stopped by the user");
    }
    EXPECT_EQ(backend->steps, std::vector<int>({1, 2})) << "the step under way ends, no further one starts";
    EXPECT_TRUE(trays.icons[0]->visible) << "a failed save leaves the icon to the job";
}

TEST_F(SaveJobTray, AFailedSaveIsLoggedWithItsKindAndItsTime) {
    auto backend = std::make_shared<SteppedBackend>();
    backend->beforeSecondStep = [] { throw std::runtime_error("The ERP refused"); };
    kestro_plm_core::cad::SaveStructure job(backend, {{"unique_id", "root.iam"}});
    kestro_plm_core::testing::LogCapture log;
    EXPECT_THROW(job.runNoThread(), std::runtime_error);
    EXPECT_EQ(log.matching("ERROR:'root.iam' 'Error on the save'").size(), 1u);
    // The report names the error's kind beside its text.
    EXPECT_EQ(log.matching("runtime_error: The ERP refused").size(), 1u);
    EXPECT_EQ(log.matching("'root.iam' 'Total time of the save ").size(), 1u);

    // Something thrown that is no ordinary error is not kept, and the time is still told.
    auto stopping = std::make_shared<SteppedBackend>();
    stopping->beforeSecondStep = [] { throw 42; };
    kestro_plm_core::cad::SaveStructure stopped(stopping, {{"unique_id", "root.iam"}});
    EXPECT_THROW(stopped.runNoThread(), int);
    EXPECT_FALSE(stopped.exc);
    EXPECT_EQ(log.matching("'root.iam' 'Total time of the save ").size(), 2u);
}

TEST_F(SaveJobTray, ASaveOnItsWorkerThreadReachesTheIconThroughTheGuiThread) {
    auto backend = std::make_shared<SteppedBackend>();
    backend->beforeSecondStep = [] { throw std::runtime_error("The ERP refused"); };
    kestro_plm_core::cad::SaveStructure job(backend, {{"unique_id", "root.iam"}});
    job.start();
    job.join();
    ASSERT_TRUE(job.exc);
    auto icon = trays.icons[0];
    EXPECT_TRUE(icon->messages.empty()) << "nothing reaches the icon from the worker directly";
    core_dialogs_test::spinEventLoop(20);
    ASSERT_EQ(icon->messages.size(), 1u);
    EXPECT_EQ(icon->messages[0].kind, QSystemTrayIcon::Critical);
    EXPECT_TRUE(icon->messages[0].message.contains("The ERP refused"));
    auto* tray = static_cast<oi::PersistentSaveTray*>(job.tryIcon.get());
    EXPECT_EQ(tray->icon()->progress_dialog(), nullptr) << "the window was closed";
}

}  // namespace
