#include "kestro_app_larkspan/save_form/inline_progress_bar.h"

namespace kestro_app_larkspan {

InlineProgressBar::InlineProgressBar(QWidget* parent) : QProgressBar(parent), _message(QStringLiteral("Progress")) {
    setTextVisible(true);
}

void InlineProgressBar::reInit(int maxIndex, const QString& message, int step) {
    show();
    setRange(0, maxIndex);
    _step = step;
    _actualIndex = 0;
    _message = message;
    setValue(0);
    setFormat(message + QStringLiteral(" %p%"));
}

void InlineProgressBar::goOn(const QString& message) {
    if (!message.isEmpty()) _message = message;
    _actualIndex += _step;
    // Nothing is painted nor told to accessibility while the bar is not on screen, yet setValue
    // reads the whole format twice to decide what to repaint: with a long message (a file's
    // path), once per row of an upload run on a form not shown. A format it reads at once
    // stands in during the change; the value, the format and the text end the same.
    if (!isVisible()) setFormat(QStringLiteral("%v"));
    setValue(_actualIndex);
    setFormat(_message + QStringLiteral(" %p%"));
}

void InlineProgressBar::say(const QString& message) {
    _message = message;
    setFormat(_message + QStringLiteral(" %p%"));
}

}  // namespace kestro_app_larkspan
