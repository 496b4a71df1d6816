#pragma once
// The save form's one progress bar: slim enough for the 28-pixel status row, with the
// current message and the percentage done inside the bar. The bar counts its own position:
// reInit starts a run, goOn advances it by the run's step.
#include <QProgressBar>
#include <QString>

namespace kestro_app_larkspan {

class InlineProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit InlineProgressBar(QWidget* parent = nullptr);

    // Shows the bar and starts over: range 0..maxIndex, position 0, the message and step.
    void reInit(int maxIndex = 100, const QString& message = QStringLiteral("Progress"), int step = 7);
    // One step; an empty message shows the last one again.
    void goOn(const QString& message = QString());
    // A new message where the bar stands, without a step: the Upload tells each piece of new
    // products as it is sent, where a long first save stood silent (issue 58 asked for it).
    void say(const QString& message);

    const QString& message() const { return _message; }
    int step() const { return _step; }
    int actualIndex() const { return _actualIndex; }

private:
    QString _message;
    int _step = 1;
    int _actualIndex = 0;
};

}  // namespace kestro_app_larkspan
