/*
 * Implements a tagged automation value and its multi-dimensional array, with the conversions, date
 * arithmetic, printing and comparison they need. A value is a type code plus a payload, and the
 * two have to agree, because the readers pick the payload alternative by the code. Readers first
 * follow a by-reference value to its shared cell, then read what is there. The to... readers are
 * the lenient way out, while changeType produces a value of an exact type and applies its own
 * rounding and range checks. Arrays convert what is stored in them through changeType, and
 * failures surface as ComError.
 */
#include "tessarix/com/variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "tessarix/com/detail.h"
#include "tessarix/com/dispatch.h"
#include "tessarix/com/errors.h"

namespace tessarix::com {

// The storage behind a by-reference value. Copies of such a value share one cell, so what is
// assigned through one copy is read through the others.
struct Variant::Cell {
    VarType type;  // without VT_BYREF; VT_VARIANT holds any value
    Variant value;
};

namespace {

// Declared noreturn so that readers may end in this call without a return value after it.
[[noreturn]] void mismatch() { throw ComError(DISP_E_TYPEMISMATCH); }
[[noreturn]] void overflow() { throw ComError(DISP_E_OVERFLOW); }

bool isSignedType(VarType t) { return t == VT_I1 || t == VT_I2 || t == VT_I4 || t == VT_I8 || t == VT_INT; }
// The payload of these types may be a std::uint64_t or a std::int64_t, so readers test for the
// first and fall back to the second.
bool isUnsignedType(VarType t) { return t == VT_UI1 || t == VT_UI2 || t == VT_UI4 || t == VT_UI8 || t == VT_UINT; }
// Currency and decimal values are held as floating numbers, their type kept.
bool isFloatType(VarType t) { return t == VT_R4 || t == VT_R8 || t == VT_CY || t == VT_DECIMAL; }
// The types an array may have as its element type besides VT_VARIANT. Arrays and by-reference
// types are not among them.
bool isScalarType(VarType t) {
    return t == VT_EMPTY || t == VT_NULL || isSignedType(t) || isUnsignedType(t) || isFloatType(t) ||
           t == VT_DATE || t == VT_BSTR || t == VT_DISPATCH || t == VT_UNKNOWN || t == VT_ERROR || t == VT_BOOL;
}

std::string_view trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The whole trimmed text has to be a decimal number: "12" is read, "12a" is not. A number beyond
// 64 bits also gives nullopt, and callers then try parseDouble, which lets them report overflow
// instead of a mismatch.
std::optional<std::int64_t> parseInt(std::string_view text) {
    text = trim(text);
    // std::from_chars does not accept a leading plus sign.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

std::optional<double> parseDouble(std::string_view text) {
    text = trim(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // With the plus removed, "+-5" would otherwise be read as -5.
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    double v = 0;
    // Independent of the locale, unlike strtod. It also reads "inf" and "nan", so a caller that
    // needs a finite number has to test for it.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// Shortest text that reads back as the same double, laid out as Python prints floats.
std::string floatText(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    if (d == 0) return std::signbit(d) ? "-0.0" : "0.0";
    char buf[64];
    // Without a precision, to_chars gives the fewest digits that read back exactly. The scientific
    // form splits cleanly into digits and exponent: 123.45 comes as 1.2345e+02, so the digits are
    // 12345 and the exponent is 2.
    const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    std::string sign;
    if (sci.front() == '-') {
        sign = "-";
        sci.remove_prefix(1);
    }
    const auto e = sci.find('e');
    std::string digits;
    for (const char c : sci.substr(0, e)) {
        if (c != '.') digits += c;
    }
    const int exp = std::stoi(std::string(sci.substr(e + 1)));
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out = sign;
    // Plain notation covers exponents -4 to 15. So 0.0001 is written out, while 1e16 becomes
    // 1e+16.
    if (exp >= -4 && exp < 16) {
        if (exp >= 0) {
            // The first exp + 1 digits stand before the point, padded with zeros when there are
            // fewer. 123.45 splits into 123 and 45; 1500 has only the digits 15, is padded to 1500
            // and gets the fraction 0.
            std::string intPart = digits.substr(0, std::min<std::size_t>(digits.size(), exp + 1));
            while (intPart.size() < static_cast<std::size_t>(exp + 1)) intPart += '0';
            std::string frac = digits.size() > static_cast<std::size_t>(exp + 1) ? digits.substr(exp + 1) : "0";
            out += intPart + "." + frac;
        } else {
            // An exponent of -4 puts three zeros between the point and the first digit: 0.0001.
            out += "0." + std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
        }
    } else {
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        char ebuf[16];
        // The exponent has a sign and at least two digits, as in 1e-05.
        std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
        out += ebuf;
    }
    return out;
}

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as the end of the year before, which puts the leap day last in
    // the counted year and keeps it out of the month formula.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted by 399 to round down; yoe then
    // stays within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Months are numbered from March as 0. For 30 December the month is 9, giving (153 * 9 + 2) /
    // 5 + 29 = 304 days since 1 March.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. The constant moves the zero day from 1 March of year 0
    // to 1970-01-01.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil, with the same eras and the same year starting in March.
void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out of the day count before dividing by 365, so that the last day of a
    // leap year does not spill into the next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // The month from March as 0: day 304 gives 1522 / 153 = 9, which is December, and the line
    // below gives 304 - 275 + 1 = 30.
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Gives January and February back to the calendar year they belong to.
    y = static_cast<int>(yy + (m <= 2));
}

// The day that an OLE date of 0 stands for, as a count from 1970: -25569.
const std::int64_t kOleEpochDays = daysFromCivil(1899, 12, 30);
constexpr std::int64_t kMsPerDay = 86400000;

// "YYYY-MM-DD", optionally followed by " " or "T" and "HH:MM[:SS[.fraction]]".
std::optional<DateTimeParts> parseDate(std::string_view text) {
    text = trim(text);
    DateTimeParts p{};
    int consumed = 0;
    // sscanf needs a terminating NUL, which a string_view does not promise.
    const std::string s(text);
    // %n is not counted in the result, hence 3. The widths are upper limits, so "2024-1-5" is
    // accepted as well.
    if (std::sscanf(s.c_str(), "%4d-%2d-%2d%n", &p.year, &p.month, &p.day, &consumed) != 3) return std::nullopt;
    std::string_view rest = text.substr(static_cast<std::size_t>(consumed));
    if (!rest.empty()) {
        if (rest.front() != ' ' && rest.front() != 'T') return std::nullopt;
        // Copied again for the NUL. The view of the tail below points into this string, which has
        // to outlive it.
        const std::string t(rest.substr(1));
        int n = 0;
        if (std::sscanf(t.c_str(), "%2d:%2d%n", &p.hour, &p.minute, &n) != 2) return std::nullopt;
        std::string_view tail = std::string_view(t).substr(static_cast<std::size_t>(n));
        if (!tail.empty()) {
            if (tail.front() != ':') return std::nullopt;
            tail.remove_prefix(1);
            std::size_t i = 0;
            while (i < tail.size() && i < 2 && tail[i] >= '0' && tail[i] <= '9') ++i;
            // Seconds need exactly two digits, while the hour and minute above may have one.
            if (i != 2) return std::nullopt;
            p.second = (tail[0] - '0') * 10 + (tail[1] - '0');
            tail.remove_prefix(2);
            if (!tail.empty()) {
                if (tail.front() != '.') return std::nullopt;
                tail.remove_prefix(1);
                int us = 0, digits = 0;
                for (const char c : tail) {
                    if (c < '0' || c > '9') return std::nullopt;
                    // Digits past the sixth are cut off, not rounded, but still have to be digits.
                    if (digits < 6) us = us * 10 + (c - '0');
                    ++digits;
                }
                if (digits == 0) return std::nullopt;
                // Scales a short fraction up to microseconds: ".5" reads as 5 and becomes 500000.
                for (int k = digits; k < 6; ++k) us *= 10;
                p.microsecond = us;
            }
        }
    }
    if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > 31 || p.hour > 23 || p.minute > 59 || p.second > 59)
        return std::nullopt;
    return p;
}

// For types of up to 32 bits, whose limits fit into std::int64_t. The largest std::uint64_t would
// turn negative in the cast, so changeType tests the 64-bit targets itself.
template <class T>
std::int64_t checkedRange(std::int64_t v) {
    if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        v > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
        overflow();
    return v;
}

// Nearest whole number, halves to even, as the platform's conversions round.
std::int64_t roundToInt(double d) {
    // The upper bound is 2^63, the first double that no longer fits, hence >=. -2^63 itself fits,
    // hence <. Without the test the cast would be undefined for such values, for infinities and
    // for NaN.
    if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18) overflow();
    // nearbyint follows the current rounding mode; halves go to even only under the default one,
    // where 2.5 gives 2 and 3.5 gives 4.
    return static_cast<std::int64_t>(std::nearbyint(d));
}

}  // namespace

// ---- dates ----------------------------------------------------------------------------------

std::string isoFormat(const DateTimeParts& p, char separator) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d%c%02d:%02d:%02d", p.year, p.month, p.day, separator, p.hour,
                  p.minute, p.second);
    std::string out = buf;
    // The fraction is written only when there is one, and then with all six digits.
    if (p.microsecond) {
        std::snprintf(buf, sizeof buf, ".%06d", p.microsecond);
        out += buf;
    }
    return out;
}

