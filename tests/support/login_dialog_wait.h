#pragma once
// Waiting for the login dialog's server calls: Next's database list and Login's login run on the
// dialog's worker thread, and their answers come back through the event loop; a Login that
// succeeded is accepted when its splash closes.
#include <QEventLoop>
#include <QTimer>

#include "tabulo/login/login.h"

namespace login_test {

// Runs the event loop until every call the dialog handed to its worker has come back (its
// answer taken or dropped) and the splash of a done Login has closed, `ms` milliseconds at most;
// whether they all did.
inline bool settle(tabulo::login::LoginDialComplete& dialog, int ms = 60000) {
    const auto settled = [&dialog] { return dialog.callsUnderWay() == 0 && !dialog.greeting(); };
    if (settled()) return true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto quitWhenSettled = [&] {
        if (settled()) loop.quit();
    };
    QObject::connect(&dialog, &tabulo::login::LoginDialComplete::callEnded, &loop, quitWhenSettled);
    QObject::connect(&dialog, &tabulo::login::LoginDialComplete::splashClosed, &loop, quitWhenSettled);
    limit.start(ms);
    loop.exec();
    return settled();
}

}  // namespace login_test
