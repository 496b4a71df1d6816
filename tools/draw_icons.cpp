// Draws the program's pictures: the logo and tray icon, the command icons at 16, 24 and 32
// pixels, the menu and progress icons, the CAD picker's pictures, the dialog icon, the search
// window's banner, the view library's activity pictures and the pictures of the Solid Edge and
// SolidWorks add-ins' command bars (each command's icon again, named after the command's method)
// and SolidWorks' menus (named after the command's name).
// Every drawing is made here, on a 64-unit square scaled to the picture's size, and written in
// the format its file name asks for (PNG, BMP with an alpha channel, GIF, JPEG). scripts/draw-icons
// runs it into src/images, src/tabulo/images and the add-ins' icon folders; the files are kept in
// the repository, so a build needs no drawing step.
//   larkspan_draw_icons <core images folder> <view library images folder>
//                       <Solid Edge add-in icons folder> <SolidWorks add-in icons folder>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QRectF>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// ---- colours ---------------------------------------------------------------------------------

const QColor INK("#2F3A45");
const QColor VIOLET("#5B4BB7");
const QColor VIOLET_LIGHT("#E9E5FA");
const QColor BLUE("#1F6FD1");
const QColor GREEN("#2E9A57");
const QColor ORANGE("#E07A16");
const QColor RED("#C62828");
const QColor PAPER("#FFFFFF");
const QColor PAPER_SHADE("#DDE3EA");
const QColor GOLD("#F2B632");

using Drawing = std::function<void(QPainter&)>;

QPen stroke(const QColor& colour, double width) {
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// ---- shapes, on the 64-unit square -------------------------------------------------------------

// A sheet with its top right corner folded.
void sheet(QPainter& p, const QRectF& r, const QColor& fill = PAPER) {
    const double fold = r.width() * 0.3;
    p.setPen(stroke(INK, 3));
    p.setBrush(fill);
    p.drawPolygon(QPolygonF({r.topLeft(), QPointF(r.right() - fold, r.top()), QPointF(r.right(), r.top() + fold),
                             r.bottomRight(), r.bottomLeft()}));
    p.setBrush(PAPER_SHADE);
    p.drawPolygon(QPolygonF({QPointF(r.right() - fold, r.top()), QPointF(r.right(), r.top() + fold),
                             QPointF(r.right() - fold, r.top() + fold)}));
}

// Text lines on a sheet.
void lines(QPainter& p, const QRectF& r, int count) {
    p.setPen(stroke(QColor("#8A96A3"), 2.5));
    for (int i = 0; i < count; ++i) {
        const double y = r.top() + r.height() * (0.42 + 0.17 * i);
        p.drawLine(QPointF(r.left() + r.width() * 0.2, y),
                   QPointF(r.right() - r.width() * (i == count - 1 ? 0.4 : 0.2), y));
    }
}

// A thick arrow from `from` to `to`.
void arrow(QPainter& p, QPointF from, QPointF to, const QColor& colour, double width = 6) {
    const QPointF d = to - from;
    const double length = std::hypot(d.x(), d.y());
    const QPointF u = d / length, n(-u.y(), u.x());
    const double head = width * 1.9;
    const QPointF base = to - u * head;
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(from, base + u * 0.5);
    p.setPen(stroke(colour, 1));
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({to, base + n * head * 0.95, base - n * head * 0.95}));
}

// A round badge in the lower right corner, white-ringed, holding `inside`.
void badge(QPainter& p, const QColor& colour, const std::function<void(QPainter&, QPointF)>& inside,
           QPointF centre = QPointF(46, 46), double radius = 15) {
    p.setPen(stroke(PAPER, 3));
    p.setBrush(colour);
    p.drawEllipse(centre, radius, radius);
    inside(p, centre);
}

