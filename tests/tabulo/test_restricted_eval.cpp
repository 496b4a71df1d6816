// The evaluator against the table that Python's own eval wrote for the admitted forms, plus the
// forms it refuses; then what only a C++ caller can hand in (objects of its own).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

#include "tabulo/utils_odoo_conn/restricted_eval.h"

using namespace tabulo::utils_odoo_conn;

namespace {

// Plain JSON scalars decode directly. Everything else is an object whose first key is a tag and
// whose value is the body, so {"tuple": [1, 2]} becomes the tuple (1, 2). Bodies are decoded
// recursively, so containers nest to whatever depth the table uses.
EvalValue decode(const common::Value& j) {
    if (j.is_null()) return EvalValue();
    if (j.is_boolean()) return EvalValue::boolean(j.get<bool>());
    // Integers are tested apart from floats so that 1 and 1.0 keep different kinds, a difference
    // same() later checks.
    if (j.is_number_integer()) return EvalValue::integer(j.get<std::int64_t>());
    if (j.is_number_float()) return EvalValue::real(j.get<double>());
    if (j.is_string()) return EvalValue::text(j.get<std::string>());
    const std::string tag = j.begin().key();
    const common::Value& body = j.begin().value();
    // JSON has no literal for NaN or infinity, so such floats travel as strings; std::stod reads
    // "nan", "inf" and "-0.0".
    if (tag == "float") return EvalValue::real(std::stod(body.get<std::string>()));
    if (tag == "builtin") return EvalValue::builtin(body.get<std::string>());
    EvalItems items;
    EvalEntries entries;
    if (tag == "dict" || tag == "parent") {
        // A mapping body is an array of [key, value] pairs, not a JSON object. That lets keys be
        // numbers or tuples and keeps the entries in written order.
        for (const auto& kv : body) entries.emplace_back(decode(kv[0]), decode(kv[1]));
        return tag == "dict" ? EvalValue::mapping(entries) : EvalValue::parent(entries);
    }
    for (const auto& x : body) items.push_back(decode(x));
    if (tag == "list") return EvalValue::list(items);
    if (tag == "tuple") return EvalValue::tuple(items);
    // Whatever tag is left is taken as a set, so a new tag needs its own branch above this line.
    return EvalValue::set(items);
}

// The same kind and the same content: stricter than ==, which takes 1, 1.0 and True as one.
bool same(const EvalValue& a, const EvalValue& b) {
    using K = EvalValue::Kind;
    // This check must come first: the accessors below are chosen from a's kind alone and are then
    // called on b as well.
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case K::None: return true;
        case K::Bool: return a.asBool() == b.asBool();
        case K::Int: return a.asInt() == b.asInt();
        case K::Float: {
            const double x = a.asFloat(), y = b.asFloat();
            // NaN compares unequal even to itself, so two NaNs are accepted here explicitly; one
            // NaN against a number is a mismatch.
            if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
            // 0.0 == -0.0 holds, so the sign bit is what tells the two zeros apart.
            return x == y && std::signbit(x) == std::signbit(y);
        }
        case K::Text: return a.asText() == b.asText();
        case K::Builtin: return a.builtinName() == b.builtinName();
        case K::List:
        case K::Tuple: {
            if (a.items().size() != b.items().size()) return false;
            for (size_t i = 0; i < a.items().size(); ++i)
                if (!same(a.items()[i], b.items()[i])) return false;
            return true;
        }
        // Sets are matched without regard to order, so {1, 2} is the same as {2, 1}. Searching in
        // one direction is enough because the sizes are equal and a set holds no duplicates.
        case K::Set: {
            if (a.items().size() != b.items().size()) return false;
            for (const auto& x : a.items()) {
                bool found = false;
                for (const auto& y : b.items()) found = found || same(x, y);
                if (!found) return false;
            }
            return true;
        }
        // Entries are compared by position, so {1: 2, 3: 4} and {3: 4, 1: 2} differ here although
        // Python calls them equal. The table therefore pins insertion order too.
        case K::Mapping:
        case K::Parent: {
            if (a.entries().size() != b.entries().size()) return false;
            for (size_t i = 0; i < a.entries().size(); ++i)
                if (!same(a.entries()[i].first, b.entries()[i].first) ||
                    !same(a.entries()[i].second, b.entries()[i].second))
                    return false;
            return true;
        }
        case K::Object: return a.identity() == b.identity();
        // The printed form must match as well as the value. A kind added to the enum without its
        // own case also lands here.
        default: return equals(a, b) && repr(a) == repr(b);  // the date kinds
    }
}