double oleDateFromParts(const DateTimeParts& p) {
    const std::int64_t days = daysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) -
                              kOleEpochDays;
    // Rounded to milliseconds, the step partsFromOleDate reads back in: 1499 microseconds count as
    // 1 ms, 1500 as 2 ms.
    const std::int64_t ms = ((p.hour * 60LL + p.minute) * 60LL + p.second) * 1000LL + (p.microsecond + 500) / 1000;
    // The time as part of a day, which keeps its own direction: 1899-12-29 06:00 is day -1 and a
    // quarter, and is stored as -1.25, not -0.75.
    const double frac = static_cast<double>(ms) / static_cast<double>(kMsPerDay);
    // Before the epoch the whole part counts back while the fraction still counts forward.
    return days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
}

DateTimeParts partsFromOleDate(double oleDate) {
    // Keeps the casts below defined: NaN and infinities have no whole number of days.
    if (!std::isfinite(oleDate) || std::fabs(oleDate) > 2958466.0) overflow();
    double whole = 0;
    // modf cuts toward zero and gives both parts the sign of the date. -1.25 splits into day -1
    // and, once the sign is dropped, 0.25, which is 06:00 on 1899-12-29.
    const double frac = std::fabs(std::modf(oleDate, &whole));
    auto days = static_cast<std::int64_t>(whole);
    std::int64_t ms = std::llround(frac * static_cast<double>(kMsPerDay));
    // Rounding can reach a full day: a fraction of 0.999999999 becomes 86400000 ms. That is
    // midnight of the following day, and without the carry the hour would be 24.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        days += 1;
    }
    DateTimeParts p;
    civilFromDays(days + kOleEpochDays, p.year, p.month, p.day);
    p.hour = static_cast<int>(ms / 3600000);
    p.minute = static_cast<int>(ms / 60000 % 60);
    p.second = static_cast<int>(ms / 1000 % 60);
    // Only milliseconds survive in an OLE date, so this is a multiple of 1000.
    p.microsecond = static_cast<int>(ms % 1000) * 1000;
    return p;
}

