/*
 * Draws outlined rectangles and small pictures on a fixed canvas that the mouse can zoom and pan.
 * The view's transform stays untouched: the mouse handlers pass the pointer's position to the zoom
 * and drag methods, which rewrite the coordinates of the items themselves. A picture's place is
 * kept as an anchor point, from which place() works out the item's corner after each change.
 * draw_rectangle runs the canvas in an event loop of its own, and installDeveloperPreview hands
 * that to the filesystem code as a callback.
 */
#include "kestrova/ui/rectangle_viewer.h"

#include <QEventLoop>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QImageReader>
#include <QMouseEvent>
#include <QPen>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "kestrova/filesystem/barcode.h"

namespace kestrova::ui {

namespace {

double lanczos3(double x) {
    x = std::abs(x);
    // The formula below would be 0/0 at zero, where its limit is 1. Further out the weight falls
    // and changes sign: about 0.61 at 0.5 and about -0.14 at 1.5.
    if (x < 1e-12) return 1.0;
    if (x >= 3.0) return 0.0;
    const double px = std::numbers::pi * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// For each of `out` places along a line of `in` samples: the first sample it reads and the
// normalised weights of the samples from there.
struct Taps {
    int first = 0;
    std::vector<double> weights;
};

std::vector<Taps> taps(int in, int out) {
    // Above 1 the picture shrinks, and the kernel is stretched by the same factor so that no
    // sample is passed over. From 100 samples to 40 the scale is 2.5 and the support 7.5: place 10
    // is centred on 26.25 and reads samples 18 to 33.
    const double scale = double(in) / double(out);
    const double widen = std::max(scale, 1.0);
    const double support = 3.0 * widen;
    std::vector<Taps> all(out);
    for (int i = 0; i < out; ++i) {
        const double centre = (i + 0.5) * scale;
        const int from = std::max(0, int(std::floor(centre - support)));
        const int to = std::min(in, int(std::ceil(centre + support)));
        Taps& t = all[i];
        t.first = from;
        double sum = 0;
        for (int j = from; j < to; ++j) {
            const double w = lanczos3((j + 0.5 - centre) / widen);
            t.weights.push_back(w);
            sum += w;
        }
        // Near the ends the kernel is cut off and its weights add up differently; dividing by
        // their sum keeps a flat colour flat right to the edge.
        if (sum != 0)
            for (double& w : t.weights) w /= sum;
    }
    return all;
}

}  // namespace

QImage scaledLanczos(const QImage& image, int width, int height) {
    if (image.isNull() || width <= 0 || height <= 0) return QImage();
    // Premultiplied, so that a transparent neighbour lends no colour.
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int sw = source.width(), sh = source.height();
    const auto across = taps(sw, width);
    const auto down = taps(sh, height);
    // Across first: one row of sh by width, four channels each.
    std::vector<double> middle(std::size_t(sh) * width * 4);
    for (int y = 0; y < sh; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            double c[4] = {0, 0, 0, 0};
            const auto& t = across[x];
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                const QRgb p = row[t.first + int(k)];
                c[0] += t.weights[k] * qAlpha(p);
                c[1] += t.weights[k] * qRed(p);
                c[2] += t.weights[k] * qGreen(p);
                c[3] += t.weights[k] * qBlue(p);
            }
            std::copy(c, c + 4, middle.begin() + (std::size_t(y) * width + x) * 4);
        }
    }
    QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
    // The negative lobes overshoot at sharp edges, to -9 or 268 say, so a sum is rounded and held
    // within a byte before it is packed.
    auto clamp = [](double v) { return int(std::clamp(std::lround(v), 0L, 255L)); };
    for (int y = 0; y < height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        const auto& t = down[y];
        for (int x = 0; x < width; ++x) {
            double c[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                const double* m = &middle[(std::size_t(t.first + int(k)) * width + x) * 4];
                for (int ch = 0; ch < 4; ++ch) c[ch] += t.weights[k] * m[ch];
            }
            const int a = clamp(c[0]);
            // A premultiplied colour never exceeds its alpha.
            row[x] = qRgba(std::min(clamp(c[1]), a), std::min(clamp(c[2]), a), std::min(clamp(c[3]), a), a);
        }
    }
    return out.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

RectangleCanvas::RectangleCanvas(const std::vector<CanvasRectangle>& rectangles,
                                 const std::vector<CanvasPicture>& images, QWidget* parent)
    : QGraphicsView(parent) {
    // The scene is as large as the frameless view, so one scene unit is one window pixel and
    // scanDragTo can add pointer travel to item coordinates directly. As the view's child it is
    // freed, with its items, even when an unreadable picture makes this constructor throw.
    auto* scene = new QGraphicsScene(0, 0, 1200, 800, this);
    setScene(scene);
    setFixedSize(1200, 800);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFrameShape(QFrame::NoFrame);
    setBackgroundBrush(Qt::white);
    for (const auto& r : rectangles) {
        auto* item = scene->addRect(QRectF(QPointF(r.x, r.y), QPointF(r.x1, r.y1)).normalized(),
                                    QPen(QColor(QString::fromStdString(r.colour)), 1));
        rectangleItems.push_back(item);
    }
    for (const auto& p : images) {
        QImageReader reader(QString::fromStdString(p.path));
        const QImage image = reader.read();
        if (image.isNull())
            throw std::runtime_error("Cannot read the picture '" + p.path + "': " + reader.errorString().toStdString());
        const QPixmap pixmap = QPixmap::fromImage(scaledLanczos(image, 40, 40));
        auto* item = scene->addPixmap(pixmap);
        pictureItems.push_back(item);
        anchored_.push_back({item, QPointF(p.x, p.y), p.anchor});
        place(anchored_.back());
    }
}

void RectangleCanvas::place(Anchored& picture) {
    const double w = 40, h = 40;
    // A compass point names the picture's point on (x, y); "center" (or anything else) its middle.
    const std::string a = picture.anchor == "center" ? std::string() : picture.anchor;
    // With "ne" the offset becomes (-40, 0), so the top right corner lies on the point; with "s"
    // it is (-20, -40). "center" had to be blanked first, because its own letters e and n would
    // read as "ne".
    double dx = -w / 2, dy = -h / 2;
    if (a.find('w') != std::string::npos) dx = 0;
    if (a.find('e') != std::string::npos) dx = -w;
    if (a.find('n') != std::string::npos) dy = 0;
    if (a.find('s') != std::string::npos) dy = -h;
    picture.item->setPos(picture.point + QPointF(dx, dy));
}

void RectangleCanvas::do_canvas_zoom(const QPointF& windowPosition, int delta) {
    const QPointF c = mapToScene(windowPosition.toPoint());
    // One notch of 120 gives about 1.127, and -120 its reciprocal. A corner 100 from the pointer
    // moves to about 112.7 from it, while the point under the pointer stays put. Only geometry
    // changes, so outlines stay one pixel wide.
    const double factor = std::pow(1.001, delta);
    for (auto* item : rectangleItems) {
        const QRectF r = item->rect();
        item->setRect(QRectF(c + (r.topLeft() - c) * factor, c + (r.bottomRight() - c) * factor));
    }
    for (auto& picture : anchored_) {
        picture.point = c + (picture.point - c) * factor;
        place(picture);
    }
}

void RectangleCanvas::scanMark(const QPointF& windowPosition) { mark_ = windowPosition; }

void RectangleCanvas::scanDragTo(const QPointF& windowPosition) {
    const QPointF move = windowPosition - mark_;
    // The mark follows the pointer, so each event adds only the travel since the last one: going
    // from 100 to 110 and then to 115 moves the items by 10 and then by 5.
    mark_ = windowPosition;
    for (auto* item : rectangleItems) item->setRect(item->rect().translated(move));
    for (auto& picture : anchored_) {
        picture.point += move;
        place(picture);
    }
}

void RectangleCanvas::wheelEvent(QWheelEvent* event) {
    do_canvas_zoom(event->position(), event->angleDelta().y());
    event->accept();
}

void RectangleCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) scanMark(event->position());
    event->accept();
}

void RectangleCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) scanDragTo(event->position());
    event->accept();
}

void draw_rectangle(const QString& text, const std::vector<CanvasRectangle>& rectangles,
                    const std::vector<CanvasPicture>& images) {
    RectangleCanvas canvas(rectangles, images);
    canvas.setWindowTitle(text);
    // The canvas lives on the stack, so Qt must not delete it when it closes.
    canvas.setAttribute(Qt::WA_DeleteOnClose, false);
    QEventLoop loop;
    struct Watcher : QObject {
        QEventLoop* loop;
        explicit Watcher(QEventLoop* l) : loop(l) {}
        bool eventFilter(QObject*, QEvent* event) override {
            // The filter only learns of the close to end the loop; returning false lets the canvas
            // handle the event as usual.
            if (event->type() == QEvent::Close) loop->quit();
            return false;
        }
    } watcher(&loop);
    canvas.installEventFilter(&watcher);
    canvas.show();
    loop.exec();
}

void installDeveloperPreview() {
    namespace kf = kestrova::filesystem;
    // The callback shows the canvas itself, so the code that asked for the preview waits until the
    // window is closed, and an unreadable picture throws into that code.
    kf::setDeveloperPreview([](const std::string& title, const std::vector<kf::PreviewRectangle>& rectangles,
                               const std::vector<kf::PreviewImage>& images) {
        std::vector<CanvasRectangle> shown;
        for (const auto& r : rectangles) shown.push_back({r.x0, r.y0, r.x1, r.y1, r.colour});
        std::vector<CanvasPicture> pictures;
        for (const auto& i : images) pictures.push_back({i.x, i.y, i.path, i.anchor});
        draw_rectangle(QString::fromStdString(title), shown, pictures);
    });
}

}  // namespace kestrova::ui
