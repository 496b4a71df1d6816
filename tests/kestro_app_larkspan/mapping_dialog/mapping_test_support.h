#pragma once
// The Qt application of the Mapping dialog's tests (offscreen).
#include <QApplication>

namespace mapping_dialog_test {

inline QApplication& mappingTestApp() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    static int argc = 1;
    static char name[] = "kestro_app_larkspan_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

}  // namespace mapping_dialog_test