std::string varTypeName(VarType vt) {
    static const std::pair<VarType, const char*> names[] = {
        {VT_EMPTY, "VT_EMPTY"},     {VT_NULL, "VT_NULL"},       {VT_I2, "VT_I2"},       {VT_I4, "VT_I4"},
        {VT_R4, "VT_R4"},           {VT_R8, "VT_R8"},           {VT_CY, "VT_CY"},       {VT_DATE, "VT_DATE"},
        {VT_BSTR, "VT_BSTR"},       {VT_DISPATCH, "VT_DISPATCH"}, {VT_ERROR, "VT_ERROR"}, {VT_BOOL, "VT_BOOL"},
        {VT_VARIANT, "VT_VARIANT"}, {VT_UNKNOWN, "VT_UNKNOWN"}, {VT_DECIMAL, "VT_DECIMAL"}, {VT_I1, "VT_I1"},
        {VT_UI1, "VT_UI1"},         {VT_UI2, "VT_UI2"},         {VT_UI4, "VT_UI4"},     {VT_I8, "VT_I8"},
        {VT_UI8, "VT_UI8"},         {VT_INT, "VT_INT"},         {VT_UINT, "VT_UINT"},
    };
    // Flags come first, then the base type, as in VT_BYREF|VT_ARRAY|VT_I4. A base type without a
    // name in the table is printed in hexadecimal, so 72 gives VT_0x0048.
    std::string out;
    if (vt & VT_BYREF) out += "VT_BYREF|";
    if (vt & VT_ARRAY) out += "VT_ARRAY|";
    const VarType base = vt & VT_TYPEMASK;
    for (const auto& [code, name] : names) {
        if (code == base) return out + name;
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "VT_0x%04X", static_cast<unsigned>(base));
    return out + buf;
}

// ---- construction ---------------------------------------------------------------------------

Variant::Variant() noexcept = default;
// Takes the pair as given. A payload that does not fit the type shows only later, when a reader's
// std::get throws std::bad_variant_access.
Variant::Variant(VarType vt, Payload payload) : vt_(vt), payload_(std::move(payload)) {}
Variant::Variant(bool value) : vt_(VT_BOOL), payload_(value) {}
Variant::Variant(int value) : vt_(VT_I4), payload_(static_cast<std::int64_t>(value)) {}
// long has 32 bits on some platforms and 64 on others; going through long long gives equal values
// equal types everywhere.
Variant::Variant(long value) : Variant(static_cast<long long>(value)) {}
// The value decides the type: 2147483647 becomes VT_I4, 2147483648 becomes VT_I8.
Variant::Variant(long long value)
    : vt_(value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max()
              ? VT_I4
              : VT_I8),
      payload_(static_cast<std::int64_t>(value)) {}
