// What a user meets first, on a real X server with a window manager and a system tray (openbox
// and trayer, as a user's desktop has them): from an empty profile, the tray icon clicked for
// real leads through the login dialog to the save form, whose Upload (pressed with its key)
// says what it wrote; a second click finds the products as the ERP has them. And the save form's
// filter strip after an Upload stopped for missing codes. What is checked is where windows stand
// on the screen as the X server has them, not as Qt believes; a picture is taken of each state.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <chrono>
#include <functional>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/pycompat.h"
#include "kestro_app_larkspan/application/application.h"
#include "kestro_app_larkspan/application/tray_app.h"
#include "kestro_app_larkspan/save_form/larkspan_save_dialog.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/relation_model_object.h"
#include "kestro_plm_core/model_object/structure.h"
#include "kestro_plm_core/odoo_interface/save_form/node_proxy_model.h"
#include "kestro_plm_core/odoo_interface/save_form/str_model_data.h"
#include "tabulo/login/login.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "tray_case.h"
#include "xvfb_support.h"

namespace {

using namespace std::chrono_literals;
using kestro_app_larkspan::LarkspanSaveDialog;
using tabulo::login::LoginDialComplete;
using xvfb::childOnScreen;
using xvfb::closeMessages;
using xvfb::drive;
using xvfb::gap;
using xvfb::lookedUp;
using xvfb::shownWindow;
using xvfb::statusOf;
using xvfb::waitUntil;

// A new user's desktop: the tray case of xvfb/tray_case.h.
class FirstUse : public xvfb::TrayCase {};

TEST_F(FirstUse, TheFirstClickLogsInOpensTheFormAndTheUploadSaysWhatItWrote) {
    world_ = std::make_unique<xvfb::TrayWorld>(std::vector<std::string>{"inventor"}, false);
    const QRect icon = startTray();
    ASSERT_FALSE(icon.isEmpty()) << "the icon never sat in the tray";
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();

    struct Seen {
        QString scheme, type;
        bool noted = true;
        QStringList types;
        QRect field, list;
        int databases = -1;
        QRect loginBefore, loginAfterError;
        QString typedAfterNext;
        QString failure;
        QRect busy;
        QRect form, formFrame;
        QString opened, outcome;
        int rowsInView = 0, rows = 0;
        std::vector<std::string> messages;
    } seen;
    // 9. The busy window the click shows, where the screen shows it: by the tray icon.
    {
        QProgressDialog* busy = tray_->showBusy("Opening the inventor integration...");
        waitUntil([&] { return busy->windowHandle() && busy->windowHandle()->isExposed(); }, 10s);
        // Where it settles once the window manager has had its say.
        waitUntil(
            [&] {
                seen.busy = xvfb::placeOnScreen(busy);
                return !seen.busy.isEmpty() && gap(seen.busy, icon) <= 40;
            },
            3s);
        xvfb::saveScreen(pictures(), "xvfb_busy_window");
        tray_->_busy = busy;
        tray_->_closeBusy();
    }
    int stage = 0, ticks = 0;
    LoginDialComplete* login = nullptr;
    const auto step = [&]() -> bool {
        if (closeMessages(seen.messages)) return false;
        switch (stage) {
            case 0:  // the login dialog on its server page
                if (!(login = shownWindow<LoginDialComplete>()) || login->stackedWidget->currentIndex() != 0) break;
                seen.scheme = login->lineEdit_scheme->text();
                seen.type = login->comboBox_conn_type->currentText();
                seen.noted = !login->label_server_status->isHidden();
                for (int i = 0; i < login->comboBox_conn_type->count(); ++i)
                    seen.types << login->comboBox_conn_type->itemText(i);
                xvfb::saveScreen(pictures(), "xvfb_first_login_server_page");
                login->lineEdit_server->setText("127.0.0.1");
                login->lineEdit_port->setText(QString::number(world_->port()));
                login->comboBox_conn_type->setCurrentText("jsonrpc");
                login->comboBox_conn_type->showPopup();
                stage = 1;
                break;
            case 1: {  // its drop-down list, where the screen shows it
                QWidget* list = login->comboBox_conn_type->view()->window();
                if (!list->isVisible() || !list->windowHandle() || !list->windowHandle()->isExposed()) break;
                if (++ticks < 3) break;
                ticks = 0;
                seen.list = xvfb::placeOnScreen(list);
                seen.field = childOnScreen(login->comboBox_conn_type);
                xvfb::saveScreen(pictures(), "xvfb_first_login_drop_down");
                login->comboBox_conn_type->hidePopup();
                // Next and Login pressed as a user does: a real click on Next (the button takes
                // the focus and loses it as it hides), a click into the user page, then Enter.
                xvfb::clickAt(childOnScreen(login->pushButton_next).center());
                stage = 2;
                break;
            }
            case 2:  // the user page: typing goes on at once, into a field of it
                if (login->stackedWidget->currentIndex() != 1) break;
                if (++ticks < 3) break;
                ticks = 0;
                seen.databases = login->comboBox_database->count();
                seen.loginBefore = xvfb::placeOnScreen(login);
                xvfb::pressKeys("a d m");
                stage = 21;
                break;
            case 21:  // then a wrong password
                if (++ticks < 3) break;
                ticks = 0;
                seen.typedAfterNext = login->lineEdit_username->text();
                xvfb::saveScreen(pictures(), "xvfb_first_login_user_page_focused");
                xvfb::clickAt(childOnScreen(login->lineEdit_username).center());
                login->lineEdit_username->setText("admin");
                login->lineEdit_password->setText("not-the-password");
                xvfb::pressKeys("Return");
                stage = 3;
                break;
            case 3:  // the failure told, then the right password
                if (++ticks < 5) break;
                ticks = 0;
                seen.loginAfterError = xvfb::placeOnScreen(login);
                seen.failure = login->label_status->text();
                xvfb::saveScreen(pictures(), "xvfb_first_login_failed");
                login->lineEdit_password->setText("admin");
                Q_EMIT login->lineEdit_password->textEdited(login->lineEdit_password->text());
                xvfb::pressKeys("Return");
                stage = 4;
                break;
            case 4:  // the save form
                if (auto* form = shownWindow<LarkspanSaveDialog>(); form && lookedUp(form)) {
                    if (++ticks < 5) break;
                    ticks = 0;
                    seen.form = xvfb::placeOnScreen(form);
                    seen.formFrame = form->frameGeometry();
                    seen.opened = statusOf(form);
                    // The rows in view, through open nodes, and all the rows there are.
                    {
                        auto* view = form->main_tree_view;
                        std::function<void(const QModelIndex&, bool)> walk = [&](const QModelIndex& parent, bool shown) {
                            for (int r = 0; r < view->model()->rowCount(parent); ++r) {
                                const QModelIndex index = view->model()->index(r, 0, parent);
                                ++seen.rows;
                                seen.rowsInView += shown ? 1 : 0;
                                walk(index, shown && view->isExpanded(index));
                            }
                        };
                        walk(QModelIndex(), true);
                    }
                    xvfb::saveScreen(pictures(), "xvfb_first_save_form");
                    // The Upload, by its key.
                    xvfb::pressKeys("ctrl+u");
                    stage = 5;
                }
                break;
            case 5:
                if (auto* form = shownWindow<LarkspanSaveDialog>(); form && statusOf(form).startsWith("Upload")) {
                    if (++ticks < 3) break;
                    seen.outcome = statusOf(form);
                    xvfb::saveScreen(pictures(), "xvfb_first_upload_outcome");
                    form->done(QDialog::Rejected);
                    stage = 6;
                }
                break;
            case 6:
                return !tray_->_save_in_progress;
        }
        return false;
    };
    const bool finished = drive(afterClick(icon, step), 120s);
    EXPECT_TRUE(finished) << "stopped at stage " << stage;

    // 1. The first login: the scheme shown is the value used, the types can all connect, and the
    //    server's databases are listed.
    EXPECT_EQ(seen.scheme.toStdString(), "http");
    // The defaults agree: the type offered connects with the scheme shown, and nothing is noted.
    EXPECT_EQ(seen.type.toStdString(), "jsonrpc");
    EXPECT_FALSE(seen.noted);
    EXPECT_EQ(seen.types.join(",").toStdString(), "jsonrpc,secure-jsonrpc,xmlrpc,secure-xmlrpc");
    EXPECT_GE(seen.databases, 1) << "Next listed no database";
    // 7. The drop-down list opens at its field; a failed Login leaves the dialog where it was, as wide.
    EXPECT_FALSE(seen.list.isEmpty());
    EXPECT_LE(gap(seen.list, seen.field), 30) << "list at " << seen.list.x() << "," << seen.list.y() << ", field at "
                                              << seen.field.x() << "," << seen.field.y();
    EXPECT_FALSE(seen.loginBefore.isEmpty());
    EXPECT_LE((seen.loginAfterError.topLeft() - seen.loginBefore.topLeft()).manhattanLength(), 2)
        << "moved from " << seen.loginBefore.x() << "," << seen.loginBefore.y() << " to " << seen.loginAfterError.x()
        << "," << seen.loginAfterError.y();
    EXPECT_LE(seen.loginAfterError.width(), seen.loginBefore.width() + 40);
    // Typing right after Next is not lost: the user page had a focused field.
    EXPECT_EQ(seen.typedAfterNext.toStdString(), "adm");
    // 8. Enter pressed Login, after Next was clicked with the mouse.
    EXPECT_EQ(seen.failure.toStdString(), "Bad Username or Password!") << "Enter did not press Login";
    // 9. The busy window by the tray icon, the form whole on the screen, its title bar included.
    EXPECT_FALSE(seen.busy.isEmpty()) << "no busy window seen";
    EXPECT_LE(gap(seen.busy, icon), 40) << "busy window at " << seen.busy.x() << "," << seen.busy.y();
    ASSERT_FALSE(seen.form.isEmpty()) << "the save form never showed";
    EXPECT_GE(seen.formFrame.top(), screen.top()) << "the title bar is above the screen";
    EXPECT_TRUE(screen.contains(seen.formFrame)) << "frame " << seen.formFrame.x() << "," << seen.formFrame.y() << " "
                                                 << seen.formFrame.width() << "x" << seen.formFrame.height();
    // 2, 5. The left click went on to the form, and the Upload said what it wrote.
    EXPECT_TRUE(seen.opened.startsWith("None of the")) << seen.opened.toStdString();
    EXPECT_GT(seen.rows, 1);
    EXPECT_EQ(seen.rowsInView, seen.rows) << "the form opened with rows closed away";
    EXPECT_TRUE(seen.outcome.startsWith("Upload done: ")) << seen.outcome.toStdString();
    EXPECT_TRUE(seen.outcome.contains("products created")) << seen.outcome.toStdString();

    // 4. The second click: the login stored by the dialog, and the rows as the ERP has them.
    QString reopened;
    bool allFound = false;
    const auto again = [&]() -> bool {
        if (closeMessages(seen.messages)) return false;
        auto* form = shownWindow<LarkspanSaveDialog>();
        if (form && lookedUp(form) && reopened.isEmpty()) {
            reopened = statusOf(form);
            allFound = true;
            for (auto* relation : form->structure()->productRelations())
                if (!common::pycompat::truthy(relation->innerFileNode()->odooProductId(relation->configuration())))
                    allFound = false;
            xvfb::saveScreen(pictures(), "xvfb_reopened_save_form");
            form->done(QDialog::Rejected);
        }
        return !reopened.isEmpty() && !tray_->_save_in_progress;
    };
    EXPECT_TRUE(drive(afterClick(icon, again), 60s)) << "the second click did not reach the form";
    EXPECT_TRUE(reopened.startsWith("Odoo has all")) << reopened.toStdString();
    EXPECT_TRUE(allFound) << "a row shows as not in the ERP";
    for (const auto& message : seen.messages) ADD_FAILURE() << "a window stood in the way: " << message;
}

// The tray icon answers while the save form is open: a click on it (a real one, through the X
// server) brings the form back, also from minimised, and starts no second save.
TEST_F(FirstUse, AClickOnTheTrayBringsTheOpenFormBackToTheFront) {
    world_ = std::make_unique<xvfb::TrayWorld>(std::vector<std::string>{"inventor"}, true);
    const QRect icon = startTray();
    ASSERT_FALSE(icon.isEmpty()) << "the icon never sat in the tray";
    int stage = 0, ticks = 0;
    bool minimised = false, restored = false, active = false;
    int formsShown = 0;
    LarkspanSaveDialog* form = nullptr;
    std::vector<std::string> messages;
    const auto step = [&]() -> bool {
        if (closeMessages(messages)) return false;
        switch (stage) {
            case 0:
                if (!(form = shownWindow<LarkspanSaveDialog>()) || !lookedUp(form)) break;
                ++formsShown;
                form->showMinimized();
                stage = 1;
                break;
            case 1:  // minimised, out of sight: then the click on the icon
                if (!(form->windowState() & Qt::WindowMinimized) || form->windowHandle()->isExposed()) break;
                if (++ticks < 5) break;
                ticks = 0;
                minimised = true;
                xvfb::saveScreen(pictures(), "xvfb_tray_form_minimised");
                xvfb::clickAt(icon.center());
                stage = 2;
                break;
            case 2:
                if ((form->windowState() & Qt::WindowMinimized) || !form->windowHandle()->isExposed()) {
                    if (++ticks > 80) stage = 3;  // 8 s: it did not come back
                    break;
                }
                if (++ticks < 5) break;
                restored = true;
                active = QApplication::activeWindow() == form;
                xvfb::saveScreen(pictures(), "xvfb_tray_form_brought_back");
                stage = 3;
                break;
            case 3:
                for (QWidget* window : QApplication::topLevelWidgets())
                    if (window != form && dynamic_cast<LarkspanSaveDialog*>(window) && window->isVisible()) ++formsShown;
                form->done(QDialog::Rejected);
                stage = 4;
                break;
            case 4:
                return !tray_->_save_in_progress;
        }
        return false;
    };
    const bool finished = drive(afterClick(icon, step), 90s);
    EXPECT_TRUE(finished) << "stopped at stage " << stage;
    EXPECT_TRUE(minimised) << "the form was never minimised";
    EXPECT_TRUE(restored) << "the click on the tray icon left the form minimised";
    EXPECT_TRUE(active) << "the form came back without the focus";
    EXPECT_EQ(formsShown, 1) << "the click started a second save";
    for (const auto& message : messages) ADD_FAILURE() << "a window stood in the way: " << message;
}

// The tray's right click answers while the save form is open: its menu opens at the icon, with
// Login, About and Exit, and Exit clicked for real ends the program.
TEST_F(FirstUse, TheTraysMenuOpensWhileTheFormIsOpenAndItsExitEndsTheProgram) {
    world_ = std::make_unique<xvfb::TrayWorld>(std::vector<std::string>{"inventor"}, true);
    const QRect icon = startTray();
    ASSERT_FALSE(icon.isEmpty()) << "the icon never sat in the tray";
    int stage = 0, ticks = 0, exits = 0;
    tray_->exitProgram = [&](int) { ++exits; };
    QStringList entries;
    QRect menuPlace;
    LarkspanSaveDialog* form = nullptr;
    QMenu* menu = nullptr;
    std::vector<std::string> messages;
    const auto step = [&]() -> bool {
        if (closeMessages(messages)) return false;
        switch (stage) {
            case 0:
                if (!(form = shownWindow<LarkspanSaveDialog>()) || !lookedUp(form)) break;
                xvfb::clickAt(icon.center(), 3);
                stage = 1;
                break;
            case 1:  // the menu, where the screen shows it
                menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu || !menu->windowHandle() || !menu->windowHandle()->isExposed() ||
                    (menuPlace = xvfb::placeOnScreen(menu)).isEmpty()) {
                    if (++ticks > 50) stage = 3;  // 5 s: no menu
                    break;
                }
                for (QAction* action : menu->actions())
                    if (!action->isSeparator()) entries << action->text();
                xvfb::saveScreen(pictures(), "xvfb_tray_menu_over_the_form");
                for (QAction* action : menu->actions())
                    if (action->text() == "Exit")
                        xvfb::clickAt(menuPlace.topLeft() + menu->actionGeometry(action).center());
                stage = 2;
                break;
            case 2:  // 5 s at most for the click on Exit to arrive
                if (exits == 0 && ++ticks < 100) break;
                stage = 3;
                break;
            case 3:
                if (form) form->done(QDialog::Rejected);
                stage = 4;
                break;
            case 4:
                return !tray_->_save_in_progress;
        }
        return false;
    };
    EXPECT_TRUE(drive(afterClick(icon, step), 90s)) << "stopped at stage " << stage;
    for (const char* entry : {"Login", "About", "Exit"})
        EXPECT_TRUE(entries.contains(entry)) << "the menu holds " << entries.join(", ").toStdString();
    EXPECT_LE(gap(menuPlace, icon), 40) << "menu at " << menuPlace.x() << "," << menuPlace.y();
    EXPECT_EQ(exits, 1) << "Exit clicked in the menu did not end the program";
    for (const auto& message : messages) ADD_FAILURE() << "a window stood in the way: " << message;
}

