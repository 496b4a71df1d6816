#pragma once
// The date facilities of the view expression language: the names `datetime` (its classes
// date, datetime, time and timedelta) and `relativedelta` (calendar offsets), the values they
// make, their attributes and methods, their arithmetic and their printed forms. Filter
// domains such as
//   [('date', '>=', (datetime.date.today() - relativedelta(days=7)).strftime('%Y-%m-%d'))]
// are evaluated with them. Nothing else of the host's date library is reachable. "Now" comes
// from a clock the tests may replace.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabulo/utils_odoo_conn/expr_value.h"

namespace tabulo::utils_odoo_conn {

// A civil date and time of day, naive (no zone), as a date, a date-time or a time holds it.
struct EvalCivil {
    int year = 1, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, microsecond = 0;
    friend bool operator==(const EvalCivil&, const EvalCivil&) = default;
};

// What a date kind holds: `at` for dates, date-times and times; days, seconds (0..86399) and
// microseconds (0..999999) for a duration; the relative amounts and absolute values of a
// calendar offset.
struct EvalDateData {
    EvalCivil at;
    std::int64_t days = 0, seconds = 0, microseconds = 0;  // duration; also the offset's days
    std::int64_t years = 0, months = 0, hours = 0, minutes = 0, offsetSeconds = 0;
    std::optional<int> year, month, day, weekday, hour, minute, second;
};

// Keyword arguments of a call, in the order written.
using EvalKeywords = std::vector<std::pair<std::string, EvalValue>>;

// Binds `datetime` and `relativedelta` in a scope.
void addDateNames(std::map<std::string, EvalValue, std::less<>>& scope);

// Whether the value is one of the date kinds (a value or one of the facilities).
bool isDateKind(const EvalValue& v);
// The kind's name as the language writes it ("date", "timedelta", "relativedelta", ...).
std::string dateKindName(const EvalValue& v);
bool dateTruth(const EvalValue& v);
// == for two values of which at least one is a date kind.
bool dateEquals(const EvalValue& a, const EvalValue& b);
// Ordering of two values of which at least one is a date kind; EvalError when they have none.
bool dateOrdered(std::string_view op, const EvalValue& a, const EvalValue& b);
// Printed forms: "datetime.date(2024, 3, 15)" and "2024-03-15".
std::string dateRepr(const EvalValue& v);
std::string dateStr(const EvalValue& v);
// The value as the ERP takes it in a domain: a date as "%Y-%m-%d", a date-time as
// "%Y-%m-%d %H:%M:%S"; none for the other kinds.
std::optional<common::Value> dateRpcValue(const EvalValue& v);

// a <op> b when one of them is a date kind (none otherwise); EvalError for what the kinds do
// not support.
std::optional<EvalValue> dateBinary(const std::string& op, const EvalValue& a, const EvalValue& b);
// Unary minus or plus of a duration or an offset (none for other kinds).
std::optional<EvalValue> dateUnary(const std::string& op, const EvalValue& v);
// Reading `name` of a date kind: a field (year, days...) or a member of a facility.
EvalValue dateAttribute(const EvalValue& base, const std::string& name);
// Calling `name` of `receiver` (strftime, replace, date...) or calling a facility itself
// (empty `name`: a constructor, today, now...).
EvalValue dateCall(const EvalValue& receiver, const std::string& name, const EvalItems& args,
                   const EvalKeywords& keywords);

// "Now" as the expressions see it: the local and the UTC date-time.
struct EvalNow {
    EvalCivil local;
    EvalCivil utc;
};
using EvalClock = std::function<EvalNow()>;
// Replaces the clock; an empty function puts the system clock back.
void setEvalClock(EvalClock clock);
EvalNow evalNow();

}  // namespace tabulo::utils_odoo_conn
