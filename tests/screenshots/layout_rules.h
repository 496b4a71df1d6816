#pragma once
// The rules every window keeps on the user screen (user_screen.h), each a check that answers
// what breaks it in a window: nothing when the window keeps the rule.
#include <QString>
#include <QStringList>

class QWidget;

namespace screenshots {

// The window at its size now, with its title bar and frame, is larger than the work area.
QStringList windowOutsideWorkArea(const QWidget& window);

// A header of an empty list in the window (or the window itself) shows a column's title cut:
// the column is narrower than its title.
QStringList cutHeadersOfEmptyLists(const QWidget& window);

// A table in the window (or the window itself) shows a cell's text cut: its column is narrower
// than the text asks, though not as wide as the table (a text wider than the whole table may be
// cut; one that only lacks room beside the other columns is scrolled to instead).
QStringList cutCellsOfTables(const QWidget& window);

// Two shown widgets that one layout of the window places overlap: one is drawn over the other.
QStringList overlappingWidgets(const QWidget& window);

}  // namespace screenshots
