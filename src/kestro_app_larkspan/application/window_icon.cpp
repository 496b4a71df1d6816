/*
 * Sets the core's icon as the window icon when the running application object is a QApplication.
 */
#include "kestro_app_larkspan/application/window_icon.h"

#include <QApplication>

namespace kestro_app_larkspan {

void apply_to_application() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (auto icon = application_icon()) QApplication::setWindowIcon(*icon);
}

}  // namespace kestro_app_larkspan