Variant::Variant(unsigned value) : Variant(static_cast<long long>(value)) {}
Variant::Variant(unsigned long value) : Variant(static_cast<unsigned long long>(value)) {}
Variant::Variant(unsigned long long value) {
    // Whatever fits is stored as a signed type, so VT_UI8 comes out of here only for values above
    // the largest std::int64_t.
    if (value <= static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max())) {
        *this = Variant(static_cast<long long>(value));
    } else {
        vt_ = VT_UI8;
        payload_ = static_cast<std::uint64_t>(value);
    }
}
Variant::Variant(double value) : vt_(VT_R8), payload_(value) {}
// Widened because the floating types share one payload alternative, double.
Variant::Variant(float value) : vt_(VT_R4), payload_(static_cast<double>(value)) {}
// A null pointer becomes an empty text, since std::string must not be built from null.
Variant::Variant(const char* text) : vt_(VT_BSTR), payload_(std::string(text ? text : "")) {}
Variant::Variant(std::string text) : vt_(VT_BSTR), payload_(std::move(text)) {}
Variant::Variant(std::string_view text) : vt_(VT_BSTR), payload_(std::string(text)) {}
// A null pointer keeps the type VT_DISPATCH, which isNothing recognizes; it is not the same as an
// empty value.
Variant::Variant(DispatchPtr object) : vt_(VT_DISPATCH), payload_(std::move(object)) {}
Variant::Variant(SafeArray array)
    : vt_(static_cast<VarType>(VT_ARRAY | array.elementType())),
      payload_(std::make_unique<SafeArray>(std::move(array))) {}

// Copies an array in depth, while a by-reference cell and an object are copied as shared pointers
// and stay shared.
Variant::Payload Variant::clonePayload(const Payload& payload) {
    if (const auto* arr = std::get_if<std::unique_ptr<SafeArray>>(&payload)) {
        if (*arr) return std::make_unique<SafeArray>(**arr);
        return std::unique_ptr<SafeArray>();
    }
    return std::visit(
        [](const auto& v) -> Payload {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::unique_ptr<SafeArray>>) {
                // The visitor has to compile for every alternative, and a unique_ptr cannot be
                // copied.
                return std::monostate{};  // handled above
            } else {
                return v;
            }
        },
        payload);
}

Variant::Variant(const Variant& other) : vt_(other.vt_), payload_(clonePayload(other.payload_)) {}
Variant::Variant(Variant&& other) noexcept : vt_(other.vt_), payload_(std::move(other.payload_)) {
    // The source becomes a proper empty value. With its old type kept, a moved-from array would
    // still claim to be one, with a null pointer behind it.
    other.vt_ = VT_EMPTY;
    other.payload_ = std::monostate{};
}
Variant& Variant::operator=(const Variant& other) {
    if (this != &other) {
        // Cloned before anything is changed, so a failed allocation leaves this value as it was.
        Payload copy = clonePayload(other.payload_);
        vt_ = other.vt_;
        payload_ = std::move(copy);
    }
    return *this;
}
Variant& Variant::operator=(Variant&& other) noexcept {
    if (this != &other) {
        vt_ = other.vt_;
        payload_ = std::move(other.payload_);
        other.vt_ = VT_EMPTY;
        other.payload_ = std::monostate{};
    }
    return *this;
}
Variant::~Variant() = default;

Variant Variant::null() { return Variant(VT_NULL, std::monostate{}); }
// An omitted optional argument is passed as this error code, and isMissing tests for the same one.
Variant Variant::missing() { return error(DISP_E_PARAMNOTFOUND); }
Variant Variant::error(HResult code) { return Variant(VT_ERROR, static_cast<std::int64_t>(code)); }
Variant Variant::date(double oleDate) { return Variant(VT_DATE, oleDate); }
// Held as a double, not as the platform's scaled integer, so amounts have the precision of a
// double.
Variant Variant::currency(double value) { return Variant(VT_CY, value); }
Variant Variant::decimal(double value) { return Variant(VT_DECIMAL, value); }
Variant Variant::date(const DateTimeParts& parts) { return date(oleDateFromParts(parts)); }
Variant Variant::nothing() { return Variant(DispatchPtr()); }
Variant Variant::ofType(VarType vt, const Variant& value) { return value.changeType(vt); }

Variant Variant::byRef(VarType vt, const Variant& initial) {
    // The flag is added below; a reference to a reference is refused.
    if (vt & VT_BYREF) throw ComError(DISP_E_BADVARTYPE);
    Variant held;
    if (vt == VT_VARIANT) {
        // Stores the value itself, not a holder, so that deref needs to follow only one step.
        held = initial.deref();
    } else if ((vt & VT_ARRAY) && initial.isEmpty()) {
        // An empty value cannot be converted to an array, so the holder starts with one dimension
        // of no elements, ready to be assigned to.
        held = Variant(SafeArray(static_cast<VarType>(vt & VT_TYPEMASK), {ArrayBound{0, 0}}));
    } else {
        held = initial.changeType(vt);
    }
    auto cell = std::make_shared<Cell>(Cell{vt, std::move(held)});
    return Variant(static_cast<VarType>(VT_BYREF | vt), std::move(cell));
}

Variant Variant::array(std::vector<Variant> items, VarType elementType) {
    return Variant(SafeArray::fromVector(std::move(items), elementType));
}

// ---- holders --------------------------------------------------------------------------------

const Variant& Variant::deref() const {
    // One step is enough, because byRef and assign store only dereferenced values. The reference
    // points into the shared cell, so a later assign changes what it shows.
    if (const auto* cell = std::get_if<std::shared_ptr<Cell>>(&payload_)) return (*cell)->value;
    return *this;
}