void cogwheel(QPainter& p, QPointF c, double outer, const QColor& colour) {
    QPainterPath wheel;
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        const double a0 = M_PI * i / teeth, a1 = M_PI * (i + 1) / teeth;
        const double r = i % 2 == 0 ? outer : outer * 0.78;
        const QPointF from = c + QPointF(std::cos(a0) * r, std::sin(a0) * r);
        const QPointF to = c + QPointF(std::cos(a1) * r, std::sin(a1) * r);
        if (i == 0)
            wheel.moveTo(from);
        else
            wheel.lineTo(from);
        wheel.lineTo(to);
    }
    wheel.closeSubpath();
    wheel.addEllipse(c, outer * 0.32, outer * 0.32);
    wheel.setFillRule(Qt::OddEvenFill);
    p.setPen(stroke(colour.darker(140), 2));
    p.setBrush(colour);
    p.drawPath(wheel);
}

void magnifier(QPainter& p, QPointF c, double r, const QColor& colour) {
    p.setPen(stroke(colour, r * 0.42));
    const QPointF handle = c + QPointF(r * 0.72, r * 0.72);
    p.drawLine(handle, handle + QPointF(r * 0.95, r * 0.95));
    p.setPen(stroke(INK, r * 0.28));
    p.setBrush(QColor("#DCEBFB"));
    p.drawEllipse(c, r, r);
}

void cloud(QPainter& p, const QRectF& r, const QColor& fill, const QColor& edge) {
    QPainterPath shape;
    const double w = r.width(), h = r.height();
    shape.addEllipse(QRectF(r.left(), r.top() + h * 0.38, w * 0.42, h * 0.62));
    shape.addEllipse(QRectF(r.left() + w * 0.2, r.top(), w * 0.5, h * 0.8));
    shape.addEllipse(QRectF(r.left() + w * 0.5, r.top() + h * 0.25, w * 0.5, h * 0.75));
    shape.setFillRule(Qt::WindingFill);
    shape.addRect(QRectF(r.left() + w * 0.2, r.top() + h * 0.6, w * 0.6, h * 0.4));
    p.setPen(stroke(edge, 3));
    p.setBrush(fill);
    p.drawPath(shape.simplified());
}

void database(QPainter& p, const QRectF& r, const QColor& fill) {
    const double cap = r.height() * 0.26;
    QPainterPath body;
    body.moveTo(r.left(), r.top() + cap / 2);
    body.lineTo(r.left(), r.bottom() - cap / 2);
    body.arcTo(QRectF(r.left(), r.bottom() - cap, r.width(), cap), 180, 180);
    body.lineTo(r.right(), r.top() + cap / 2);
    p.setPen(stroke(INK, 3));
    p.setBrush(fill);
    p.drawPath(body);
    p.setBrush(fill.lighter(125));
    p.drawEllipse(QRectF(r.left(), r.top(), r.width(), cap));
    p.setBrush(Qt::NoBrush);
    for (double f : {0.42, 0.7}) {
        const double y = r.top() + r.height() * f;
        p.drawArc(QRectF(r.left(), y - cap / 2, r.width(), cap), 180 * 16, 180 * 16);
    }
}

