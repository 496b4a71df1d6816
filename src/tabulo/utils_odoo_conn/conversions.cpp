#include "tabulo/utils_odoo_conn/conversions.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "common/pycompat.h"
#include "tabulo/utils_odoo_conn/expr_value.h"

namespace tabulo::utils_odoo_conn {

namespace pyc = common::pycompat;

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads `text` whole by a format of %Y (four digits), %m %d %H %M %S (one or two digits) and
// literal characters. Fields not in the format stay as given.
struct Fields {
    int year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

Fields parseFormat(std::string_view text, std::string_view format) {
    Fields f;
    size_t i = 0;
    auto bad = [&]() -> DateParseError {
        return DateParseError("time data " + reprText(std::string(text)) + " does not match format " +
                              reprText(std::string(format)));
    };
    for (size_t k = 0; k < format.size(); ++k) {
        if (format[k] != '%') {
            if (i >= text.size() || text[i] != format[k]) throw bad();
            ++i;
            continue;
        }
        const char d = format[++k];
        const size_t maxDigits = d == 'Y' ? 4 : 2;
        size_t n = 0;
        int v = 0;
        while (n < maxDigits && i < text.size() && isDigit(text[i])) v = v * 10 + (text[i++] - '0'), ++n;
        if (n == 0 || (d == 'Y' && n != 4)) throw bad();
        switch (d) {
            case 'Y': f.year = v; break;
            case 'm': f.month = v; break;
            case 'd': f.day = v; break;
            case 'H': f.hour = v; break;
            case 'M': f.minute = v; break;
            case 'S': f.second = v; break;
            default: throw bad();
        }
    }
    if (i != text.size()) throw DateParseError("unconverted data remains: " + std::string(text.substr(i)));
    if (!QDate::isValid(f.year, f.month, f.day) || f.hour > 23 || f.minute > 59 || f.second > 59)
        throw DateParseError("time data " + reprText(std::string(text)) + " is out of range");
    return f;
}

QDateTime plain(const QDate& d, const QTime& t) { return QDateTime(d, t, Qt::UTC); }

QDateTime plainOf(const Fields& f) {
    return plain(QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second));
}

// "20240501T10:00:00": the XML-RPC form of a date-time.
bool isXmlRpcForm(std::string_view s) {
    if (s.size() < 9 || s[8] != 'T') return false;
    for (size_t i = 0; i < 8; ++i)
        if (!isDigit(s[i])) return false;
    return true;
}

// Up to n code points of a text (the texts here are ASCII when they are dates at all).
std::string_view prefix(std::string_view s, size_t n) { return s.substr(0, std::min(n, s.size())); }

std::string formatPlain(const QDateTime& dt) {
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

}  // namespace

std::string attachmentContentField(const common::Value& serverVersion) {
    std::optional<long long> version;
    if (serverVersion.is_boolean()) version = serverVersion.get<bool>() ? 1 : 0;
    else if (serverVersion.is_number_integer()) version = serverVersion.get<long long>();
    else if (serverVersion.is_number_float()) {
        const double d = serverVersion.get<double>();
        if (std::isfinite(d)) version = static_cast<long long>(std::trunc(d));
    } else if (serverVersion.is_string()) {
        std::string s = serverVersion.get<std::string>();
        const auto first = s.find_first_not_of(" \t\r\n\f\v"), last = s.find_last_not_of(" \t\r\n\f\v");
        s = first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
        size_t p = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
        if (p < s.size() && s.find_first_not_of("0123456789", p) == std::string::npos && s.size() <= 18)
            version = std::stoll(s);
    }
    if (!version) return "raw";
    return *version >= 20 ? "raw" : "datas";
}

common::Value binaryContent(const common::Value& value) {
    if (value.is_object()) {
        const auto it = value.find("content");
        return it != value.end() && pyc::truthy(*it) ? *it : common::Value("");
    }
    return pyc::truthy(value) ? value : common::Value("");
}

common::Value widgetValueToOnchange(const WidgetValue& value, std::string_view fieldType) {
    if (const auto* dt = std::get_if<QDateTime>(&value)) {
        if (!dt->isValid()) return false;
        return formatPlain(*dt);
    }
    if (const auto* d = std::get_if<QDate>(&value)) {
        if (!d->isValid()) return false;
        return d->toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    }
    const common::Value& v = std::get<common::Value>(value);
    if (v.is_null()) return false;
    const bool emptyMeansFalse = fieldType == "many2one" || fieldType == "date" || fieldType == "datetime" ||
                                 fieldType == "selection";
    if (v.is_string() && v.get_ref<const std::string&>().empty() && emptyMeansFalse) return false;
    if (fieldType == "many2one" && v.is_array()) return v.empty() ? common::Value(false) : v[0];
    if (v.is_boolean() || v.is_number() || v.is_string()) return v;
    throw std::invalid_argument(repr(EvalValue::fromJson(v)) + " cannot be sent to an onchange");
}

common::Value onchangeValueToWidget(const common::Value& value) {
    if (!value.is_object()) return value;
    const auto id = value.find("id");
    if (id == value.end()) return value;
    if (!pyc::truthy(*id)) return false;
    const auto name = value.find("display_name");
    return common::Value::array({*id, name == value.end() ? common::Value("") : *name});
}

QTimeZone userTimezone(const common::Value& contextUser) {
    std::string name;
    if (contextUser.is_object())
        if (const auto it = contextUser.find("tz"); it != contextUser.end() && it->is_string()) name = it->get<std::string>();
    if (name.empty()) return QTimeZone::utc();
    QTimeZone zone(QByteArray::fromStdString(name));
    return zone.isValid() ? zone : QTimeZone::utc();
}

std::optional<QDateTime> odooDatetime(const ErpDateTime& value) {
    if (const auto* dt = std::get_if<QDateTime>(&value)) {
        if (!dt->isValid()) return std::nullopt;
        const auto spec = dt->timeSpec();
        if (spec == Qt::LocalTime || spec == Qt::UTC) return plain(dt->date(), dt->time());
        const QDateTime utc = dt->toUTC();
        return plain(utc.date(), utc.time());
    }
    const common::Value& v = std::get<common::Value>(value);
    if (!pyc::truthy(v)) return std::nullopt;
    const std::string text = v.is_string() ? v.get<std::string>() : pyc::str(v);
    if (v.is_string() && !isXmlRpcForm(text)) return plainOf(parseFormat(prefix(text, 19), "%Y-%m-%d %H:%M:%S"));
    return plainOf(parseFormat(text, "%Y%m%dT%H:%M:%S"));
}

std::optional<QDateTime> utcToUser(const ErpDateTime& value, const QTimeZone& userZone) {
    const auto utc = odooDatetime(value);
    if (!utc) return std::nullopt;
    const QDateTime local = utc->toTimeZone(userZone);
    return plain(local.date(), local.time());
}

std::string utcToUserText(const ErpDateTime& value, const QTimeZone& userZone) {
    const auto local = utcToUser(value, userZone);
    return local ? formatPlain(*local) : std::string();
}

common::Value userToUtc(const ErpDateTime& value, const QTimeZone& userZone) {
    QDate date;
    QTime time;
    if (const auto* dt = std::get_if<QDateTime>(&value)) {
        if (!dt->isValid()) return false;
        date = dt->date();
        time = dt->time();
    } else {
        const auto parsed = odooDatetime(value);
        if (!parsed) return false;
        date = parsed->date();
        time = parsed->time();
    }
    // The zone's offsets a day before and after decide: a repeated wall-clock time is its first
    // occurrence, a skipped one is read with the offset in force before the change (so it
    // lands past the gap), whatever the Qt version's own rule.
    const QDateTime asUtc(date, QTime(time.hour(), time.minute(), time.second()), QTimeZone::utc());
    if (!userZone.isValid()) return formatPlain(asUtc);
    const int before = userZone.offsetFromUtc(asUtc.addDays(-1));
    const int after = userZone.offsetFromUtc(asUtc.addDays(1));
    for (const int offset : {std::max(before, after), std::min(before, after)}) {
        const QDateTime candidate = asUtc.addSecs(-offset);
        if (userZone.offsetFromUtc(candidate) == offset) return formatPlain(candidate);
    }
    return formatPlain(asUtc.addSecs(-before));
}

std::optional<QDate> odooDate(const ErpDate& value) {
    if (const auto* dt = std::get_if<QDateTime>(&value)) {
        if (!dt->isValid()) return std::nullopt;
        return dt->date();
    }
    if (const auto* d = std::get_if<QDate>(&value)) {
        if (!d->isValid()) return std::nullopt;
        return *d;
    }
    const common::Value& v = std::get<common::Value>(value);
    if (!pyc::truthy(v)) return std::nullopt;
    const std::string text = v.is_string() ? v.get<std::string>() : pyc::str(v);
    Fields f;
    if (v.is_string() && !isXmlRpcForm(text)) f = parseFormat(prefix(text, 10), "%Y-%m-%d");
    else f = parseFormat(prefix(text, 8), "%Y%m%d");
    return QDate(f.year, f.month, f.day);
}

}  // namespace tabulo::utils_odoo_conn
