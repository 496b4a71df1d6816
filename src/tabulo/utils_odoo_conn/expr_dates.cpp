#include "tabulo/utils_odoo_conn/expr_dates.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <mutex>

namespace tabulo::utils_odoo_conn {

namespace {

using K = EvalValue::Kind;
using i128 = __int128;

[[noreturn]] void throwEvalError(const std::string& message) { throw EvalError(message); }
std::string kindNameOf(const EvalValue& v);
std::string reprOf(const EvalValue& v);
EvalNow systemNow();

constexpr std::int64_t kMicrosPerSecond = 1000000;
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kMicrosPerDay = kSecondsPerDay * kMicrosPerSecond;
constexpr std::int64_t kMaxDeltaDays = 999999999;
constexpr int kMinYear = 1;
constexpr int kMaxYear = 9999;

// ---- the calendar ---------------------------------------------------------------------------

bool isLeap(std::int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

int daysInMonth(std::int64_t y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

const std::int64_t kMinDays = daysFromCivil(kMinYear, 1, 1);
const std::int64_t kMaxDays = daysFromCivil(kMaxYear, 12, 31);

// Monday 0 .. Sunday 6; 1970-01-01 was a Thursday.
int weekdayOf(std::int64_t days) { return static_cast<int>(((days % 7) + 7 + 3) % 7); }

int dayOfYear(const EvalCivil& c) {
    return static_cast<int>(daysFromCivil(c.year, c.month, c.day) - daysFromCivil(c.year, 1, 1)) + 1;
}

void checkDate(std::int64_t y, std::int64_t m, std::int64_t d) {
    if (y < kMinYear || y > kMaxYear) throwEvalError("year " + std::to_string(y) + " is out of range");
    if (m < 1 || m > 12) throwEvalError("month must be in 1..12");
    if (d < 1 || d > daysInMonth(y, static_cast<int>(m))) throwEvalError("day is out of range for month");
}

void checkTime(std::int64_t h, std::int64_t mi, std::int64_t s, std::int64_t us) {
    if (h < 0 || h > 23) throwEvalError("hour must be in 0..23");
    if (mi < 0 || mi > 59) throwEvalError("minute must be in 0..59");
    if (s < 0 || s > 59) throwEvalError("second must be in 0..59");
    if (us < 0 || us > 999999) throwEvalError("microsecond must be in 0..999999");
}

// A date-time as microseconds since 1970-01-01 00:00, and back (checked against the range).
i128 microsOf(const EvalCivil& c) {
    const i128 days = daysFromCivil(c.year, c.month, c.day);
    return days * kMicrosPerDay +
           static_cast<i128>((c.hour * 3600 + c.minute * 60 + c.second)) * kMicrosPerSecond + c.microsecond;
}

i128 floorDiv(i128 a, i128 b) {
    i128 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

EvalCivil civilOfMicros(i128 micros) {
    const i128 days = floorDiv(micros, kMicrosPerDay);
    if (days < kMinDays || days > kMaxDays) throwEvalError("date value out of range");
    auto rest = static_cast<std::int64_t>(micros - days * kMicrosPerDay);
    EvalCivil c;
    civilFromDays(static_cast<std::int64_t>(days), c.year, c.month, c.day);
    c.microsecond = static_cast<int>(rest % kMicrosPerSecond);
    rest /= kMicrosPerSecond;
    c.second = static_cast<int>(rest % 60);
    c.minute = static_cast<int>(rest / 60 % 60);
    c.hour = static_cast<int>(rest / 3600);
    return c;
}

// ---- making values --------------------------------------------------------------------------

EvalValue makeDate(int y, int m, int d) {
    EvalDateData data;
    data.at = EvalCivil{y, m, d};
    return EvalValue::temporal(K::Date, data);
}

EvalValue makeDateTime(const EvalCivil& c) {
    EvalDateData data;
    data.at = c;
    return EvalValue::temporal(K::DateTime, data);
}

EvalValue makeTime(int h, int mi, int s, int us) {
    EvalDateData data;
    data.at = EvalCivil{1900, 1, 1, h, mi, s, us};
    return EvalValue::temporal(K::Time, data);
}

// A duration of `micros` microseconds, normalised to days, seconds and microseconds.
EvalValue makeDelta(i128 micros) {
    const i128 days = floorDiv(micros, kMicrosPerDay);
    if (days > kMaxDeltaDays || days < -kMaxDeltaDays) {
        throwEvalError("days=" + std::to_string(static_cast<long long>(days)) + "; must have magnitude <= 999999999");
    }
    const auto rest = static_cast<std::int64_t>(micros - days * kMicrosPerDay);
    EvalDateData data;
    data.days = static_cast<std::int64_t>(days);
    data.seconds = rest / kMicrosPerSecond;
    data.microseconds = rest % kMicrosPerSecond;
    return EvalValue::temporal(K::TimeDelta, data);
}

i128 deltaMicros(const EvalDateData& d) {
    return static_cast<i128>(d.days) * kMicrosPerDay + static_cast<i128>(d.seconds) * kMicrosPerSecond + d.microseconds;
}

// ---- calendar offsets -----------------------------------------------------------------------

int sign(std::int64_t x) { return x < 0 ? -1 : 1; }

// Carries seconds into minutes, minutes into hours, hours into days and months into years,
// each keeping its sign, as the offsets do.
void normaliseOffset(EvalDateData& o) {
    auto carry = [](std::int64_t& low, std::int64_t& high, std::int64_t base) {
        if (std::llabs(low) < base) return;
        const int s = sign(low);
        const std::int64_t magnitude = low * s;
        high += magnitude / base * s;
        low = magnitude % base * s;
    };
    carry(o.offsetSeconds, o.minutes, 60);
    carry(o.minutes, o.hours, 60);
    carry(o.hours, o.days, 24);
    carry(o.months, o.years, 12);
}

bool offsetHasTime(const EvalDateData& o) {
    return o.hours || o.minutes || o.offsetSeconds || o.hour || o.minute || o.second;
}

EvalValue offsetApplied(const EvalDateData& o, const EvalValue& base) {
    EvalCivil c = base.dateData().at;
    const bool toDateTime = base.kind() == K::DateTime || offsetHasTime(o);
    std::int64_t year = (o.year && *o.year ? *o.year : c.year) + o.years;
    std::int64_t month = o.month && *o.month ? *o.month : c.month;
    if (o.months) {
        month += o.months;
        if (month > 12) {
            year += 1;
            month -= 12;
        } else if (month < 1) {
            year -= 1;
            month += 12;
        }
    }
    if (year < kMinYear || year > kMaxYear) throwEvalError("year " + std::to_string(year) + " is out of range");
    if (month < 1 || month > 12) throwEvalError("month must be in 1..12");
    const int day = std::min<int>(daysInMonth(year, static_cast<int>(month)), o.day && *o.day ? *o.day : c.day);
    checkDate(year, month, day);
    c.year = static_cast<int>(year);
    c.month = static_cast<int>(month);
    c.day = day;
    if (o.hour) c.hour = *o.hour;
    if (o.minute) c.minute = *o.minute;
    if (o.second) c.second = *o.second;
    checkTime(c.hour, c.minute, c.second, c.microsecond);
    i128 at = microsOf(c);
    at += (static_cast<i128>(o.days) * kSecondsPerDay + static_cast<i128>(o.hours) * 3600 +
           static_cast<i128>(o.minutes) * 60 + o.offsetSeconds) *
          kMicrosPerSecond;
    EvalCivil moved = civilOfMicros(at);
    if (o.weekday) {
        const std::int64_t days = daysFromCivil(moved.year, moved.month, moved.day);
        const int jump = (7 - weekdayOf(days) + *o.weekday) % 7;
        moved = civilOfMicros(at + static_cast<i128>(jump) * kMicrosPerDay);
    }
    if (toDateTime) return makeDateTime(moved);
    return makeDate(moved.year, moved.month, moved.day);
}

EvalValue negatedOffset(EvalDateData o) {
    o.years = -o.years;
    o.months = -o.months;
    o.days = -o.days;
    o.hours = -o.hours;
    o.minutes = -o.minutes;
    o.offsetSeconds = -o.offsetSeconds;
    return EvalValue::temporal(K::RelativeDelta, o);
}

EvalValue offsetSum(const EvalDateData& a, const EvalDateData& b, int bSign) {
    EvalDateData o;
    o.years = a.years + bSign * b.years;
    o.months = a.months + bSign * b.months;
    o.days = a.days + bSign * b.days;
    o.hours = a.hours + bSign * b.hours;
    o.minutes = a.minutes + bSign * b.minutes;
    o.offsetSeconds = a.offsetSeconds + bSign * b.offsetSeconds;
    // An absolute value of the right operand wins in a sum, of the left one in a difference.
    const EvalDateData& first = bSign > 0 ? b : a;
    const EvalDateData& second = bSign > 0 ? a : b;
    o.year = first.year ? first.year : second.year;
    o.month = first.month ? first.month : second.month;
    o.day = first.day ? first.day : second.day;
    o.weekday = first.weekday ? first.weekday : second.weekday;
    o.hour = first.hour ? first.hour : second.hour;
    o.minute = first.minute ? first.minute : second.minute;
    o.second = first.second ? first.second : second.second;
    normaliseOffset(o);
    return EvalValue::temporal(K::RelativeDelta, o);
}

// ---- arguments ------------------------------------------------------------------------------

// Positional and keyword arguments bound to the parameters `names`, in order; the first
// `required` must be given.
std::vector<std::optional<EvalValue>> bindArguments(const std::string& function, const std::vector<std::string>& names,
                                                    size_t required, const EvalItems& args,
                                                    const EvalKeywords& keywords) {
    if (args.size() > names.size()) {
        throwEvalError(function + "() takes at most " + std::to_string(names.size()) + " arguments (" +
             std::to_string(args.size()) + " given)");
    }
    std::vector<std::optional<EvalValue>> bound(names.size());
    for (size_t i = 0; i < args.size(); ++i) bound[i] = args[i];
    for (const auto& [name, value] : keywords) {
        size_t at = names.size();
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) at = i;
        if (at == names.size()) throwEvalError(function + "() got an unexpected keyword argument '" + name + "'");
        if (bound[at]) throwEvalError(function + "() got multiple values for argument '" + name + "'");
        bound[at] = value;
    }
    for (size_t i = 0; i < required; ++i)
        if (!bound[i]) throwEvalError(function + "() missing required argument '" + names[i] + "'");
    return bound;
}

std::int64_t integerArgument(const std::optional<EvalValue>& v, const std::string& name, std::int64_t otherwise) {
    if (!v) return otherwise;
    if (!v->isIntLike()) throwEvalError(name + " must be an integer, not " + kindName(*v));
    return v->asInt();
}

void noArguments(const std::string& function, const EvalItems& args, const EvalKeywords& keywords) {
    if (!args.empty() || !keywords.empty()) throwEvalError(function + "() takes no arguments");
}

// ---- constructors and class methods ---------------------------------------------------------

EvalValue newDate(const EvalItems& args, const EvalKeywords& keywords) {
    const auto a = bindArguments("date", {"year", "month", "day"}, 3, args, keywords);
    const std::int64_t y = integerArgument(a[0], "year", 0), m = integerArgument(a[1], "month", 0),
                       d = integerArgument(a[2], "day", 0);
    checkDate(y, m, d);
    return makeDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
}

EvalValue newDateTime(const EvalItems& args, const EvalKeywords& keywords) {
    const auto a = bindArguments("datetime", {"year", "month", "day", "hour", "minute", "second", "microsecond"}, 3,
                                 args, keywords);
    std::int64_t v[7];
    const char* names[] = {"year", "month", "day", "hour", "minute", "second", "microsecond"};
    for (int i = 0; i < 7; ++i) v[i] = integerArgument(a[i], names[i], 0);
    checkDate(v[0], v[1], v[2]);
    checkTime(v[3], v[4], v[5], v[6]);
    return makeDateTime(EvalCivil{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                                  static_cast<int>(v[3]), static_cast<int>(v[4]), static_cast<int>(v[5]),
                                  static_cast<int>(v[6])});
}

EvalValue newTime(const EvalItems& args, const EvalKeywords& keywords) {
    const auto a = bindArguments("time", {"hour", "minute", "second", "microsecond"}, 0, args, keywords);
    const std::int64_t h = integerArgument(a[0], "hour", 0), mi = integerArgument(a[1], "minute", 0),
                       s = integerArgument(a[2], "second", 0), us = integerArgument(a[3], "microsecond", 0);
    checkTime(h, mi, s, us);
    return makeTime(static_cast<int>(h), static_cast<int>(mi), static_cast<int>(s), static_cast<int>(us));
}

EvalValue newDelta(const EvalItems& args, const EvalKeywords& keywords) {
    static const std::vector<std::string> names = {"days",    "seconds", "microseconds", "milliseconds",
                                                   "minutes", "hours",   "weeks"};
    static const double micros[] = {86400e6, 1e6, 1, 1e3, 60e6, 3600e6, 604800e6};
    const auto a = bindArguments("timedelta", names, 0, args, keywords);
    i128 total = 0;
    double fraction = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        if (!a[i]) continue;
        const EvalValue& v = *a[i];
        if (v.isIntLike()) {
            const i128 amount = v.asInt();
            if (amount > (static_cast<i128>(1) << 62) || amount < -(static_cast<i128>(1) << 62))
                throwEvalError("timedelta argument out of range");
            total += amount * static_cast<i128>(micros[i]);
        } else if (v.kind() == K::Float && std::isfinite(v.asFloat())) {
            fraction += v.asFloat() * micros[i];
        } else {
            throwEvalError("unsupported type for timedelta " + names[i] + " component: " + kindName(v));
        }
    }
    if (std::fabs(fraction) > 1e20) throwEvalError("timedelta argument out of range");
    total += static_cast<i128>(std::nearbyint(fraction));
    return makeDelta(total);
}

EvalValue newOffset(const EvalItems& args, const EvalKeywords& keywords) {
    if (!args.empty()) throwEvalError("relativedelta() takes keyword arguments only here");
    EvalDateData o;
    for (const auto& keyword : keywords) {
        // Named copies, not structured bindings: lambdas below capture them.
        const auto& name = keyword.first;
        const auto& value = keyword.second;
        if (!value.isIntLike()) throwEvalError("relativedelta " + name + " must be an integer, not " + kindName(value));
        const std::int64_t v = value.asInt();
        if (v > 1000000000LL || v < -1000000000LL) throwEvalError("relativedelta " + name + " is out of range");
        auto absolute = [&](std::optional<int>& field, std::int64_t lo, std::int64_t hi) {
            if (field) throwEvalError("relativedelta() got multiple values for argument '" + name + "'");
            if (v < lo || v > hi) throwEvalError("relativedelta " + name + " must be in " + std::to_string(lo) + ".." + std::to_string(hi));
            field = static_cast<int>(v);
        };
        if (name == "years") o.years += v;
        else if (name == "months") o.months += v;
        else if (name == "weeks") o.days += 7 * v;
        else if (name == "days") o.days += v;
        else if (name == "hours") o.hours += v;
        else if (name == "minutes") o.minutes += v;
        else if (name == "seconds") o.offsetSeconds += v;
        else if (name == "year") absolute(o.year, kMinYear, kMaxYear);
        else if (name == "month") absolute(o.month, 1, 12);
        else if (name == "day") absolute(o.day, 1, 31);
        else if (name == "weekday") absolute(o.weekday, 0, 6);
        else if (name == "hour") absolute(o.hour, 0, 23);
        else if (name == "minute") absolute(o.minute, 0, 59);
        else if (name == "second") absolute(o.second, 0, 59);
        else throwEvalError("relativedelta() got an unexpected keyword argument '" + name + "'");
    }
    normaliseOffset(o);
    return EvalValue::temporal(K::RelativeDelta, o);
}

EvalValue combine(const EvalItems& args, const EvalKeywords& keywords) {
    const auto a = bindArguments("combine", {"date", "time"}, 2, args, keywords);
    if (a[0]->kind() != K::Date && a[0]->kind() != K::DateTime)
        throwEvalError("combine() argument 1 must be datetime.date, not " + kindName(*a[0]));
    if (a[1]->kind() != K::Time) throwEvalError("combine() argument 2 must be datetime.time, not " + kindName(*a[1]));
    EvalCivil c = a[0]->dateData().at;
    const EvalCivil& t = a[1]->dateData().at;
    c.hour = t.hour;
    c.minute = t.minute;
    c.second = t.second;
    c.microsecond = t.microsecond;
    return makeDateTime(c);
}

// ---- the clock ------------------------------------------------------------------------------

std::mutex& clockMutex() {
    static std::mutex m;
    return m;
}
EvalClock& clockSlot() {
    static EvalClock clock;
    return clock;
}

EvalNow systemNow() {
    const auto now = std::chrono::system_clock::now();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(micros / kMicrosPerSecond - (micros % kMicrosPerSecond < 0));
    const int fraction = static_cast<int>(((micros % kMicrosPerSecond) + kMicrosPerSecond) % kMicrosPerSecond);
    auto civil = [fraction](const std::tm& tm) {
        return EvalCivil{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                         std::min(tm.tm_sec, 59), fraction};
    };
    std::tm local{}, utc{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
    gmtime_s(&utc, &seconds);
#else
    localtime_r(&seconds, &local);
    gmtime_r(&seconds, &utc);
#endif
    return EvalNow{civil(local), civil(utc)};
}

// ---- printing -------------------------------------------------------------------------------

std::string twoDigits(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::string padded(std::int64_t v, int width, char fill = '0') {
    std::string digits = std::to_string(v < 0 ? -v : v);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<size_t>(width) - digits.size(), fill);
    return (v < 0 ? "-" : "") + digits;
}

std::string isoDate(const EvalCivil& c) { return padded(c.year, 4) + "-" + twoDigits(c.month) + "-" + twoDigits(c.day); }

std::string isoTime(const EvalCivil& c) {
    std::string out = twoDigits(c.hour) + ":" + twoDigits(c.minute) + ":" + twoDigits(c.second);
    if (c.microsecond) out += "." + padded(c.microsecond, 6);
    return out;
}

const char* const kDayNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// ISO year, week and weekday (1..7) of a date.
void isoWeek(const EvalCivil& c, int& isoYear, int& week, int& weekday) {
    const std::int64_t days = daysFromCivil(c.year, c.month, c.day);
    weekday = weekdayOf(days) + 1;
    // The Thursday of the date's week decides its year.
    const std::int64_t thursday = days - (weekday - 1) + 3;
    int y = 0, m = 0, d = 0;
    civilFromDays(thursday, y, m, d);
    isoYear = y;
    week = static_cast<int>((thursday - daysFromCivil(y, 1, 1)) / 7) + 1;
}

// strftime with the C locale's names; an unknown directive is written as it stands.
std::string formatCivil(const EvalCivil& c, std::string_view pattern) {
    std::string out;
    const std::int64_t days = daysFromCivil(c.year, c.month, c.day);
    const int weekday = weekdayOf(days);  // Monday 0
    const int yday = dayOfYear(c);
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 >= pattern.size()) {
            out += pattern[i];
            continue;
        }
        const char d = pattern[++i];
        switch (d) {
            case 'a': out += std::string(kDayNames[weekday]).substr(0, 3); break;
            case 'A': out += kDayNames[weekday]; break;
            case 'w': out += std::to_string((weekday + 1) % 7); break;
            case 'u': out += std::to_string(weekday + 1); break;
            case 'd': out += twoDigits(c.day); break;
            case 'e': out += padded(c.day, 2, ' '); break;
            case 'b':
            case 'h': out += std::string(kMonthNames[c.month - 1]).substr(0, 3); break;
            case 'B': out += kMonthNames[c.month - 1]; break;
            case 'm': out += twoDigits(c.month); break;
            case 'y': out += twoDigits(c.year % 100); break;
            case 'Y': out += std::to_string(c.year); break;
            case 'C': out += twoDigits(c.year / 100); break;
            case 'H': out += twoDigits(c.hour); break;
            case 'I': out += twoDigits(c.hour % 12 == 0 ? 12 : c.hour % 12); break;
            case 'p': out += c.hour < 12 ? "AM" : "PM"; break;
            case 'M': out += twoDigits(c.minute); break;
            case 'S': out += twoDigits(c.second); break;
            case 'f': out += padded(c.microsecond, 6); break;
            case 'j': out += padded(yday, 3); break;
            case 'U': out += twoDigits((yday + 6 - (weekday + 1) % 7) / 7); break;
            case 'W': out += twoDigits((yday + 6 - weekday) / 7); break;
            case 'G':
            case 'V': {
                int isoYear = 0, week = 0, isoDay = 0;
                isoWeek(c, isoYear, week, isoDay);
                out += d == 'G' ? std::to_string(isoYear) : twoDigits(week);
                break;
            }
            case 'D': out += formatCivil(c, "%m/%d/%y"); break;
            case 'F': out += formatCivil(c, "%Y-%m-%d"); break;
            case 'T': out += formatCivil(c, "%H:%M:%S"); break;
            case 'R': out += formatCivil(c, "%H:%M"); break;
            case 'c': out += formatCivil(c, "%a %b %e %H:%M:%S %Y"); break;
            case 'x': out += formatCivil(c, "%m/%d/%y"); break;
            case 'X': out += formatCivil(c, "%H:%M:%S"); break;
            case 'z':
            case 'Z': break;  // naive values have no zone
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case '%': out += '%'; break;
            default:
                out += '%';
                out += d;
                break;
        }
    }
    return out;
}

std::string deltaStr(const EvalDateData& d) {
    std::string out;
    if (d.days) out = std::to_string(d.days) + (std::llabs(d.days) == 1 ? " day, " : " days, ");
    out += std::to_string(d.seconds / 3600) + ":" + twoDigits(static_cast<int>(d.seconds / 60 % 60)) + ":" +
           twoDigits(static_cast<int>(d.seconds % 60));
    if (d.microseconds) out += "." + padded(d.microseconds, 6);
    return out;
}

std::string offsetRepr(const EvalDateData& o) {
    std::vector<std::string> parts;
    auto relative = [&](const char* name, std::int64_t v) {
        if (v) parts.push_back(std::string(name) + "=" + (v > 0 ? "+" : "") + std::to_string(v));
    };
    auto absolute = [&](const char* name, const std::optional<int>& v) {
        if (v) parts.push_back(std::string(name) + "=" + std::to_string(*v));
    };
    relative("years", o.years);
    relative("months", o.months);
    relative("days", o.days);
    relative("hours", o.hours);
    relative("minutes", o.minutes);
    relative("seconds", o.offsetSeconds);
    absolute("year", o.year);
    absolute("month", o.month);
    absolute("day", o.day);
    if (o.weekday) {
        static const char* const names[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
        parts.push_back(std::string("weekday=") + names[*o.weekday]);
    }
    absolute("hour", o.hour);
    absolute("minute", o.minute);
    absolute("second", o.second);
    std::string out = "relativedelta(";
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : "") + parts[i];
    return out + ")";
}

// The Python-style names of the facilities, by qualified name.
std::string facilityRepr(const std::string& name) {
    if (name == "datetime") return "<module 'datetime'>";
    if (name == "relativedelta") return "<class 'dateutil.relativedelta.relativedelta'>";
    if (name.find('.', 9) == std::string::npos) return "<class '" + name + "'>";
    return "<built-in method " + name.substr(name.rfind('.') + 1) + ">";
}

// ---- attributes and methods -----------------------------------------------------------------

EvalValue replaced(const EvalValue& v, const EvalItems& args, const EvalKeywords& keywords) {
    const bool isDate = v.kind() == K::Date, isTime = v.kind() == K::Time;
    std::vector<std::string> names;
    if (!isTime) names = {"year", "month", "day"};
    if (!isDate) {
        for (const char* n : {"hour", "minute", "second", "microsecond"}) names.emplace_back(n);
    }
    const auto a = bindArguments("replace", names, 0, args, keywords);
    EvalCivil c = v.dateData().at;
    auto field = [&](const std::string& name) -> std::optional<EvalValue> {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return a[i];
        return std::nullopt;
    };
    const std::int64_t y = integerArgument(field("year"), "year", c.year),
                       m = integerArgument(field("month"), "month", c.month),
                       d = integerArgument(field("day"), "day", c.day),
                       h = integerArgument(field("hour"), "hour", c.hour),
                       mi = integerArgument(field("minute"), "minute", c.minute),
                       s = integerArgument(field("second"), "second", c.second),
                       us = integerArgument(field("microsecond"), "microsecond", c.microsecond);
    if (!isTime) checkDate(y, m, d);
    checkTime(h, mi, s, us);
    c = EvalCivil{static_cast<int>(y), static_cast<int>(m), static_cast<int>(d), static_cast<int>(h),
                  static_cast<int>(mi), static_cast<int>(s), static_cast<int>(us)};
    EvalDateData data = v.dateData();
    data.at = c;
    return EvalValue::temporal(v.kind(), data);
}

EvalValue callFacility(const std::string& name, const EvalItems& args, const EvalKeywords& keywords) {
    if (name == "datetime.date") return newDate(args, keywords);
    if (name == "datetime.datetime") return newDateTime(args, keywords);
    if (name == "datetime.time") return newTime(args, keywords);
    if (name == "datetime.timedelta") return newDelta(args, keywords);
    if (name == "relativedelta") return newOffset(args, keywords);
    if (name == "datetime.date.today") {
        noArguments("today", args, keywords);
        const EvalCivil c = evalNow().local;
        return makeDate(c.year, c.month, c.day);
    }
    if (name == "datetime.datetime.now" || name == "datetime.datetime.today") {
        noArguments(name.substr(name.rfind('.') + 1), args, keywords);
        return makeDateTime(evalNow().local);
    }
    if (name == "datetime.datetime.utcnow") {
        noArguments("utcnow", args, keywords);
        return makeDateTime(evalNow().utc);
    }
    if (name == "datetime.datetime.combine") return combine(args, keywords);
    throwEvalError("'" + kindNameOf(EvalValue::dateFacility(name)) + "' object is not callable");
}

// ---- what the header offers, forwarded below ------------------------------------------------

void bindNames(std::map<std::string, EvalValue, std::less<>>& scope) {
    scope["datetime"] = EvalValue::dateFacility("datetime");
    scope["relativedelta"] = EvalValue::dateFacility("relativedelta");
}

bool isDated(const EvalValue& v) {
    switch (v.kind()) {
        case K::Date:
        case K::DateTime:
        case K::Time:
        case K::TimeDelta:
        case K::RelativeDelta:
        case K::DateFacility: return true;
        default: return false;
    }
}

std::string kindNameOf(const EvalValue& v) {
    switch (v.kind()) {
        case K::Date: return "date";
        case K::DateTime: return "datetime";
        case K::Time: return "time";
        case K::TimeDelta: return "timedelta";
        case K::RelativeDelta: return "relativedelta";
        case K::DateFacility: {
            const std::string& name = v.facilityName();
            if (name == "datetime") return "module";
            if (name == "relativedelta" || name.find('.', 9) == std::string::npos) return "type";
            return "builtin_function_or_method";
        }
        default: return "object";
    }
}

bool truthOf(const EvalValue& v) {
    if (v.kind() == K::TimeDelta) return deltaMicros(v.dateData()) != 0;
    if (v.kind() == K::RelativeDelta) {
        const EvalDateData& o = v.dateData();
        return o.years || o.months || o.days || o.hours || o.minutes || o.offsetSeconds || o.year || o.month ||
               o.day || o.weekday || o.hour || o.minute || o.second;
    }
    return true;
}

bool equalsOf(const EvalValue& a, const EvalValue& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case K::Date:
        case K::DateTime:
        case K::Time: return a.dateData().at == b.dateData().at;
        case K::TimeDelta: return deltaMicros(a.dateData()) == deltaMicros(b.dateData());
        case K::RelativeDelta: return reprOf(a) == reprOf(b);
        case K::DateFacility: return a.facilityName() == b.facilityName();
        default: return false;
    }
}

bool orderedOf(std::string_view op, const EvalValue& a, const EvalValue& b) {
    const bool comparable = a.kind() == b.kind() && (a.kind() == K::Date || a.kind() == K::DateTime ||
                                                     a.kind() == K::Time || a.kind() == K::TimeDelta);
    if (!comparable) {
        throwEvalError("'" + std::string(op) + "' not supported between instances of '" + kindName(a) + "' and '" +
             kindName(b) + "'");
    }
    const i128 x = a.kind() == K::TimeDelta ? deltaMicros(a.dateData()) : microsOf(a.dateData().at);
    const i128 y = b.kind() == K::TimeDelta ? deltaMicros(b.dateData()) : microsOf(b.dateData().at);
    if (op == "<") return x < y;
    if (op == "<=") return x <= y;
    if (op == ">") return x > y;
    return x >= y;
}

std::string reprOf(const EvalValue& v) {
    const auto numbers = [](std::initializer_list<int> values) {
        std::string out;
        for (int x : values) out += (out.empty() ? "" : ", ") + std::to_string(x);
        return out;
    };
    switch (v.kind()) {
        case K::Date: {
            const EvalCivil& c = v.dateData().at;
            return "datetime.date(" + numbers({c.year, c.month, c.day}) + ")";
        }
        case K::DateTime: {
            const EvalCivil& c = v.dateData().at;
            std::string out = "datetime.datetime(" + numbers({c.year, c.month, c.day, c.hour, c.minute});
            if (c.second || c.microsecond) out += ", " + std::to_string(c.second);
            if (c.microsecond) out += ", " + std::to_string(c.microsecond);
            return out + ")";
        }
        case K::Time: {
            const EvalCivil& c = v.dateData().at;
            std::string out = "datetime.time(" + numbers({c.hour, c.minute});
            if (c.second || c.microsecond) out += ", " + std::to_string(c.second);
            if (c.microsecond) out += ", " + std::to_string(c.microsecond);
            return out + ")";
        }
        case K::TimeDelta: {
            const EvalDateData& d = v.dateData();
            std::vector<std::string> parts;
            if (d.days) parts.push_back("days=" + std::to_string(d.days));
            if (d.seconds) parts.push_back("seconds=" + std::to_string(d.seconds));
            if (d.microseconds) parts.push_back("microseconds=" + std::to_string(d.microseconds));
            if (parts.empty()) return "datetime.timedelta(0)";
            std::string out = "datetime.timedelta(";
            for (size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : "") + parts[i];
            return out + ")";
        }
        case K::RelativeDelta: return offsetRepr(v.dateData());
        case K::DateFacility: return facilityRepr(v.facilityName());
        default: return "";
    }
}

std::string strOf(const EvalValue& v) {
    switch (v.kind()) {
        case K::Date: return isoDate(v.dateData().at);
        case K::DateTime: return isoDate(v.dateData().at) + " " + isoTime(v.dateData().at);
        case K::Time: return isoTime(v.dateData().at);
        case K::TimeDelta: return deltaStr(v.dateData());
        default: return reprOf(v);
    }
}

std::optional<common::Value> rpcOf(const EvalValue& v) {
    if (v.kind() == K::Date) return common::Value(isoDate(v.dateData().at));
    if (v.kind() == K::DateTime) return common::Value(formatCivil(v.dateData().at, "%Y-%m-%d %H:%M:%S"));
    return std::nullopt;
}

std::optional<EvalValue> binaryOf(const std::string& op, const EvalValue& a, const EvalValue& b) {
    if (!isDated(a) && !isDated(b)) return std::nullopt;
    const K x = a.kind(), y = b.kind();
    const bool pointA = x == K::Date || x == K::DateTime;
    if (op == "+" || op == "-") {
        const int s = op == "+" ? 1 : -1;
        if (pointA && y == K::TimeDelta) {
            const EvalDateData& d = b.dateData();
            if (x == K::Date) {
                // A date moves by whole days.
                const EvalCivil& c = a.dateData().at;
                const std::int64_t days = daysFromCivil(c.year, c.month, c.day) + s * d.days;
                if (days < kMinDays || days > kMaxDays) throwEvalError("date value out of range");
                EvalCivil moved;
                civilFromDays(days, moved.year, moved.month, moved.day);
                return makeDate(moved.year, moved.month, moved.day);
            }
            return makeDateTime(civilOfMicros(microsOf(a.dateData().at) + s * deltaMicros(d)));
        }
        if (op == "+" && x == K::TimeDelta && (y == K::Date || y == K::DateTime)) return binaryOf(op, b, a);
        if (pointA && y == K::RelativeDelta) {
            return offsetApplied(s > 0 ? b.dateData() : negatedOffset(b.dateData()).dateData(), a);
        }
        if (op == "+" && x == K::RelativeDelta && (y == K::Date || y == K::DateTime))
            return offsetApplied(a.dateData(), b);
        if (op == "-" && pointA && x == y) return makeDelta(microsOf(a.dateData().at) - microsOf(b.dateData().at));
        if (x == K::TimeDelta && y == K::TimeDelta)
            return makeDelta(deltaMicros(a.dateData()) + s * deltaMicros(b.dateData()));
        if (x == K::RelativeDelta && y == K::RelativeDelta) return offsetSum(a.dateData(), b.dateData(), s);
    }
    if (op == "*") {
        if (x == K::TimeDelta && b.isIntLike()) {
            const i128 factor = b.asInt();
            if (factor > kMaxDeltaDays * 2 || factor < -kMaxDeltaDays * 2) throwEvalError("timedelta value out of range");
            return makeDelta(deltaMicros(a.dateData()) * factor);
        }
        if (y == K::TimeDelta && a.isIntLike()) return binaryOf(op, b, a);
    }
    throwEvalError("unsupported operand type(s) for " + op + ": '" + kindName(a) + "' and '" + kindName(b) + "'");
}

std::optional<EvalValue> unaryOf(const std::string& op, const EvalValue& v) {
    if (v.kind() == K::TimeDelta) return op == "-" ? makeDelta(-deltaMicros(v.dateData())) : v;
    if (v.kind() == K::RelativeDelta) return op == "-" ? negatedOffset(v.dateData()) : v;
    return std::nullopt;
}

EvalValue attributeOf(const EvalValue& base, const std::string& name) {
    const K k = base.kind();
    if (k == K::DateFacility) {
        const std::string& facility = base.facilityName();
        static const std::vector<std::pair<std::string, std::vector<std::string>>> members = {
            {"datetime", {"date", "datetime", "time", "timedelta"}},
            {"datetime.date", {"today"}},
            {"datetime.datetime", {"now", "today", "utcnow", "combine"}},
        };
        for (const auto& [owner, names] : members) {
            if (owner != facility) continue;
            for (const auto& member : names)
                if (member == name) return EvalValue::dateFacility(facility + "." + name);
        }
        throwEvalError(reprOf(base) + " has no attribute '" + name + "' here");
    }
    const EvalDateData& d = base.dateData();
    if (k == K::Date || k == K::DateTime || k == K::Time) {
        const EvalCivil& c = d.at;
        if (k != K::Time) {
            if (name == "year") return EvalValue::integer(c.year);
            if (name == "month") return EvalValue::integer(c.month);
            if (name == "day") return EvalValue::integer(c.day);
        }
        if (k != K::Date) {
            if (name == "hour") return EvalValue::integer(c.hour);
            if (name == "minute") return EvalValue::integer(c.minute);
            if (name == "second") return EvalValue::integer(c.second);
            if (name == "microsecond") return EvalValue::integer(c.microsecond);
        }
    }
    if (k == K::TimeDelta) {
        if (name == "days") return EvalValue::integer(d.days);
        if (name == "seconds") return EvalValue::integer(d.seconds);
        if (name == "microseconds") return EvalValue::integer(d.microseconds);
    }
    if (k == K::RelativeDelta) {
        for (const auto& [field, value] : std::initializer_list<std::pair<const char*, std::int64_t>>{
                 {"years", d.years}, {"months", d.months}, {"days", d.days},
                 {"hours", d.hours}, {"minutes", d.minutes}, {"seconds", d.offsetSeconds}})
            if (name == field) return EvalValue::integer(value);
        for (const auto& [field, value] : std::initializer_list<std::pair<const char*, const std::optional<int>*>>{
                 {"year", &d.year}, {"month", &d.month}, {"day", &d.day}, {"weekday", &d.weekday},
                 {"hour", &d.hour}, {"minute", &d.minute}, {"second", &d.second}})
            if (name == field) return *value ? EvalValue::integer(**value) : EvalValue();
    }
    throwEvalError("'" + kindName(base) + "' object has no attribute '" + name + "' here");
}

EvalValue callOf(const EvalValue& receiver, const std::string& name, const EvalItems& args,
                   const EvalKeywords& keywords) {
    const K k = receiver.kind();
    if (name.empty()) {
        if (k != K::DateFacility) throwEvalError("'" + kindName(receiver) + "' object is not callable");
        return callFacility(receiver.facilityName(), args, keywords);
    }
    if (k == K::DateFacility) return callFacility(attributeOf(receiver, name).facilityName(), args, keywords);
    if (k == K::Date || k == K::DateTime || k == K::Time) {
        const EvalCivil& c = receiver.dateData().at;
        if (name == "strftime") {
            const auto a = bindArguments("strftime", {"format"}, 1, args, keywords);
            if (a[0]->kind() != K::Text) throwEvalError("strftime() argument 1 must be str, not " + kindName(*a[0]));
            return EvalValue::text(formatCivil(c, a[0]->asText()));
        }
        if (name == "isoformat") {
            noArguments("isoformat", args, keywords);
            if (k == K::Date) return EvalValue::text(isoDate(c));
            if (k == K::Time) return EvalValue::text(isoTime(c));
            return EvalValue::text(isoDate(c) + "T" + isoTime(c));
        }
        if (name == "replace") return replaced(receiver, args, keywords);
        if (k != K::Time && (name == "weekday" || name == "isoweekday")) {
            noArguments(name, args, keywords);
            const int weekday = weekdayOf(daysFromCivil(c.year, c.month, c.day));
            return EvalValue::integer(name == "weekday" ? weekday : weekday + 1);
        }
        if (k == K::DateTime && name == "date") {
            noArguments("date", args, keywords);
            return makeDate(c.year, c.month, c.day);
        }
        if (k == K::DateTime && name == "time") {
            noArguments("time", args, keywords);
            return makeTime(c.hour, c.minute, c.second, c.microsecond);
        }
    }
    if (k == K::TimeDelta && name == "total_seconds") {
        noArguments("total_seconds", args, keywords);
        return EvalValue::real(static_cast<double>(deltaMicros(receiver.dateData())) / 1e6);
    }
    throwEvalError("'" + kindName(receiver) + "' object has no method '" + name + "' here");
}

}  // namespace

