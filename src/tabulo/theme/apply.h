#pragma once
// Puts the application-wide stylesheet on the running application or on one widget.
class QWidget;

namespace tabulo::theme {

// Styles `target`, or the running application when none is given. Without a target the first
// call that finds an application styles it and later ones answer false, unless `force`.
// Answers whether a sheet was set.
bool apply(QWidget* target = nullptr, bool force = false);

}  // namespace tabulo::theme
