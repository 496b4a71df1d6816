/*
 * Turns a view modifier, given as a boolean, null, constant text or expression, into a yes or no.
 * recordValues gathers a record's values, modifierScope makes them names an expression can use,
 * and the evaluating functions add the context and the uid before calling restrictedEval.
 * Constants are settled first and never reach the evaluator. The functions ending in InScope take
 * a scope already built, so one conversion of the values can serve several modifiers.
 */
#include <algorithm>
#include <cctype>

#include "common/pycompat.h"
#include "tabulo/utils_odoo_conn/log.h"
#include "tabulo/utils_odoo_conn/restricted_eval.h"
#include "tabulo/utils_odoo_conn/view_expressions.h"

namespace tabulo::utils_odoo_conn {

namespace pyc = common::pycompat;

namespace {

// The texts of a modifier that says false, and true, for every record (trimmed, lower-cased).
const char* const _MODIFIER_FALSE[] = {"", "0", "false", "none"};
const char* const _MODIFIER_TRUE[] = {"1", "true"};

// A value that is no string goes through its Python-style text first, so the number 1 becomes "1"
// and counts as a constant. A text of blanks alone comes back empty, which constantText reads as
// false.
std::string trimmed(const common::Value& expression) {
    std::string s = expression.is_string() ? expression.get<std::string>() : pyc::str(expression);
    const auto blank = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!s.empty() && blank(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t i = 0;
    while (i < s.size() && blank(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

std::string lowered(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for the negative values a
    // plain char can hold in non-ASCII text.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// -1 for a text that says false, 1 for one that says true, 0 for anything else.
int constantText(const std::string& text) {
    const std::string low = lowered(text);
    for (const char* f : _MODIFIER_FALSE)
        if (low == f) return -1;
    for (const char* t : _MODIFIER_TRUE)
        if (low == t) return 1;
    return 0;
}

// Brings a field value to the form expressions compare with: null becomes false, and an id with
// its label is cut to the id, so [7, "Paris"] gives 7. Any other array, such as [7, 8], stays
// whole.
common::Value cleaned(const common::Value& v) {
    if (v.is_null()) return false;
    if (v.is_array() && v.size() == 2 && v[0].is_number_integer() && v[1].is_string()) return v[0];
    return v;
}

EvalValue contextValue(const common::Value& context) {
    return EvalValue::fromJson(context.is_object() ? context : common::Value::object());
}

EvalValue uidOf(const common::Value& context) {
    if (context.is_object())
        if (auto it = context.find("uid"); it != context.end()) return EvalValue::fromJson(*it);
    return EvalValue();
}

}  // namespace

// Tells whether the modifier is the same for every record: " False " is constant, "state ==
// 'done'" is not.
bool isConstantModifier(const common::Value& expression) {
    if (expression.is_null() || expression.is_boolean()) return true;
    return constantText(trimmed(expression)) != 0;
}

// The form's values go in first and the widgets' values after them, so a widget's current value
// replaces the form's value of the same name.
common::Value recordValues(const FieldsDict& fieldsDict, const common::Value& formVals) {
    common::Value values = common::Value::object();
    if (formVals.is_object())
        for (const auto& [k, v] : formVals.items()) values[k] = cleaned(v);
    for (const auto& [name, ref] : fieldsDict) {
        const auto* widget = std::get_if<const ExpressionWidget*>(&ref);
        if (!widget || !*widget) continue;
        // The prefix is 7 characters long: "header_state" is stored as "state", the name
        // expressions use.
        const std::string plain = name.rfind("header_", 0) == 0 ? name.substr(7) : name;
        try {
            values[plain] = cleaned((*widget)->value());
        } catch (const std::exception&) {
            // a widget that cannot give a value is left out
        }
    }
    return values;
}

EvalScope modifierScope(const common::Value& values) {
    EvalScope scope;
    if (values.is_object())
        for (const auto& [k, v] : values.items()) scope[k] = EvalValue::fromJson(v);
    return scope;
}

// The caller's scope is changed: "context" and "uid" are written into it, replacing record fields
// of those names, and they stay there after the call. A constant returns before that.
bool evaluateExpressionInScope(const common::Value& expression, EvalScope& scope, const common::Value& context) {
    if (expression.is_boolean()) return expression.get<bool>();
    if (expression.is_null()) return false;
    const std::string text = trimmed(expression);
    // Zero means no constant, so the branch is taken for -1 (false) and 1 (true) only.
    if (const int c = constantText(text)) return c > 0;
    scope["context"] = contextValue(context);
    scope["uid"] = uidOf(context);
    try {
        return truth(restrictedEval(text, scope));
    } catch (const EvalError& e) {
        logMessage("warning", "Unable to evaluate the modifier " + reprText(text) + ": " + e.what(),
                   "evaluateExpression");
        // A modifier that cannot be evaluated counts as true here, the opposite of
        // evaluateColumnInvisible. Only EvalError is handled; other exceptions reach the caller.
        return true;
    }
}

bool evaluateExpression(const common::Value& expression, const common::Value& values, const common::Value& context) {
    if (expression.is_boolean()) return expression.get<bool>();
    if (expression.is_null()) return false;
    // Constants are answered before the scope is built, which spares converting every record
    // value.
    if (constantText(trimmed(expression))) return constantText(trimmed(expression)) > 0;
    EvalScope scope = modifierScope(values);
    return evaluateExpressionInScope(expression, scope, context);
}

// A truthy entry in the widget's modifiers wins over its expression and is evaluated from
// fieldsDict, not from the scope. An empty result means the expression is constant, even "1", so
// callers must not read it as false.
std::optional<bool> widgetModifierInScope(const ExpressionWidget& widgetObj, std::string_view name,
                                          const FieldsDict& fieldsDict, EvalScope& scope,
                                          const common::Value& context) {
    const common::Value modifiers = widgetObj.modifiers();
    common::Value entry;
    if (modifiers.is_object())
        if (auto it = modifiers.find(std::string(name)); it != modifiers.end()) entry = *it;
    if (pyc::truthy(entry)) return evaluateAttrs(fieldsDict, entry, context);
    const common::Value expression = widgetObj.expression(name);
    if (isConstantModifier(expression)) return std::nullopt;
    return evaluateExpressionInScope(expression, scope, context);
}

std::optional<bool> widgetModifier(const ExpressionWidget& widgetObj, std::string_view name, const FieldsDict& fieldsDict,
                                   const common::Value& values, const common::Value& context) {
    EvalScope scope = modifierScope(values);
    return widgetModifierInScope(widgetObj, name, fieldsDict, scope, context);
}

// Decides for a whole column, so no row's values are in the scope: an expression sees only the
// context, the uid and the enclosing record as "parent".
bool evaluateColumnInvisible(const common::Value& expression, const common::Value& context,
                             const common::Value& parentValues) {
    if (expression.is_null()) return false;
    if (isConstantModifier(expression)) return evaluateExpression(expression);
    EvalScope scope;
    scope["context"] = contextValue(context);
    scope["uid"] = uidOf(context);
    scope["parent"] = ParentValues(parentValues);
    try {
        return truth(restrictedEval(trimmed(expression), scope));
    } catch (const EvalError& e) {
        const std::string given = expression.is_string() ? expression.get<std::string>() : pyc::str(expression);
        logMessage("debug", "Unable to evaluate the column modifier " + reprText(given) + ": " + e.what(),
                   "evaluateColumnInvisible");
        // On an evaluation error the column stays visible.
        return false;
    }
}

}  // namespace tabulo::utils_odoo_conn
