// Boolean attributes, old-style domains and contexts, modifier expressions and column rules,
// evaluated against widgets that stand in for the field widgets.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tabulo/utils_odoo_conn/view_expressions.h"
#include "test_support.h"

using namespace tabulo::utils_odoo_conn;
using common::Value;
using tabulo_test::LogCapture;

namespace {

class FakeWidget : public ExpressionWidget {
public:
    explicit FakeWidget(Value v, Value modifiers = Value::object(), Value expressions = Value::object())
        : value_(std::move(v)), modifiers_(std::move(modifiers)), expressions_(std::move(expressions)) {}
    Value value() const override {
        if (failing) throw std::runtime_error("no value");
        return value_;
    }
    Value modifiers() const override { return modifiers_; }
    Value expression(std::string_view name) const override {
        const auto it = expressions_.find(std::string(name));
        // A name without an expression answers null, which widgetModifier treats as no modifier at
        // all.
        return it == expressions_.end() ? Value(nullptr) : *it;
    }
    // Set after construction, to play a widget whose value cannot be read.
    bool failing = false;

private:
    Value value_, modifiers_, expressions_;
};

Value J(const char* text) { return Value::parse(text); }

}  // namespace

TEST(EvaluateBoolean, ValuesAndTexts) {
    LogCapture log;
    struct Case {
        Value val;
        Value ctx;
        bool expected;
        size_t errors;
    };
    // Texts are evaluated over the context, and a failure such as the unknown name state gives
    // false and one error. Among numbers only whole ones count: 5 is true, but 1.0 is false
    // without a log line, just as null and a list are.
    const std::vector<Case> cases = {
        {true, Value::object(), true, 0},
        {"1", Value::object(), true, 0},
        {"True", Value::object(), true, 0},
        {"0", Value::object(), false, 0},
        {"", Value::object(), false, 1},
        {5, Value::object(), true, 0},
        {0, Value::object(), false, 0},
        {1.0, Value::object(), false, 0},
        {nullptr, Value::object(), false, 0},
        {J("[1]"), Value::object(), false, 0},
        {"state == 'done'", J(R"({"state": "done"})"), true, 0},
        {"state == 'done'", Value::object(), false, 1},
    };
    for (const auto& c : cases) {
        log.clear();
        EXPECT_EQ(evaluateBoolean(c.val, c.ctx), c.expected) << c.val.dump();
        EXPECT_EQ(log.matching("ERROR|").size(), c.errors) << c.val.dump();
    }
}

TEST(EvaluateModifiers, SplitsWithoutEvaluating) {
    // The pair is always invisible first, then readonly. The domain comes back as it was given,
    // and a missing part comes back as an empty map.
    auto [inv, ro] = evaluateModifiers(R"({"invisible": [["state", "=", "done"]]})");
    EXPECT_EQ(inv, J(R"([["state", "=", "done"]])"));
    EXPECT_EQ(ro, Value::object());
    auto [inv2, ro2] = evaluateModifiers(Value::object());
    EXPECT_EQ(inv2, Value::object());
    EXPECT_EQ(ro2, Value::object());
    EXPECT_ANY_THROW(evaluateModifiers(""));
    // A list is refused with an exception; only a map, or a text that holds one, can be split.
    EXPECT_ANY_THROW(evaluateModifiers(J("[1]")));
}

