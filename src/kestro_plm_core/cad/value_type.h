#pragma once
// The value type of a mapped CAD property: how its value is converted before it is compared
// with or written to the ERP (text, whole number, real number, truth value, the revision
// conversion, or a conversion operation of a layer).
#include <functional>
#include <stdexcept>
#include <string>

#include "common/value.h"

namespace kestro_plm_core::cad {

// A value the conversion cannot take ("invalid literal for int() with base 10: 'B'").
class ValueConversionError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

using ValueFunction = std::function<common::Value(const common::Value&)>;

class ValueType {
public:
    enum class Kind { Text, Integer, Float, Boolean, Revision, Function };

    static ValueType text() { return ValueType(Kind::Text, "str"); }
    static ValueType integer() { return ValueType(Kind::Integer, "int"); }
    static ValueType real() { return ValueType(Kind::Float, "float"); }
    static ValueType boolean() { return ValueType(Kind::Boolean, "bool"); }
    static ValueType revision() { return ValueType(Kind::Revision, "revision"); }
    // A conversion operation offered by a layer, known by the name it gives.
    static ValueType function(std::string name, ValueFunction convert);

    Kind kind() const { return kind_; }
    const std::string& name() const { return name_; }
    // The converted value; throws ValueConversionError (or what a layer's operation throws).
    common::Value convert(const common::Value& value) const;

    bool operator==(const ValueType& other) const {
        return kind_ == other.kind_ && name_ == other.name_;
    }

private:
    ValueType(Kind kind, std::string name) : kind_(kind), name_(std::move(name)) {}

    Kind kind_;
    std::string name_;
    ValueFunction convert_;
};

// Python's int(), float(), str() and bool() of a value, as the value types apply them.
common::Value toInteger(const common::Value& value);
common::Value toReal(const common::Value& value);
common::Value toText(const common::Value& value);
common::Value toBoolean(const common::Value& value);

// The revision conversion: none, and a value whose text is blank, give 0; a number gives its
// whole part (truncated toward zero); a text is read as a base-10 whole number.
common::Value revision(const common::Value& value);

}  // namespace kestro_plm_core::cad