// Const because the shared cell changes, not this value. A value that is not by reference has no
// cell and is refused.
void Variant::assign(const Variant& value) const {
    const auto* cell = std::get_if<std::shared_ptr<Cell>>(&payload_);
    if (!cell) mismatch();
    Cell& c = **cell;
    // The cell's type stays fixed: assigning "42" to a VT_I4 cell stores the number 42. Conversion
    // comes before the store, so a failing one leaves the old value in place.
    c.value = c.type == VT_VARIANT ? value.deref() : value.changeType(c.type);
}

// ---- what it is -----------------------------------------------------------------------------

bool Variant::isEmpty() const { return deref().vt_ == VT_EMPTY; }
bool Variant::isNull() const { return deref().vt_ == VT_NULL; }
bool Variant::isNone() const { return isEmpty() || isNull(); }
bool Variant::isMissing() const { return isError() && toError() == DISP_E_PARAMNOTFOUND; }
bool Variant::isBool() const { return deref().vt_ == VT_BOOL; }
bool Variant::isInteger() const {
    const VarType t = deref().vt_;
    return isSignedType(t) || isUnsignedType(t);
}
bool Variant::isFloat() const {
    return isFloatType(deref().vt_);
}
bool Variant::isDecimal() const {
    const VarType t = deref().vt_;
    return t == VT_CY || t == VT_DECIMAL;
}
bool Variant::isNumber() const { return isInteger() || isFloat(); }
bool Variant::isString() const { return deref().vt_ == VT_BSTR; }
// Gives access without a copy. The pointer is into the value or its cell and lasts only until that
// is changed or destroyed; it is null for anything but text.
const std::string* Variant::textIf() const {
    const Variant& v = deref();
    return v.vt_ == VT_BSTR ? std::get_if<std::string>(&v.payload_) : nullptr;
}
bool Variant::isDate() const { return deref().vt_ == VT_DATE; }
bool Variant::isError() const { return deref().vt_ == VT_ERROR; }
bool Variant::isObject() const {
    const VarType t = deref().vt_;
    return t == VT_DISPATCH || t == VT_UNKNOWN;
}
// isObject has to come first, since std::get throws on any other payload.
bool Variant::isNothing() const { return isObject() && !std::get<DispatchPtr>(deref().payload_); }
bool Variant::isArray() const { return (deref().vt_ & VT_ARRAY) != 0; }

// ---- readings -------------------------------------------------------------------------------

std::int64_t Variant::toInt() const {
    const Variant& v = deref();
    const VarType t = v.vt_;
    if (isSignedType(t)) return std::get<std::int64_t>(v.payload_);
    if (isUnsignedType(t)) {
        if (const auto* u = std::get_if<std::uint64_t>(&v.payload_)) {
            // The upper half of the unsigned range has no signed counterpart; toUInt64 reads it.
            if (*u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) overflow();
            return static_cast<std::int64_t>(*u);
        }
        return std::get<std::int64_t>(v.payload_);
    }
    switch (t) {
        case VT_EMPTY:
            return 0;
        case VT_BOOL:
            // True reads as 1 here, while changeType gives the platform's -1.
            return std::get<bool>(v.payload_) ? 1 : 0;
        case VT_R4:
        case VT_R8:
        case VT_CY:
        case VT_DECIMAL: {
            const double d = std::get<double>(v.payload_);
            if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18) overflow();
            // Cuts toward zero, so 2.9 gives 2 and -2.9 gives -2; changeType would round them to 3
            // and -3.
            return static_cast<std::int64_t>(std::trunc(d));
        }
        case VT_BSTR: {
            const auto& s = std::get<std::string>(v.payload_);
            // Tried first because a double cannot hold every 64-bit integer: "9007199254740993"
            // would lose its last digit.
            if (const auto i = parseInt(s)) return *i;
            // Lets whole numbers in other notations through, such as "3.0" and "1e3", while "2.5"
            // is a mismatch. The finite test is needed because an infinity equals its own trunc.
            if (const auto d = parseDouble(s); d && std::isfinite(*d) && std::trunc(*d) == *d) {
                return roundToInt(*d);
            }
            mismatch();
        }
        default:
            mismatch();
    }
}

std::uint64_t Variant::toUInt64() const {
    const Variant& v = deref();
    // The only path to values above the largest std::int64_t. Everything else goes through toInt,
    // so a text with such a number overflows.
    if (const auto* u = std::get_if<std::uint64_t>(&v.payload_)) return *u;
    const std::int64_t i = v.toInt();
    if (i < 0) overflow();
    return static_cast<std::uint64_t>(i);
}

double Variant::toDouble() const {
    const Variant& v = deref();
    const VarType t = v.vt_;
    // Integers beyond 2^53 may be rounded to the nearest double.
    if (isSignedType(t)) return static_cast<double>(std::get<std::int64_t>(v.payload_));
    if (isUnsignedType(t)) {
        if (const auto* u = std::get_if<std::uint64_t>(&v.payload_)) return static_cast<double>(*u);
        return static_cast<double>(std::get<std::int64_t>(v.payload_));
    }
    switch (t) {
        case VT_EMPTY:
            return 0.0;
        case VT_BOOL:
            return std::get<bool>(v.payload_) ? 1.0 : 0.0;
        case VT_R4:
        case VT_R8:
        case VT_CY:
        case VT_DECIMAL:
        case VT_DATE:
            return std::get<double>(v.payload_);
        case VT_BSTR:
            if (const auto d = parseDouble(std::get<std::string>(v.payload_))) return *d;
            mismatch();
        default:
            mismatch();
    }
}