// A message's More opens its detail with the whole window on the screen's free area, its title
// bar included: a traceback (no window under it) and a bill of materials' message over a window
// the size of the save form, each also after the window was dragged low on the screen (its top at
// 271, as one was seen, cut at the bottom).
TEST_F(FirstUse, MoreOpensTheDetailWithTheWholeWindowOnTheScreen) {
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    std::string traceback = "<b>ir.ui.view.search</b><pre>Object ir.ui.view doesn't exist\n\nTraceback (most recent "
                            "call last):\n";
    for (int i = 0; i < 60; ++i) traceback += "  File \"/opt/odoo/odoo/http.py\", line " + std::to_string(1900 + i) + "\n";
    traceback += "</pre>";
    std::string bom = "bill of materials of [64] top.iam not updated: it differs from the CAD<br>";
    for (int i = 0; i < 12; ++i) bom += "[PART-00" + std::to_string(i) + "] Part " + std::to_string(i) + ": in the ERP's bill, not in the assembly<br>";
    struct Case {
        const char* name;
        std::string body, type, header;
        bool overForm;
        int draggedTo;  // the window's top before More; 0: where it opened
    };
    QDialog form;
    form.resize(1230, 660);
    form.move(70, 40);
    for (const Case& c : {Case{"traceback", traceback, "ERROR", "Object ir.ui.view doesn't exist", false, 0},
                          Case{"traceback dragged low", traceback, "ERROR", "Object ir.ui.view doesn't exist", false, 271},
                          Case{"bill of materials", bom, "INFO", "File not updated to odoo", true, 0},
                          Case{"bill of materials dragged low", bom, "INFO", "File not updated to odoo", true, 271}}) {
        SCOPED_TRACE(c.name);
        if (c.overForm) form.show();
        QRect opened, settled;
        int stage = 0, ticks = 0;
        tabulo::utils_odoo_conn::AdvancedErrorPopUP* popup = nullptr;
        QTimer::singleShot(0, [&] {
            tabulo::utils_odoo_conn::popMessage(c.overForm ? &form : nullptr, c.body, c.type, c.header);
        });
        const auto step = [&]() -> bool {
            switch (stage) {
                case 0:
                    if (!(popup = shownWindow<tabulo::utils_odoo_conn::AdvancedErrorPopUP>()) || !popup->moreButton) break;
                    if (++ticks < 5) break;
                    ticks = 0;
                    if (c.draggedTo) {
                        xvfb::dragWindow(popup, QPoint(xvfb::placeOnScreen(popup).x(), c.draggedTo));
                        stage = 1;
                        break;
                    }
                    stage = 2;
                    break;
                case 1:  // the window manager has moved it; dragged again when the drag did not take
                    if (std::abs(xvfb::placeOnScreen(popup).top() - c.draggedTo) > 3) {
                        if (++ticks % 20 == 0 && ticks <= 60)
                            xvfb::dragWindow(popup, QPoint(xvfb::placeOnScreen(popup).x(), c.draggedTo));
                        if (ticks > 80) stage = 2;
                        break;
                    }
                    ticks = 0;
                    stage = 2;
                    break;
                case 2:
                    opened = xvfb::placeOnScreen(popup);
                    xvfb::clickAt(childOnScreen(popup->moreButton).center());
                    stage = 3;
                    break;
                case 3: {  // the detail open and the window where it settles
                    const QRect now = xvfb::placeOnScreen(popup);
                    if (!popup->lineEdit->isVisible() || now.height() <= opened.height() + 100 || now != settled) {
                        settled = now;
                        ticks = 0;
                        break;
                    }
                    if (++ticks < 5) break;
                    xvfb::saveScreen(pictures(), std::string("xvfb_more_") + (c.overForm ? "bill_message" : "traceback") +
                                                     (c.draggedTo ? "_dragged_low" : ""));
                    popup->close();
                    return true;
                }
            }
            return false;
        };
        EXPECT_TRUE(drive(step, 30s)) << "stopped at stage " << stage;
        if (c.draggedTo) {
            EXPECT_NEAR(opened.top(), c.draggedTo, 3) << "dragged where it was seen cut";
        }
        EXPECT_GT(settled.height(), opened.height() + 100) << "the detail opened";
        // The window whole on the free area, its title bar above it included.
        EXPECT_GE(settled.top() - xvfb::TITLE_BAR, free.top()) << settled.y();
        EXPECT_LE(settled.bottom(), free.bottom()) << settled.x() << "," << settled.y() << " " << settled.width() << "x"
                                                   << settled.height() << " in " << free.height() << " lines";
        EXPECT_TRUE(free.contains(settled.adjusted(0, -xvfb::TITLE_BAR, 0, 0)));
        form.hide();
    }
}

