#pragma once
// Python's observable behaviours that the system's outputs depend on: repr of texts and
// values, json.dumps layouts, float repr and parsing, half-even rounding, truthiness.
//
// Texts are UTF-8. A byte that does not start a valid UTF-8 sequence is treated as Python
// treats undecodable file-name bytes (surrogateescape): it stands for U+DC80..U+DCFF, so
// repr() shows it as '\udcXX' and json.dumps with ensure_ascii as "\udcXX".
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/value.h"

namespace common::pycompat {

// repr() of a text: single quotes, or double quotes when the text holds a single quote and
// no double quote; backslashes doubled; control and non-printable characters escaped.
std::string repr(std::string_view text);
// The same for std::string and C texts, so that they never read as a Value.
inline std::string repr(const std::string& text) { return repr(std::string_view(text)); }
inline std::string repr(const char* text) { return repr(std::string_view(text)); }
// repr() of a value as Python prints it: None, True/False, ints, floats (shortest repr),
// texts as above, lists "[...]", objects "{'k': v}", binary data as bytes "b'...'".
std::string repr(const Value& value);
// repr() of a byte string: b'...' with Python's quoting and \x escapes.
std::string bytesRepr(std::string_view bytes);
// str() of a value: texts unquoted, everything else as repr.
std::string str(const Value& value);
// repr() of a float ("1.0", "1e+16", "nan", "inf", "-0.0").
std::string floatRepr(double value);
// The text with each "%s", "%r" and "%d" filled in turn with the texts given, as they are: the
// caller hands each value in the form its placeholder asks for (repr() for "%r"). Placeholders
// beyond the texts stay; "%%" is "%".
std::string percentFill(std::string_view format, const std::vector<std::string>& texts);
// str() of an OSError of the platform's error `code` on a file: "[Errno 2] No such file or
// directory: 'path'".
std::string osErrorText(int code, const std::string& path);

struct DumpsOptions {
    bool ensureAscii = true;
    bool sortKeys = false;
    bool allowNan = true;
    std::optional<int> indent;  // none: one line; 0 or less: new lines without indentation
    // (item separator, key separator); none: ", " and ": ", or "," and ": " with an indent.
    std::optional<std::pair<std::string, std::string>> separators;
};
// json.dumps(value, ...) byte for byte. Throws std::invalid_argument for NaN or infinity when
// allowNan is false, as Python raises ValueError (with Python's wording, which names the value
// when an indent is given), and for binary data, which JSON cannot hold.
std::string jsonDumps(const Value& value, const DumpsOptions& options = {});

// What json.loads raises: message "<msg>: line L column C (char P)", positions counted in
// characters as Python counts them.
class JsonDecodeError : public std::invalid_argument {
public:
    JsonDecodeError(std::string msg, std::size_t pos, std::size_t lineno, std::size_t colno);
    const std::string& msg() const { return msg_; }
    std::size_t pos() const { return pos_; }
    std::size_t lineno() const { return lineno_; }
    std::size_t colno() const { return colno_; }

private:
    std::string msg_;
    std::size_t pos_;
    std::size_t lineno_;
    std::size_t colno_;
};
// json.loads of a text: NaN, Infinity and -Infinity accepted; key order kept (a repeated key
// keeps its first place and its last value, as a Python dict does). Integers that do not fit
// 64 bits become floats; an escaped lone surrogate becomes U+FFFD (UTF-8 cannot hold it).
// Throws JsonDecodeError; nesting deeper than 1000 levels throws std::invalid_argument.
Value jsonLoads(std::string_view text);

// round(x, ndigits) with Python's half-even rule on the exact decimal value of the double:
// round(2.675, 2) == 2.67, round(0.5) == 0.0, round(1250.0, -2) == 1200.0. NaN and
// infinities come back unchanged; a result too large for a double throws std::overflow_error
// ("rounded value too large to represent"), as Python raises OverflowError.
double roundHalfEven(double x, int ndigits = 0);
// float(text): blanks around (any Unicode white space), "inf", "infinity" and "nan" in any
// case with a sign, "1_000.5" (underscores between digits), exponents, Unicode decimal
// digits; none where Python raises ValueError. Never depends on the C locale.
std::optional<double> parseFloat(std::string_view text);
// bool(value): None, False, 0, 0.0, "", [] and {} are false.
bool truthy(const Value& value);
// base64.b64decode(text) without validation: characters outside the alphabet (line breaks,
// spaces) are skipped, decoding stops at a complete padding, and a text that ends short of a
// whole group throws std::invalid_argument with binascii's words ("Incorrect padding", or
// "Invalid base64-encoded string: number of data characters (5) cannot be 1 more than a
// multiple of 4"); a text with non-ASCII characters throws ("string argument should contain
// only ASCII characters").
std::string b64decode(std::string_view text);

}  // namespace common::pycompat
