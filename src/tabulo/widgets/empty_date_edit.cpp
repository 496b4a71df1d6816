#include "tabulo/widgets/empty_date_edit.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

namespace tabulo::widgets {

QDateTime EMPTY() { return QDateTime(QDate(1900, 1, 1), QTime(0, 0, 0, 0)); }

QString fourDigitYearFormat(const QString& format) {
    if (format.contains(QLatin1String("yyyy"))) return format;
    QString out = format;
    const int at = out.indexOf(QLatin1String("yy"));
    if (at >= 0) out.replace(at, 2, QLatin1String("yyyy"));
    else if (out.contains(QLatin1Char('y'))) out.replace(out.indexOf(QLatin1Char('y')), 1, QLatin1String("yyyy"));
    return out;
}

EmptyDateTimeEdit::EmptyDateTimeEdit(QWidget* parent, bool dateOnly) : QDateTimeEdit(parent) {
    // The locale's short format of a date (or of a date and a time, the base editor's own), but
    // with the year in four digits: many locales write it in two ("M/d/yy"), and the editor
    // reads two typed digits as a year of the 1900s, so a user correcting 10/17/26 would store
    // 1926, and a date before 1900 or after 1999 could not be typed at all.
    const QString format = dateOnly ? QLocale().dateFormat(QLocale::ShortFormat)
                                    : QLocale().dateTimeFormat(QLocale::ShortFormat);
    setDisplayFormat(fourDigitYearFormat(format));
    setMinimumDateTime(EMPTY());
    setSpecialValueText(QString::fromLatin1(SPECIAL_TEXT));
    setCalendarPopup(true);
    setEmpty();
}

bool EmptyDateTimeEdit::isEmpty() const { return dateTime() <= minimumDateTime(); }

void EmptyDateTimeEdit::setEmpty() { setDateTime(minimumDateTime()); }

QDateTime EmptyDateTimeEdit::_now() {
    const QDateTime now = QDateTime::currentDateTime();
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), 0, 0));
}

void EmptyDateTimeEdit::stepBy(int steps) {
    if (isEmpty()) {
        setDateTime(_now());
        return;
    }
    QDateTimeEdit::stepBy(steps);
}

void EmptyDateTimeEdit::mousePressEvent(QMouseEvent* event) {
    const bool wasEmpty = isEmpty();
    QDateTimeEdit::mousePressEvent(event);
    if (wasEmpty) {
        if (QCalendarWidget* calendar = calendarWidget()) {
            const QDate today = QDate::currentDate();
            calendar->setCurrentPage(today.year(), today.month());
        }
    }
}

void EmptyDateTimeEdit::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
        lineEdit()->selectedText() == lineEdit()->text()) {
        setEmpty();
        return;
    }
    QDateTimeEdit::keyPressEvent(event);
}

}  // namespace tabulo::widgets
