/*
 * Paints a bin icon with QPainter and puts it on a flat tool button: removeButton takes its icon
 * from binIcon, which has binPixmap paint the bin once for each of its two modes.
 */
#include "tabulo/widgets/remove_button.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QToolButton>

namespace tabulo::widgets::remove_button {

QPixmap binPixmap(const QString& color, int size) {
    QPixmap pixmap(2 * size, 2 * size);
    // With a ratio of 2 the painter works in logical pixels, so the drawing below ranges over 0 to
    // `size`, not 2 * size.
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen{QColor(color)};
    pen.setWidthF(1.4);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    // The shape is laid out on a 16 by 16 grid: at size 32, u is 2 and the lid's line runs from
    // (5, 8) to (27, 8). The pen's width does not scale with it.
    const double u = size / 16.0;
    auto p = [u](double x, double y) { return QPointF(x * u, y * u); };
    painter.drawLine(p(2.5, 4), p(13.5, 4));
    const QPointF handle[] = {p(6, 4), p(6.5, 2), p(9.5, 2), p(10, 4)};
    painter.drawPolyline(handle, 4);
    const QPointF body[] = {p(4, 5.5), p(12, 5.5), p(11.2, 14), p(4.8, 14)};
    painter.drawPolygon(body, 4);
    painter.drawLine(p(6.6, 7.5), p(6.6, 12));
    painter.drawLine(p(9.4, 7.5), p(9.4, 12));
    painter.end();
    return pixmap;
}

QIcon binIcon() {
    QIcon icon;
    icon.addPixmap(binPixmap(QString::fromLatin1(GREY)), QIcon::Normal, QIcon::Off);
    icon.addPixmap(binPixmap(QString::fromLatin1(RED)), QIcon::Active, QIcon::Off);
    return icon;
}

QToolButton* removeButton(QWidget* parent, const QString& tooltip) {
    auto* button = new QToolButton(parent);
    button->setIcon(binIcon());
    button->setIconSize(QSize(SIZE, SIZE));
    // Auto-raise has the style take the icon's Active pixmap under the mouse.
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 2px; }"));
    return button;
}

}  // namespace tabulo::widgets::remove_button
