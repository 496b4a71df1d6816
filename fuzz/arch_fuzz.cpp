// Feeds arbitrary text to the view library's readers of a view's arch, as the server sends it:
// the arch reader itself, then, on every element, what the form, list and search views read of
// its attributes (the old servers' "modifiers" JSON with its domains, the newer servers'
// modifier expressions, domains, filter domains and contexts), and a recursive walk like the
// builders'. Anything but a result or the readers' own refusals is a fault (a crash, a
// sanitizer report, another exception).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "tabulo/utils_odoo_conn/expr_dates.h"
#include "tabulo/utils_odoo_conn/log.h"
#include "tabulo/utils_odoo_conn/restricted_eval.h"
#include "tabulo/utils_odoo_conn/view_expressions.h"
#include "tabulo/views/parser/arch.h"

using namespace tabulo::utils_odoo_conn;
using tabulo::views::parser::ArchDepthGuard;
using tabulo::views::parser::ArchElement;
using tabulo::views::parser::ArchParseError;

// Built from the readers' sources alone (scripts/fuzz), without the library's log: the
// readers' log lines are dropped here. Linked with the library, its own log takes them.
#ifndef LARKSPAN_FUZZ_WITH_LIBRARIES
namespace tabulo::utils_odoo_conn {
void logMessage(std::string_view, std::string_view, std::string_view) {}
}  // namespace tabulo::utils_odoo_conn
#endif

namespace {

class FuzzWidget : public ExpressionWidget {
public:
    explicit FuzzWidget(common::Value v) : value_(std::move(v)) {}
    common::Value value() const override { return value_; }

private:
    common::Value value_;
};

const FuzzWidget& stateWidget() {
    static const FuzzWidget w{common::Value("draft")};
    return w;
}
const FuzzWidget& partnerWidget() {
    static const FuzzWidget w{common::Value::array({3, "Azure"})};
    return w;
}

const FieldsDict& fields() {
    static const FieldsDict f = {{"state", &stateWidget()}, {"partner_id", &partnerWidget()},
                                 {"name", common::Value("a")}};
    return f;
}

const EvalScope& domainScope() {
    static const EvalScope s = [] {
        EvalScope names;
        names["uid"] = EvalValue::integer(2);
        names["context"] = EvalValue::fromJson(common::Value::parse(R"({"lang": "en_US", "uid": 2})"));
        addDateNames(names);
        return names;
    }();
    return s;
}

void readAttributes(const ArchElement& element) {
    const common::Value context = common::Value::parse(R"({"lang": "en_US", "uid": 2})");
    if (const std::string* modifiers = element.find("modifiers")) {
        try {
            const auto [invisible, readonly] = evaluateModifiers(common::Value(*modifiers));
            (void)evaluateAttrs(fields(), invisible, context);
            (void)evaluateAttrs(fields(), readonly, context);
        } catch (const std::invalid_argument&) {
        } catch (const nlohmann::json::exception&) {
        }
    }
    for (const char* name : {"invisible", "readonly", "required", "column_invisible"}) {
        if (const std::string* text = element.find(name)) {
            (void)evaluateExpression(common::Value(*text), common::Value::parse(R"({"state": "draft"})"), context);
            (void)evaluateColumnInvisible(common::Value(*text), context);
            (void)evaluateBoolean(common::Value(*text), context);
        }
    }
    for (const char* name : {"domain", "filter_domain", "attrs"}) {
        if (const std::string* text = element.find(name)) {
            try {
                (void)rpcValue(restrictedEval(*text, domainScope()));
            } catch (const EvalError&) {
            }
        }
    }
    if (const std::string* text = element.find("context")) (void)evaluateContext(common::Value(*text), &fields());
}

// The builders' shape: one call per level, guarded.
void walk(const ArchElement& element, int& depth) {
    const ArchDepthGuard level(depth, "the fuzzed view");
    readAttributes(element);
    for (const auto& child : element.children) walk(*child, depth);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<ArchElement> root;
    try {
        root = tabulo::views::parser::parseArch(text);
    } catch (const ArchParseError&) {
        return 0;
    }
    int depth = 0;
    walk(*root, depth);
    if (depth != 0) __builtin_trap();
    const auto copy = root->clone();
    (void)copy->repr();
    return 0;
}
