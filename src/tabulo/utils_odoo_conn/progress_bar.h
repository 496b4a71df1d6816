#pragma once
// The library's progress window for a long job on the GUI thread: no cancel button; set up with
// a maximum, a message and a step, then advanced one step per unit of work with an immediate
// repaint, so it stays current while the job keeps the event loop busy.
#include <QProgressDialog>
#include <QString>
#include <QVariant>
#include <optional>

namespace tabulo::utils_odoo_conn {

class OpenProgressBar : public QProgressDialog {
    Q_OBJECT
public:
    // `parentHWnd` is kept and not otherwise used: the dialog has no parent widget.
    explicit OpenProgressBar(const QVariant& parentHWnd = {});

    // Sets up a new run without showing the dialog. Failures are logged, never raised.
    void _init(int maxIndex = 100, const QString& message = "Progress", int step = 7);
    // Shows the dialog, then sets it up as _init does.
    void reInit(int maxIndex = 100, const QString& message = "Progress", int step = 7);
    // One step further; shows `message` for this step, or the set-up message when none or
    // empty. Throws std::logic_error before any set-up.
    void goOn(const std::optional<QString>& message = std::nullopt);
    // Closes the dialog; a failure is logged, never raised.
    void close();

    QVariant _parentHWnd;
    int _step = 0;
    int _actualIndex = 0;
    QString message;

private:
    bool setUp_ = false;
};

}  // namespace tabulo::utils_odoo_conn