TEST(EvaluateAttrs, DomainsFoldFromTheLeft) {
    FakeWidget yes("done"), no("draft"), ids(J("[4, 5]")), text("xabcx"), none(false), broken(1);
    broken.failing = true;
    // header_state can also be reached as state. The entries b and empty have names but no usable
    // value, one because it throws and the other because its widget is null; a term on either is
    // false with one warning.
    const FieldsDict fields = {{"x", &yes},   {"y", &no},      {"ids", &ids}, {"t", &text},
                               {"f", &none},  {"b", &broken},  {"header_state", &yes}, {"empty", static_cast<const ExpressionWidget*>(nullptr)}};
    // X is true, Y false, Z true.
    const char* X = R"(["x", "=", "'done'"])";
    // The inner quotes make the compared text a literal, so reading it logs nothing. The bare done
    // used in later cases is kept as text at the cost of one warning.
    const char* Y = R"(["y", "=", "'done'"])";
    const char* Z = R"(["ids", ">", 0])";
    auto domain = [](std::initializer_list<std::string> parts) {
        std::string s = "[";
        // Only the opening bracket is there before the first part, so the comma is put in from the
        // second part on.
        for (const auto& p : parts) s += (s.size() > 1 ? ", " : "") + p;
        return J((s + "]").c_str());
    };
    struct Case {
        Value domain;
        bool expected;
        size_t warnings;
    };
    // Operators are taken in their written order and join the results from the left. For "&", "|",
    // Y, Y, Z the "&" joins the two Y to false, then "|" adds the true Z, which gives true; read
    // as nested prefix operators the same list would give false. Two terms without an operator are
    // joined by and, while three without any are a wrong count, which warns and gives false.
    const std::vector<Case> cases = {
        {true, true, 0},
        {false, false, 0},
        {J("[]"), false, 1},
        {Value::object(), false, 1},
        {domain({X}), true, 0},
        {domain({Y}), false, 0},
        {domain({X, Y}), false, 0},
        {domain({"\"|\"", X, Y}), true, 0},
        {domain({"\"|\"", Y, Y}), false, 0},
        {domain({X, Y, Z}), false, 1},
        {domain({"\"&\"", "\"|\"", X, Y, Z}), true, 0},
        {domain({"\"&\"", "\"|\"", Y, Y, Z}), true, 0},
        {domain({"\"|\"", "\"&\"", Y, X, Y}), false, 0},
        {domain({"\"!\"", X}), false, 2},  // operator not implemented, then its length
        {J(R"([["state", "=", "done"]])"), true, 1},            // found under "header_"; done is no literal
        {J(R"([["missing", "=", 1]])"), false, 1},
        {J(R"([["empty", "=", 1]])"), false, 1},
        {J(R"([["x", "in", "done"]])"), false, 2},
        {J(R"([["x", "not in", ["draft"]]])"), true, 0},
        {J(R"([["x", "in", "['done', 'x']"]])"), true, 0},      // cleaned into a list
        {J(R"([["t", "ilike", "ABC"]])"), true, 1},
        {J(R"([["t", "like", "ABC"]])"), false, 1},
        {J(R"([["t", "like", 3]])"), false, 1},
        {J(R"([["f", "like", "a"]])"), false, 3},               // tested twice, then the count warning
        {J(R"([["x", "=~", "done"]])"), false, 1},
        {J(R"([["x", "=", "done", 1]])"), false, 1},
        {J(R"([["t", ">", 1]])"), false, 1},                    // text against integer: error
        {J(R"([["t", ">", 1], ["x", "=", "done"]])"), false, 1},
        {J(R"(["|", ["t", ">", 1], ["x", "=", "done"]])"), true, 1},
        {J(R"([["b", "=", 1]])"), false, 1},
        {J(R"([["ids", "=", "[4, 5]"]])"), true, 0},
        {J(R"([["x", "=", "done"]])"), true, 1},
        {J(R"([["y", "=", "'draft'"]])"), true, 0},
        {J(R"([["y", "!=", "draft"]])"), false, 1},
    };
    LogCapture log;
    for (const auto& c : cases) {
        log.clear();
        EXPECT_EQ(evaluateAttrs(fields, c.domain), c.expected) << c.domain.dump();
        EXPECT_EQ(log.matching("WARNING|").size(), c.warnings) << c.domain.dump();
    }
    // Null or a number as the whole domain throws, whereas a bad term inside a list is only
    // logged.
    EXPECT_THROW(evaluateAttrs(fields, nullptr), std::invalid_argument);
    EXPECT_THROW(evaluateAttrs(fields, 3), std::invalid_argument);
}

