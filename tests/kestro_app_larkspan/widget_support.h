#pragma once
// The one QApplication of the save form's widget tests (offscreen).
#include <QApplication>

namespace kestro_app_larkspan::testing {

inline QApplication& saveFormApp() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    static int argc = 1;
    static char name[] = "kestro_app_larkspan_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

}  // namespace kestro_app_larkspan::testing
