#pragma once
// A developer's window that shows outlined rectangles and small pictures of a computed
// layout on a canvas: the mouse wheel zooms about the pointer, dragging with the left button
// pans. Pictures are shown at 40 by 40 pixels and keep that size when zooming; only their
// anchor points move.
#include <QGraphicsView>
#include <QImage>
#include <QString>
#include <string>
#include <vector>

class QGraphicsPixmapItem;
class QGraphicsRectItem;

namespace kestrova::ui {

struct CanvasRectangle {
    double x = 0, y = 0, x1 = 0, y1 = 0;
    std::string colour;  // a colour name ("red") or "#rrggbb"
};
struct CanvasPicture {
    double x = 0, y = 0;
    std::string path;
    std::string anchor = "center";  // "n", "ne", "e", "se", "s", "sw", "w", "nw" or "center"
};

class RectangleCanvas : public QGraphicsView {
public:
    // Throws std::runtime_error for a picture that cannot be read.
    RectangleCanvas(const std::vector<CanvasRectangle>& rectangles, const std::vector<CanvasPicture>& images,
                    QWidget* parent = nullptr);

    // Scales every item about the window position by 1.001 to the power of the wheel delta
    // (120 a notch, positive away from the user).
    void do_canvas_zoom(const QPointF& windowPosition, int delta);
    // Moves the drawing by the pointer's travel since the mark.
    void scanMark(const QPointF& windowPosition);
    void scanDragTo(const QPointF& windowPosition);

    std::vector<QGraphicsRectItem*> rectangleItems;
    std::vector<QGraphicsPixmapItem*> pictureItems;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    struct Anchored {
        QGraphicsPixmapItem* item;
        QPointF point;
        std::string anchor;
    };
    std::vector<Anchored> anchored_;
    QPointF mark_;
    void place(Anchored& picture);
};

// Shows the window titled `text` (1200 by 800) and returns once the user closes it.
void draw_rectangle(const QString& text = "Canvas Square", const std::vector<CanvasRectangle>& rectangles = {},
                    const std::vector<CanvasPicture>& images = {});

// The picture scaled to exactly width by height, whatever its aspect ratio, through a Lanczos
// filter (three lobes, widened by the reduction as an image library's antialiasing resize
// does); an empty size or picture gives an empty picture.
QImage scaledLanczos(const QImage& image, int width, int height);

// Makes this window the barcode stamping's developer preview.
void installDeveloperPreview();

}  // namespace kestrova::ui
