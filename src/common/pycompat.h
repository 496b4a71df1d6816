#pragma once
// Python's observable behaviours that the system's outputs depend on: repr of texts and
// values, json.dumps layouts, float repr and parsing, half-even rounding, truthiness.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/value.h"

namespace common::pycompat {

// repr() of a text: single quotes, or double quotes when the text holds a single quote and
// no double quote; backslashes doubled; control and non-printable characters escaped.
std::string repr(std::string_view text);
// repr() of a value as Python prints it: None, True/False, ints, floats (shortest repr),
// texts as above, lists "[...]", objects "{'k': v}".
std::string repr(const Value& value);
// str() of a value: texts unquoted, everything else as repr.
std::string str(const Value& value);
// repr() of a float ("1.0", "1e+16", "nan", "inf", "-0.0").
std::string floatRepr(double value);

struct DumpsOptions {
    bool ensureAscii = true;
    bool sortKeys = false;
    bool allowNan = true;
    std::optional<int> indent;  // none: one line
    // (item separator, key separator); none: ", " and ": ", or "," and ": " with an indent.
    std::optional<std::pair<std::string, std::string>> separators;
};
// json.dumps(value, ...) byte for byte. Throws std::invalid_argument for NaN or infinity when
// allowNan is false, as Python raises ValueError.
std::string jsonDumps(const Value& value, const DumpsOptions& options = {});
// json.loads of a text: NaN, Infinity and -Infinity accepted; key order kept.
Value jsonLoads(std::string_view text);

// round(x, ndigits) with Python's half-even rule on the decimal value of the double.
double roundHalfEven(double x, int ndigits = 0);
// float(text): blanks around, "inf", "nan", "1_000.5", exponents; none when Python raises.
std::optional<double> parseFloat(std::string_view text);
// bool(value): None, False, 0, 0.0, "", [] and {} are false.
bool truthy(const Value& value);

}  // namespace common::pycompat