bool Variant::toBool() const {
    const Variant& v = deref();
    const VarType t = v.vt_;
    if (t == VT_BOOL) return std::get<bool>(v.payload_);
    if (t == VT_EMPTY) return false;
    // Any nonzero number is true, NaN included, since it compares unequal to 0.
    if (isSignedType(t) || isUnsignedType(t) || isFloatType(t)) return v.toDouble() != 0.0;
    if (t == VT_BSTR) {
        // The words are matched in any case and without surrounding blanks; other text has to be a
        // number, so "0.0" is false and "yes" is a mismatch.
        const auto s = detail::lower(trim(std::get<std::string>(v.payload_)));
        if (s == "true") return true;
        if (s == "false") return false;
        if (const auto d = parseDouble(s)) return *d != 0.0;
    }
    mismatch();
}

std::string Variant::toString() && {
    // Takes the text out of a temporary without copying. A by-reference value carries VT_BYREF in
    // its type and fails this test, so the shared cell keeps its text.
    if (vt_ == VT_BSTR) return std::move(std::get<std::string>(payload_));
    return std::as_const(*this).toString();
}

std::string Variant::toString() const& {
    const Variant& v = deref();
    const VarType t = v.vt_;
    if (isSignedType(t)) return std::to_string(std::get<std::int64_t>(v.payload_));
    if (isUnsignedType(t)) {
        if (const auto* u = std::get_if<std::uint64_t>(&v.payload_)) return std::to_string(*u);
        return std::to_string(std::get<std::int64_t>(v.payload_));
    }
    switch (t) {
        // Both read as an empty text here, whereas changeType refuses to turn a null value into
        // VT_BSTR.
        case VT_EMPTY:
        case VT_NULL:
            return {};
        case VT_BOOL:
            return std::get<bool>(v.payload_) ? "True" : "False";
        case VT_R4:
        case VT_R8:
        case VT_CY:
        case VT_DECIMAL:
            return floatText(std::get<double>(v.payload_));
        case VT_DATE:
            return isoFormat(partsFromOleDate(std::get<double>(v.payload_)), ' ');
        case VT_BSTR:
            return std::get<std::string>(v.payload_);
        default:
            mismatch();
    }
}

DispatchPtr Variant::toDispatch() && {
    // As with the text above, only a value's own pointer is moved out; a by-reference holder is
    // copied from.
    if (vt_ == VT_DISPATCH || vt_ == VT_UNKNOWN) return std::move(std::get<DispatchPtr>(payload_));
    return std::as_const(*this).toDispatch();
}

DispatchPtr Variant::toDispatch() const& {
    const Variant& v = deref();
    if (v.vt_ == VT_DISPATCH || v.vt_ == VT_UNKNOWN) return std::get<DispatchPtr>(v.payload_);
    // An absent value reads as no object, so callers have to expect a null pointer.
    if (v.vt_ == VT_EMPTY || v.vt_ == VT_NULL) return nullptr;
    mismatch();
}

const SafeArray& Variant::toArray() const {
    const Variant& v = deref();
    // Returns a reference into the value, valid only while the value or its cell keeps this array.
    if (const auto* arr = std::get_if<std::unique_ptr<SafeArray>>(&v.payload_)) return **arr;
    mismatch();
}

std::vector<Variant> Variant::toVector() const { return toArray().elements(); }

HResult Variant::toError() const {
    const Variant& v = deref();
    if (v.vt_ != VT_ERROR) mismatch();
    return static_cast<HResult>(std::get<std::int64_t>(v.payload_));
}

double Variant::toOleDate() const {
    const Variant& v = deref();
    if (v.vt_ == VT_DATE) return std::get<double>(v.payload_);
    if (v.vt_ == VT_BSTR) {
        if (const auto p = parseDate(std::get<std::string>(v.payload_))) return oleDateFromParts(*p);
        mismatch();
    }
    // A number is taken as the day count itself: 2.5 is noon on 1900-01-01. Booleans and empty
    // values are not numbers here and are refused.
    if (v.isNumber()) return v.toDouble();
    mismatch();
}

DateTimeParts Variant::toDateTime() const { return partsFromOleDate(toOleDate()); }

// ---- conversion -----------------------------------------------------------------------------

