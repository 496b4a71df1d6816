/*
 * Gives the save form its look: one Qt style sheet held as a string constant, and two functions
 * that paint icons in code instead of loading image files. Most rules of the sheet find their
 * widget by object name, so a widget whose name differs from the one after the # loses its styling
 * without an error. Order matters too: the focus rule is as specific as the hover rules and stands
 * after them, so its border wins when both apply. The two icon functions share no state; each call
 * paints a new pixmap, which needs a running QGuiApplication.
 */
#include "kestro_plm_core/odoo_interface/save_form/save_form_style.h"

#include <QFont>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPolygonF>
#include <QRectF>

namespace kestro_plm_core::odoo_interface {

// The form's rules, and beside them four that users asked for in their first hour with the
// form (issue 60 asked for them, its items 3, 8 and 10): a focus mark on the toolbar buttons and the filter button (Tab reaches them, and without
// a mark nothing shows where the keyboard is), the strip above the tree that says the tree is
// filtered and leads back to every row (the Upload filters the tree to the rows that lack a
// code), and the tree's own selection colours, which keep a selected row's texts readable over
// the light state colours.
const char* const MAIN_SCREEN_STYLE =
    "QDialog { background-color: #EDEDED; }\n"
    "QWidget#toolbarContainer { background-color: #C4C4C4; border-bottom: 1px solid #8F8F8F; }\n"
    "QToolBar#mainToolBar { background: transparent; border: none; padding: 1px 8px; spacing: 2px; }\n"
    "QToolBar#mainToolBar QToolButton { background-color: transparent; border: 1px solid transparent; border-radius: 6px; padding: 2px; color: #202124; font-size: 11px; }\n"
    "QToolBar#mainToolBar QToolButton:hover { background-color: rgba(255, 255, 255, 60); border: 1px solid rgba(198, 40, 40, 120); }\n"
    "QToolBar#mainToolBar QToolButton:pressed { background-color: rgba(255, 255, 255, 90); }\n"
    "QWidget#searchBarContainer { border: 2px solid #222222; border-radius: 17px; background-color: #FFFFFF; }\n"
    "QWidget#searchBarContainer[focused=\"true\"] { border: 2px solid #000000; background-color: #FFFFFF; }\n"
    "QLineEdit#globalSearchBar { border: none; background: transparent; padding: 1px 10px; color: #1F2937; }\n"
    "QPushButton#filterButton { background-color: transparent; border: 1px solid transparent; border-radius: 6px; }\n"
    "QPushButton#filterButton:hover { background-color: rgba(255, 255, 255, 60); border: 1px solid rgba(198, 40, 40, 120); }\n"
    // added: the focus mark
    "QToolBar#mainToolBar QToolButton:focus, QPushButton#filterButton:focus { border: 2px solid #1565C0; }\n"
    // added: the filter strip, its text and its button
    "QWidget#filterStrip { background-color: #FFF4E5; border-bottom: 1px solid #F0C36D; }\n"
    "QLabel#filterStripLabel { color: #5D4037; font-weight: 600; }\n"
    "QPushButton#showAllRowsButton { background-color: #FFFFFF; border: 1px solid #1565C0; border-radius: 4px; padding: 2px 10px; color: #0B3D91; }\n"
    // with the tree's selection colours added
    "QTreeView#mainTreeView { background-color: #FFFFFF; border: none; gridline-color: #E7EAEE; outline: 0; selection-background-color: #D3E3FD; selection-color: #0B3D91; }\n"
    "QHeaderView::section { background-color: #E9E9EA; color: #1F2937; font-weight: 600; padding: 6px 4px; border: none; border-right: 1px solid #D3D3D5; border-bottom: 2px solid #C7C7C9; }\n"
    "QWidget#searchTagChip { background-color: #E8F1FD; border: 1px solid #BBDAFB; border-radius: 9px; }\n"
    "QLabel#searchTagLabel { color: #0B3D91; font-size: 11px; }\n"
    "QPushButton#searchTagCloseButton { border: none; border-radius: 8px; background-color: transparent; color: #0B3D91; font-weight: 700; }\n"
    "QPushButton#searchTagCloseButton:hover { background-color: #BBDAFB; }\n"
    "QPushButton#searchTagMoreButton { background-color: #E8F1FD; border: 1px solid #BBDAFB; border-radius: 11px; color: #0B3D91; font-size: 11px; font-weight: 600; padding: 2px 10px; }\n"
    "QPushButton#searchTagMoreButton:hover { background-color: #D3E3FD; }\n"
    "QMenu { background-color: #FFFFFF; border: 1px solid #D7DCE3; padding: 4px; }\n"
    "QMenu::item { padding: 6px 20px; border-radius: 4px; }\n"
    "QMenu::item:selected { background-color: #E8F1FD; color: #0B3D91; }\n"
    "QPushButton:hover { background-color: #E8F1FD; border: 1px solid #1565C0; }\n"
    "QWidget#statusRowContainer { background-color: #C4C4C4; border-top: 1px solid #D3D3D5; }\n"
    "QLabel#statusTipLabel { color: #5B6470; font-size: 11px; }\n"
    "QWidget#statusRowContainer QProgressBar { border: none; border-radius: 8px; background-color: #FFFFFF; color: #FFFFFF; font-size: 11px; font-weight: 600; text-align: center; }\n"
    "QWidget#statusRowContainer QProgressBar::chunk { background-color: #43A047; border-radius: 8px; }\n";

// Paints from back to front: page, folded corner, text lines, then the badge over the lower right
// corner. An empty badge_color leaves out the badge, and the glyph with it; a glyph other than
// "check" or "minus" gives a badge with no mark.
QIcon build_status_document_icon(const QString& body_fill_color, const QString& badge_color, const QString& glyph,
                                 int size, const QString& outline_color) {
    // Coordinates and pen widths below are fractions of this edge length, so the drawing keeps its
    // proportions at any size.
    const double s = size;
    QPixmap pixmap(size, size);
    // A new pixmap's contents are undefined until filled; without this the area around the page
    // could show garbage.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);

    // Height of the cut corner: at size 100 the slanted edge runs from (68, 6) down to (90, 32).
    // The flap polygon below writes that 0.32 out as a number, so the two must change together.
    const double fold = 0.26 * s;
    QPen outline{QColor(outline_color)};
    outline.setWidthF(0.045 * s);
    outline.setJoinStyle(Qt::RoundJoin);
    painter.setPen(outline);
    painter.setBrush(QColor(body_fill_color));
    painter.drawPolygon(QPolygonF({QPointF(0.16 * s, 0.06 * s), QPointF(0.68 * s, 0.06 * s),
                                   QPointF(0.9 * s, 0.06 * s + fold), QPointF(0.9 * s, 0.94 * s),
                                   QPointF(0.16 * s, 0.94 * s)}));
    // The flap takes the page colour at a brightness divided by 1.12, which sets it off from the
    // page whatever colour is passed.
    painter.setBrush(QColor(body_fill_color).darker(112));
    painter.drawPolygon(QPolygonF({QPointF(0.68 * s, 0.06 * s), QPointF(0.9 * s, 0.32 * s), QPointF(0.68 * s, 0.32 * s)}));

    QPen lines{QColor(outline_color)};
    lines.setWidthF(0.045 * s);
    lines.setCapStyle(Qt::RoundCap);
    painter.setPen(lines);
    painter.drawLine(QPointF(0.3 * s, 0.42 * s), QPointF(0.78 * s, 0.42 * s));
    painter.drawLine(QPointF(0.3 * s, 0.56 * s), QPointF(0.78 * s, 0.56 * s));
    // The last line is shorter, ending at 62 for size 100, just before the badge's left edge at
    // 63.2.
    painter.drawLine(QPointF(0.3 * s, 0.70 * s), QPointF(0.62 * s, 0.70 * s));

    if (!badge_color.isEmpty()) {
        const double d = 0.4 * s;
        // At size 100 the badge is 40 wide and starts at 63.2, so it reaches 103.2 and the
        // pixmap's edge clips its last 3.2 pixels.
        const double corner = s - 0.92 * d;
        QPen ring{QColor("#FFFFFF")};
        ring.setWidthF(0.035 * s);
        painter.setPen(ring);
        painter.setBrush(QColor(badge_color));
        const QRectF badge(corner, corner, d, d);
        painter.drawEllipse(badge);

        QPen mark(QColor("#FFFFFF"), 0.05 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(mark);
        const double cx = badge.center().x();
        const double cy = badge.center().y();
        const double r = 0.24 * d;
        if (glyph == "check") {
            // y grows downwards, so b is the low point of the tick. At size 100, with the centre
            // at 83.2 and r 9.6, the stroke runs (73.6, 83.2), (81.28, 90.88), (93.76, 76.48); the
            // round caps close the corner where the two lines meet.
            const QPointF a(cx - r, cy), b(cx - 0.2 * r, cy + 0.8 * r), c(cx + 1.1 * r, cy - 0.7 * r);
            painter.drawLine(a, b);
            painter.drawLine(b, c);
        } else if (glyph == "minus") {
            painter.drawLine(QPointF(cx - r, cy), QPointF(cx + r, cy));
        }
    }
    painter.end();
    // The icon holds this single pixmap; QIcon shrinks it for smaller requests but does not
    // enlarge it, so size should cover the largest use.
    return QIcon(pixmap);
}

// Paints a warning triangle with a white question mark; the outline is derived from the fill
// colour, so a caller picks only one.
QIcon build_problem_icon(const QString& color, int size) {
    const double s = size;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen{QColor(color).darker(130)};
    pen.setWidthF(0.04 * s);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(QColor(color));
    painter.drawPolygon(QPolygonF({QPointF(0.5 * s, 0.06 * s), QPointF(0.96 * s, 0.9 * s), QPointF(0.04 * s, 0.9 * s)}));
    QFont font = painter.font();
    font.setBold(true);
    // A pixel size, unlike a point size, does not vary with the screen's DPI. The cast truncates:
    // size 16 gives 8, and size 1 would give 0, which Qt does not accept.
    font.setPixelSize(static_cast<int>(0.52 * s));
    painter.setFont(font);
    // Text is drawn with the pen, not the brush, so the outline's pen has to be replaced first.
    painter.setPen(QColor("#FFFFFF"));
    // The box spans 0.26 to 0.88 of the height, which centres the mark at 0.57, below the middle,
    // where the triangle is wide enough to hold it.
    painter.drawText(QRectF(0, 0.26 * s, s, 0.62 * s), Qt::AlignCenter, "?");
    painter.end();
    return QIcon(pixmap);
}

}  // namespace kestro_plm_core::odoo_interface