void addDateNames(std::map<std::string, EvalValue, std::less<>>& scope) { bindNames(scope); }
bool isDateKind(const EvalValue& v) { return isDated(v); }
std::string dateKindName(const EvalValue& v) { return kindNameOf(v); }
bool dateTruth(const EvalValue& v) { return truthOf(v); }
bool dateEquals(const EvalValue& a, const EvalValue& b) { return equalsOf(a, b); }
bool dateOrdered(std::string_view op, const EvalValue& a, const EvalValue& b) {
    return orderedOf(op, a, b);
}
std::string dateRepr(const EvalValue& v) { return reprOf(v); }
std::string dateStr(const EvalValue& v) { return strOf(v); }
std::optional<common::Value> dateRpcValue(const EvalValue& v) { return rpcOf(v); }
std::optional<EvalValue> dateBinary(const std::string& op, const EvalValue& a, const EvalValue& b) {
    return binaryOf(op, a, b);
}
std::optional<EvalValue> dateUnary(const std::string& op, const EvalValue& v) {
    return unaryOf(op, v);
}
EvalValue dateAttribute(const EvalValue& base, const std::string& name) {
    return attributeOf(base, name);
}
EvalValue dateCall(const EvalValue& receiver, const std::string& name, const EvalItems& args,
                   const EvalKeywords& keywords) {
    return callOf(receiver, name, args, keywords);
}

void setEvalClock(EvalClock clock) {
    std::lock_guard lock(clockMutex());
    clockSlot() = std::move(clock);
}

EvalNow evalNow() {
    EvalClock clock;
    {
        std::lock_guard lock(clockMutex());
        clock = clockSlot();
    }
    return clock ? clock() : systemNow();
}

}  // namespace tabulo::utils_odoo_conn
