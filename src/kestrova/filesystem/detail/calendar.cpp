#include "kestrova/filesystem/detail/calendar.h"

#include <stdexcept>

#include "common/pycompat.h"
#include "kestrova/filesystem/constants.h"

namespace kestrova::filesystem::detail {

std::tm utcFields(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &t);
#else
    gmtime_r(&t, &tm);
#endif
    return tm;
}

std::tm localFields(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    return tm;
}

std::int64_t secondsFromUtc(const std::tm& fields) {
    std::tm copy = fields;
#ifdef _WIN32
    return static_cast<std::int64_t>(_mkgmtime(&copy));
#else
    return static_cast<std::int64_t>(timegm(&copy));
#endif
}

std::int64_t secondsFromLocal(const std::tm& fields) {
    std::tm copy = fields;
    copy.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&copy));
}

std::string formatFields(const std::tm& fields, const char* format) {
    char buf[256];
    const size_t n = std::strftime(buf, sizeof buf, format, &fields);
    return std::string(buf, n);
}

namespace {

bool readNumber(std::string_view text, size_t& pos, size_t minDigits, size_t maxDigits, int& out) {
    size_t n = 0;
    int value = 0;
    while (pos + n < text.size() && n < maxDigits && text[pos + n] >= '0' && text[pos + n] <= '9') {
        value = value * 10 + (text[pos + n] - '0');
        ++n;
    }
    if (n < minDigits) return false;
    pos += n;
    out = value;
    return true;
}

bool readChar(std::string_view text, size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

std::tm parseServerDateTime(std::string_view text) {
    size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool ok = readNumber(text, pos, 4, 4, year) && readChar(text, pos, '-') && readNumber(text, pos, 1, 2, month) &&
              readChar(text, pos, '-') && readNumber(text, pos, 1, 2, day) && readChar(text, pos, ' ') &&
              readNumber(text, pos, 1, 2, hour) && readChar(text, pos, ':') && readNumber(text, pos, 1, 2, minute) &&
              readChar(text, pos, ':') && readNumber(text, pos, 1, 2, second) && pos == text.size();
    static const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    ok = ok && year >= 1 && month >= 1 && month <= 12 && hour < 24 && minute < 60 && second <= 61 && day >= 1 &&
         day <= monthDays[month - 1] + (month == 2 && isLeap(year) ? 1 : 0);
    if (!ok) {
        throw std::invalid_argument("time data " + common::pycompat::repr(text) + " does not match format " +
                                    common::pycompat::repr(DEFAULT_SERVER_DATETIME_FORMAT));
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second > 59 ? 59 : second;
    return tm;
}

}  // namespace kestrova::filesystem::detail