TEST(EvaluateAttrs, MessagesNameTheTermsAsTheLanguageWritesThem) {
    FakeWidget w(1);
    const FieldsDict fields = {{"x", &w}};
    LogCapture log;
    // The "!" costs two lines: it is refused as an operator and then read as a condition, which
    // needs three parts. The third line comes from the real condition, whose value is no list.
    evaluateAttrs(fields, J(R"(["!", ["x", "in", 1]])"));
    const auto lines = log.lines();
    // Stops on another count, because the lines are then read by index.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("[evaluateAttrs] Operator '!' not implemented"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("[evalSingleCondition] Condition lenght != 3: '!'"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("valToCompare: 1 is not a list for operator: 'in'"), std::string::npos) << lines[2];
}

TEST(CleandVal, TextsAreEvaluatedOverTheContextOnly) {
    LogCapture log;
    EXPECT_EQ(cleandVal("5", Value::object()).asInt(), 5);
    EXPECT_EQ(cleandVal("True", Value::object()).kind(), EvalValue::Kind::Bool);
    EXPECT_EQ(cleandVal("'q'", Value::object()).asText(), "q");
    // The context can be used by its name inside the text, so the 7 comes from the map passed in.
    EXPECT_EQ(cleandVal("context.get('uid')", J(R"({"uid": 7})")).asInt(), 7);
    EXPECT_TRUE(log.lines().empty());
    // A bare word is no known name, so it is returned as it stands, with a warning.
    EXPECT_EQ(cleandVal("done", Value::object()).asText(), "done");
    EXPECT_EQ(log.matching("WARNING|Unable to eval done").size(), 1u);
    // A value that is not a text is passed through without being evaluated.
    EXPECT_EQ(cleandVal(3, Value::object()).asInt(), 3);
}

TEST(EvaluateContext, OnlyValuesTheTransportsCarry) {
    FakeWidget three(3), pair(J(R"([3, "Name"])")), twoIds(J("[3, 4]")), broken(1);
    broken.failing = true;
    // An entry is either a widget, whose value is read when needed, or a plain value, as in the
    // last one.
    const FieldsDict fields = {{"country_id", &three}, {"partner_id", &pair}, {"ids", &twoIds},
                               {"b", &broken},         {"plain", Value("p")}};
    LogCapture log;
    EXPECT_EQ(evaluateContext("{'default_country_id': country_id}", &fields), J(R"({"default_country_id": 3})"));
    // A pair of an id and a name is reduced to the id, so partner_id gives 3. Two ids look similar
    // but stay a list, because the second item is a number.
    EXPECT_EQ(evaluateContext("{'p': partner_id, 'ids': ids, 'plain': plain}", &fields),
              J(R"({"p": 3, "ids": [3, 4], "plain": "p"})"));
    EXPECT_TRUE(log.lines().empty());
    // One unknown name loses the whole context, not just its own entry.
    EXPECT_EQ(evaluateContext("{'x': unknown_name}", &fields), Value::object());
    EXPECT_EQ(log.matching("WARNING|Unable to evaluate {'x': unknown_name}").size(), 1u);
    log.clear();
    EXPECT_EQ(evaluateContext("{'b': b}", &fields), Value::object()) << "a widget without value is no name";
    log.clear();
    // No field is called id here, yet only the entry that uses it is dropped and the rest is kept,
    // without a warning.
    EXPECT_EQ(evaluateContext("{'default_res_id': id, 'keep': 1}", &fields), J(R"({"keep": 1})"));
    // A text that evaluates to something other than a map gives an empty context.
    EXPECT_EQ(evaluateContext("[1, 2]", &fields), Value::object());
    // The entry m goes because its map has a number as key, and s because it is a set. None is
    // carried as null and the tuple as a list.
    EXPECT_EQ(evaluateContext("{'m': {1: 2}, 'n': None, 's': {1}, 'ok': (1, 'a')}", &fields),
              J(R"({"n": null, "ok": [1, "a"]})"));
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(evaluateContext("{'a': 1}", nullptr), J(R"({"a": 1})"));
    EXPECT_EQ(evaluateContext(5, nullptr), Value::object());
    // With a field called id the same text as above finds its value, and the entry stays.
    const FieldsDict withId = {{"id", Value(9)}};
    EXPECT_EQ(evaluateContext("{'default_res_id': id}", &withId), J(R"({"default_res_id": 9})"));
}

