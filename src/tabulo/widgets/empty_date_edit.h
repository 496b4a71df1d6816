#pragma once
// A date or date-and-time editor whose value can be empty. The empty value is 1900-01-01
// 00:00, local time, the editor's minimum, drawn as one blank. The calendar of an empty editor
// opens on today's month, a step from empty starts from now, and Delete or Backspace over the
// whole text empties the editor.
#include <QDateTimeEdit>

namespace tabulo::widgets {

// The empty value: the minimum of every editor.
QDateTime EMPTY();
// Drawn for the empty value (one blank: Qt takes an empty special text as none).
inline const char* const SPECIAL_TEXT = " ";

class EmptyDateTimeEdit : public QDateTimeEdit {
    Q_OBJECT
public:
    explicit EmptyDateTimeEdit(QWidget* parent = nullptr, bool dateOnly = false);

    bool isEmpty() const;
    void setEmpty();
    // Now, local time, cut to the minute.
    static QDateTime _now();

    void stepBy(int steps) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// The locale's short date format with the year always written with four digits.
QString fourDigitYearFormat(const QString& format);

}  // namespace tabulo::widgets
