#pragma once
// Shows a shot's widget as a user first sees it on the user screen: at the size the widget
// gives itself, else at the size its layout asks for, its events handled.
#include <QWidget>
#include <memory>

#include "screenshot_registry.h"

namespace screenshots {

// The shot's widget, shown; null when the shot skips. A shot's error passes on.
std::unique_ptr<QWidget> showShot(const Shot& shot);

}  // namespace screenshots