Variant Variant::changeType(VarType target) const {
    const Variant& v = deref();
    if (target & VT_BYREF) throw ComError(DISP_E_BADVARTYPE);
    // Any value fits VT_VARIANT, so it is returned unconverted, but with the reference followed.
    if (target == VT_VARIANT) return v;
    if (target & VT_ARRAY) {
        // A single value is not wrapped into an array of one element.
        if (!v.isArray()) mismatch();
        const SafeArray& src = v.toArray();
        const VarType elem = target & VT_TYPEMASK;
        if (src.elementType() == elem) return v;
        // Keeps the dimensions and lower bounds and converts element by element. One that does not
        // convert throws, and the source array stays untouched.
        SafeArray out(elem, src.bounds());
        for (std::size_t i = 0; i < src.size(); ++i) out.setElement(i, src.elements()[i]);
        return Variant(std::move(out));
    }
    // Comes before the refusals below, so that a null value or an error converts to its own type.
    if (v.vt_ == target) return v;
    switch (target) {
        case VT_EMPTY:
            return Variant();
        case VT_NULL:
            return null();
        case VT_I1:
        case VT_I2:
        case VT_I4:
        case VT_INT:
        case VT_I8:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_UINT:
        case VT_UI8: {
            if (v.isObject() || v.isArray() || v.isError() || v.isNull()) mismatch();
            if (target == VT_UI8) {
                // Such a value may exceed the signed range and could not pass through the
                // std::int64_t used below.
                if (const auto* u = std::get_if<std::uint64_t>(&v.payload_)) return Variant(VT_UI8, *u);
            }
            std::int64_t i = 0;
            if (v.isFloat() || v.isDate()) {
                // Rounds where toInt cuts: 3.5 becomes 4 here and 3 there.
                i = roundToInt(v.toDouble());
            } else if (v.isString()) {
                const auto& s = std::get<std::string>(v.payload_);
                if (const auto parsed = parseInt(s)) {
                    i = *parsed;
                } else if (const auto d = parseDouble(s)) {
                    // Text with a fraction is rounded as well, so "2.5" gives 2, although toInt
                    // refuses it.
                    i = roundToInt(*d);
                } else {
                    mismatch();
                }
            } else if (v.isBool()) {
                i = v.toBool() ? -1 : 0;  // VARIANT_TRUE
            } else {
                i = v.toInt();
            }
            switch (target) {
                case VT_I1: return Variant(target, checkedRange<std::int8_t>(i));
                case VT_I2: return Variant(target, checkedRange<std::int16_t>(i));
                case VT_I4:
                case VT_INT: return Variant(target, checkedRange<std::int32_t>(i));
                case VT_I8: return Variant(target, i);
                // Unsigned results are stored in the unsigned alternative. Equality compares
                // payloads alternative by alternative, so the same number stored as signed would
                // not be equal.
                case VT_UI1: return Variant(target, static_cast<std::uint64_t>(checkedRange<std::uint8_t>(i)));
                case VT_UI2: return Variant(target, static_cast<std::uint64_t>(checkedRange<std::uint16_t>(i)));
                case VT_UI4:
                case VT_UINT: return Variant(target, static_cast<std::uint64_t>(checkedRange<std::uint32_t>(i)));
                default:
                    // Only VT_UI8 gets here, and its lower limit is the only one an std::int64_t
                    // can break.
                    if (i < 0) overflow();
                    return Variant(target, static_cast<std::uint64_t>(i));
            }
        }
        case VT_R4:
        case VT_R8:
        case VT_CY:
        case VT_DECIMAL: {
            if (v.isNull()) mismatch();
            double d = v.toDouble();
            if (target == VT_R4) {
                // A finite number too large for a float is an overflow; infinities and NaN are
                // passed on.
                if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) overflow();
                // The trip through float drops the digits a VT_R4 cannot hold: 0.1 becomes
                // 0.10000000149011612.
                d = static_cast<double>(static_cast<float>(d));
            }
            return Variant(target, d);
        }
        case VT_BOOL:
            if (v.isNull()) mismatch();
            return Variant(v.toBool());
        case VT_BSTR:
            if (v.isNull()) mismatch();
            return Variant(v.toString());
        case VT_DATE:
            // An absent value becomes day 0, 1899-12-30 at midnight.
            if (v.isNone()) return date(0.0);
            return date(v.toOleDate());
        case VT_ERROR:
            if (v.isInteger()) return error(static_cast<HResult>(v.toInt()));
            mismatch();
        case VT_DISPATCH:
        case VT_UNKNOWN:
            // Both object types share one payload alternative, so only the type code changes.
            // Empty and null values become a null object.
            if (v.isNone() || v.isObject()) return Variant(target, v.toDispatch());
            mismatch();
        default:
            throw ComError(DISP_E_BADVARTYPE);
    }
}

// ---- printing and comparing -----------------------------------------------------------------

