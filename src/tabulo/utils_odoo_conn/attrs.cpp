/*
 * Decides from the server's view expressions whether a field is hidden or read-only, and builds
 * the context map sent with a call. Modifiers are parsed into an invisible and a readonly part; a
 * domain is split into terms, each term is compared with the value of a widget found by name, and
 * the answers are folded into one boolean. Texts go through restrictedEval with a scope built for
 * that call, so no state is kept between calls. Most bad input ends as a logged warning and false
 * or an empty map, but a few shapes throw std::invalid_argument, which callers must expect.
 */
#include <QString>
#include <memory>
#include <stdexcept>

#include "common/logging.h"
#include "common/pycompat.h"
#include "tabulo/rpc/bounded_json.h"
#include "tabulo/rpc/value_depth.h"
#include "tabulo/utils_odoo_conn/log.h"
#include "tabulo/utils_odoo_conn/restricted_eval.h"
#include "tabulo/utils_odoo_conn/view_expressions.h"

namespace tabulo::utils_odoo_conn {

namespace pyc = common::pycompat;

namespace {

std::string reprJson(const common::Value& v) { return repr(EvalValue::fromJson(v)); }

// The names of a mapping (null counts as empty).
EvalScope scopeOf(const common::Value& mapping) {
    // A list, number or text also gives an empty scope here, without an error.
    EvalScope scope;
    if (mapping.is_object())
        for (const auto& [k, v] : mapping.items()) scope[k] = EvalValue::fromJson(v);
    return scope;
}

// The items of a term or domain as a sequence: an array's elements, a text's characters, an
// object's keys. Throws for anything without a length.
std::vector<common::Value> itemsOf(const common::Value& v) {
    std::vector<common::Value> out;
    if (v.is_array()) {
        for (const auto& x : v) out.push_back(x);
    } else if (v.is_string()) {
        // The text is split by code point and not by byte, so "é" is one item. The count matters
        // because evalSingleCondition wants exactly three items.
        for (char32_t c : decodeUtf8(v.get_ref<const std::string&>())) out.emplace_back(encodeUtf8(std::u32string(1, c)));
    } else if (v.is_object()) {
        for (const auto& [k, x] : v.items()) out.emplace_back(k);
    } else {
        throw std::invalid_argument("object of type '" + kindName(EvalValue::fromJson(v)) + "' has no len()");
    }
    return out;
}

// Walks the entries in order and returns the first match. The pointer refers into fieldsDict, so
// it is valid only while that dictionary is alive and unchanged.
const FieldRef* findEntry(const FieldsDict& fieldsDict, const std::string& name) {
    for (const auto& [k, ref] : fieldsDict)
        if (k == name) return &ref;
    return nullptr;
}

// Tells whether an entry is usable. A widget counts as set whenever its pointer is not null, even
// if its value is empty or false; a plain value is judged by its truthiness.
bool entryIsSet(const FieldRef* ref) {
    if (!ref) return false;
    if (const auto* w = std::get_if<const ExpressionWidget*>(ref)) return *w != nullptr;
    return pyc::truthy(std::get<common::Value>(*ref));
}

// An id-and-name pair as a read answers a many-to-one becomes the id.
common::Value idOfPair(const common::Value& v) {
    // [7, "Alice"] becomes 7, while [7, 8] stays a list because its second element is no text.
    if (v.is_array() && v.size() == 2 && v[0].is_number_integer() && v[1].is_string()) return v[0];
    return v;
}

// Goes through QString so that letters beyond ASCII are lowered too, which a byte-wise tolower on
// UTF-8 would not do.
std::string lower(const std::string& s) { return QString::fromStdString(s).toLower().toStdString(); }

}  // namespace

bool evaluateBoolean(const common::Value& val, const common::Value& context) {
    if (val.is_boolean()) return val.get<bool>();
    if (val.is_string()) {
        try {
            return truth(restrictedEval(val.get_ref<const std::string&>(), scopeOf(context)));
        } catch (const std::exception& e) {
            LK_ERROR(e.what());
            return false;
        }
    }
    // Only whole numbers are read as flags. Null, a list, a map and a floating-point number such
    // as 1.0 all fall through to false.
    if (val.is_number_integer() || val.is_number_unsigned()) return val.get<std::int64_t>() != 0;
    return false;
}

std::pair<common::Value, common::Value> evaluateModifiers(const common::Value& modifiers) {
    // Held to the nesting every answer of the server is held to: the conditions are copied and
    // written out recursively, and a hostile arch's nesting would exhaust the stack.
    if (!modifiers.is_string() && rpc::nestsDeeperThan(modifiers, rpc::kMaxValueDepth))
        throw std::invalid_argument("the modifiers: lists and maps nested deeper than " +
                                    std::to_string(rpc::kMaxValueDepth) + " levels");
    const common::Value parsed =
        modifiers.is_string() ? rpc::parseBoundedJson(modifiers.get_ref<const std::string&>(), "the modifiers") : modifiers;
    if (!parsed.is_object()) throw std::invalid_argument("the modifiers are not a mapping: " + reprJson(parsed));
    // A missing key gives an empty map, so the caller gets both parts whichever keys the modifiers
    // hold.
    auto entry = [&](const char* key) {
        const auto it = parsed.find(key);
        return it == parsed.end() ? common::Value::object() : *it;
    };
    return {entry("invisible"), entry("readonly")};
}

// Turns the right side of a condition into a value. Only texts are evaluated, and "context" is the
// one name they are given. A text that raises EvalError stands for itself, so a plain word can
// still be compared as text; other exceptions reach the caller.
EvalValue cleandVal(const common::Value& val, const common::Value& context) {
    if (!val.is_string()) return EvalValue::fromJson(val);
    const std::string& text = val.get_ref<const std::string&>();
    try {
        EvalScope scope;
        scope["context"] = EvalValue::fromJson(context.is_null() ? common::Value::object() : context);
        return restrictedEval(text, scope);
    } catch (const EvalError&) {
        LK_WARNING("Unable to eval " + text);
        return EvalValue::text(text);
    }
}

bool evalSingleCondition(const common::Value& cond, const FieldsDict& fieldsDict, const common::Value& context) {
    const std::vector<common::Value> items = itemsOf(cond);
    if (items.size() != 3) {
        logMessage("warning", "Condition lenght != 3: " + reprJson(cond), "evalSingleCondition");
        return false;
    }
    const common::Value& fieldName = items[0];
    const common::Value& op = items[1];
    const EvalValue valToCompare = cleandVal(items[2], context);

    const FieldRef* entry = nullptr;
    if (fieldName.is_string()) {
        const std::string& name = fieldName.get_ref<const std::string&>();
        entry = findEntry(fieldsDict, name);
        // The "header_" entry is tried when the plain name is absent and also when it is present
        // but unset: for "state", an entry holding a null widget gives way to "header_state".
        if (!entryIsSet(entry)) entry = findEntry(fieldsDict, "header_" + name);
    }
    if (!entryIsSet(entry)) {
        logMessage("warning", "No field obj found for name " + reprJson(fieldName), "evalSingleCondition");
        return false;
    }
    const auto* widget = std::get_if<const ExpressionWidget*>(entry);
    // A plain value that is truthy passes the check above but has no widget to read, so it ends
    // here. evaluateAttrs catches this and counts the term as false.
    if (!widget) throw std::invalid_argument("the entry " + reprJson(fieldName) + " has no value");
    const EvalValue fieldVal = EvalValue::fromJson((*widget)->value());

    // An operator that is no text becomes an empty one, matches no branch below and answers false.
    const std::string opText = op.is_string() ? op.get<std::string>() : std::string();
    auto warnType = [&](const char* format) {
        logMessage("warning", common::pycompat::percentFill(format, {repr(valToCompare), reprJson(op)}),
                   "evalSingleCondition");
        return false;
    };
    if (opText == "=" || opText == "==") return equals(fieldVal, valToCompare);
    if (opText == "!=") return !equals(fieldVal, valToCompare);
    // A list compared with a number is compared by its length: a field holding three ids with ">
    // 2" is tested as 3 > 2.
    if (opText == ">" || opText == "<" || opText == ">=" || opText == "<=") {
        if (fieldVal.kind() == EvalValue::Kind::List && valToCompare.isNumber())
            return ordered(opText, EvalValue::integer(static_cast<std::int64_t>(fieldVal.items().size())), valToCompare);
        return ordered(opText, fieldVal, valToCompare);
    }
    if (opText == "in" || opText == "not in") {
        // A right side that is no sequence answers false for "not in" as well, not the negation of
        // "in".
        if (!valToCompare.isSequence()) return warnType("valToCompare: %r is not a list for operator: %r");
        bool found = false;
        for (const auto& x : valToCompare.items()) found = found || equals(fieldVal, x);
        return opText == "in" ? found : !found;
    }
    if (opText == "like" || opText == "ilike") {
        if (valToCompare.kind() != EvalValue::Kind::Text) return warnType("valToCompare: %r is not a char for operator: %r");
        // Throws instead of answering false, so a direct caller must handle a field whose value is
        // no text, such as an empty one read as false.
        if (fieldVal.kind() != EvalValue::Kind::Text)
            throw std::invalid_argument("argument of type '" + kindName(fieldVal) + "' is not iterable");
        if (opText == "like") return fieldVal.asText().find(valToCompare.asText()) != std::string::npos;
        return lower(fieldVal.asText()).find(lower(valToCompare.asText())) != std::string::npos;
    }
    return false;
}

// Folds the answers from left to right without precedence; operators[i - 1] joins the result so
// far with conditions[i]. True, false, true with "|" and "&" gives (true or false) and true, which
// is true. There must be one operator fewer than conditions, and an empty list of conditions is
// refused with a warning.
bool _evalSimple(const std::vector<bool>& conditions, const std::vector<std::string>& operators) {
    if (conditions.empty() || operators.size() != conditions.size() - 1) {
        common::Value c = common::Value::array(), o = common::Value::array();
        for (bool b : conditions) c.push_back(b);
        for (const auto& s : operators) o.push_back(s);
        logMessage("warning", "Cannot eval with conditions: " + reprJson(c) + " and operators: " + reprJson(o),
                   "_evalSimple");
        return false;
    }
    bool result = conditions[0];
    for (size_t i = 1; i < conditions.size(); ++i)
        result = operators[i - 1] == "&" ? (result && conditions[i]) : (result || conditions[i]);
    return result;
}

// Operators and answers are gathered in two separate lists, so where an operator stands among the
// terms does not matter, only its order among the operators. A boolean is returned as it is; null
// or a number throws from itemsOf.
bool evaluateAttrs(const FieldsDict& fieldsDict, const common::Value& toCompute, const common::Value& context) {
    if (toCompute.is_boolean()) return toCompute.get<bool>();
    const std::vector<common::Value> terms = itemsOf(toCompute);
    if (terms.size() == 1) {
        try {
            return evalSingleCondition(terms[0], fieldsDict, context);
        } catch (const std::exception&) {
            // evaluated again by the walk below
        }
    }
    std::vector<std::string> operators;
    std::vector<bool> conditions;
    for (const auto& term : terms) {
        if (term.is_string()) {
            const std::string& t = term.get_ref<const std::string&>();
            if (t == "|" || t == "&") {
                operators.push_back(t);
                continue;
            }
            logMessage("warning", "Operator " + reprJson(term) + " not implemented", "evaluateAttrs");
        }
        // Two terms without an operator are joined by "&". The default is added once, before the
        // first condition, and only if no operator has come yet.
        if (operators.empty()) operators.emplace_back("&");
        bool answer = false;
        try {
            answer = evalSingleCondition(term, fieldsDict, context);
        } catch (const std::exception&) {
            // A term that throws counts as false and still takes its place, which keeps the number
            // of conditions in step with the operators.
            answer = false;
        }
        conditions.push_back(answer);
    }
    return _evalSimple(conditions, operators);
}

bool _isRpcValue(const EvalValue& value) { return rpcValue(value).has_value(); }

common::Value evaluateContext(const common::Value& contextStr, const FieldsDict* fieldsDict) {
    EvalScope names;
    bool hasId = false;
    if (fieldsDict) {
        for (const auto& [name, ref] : *fieldsDict) {
            common::Value v;
            if (const auto* w = std::get_if<const ExpressionWidget*>(&ref)) {
                // A null widget, or one whose value cannot be read, leaves its name out of the
                // scope instead of failing the whole context.
                if (!*w) continue;
                try {
                    v = (*w)->value();
                } catch (const std::exception&) {
                    continue;
                }
            } else {
                v = std::get<common::Value>(ref);
            }
            names[name] = EvalValue::fromJson(idOfPair(v));
            hasId = hasId || name == "id";
        }
    }
    // A context entry that names the record's own id, when the view has none, is left out.
    if (!hasId) names["id"] = EvalValue::object(std::make_shared<int>(0), "record id");

    EvalValue result;
    try {
        // Thrown inside the try so that a context that is no text takes the same path as one that
        // fails to evaluate: a warning and an empty map.
        if (!contextStr.is_string()) throw EvalError("the context is not a text");
        result = restrictedEval(contextStr.get_ref<const std::string&>(), names);
    } catch (const EvalError&) {
        LK_WARNING("Unable to evaluate " + pyc::str(contextStr));
        return common::Value::object();
    }
    common::Value out = common::Value::object();
    if (!result.isMapping()) return out;
    for (const auto& [k, v] : result.entries()) {
        // A key that is no text cannot be sent: XML-RPC refuses the whole call for it.
        if (k.kind() != EvalValue::Kind::Text) continue;
        // An entry without an RPC form is dropped on its own; the others are still sent.
        if (auto j = rpcValue(v)) out[k.asText()] = std::move(*j);
    }
    return out;
}

}  // namespace tabulo::utils_odoo_conn
