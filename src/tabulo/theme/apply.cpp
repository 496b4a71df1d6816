#include "tabulo/theme/apply.h"

#include <QApplication>
#include <QWidget>

#include "tabulo/theme/theme.h"

namespace tabulo::theme {

// Qt's widgets are linked into this library, so there is always a Qt to style: only a process
// without a QApplication (none yet, or a console one) answers false, and says nothing.
bool apply(QObject* target, bool force) {
    if (applied() && !target && !force) return false;
    auto* application = qobject_cast<QApplication*>(target ? target : QCoreApplication::instance());
    auto* widget = qobject_cast<QWidget*>(target);
    if (!application && !widget) return false;
    const QString sheet = QString::fromStdString(stylesheet());
    if (widget) widget->setStyleSheet(sheet);
    else application->setStyleSheet(sheet);
    setApplied(true);
    return true;
}

}  // namespace tabulo::theme
