#include "kestrova/ui/selection_colours.h"

#include <QAbstractItemView>
#include <QColor>
#include <QPalette>

namespace kestrova::ui {

void useQuietSelection(QAbstractItemView* view) {
    if (!view) return;
    QPalette palette = view->palette();
    palette.setColor(QPalette::Highlight, QColor(SELECTION_BACKGROUND));
    palette.setColor(QPalette::HighlightedText, QColor(SELECTION_TEXT));
    view->setPalette(palette);
    // The application's style sheet outweighs a palette: the view's own sheet says it again. A
    // sheet of bare declarations applies to the view and all it holds, as a universal rule does.
    QString sheet = view->styleSheet().trimmed();
    if (!sheet.isEmpty() && !sheet.contains(QLatin1Char('{'))) sheet = QStringLiteral("* { ") + sheet + QStringLiteral(" }");
    // The view itself, not the headers it holds (item views too).
    const QString rule = QStringLiteral("QTableView, QTreeView, QListView { selection-background-color: %1; "
                                        "selection-color: %2; }")
                             .arg(QLatin1String(SELECTION_BACKGROUND), QLatin1String(SELECTION_TEXT));
    if (!sheet.contains(rule)) view->setStyleSheet(sheet.isEmpty() ? rule : sheet + QLatin1Char(' ') + rule);
}

}  // namespace kestrova::ui
