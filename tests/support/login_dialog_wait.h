#pragma once
// Waiting for the login dialog's server calls: Next's database list and Login's login run on the
// dialog's worker thread, and their answers come back through the event loop.
#include <QEventLoop>
#include <QTimer>

#include "tabulo/login/login.h"

namespace login_test {

// Runs the event loop until every call the dialog handed to its worker has come back (its
// answer taken or dropped), `ms` milliseconds at most; whether they all came back.
inline bool settle(tabulo::login::LoginDialComplete& dialog, int ms = 60000) {
    if (dialog.callsUnderWay() == 0) return true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&dialog, &tabulo::login::LoginDialComplete::callEnded, &loop, [&] {
        if (dialog.callsUnderWay() == 0) loop.quit();
    });
    limit.start(ms);
    loop.exec();
    return dialog.callsUnderWay() == 0;
}

}  // namespace login_test