TEST_F(FirstUse, TheFilterStripSaysWhatTheMissingCodeStopHidesAndLeadsBack) {
    world_ = std::make_unique<xvfb::TrayWorld>(std::vector<std::string>{"inventor"}, true);
    const QRect icon = startTray();
    ASSERT_FALSE(icon.isEmpty()) << "the icon never sat in the tray";
    int stage = 0, ticks = 0;
    QString stopped, stopMessage, afterFill, outcome, shownAll;
    int rowsAtStop = 0, allRows = 0;
    LarkspanSaveDialog* form = nullptr;
    std::vector<std::string> messages;
    const auto rows = [](QAbstractItemModel& model) {
        std::function<int(const QModelIndex&)> count = [&](const QModelIndex& parent) {
            int n = 0;
            for (int r = 0; r < model.rowCount(parent); ++r) n += 1 + count(model.index(r, 0, parent));
            return n;
        };
        return count(QModelIndex());
    };
    // The code cell of the first part's row, emptied or typed as a user does.
    const auto typeCode = [&](const QString& code) {
        auto* model = form->treeModel();
        int column = -1;
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal).toString() == "P.Code") column = c;
        const QModelIndex top = model->index(0, 0);
        QModelIndex row = model->index(0, column, top);
        while (model->rowCount(row.siblingAtColumn(0)) > 0) row = model->index(0, column, row.siblingAtColumn(0));
        model->setData(row, code);
        return row.data().toString();
    };
    const auto step = [&]() -> bool {
        if (auto* popup = shownWindow<tabulo::utils_odoo_conn::AdvancedErrorPopUP>(); popup && stage == 1) {
            if (++ticks < 3) return false;
            ticks = 0;
            // 6. The message of the stop: its headline and what to do, both in sight.
            stopMessage = popup->_messageShortError->text() + " | " +
                          (popup->_messageBody && popup->_messageBody->isVisible() ? popup->_messageBody->text() : "");
            xvfb::saveScreen(pictures(), "xvfb_missing_code_message");
            popup->close();
            stage = 2;
            return false;
        }
        if (closeMessages(messages)) return false;
        switch (stage) {
            case 0:
                if (!(form = shownWindow<LarkspanSaveDialog>()) || !lookedUp(form)) break;
                form->expand_view_action();
                allRows = rows(*form->main_tree_view->model());
                typeCode("");
                // Pressed once this step is over: the Upload's messages wait for the next steps.
                QTimer::singleShot(0, form->upload_doc_action, &QAction::trigger);
                stage = 1;
                break;
            case 2:
                if (++ticks < 3) break;
                ticks = 0;
                stopped = form->filter_strip->isVisible() ? form->filter_strip_label->text() : QString();
                rowsAtStop = rows(*form->main_tree_view->model());
                xvfb::saveScreen(pictures(), "xvfb_filter_strip");
                // The code filled in, the Upload again: every row now has a code.
                typeCode("PART-FILLED-1");
                QTimer::singleShot(0, form->upload_doc_action, &QAction::trigger);
                stage = 3;
                break;
            case 3:
                if (!statusOf(form).startsWith("Upload done")) break;
                if (++ticks < 3) break;
                ticks = 0;
                outcome = statusOf(form);
                afterFill = form->filter_strip->isVisible() ? form->filter_strip_label->text() : QString();
                xvfb::saveScreen(pictures(), "xvfb_filter_strip_no_row");
                // Back to every row, by a click on the strip's button.
                xvfb::clickAt(childOnScreen(form->show_all_button).center());
                stage = 4;
                break;
            case 4:
                if (form->filter_strip->isVisible()) break;
                shownAll = QString::number(rows(*form->main_tree_view->model()));
                xvfb::saveScreen(pictures(), "xvfb_filter_strip_gone");
                form->done(QDialog::Rejected);
                stage = 5;
                break;
            case 5:
                return !tray_->_save_in_progress;
        }
        return false;
    };
    const bool finished = drive(afterClick(icon, step), 120s);
    EXPECT_TRUE(finished) << "stopped at stage " << stage;
    EXPECT_TRUE(stopMessage.contains("1 part has no product code.")) << stopMessage.toStdString();
    EXPECT_TRUE(stopMessage.contains("Fill in the P.Code cells")) << stopMessage.toStdString();
    EXPECT_EQ(stopped.toStdString(),
              QString("Filter: Missing product code. Showing %1 of %2 rows.").arg(rowsAtStop).arg(allRows).toStdString());
    EXPECT_LT(rowsAtStop, allRows);
    EXPECT_EQ(afterFill.toStdString(), "Filter: Missing product code. No row matches.");
    EXPECT_TRUE(outcome.startsWith("Upload done: ")) << outcome.toStdString();
    EXPECT_EQ(shownAll.toStdString(), std::to_string(allRows));
    for (const auto& message : messages) ADD_FAILURE() << "a window stood in the way: " << message;
}