common::Value loadTable() {
    std::ifstream in(std::string(LARKSPAN_FIXTURES_DIR) + "/tabulo/expressions/eval_table.json");
    std::stringstream ss;
    ss << in.rdbuf();
    return common::Value::parse(ss.str());
}

// Variable names are strings, so the outer level is an ordinary JSON object; only the values use
// the tagged encoding.
EvalScope scopeOf(const common::Value& encoded) {
    EvalScope scope;
    for (const auto& [k, v] : encoded.items()) scope.emplace(k, decode(v));
    return scope;
}

}  // namespace

TEST(RestrictedEval, AgreesWithTheGeneratedTable) {
    const common::Value table = loadTable();
    std::map<std::string, EvalScope> scopes;
    // Each scope is decoded once and then shared by the cases that refer to it by name.
    for (const auto& [name, s] : table["scopes"].items()) scopes[name] = scopeOf(s);
    // A loop over an empty or cut-off table would pass without testing anything, so the size is
    // asserted first.
    ASSERT_GT(table["cases"].size(), 1000u);
    int failures = 0;
    for (const auto& c : table["cases"]) {
        const std::string expr = c["expr"];
        const EvalScope& scope = scopes.at(c["scope"].get<std::string>());
        if (c.contains("error")) {
            try {
                // Reaching the line after this call means nothing was thrown, which is the
                // failure. Only the exception type is checked, not its message; another type would
                // escape the handler and fail the test through the framework.
                const EvalValue v = restrictedEval(expr, scope);
                ADD_FAILURE() << "expected an evaluation error for " << expr << ", got " << repr(v);
                ++failures;
            } catch (const EvalError&) {
            }
            // Failures counted in this branch add to the total, but the limit below is tested only
            // after a case that expects a value.
            continue;
        }
        const EvalValue expected = decode(c["expect"]);
        try {
            const EvalValue v = restrictedEval(expr, scope);
            // Using same() makes a result of 1 fail where 1.0 or True is expected. The kind names
            // are printed to make such a mismatch readable.
            if (!same(v, expected)) {
                ADD_FAILURE() << expr << " gave " << repr(v) << " (" << kindName(v) << "), expected "
                              << repr(expected) << " (" << kindName(expected) << ")";
                ++failures;
            }
        } catch (const EvalError& e) {
            ADD_FAILURE() << expr << " failed: " << e.what() << "; expected " << repr(expected);
            ++failures;
        }
        // ADD_FAILURE lets the loop go on, while FAIL returns from the test, so the 41st failure
        // stops a flood of output.
        if (failures > 40) FAIL() << "too many failures";
    }
}

TEST(RestrictedEval, CallerObjectsAreTrueEqualOnlyToThemselvesAndOtherwiseRefused) {
    auto widget = std::make_shared<int>(1);
    // Both objects carry the same type name but separate pointers, so "w == v" being false shows
    // that identity decides, not the name.
    EvalScope scope{{"w", EvalValue::object(widget, "widget")},
                    {"v", EvalValue::object(std::make_shared<int>(2), "widget")}};
    EXPECT_TRUE(truth(restrictedEval("w == w", scope)));
    EXPECT_FALSE(truth(restrictedEval("w == v", scope)));
    EXPECT_TRUE(truth(restrictedEval("w and 1", scope)));
    // Membership has to get past 1, a value of another kind, before it finds w, so that comparison
    // must give false and not throw.
    EXPECT_TRUE(truth(restrictedEval("w in [1, w]", scope)));
    // An object may sit in a list, as above, but may not be a set member or a mapping key.
    for (const char* refused : {"w + 1", "w < v", "w.value", "w[0]", "w()", "{w}", "{w: 1}", "len(w)", "-w"})
        EXPECT_THROW(restrictedEval(refused, scope), EvalError) << refused;
}