// The larkspan flower spike: blossoms getting smaller up a curved stem, set left and right of it.
void flowerSpike(QPainter& p, QPointF base, double height, const QColor& petals, const QColor& stem) {
    p.setPen(stroke(stem, height * 0.07));
    p.setBrush(Qt::NoBrush);
    QPainterPath path(base);
    path.quadTo(base + QPointF(height * 0.16, -height * 0.5), base + QPointF(height * 0.04, -height));
    p.drawPath(path);
    const int blossoms = 5;
    for (int i = 0; i < blossoms; ++i) {
        const double t = 0.2 + 0.165 * i;
        const double r = height * (0.17 - 0.025 * i);
        const QPointF at = path.pointAtPercent(t) + QPointF((i % 2 ? 1 : -1) * r * 0.45, 0);
        p.setPen(stroke(petals.darker(135), height * 0.015));
        p.setBrush(petals);
        for (int k = 0; k < 5; ++k) {
            const double a = 2 * M_PI * k / 5 - M_PI / 2 + i * 0.5;
            p.drawEllipse(at + QPointF(std::cos(a) * r * 0.5, std::sin(a) * r * 0.5), r * 0.46, r * 0.46);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(GOLD);
        p.drawEllipse(at, r * 0.22, r * 0.22);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(petals);
    const QPointF tip = path.pointAtPercent(1.0);
    p.drawEllipse(tip, height * 0.045, height * 0.075);
}

// ---- the drawings ------------------------------------------------------------------------------

void drawLogo(QPainter& p) {
    QLinearGradient ground(0, 0, 0, 64);
    ground.setColorAt(0, VIOLET.lighter(118));
    ground.setColorAt(1, VIOLET.darker(115));
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 14, 14);
    flowerSpike(p, QPointF(29, 60), 54, QColor("#F1EDFF"), QColor("#A8D89B"));
}

void drawAbout(QPainter& p) {
    p.setPen(stroke(BLUE.darker(130), 3));
    p.setBrush(BLUE);
    p.drawEllipse(QPointF(32, 32), 28, 28);
    p.setPen(Qt::NoPen);
    p.setBrush(PAPER);
    p.drawEllipse(QPointF(32, 18), 4.5, 4.5);
    p.drawRoundedRect(QRectF(27.5, 26, 9, 24), 3, 3);
}

void drawLogin(QPainter& p) {
    // A key.
    p.setPen(stroke(GOLD.darker(160), 3));
    p.setBrush(GOLD);
    p.drawEllipse(QPointF(20, 24), 15, 15);
    QPainterPath shaft;
    shaft.addRect(QRectF(30, 29, 30, 8));
    shaft.addRect(QRectF(48, 36, 6, 9));
    shaft.addRect(QRectF(40, 36, 5, 7));
    p.drawPath(shaft.simplified());
    p.setBrush(PAPER);
    p.drawEllipse(QPointF(16, 20), 5, 5);
}

void stackedSheets(QPainter& p) {
    sheet(p, QRectF(18, 4, 34, 42), PAPER_SHADE);
    sheet(p, QRectF(8, 12, 34, 44));
    lines(p, QRectF(8, 12, 34, 44), 3);
}

void drawCheckIn(QPainter& p) {
    stackedSheets(p);
    badge(p, GREEN, [](QPainter& q, QPointF c) {
        arrow(q, c + QPointF(0, -9), c + QPointF(0, 9), PAPER, 5);
    });
}

void drawCheckOut(QPainter& p) {
    stackedSheets(p);
    badge(p, ORANGE, [](QPainter& q, QPointF c) {
        arrow(q, c + QPointF(0, 9), c + QPointF(0, -9), PAPER, 5);
    });
}

void drawWorkflow(QPainter& p) {
    p.setPen(stroke(INK, 3));
    arrow(p, QPointF(20, 16), QPointF(42, 16), INK, 4);
    arrow(p, QPointF(50, 24), QPointF(50, 40), INK, 4);
    arrow(p, QPointF(42, 50), QPointF(20, 50), INK, 4);
    for (auto [centre, colour] : std::vector<std::pair<QPointF, QColor>>{
             {QPointF(12, 16), BLUE}, {QPointF(52, 14), ORANGE}, {QPointF(12, 50), GREEN}}) {
        p.setPen(stroke(INK, 3));
        p.setBrush(colour);
        p.drawEllipse(centre, 8, 8);
    }
    p.setPen(stroke(INK, 3));
    p.setBrush(GREEN);
    p.drawEllipse(QPointF(52, 50), 8, 8);
}

void drawSave(QPainter& p) {
    database(p, QRectF(6, 18, 36, 42), QColor("#9FC3EA"));
    badge(p, BLUE, [](QPainter& q, QPointF c) { arrow(q, c + QPointF(0, 9), c + QPointF(0, -9), PAPER, 5); },
          QPointF(46, 17), 15);
}

void drawEditParts(QPainter& p) {
    sheet(p, QRectF(6, 4, 38, 52));
    lines(p, QRectF(6, 4, 38, 52), 3);
    // A pencil across the sheet's corner.
    p.save();
    p.translate(44, 38);
    p.rotate(-45);
    p.setPen(stroke(INK, 2.5));
    p.setBrush(GOLD);
    p.drawRect(QRectF(-6, -22, 12, 30));
    p.setBrush(QColor("#F4A6A6"));
    p.drawRect(QRectF(-6, -28, 12, 6));
    p.setBrush(QColor("#F3DDB3"));
    p.drawPolygon(QPolygonF({QPointF(-6, 8), QPointF(6, 8), QPointF(0, 20)}));
    p.restore();
}

void drawSearch(QPainter& p) { magnifier(p, QPointF(26, 26), 17, INK); }

void drawDocumentImport(QPainter& p) {
    sheet(p, QRectF(4, 4, 36, 48));
    lines(p, QRectF(4, 4, 36, 48), 3);
    magnifier(p, QPointF(38, 36), 12, INK);
}

void drawOpenRelated(QPainter& p) {
    sheet(p, QRectF(4, 4, 28, 36));
    sheet(p, QRectF(32, 24, 28, 36));
    // A chain link between them.
    p.setPen(stroke(BLUE, 4));
    p.setBrush(Qt::NoBrush);
    p.save();
    p.translate(32, 36);
    p.rotate(-45);
    p.drawRoundedRect(QRectF(-14, -5, 16, 10), 5, 5);
    p.drawRoundedRect(QRectF(-2, -5, 16, 10), 5, 5);
    p.restore();
}

void drawClone(QPainter& p) {
    sheet(p, QRectF(6, 4, 32, 42), PAPER_SHADE);
    sheet(p, QRectF(24, 18, 34, 42));
    badge(p, VIOLET, [](QPainter& q, QPointF c) {
        q.setPen(stroke(PAPER, 4));
        q.drawLine(c + QPointF(-7, 0), c + QPointF(7, 0));
        q.drawLine(c + QPointF(0, -7), c + QPointF(0, 7));
    }, QPointF(18, 46), 13);
}

void drawNewRevision(QPainter& p) {
    sheet(p, QRectF(6, 4, 36, 50));
    lines(p, QRectF(6, 4, 36, 50), 3);
    badge(p, GREEN, [](QPainter& q, QPointF c) {
        q.setPen(stroke(PAPER, 3.5));
        q.setBrush(Qt::NoBrush);
        q.drawArc(QRectF(c.x() - 8, c.y() - 8, 16, 16), 90 * 16, 270 * 16);
        q.setPen(stroke(PAPER, 1));
        q.setBrush(PAPER);
        q.drawPolygon(QPolygonF({c + QPointF(-1, -13), c + QPointF(6, -8), c + QPointF(-1, -3)}));
    });
}

void drawToDo(QPainter& p) {
    p.setPen(stroke(INK, 3));
    p.setBrush(PAPER);
    p.drawRoundedRect(QRectF(8, 6, 48, 54), 5, 5);
    p.setBrush(QColor("#B0BEC5"));
    p.drawRoundedRect(QRectF(22, 2, 20, 9), 3, 3);
    for (int i = 0; i < 3; ++i) {
        const double y = 22 + i * 13;
        p.setPen(stroke(i < 2 ? GREEN : QColor("#8A96A3"), 3.5));
        if (i < 2) {
            p.drawLine(QPointF(15, y), QPointF(19, y + 4));
            p.drawLine(QPointF(19, y + 4), QPointF(26, y - 4));
        } else {
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(15, y - 4, 9, 9));
        }
        p.setPen(stroke(QColor("#8A96A3"), 3));
        p.drawLine(QPointF(31, y), QPointF(49, y));
    }
}

