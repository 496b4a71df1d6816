/*
 * Paints the form's icons with QPainter, mostly from fractions of the requested size so that they
 * scale. Each icon builder paints on a transparent pixmap inside an inner block, whose end closes
 * the painter before the pixmap goes into the QIcon. The database icon takes its body from
 * _cylinder_path and completes it itself. QPixmap needs a running QGuiApplication, so none of the
 * icon builders may be called before it exists.
 */
#include "kestro_app_larkspan/save_form/painted_icons.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPolygonF>

namespace kestro_app_larkspan {

namespace {

QPixmap transparentCanvas(int size) {
    QPixmap pixmap(size, size);
    // A new QPixmap has undefined content; without the fill, stray pixels could show around the
    // drawing.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Round caps reach half the pen's width past each end of a line, 1 pixel for a width of 2.
QPen roundPen(const QColor& color, double width) {
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap);
    return pen;
}

}  // namespace

QIcon _build_filter_icon(const QString& color, int size) {
    QPixmap pixmap = transparentCanvas(size);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(color));
        const double s = size;
        const double margin = 0.14 * s;
        // At size 28 the rim runs from x 3.92 to 24.08 at y 5.04, then narrows to a stem from
        // 11.76 to 16.24 that ends at y 23.8.
        const QPolygonF funnel{{margin, 0.18 * s},     {s - margin, 0.18 * s}, {0.58 * s, 0.55 * s},
                               {0.58 * s, 0.85 * s},   {0.42 * s, 0.85 * s},   {0.42 * s, 0.55 * s}};
        painter.drawPolygon(funnel);
    }
    return QIcon(pixmap);
}

QIcon _build_search_icon(const QString& color, int size) {
    QPixmap pixmap = transparentCanvas(size);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(roundPen(QColor(color), 2.0));
        painter.setBrush(Qt::NoBrush);
        // The ring has its centre at (8, 8) and radius 5. The handle starts about 4.2 from the
        // centre, under the ring's 2 pixel stroke, so no gap shows. With its cap it reaches 17, so
        // a smaller canvas cuts it off.
        painter.drawEllipse(QRectF(3, 3, 10, 10));
        painter.drawLine(QPointF(11, 11), QPointF(16, 16));
    }
    return QIcon(pixmap);
}

QIcon _tinted_icon(const QString& source_path, const QString& color, int size) {
    const QPixmap source(source_path);
    if (source.isNull()) return QIcon(source_path);
    const QPixmap scaled = source.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The canvas takes the scaled size, not size by size: a 100 x 50 picture at 34 becomes 34 x
    // 17.
    QPixmap tinted(scaled.size());
    tinted.fill(Qt::transparent);
    {
        QPainter painter(&tinted);
        painter.drawPixmap(0, 0, scaled);
        // SourceIn keeps the alpha already painted and replaces the colour, so the picture must be
        // drawn before the fill. A half transparent pixel stays half transparent.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(tinted.rect(), QColor(color));
    }
    return QIcon(tinted);
}

// The rectangle must be at least 0.3 of its width high, or the two caps cross.
std::tuple<QPainterPath, QRectF, double> _cylinder_path(const QRectF& rect) {
    const double left = rect.left(), top = rect.top(), w = rect.width(), h = rect.height();
    const double ellipse_h = 0.3 * w;
    const double right = left + w, bottom = top + h;
    const QRectF top_rect(left, top, w, ellipse_h);
    const QRectF bottom_rect(left, bottom - ellipse_h, w, ellipse_h);
    QPainterPath path;
    path.moveTo(left, top + ellipse_h / 2);
    // arcTo counts degrees anticlockwise from three o'clock, so this sweep follows the lower edge
    // of the top ellipse from left to right. For a 100 x 120 rectangle at the origin it runs from
    // (0, 15) to (100, 15), and the side then drops to (100, 105).
    path.arcTo(top_rect, 180, 180);
    path.lineTo(right, bottom - ellipse_h / 2);
    // The negative sweep goes clockwise, round the bottom edge and back to the left side.
    path.arcTo(bottom_rect, 0, -180);
    path.lineTo(left, top + ellipse_h / 2);
    path.closeSubpath();
    return {path, top_rect, ellipse_h};
}

