#pragma once
// The bin that takes a row off a list, painted in code: grey at rest, red under the mouse.
#include <QIcon>
#include <QPixmap>
#include <QString>
class QToolButton;
class QWidget;

namespace tabulo::widgets::remove_button {

inline const char* const GREY = "#6b7280";
inline const char* const RED = "#dc2626";
inline constexpr int SIZE = 16;

// The bin, `size` logical pixels square (drawn at twice the resolution), stroked in `color`.
QPixmap binPixmap(const QString& color, int size = SIZE);
// Grey for the mode Normal, red for Active.
QIcon binIcon();
// A flat tool button showing the bin; nothing connected.
QToolButton* removeButton(QWidget* parent = nullptr, const QString& tooltip = QStringLiteral("Remove"));

}  // namespace tabulo::widgets::remove_button
