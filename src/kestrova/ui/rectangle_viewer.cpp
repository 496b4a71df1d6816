#include "kestrova/ui/rectangle_viewer.h"

#include <QEventLoop>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QImageReader>
#include <QMouseEvent>
#include <QPen>
#include <QWheelEvent>
#include <cmath>
#include <stdexcept>

namespace kestrova::ui {

RectangleCanvas::RectangleCanvas(const std::vector<CanvasRectangle>& rectangles,
                                 const std::vector<CanvasPicture>& images, QWidget* parent)
    : QGraphicsView(parent) {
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
        const QPixmap pixmap = QPixmap::fromImage(
            image.scaled(40, 40, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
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
    double dx = -w / 2, dy = -h / 2;
    if (a.find('w') != std::string::npos) dx = 0;
    if (a.find('e') != std::string::npos) dx = -w;
    if (a.find('n') != std::string::npos) dy = 0;
    if (a.find('s') != std::string::npos) dy = -h;
    picture.item->setPos(picture.point + QPointF(dx, dy));
}

void RectangleCanvas::do_canvas_zoom(const QPointF& windowPosition, int delta) {
    const QPointF c = mapToScene(windowPosition.toPoint());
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
    canvas.setAttribute(Qt::WA_DeleteOnClose, false);
    QEventLoop loop;
    struct Watcher : QObject {
        QEventLoop* loop;
        explicit Watcher(QEventLoop* l) : loop(l) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Close) loop->quit();
            return false;
        }
    } watcher(&loop);
    canvas.installEventFilter(&watcher);
    canvas.show();
    loop.exec();
}

}  // namespace kestrova::ui
