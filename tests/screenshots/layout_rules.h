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

}  // namespace screenshots
