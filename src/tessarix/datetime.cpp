#include "tessarix/datetime.h"

#include <cstdio>

#include "common/pycompat.h"
#include "tessarix/errors.h"

namespace tessarix {

namespace {

constexpr const char* kIsoKey = "_isoformat";

[[noreturn]] void invalid(std::string_view text) {
    throw ValueError("Invalid isoformat string: " + common::pycompat::repr(text));
}

bool digits(std::string_view text, size_t pos, size_t count, int& out) {
    if (pos + count > text.size()) return false;
    int v = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
    return days[month - 1];
}

}  // namespace

std::string DateTime::isoformat() const {
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour,
                          minute, second);
    std::string out(buf, static_cast<size_t>(n));
    if (microsecond != 0) {
        n = std::snprintf(buf, sizeof buf, ".%06d", microsecond);
        out.append(buf, static_cast<size_t>(n));
    }
    if (utcOffsetMinutes) {
        const int off = *utcOffsetMinutes;
        const int a = off < 0 ? -off : off;
        n = std::snprintf(buf, sizeof buf, "%c%02d:%02d", off < 0 ? '-' : '+', a / 60, a % 60);
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

DateTime DateTime::fromIsoformat(std::string_view text) {
    DateTime dt;
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') invalid(text);
    if (!digits(text, 0, 4, dt.year) || !digits(text, 5, 2, dt.month) || !digits(text, 8, 2, dt.day))
        invalid(text);
    if (dt.year < 1 || dt.month < 1 || dt.month > 12 || dt.day < 1 ||
        dt.day > daysInMonth(dt.year, dt.month))
        invalid(text);
    size_t pos = 10;
    if (pos < text.size()) {
        ++pos;  // the separator between date and time, "T" or any single character
        if (!digits(text, pos, 2, dt.hour)) invalid(text);
        pos += 2;
        if (pos < text.size() && text[pos] == ':') {
            if (!digits(text, pos + 1, 2, dt.minute)) invalid(text);
            pos += 3;
            if (pos < text.size() && text[pos] == ':') {
                if (!digits(text, pos + 1, 2, dt.second)) invalid(text);
                pos += 3;
                if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
                    size_t end = pos + 1;
                    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
                    const size_t count = end - pos - 1;
                    if (count != 3 && count != 6) invalid(text);
                    int frac = 0;
                    digits(text, pos + 1, count, frac);
                    dt.microsecond = count == 3 ? frac * 1000 : frac;
                    pos = end;
                }
            }
        }
        if (dt.hour > 23 || dt.minute > 59 || dt.second > 59) invalid(text);
        if (pos < text.size()) {
            const char sign = text[pos];
            if (sign == 'Z' && pos + 1 == text.size()) {
                dt.utcOffsetMinutes = 0;
            } else if (sign == '+' || sign == '-') {
                int h = 0, m = 0;
                if (!digits(text, pos + 1, 2, h)) invalid(text);
                size_t p = pos + 3;
                if (p < text.size()) {
                    if (text[p] == ':') ++p;
                    if (!digits(text, p, 2, m)) invalid(text);
                    p += 2;
                }
                if (p != text.size() || h > 23 || m > 59) invalid(text);
                dt.utcOffsetMinutes = (sign == '-' ? -1 : 1) * (h * 60 + m);
            } else {
                invalid(text);
            }
        }
    }
    return dt;
}

common::Value DateTime::toValue() const {
    common::Value v = common::Value::object();
    v[kIsoKey] = isoformat();
    return v;
}

bool DateTime::isDateTime(const common::Value& value) {
    if (!value.is_object() || value.size() != 1) return false;
    auto it = value.find(kIsoKey);
    return it != value.end() && it->is_string();
}

DateTime DateTime::fromValue(const common::Value& value) {
    if (!isDateTime(value)) throw ValueError("Not a date-time: " + common::pycompat::repr(value));
    return fromIsoformat(value.at(kIsoKey).get_ref<const std::string&>());
}

}  // namespace tessarix
