#pragma once
// The values of the view expression language: what an expression reads from its scope and
// what it makes. Equality, ordering, membership, truth and literal form follow the language's
// rules; every operation that the language refuses throws EvalError. Depends on common only,
// so that the evaluator builds alone (the fuzz target links nothing else).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/value.h"

namespace tabulo::utils_odoo_conn {

// The one error of an expression that cannot be evaluated; its text says what stopped it.
class EvalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EvalValue;
struct EvalDateData;
using EvalItems = std::vector<EvalValue>;
using EvalEntries = std::vector<std::pair<EvalValue, EvalValue>>;

class EvalValue {
public:
    enum class Kind {
        None,
        Bool,
        Int,
        Float,
        Text,
        List,
        Tuple,
        Set,
        Mapping,
        Parent,   // a parent record: a mapping that is also read by attribute
        Builtin,  // a function of the built-ins table, by name
        Object,   // a caller's object (a widget, a marker): true, equal only to itself
        // The date facilities (expr_dates.h): their values and the names that make them.
        Date,
        DateTime,
        Time,
        TimeDelta,
        RelativeDelta,
        DateFacility,  // `datetime`, its classes and their class methods, `relativedelta`
    };

    EvalValue() = default;  // none
    static EvalValue boolean(bool b);
    static EvalValue integer(std::int64_t i);
    static EvalValue real(double d);
    static EvalValue text(std::string s);
    static EvalValue list(EvalItems items);
    static EvalValue tuple(EvalItems items);
    // Elements must be of the key kinds; duplicates (by ==) are dropped, the first kept.
    static EvalValue set(const EvalItems& items);
    // Keys must be of the key kinds; a key equal to an earlier one replaces that one's value.
    static EvalValue mapping(const EvalEntries& entries);
    static EvalValue parent(const EvalEntries& entries);
    static EvalValue builtin(std::string name);
    // `identity` tells objects apart; `label` is what its literal form shows.
    static EvalValue object(std::shared_ptr<const void> identity, std::string label = "object");
    // A value of one of the date kinds Date .. RelativeDelta.
    static EvalValue temporal(Kind kind, EvalDateData data);
    // A date facility by its qualified name ("datetime", "datetime.date", "datetime.date.today").
    static EvalValue dateFacility(std::string name);

    // JSON to a value: null, booleans, numbers, texts, arrays as lists, objects as mappings.
    // Throws EvalError for a value that nests deeper than answers may.
    static EvalValue fromJson(const common::Value& json);

    Kind kind() const { return kind_; }
    bool isNone() const { return kind_ == Kind::None; }
    bool isNumber() const { return kind_ == Kind::Bool || kind_ == Kind::Int || kind_ == Kind::Float; }
    bool isIntLike() const { return kind_ == Kind::Bool || kind_ == Kind::Int; }
    bool isSequence() const { return kind_ == Kind::List || kind_ == Kind::Tuple; }
    bool isMapping() const { return kind_ == Kind::Mapping || kind_ == Kind::Parent; }

    bool asBool() const { return std::get<bool>(data_); }
    // Integers and booleans as a whole number.
    std::int64_t asInt() const;
    // Any number as a float.
    double asFloat() const;
    const std::string& asText() const { return std::get<std::string>(data_); }
    const std::string& builtinName() const { return std::get<std::string>(data_); }
    const std::string& facilityName() const { return std::get<std::string>(data_); }
    const EvalDateData& dateData() const { return *std::get<std::shared_ptr<const EvalDateData>>(data_); }
    // Elements of a list, tuple or set.
    const EvalItems& items() const;
    // Entries of a mapping or a parent record.
    const EvalEntries& entries() const;
    const void* identity() const;
    const std::string& objectLabel() const;

    // The entry of a mapping for `key`, or null.
    const EvalValue* find(const EvalValue& key) const;
    // The entry of a mapping for a text key, or null.
    const EvalValue* findText(std::string_view key) const;

private:
    friend class ParentValues;
    struct ObjectRef {
        std::shared_ptr<const void> identity;
        std::string label;
    };
    template <class T>
    static EvalValue make(Kind kind, T&& data) {
        EvalValue v;
        v.kind_ = kind;
        v.data_ = std::forward<T>(data);
        return v;
    }
    Kind kind_ = Kind::None;
    std::variant<std::monostate, bool, std::int64_t, double, std::string,
                 std::shared_ptr<const EvalItems>, std::shared_ptr<const EvalEntries>, ObjectRef,
                 std::shared_ptr<const EvalDateData>>
        data_;
};

// The parent record that a list's column rules see under the name `parent`: a copy of the
// form's record values (an empty one for anything but a JSON object), read by key and by
// attribute (`parent.state`), a name it does not hold reading as False.
class ParentValues : public EvalValue {
public:
    explicit ParentValues(const common::Value& values);
};

// The kind's name as the language writes it ("int", "str", "list", "NoneType", ...).
std::string kindName(const EvalValue& v);
// None, False, 0, 0.0, the empty text and empty containers are false; all else true.
bool truth(const EvalValue& v);
// == of the language: numbers by value (1 == 1.0 == True), never an error.
bool equals(const EvalValue& a, const EvalValue& b);
// Ordering by "<", "<=", ">" or ">="; throws EvalError for values that have none.
bool ordered(std::string_view op, const EvalValue& a, const EvalValue& b);
// `x in y`; throws EvalError when y holds nothing or x cannot be looked up in it.
bool contains(const EvalValue& container, const EvalValue& x);
// Whether the value may be a set element or a mapping key.
bool isKeyKind(const EvalValue& v);
// The literal form ("'abc'", "[1, (2,)]", "{'k': None}").
std::string repr(const EvalValue& v);
// The text form: a text unchanged, anything else its literal form.
std::string str(const EvalValue& v);
// A text in single quotes as the language writes it (double quotes when it holds a single
// quote and no double quote).
std::string reprText(std::string_view text);
// A float in the shortest form that reads back the same, always with a point or an exponent.
std::string reprFloat(double d);
// The value as JSON when XML-RPC and JSON-RPC can both carry it (tuples become arrays),
// else none: sets, functions, objects and mappings with keys that are not texts.
std::optional<common::Value> rpcValue(const EvalValue& v);

// The Unicode code points of a UTF-8 text; throws EvalError for a text that is not UTF-8.
std::u32string decodeUtf8(std::string_view text);
std::string encodeUtf8(std::u32string_view text);

}  // namespace tabulo::utils_odoo_conn
