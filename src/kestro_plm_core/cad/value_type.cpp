#include "kestro_plm_core/cad/value_type.h"

#include <cctype>
#include <cmath>
#include <limits>

#include "common/pycompat.h"

namespace kestro_plm_core::cad {

namespace {

std::string typeName(const common::Value& value) {
    switch (value.type()) {
    case common::Value::value_t::null: return "NoneType";
    case common::Value::value_t::boolean: return "bool";
    case common::Value::value_t::number_integer:
    case common::Value::value_t::number_unsigned: return "int";
    case common::Value::value_t::number_float: return "float";
    case common::Value::value_t::string: return "str";
    case common::Value::value_t::array: return "list";
    case common::Value::value_t::object: return "dict";
    default: return "object";
    }
}

std::string strip(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// int(text) with base 10: blanks around, one sign, digits with single underscores between.
common::Value parseInteger(const std::string& original) {
    const std::string text = strip(original);
    auto fail = [&]() -> common::Value {
        throw ValueConversionError("invalid literal for int() with base 10: " +
                                   common::pycompat::repr(original));
    };
    std::size_t position = 0;
    bool negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
        negative = text[position] == '-';
        ++position;
    }
    if (position >= text.size()) return fail();
    std::int64_t result = 0;
    bool previousDigit = false;
    for (; position < text.size(); ++position) {
        char c = text[position];
        if (c == '_') {
            if (!previousDigit || position + 1 >= text.size()) return fail();
            previousDigit = false;
            continue;
        }
        if (!std::isdigit(static_cast<unsigned char>(c))) return fail();
        int digit = c - '0';
        if (result > (std::numeric_limits<std::int64_t>::max() - digit) / 10) {
            throw ValueConversionError("int() of " + common::pycompat::repr(original) +
                                       " is too large for this client");
        }
        result = result * 10 + digit;
        previousDigit = true;
    }
    if (!previousDigit) return fail();
    return negative ? -result : result;
}

}  // namespace

ValueType ValueType::function(std::string name, ValueFunction convert) {
    ValueType type(Kind::Function, std::move(name));
    type.convert_ = std::move(convert);
    return type;
}

common::Value ValueType::convert(const common::Value& value) const {
    switch (kind_) {
    case Kind::Text: return toText(value);
    case Kind::Integer: return toInteger(value);
    case Kind::Float: return toReal(value);
    case Kind::Boolean: return toBoolean(value);
    case Kind::Revision: return cad::revision(value);
    case Kind::Function: return convert_ ? convert_(value) : value;
    }
    return value;
}

common::Value toText(const common::Value& value) {
    if (value.is_string()) return value;
    return common::pycompat::str(value);
}

common::Value toBoolean(const common::Value& value) { return common::pycompat::truthy(value); }

common::Value toInteger(const common::Value& value) {
    switch (value.type()) {
    case common::Value::value_t::boolean: return value.get<bool>() ? 1 : 0;
    case common::Value::value_t::number_integer:
    case common::Value::value_t::number_unsigned: return value;
    case common::Value::value_t::number_float: {
        double number = value.get<double>();
        if (std::isnan(number)) throw ValueConversionError("cannot convert float NaN to integer");
        if (std::isinf(number)) {
            throw ValueConversionError("cannot convert float infinity to integer");
        }
        double whole = std::trunc(number);
        if (whole >= 9.2e18 || whole <= -9.2e18) {
            throw ValueConversionError("int() of " + common::pycompat::floatRepr(number) +
                                       " is too large for this client");
        }
        return static_cast<std::int64_t>(whole);
    }
    case common::Value::value_t::string: return parseInteger(value.get<std::string>());
    default:
        throw ValueConversionError(
            "int() argument must be a string, a bytes-like object or a real number, not " +
            common::pycompat::repr(typeName(value)));
    }
}

common::Value toReal(const common::Value& value) {
    switch (value.type()) {
    case common::Value::value_t::boolean: return value.get<bool>() ? 1.0 : 0.0;
    case common::Value::value_t::number_integer:
    case common::Value::value_t::number_unsigned:
    case common::Value::value_t::number_float: return value.get<double>();
    case common::Value::value_t::string: {
        auto parsed = common::pycompat::parseFloat(value.get<std::string>());
        if (!parsed) {
            throw ValueConversionError("could not convert string to float: " +
                                       common::pycompat::repr(value.get<std::string>()));
        }
        return *parsed;
    }
    default:
        throw ValueConversionError("float() argument must be a string or a real number, not " +
                                   common::pycompat::repr(typeName(value)));
    }
}

common::Value revision(const common::Value& value) {
    if (value.is_null()) return 0;
    if (strip(common::pycompat::str(value)).empty()) return 0;
    return toInteger(value);
}

}  // namespace kestro_plm_core::cad
