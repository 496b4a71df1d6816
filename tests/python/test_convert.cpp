// Values crossing between C++ and Python.
#include <gtest/gtest.h>

#include <cmath>

#include "common/pycompat.h"
#include "python/host.h"

using common::Value;
namespace pycompat = common::pycompat;

namespace {

struct Seen {
    std::string repr;  // repr() of the value inside Python
    Value back;        // the value converted back
};

Seen roundTrip(const Value& v) {
    python::Namespace ns;
    ns.set("v", v);
    return {python::evaluate("repr(v)", &ns).get<std::string>(), ns.get("v")};
}

Value fromPythonExpression(const std::string& expression) {
    python::Namespace ns;
    python::exec("import datetime, collections", &ns);
    return python::evaluate(expression, &ns);
}

}  // namespace

TEST(Convert, ValuesKeepTheirPythonTypeBothWays) {
    struct Case {
        Value value;
        std::string repr;
    };
    const std::vector<Case> cases = {
        {nullptr, "None"},
        {false, "False"},
        {true, "True"},
        {0, "0"},
        {"", "''"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.5, "1.5"},
        {-9223372036854775807LL - 1, "-9223372036854775808"},
        {18446744073709551615ULL, "18446744073709551615"},
        {"é 😀 it's", "\"é 😀 it's\""},
        {"a\xff" "b", "'a\\udcffb'"},  // bytes that are not UTF-8 survive the trip
        {Value::array(), "[]"},
        {Value::object(), "{}"},
        {Value::parse(R"([1, "a", null, [false, 0, ""]])"), "[1, 'a', None, [False, 0, '']]"},
        {Value::parse(R"({"z": 1, "a": {"y": [], "b": {}}, "m": 0.25})"), "{'z': 1, 'a': {'y': [], 'b': {}}, 'm': 0.25}"},
        {Value::binary({0, 0xff, 'a'}), "b'\\x00\\xffa'"},
        {Value::parse(R"({"_isoformat": "2024-03-05T10:20:30"})"), "datetime.datetime(2024, 3, 5, 10, 20, 30)"},
        {Value::parse(R"({"_isoformat": "2024-03-05T10:20:30.123456+02:00"})"),
         "datetime.datetime(2024, 3, 5, 10, 20, 30, 123456, tzinfo=datetime.timezone(datetime.timedelta(seconds=7200)))"},
        // Not a date-time after all, or not alone: stays a dict.
        {Value::parse(R"({"_isoformat": "yesterday"})"), "{'_isoformat': 'yesterday'}"},
        {Value::parse(R"({"_isoformat": "2024-03-05T10:20:30", "x": 1})"), "{'_isoformat': '2024-03-05T10:20:30', 'x': 1}"},
        {Value::parse(R"({"_isoformat": 5})"), "{'_isoformat': 5}"},
    };
    for (const auto& c : cases) {
        const Seen seen = roundTrip(c.value);
        EXPECT_EQ(seen.repr, c.repr) << c.value.dump();
        // repr tells 0 from 0.0 from False, and keeps key order.
        EXPECT_EQ(pycompat::repr(seen.back), pycompat::repr(c.value)) << c.value.dump();
        EXPECT_EQ(seen.back.type(), c.value.type()) << c.value.dump();
    }
}

TEST(Convert, NonFiniteFloatsCross) {
    const Seen nan = roundTrip(std::nan(""));
    EXPECT_EQ(nan.repr, "nan");
    EXPECT_TRUE(std::isnan(nan.back.get<double>()));
    EXPECT_EQ(roundTrip(-HUGE_VAL).repr, "-inf");
}