void drawOptions(QPainter& p) { cogwheel(p, QPointF(32, 32), 28, QColor("#90A4AE")); }

void drawCloudUpload(QPainter& p) {
    cloud(p, QRectF(3, 12, 58, 40), QColor("#D6E8FB"), BLUE.darker(120));
    arrow(p, QPointF(32, 50), QPointF(32, 24), BLUE, 7);
}

// The CADs of the picker: three kinds of part, each in its own colour.
void cube(QPainter& p, const QColor& colour) {
    const QPointF top(32, 6), left(8, 19), right(56, 19), centre(32, 32), bottomLeft(8, 45), bottomRight(56, 45),
        bottom(32, 58);
    p.setPen(stroke(colour.darker(170), 3));
    p.setBrush(colour.lighter(135));
    p.drawPolygon(QPolygonF({top, right, centre, left}));
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({left, centre, bottom, bottomLeft}));
    p.setBrush(colour.darker(125));
    p.drawPolygon(QPolygonF({centre, right, bottomRight, bottom}));
}

void drawInventorCad(QPainter& p) { cube(p, QColor("#E8A23A")); }

void drawSolidEdgeCad(QPainter& p) {
    // A wedge.
    const QColor colour("#3FA564");
    p.setPen(stroke(colour.darker(170), 3));
    p.setBrush(colour.lighter(135));
    p.drawPolygon(QPolygonF({QPointF(10, 44), QPointF(28, 12), QPointF(58, 24), QPointF(40, 56)}));
    p.setBrush(colour.darker(120));
    p.drawPolygon(QPolygonF({QPointF(10, 44), QPointF(40, 56), QPointF(40, 60), QPointF(10, 48)}));
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({QPointF(40, 56), QPointF(58, 24), QPointF(58, 28), QPointF(40, 60)}));
}

