// Conversions of property values read from a CAD.
#include <charconv>
#include <cmath>

#include "tessarix/errors.h"
#include "tessarix/utils.h"

namespace tessarix::utils {

namespace {

// The result is a view into the caller's text, so it may be used only as long as that text lives.
std::string_view stripBlanks(std::string_view s) {
    const char* ws = " \t\n\r\f\v";
    const size_t b = s.find_first_not_of(ws);
    // A text of blanks alone must leave here: substr() throws when its start is npos.
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// A text is read as a number only when writing the number gives the same text back: plain
// decimal digits, no leading zeros, no exponent, no sign but "-", no trailing zeros in a
// fraction other than ".0", and digits a double holds exactly. Anything else is a code
// ("0042", "1E5", "12.50", "+5") and stays text.
std::optional<double> numberOfText(std::string_view raw) {
    const std::string_view s = stripBlanks(raw);
    if (s.empty()) return std::nullopt;
    size_t i = 0;
    const bool negative = s[0] == '-';
    if (negative) ++i;
    const size_t intStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    const size_t intDigits = i - intStart;
    if (intDigits == 0) return std::nullopt;
    // A single zero passes, so "0" and "0.5" go on, while "007" is kept as a code.
    if (intDigits > 1 && s[intStart] == '0') return std::nullopt;
    std::string_view fraction;
    if (i < s.size()) {
        if (s[i] != '.') return std::nullopt;
        const size_t fracStart = ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        // "12." stops here with no digit after the point, "1.5mm" because something follows the
        // digits.
        if (i != s.size() || i == fracStart) return std::nullopt;
        fraction = s.substr(fracStart);
    }
    double value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
    if (negative && value == 0) return std::nullopt;  // "-0" would come back as "-0.0"
    // Whole numbers skip the round trip below, which writes 12.0 as "12" and would refuse "12.0".
    // The limit of 15 digits takes its place: a double holds every integer of that length exactly.
    if (fraction.empty() || fraction == "0") {
        if (intDigits > 15) return std::nullopt;
        return value;
    }
    char buf[64];
    // Without a precision, to_chars gives the shortest text that reads back as the same double.
    // "12.50" comes back as "12.5" and is refused, "0.1" comes back unchanged and is accepted. A
    // result too long for the buffer is refused too.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (res.ec != std::errc() || std::string_view(buf, static_cast<size_t>(res.ptr - buf)) != s)
        return std::nullopt;
    return value;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Only texts go through the strict reading. A stored integer is converted whatever its length, so
// one beyond 2^53 may be rounded, and a boolean counts as 1 or 0.
std::optional<double> numberOf(const Value& value) {
    switch (value.type()) {
        case Value::value_t::number_integer:
        case Value::value_t::number_unsigned:
        case Value::value_t::number_float: return value.get<double>();
        case Value::value_t::boolean: return value.get<bool>() ? 1.0 : 0.0;
        case Value::value_t::string: return numberOfText(value.get_ref<const std::string&>());
        default: return std::nullopt;
    }
}

std::string getValueType(const Value& value) {
    // The test is whether a number was found, not its value, so 0 is a "float" too. So is a real
    // boolean; "bool" is left for texts such as "True".
    if (numberOf(value)) return "float";
    const std::string text = upper(common::pycompat::str(value));
    if (text == "FALSE" || text == "TRUE") return "bool";
    return "char";
}

// Follows the order of getValueType: number, then truth word, then text. "12" becomes 12.0, "true"
// becomes true, "0042" stays text.
Value forceCastToValue(const std::string& /*classType*/, const Value& value,
                       const std::string& /*defaultencoding*/) {
    if (auto number = numberOf(value)) return *number;
    const std::string text = common::pycompat::str(value);
    const std::string up = upper(text);
    if (up == "FALSE") return false;
    if (up == "TRUE") return true;
    // A text is returned as it came, with its blanks and letter case. The truth words are compared
    // unstripped, so " true " ends here, although " 12 " was already taken as a number.
    if (value.is_string()) return value;
    return text;
}

void requireItems(const Value& dictVal) {
    if (!dictVal.is_object()) throw TypeError("'" + std::string(dictVal.type_name()) + "' object has no attribute 'items'");
}

Value dict_to_tuple_list(const Value& dictVal) {
    requireItems(dictVal);
    Value out = Value::array();
    for (auto it = dictVal.begin(); it != dictVal.end(); ++it) out.push_back(Value::array({it.key(), it.value()}));
    return out;
}

Value tuple_list_to_dict(const Value& tupleList) {
    Value out = Value::object();
    if (!tupleList.is_array()) throw TypeError("cannot convert " + std::string(tupleList.type_name()) + " to a map");
    for (const auto& pair : tupleList) {
        // The size is tested before pair[0] is read. A list or a map cannot serve as a name.
        if (!pair.is_array() || pair.size() != 2 || pair[0].is_structured())
            throw TypeError("dictionary update sequence element " + common::pycompat::repr(pair) +
                            " is not a (name, value) pair");
        // Names are keyed by their text and a repeated name keeps its last value: [["a", 1], ["a",
        // 2]] gives {"a": 2}.
        out[common::pycompat::str(pair[0])] = pair[1];
    }
    return out;
}

}  // namespace tessarix::utils
