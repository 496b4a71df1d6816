#include "tabulo/theme/apply.h"

#include <QApplication>
#include <QWidget>

#include "tabulo/theme/theme.h"

namespace tabulo::theme {

bool apply(QWidget* target, bool force) {
    if (applied() && !target && !force) return false;
    const QString sheet = QString::fromStdString(stylesheet());
    if (target) {
        target->setStyleSheet(sheet);
    } else {
        auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!application) return false;
        application->setStyleSheet(sheet);
    }
    setApplied(true);
    return true;
}

}  // namespace tabulo::theme