void drawSolidWorksCad(QPainter& p) {
    // A flanged cylinder with its bore.
    const QColor colour("#D2483F");
    p.setPen(stroke(colour.darker(170), 3));
    p.setBrush(colour);
    QPainterPath body;
    body.moveTo(10, 22);
    body.lineTo(10, 44);
    body.arcTo(QRectF(10, 34, 44, 20), 180, 180);
    body.lineTo(54, 22);
    p.drawPath(body);
    p.setBrush(colour.lighter(140));
    p.drawEllipse(QRectF(10, 12, 44, 20));
    p.setBrush(colour.darker(160));
    p.drawEllipse(QRectF(24, 17, 16, 8));
}

void drawMail(QPainter& p) {
    p.setPen(stroke(INK, 3));
    p.setBrush(PAPER);
    p.drawRoundedRect(QRectF(6, 14, 52, 36), 4, 4);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(8, 17), QPointF(32, 36), QPointF(56, 17)}));
}

void drawPhone(QPainter& p) {
    // A handset: a curved grip with the ear and mouth pieces at its ends.
    p.setPen(stroke(GREEN.darker(150), 13));
    p.setBrush(Qt::NoBrush);
    QPainterPath grip(QPointF(16, 12));
    grip.quadTo(QPointF(10, 44), QPointF(50, 50));
    p.drawPath(grip);
    p.setPen(stroke(GREEN, 8));
    p.drawPath(grip);
}

void drawMeeting(QPainter& p) {
    for (auto [x, colour] : std::vector<std::pair<double, QColor>>{{20, BLUE.lighter(130)}, {44, VIOLET.lighter(130)}}) {
        p.setPen(stroke(INK, 3));
        p.setBrush(colour);
        p.drawEllipse(QPointF(x, 20), 9, 9);
        p.drawChord(QRectF(x - 16, 32, 32, 34), 0, 180 * 16);
    }
}

void drawBanner(QPainter& p) {
    // Drawn on 64 units high and 160 wide: a light ground with the flower at its right end.
    QLinearGradient ground(0, 0, 160, 64);
    ground.setColorAt(0, QColor("#FAF9FE"));
    ground.setColorAt(1, VIOLET_LIGHT);
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRect(QRectF(0, 0, 160, 64));
    p.setOpacity(0.35);
    flowerSpike(p, QPointF(146, 62), 52, VIOLET.lighter(120), QColor("#9CC493"));
}

// ---- writing -----------------------------------------------------------------------------------

QImage render(const Drawing& drawing, int width, int height, const QColor& ground = Qt::transparent) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(ground);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(height / 64.0, height / 64.0);
    drawing(p);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

void put16(QByteArray& out, unsigned value) {
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}
void put32(QByteArray& out, unsigned value) {
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

// A 32-bit bitmap with its alpha channel (a version 4 header with bit masks), bottom row first.
QByteArray bmp(const QImage& image) {
    QByteArray out;
    const unsigned header = 14 + 108, pixels = unsigned(image.width() * image.height() * 4);
    out.append("BM", 2);
    put32(out, header + pixels);
    put32(out, 0);
    put32(out, header);
    put32(out, 108);
    put32(out, unsigned(image.width()));
    put32(out, unsigned(image.height()));
    put16(out, 1);
    put16(out, 32);
    put32(out, 3);  // bit fields
    put32(out, pixels);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0x00ff0000);
    put32(out, 0x0000ff00);
    put32(out, 0x000000ff);
    put32(out, 0xff000000);
    put32(out, 0x73524742);  // sRGB
    for (int i = 0; i < 12; ++i) put32(out, 0);
    for (int y = image.height() - 1; y >= 0; --y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            out.append(char(qBlue(c)));
            out.append(char(qGreen(c)));
            out.append(char(qRed(c)));
            out.append(char(qAlpha(c)));
        }
    return out;
}

