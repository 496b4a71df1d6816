/*
 * Two field widgets that keep a stored value and an editor in step. An edit arrives by the
 * editor's Qt signal in valueChanged(), which rewrites currentValue and then tells the view;
 * setValue() goes the other way, filling the editor first and storing the value last. Date keeps
 * the calendar day as it is, while Datetime converts between UTC and the user's zone in both
 * directions through userZone().
 */
#include "tabulo/objects/date/date.h"

#include <QHBoxLayout>

#include "common/pycompat.h"
#include "tabulo/objects/connector.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/utils_odoo_conn/conversions.h"
#include "tabulo/utils_odoo_conn/inert_text.h"
#include "tabulo/utils_odoo_conn/log.h"
#include "tabulo/widgets/empty_date_edit.h"

namespace tabulo::objects {

namespace k = utils_odoo_conn::constants;
namespace uoc = utils_odoo_conn;

Date::Date(QWidget* qtParent, const ArchElement& xmlField, const common::Value& fieldsDefinition, ViewConnector* rpc,
           bool chatter)
    : OdooFieldTemplate(qtParent, xmlField, fieldsDefinition, rpc) {
    isChatterWidget = chatter;
    getQtObject();
}

void Date::getQtObject() {
    auto* edit = new widgets::EmptyDateTimeEdit(this, true);
    connect(edit, &QDateTimeEdit::dateChanged, this, [this](const QDate& newDate) { valueChanged(newDate); });
    // Stores the edit in widgetQtObj, which editor() casts back without a check, so editor() must
    // not be used before this call.
    installInput(edit, k::DATE_STYLE);
    leaveWheelToTheForm(edit);
}

widgets::EmptyDateTimeEdit* Date::editor() const { return static_cast<widgets::EmptyDateTimeEdit*>(widgetQtObj); }

void Date::setValue(const common::Value& newVal, const std::string&) {
    // Parsed before anything is touched: a text that is no date throws here and leaves editor and
    // currentValue as they were.
    const std::optional<QDate> date = uoc::odooDate(newVal);
    if (date) editor()->setDate(*date);
    else editor()->setEmpty();
    // Comes after the editor is filled, because the editor's change signal may run valueChanged()
    // in between; this assignment has the last word.
    currentValue = date ? common::Value(date->toString(QStringLiteral("yyyy-MM-dd")).toStdString()) : common::Value(false);
}

void Date::valueChanged(const QDate& newDate) {
    // A date edit holds some date even while it shows nothing, so emptiness is asked of the editor
    // and not read from newDate.
    if (editor()->isEmpty() || !newDate.isValid()) currentValue = false;
    else currentValue = newDate.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    valueTemplateChanged();
}

void Date::setReadonly(bool val) {
    OdooFieldTemplate::setReadonly(val);
    applyReadonlyLook(editor(), val, k::DATE_STYLE, k::DATE_STYLE + k::READONLY_STYLE, k::DATE_STYLE);
}

Datetime::Datetime(QWidget* qtParent, const ArchElement& xmlField, const common::Value& fieldsDefinition,
                   ViewConnector* rpc, bool chatter)
    : OdooFieldTemplate(qtParent, xmlField, fieldsDefinition, rpc) {
    isChatterWidget = chatter;
    getQtObject();
}

void Datetime::getQtObject() {
    auto* edit = new widgets::EmptyDateTimeEdit(this, false);
    connect(edit, &QDateTimeEdit::dateTimeChanged, this,
            [this](const QDateTime& newDateTime) { valueChanged(newDateTime); });
    installInput(edit, k::DATE_STYLE);
    leaveWheelToTheForm(edit);
}

widgets::EmptyDateTimeEdit* Datetime::editor() const {
    return static_cast<widgets::EmptyDateTimeEdit*>(widgetQtObj);
}

QTimeZone Datetime::userZone() {
    common::Value context = common::Value::object();
    // With no connector or a failed call the context stays empty, and userTimezone() decides the
    // zone from that.
    if (odooConnector) {
        try {
            context = odooConnector->rpcConnector().contextUser();
        } catch (const std::exception&) {
        }
    }
    const common::Value tz = context.contains("tz") ? context["tz"] : common::Value(false);
    // Only a non-empty name that Qt cannot resolve is reported; a missing, false or empty zone
    // passes silently.
    if (tz.is_string() && !tz.get<std::string>().empty() &&
        !QTimeZone(QByteArray::fromStdString(tz.get<std::string>())).isValid()) {
        const std::string name = tz.get<std::string>();
        // Said once, in the log and on the editor: shown silently in UTC, the times would read
        // as the user's own wall-clock times and be hours off.
        if (reportedZone_ != name) {
            // This runs for every value set or edited, so the name is remembered to keep the log
            // from filling; a different unknown name is reported again.
            reportedZone_ = name;
            uoc::logWarning("The time zone " + common::pycompat::repr(name) +
                                " of the user is not known here: date-times are shown and written in UTC",
                            "userZone");
            editor()->setToolTip(uoc::literalMarkup(
                QString::fromStdString("Unknown time zone " + common::pycompat::repr(name) + ": shown in UTC")));
        }
    }
    return uoc::userTimezone(context);
}

void Datetime::setValue(const common::Value& newVal, const std::string&) {
    const QTimeZone zone = userZone();
    const std::optional<QDateTime> local = uoc::utcToUser(newVal, zone);
    const std::optional<QDateTime> utc = uoc::odooDatetime(newVal);
    // Rebuilt from bare date and time so that the editor shows the user's clock without a second
    // conversion: 10:00:00 UTC in July appears as 12:00:00 for Europe/Paris.
    if (local) editor()->setDateTime(QDateTime(local->date(), local->time()));
    else editor()->setEmpty();
    // Taken from the incoming UTC value, not read back from the editor, since an hour repeated
    // when clocks go back has no single UTC time.
    currentValue = utc ? common::Value(utc->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString())
                       : common::Value(false);
}

void Datetime::valueChanged(const QDateTime& newDateTime) {
    // The editor's time is the user's clock, so 12:00:00 in Paris in July is stored as 10:00:00.
    if (editor()->isEmpty()) currentValue = false;
    else currentValue = uoc::userToUtc(newDateTime, userZone());
    valueTemplateChanged();
}

void Datetime::setReadonly(bool val) {
    OdooFieldTemplate::setReadonly(val);
    applyReadonlyLook(editor(), val, k::DATE_STYLE, k::DATE_STYLE + k::READONLY_STYLE, k::DATE_STYLE);
}

}  // namespace tabulo::objects
