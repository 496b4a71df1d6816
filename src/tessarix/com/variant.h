#pragma once
// The automation value: what a property answers, what a method takes and returns.
//
// A Variant holds one of: nothing (VT_EMPTY), null (VT_NULL), a whole number of a given
// width, a floating number, a boolean, a text (UTF-8), a date (an automation date: days
// since 1899-12-30, the fraction being the time of day), an error code (VT_ERROR; the
// "missing" optional argument is one), an automation object (VT_DISPATCH, "Nothing" when
// null), an array (VT_ARRAY | element type, any number of dimensions, elements possibly
// arrays themselves), or a by-reference holder (VT_BYREF | type) whose cell a called method
// writes into. Currency and decimal values arrive as floating numbers that keep their type
// (VT_CY, VT_DECIMAL): they read as any floating number does, and isDecimal() tells them.
//
// Copies of a value are independent, except for by-reference holders: a copy of a holder
// refers to the same cell, as a pointer would, so the caller reads back what the callee wrote.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "tessarix/com/hresult.h"

namespace tessarix::com {

class Dispatch;
using DispatchPtr = std::shared_ptr<Dispatch>;
class SafeArray;

// Automation type codes, as VARTYPE.
using VarType = std::uint16_t;
enum : VarType {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0fff,
};

// "VT_I4", "VT_ARRAY|VT_VARIANT", "VT_BYREF|VT_BSTR", "VT_0x0040" for codes not listed.
std::string varTypeName(VarType vt);

// A calendar date and time of day, without time zone, as automation dates carry them.
struct DateTimeParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, microsecond = 0;
    friend bool operator==(const DateTimeParts&, const DateTimeParts&) = default;
};
// "YYYY-MM-DDTHH:MM:SS", with ".ffffff" when the microseconds are not zero; `separator`
// between date and time.
std::string isoFormat(const DateTimeParts& parts, char separator = 'T');
// Automation date of a date-time (to the millisecond, as the platform keeps it) and back.
double oleDateFromParts(const DateTimeParts& parts);
DateTimeParts partsFromOleDate(double oleDate);

class Variant {
public:
    Variant() noexcept;  // VT_EMPTY
    Variant(bool value);
    Variant(int value);        // VT_I4
    Variant(long value);       // VT_I4 when it fits, else VT_I8
    Variant(long long value);  // VT_I4 when it fits, else VT_I8
    Variant(unsigned value);   // VT_I4 when it fits, else VT_I8
    Variant(unsigned long value);
    Variant(unsigned long long value);
    Variant(double value);  // VT_R8
    Variant(float value);   // VT_R4
    Variant(const char* text);
    Variant(std::string text);
    Variant(std::string_view text);
    Variant(DispatchPtr object);  // VT_DISPATCH; a null pointer is "Nothing"
    template <class T>
        requires(std::is_base_of_v<Dispatch, T> && !std::is_same_v<T, Dispatch>)
    Variant(std::shared_ptr<T> object) : Variant(DispatchPtr(std::move(object))) {}
    Variant(SafeArray array);  // VT_ARRAY | element type

    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;
    ~Variant();

    static Variant null();
    // The argument left out: VT_ERROR holding DISP_E_PARAMNOTFOUND.
    static Variant missing();
    static Variant error(HResult code);
    static Variant date(double oleDate);
    static Variant date(const DateTimeParts& parts);
    static Variant nothing();  // VT_DISPATCH without object
    // A currency (VT_CY) or decimal (VT_DECIMAL) value, held as the floating number it is.
    static Variant currency(double value);
    static Variant decimal(double value);
    // `value` converted to `vt` (a scalar type, or VT_ARRAY | element type): "3" as VT_I2.
    static Variant ofType(VarType vt, const Variant& value);
    // A by-reference holder for a value of type `vt` (VT_VARIANT: any value), starting at
    // `initial` converted to that type: byRef(VT_I4, 0), byRef(VT_BSTR, ""),
    // byRef(VT_ARRAY | VT_VARIANT).
    static Variant byRef(VarType vt, const Variant& initial = Variant());
    // A one-dimensional array with lower bound 0.
    static Variant array(std::vector<Variant> items, VarType elementType = VT_VARIANT);

    // The type code, with VT_BYREF for a holder and VT_ARRAY for an array.
    VarType vt() const { return vt_; }
    // The type code of the value a holder holds now (of the value itself otherwise).
    VarType type() const { return deref().vt_; }
    bool isByRef() const { return (vt_ & VT_BYREF) != 0; }
    // The value a by-reference holder holds now; the value itself otherwise.
    const Variant& deref() const;
    // Writes into the cell of a by-reference holder, converted to the holder's type.
    // Throws ComError DISP_E_TYPEMISMATCH for a value that is not a holder or does not
    // convert.
    void assign(const Variant& value) const;

