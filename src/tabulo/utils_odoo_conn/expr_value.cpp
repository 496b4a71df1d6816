/*
 * Builds, compares and prints the values of the view expression language. JSON input becomes
 * EvalValue through the factory functions, which put lists, maps and date data behind shared
 * pointers to const, and rpcValue turns results back into JSON. The equality function is the base
 * of the rest: sets, mappings, lookup, membership and sequence ordering rely on it, so a change to
 * it also changes which keys and set elements count as duplicates. Comparison, truth, naming and
 * printing handle the plain kinds here and pass the date kinds to the date functions. Unsupported
 * operations end in EvalError, while values that JSON cannot carry give an empty optional.
 */
#include "tabulo/utils_odoo_conn/expr_value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "common/utf8.h"
#include "tabulo/rpc/value_depth.h"
#include "tabulo/utils_odoo_conn/expr_dates.h"

namespace tabulo::utils_odoo_conn {

namespace {

// Function-local statics let items() and entries() return a reference that stays valid even when
// the value holds no container.
const EvalItems& emptyItems() {
    static const EvalItems e;
    return e;
}
const EvalEntries& emptyEntries() {
    static const EvalEntries e;
    return e;
}

// int64 against double, exactly (no rounding of the integer): -1, 0, 1, or 2 when unordered.
int compareIntFloat(std::int64_t i, double d) {
    if (std::isnan(d)) return 2;
    // The bounds are exactly 2^63 and -2^63. Doubles outside them, infinities included, are
    // settled here because casting them to int64 below would be undefined.
    if (d >= 9223372036854775808.0) return -1;
    if (d < -9223372036854775808.0) return 1;
    // Comparing whole parts as integers keeps large values exact: 9007199254740993 against
    // 9007199254740992.0 gives 1, though converting the integer to double would make them equal.
    const double t = std::trunc(d);
    const auto ti = static_cast<std::int64_t>(t);
    if (i < ti) return -1;
    if (i > ti) return 1;
    // The whole parts are equal, so the fraction decides: 2 against 2.5 leaves 0.5 and gives -1,
    // while -2 against -2.5 leaves -0.5 and gives 1.
    const double frac = d - t;
    if (frac > 0) return -1;
    if (frac < 0) return 1;
    return 0;
}

// a against b for numbers: -1, 0, 1, or 2 when unordered (NaN).
int compareNumbers(const EvalValue& a, const EvalValue& b) {
    if (a.isIntLike() && b.isIntLike()) {
        const auto x = a.asInt(), y = b.asInt();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.isIntLike()) return compareIntFloat(a.asInt(), b.asFloat());
    if (b.isIntLike()) {
        const int r = compareIntFloat(b.asInt(), a.asFloat());
        // Swapping the operands flips the sign, but the unordered mark 2 must survive; as -2 it
        // would pass for "less" in applyOrder.
        return r == 2 ? 2 : -r;
    }
    const double x = a.asFloat(), y = b.asFloat();
    if (std::isnan(x) || std::isnan(y)) return 2;
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Turns a three-way result into the answer for one operator. Unordered operands give false for all
// four operators. Whatever is not "<", "<=" or ">" is treated as ">=", so callers must pass no
// other operator.
bool applyOrder(std::string_view op, int c) {
    if (c == 2) return false;
    if (op == "<") return c < 0;
    if (op == "<=") return c <= 0;
    if (op == ">") return c > 0;
    return c >= 0;
}

// Tests each element of a against b with equals(), so the cost is the product of the two sizes. An
// empty a is a subset of anything.
bool subsetOf(const EvalValue& a, const EvalValue& b) {
    for (const auto& x : a.items()) {
        bool found = false;
        for (const auto& y : b.items())
            if (equals(x, y)) {
                found = true;
                break;
            }
        if (!found) return false;
    }
    return true;
}

// Code points the language writes escaped in a text's literal form besides the controls.
bool unprintable(char32_t c) {
    // Besides the control characters, this takes in the no-break space (0xA0) and the soft hyphen
    // (0xAD), which would be invisible or misleading in a printed literal.
    if (c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD) return true;
    if (c == 0x1680 || (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
        (c >= 0x205F && c <= 0x2064) || c == 0x3000 || c == 0xFEFF)
        return true;
    if ((c >= 0xD800 && c <= 0xF8FF) || c >= 0xF0000) return true;  // surrogates, private use
    return false;
}

// Uses repr() for the elements, not str(), so texts inside a container keep their quotes. repr()
// calls back into this function for nested containers.
std::string joinItems(const EvalItems& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += repr(items[i]);
    }
    return out;
}

}  // namespace

EvalValue EvalValue::boolean(bool b) { return make(Kind::Bool, b); }
EvalValue EvalValue::integer(std::int64_t i) { return make(Kind::Int, i); }
EvalValue EvalValue::real(double d) { return make(Kind::Float, d); }
EvalValue EvalValue::text(std::string s) { return make(Kind::Text, std::move(s)); }
// The items sit behind a pointer to const, so values that share them cannot change each other's
// contents.
EvalValue EvalValue::list(EvalItems items) {
    return make(Kind::List, std::make_shared<const EvalItems>(std::move(items)));
}
EvalValue EvalValue::tuple(EvalItems items) {
    return make(Kind::Tuple, std::make_shared<const EvalItems>(std::move(items)));
}
// Keeps the first of several equal elements, in the order given: 1, 1.0, 2 becomes {1, 2}.
// Elements that isKeyKind() refuses raise EvalError. The ordering and equality of sets count on
// this uniqueness, since they compare sizes.
EvalValue EvalValue::set(const EvalItems& items) {
    EvalItems unique;
    for (const auto& x : items) {
        if (!isKeyKind(x)) throw EvalError("unhashable type: '" + kindName(x) + "'");
        bool seen = false;
        for (const auto& y : unique)
            if (equals(x, y)) {
                seen = true;
                break;
            }
        if (!seen) unique.push_back(x);
    }
    return make(Kind::Set, std::make_shared<const EvalItems>(std::move(unique)));
}
// For equal keys the first key stays in its place and the last value wins: entries 1: 'a' and 1.0:
// 'b' give {1: 'b'}. Lookup and mapping equality depend on keys being unique.
EvalValue EvalValue::mapping(const EvalEntries& entries) {
    EvalEntries unique;
    for (const auto& [k, val] : entries) {
        if (!isKeyKind(k)) throw EvalError("unhashable type: '" + kindName(k) + "'");
        bool seen = false;
        for (auto& [uk, uv] : unique)
            if (equals(k, uk)) {
                uv = val;
                seen = true;
                break;
            }
        if (!seen) unique.emplace_back(k, val);
    }
    return make(Kind::Mapping, std::make_shared<const EvalEntries>(std::move(unique)));
}
// Goes through mapping() first, so the key check and the merging of duplicates apply here too;
// just the kind differs afterwards.
EvalValue EvalValue::parent(const EvalEntries& entries) {
    EvalValue v = mapping(entries);
    v.kind_ = Kind::Parent;
    return v;
}
EvalValue EvalValue::builtin(std::string name) { return make(Kind::Builtin, std::move(name)); }
// The identity pointer decides equality between objects, while the label serves as kind name and
// printed form. Two objects with the same label but different identities are unequal.
EvalValue EvalValue::object(std::shared_ptr<const void> identity, std::string label) {
    return make(Kind::Object, ObjectRef{std::move(identity), std::move(label)});
}

// The kind is taken as given and not checked against the data, so the caller must pass a date kind
// that fits the fields it filled.
EvalValue EvalValue::temporal(Kind kind, EvalDateData data) {
    return make(kind, std::make_shared<const EvalDateData>(std::move(data)));
}
EvalValue EvalValue::dateFacility(std::string name) { return make(Kind::DateFacility, std::move(name)); }

namespace {

EvalValue valueFromJson(const common::Value& json, int depth) {
    switch (json.type()) {
        case common::Value::value_t::boolean:
            return EvalValue::boolean(json.get<bool>());
        case common::Value::value_t::number_integer:
            return EvalValue::integer(json.get<std::int64_t>());
        case common::Value::value_t::number_unsigned: {
            const auto u = json.get<std::uint64_t>();
            // Integers above the int64 maximum do not fit the Int kind and become floats, which
            // may round them: 9223372036854775807 stays an integer, 9223372036854775808 becomes a
            // float.
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return EvalValue::integer(static_cast<std::int64_t>(u));
            return EvalValue::real(static_cast<double>(u));
        }
        case common::Value::value_t::number_float:
            return EvalValue::real(json.get<double>());
        case common::Value::value_t::string:
            return EvalValue::text(json.get<std::string>());
        case common::Value::value_t::array:
        case common::Value::value_t::object:
            break;
        // JSON null arrives here, as does any other type not listed above.
        default:
            return EvalValue();
    }
    // Scalars have already returned, so the limit counts containers alone. The outermost one has
    // depth 0, which allows exactly kMaxValueDepth nested levels. Checking before the recursion
    // bounds the stack use.
    if (depth >= rpc::kMaxValueDepth)
        throw EvalError("The value nests lists and maps deeper than " + std::to_string(rpc::kMaxValueDepth) +
                        " levels");
    if (json.is_array()) {
        EvalItems items;
        items.reserve(json.size());
        for (const auto& x : json) items.push_back(valueFromJson(x, depth + 1));
        return EvalValue::list(std::move(items));
    }
    EvalEntries entries;
    entries.reserve(json.size());
    for (const auto& [k, x] : json.items()) entries.emplace_back(EvalValue::text(k), valueFromJson(x, depth + 1));
    return EvalValue::mapping(entries);
}

}  // namespace

EvalValue EvalValue::fromJson(const common::Value& json) { return valueFromJson(json, 0); }

// Anything but a JSON object yields an empty parent instead of an error. The base is built as an
// ordinary mapping, so the kind has to be changed in the body.
ParentValues::ParentValues(const common::Value& values)
    : EvalValue(values.is_object() ? fromJson(values) : mapping({})) {
    kind_ = Kind::Parent;
}

// A Bool counts as 1 or 0. For kinds that hold neither a Bool nor an integer, std::get throws
// std::bad_variant_access, so callers test the kind first.
std::int64_t EvalValue::asInt() const {
    if (kind_ == Kind::Bool) return std::get<bool>(data_) ? 1 : 0;
    return std::get<std::int64_t>(data_);
}

// Integers beyond 2^53 in size may be rounded here, which is why compareNumbers() does not convert
// an integer to compare it with a float.
double EvalValue::asFloat() const {
    if (kind_ == Kind::Float) return std::get<double>(data_);
    return static_cast<double>(asInt());
}

// A value without items yields the shared empty list rather than an error, so an empty result does
// not prove that the value is a sequence or set.
const EvalItems& EvalValue::items() const {
    if (auto p = std::get_if<std::shared_ptr<const EvalItems>>(&data_)) return **p;
    return emptyItems();
}

const EvalEntries& EvalValue::entries() const {
    if (auto p = std::get_if<std::shared_ptr<const EvalEntries>>(&data_)) return **p;
    return emptyEntries();
}

const void* EvalValue::identity() const {
    if (auto p = std::get_if<ObjectRef>(&data_)) return p->identity.get();
    return nullptr;
}

// Valid for the Object kind alone: on other kinds std::get throws. kindName() and repr() call it
// after switching on the kind.
const std::string& EvalValue::objectLabel() const { return std::get<ObjectRef>(data_).label; }

// Linear search with equals(), so the key 1.0 finds an entry stored under 1. The returned pointer
// refers into the shared entries and must not outlive the values that hold them; a missing key
// gives null.
const EvalValue* EvalValue::find(const EvalValue& key) const {
    for (const auto& [k, v] : entries())
        if (equals(k, key)) return &v;
    return nullptr;
}

// Compares the characters directly, without building an EvalValue for the key. Keys of other kinds
// are skipped.
const EvalValue* EvalValue::findText(std::string_view key) const {
    for (const auto& [k, v] : entries())
        if (k.kind() == Kind::Text && k.asText() == key) return &v;
    return nullptr;
}

std::string kindName(const EvalValue& v) {
    switch (v.kind()) {
        case EvalValue::Kind::None: return "NoneType";
        case EvalValue::Kind::Bool: return "bool";
        case EvalValue::Kind::Int: return "int";
        case EvalValue::Kind::Float: return "float";
        case EvalValue::Kind::Text: return "str";
        case EvalValue::Kind::List: return "list";
        case EvalValue::Kind::Tuple: return "tuple";
        case EvalValue::Kind::Set: return "set";
        case EvalValue::Kind::Mapping: return "dict";
        case EvalValue::Kind::Parent: return "ParentValues";
        case EvalValue::Kind::Builtin: return "builtin_function_or_method";
        case EvalValue::Kind::Object: return v.objectLabel();
        default: return dateKindName(v);
    }
}

// Zero, empty texts and empty containers are false. NaN is true, because it compares unequal to
// 0.0.
bool truth(const EvalValue& v) {
    switch (v.kind()) {
        case EvalValue::Kind::None: return false;
        case EvalValue::Kind::Bool: return v.asBool();
        case EvalValue::Kind::Int: return v.asInt() != 0;
        case EvalValue::Kind::Float: return v.asFloat() != 0.0;
        case EvalValue::Kind::Text: return !v.asText().empty();
        case EvalValue::Kind::List:
        case EvalValue::Kind::Tuple:
        case EvalValue::Kind::Set: return !v.items().empty();
        case EvalValue::Kind::Mapping:
        case EvalValue::Kind::Parent: return !v.entries().empty();
        case EvalValue::Kind::Builtin:
        case EvalValue::Kind::Object: return true;
        default: return dateTruth(v);
    }
}

bool equals(const EvalValue& a, const EvalValue& b) {
    using K = EvalValue::Kind;
    // Numbers are compared by value before the kinds are looked at, so 1 equals 1.0. NaN yields 2
    // from compareNumbers() and therefore equals nothing, itself included.
    if (a.isNumber() && b.isNumber()) return compareNumbers(a, b) == 0;
    if (isDateKind(a) || isDateKind(b)) return dateEquals(a, b);
    if (a.isMapping() && b.isMapping()) {
        // With equal sizes and unique keys, finding each entry of a in b is enough; the reverse
        // check is not needed. The order of entries plays no part.
        if (a.entries().size() != b.entries().size()) return false;
        for (const auto& [k, v] : a.entries()) {
            const EvalValue* other = b.find(k);
            if (!other || !equals(v, *other)) return false;
        }
        return true;
    }
    // From here on different kinds are unequal, so the list [1] does not equal the tuple (1,).
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case K::None: return true;
        case K::Text: return a.asText() == b.asText();
        case K::List:
        case K::Tuple: {
            const auto &x = a.items(), &y = b.items();
            if (x.size() != y.size()) return false;
            for (size_t i = 0; i < x.size(); ++i)
                if (!equals(x[i], y[i])) return false;
            return true;
        }
        // Elements are unique, so equal sizes plus one subset test prove equality whatever the
        // order.
        case K::Set: return a.items().size() == b.items().size() && subsetOf(a, b);
        case K::Builtin: return a.builtinName() == b.builtinName();
        case K::Object: return a.identity() == b.identity();
        default: return false;
    }
}

bool ordered(std::string_view op, const EvalValue& a, const EvalValue& b) {
    using K = EvalValue::Kind;
    if (a.isNumber() && b.isNumber()) return applyOrder(op, compareNumbers(a, b));
    if (isDateKind(a) || isDateKind(b)) return dateOrdered(op, a, b);
    if (a.kind() == K::Text && b.kind() == K::Text) {
        // Bytes are compared as unsigned values, which for valid UTF-8 gives the same order as
        // comparing code points.
        const int c = a.asText().compare(b.asText());
        return applyOrder(op, c < 0 ? -1 : (c > 0 ? 1 : 0));
    }
    if (a.isSequence() && a.kind() == b.kind()) {
        const auto &x = a.items(), &y = b.items();
        size_t i = 0;
        while (i < x.size() && i < y.size() && equals(x[i], y[i])) ++i;
        // The first unequal pair decides: [1, 2] < [1, 3] comes down to 2 < 3. Equal leading
        // elements are never ordered, so [None, 1] < [None, 2] works although None has no order. A
        // deciding pair without an order raises EvalError.
        if (i < x.size() && i < y.size()) return ordered(op, x[i], y[i]);
        const size_t n = x.size(), m = y.size();
        // One sequence is a prefix of the other, so the shorter is less: [1] < [1, 2].
        return applyOrder(op, n < m ? -1 : (n > m ? 1 : 0));
    }
    if (a.kind() == K::Set && b.kind() == K::Set) {
        const size_t n = a.items().size(), m = b.items().size();
        // Sets are ordered by inclusion, and "<" needs a strictly smaller size. The order is
        // partial: for {1} and {2} all four operators give false.
        if (op == "<") return n < m && subsetOf(a, b);
        if (op == "<=") return n <= m && subsetOf(a, b);
        if (op == ">") return m < n && subsetOf(b, a);
        return m <= n && subsetOf(b, a);
    }
    throw EvalError("'" + std::string(op) + "' not supported between instances of '" +
                    kindName(a) + "' and '" + kindName(b) + "'");
}

bool contains(const EvalValue& container, const EvalValue& x) {
    using K = EvalValue::Kind;
    switch (container.kind()) {
        case K::Text:
            if (x.kind() != K::Text)
                throw EvalError("'in <string>' requires string as left operand, not " + kindName(x));
            return container.asText().find(x.asText()) != std::string::npos;
        case K::Set:
            // A set is looked up as its frozen self and never found: sets hold no sets.
            if (x.kind() == K::Set) return false;
            // A lookup with an unusable key raises EvalError even if the container is empty. Lists
            // and tuples skip this check because they are searched by equality alone.
            if (!isKeyKind(x)) throw EvalError("unhashable type: '" + kindName(x) + "'");
            [[fallthrough]];
        case K::List:
        case K::Tuple:
            for (const auto& y : container.items())
                if (equals(x, y)) return true;
            return false;
        case K::Mapping:
        case K::Parent:
            if (!isKeyKind(x)) throw EvalError("unhashable type: '" + kindName(x) + "'");
            return container.find(x) != nullptr;
        default:
            throw EvalError("argument of type '" + kindName(container) + "' is not iterable");
    }
}

// Decides what may be a set element or a mapping key. A tuple qualifies if all its elements do, at
// any depth: (1, (2, 3)) passes, (1, [2]) does not.
bool isKeyKind(const EvalValue& v) {
    switch (v.kind()) {
        case EvalValue::Kind::None:
        case EvalValue::Kind::Bool:
        case EvalValue::Kind::Int:
        case EvalValue::Kind::Float:
        case EvalValue::Kind::Text:
        case EvalValue::Kind::Date:
        case EvalValue::Kind::DateTime:
        case EvalValue::Kind::Time:
        case EvalValue::Kind::TimeDelta: return true;
        case EvalValue::Kind::Tuple:
            for (const auto& x : v.items())
                if (!isKeyKind(x)) return false;
            return true;
        default: return false;
    }
}

// Prints the shortest digits that read back as the same double, in plain notation for decimal
// exponents from -4 to 15 and in scientific notation otherwise. The result has a ".0", a fraction
// or an exponent, so a finite float never looks like an integer.
std::string reprFloat(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    // Zero is handled apart because its sign shows up through signbit alone; -0.0 == 0 is true.
    if (d == 0) return std::signbit(d) ? "-0.0" : "0.0";
    char buf[64];
    // Without a precision, to_chars yields the shortest round-trip form. The code below takes it
    // apart: 1234.5 gives "1.2345e+03", hence digits "12345", exp 3 and n 5.
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    std::string sign;
    if (sci[0] == '-') {
        sign = "-";
        sci.erase(0, 1);
    }
    const auto e = sci.find('e');
    std::string digits = sci.substr(0, e);
    const int exp = std::stoi(sci.substr(e + 1));
    if (digits.size() > 1) digits.erase(1, 1);  // drop the point
    const int n = static_cast<int>(digits.size());
    std::string out;
    if (exp >= -4 && exp < 16) {
        // No digit falls after the point, so zeros fill up the whole part: 100.0 has digits "1"
        // and exp 2, giving "1" + "00" + ".0".
        if (exp >= n - 1) {
            out = digits + std::string(exp - (n - 1), '0') + ".0";
        } else if (exp >= 0) {
            // The point falls inside the digits: "12345" with exp 3 splits after four digits into
            // "1234.5".
            out = digits.substr(0, exp + 1) + "." + digits.substr(exp + 1);
        } else {
            // A negative exponent needs -exp - 1 zeros after the point: 0.0001 has exp -4, so
            // three zeros precede the digit "1".
            out = "0." + std::string(-exp - 1, '0') + digits;
        }
    } else {
        out = digits.substr(0, 1);
        if (n > 1) out += "." + digits.substr(1);
        char ebuf[16];
        // The exponent carries a sign and at least two digits: 1e16 prints as "1e+16" and 0.00001
        // as "1e-05".
        std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
        out += ebuf;
    }
    return sign + out;
}

std::string reprText(std::string_view text) {
    const bool hasSingle = text.find('\'') != std::string_view::npos;
    const bool hasDouble = text.find('"') != std::string_view::npos;
    // Double quotes are used just when the text has a single quote and no double one, which avoids
    // escaping: it's prints as "it's". With both present, single quotes enclose the text and the
    // inner ones are escaped.
    const char quote = (hasSingle && !hasDouble) ? '"' : '\'';
    std::u32string cps;
    try {
        cps = decodeUtf8(text);
    } catch (const EvalError&) {
        // Text that is not valid UTF-8 can still be printed: each byte is taken as one code point,
        // so the byte 0x80 appears as \x80.
        cps.clear();
        for (unsigned char c : text) cps += static_cast<char32_t>(c);
    }
    std::string out(1, quote);
    for (char32_t c : cps) {
        if (c == static_cast<char32_t>(quote) || c == U'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == U'\t') {
            out += "\\t";
        } else if (c == U'\n') {
            out += "\\n";
        } else if (c == U'\r') {
            out += "\\r";
        } else if (unprintable(c)) {
            char buf[16];
            if (c <= 0xFF)
                std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c));
            else if (c <= 0xFFFF)
                std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
            else
                std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(c));
            out += buf;
        } else {
            common::appendUtf8(out, c);
        }
    }
    out += quote;
    return out;
}