// A GIF of the picture on a white ground, with the fully transparent pixels transparent:
// colours reduced to 255 by Qt, one colour kept for transparency, LZW-coded.
QByteArray gif(const QImage& image) {
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter p(&flat);
        p.drawImage(0, 0, image);
    }
    QImage indexed = flat.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::PreferDither);
    QVector<QRgb> palette = indexed.colorTable();
    while (palette.size() < 255) palette.append(qRgb(0, 0, 0));
    palette.resize(255);
    const int transparent = 255;
    palette.append(qRgb(255, 255, 255));
    QByteArray out("GIF89a");
    put16(out, unsigned(image.width()));
    put16(out, unsigned(image.height()));
    out.append(char(0xF7));  // a global table of 256 colours
    out.append(char(0));
    out.append(char(0));
    for (QRgb c : palette) {
        out.append(char(qRed(c)));
        out.append(char(qGreen(c)));
        out.append(char(qBlue(c)));
    }
    out.append("\x21\xF9\x04\x01\x00\x00", 6);
    out.append(char(transparent));
    out.append(char(0));
    out.append(',');
    put16(out, 0);
    put16(out, 0);
    put16(out, unsigned(image.width()));
    put16(out, unsigned(image.height()));
    out.append(char(0));
    const int minimum = 8;
    out.append(char(minimum));
    // LZW with variable code sizes, codes packed least significant bit first.
    QByteArray codes;
    unsigned long bits = 0;
    int bitCount = 0;
    int codeSize = minimum + 1;
    const int clear = 1 << minimum, end = clear + 1;
    auto put = [&](int code) {
        bits |= static_cast<unsigned long>(code) << bitCount;
        bitCount += codeSize;
        while (bitCount >= 8) {
            codes.append(char(bits & 0xff));
            bits >>= 8;
            bitCount -= 8;
        }
    };
    std::map<std::pair<int, int>, int> table;
    int next = end + 1;
    put(clear);
    int prefix = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int index = qAlpha(image.pixel(x, y)) == 0 ? transparent : indexed.pixelIndex(x, y);
            if (prefix < 0) {
                prefix = index;
                continue;
            }
            const auto found = table.find({prefix, index});
            if (found != table.end()) {
                prefix = found->second;
                continue;
            }
            put(prefix);
            if (next < 4096) {
                table[{prefix, index}] = next++;
                if (next > (1 << codeSize) && codeSize < 12) ++codeSize;
            } else {
                put(clear);
                table.clear();
                next = end + 1;
                codeSize = minimum + 1;
            }
            prefix = index;
        }
    if (prefix >= 0) put(prefix);
    put(end);
    if (bitCount > 0) codes.append(char(bits & 0xff));
    for (int at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        out.append(char(block.size()));
        out.append(block);
    }
    out.append(char(0));
    out.append(';');
    return out;
}