TEST(RestrictedEval, UnderscoreNamesAndAttributesAreRefusedWhateverTheScopeHolds) {
    // The scope really holds both names, so the refusals below cannot come from a failed lookup.
    const EvalScope scope{{"_x", EvalValue::integer(1)},
                          {"parent", ParentValues(common::Value::parse(R"({"_secret": 1})"))}};
    EXPECT_THROW(restrictedEval("_x", scope), EvalError);
    EXPECT_THROW(restrictedEval("parent._secret", scope), EvalError);
    EXPECT_EQ(restrictedEval("parent['_secret']", scope).asInt(), 1) << "a key is data, not a name";
}

TEST(RestrictedEval, TheBuiltinsTableIsFixed) {
    std::string names;
    // The string pins names, values and iteration order together. Each entry adds a trailing
    // space, which the expected text must end with too.
    for (const auto& [name, value] : MODIFIER_BUILTINS) names += name + "=" + repr(value) + " ";
    EXPECT_EQ(names,
              "False=False None=None True=True abs=<built-in function abs> bool=<class 'bool'> "
              "float=<class 'float'> int=<class 'int'> len=<built-in function len> list=<class 'list'> "
              "max=<built-in function max> min=<built-in function min> set=<class 'set'> "
              "sorted=<built-in function sorted> str=<class 'str'> tuple=<class 'tuple'> ");
    // Callers cannot add functions: a scope value is never callable unless it is a built-in.
    EvalScope scope{{"f", EvalValue::text("len")}};
    // The text 'len' spells a built-in's name but remains text, so calling it is refused. The same
    // name wrapped by EvalValue::builtin is callable under whatever name the scope gives it.
    EXPECT_THROW(restrictedEval("f('ab')", scope), EvalError);
    scope["g"] = EvalValue::builtin("len");
    EXPECT_EQ(restrictedEval("g('ab')", scope).asInt(), 2);
}

TEST(RestrictedEval, JsonScopeValuesKeepTheirKindsAndContextsComeBackAsRpcValues) {
    const common::Value ctx = common::Value::parse(R"({"lang": "fr_FR", "ids": [1, 2], "n": null})");
    EvalScope scope{{"context", EvalValue::fromJson(ctx)}, {"country_id", EvalValue::integer(21)}};
    const EvalValue v = restrictedEval("{'default_country_id': country_id, 'lang': context.get('lang'),"
                                       " 'pair': (1, 'a'), 'n': context['n']}", scope);
    const auto json = rpcValue(v);
    ASSERT_TRUE(json.has_value());
    // The tuple becomes an array and None becomes null. Keys keep the order of the expression:
    // sorting would put "n" before "pair".
    EXPECT_EQ(json->dump(), R"({"default_country_id":21,"lang":"fr_FR","pair":[1,"a"],"n":null})");
    // These three have no JSON form: a key that is not a string, a set and a function. The set
    // sits inside a list, so the conversion has to check nested values as well.
    EXPECT_FALSE(rpcValue(restrictedEval("{1: 2}", scope)).has_value());
    EXPECT_FALSE(rpcValue(restrictedEval("[{1}]", scope)).has_value());
    EXPECT_FALSE(rpcValue(restrictedEval("{'f': len}", scope)).has_value());
}

TEST(RestrictedEval, AParentRecordIsTheFormsValuesReadByKeyAndByAttribute) {
    const EvalScope scope{{"parent", ParentValues(common::Value::parse(R"({"state": "draft", "qty": 2})"))},
                          {"none", ParentValues(common::Value::parse("[1, 2]"))}};
    EXPECT_TRUE(truth(restrictedEval("parent.state == 'draft'", scope)));
    // Both ways of reading the key give 2, hence 4.
    EXPECT_EQ(restrictedEval("parent['qty'] + parent.get('qty')", scope).asInt(), 4);
    // A missing attribute gives the boolean False, not None or an error. The kind is checked
    // separately because None would pass the truth test below as well.
    EXPECT_EQ(restrictedEval("parent.missing", scope).kind(), EvalValue::Kind::Bool);
    EXPECT_FALSE(truth(restrictedEval("parent.missing", scope)));
    EXPECT_EQ(kindName(restrictedEval("parent", scope)), "ParentValues");
    // Anything but an object gives an empty record, which is false.
    EXPECT_FALSE(truth(restrictedEval("none", scope)));
    EXPECT_FALSE(truth(restrictedEval("none.state", scope)));
}

