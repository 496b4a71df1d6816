#pragma once
// Values crossing between widgets and the ERP: binary content by server version, onchange values,
// and dates and date-times, which the ERP keeps in UTC and the user reads in the time zone set on
// their ERP user.
//
// A plain date-time (one without a zone, the wall-clock time) is a QDateTime in Qt::UTC whose
// date() and time() are that wall-clock time: UTC has no daylight-saving gaps, so no field is
// ever moved. Date-times arrive from the ERP as text: "%Y-%m-%d %H:%M:%S" over JSON-RPC and
// "%Y%m%dT%H:%M:%S" (XML-RPC's dateTime.iso8601) over XML-RPC; both are read.
#include <QDate>
#include <QDateTime>
#include <QTimeZone>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/value.h"

namespace tabulo::utils_odoo_conn {

inline constexpr const char* ODOO_DATETIME_FORMAT = "%Y-%m-%d %H:%M:%S";
inline constexpr const char* ODOO_DATE_FORMAT = "%Y-%m-%d";

// A date or date-time text that does not match its form.
class DateParseError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// "raw" from server version 20 on (and for a version that is no whole number), else "datas".
std::string attachmentContentField(const common::Value& serverVersion);
// A binary field's base64 content: the "content" of a version-20 record, else the value
// itself; the empty text when it holds none.
common::Value binaryContent(const common::Value& value);

// A widget's value: a JSON value, or the date or date-time a date widget hands in.
using WidgetValue = std::variant<common::Value, QDate, QDateTime>;
// The value to send in an onchange. Throws std::invalid_argument ("%r cannot be sent to an
// onchange") for a value that cannot be sent; the caller leaves that one field out.
common::Value widgetValueToOnchange(const WidgetValue& value, std::string_view fieldType = "");
// An onchange's many-to-one record {"id", "display_name"} as the widgets' [id, name] pair
// (false for no id); any other value unchanged.
common::Value onchangeValueToWidget(const common::Value& value);

// The zone of the user context's "tz"; UTC when it is missing, empty or unknown.
QTimeZone userTimezone(const common::Value& contextUser);
// The same for a connector that holds its RPC connection (rpc_connector, or rpcConnector()),
// or for an RPC connection itself (contextUser()).
template <class Conn>
QTimeZone userTimezone(const Conn& connector);

// A date-time as the ERP answered it (text, false, none or a QDateTime): UTC as a plain
// date-time, none for no value. Throws DateParseError for a text of neither form.
using ErpDateTime = std::variant<common::Value, QDateTime>;
std::optional<QDateTime> odooDatetime(const ErpDateTime& value);
// That date-time in the user's wall-clock time (plain), none for no value.
std::optional<QDateTime> utcToUser(const ErpDateTime& value, const QTimeZone& userZone);
// The same as text in ODOO_DATETIME_FORMAT, the empty text for no value.
std::string utcToUserText(const ErpDateTime& value, const QTimeZone& userZone);
// The user's wall-clock time (a QDateTime's fields, whatever zone it carries) as the ERP's UTC
// text, or false for no value or an invalid QDateTime. A time the zone skips at a change of
// daylight-saving time is read as Qt places it (moved past the gap); a repeated time as its
// first occurrence.
common::Value userToUtc(const ErpDateTime& value, const QTimeZone& userZone);
// A date as the ERP answered it (text, false, none, a QDate or a QDateTime), none for no value.
// Throws DateParseError for a text shorter than a date or of neither form.
using ErpDate = std::variant<common::Value, QDate, QDateTime>;
std::optional<QDate> odooDate(const ErpDate& value);

template <class Conn>
std::optional<QDateTime> utcToUser(const ErpDateTime& value, const Conn& connector) {
    return utcToUser(value, userTimezone(connector));
}
template <class Conn>
std::string utcToUserText(const ErpDateTime& value, const Conn& connector) {
    return utcToUserText(value, userTimezone(connector));
}
template <class Conn>
common::Value userToUtc(const ErpDateTime& value, const Conn& connector) {
    return userToUtc(value, userTimezone(connector));
}

namespace detail {
template <class P>
const auto& deref(const P& p) {
    if constexpr (requires { *p; }) return *p;
    else return p;
}
}  // namespace detail

template <class Conn>
QTimeZone userTimezone(const Conn& connector) {
    if constexpr (requires { connector.rpc_connector; })
        return userTimezone(detail::deref(connector.rpc_connector));
    else if constexpr (requires { connector.rpcConnector(); })
        return userTimezone(detail::deref(connector.rpcConnector()));
    else
        return userTimezone(connector.contextUser());
}

}  // namespace tabulo::utils_odoo_conn