// SolidWorks with no mapping set up: the parts keep their codes and names where SolidWorks'
// default mapping reads them, so the first Upload writes every part under its own code, with no
// code taken from a file name and nothing in the way.
TEST_F(FirstUse, SolidWorksWithNoMappingSetUpUploadsEveryPartUnderItsOwnCode) {
    world_ = std::make_unique<xvfb::TrayWorld>(std::vector<std::string>{"solidworks"}, true);
    const QRect icon = startTray();
    ASSERT_FALSE(icon.isEmpty()) << "the icon never sat in the tray";
    int stage = 0, ticks = 0;
    QString opened, outcome;
    std::set<std::string> codes, stems;
    std::vector<std::string> messages;
    const auto step = [&]() -> bool {
        if (closeMessages(messages)) return false;
        auto* form = shownWindow<LarkspanSaveDialog>();
        switch (stage) {
            case 0:
                if (!form || !lookedUp(form)) break;
                opened = statusOf(form);
                for (auto* relation : form->structure()->productRelations()) {
                    auto* node = relation->innerFileNode();
                    codes.insert(common::pycompat::str(node->getComponentProp("default_code", relation->configuration(), true)));
                    stems.insert(std::filesystem::path(node->fileName()).stem().string());
                }
                xvfb::saveScreen(pictures(), "xvfb_solidworks_first_save_form");
                xvfb::pressKeys("ctrl+u");
                stage = 1;
                break;
            case 1:
                if (!form || !statusOf(form).startsWith("Upload")) break;
                if (++ticks < 3) break;
                outcome = statusOf(form);
                xvfb::saveScreen(pictures(), "xvfb_solidworks_first_upload_outcome");
                form->done(QDialog::Rejected);
                stage = 2;
                break;
            case 2:
                return !tray_->_save_in_progress;
        }
        return false;
    };
    EXPECT_TRUE(drive(afterClick(icon, step), 120s)) << "stopped at stage " << stage;
    EXPECT_TRUE(opened.startsWith("None of the")) << opened.toStdString();
    EXPECT_TRUE(outcome.startsWith("Upload done: ")) << outcome.toStdString();
    EXPECT_EQ(codes.count(""), 0u) << "a part without its code";
    for (const auto& stem : stems) EXPECT_EQ(codes.count(stem), 0u) << "a code from the file name " << stem;
    EXPECT_EQ(codes.count("TOP-6"), 1u);
    EXPECT_EQ(codes.count("PART-000"), 1u);
    for (const auto& message : messages) ADD_FAILURE() << "a window stood in the way: " << message;
}

}  // namespace