std::string repr(const EvalValue& v) {
    using K = EvalValue::Kind;
    switch (v.kind()) {
        case K::None: return "None";
        case K::Bool: return v.asBool() ? "True" : "False";
        case K::Int: return std::to_string(v.asInt());
        case K::Float: return reprFloat(v.asFloat());
        case K::Text: return reprText(v.asText());
        case K::List: return "[" + joinItems(v.items()) + "]";
        case K::Tuple:
            // The trailing comma tells a tuple of one element, (1,), from a value in parentheses.
            if (v.items().size() == 1) return "(" + repr(v.items()[0]) + ",)";
            return "(" + joinItems(v.items()) + ")";
        case K::Set:
            // An empty set cannot print as "{}", since that is the form of an empty mapping.
            if (v.items().empty()) return "set()";
            return "{" + joinItems(v.items()) + "}";
        case K::Mapping:
        case K::Parent: {
            std::string out = "{";
            bool first = true;
            for (const auto& [k, x] : v.entries()) {
                if (!first) out += ", ";
                first = false;
                out += repr(k) + ": " + repr(x);
            }
            return out + "}";
        }
        case K::Builtin: {
            // These builtins are types of the language and print as classes; other names print as
            // functions.
            static const char* const classes[] = {"bool", "str", "int", "float", "set", "list", "tuple"};
            for (const char* c : classes)
                if (v.builtinName() == c) return "<class '" + v.builtinName() + "'>";
            return "<built-in function " + v.builtinName() + ">";
        }
        case K::Object: return "<" + v.objectLabel() + ">";
        default: return dateRepr(v);
    }
}

