/*
 * Runs a progress dialog through repeated jobs: _init or reInit resets the counter and stores the
 * message, then each goOn adds the step and repaints.
 */
#include "tabulo/utils_odoo_conn/progress_bar.h"

#include <stdexcept>

#include "common/logging.h"
#include "kestrova/filesystem/traced_error.h"

namespace tabulo::utils_odoo_conn {

OpenProgressBar::OpenProgressBar(const QVariant& parentHWnd) : QProgressDialog(nullptr), _parentHWnd(parentHWnd) {
    setCancelButton(nullptr);
    hide();
}

void OpenProgressBar::_init(int maxIndex, const QString& msg, int step) {
    try {
        setWindowTitle(msg);
        setLabelText(msg);
        setRange(0, maxIndex);
        _step = step;
        _actualIndex = 0;
        message = msg;
        // Stays true from here on, even after close, so goOn throws only before the first set-up.
        setUp_ = true;
        repaint();
    } catch (const std::exception& e) {
        LK_ERROR("Error setting up the progressbar window. Error: " + kestrova::filesystem::exceptionRepr(e));
    }
}

void OpenProgressBar::reInit(int maxIndex, const QString& msg, int step) {
    try {
        show();
    } catch (const std::exception& e) {
        LK_ERROR("Error showing the progressbar window. Error: " + kestrova::filesystem::exceptionRepr(e));
    }
    // Runs even when showing failed, so the later goOn calls still find a bar that is set up.
    _init(maxIndex, msg, step);
}

void OpenProgressBar::goOn(const std::optional<QString>& msg) {
    if (!setUp_) throw std::logic_error("the progress bar was not set up");
    setLabelText(msg && !msg->isEmpty() ? *msg : message);
    // With the default step of 7 the bar moves to 7, 14, 21 and so on.
    _actualIndex += _step;
    setValue(_actualIndex);
    repaint();
}

void OpenProgressBar::close() {
    try {
        // The class name is needed: a bare close() would call this method again without end.
        QProgressDialog::close();
    } catch (const std::exception& e) {
        LK_ERROR("Error closing the progressbar window. Error: " + kestrova::filesystem::exceptionRepr(e));
    }
}

}  // namespace tabulo::utils_odoo_conn
