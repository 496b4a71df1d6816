/*
 * Plays the user at a tray icon on a test desktop and watches what the application answers. The
 * steps are polled functions that return false until their work is done; drive repeats such a step
 * from a timer, so the application's own event loop keeps running between tries. A test starts the
 * tray first, then wraps its step in afterClick with the rectangle startTray returned. Positions
 * are worked out in screen coordinates, because clicks are made at points on the screen.
 */
#include "tray_case.h"

#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>

#include "kestro_app_larkspan/application/application.h"
#include "kestro_app_larkspan/save_form/larkspan_save_dialog.h"
#include "tabulo/login/login.h"
#include "tabulo/utils_odoo_conn/message_popup.h"

namespace xvfb {

using namespace std::chrono_literals;

bool drive(const std::function<bool()>& step, std::chrono::seconds limit) {
    QEventLoop loop;
    bool done = false, stepping = false, late = false;
    QTimer watch;
    watch.setInterval(100);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // A step may run an event loop of its own, in which this timer fires again; the flag keeps
        // the step from being entered twice.
        if (stepping || done) return;
        stepping = true;
        done = step();
        stepping = false;
        if (done) loop.quit();
    });
    // Out of time: every window closes, so that the click's road ends and the loop with it.
    QTimer closing;
    closing.setInterval(200);
    QObject::connect(&closing, &QTimer::timeout, [] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible()) dialog->done(0);
    });
    QTimer::singleShot(limit, &loop, [&] {
        late = true;
        watch.stop();
        closing.start();
        loop.quit();
    });
    watch.start();
    loop.exec();
    // A step that finishes after the limit still counts as failed: exec can return late, since it
    // has to wait for event loops nested inside it.
    return done && !late;
}

// The larger of the horizontal and vertical distances, 0 on overlap. QRect's right() is the last
// pixel inside, so with a spanning 0 to 9 and b starting at 15 the gap is 6, and rectangles that
// just touch give 1.
int gap(const QRect& a, const QRect& b) {
    const int dx = std::max({0, a.left() - b.right(), b.left() - a.right()});
    const int dy = std::max({0, a.top() - b.bottom(), b.top() - a.bottom()});
    return std::max(dx, dy);
}

QRect childOnScreen(const QWidget* child) {
    const QWidget* window = child->window();
    const QRect place = placeOnScreen(window);
    if (place.isEmpty()) return {};
    return QRect(place.topLeft() + child->mapTo(window, QPoint(0, 0)), child->size());
}

QString statusOf(kestro_app_larkspan::LarkspanSaveDialog* form) { return form->status_tip_label->text(); }

bool lookedUp(kestro_app_larkspan::LarkspanSaveDialog* form) {
    const QString status = statusOf(form);
    return status != "Ready" && !status.startsWith("Looking the rows up");
}

// The caller keeps ticks between calls. Three calls in a row must see an upload status other than
// before; a null form or any other status starts the count again.
bool uploadSettled(kestro_app_larkspan::LarkspanSaveDialog* form, int& ticks, QString& outcome, const QString& before) {
    const QString status = form ? statusOf(form) : QString();
    if (!status.startsWith("Upload") || status == before) {
        ticks = 0;
        return false;
    }
    if (++ticks < 3) return false;
    outcome = status;
    return true;
}

// Closes at most one window per call, so true means another may still be waiting.
bool closeMessages(std::vector<std::string>& messages) {
    if (auto* box = shownWindow<QMessageBox>()) {
        messages.push_back(box->text().toStdString());
        box->done(0);
        return true;
    }
    if (auto* popup = shownWindow<tabulo::utils_odoo_conn::AdvancedErrorPopUP>()) {
        messages.push_back(popup->_messageShortError->text().toStdString() +
                           (popup->_messageBody ? " | " + popup->_messageBody->text().toStdString() : ""));
        popup->close();
        return true;
    }
    return false;
}

bool LoginByHand::step() {
    auto* login = shownWindow<tabulo::login::LoginDialComplete>();
    if (!login) return false;
    if (page_ == 0) {
        if (login->stackedWidget->currentIndex() != 0) return false;
        login->lineEdit_server->setText("127.0.0.1");
        login->lineEdit_port->setText(QString::number(port_));
        clickAt(childOnScreen(login->pushButton_next).center());
        page_ = 1;
        return false;
    }
    if (login->stackedWidget->currentIndex() != 1) return false;
    login->lineEdit_username->setText(QString::fromStdString(user_));
    login->lineEdit_password->setText(QString::fromStdString(password_));
    // setText does not emit textEdited, so the signal a typing user would cause is sent by hand.
    Q_EMIT login->lineEdit_password->textEdited(login->lineEdit_password->text());
    // The click gives the field the keyboard focus before Return is pressed.
    clickAt(childOnScreen(login->lineEdit_password).center());
    pressKeys("Return");
    return true;
}

void TrayCase::SetUp() {
    desktop_ = std::make_unique<Desktop>();
    if (!desktop_->missing().empty()) GTEST_SKIP() << desktop_->missing();
}

void TrayCase::TearDown() {
    tray_.reset();
    world_.reset();
    desktop_.reset();
}

QRect TrayCase::startTray() {
    tray_ = std::make_unique<kestro_app_larkspan::PlmTrayIcon>(kestro_app_larkspan::larkspanClass());
    tray_->show();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QRect place, before;
    int steady = 0;
    waitUntil(
        [&] {
            before = place;
            // The icon's window class is private to Qt, so it is recognised by its class name.
            for (QWidget* window : QApplication::topLevelWidgets())
                if (QByteArray(window->metaObject()->className()) == "QSystemTrayIconSys" && window->isVisible())
                    place = placeOnScreen(window);
            // The tray host has laid the icon out: it stands whole in the tray at the screen's
            // bottom, where it stays.
            const bool inTray = !place.isEmpty() && screen.contains(place) && place.bottom() > screen.bottom() - 40;
            // Any move restarts the count; ten equal places in a row are needed.
            steady = inTray && place == before ? steady + 1 : 0;
            return steady >= 10;
        },
        20s);
    return steady >= 10 ? place : QRect();
}

// The state is shared through pointers because a std::function may be copied. The result uses
// tray_, so it needs startTray first and must not outlive the fixture.
std::function<bool()> TrayCase::afterClick(const QRect& icon, std::function<bool()> step) {
    auto clicks = std::make_shared<int>(0);
    auto started = std::make_shared<bool>(false);
    auto last = std::make_shared<std::chrono::steady_clock::time_point>();
    return [this, icon, step, clicks, started, last]() -> bool {
        // Remembered once seen, so step keeps running after the save ends.
        if (tray_->_save_in_progress) *started = true;
        if (!*started) {
            // The first click goes out at once, and up to two more follow, over 5 seconds apart,
            // while no save has begun.
            if (*clicks < 3 && (*clicks == 0 || std::chrono::steady_clock::now() - *last > 5s)) {
                ++*clicks;
                *last = std::chrono::steady_clock::now();
                clickAt(icon.center());
            }
            return false;
        }
        return step();
    };
}

}  // namespace xvfb