    // What the value (through a holder: the value held) is.
    bool isEmpty() const;
    bool isNull() const;
    bool isNone() const;  // empty or null
    bool isMissing() const;
    bool isBool() const;
    bool isInteger() const;  // any whole-number type
    bool isFloat() const;    // VT_R4, VT_R8, and the currency and decimal values
    bool isDecimal() const;  // VT_CY, VT_DECIMAL
    bool isNumber() const;   // whole or floating
    bool isString() const;
    bool isDate() const;
    bool isError() const;
    bool isObject() const;   // VT_DISPATCH or VT_UNKNOWN, with or without object
    bool isNothing() const;  // VT_DISPATCH or VT_UNKNOWN without object
    bool isArray() const;

    // Readings of the value (through a holder: of the value held). Each throws ComError
    // DISP_E_TYPEMISMATCH when the value has no such reading, DISP_E_OVERFLOW when it is
    // out of range.
    // Whole numbers; floats cut towards zero; true 1, false 0; a text holding a number
    // ("12", " -3 ", "2.0"); empty 0.
    std::int64_t toInt() const;
    // The whole number of an unsigned value up to 2^64 - 1 (toInt() overflows above 2^63 - 1);
    // any other value as toInt() reads it, DISP_E_OVERFLOW when negative.
    std::uint64_t toUInt64() const;
    // Numbers; true 1.0; a date its automation date; a numeric text ("1e3", " 2.5 ");
    // empty 0.0.
    double toDouble() const;
    // Booleans; numbers (not zero is true); "true"/"false" in any letter case or a numeric
    // text; empty false.
    bool toBool() const;
    // Texts unchanged; whole numbers in digits; floats in their shortest form ("2.5", "3.0",
    // "1e+16"); "True"/"False"; a date "YYYY-MM-DD HH:MM:SS"; empty and null "". An object
    // or an array has no text: DISP_E_TYPEMISMATCH. A temporary text (not a holder's) is taken
    // over rather than copied.
    std::string toString() const&;
    std::string toString() &&;
    // The text of a text value (through a holder: the text held) as it stands, not copied;
    // null for any other value.
    const std::string* textIf() const;
    // The object; null for Nothing, empty or null. Anything else: DISP_E_TYPEMISMATCH. A
    // temporary's object (not a holder's) is taken over rather than held once more.
    DispatchPtr toDispatch() const&;
    DispatchPtr toDispatch() &&;
    const SafeArray& toArray() const;
    // The elements of an array in storage order (for one dimension: by index).
    std::vector<Variant> toVector() const;
    HResult toError() const;
    double toOleDate() const;
    DateTimeParts toDateTime() const;

    // This value converted to `vt`, as ofType does.
    Variant changeType(VarType vt) const;

    // A printable form for logs and test messages: "VT_I4 3", "VT_BSTR 'abc'",
    // "VT_ARRAY|VT_VARIANT [VT_I4 1, VT_BSTR 'x']", "VT_BYREF -> VT_I4 0".
    std::string repr() const;

    // Same type and same value; objects are equal when they are the same object; holders
    // compare what they hold.
    friend bool operator==(const Variant& a, const Variant& b);

private:
    struct Cell;  // the shared cell of a by-reference holder
    using Payload = std::variant<std::monostate, std::int64_t, std::uint64_t, double, bool,
                                 std::string, DispatchPtr, std::unique_ptr<SafeArray>,
                                 std::shared_ptr<Cell>>;
    Variant(VarType vt, Payload payload);
    static Payload clonePayload(const Payload& payload);

    VarType vt_ = VT_EMPTY;
    Payload payload_;
};

// One dimension of an array: its lowest index and its number of elements.
struct ArrayBound {
    std::int32_t lower = 0;
    std::uint32_t count = 0;
    friend bool operator==(const ArrayBound&, const ArrayBound&) = default;
};

// An array of automation values of one element type (VT_VARIANT: any value), with one or
// more dimensions. Elements are kept in storage order: the first index varies fastest.
class SafeArray {
public:
    explicit SafeArray(VarType elementType = VT_VARIANT, std::vector<ArrayBound> bounds = {});
    static SafeArray fromVector(std::vector<Variant> items, VarType elementType = VT_VARIANT,
                                std::int32_t lower = 0);

    VarType elementType() const { return elementType_; }
    std::size_t dimensions() const { return bounds_.size(); }
    const std::vector<ArrayBound>& bounds() const { return bounds_; }
    std::size_t size() const { return elements_.size(); }
    bool empty() const { return elements_.empty(); }

    // The element at one index per dimension (first dimension first). DISP_E_BADINDEX
    // when outside the bounds or the number of indices is not the number of dimensions.
    const Variant& at(std::span<const std::int32_t> indices) const;
    const Variant& at(std::initializer_list<std::int32_t> indices) const;
    // Sets an element, converted to the element type (DISP_E_TYPEMISMATCH).
    void set(std::span<const std::int32_t> indices, const Variant& value);
    void set(std::initializer_list<std::int32_t> indices, const Variant& value);

    const std::vector<Variant>& elements() const { return elements_; }
    void setElement(std::size_t position, const Variant& value);

    friend bool operator==(const SafeArray&, const SafeArray&);

private:
    std::size_t position(std::span<const std::int32_t> indices) const;

    VarType elementType_;
    std::vector<ArrayBound> bounds_;
    std::vector<Variant> elements_;
};

}  // namespace tessarix::com