TEST(RestrictedEval, ADomainIsReadByItsOwnNarrowerGrammar) {
    const EvalScope scope{{"context", EvalValue::fromJson(common::Value::parse(R"({"city": "Leeds", "ids": [4, 5]})"))},
                          {"uid", EvalValue::integer(2)},
                          {"country_id", EvalValue::integer(21)},
                          {"tags", EvalValue::fromJson(common::Value::parse("[1, 2]"))}};
    // The accepted and refused cases mark the borders of the grammar: a sign is allowed on a
    // number (-1) but not on a name (-uid), an index (tags[0]) but not a slice, and context.get
    // with positional arguments but not with a keyword. With uid 2, "uid == 2 and 'y' or 'n'"
    // gives 'y' and "1 < uid <= 2" is true.
    const struct {
        const char* text;
        const char* json;  // the domain as sent; nullptr: refused
    } cases[] = {
        {"[('id', '!=', uid), ('city', '=', context.get('city', 'York'))]", R"([["id","!=",2],["city","=","Leeds"]])"},
        {"[('country_id', '=', country_id), ('x', '=', context.get('none'))]", R"([["country_id","=",21],["x","=",null]])"},
        {"[('id', 'in', context['ids']), ('id', '=', tags[0])]", R"([["id","in",[4,5]],["id","=",1]])"},
        {"[('a', '=', -1), ('b', '=', +2.5), ('c', '=', {'k': (1,)})]", R"([["a","=",-1],["b","=",2.5],["c","=",{"k":[1]}]])"},
        {"[('a', '=', uid == 2 and 'y' or 'n'), ('b', '=', not tags), ('c', '=', 1 < uid <= 2)]",
         R"([["a","=","y"],["b","=",false],["c","=",true]])"},
        {"[('a', '=', 1 in tags), ('b', '=', 3 not in tags)]", R"([["a","=",true],["b","=",true]])"},
        // calls to built-ins and arithmetic are no domain, nor anything else outside the grammar
        {"[('id', '=', len(tags))]", nullptr},
        {"[('id', 'in', list(tags))]", nullptr},
        {"[('id', '=', abs(uid))]", nullptr},
        {"[('id', '=', uid + 1)]", nullptr},
        {"[('id', '=', uid * 2)]", nullptr},
        {"[('id', '=', uid - 1)]", nullptr},
        {"[('id', '=', uid % 2)]", nullptr},
        {"[('name', '=', 'a' + 'b')]", nullptr},
        {"[('id', '=', -uid)]", nullptr},
        {"[('id', 'in', {1, 2})]", nullptr},
        {"[('id', 'in', tags[0:1])]", nullptr},
        {"[('id', '=', 1 if uid else 2)]", nullptr},
        {"[('id', '=', uid is None)]", nullptr},
        {"[('city', '=', context.keys())]", nullptr},
        {"[('city', '=', context.get(key='city'))]", nullptr},
        {"[('id', '=', str)]", nullptr},
        {"[('id', '=', parent.id)]", nullptr},
    };
    for (const auto& c : cases) {
        if (!c.json) {
            EXPECT_THROW(restrictedDomainEval(c.text, scope), EvalError) << c.text;
            continue;
        }
        try {
            // The result goes through rpcValue, so tuples in the domain text show up as arrays in
            // the expected JSON.
            const auto sent = rpcValue(restrictedDomainEval(c.text, scope));
            ASSERT_TRUE(sent.has_value()) << c.text;
            EXPECT_EQ(sent->dump(), c.json) << c.text;
        } catch (const EvalError& e) {
            // An unexpected refusal is recorded and the loop goes on to the next case, whereas a
            // failed ASSERT_TRUE above ends the whole test.
            ADD_FAILURE() << c.text << " refused: " << e.what();
        }
    }
    // the same texts stay open to the wider grammar of modifiers and contexts
    EXPECT_EQ(restrictedEval("len(tags) + uid", scope).asInt(), 4);
}