TEST(IsRpcValue, NestedValues) {
    EXPECT_TRUE(_isRpcValue(EvalValue::list({})));
    // The check goes down through maps and lists, so one bad value deep inside would make the
    // whole unfit.
    EXPECT_TRUE(_isRpcValue(EvalValue::fromJson(J(R"({"a": [{"b": 1.5}]})"))));
    EXPECT_TRUE(_isRpcValue(EvalValue::tuple({EvalValue::integer(1), EvalValue::text("a")})));
    EXPECT_FALSE(_isRpcValue(EvalValue::object(std::make_shared<int>(1), "widget")));
    // The numbers themselves would pass; it is the key that is not a text.
    EXPECT_FALSE(_isRpcValue(EvalValue::mapping({{EvalValue::integer(1), EvalValue::integer(2)}})));
    EXPECT_FALSE(_isRpcValue(EvalValue::set({EvalValue::integer(1)})));
}

TEST(Modifiers, ConstantsAndExpressions) {
    // These do not depend on a record. Letter case and surrounding blanks do not matter, but among
    // the digits only 0 and 1 count: 2 is treated as an expression.
    for (const Value& v : {Value(nullptr), Value(false), Value(true), Value(""), Value(" True "), Value("0"), Value("NONE")})
        EXPECT_TRUE(isConstantModifier(v)) << v.dump();
    for (const Value& v : {Value("2"), Value("partner_id")}) EXPECT_FALSE(isConstantModifier(v)) << v.dump();

    LogCapture log;
    EXPECT_FALSE(evaluateExpression(nullptr));
    EXPECT_FALSE(evaluateExpression(""));
    EXPECT_FALSE(evaluateExpression("  FALSE  "));
    EXPECT_TRUE(evaluateExpression("1"));
    EXPECT_TRUE(evaluateExpression(true));
    EXPECT_TRUE(log.lines().empty());

    // The pair of id and name becomes 3 and null becomes false, so that a text can compare
    // partner_id with a number and write "not note".
    const Value values = recordValues({}, J(R"({"partner_id": [3, "a name"], "note": null})"));
    EXPECT_EQ(values, J(R"({"partner_id": 3, "note": false})"));
    EXPECT_TRUE(evaluateExpression("partner_id == 3", values));
    EXPECT_TRUE(evaluateExpression("not note", values));
    // The values hold no state, so the expression fails. The result is then true, with a warning
    // that quotes the trimmed text.
    EXPECT_TRUE(evaluateExpression(" state == 'x' ", values)) << "unreadable hides";
    const auto warnings = log.matching("WARNING|");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("[evaluateExpression] Unable to evaluate the modifier \"state == 'x'\": "),
              std::string::npos)
        << warnings[0];

    // context and uid hide record fields of those names
    const Value ctx = J(R"({"uid": 5, "lang": "de_DE"})");
    const Value shadowed = J(R"({"uid": 1, "context": 0})");
    // The record says 1 for uid and 0 for context, but both names are taken from the context
    // passed in, so uid is 5.
    EXPECT_TRUE(evaluateExpression("uid == 5 and context.get('lang') == 'de_DE'", shadowed, ctx));
    // Without a uid in the context the name still exists and is None, so the expression does not
    // fail.
    EXPECT_TRUE(evaluateExpression("uid is None", Value::object(), Value::object()));
}

