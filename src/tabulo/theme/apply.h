#pragma once
// Puts the application-wide stylesheet on the running application, on a given application or on
// one widget.
class QObject;

namespace tabulo::theme {

// Styles `target` (a QApplication or a QWidget), or the running application when none is given.
// Without a target the first call that finds an application styles it and later ones answer
// false, unless `force`. Answers whether a sheet was set: a target that is neither an
// application nor a widget has no sheet and answers false.
bool apply(QObject* target = nullptr, bool force = false);

}  // namespace tabulo::theme