std::string Variant::repr() const {
    if (isByRef()) return varTypeName(vt_) + " -> " + deref().repr();
    std::string out = varTypeName(vt_);
    switch (vt_ & VT_TYPEMASK) {
        case VT_EMPTY:
        case VT_NULL:
            // There is no value to print after these names, but an array with such an element type
            // still has to list its elements.
            if (!(vt_ & VT_ARRAY)) return out;
            break;
        default:
            break;
    }
    if (vt_ & VT_ARRAY) {
        const SafeArray& arr = toArray();
        out += " [";
        for (std::size_t i = 0; i < arr.size(); ++i) {
            if (i) out += ", ";
            // Elements appear in storage order, as one flat list whatever the number of
            // dimensions.
            out += arr.elements()[i].repr();
        }
        return out + "]";
    }
    switch (vt_) {
        case VT_BSTR:
            return out + " " + detail::quote(std::get<std::string>(payload_));
        case VT_ERROR:
            return out + " " + hresultName(toError());
        case VT_DISPATCH:
        case VT_UNKNOWN:
            return out + " " + describe(std::get<DispatchPtr>(payload_));
        default:
            return out + " " + toString();
    }
}

bool operator==(const Variant& a, const Variant& b) {
    // References are followed first, so a holder equals a plain value with the same content.
    if (a.isByRef() || b.isByRef()) return a.deref() == b.deref();
    // No conversion takes place: 5 as VT_I2 and 5 as VT_I4 are different.
    if (a.vt_ != b.vt_) return false;
    // Comparing the payloads would compare the addresses of the arrays, and two arrays with equal
    // contents would differ.
    if (a.isArray()) return a.toArray() == b.toArray();
    if (a.isObject()) return sameObject(a.toDispatch(), b.toDispatch());
    return a.payload_ == b.payload_;
}

// ---- arrays ---------------------------------------------------------------------------------

SafeArray::SafeArray(VarType elementType, std::vector<ArrayBound> bounds)
    : elementType_(elementType), bounds_(std::move(bounds)) {
    if (elementType_ != VT_VARIANT && !isScalarType(elementType_)) throw ComError(DISP_E_BADVARTYPE);
    // Without dimensions there are no elements; the product would otherwise start and stay at 1.
    // Bounds of 2 and 3 give 6, and a count of 0 gives none.
    std::size_t total = bounds_.empty() ? 0 : 1;
    for (const auto& b : bounds_) total *= b.count;
    // Elements start as an empty value converted to the element type: 0 for numbers, false for
    // booleans, a null pointer for objects.
    const Variant initial = elementType_ == VT_VARIANT ? Variant() : Variant().changeType(elementType_);
    elements_.assign(total, initial);
}

// Builds one dimension whose first index is lower. Each item is converted to the element type, and
// the first that fails ends the call with its error.
SafeArray SafeArray::fromVector(std::vector<Variant> items, VarType elementType, std::int32_t lower) {
    SafeArray out(elementType, {ArrayBound{lower, static_cast<std::uint32_t>(items.size())}});
    for (std::size_t i = 0; i < items.size(); ++i) out.setElement(i, items[i]);
    return out;
}

// Maps one index per dimension to a place in the flat storage, where the first index varies
// fastest. With bounds of 2 and 3 counted from 0, the indices (1, 2) give 1 + 2 * 2 = 5.
std::size_t SafeArray::position(std::span<const std::int32_t> indices) const {
    if (indices.size() != bounds_.size()) throw ComError(DISP_E_BADINDEX);
    std::size_t pos = 0;
    std::size_t stride = 1;
    for (std::size_t d = 0; d < bounds_.size(); ++d) {
        // Widened first, because the difference of two 32-bit numbers may not fit into 32 bits.
        const std::int64_t offset = static_cast<std::int64_t>(indices[d]) - bounds_[d].lower;
        if (offset < 0 || offset >= static_cast<std::int64_t>(bounds_[d].count)) throw ComError(DISP_E_BADINDEX);
        pos += static_cast<std::size_t>(offset) * stride;
        stride *= bounds_[d].count;
    }
    return pos;
}

const Variant& SafeArray::at(std::span<const std::int32_t> indices) const { return elements_[position(indices)]; }
const Variant& SafeArray::at(std::initializer_list<std::int32_t> indices) const {
    // The span only borrows the list, which lives until the call ends.
    return at(std::span<const std::int32_t>(indices.begin(), indices.size()));
}
void SafeArray::set(std::span<const std::int32_t> indices, const Variant& value) {
    setElement(position(indices), value);
}
void SafeArray::set(std::initializer_list<std::int32_t> indices, const Variant& value) {
    set(std::span<const std::int32_t>(indices.begin(), indices.size()), value);
}

// Takes the flat position, not the indices. The writers go through here, which keeps the elements
// to the element type.
void SafeArray::setElement(std::size_t position, const Variant& value) {
    if (position >= elements_.size()) throw ComError(DISP_E_BADINDEX);
    // The value is stored without its reference, so a later assign through the holder does not
    // change the array.
    elements_[position] = elementType_ == VT_VARIANT ? value.deref() : value.changeType(elementType_);
}

bool operator==(const SafeArray& a, const SafeArray& b) {
    // Bounds include the lower index, so the same items counted from 0 and from 1 make different
    // arrays.
    return a.elementType_ == b.elementType_ && a.bounds_ == b.bounds_ && a.elements_ == b.elements_;
}

}  // namespace tessarix::com
