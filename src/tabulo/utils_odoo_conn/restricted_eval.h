#pragma once
// The one evaluator of expression text sent by the server (view modifiers, column rules,
// contexts, old-style conditions). It admits a fixed subset of the expression syntax over the
// names its caller binds and a fixed table of built-in functions, and nothing else: it can
// read the values in its scope and compute with them, and reach nothing outside them. Every
// text it cannot evaluate is one EvalError. No state is kept between calls.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tabulo/utils_odoo_conn/expr_value.h"

namespace tabulo::utils_odoo_conn {

// The names an expression reads, looked up before the built-ins.
using EvalScope = std::map<std::string, EvalValue, std::less<>>;

// The built-ins table, the same for every evaluation: the fifteen names an expression may use
// besides its scope, each with its value (the twelve functions, then True, False and None).
// Callers cannot add to it. (The library's name for it begins with an underscore, which C++
// reserves before a capital.)
extern const EvalScope MODIFIER_BUILTINS;

// Texts nested deeper than this (brackets, operators) are refused.
inline constexpr int kMaxExpressionDepth = 100;

// The value of `text` over `names`. Throws EvalError for anything it cannot evaluate. Each
// distinct text is parsed once; its tree (or its error) is kept for the next evaluation.
EvalValue restrictedEval(std::string_view text, const EvalScope& names);

// The value of a relational field's domain text over `names`, in the narrower grammar a domain
// is read by: literals (a sign only before a number), the bound names (no built-in), list,
// tuple and mapping displays, subscription, a mapping's `get` with one or two arguments, the
// comparisons (`in` and `not in` among them, no `is`), `not`, `and` and `or`. Any other form
// (a call, arithmetic, a set, a slice, a conditional, another attribute) throws EvalError.
EvalValue restrictedDomainEval(std::string_view text, const EvalScope& names);
// The value of a search filter's domain text over `names`, in the grammar a filter's domain is
// read by: literals, list, tuple and mapping displays, the comparisons (`in` and `not in` among
// them, no `is`), `not`, `and`, `or`, `+`, `-`, `*`, `/` and the minus sign, subscription, and
// attribute reads and calls on the date facilities and the values they make. Any other form (a
// built-in function, a conditional, `is`, `%`, `//`, a set, a slice, a plus sign, an attribute
// of any other value) throws EvalError.
EvalValue restrictedFilterEval(std::string_view text, const EvalScope& names);
// How many texts have been parsed so far (a measure for tests and benchmarks).
size_t restrictedEvalParseCount();

// The value of a text that is one literal of the language: a number (with an optional sign), a
// text, True, False, None, or a list, tuple, set or mapping display of literals. Throws
// EvalError for anything else (names, operators, calls).
EvalValue literalEval(std::string_view text);

}  // namespace tabulo::utils_odoo_conn