// Text comes out bare at the top level alone. Inside a container repr() applies, so the list ['a']
// gives "['a']".
std::string str(const EvalValue& v) {
    if (v.kind() == EvalValue::Kind::Text) return v.asText();
    if (isDateKind(v)) return dateStr(v);
    return repr(v);
}

// Converts to JSON, with lists and tuples both becoming arrays. A single element or entry that has
// no JSON form makes the whole result empty, so no partial value is returned. Sets, builtins and
// objects fall through to dateRpcValue(), which gives none for them.
std::optional<common::Value> rpcValue(const EvalValue& v) {
    using K = EvalValue::Kind;
    switch (v.kind()) {
        case K::None: return common::Value(nullptr);
        case K::Bool: return common::Value(v.asBool());
        case K::Int: return common::Value(v.asInt());
        case K::Float: return common::Value(v.asFloat());
        case K::Text: return common::Value(v.asText());
        case K::List:
        case K::Tuple: {
            common::Value out = common::Value::array();
            for (const auto& x : v.items()) {
                auto j = rpcValue(x);
                if (!j) return std::nullopt;
                out.push_back(std::move(*j));
            }
            return out;
        }
        case K::Mapping:
        case K::Parent: {
            common::Value out = common::Value::object();
            for (const auto& [k, x] : v.entries()) {
                // JSON object keys are strings, so a mapping with a key such as 1 is refused
                // rather than having the key turned into text.
                if (k.kind() != K::Text) return std::nullopt;
                auto j = rpcValue(x);
                if (!j) return std::nullopt;
                out[k.asText()] = std::move(*j);
            }
            return out;
        }
        default: return dateRpcValue(v);
    }
}

// Strict decoder: malformed input raises EvalError instead of being replaced, and reprText()
// relies on that to switch to its byte fallback. For example, the bytes C3 A9 give 0x03 from the
// lead byte, then (0x03 << 6) | 0x29 = 0xE9.
std::u32string decodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        int len = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            len = 1;
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            throw EvalError("the text is not UTF-8");
        }
        // A sequence cut off at the end of the text is caught before its continuation bytes are
        // read, which would lie outside the view.
        if (i + len > text.size()) throw EvalError("the text is not UTF-8");
        for (int k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) throw EvalError("the text is not UTF-8");
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The bit patterns alone admit forms that UTF-8 forbids. C0 80 decodes to 0 in two bytes
        // and is overlong; four-byte forms can exceed 0x10FFFF; surrogates are not characters.
        const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
        if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            throw EvalError("the text is not UTF-8");
        out += cp;
        i += len;
    }
    return out;
}

std::string encodeUtf8(std::u32string_view text) {
    std::string out;
    // One byte per code point is the minimum; the string grows by itself when the text goes beyond
    // ASCII.
    out.reserve(text.size());
    for (char32_t c : text) common::appendUtf8(out, c);
    return out;
}

}  // namespace tabulo::utils_odoo_conn