TEST(Modifiers, RecordValuesPreferWidgetsAndStripTheHeader) {
    FakeWidget state("done"), broken(1), later(7);
    broken.failing = true;
    const FieldsDict fields = {{"header_state", &state}, {"b", &broken}, {"x", Value(1)}};
    const Value values = recordValues(fields, J(R"({"state": "draft", "b": 2})"));
    // The widget's done replaces the record's draft, and the unreadable widget leaves the record's
    // 2 in place. The plain value x is not a widget and does not appear.
    EXPECT_EQ(values, J(R"({"state": "done", "b": 2})"));
    const FieldsDict twice = {{"n", &state}, {"header_n", &later}};
    // Both entries come down to the name n, and the value of header_n is the one kept.
    EXPECT_EQ(recordValues(twice)["n"], 7);
}

TEST(Modifiers, WidgetModifierPrefersTheOldStyleCondition) {
    FakeWidget constantFalse(1, J(R"({"invisible": false})"));
    // No value is different from false: it tells the caller that there is nothing to decide here.
    EXPECT_EQ(widgetModifier(constantFalse, "invisible", {}), std::nullopt);

    FakeWidget state("done");
    // Both styles are given for readonly and they disagree; the domain decides, so the expression
    // "False" is not used.
    FakeWidget oldStyle(1, J(R"({"readonly": [["state", "=", "done"]]})"), J(R"({"readonly": "False"})"));
    const FieldsDict fields = {{"state", &state}};
    EXPECT_EQ(widgetModifier(oldStyle, "readonly", fields), std::optional<bool>(true));

    FakeWidget newStyle(1, Value::object(), J(R"({"invisible": "state != 'done'", "readonly": "1"})"));
    EXPECT_EQ(widgetModifier(newStyle, "invisible", fields, J(R"({"state": "done"})")), std::optional<bool>(false));
    // The expression reads the values passed last, not the fields: the widget still holds done,
    // yet draft makes the condition true.
    EXPECT_EQ(widgetModifier(newStyle, "invisible", fields, J(R"({"state": "draft"})")), std::optional<bool>(true));
    EXPECT_EQ(widgetModifier(newStyle, "readonly", fields), std::nullopt) << "constants were applied at build";
    EXPECT_EQ(widgetModifier(newStyle, "required", fields), std::nullopt);
}

TEST(Modifiers, ColumnRulesSeeOnlyContextUidAndParent) {
    LogCapture log;
    EXPECT_FALSE(evaluateColumnInvisible(nullptr));
    EXPECT_TRUE(evaluateColumnInvisible("1"));
    EXPECT_TRUE(evaluateColumnInvisible(true));
    EXPECT_FALSE(evaluateColumnInvisible("0"));
    const Value parent = J(R"({"state": "draft"})");
    EXPECT_TRUE(evaluateColumnInvisible("parent.state == 'draft'", Value::object(), parent));
    EXPECT_FALSE(evaluateColumnInvisible("parent.state == 'done'", Value::object(), parent));
    // A name the parent lacks reads as something false and logs nothing, unlike an unknown name at
    // the top level.
    EXPECT_FALSE(evaluateColumnInvisible("parent.missing", Value::object(), parent));
    EXPECT_TRUE(evaluateColumnInvisible("context.get('hide')", J(R"({"hide": 1})")));
    EXPECT_TRUE(log.lines().empty());
    // A column's rule holds for the whole list, so the fields of a row are not known to it. The
    // failure shows the column and logs at debug level, the opposite of evaluateExpression, which
    // answers true and warns.
    EXPECT_FALSE(evaluateColumnInvisible("row_field == 1", Value::object(), parent)) << "a failing rule shows";
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this checks the level of
    // the line.
    EXPECT_EQ(lines[0].rfind("DEBUG|", 0), 0u);
    EXPECT_NE(lines[0].find("Unable to evaluate the column modifier 'row_field == 1': "), std::string::npos);
}