bool write(const QString& path, const QImage& image) {
    const QString lower = path.toLower();
    bool done = false;
    if (lower.endsWith(".bmp"))
        done = writeFile(path, bmp(image));
    else if (lower.endsWith(".gif"))
        done = writeFile(path, gif(image));
    else if (lower.endsWith(".jpg"))
        done = image.save(path, "JPG", 92);
    else
        done = image.save(path, "PNG");
    std::printf("%s %s\n", done ? "wrote" : "FAILED", path.toLocal8Bit().constData());
    return done;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: %s <core images folder> <view library images folder> <Solid Edge add-in icons folder> "
                     "<SolidWorks add-in icons folder>\n",
                     argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QDir images(QString::fromLocal8Bit(argv[1]));
    const QDir library(QString::fromLocal8Bit(argv[2]));
    const std::vector<QDir> addIns{QDir(QString::fromLocal8Bit(argv[3])), QDir(QString::fromLocal8Bit(argv[4]))};
    images.mkpath("icons");
    library.mkpath(".");
    for (const QDir& addIn : addIns) addIn.mkpath(".");
    bool ok = true;
    const QString icons = images.filePath("icons");

    ok &= write(icons + "/Larkspan_tray.png", render(drawLogo, 64, 64));
    ok &= write(icons + "/fennix-logo.PNG", render(drawLogo, 256, 256));
    ok &= write(images.filePath("dialog-icon.jpg"), render(drawLogo, 64, 64, Qt::white));
    ok &= write(images.filePath("fennix_2019x300.png"), render(drawBanner, 300, 120));
    ok &= write(images.filePath("options.png"), render(drawOptions, 32, 32));
    ok &= write(icons + "/cloud-upload.png", render(drawCloudUpload, 64, 64));
    // The commands' pictures: by the icon name of the command set for the program's own
    // windows, and by the command's key, the method an add-in calls back, for the add-ins'
    // command bars; and for SolidWorks' menus by the command's name, its label in the command
    // set, which the SolidWorks add-in gives as the name its menu item shows and looks its
    // picture up by ("<name>_16.bmp"). A name that differs from the key only in letter case
    // takes the key's file, Windows file names ignoring case (two such files cannot stand in one
    // folder there).
    struct Command {
        const char* icon;
        const char* method;
        const char* label;
        Drawing drawing;
    };
    const std::vector<Command> commands{
        {"ABOUT", "About", "About", drawAbout},
        {"LOGIN", "Login", "Execute Login", drawLogin},
        {"CHECKINRECURSIVE", "CheckInRecursive", "Recursive Check-In from current document", drawCheckIn},
        {"CHECKOUTRECURSIVE", "CheckOutRecursive", "Recursive Check-Out from current document", drawCheckOut},
        {"WORKFLOW", "Workflow", "Workflow of current document", drawWorkflow},
        {"SAVE", "Save", "Save current document", drawSave},
        {"EDITPARTS", "EditParts", "Edit Part Data", drawEditParts},
        {"COMPONENTOPEN", "Search", "Search", drawSearch},
        {"DOCUMENTIMPORT", "SearchImport", "Search for Import", drawDocumentImport},
        {"OPENRELATEDDOCS", "OpenRelatedDocs", "Open related Documents", drawOpenRelated},
        {"CLONE", "Clone", "Clone Part and Document", drawClone},
        {"NEWREVISION", "NewRevision", "New Revision", drawNewRevision},
        {"TO_DO", "Activities", "User Activities", drawToDo},
        {"OPTIONS", "Options", "Options and User Settings", drawOptions}};
    const QDir& solidWorks = addIns.back();
    for (const auto& [icon, method, label, drawing] : commands) {
        for (int size : {16, 24, 32}) {
            const QImage picture = render(drawing, size, size);
            const QString suffix = "_" + QString::number(size);
            ok &= write(icons + "/" + icon + suffix + ".bmp", picture);
            for (const QDir& addIn : addIns) ok &= write(addIn.filePath(method + suffix + ".BMP"), picture);
        }
        if (QString(label).compare(method, Qt::CaseInsensitive) != 0)
            ok &= write(solidWorks.filePath(QString(label) + "_16.bmp"), render(drawing, 16, 16));
    }
    for (const auto& [name, drawing] : std::vector<std::pair<const char*, Drawing>>{
             {"INV.gif", drawInventorCad}, {"EDGE.gif", drawSolidEdgeCad}, {"SLDWORKS.gif", drawSolidWorksCad}})
        ok &= write(icons + "/" + name, render(drawing, 70, 70));
    for (const auto& [name, drawing] : std::vector<std::pair<const char*, Drawing>>{
             {"mail.png", drawMail}, {"phone.png", drawPhone}, {"meeting.png", drawMeeting}, {"todo.png", drawToDo}})
        ok &= write(library.filePath(name), render(drawing, 32, 32));
    return ok ? 0 : 1;
}