QIcon build_database_action_icon(const QString& glyph, const QString& color, int size) {
    QPixmap pixmap = transparentCanvas(size);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const double s = size;
        const QColor accent(color);
        const QColor white(QStringLiteral("#FFFFFF"));
        // The body ends at 0.72 of the width, which leaves the lower right corner for the badge.
        const QRectF db_rect(0.1 * s, 0.12 * s, 0.62 * s, 0.76 * s);
        const auto [path, top_rect, ellipse_h] = _cylinder_path(db_rect);
        painter.setBrush(accent);
        painter.setPen(Qt::NoPen);
        painter.drawPath(path);
        // The path stops at the front edge of the top ellipse; this adds the back half of the lid.
        painter.drawEllipse(top_rect);

        const QPen gap_pen = roundPen(white, 0.04 * s);
        painter.setPen(gap_pen);
        painter.setBrush(Qt::NoBrush);
        for (const double fraction : {0.4, 0.68}) {
            const QRectF band_rect(db_rect.left(), db_rect.top() + db_rect.height() * fraction - ellipse_h / 2,
                                   db_rect.width(), ellipse_h);
            // drawArc counts in sixteenths of a degree, unlike arcTo. The arc runs from 200 to 340
            // degrees, 20 degrees short of the body's side at either end.
            painter.drawArc(band_rect, 200 * 16, 140 * 16);
        }

        const double bd = 0.4 * s;
        if (glyph == QLatin1String("plus")) {
            const QRectF badge_rect(s - 0.98 * bd, s - 0.98 * bd, bd, bd);
            // The white outline parts the badge from the cylinder, which has the same accent
            // colour.
            painter.setPen(QPen(white, 0.03 * s));
            painter.setBrush(accent);
            painter.drawEllipse(badge_rect);
            const QPointF c = badge_rect.center();
            const double r = 0.3 * bd;
            const QPen plus_pen = roundPen(white, 0.045 * s);
            painter.setPen(plus_pen);
            painter.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
            painter.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
        } else if (glyph == QLatin1String("shield_check")) {
            const double cx = s - 0.5 * bd, cy = s - 0.46 * bd, sw = 0.68 * bd, sh = 0.78 * bd;
            QPainterPath shield;
            shield.moveTo(cx, cy - 0.5 * sh);
            shield.cubicTo(cx + 0.5 * sw, cy - 0.42 * sh, cx + 0.5 * sw, cy - 0.3 * sh, cx + 0.5 * sw, cy - 0.05 * sh);
            shield.cubicTo(cx + 0.5 * sw, cy + 0.28 * sh, cx + 0.22 * sw, cy + 0.44 * sh, cx, cy + 0.5 * sh);
            // The last two curves mirror the first two in reverse order, with the sign of each x
            // offset turned. A change to one side needs the same on the other, or the shield
            // becomes lopsided.
            shield.cubicTo(cx - 0.22 * sw, cy + 0.44 * sh, cx - 0.5 * sw, cy + 0.28 * sh, cx - 0.5 * sw, cy - 0.05 * sh);
            shield.cubicTo(cx - 0.5 * sw, cy - 0.3 * sh, cx - 0.5 * sw, cy - 0.42 * sh, cx, cy - 0.5 * sh);
            shield.closeSubpath();
            painter.setPen(QPen(accent, 0.014 * s));
            painter.setBrush(white);
            painter.drawPath(shield);
            const QPen check_pen(accent, 0.035 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter.setPen(check_pen);
            const double r = 0.3 * sw;
            // The two strokes are separate lines that share a point; their round caps fill the
            // corner between them.
            painter.drawLine(QPointF(cx - r, cy), QPointF(cx - 0.15 * r, cy + 0.75 * r));
            painter.drawLine(QPointF(cx - 0.15 * r, cy + 0.75 * r), QPointF(cx + 1.05 * r, cy - 0.65 * r));
        }
    }
    return QIcon(pixmap);
}

QIcon build_unknown_state_icon(int size) {
    QPixmap pixmap = transparentCanvas(size);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const double s = size;
        QPainterPath cloud;
        cloud.addEllipse(QRectF(0.10 * s, 0.40 * s, 0.36 * s, 0.36 * s));
        cloud.addEllipse(QRectF(0.28 * s, 0.22 * s, 0.44 * s, 0.44 * s));
        cloud.addEllipse(QRectF(0.54 * s, 0.38 * s, 0.36 * s, 0.36 * s));
        // Closes the gaps under the puffs and gives the cloud a flat base at 0.76 of the size,
        // level with the left puff.
        cloud.addRect(QRectF(0.28 * s, 0.52 * s, 0.44 * s, 0.24 * s));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor("#9AA0A6"));
        // The default odd-even fill would leave holes where the shapes overlap; simplified()
        // merges them into one outline first.
        painter.drawPath(cloud.simplified());
        QFont font = painter.font();
        font.setBold(true);
        // The font size is in pixels so that the mark scales with the canvas and not with the
        // screen's resolution: 20 at size 50. A size below 3 would round down to 0, which Qt does
        // not accept.
        font.setPixelSize(static_cast<int>(0.40 * s));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(0.28 * s, 0.30 * s, 0.44 * s, 0.46 * s), Qt::AlignCenter, "?");
    }
    return QIcon(pixmap);
}

}  // namespace kestro_app_larkspan
