// Feeds arbitrary text to the view-expression evaluator over a scope like a form's, with the
// date facilities of a filter domain. Anything but a value or an EvalError is a fault (a crash,
// a sanitizer report, another exception), and so is a value whose literal form reads back as a
// different value.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "tabulo/utils_odoo_conn/expr_dates.h"
#include "tabulo/utils_odoo_conn/restricted_eval.h"

using namespace tabulo::utils_odoo_conn;

namespace {

const EvalScope& scope() {
    static const EvalScope s = [] {
        EvalScope names;
        names["partner_id"] = EvalValue::integer(3);
        names["state"] = EvalValue::text("done");
        names["amount"] = EvalValue::real(12.5);
        names["ids"] = EvalValue::list({EvalValue::integer(1), EvalValue::integer(2)});
        names["context"] = EvalValue::fromJson(common::Value::parse(R"({"lang": "en_US", "uid": 2})"));
        names["parent"] = ParentValues(common::Value::parse(R"({"state": "draft"})"));
        names["widget"] = EvalValue::object(std::make_shared<int>(0), "widget");
        addDateNames(names);
        return names;
    }();
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    EvalValue value;
    try {
        value = restrictedEval(text, scope());
    } catch (const EvalError&) {
        return 0;
    }
    (void)truth(value);
    (void)rpcValue(value);
    const std::string literal = repr(value);
    try {
        const EvalValue again = restrictedEval(literal, scope());
        if (!equals(again, value) && equals(value, value)) __builtin_trap();
    } catch (const EvalError&) {
        // Not every value has a literal the language reads back (functions, objects, inf).
    }
    return 0;
}
