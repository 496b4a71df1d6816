#pragma once
// The expressions a view's arch carries, evaluated for the record on screen: boolean
// attributes, the old servers' "modifiers" domains and contexts, the newer servers' modifier
// expressions and list column rules. Every server text goes through restrictedEval only; a
// text that cannot be evaluated gives the neutral answer each operation names and a log line.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/value.h"
#include "tabulo/utils_odoo_conn/expr_value.h"
#include "tabulo/utils_odoo_conn/restricted_eval.h"

namespace tabulo::utils_odoo_conn {

// What the view expressions read of a field or button widget.
class ExpressionWidget {
public:
    virtual ~ExpressionWidget() = default;
    // The value the widget holds, as the ERP reads it (false when none; a many-to-one gives its
    // id, or its id and name). May throw for a widget that cannot give one.
    virtual common::Value value() const = 0;
    // The old-style modifiers: modifier name to condition; an empty object when none.
    virtual common::Value modifiers() const { return common::Value::object(); }
    // The text of the node's attribute `name` ("invisible", "readonly", "required"); null when
    // the node has no such attribute.
    virtual common::Value expression(std::string_view name) const {
        (void)name;
        return nullptr;
    }
};

// One entry of a view's widget map: a widget (null counts as empty) or a plain value.
using FieldRef = std::variant<const ExpressionWidget*, common::Value>;
// A view's widget map, in order; a form header's widgets are kept under "header_" + field name.
using FieldsDict = std::vector<std::pair<std::string, FieldRef>>;

// --- the older servers' expressions ----------------------------------------------------------

// A boolean-like attribute as a boolean: a boolean itself, a text by evaluation over `context`'s
// names (false, with an error line, when it cannot be evaluated), an integer unless 0; anything
// else false.
bool evaluateBoolean(const common::Value& val, const common::Value& context = common::Value::object());
// The "modifiers" attribute (JSON text or object) split into its invisible and readonly
// conditions (an absent one is an empty object). Throws for text that is not JSON or a value
// that is not an object.
std::pair<common::Value, common::Value> evaluateModifiers(const common::Value& modifiers);
// A domain over the widgets of the record: a boolean stands for itself; terms "&", "|" and
// conditions folded from the left. Throws std::invalid_argument for a domain that is neither a
// boolean nor a sequence.
bool evaluateAttrs(const FieldsDict& fieldsDict, const common::Value& toCompute,
                   const common::Value& context = common::Value::object());
// One condition (field, operator, value) against the widget map. Throws when the test ends in
// an error (an ordering between values that have none, a widget whose value fails).
bool evalSingleCondition(const common::Value& cond, const FieldsDict& fieldsDict, const common::Value& context);
// A condition's value: a text evaluated with the one name `context`, kept as it is (with a
// warning) when it cannot be; any other value unchanged.
EvalValue cleandVal(const common::Value& val, const common::Value& context);
// The conditions folded from the left with the operators; false (with a warning) when there is
// not exactly one operator less than conditions.
bool _evalSimple(const std::vector<bool>& conditions, const std::vector<std::string>& operators);
// A node's context attribute over the record's values: the entries XML-RPC and JSON-RPC can
// carry, an empty object when the text cannot be evaluated or is no mapping. `fieldsDict` may
// be null.
common::Value evaluateContext(const common::Value& contextStr, const FieldsDict* fieldsDict);
// Whether both RPC transports can carry the value.
bool _isRpcValue(const EvalValue& value);

// --- the newer servers' expressions ----------------------------------------------------------

// True when the modifier says the same for every record: none, a boolean, or a text that is,
// trimmed and lower-cased, "", "0", "false", "none", "1" or "true".
bool isConstantModifier(const common::Value& expression);
// The record values an expression sees: `formVals`, then the widgets' values over them (a
// header widget under its field's name), none as false and an id-and-name pair as the id.
common::Value recordValues(const FieldsDict& fieldsDict, const common::Value& formVals = common::Value::object());
// A modifier expression for one record; true (with a warning) when it cannot be evaluated.
bool evaluateExpression(const common::Value& expression, const common::Value& values = common::Value::object(),
                        const common::Value& context = common::Value::object());
// What a widget's modifier `name` says: its old-style condition when it has one, else its
// expression; none when the widget has only a constant to say.
std::optional<bool> widgetModifier(const ExpressionWidget& widgetObj, std::string_view name, const FieldsDict& fieldsDict,
                                   const common::Value& values = common::Value::object(),
                                   const common::Value& context = common::Value::object());
// The names of a record for modifier expressions, built once and used for many expressions.
EvalScope modifierScope(const common::Value& values);
// evaluateExpression over a scope made by modifierScope (its "context" and "uid" are set here).
bool evaluateExpressionInScope(const common::Value& expression, EvalScope& scope, const common::Value& context);
// widgetModifier over a scope made by modifierScope.
std::optional<bool> widgetModifierInScope(const ExpressionWidget& widgetObj, std::string_view name,
                                          const FieldsDict& fieldsDict, EvalScope& scope,
                                          const common::Value& context = common::Value::object());
// Whether a list column is hidden: its rule over `context`, `uid` and `parent` only; false
// (the column shown, with a debug line) when it cannot be evaluated.
bool evaluateColumnInvisible(const common::Value& expression, const common::Value& context = common::Value::object(),
                             const common::Value& parentValues = common::Value::object());

}  // namespace tabulo::utils_odoo_conn
