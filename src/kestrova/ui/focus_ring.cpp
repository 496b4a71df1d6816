#include "kestrova/ui/focus_ring.h"

#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QWidget>

namespace kestrova::ui {

namespace {

constexpr char RING_NAME[] = "kestrova_focus_ring";

class FocusRing : public QWidget {
public:
    explicit FocusRing(QWidget* window) : QWidget(window), window_(window) {
        setObjectName(RING_NAME);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
        QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
        follow(QApplication::focusWidget());
    }
    QWidget* target() const { return target_.data(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == target_) {
            switch (event->type()) {
                case QEvent::Move:
                case QEvent::Resize:
                case QEvent::Show:
                    place();
                    break;
                case QEvent::Hide:
                    hide();
                    break;
                default:
                    break;
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, false);
        const QRect outer = rect().adjusted(0, 0, -1, -1);
        painter.setPen(QPen(QColor(FOCUS_RING_EDGE), 1));
        painter.drawRect(outer);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(FOCUS_RING_COLOR));
        const int w = FOCUS_RING_WIDTH - 1;
        const QRect inner = outer.adjusted(1, 1, 0, 0);
        painter.drawRect(QRect(inner.left(), inner.top(), inner.width(), w));
        painter.drawRect(QRect(inner.left(), inner.bottom() - w + 1, inner.width(), w));
        painter.drawRect(QRect(inner.left(), inner.top(), w, inner.height()));
        painter.drawRect(QRect(inner.right() - w + 1, inner.top(), w, inner.height()));
    }

private:
    void follow(QWidget* now) {
        if (target_) target_->removeEventFilter(this);
        target_ = nullptr;
        // The focus inside this window, on a widget that takes it from the keyboard; a popup's
        // own list, another window or the window itself has no ring here.
        if (!now || now == window_ || now->window() != window_ || now == this || !(now->focusPolicy() & Qt::TabFocus)) {
            hide();
            return;
        }
        target_ = now;
        target_->installEventFilter(this);
        // Moves of a parent move the widget too: those parents are watched as well.
        for (QWidget* up = now->parentWidget(); up && up != window_; up = up->parentWidget()) up->installEventFilter(this);
        place();
    }
    void place() {
        if (!target_ || !target_->isVisible()) {
            hide();
            return;
        }
        const int m = FOCUS_RING_MARGIN + FOCUS_RING_WIDTH;
        const QRect at(target_->mapTo(window_, QPoint(0, 0)), target_->size());
        // Kept inside the window: at its edges the band is drawn over the widget's own border.
        setGeometry(at.adjusted(-m, -m, m, m).intersected(window_->rect()));
        // Only the band is drawn: the widget under it stays in sight and usable.
        const QRect all = rect();
        QRegion band(all);
        band -= QRegion(all.adjusted(FOCUS_RING_WIDTH + 1, FOCUS_RING_WIDTH + 1, -FOCUS_RING_WIDTH - 1,
                                     -FOCUS_RING_WIDTH - 1));
        setMask(band);
        raise();
        show();
        update();
    }

    QWidget* window_;
    QPointer<QWidget> target_;
};

FocusRing* ringOf(const QWidget* window) {
    if (!window) return nullptr;
    return window->findChild<FocusRing*>(RING_NAME, Qt::FindDirectChildrenOnly);
}

}  // namespace

void installFocusRing(QWidget* window) {
    if (!window || ringOf(window)) return;
    new FocusRing(window);
}

QWidget* focusRingTarget(const QWidget* window) {
    auto* ring = ringOf(window);
    return ring && !ring->isHidden() ? ring->target() : nullptr;
}

}  // namespace kestrova::ui