TEST(Convert, PythonOnlyTypesBecomeTheirNearestValue) {
    struct Case {
        std::string expression;
        Value expected;
    };
    const std::vector<Case> cases = {
        {"(1, (2, 'x'))", Value::parse(R"([1, [2, "x"]])")},
        {"{1: 'a', None: 2, (1, 2): 3, 2.5: 4, 'k': 5}", Value::parse(R"j({"1": "a", "None": 2, "(1, 2)": 3, "2.5": 4, "k": 5})j")},
        {"collections.OrderedDict([('b', 1), ('a', 2)])", Value::parse(R"({"b": 1, "a": 2})")},
        {"bytearray(b'ab')", Value::binary({'a', 'b'})},
        {"b''", Value::binary({})},
        {"datetime.date(2024, 1, 2)", Value::parse(R"({"_isoformat": "2024-01-02"})")},
        {"datetime.datetime(2024, 1, 2, 3, 4, 5)", Value::parse(R"({"_isoformat": "2024-01-02T03:04:05"})")},
        {"datetime.time(3, 4)", "03:04:00"},
        {"{3}", "{3}"},
        {"2**64 - 1", 18446744073709551615ULL},
        {"-2**63", -9223372036854775807LL - 1},
        {"True + 0", 0 + 1},
        {"'\\udcff'", "\xff"},
        {"'\\ud800x'", "?x"},
    };
    for (const auto& c : cases) {
        const Value got = fromPythonExpression(c.expression);
        EXPECT_EQ(pycompat::repr(got), pycompat::repr(c.expected)) << c.expression;
        EXPECT_EQ(got.type(), c.expected.type()) << c.expression;
    }
    EXPECT_EQ(fromPythonExpression("object()").get<std::string>().rfind("<object object at 0x", 0), 0u);
}

TEST(Convert, DatesAndDateTimesKeepTheirTypeBothWays) {
    // A date returned by a mapping function crosses as its isoformat text and must come back a
    // date: equal to the date it was, with the same isoformat. Midnight stays a date-time.
    struct Case {
        std::string iso;
        std::string repr;
    };
    const std::vector<Case> cases = {
        {"2025-03-10", "datetime.date(2025, 3, 10)"},
        {"2025-03-10T00:00:00", "datetime.datetime(2025, 3, 10, 0, 0)"},
        {"2025-03-10T08:30:00.250000", "datetime.datetime(2025, 3, 10, 8, 30, 0, 250000)"},
    };
    for (const auto& c : cases) {
        const Value crossed = Value::parse(R"({"_isoformat": ")" + c.iso + R"("})");
        const Seen seen = roundTrip(crossed);
        EXPECT_EQ(seen.repr, c.repr) << c.iso;
        EXPECT_EQ(seen.back, crossed) << c.iso;
    }
    python::Namespace ns;
    python::exec("import datetime\nd = datetime.date(2025, 3, 10)", &ns);
    ns.set("back", ns.get("d"));
    EXPECT_TRUE(python::evaluate("back == d and back.isoformat() == '2025-03-10' and type(back) is datetime.date", &ns)
                    .get<bool>());
}

TEST(Convert, WhatCannotCrossRaisesAPythonError) {
    struct Case {
        std::string expression;
        std::string type;
    };
    const std::vector<Case> cases = {
        {"2**64", "OverflowError"},
        {"-2**63 - 1", "OverflowError"},
        {"(lambda f: f(f, 600))(lambda f, n: [f(f, n - 1)] if n else [])", "ValueError"},
    };
    for (const auto& c : cases) {
        try {
            fromPythonExpression(c.expression);
            ADD_FAILURE() << "no error for " << c.expression;
        } catch (const python::PythonError& e) {
            EXPECT_EQ(e.type(), c.type) << c.expression;
        }
    }
    // A list that holds itself.
    python::Namespace ns;
    python::exec("loop = []\nloop.append(loop)", &ns);
    EXPECT_THROW(ns.get("loop"), python::PythonError);

    Value deep = Value::array();
    for (int i = 0; i < 600; ++i) {
        deep = Value::array({deep});
    }
    EXPECT_THROW(ns.set("deep", deep), python::PythonError);
}
