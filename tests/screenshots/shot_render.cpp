#include "shot_render.h"

#include <QApplication>

namespace screenshots {

std::unique_ptr<QWidget> showShot(const Shot& shot) {
    std::unique_ptr<QWidget> widget(shot.render());
    if (!widget) return widget;
    // Shown as a window shows itself: one given no size takes the size its layout asks for.
    widget->show();
    QApplication::processEvents();
    return widget;
}

}  // namespace screenshots
