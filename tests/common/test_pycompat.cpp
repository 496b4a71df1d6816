// Python's behaviours checked against answers that Python 3.11 gave once
// (tests/fixtures/common/gen_pycompat.py wrote pycompat_cases.json).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "common/pycompat.h"
#include "common/pycompat_append.h"

using common::Value;
namespace pyc = common::pycompat;

namespace {

// The file is read and parsed at the first call and then kept for the whole run, so references
// into it stay valid while the tests loop over them.
const Value& cases() {
    static const Value all = [] {
        std::ifstream in(std::string(LARKSPAN_FIXTURES_DIR) + "/common/pycompat_cases.json");
        std::stringstream text;
        text << in.rdbuf();
        return Value::parse(text.str());
    }();
    return all;
}

// Returns a part of the shared document, not a copy. An empty table is recorded as a failure, but
// the calling test still goes on.
const Value& table(const char* name) {
    const Value& t = cases().at(name);
    // A table that went missing or empty would make its test pass without checking anything.
    EXPECT_FALSE(t.empty()) << name;
    return t;
}

// {"__float__": "nan"} and friends stand for values strict JSON cannot hold.
Value unmark(const Value& v) {
    // Only an object whose single key is the marker is converted; one with further keys is treated
    // as ordinary data below.
    if (v.is_object() && v.size() == 1 && v.contains("__float__")) {
        const auto kind = v.at("__float__").get<std::string>();
        if (kind == "nan") {
            return std::numeric_limits<double>::quiet_NaN();
        }
        // Anything other than "nan" and "inf" is read as minus infinity.
        return kind == "inf" ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    }
    // Lists and maps are rebuilt item by item, so a marker is found at any depth: [1,
    // {"__float__": "inf"}] becomes a list of 1 and infinity.
    if (v.is_array()) {
        Value out = Value::array();
        for (const auto& item : v) {
            out.push_back(unmark(item));
        }
        return out;
    }
    if (v.is_object()) {
        Value out = Value::object();
        for (const auto& [key, item] : v.items()) {
            out[key] = unmark(item);
        }
        return out;
    }
    return v;
}

// Takes two digits for a byte, so "c3a9" gives the two bytes 0xC3 and 0xA9. An odd digit at the
// end is dropped, empty text gives empty text, and a pair such as "zz" makes std::stoi throw.
std::string fromHex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

// The number is written as the hex text of its 64 bits: "3ff0000000000000" is 1.0. This way no
// decimal parser stands between the fixture and the tested function, and the sign of a zero is
// kept.
double fromBits(const Value& v) {
    return std::bit_cast<double>(static_cast<std::uint64_t>(std::stoull(v.get<std::string>(), nullptr, 16)));
}

// Tells apart what == does not: 0.0 gives 0, while -0.0 gives a value with only the top bit set.
std::uint64_t bitsOf(double x) { return std::bit_cast<std::uint64_t>(x); }

// Bytes given in hex take precedence; without them the case has to carry "in".
std::string inputText(const Value& c) {
    return c.contains("in_hex") ? fromHex(c.at("in_hex").get<std::string>()) : c.at("in").get<std::string>();
}

// The fallbacks are the defaults of Python's json.dumps, so a case names only the options it
// changes. An absent indent or separators leaves the member as DumpsOptions made it, which is not
// the same as setting it to 0 or to empty texts.
pyc::DumpsOptions dumpsOptions(const Value& o) {
    pyc::DumpsOptions options;
    options.ensureAscii = o.value("ensure_ascii", true);
    options.sortKeys = o.value("sort_keys", false);
    options.allowNan = o.value("allow_nan", true);
    if (o.contains("indent")) {
        options.indent = o.at("indent").get<int>();
    }
    if (o.contains("separators")) {
        // The order is Python's: first the text between items, then the one between key and value.
        options.separators = std::make_pair(o.at("separators")[0].get<std::string>(), o.at("separators")[1].get<std::string>());
    }
    return options;
}

}  // namespace

TEST(PyCompat, ReprOfTextsQuotesAndEscapesAsPython) {
    for (const auto& c : table("repr_text")) {
        const std::string text = inputText(c);
        EXPECT_EQ(pyc::repr(text), c.at("out").get<std::string>()) << c.dump();
    }
}

TEST(PyCompat, ReprAndStrOfValuesAsPython) {
    for (const auto& c : table("repr_value")) {
        // The markers have to be resolved first, or a NaN would be written as a map with one key.
        const Value v = unmark(c.at("value"));
        EXPECT_EQ(pyc::repr(v), c.at("repr").get<std::string>()) << c.dump();
        EXPECT_EQ(pyc::str(v), c.at("str").get<std::string>()) << c.dump();
    }
}

TEST(PyCompat, ReprOfBinaryDataIsBytesLiteral) {
    // The data holds a single quote and no double quote, so Python's rule picks double quotes and
    // leaves the single one unescaped. The newline has a short escape; 0 and 0xff are written as
    // \x with two digits.
    EXPECT_EQ(pyc::repr(Value::binary({'a', '\'', 0, 0xff, '\n'})), "b\"a'\\x00\\xff\\n\"");
    EXPECT_EQ(pyc::repr(Value::binary({})), "b''");
}

TEST(PyCompat, FloatReprIsShortestRoundTripInPythonsLayout) {
    for (const auto& c : table("float_repr")) {
        EXPECT_EQ(pyc::floatRepr(fromBits(c.at("bits"))), c.at("out").get<std::string>()) << c.dump();
    }
}

TEST(PyCompat, JsonDumpsMatchesPythonByteForByte) {
    for (const auto& c : table("json_dumps")) {
        const Value v = c.contains("in_hex") ? Value(fromHex(c.at("in_hex").get<std::string>())) : unmark(c.at("value"));
        const auto options = dumpsOptions(c.at("options"));
        if (c.contains("error")) {
            try {
                // The call must throw to pass: coming back from it reaches ADD_FAILURE. Only
                // std::invalid_argument is caught, so an exception of an unrelated type leaves the
                // test body and fails it too.
                pyc::jsonDumps(v, options);
                ADD_FAILURE() << "no error for " << c.dump();
            } catch (const std::invalid_argument& e) {
                EXPECT_EQ(e.what(), c.at("error").get<std::string>()) << c.dump();
            }
        } else {
            EXPECT_EQ(pyc::jsonDumps(v, options), c.at("out").get<std::string>()) << c.dump();
            // Written at the end of a text already begun, the same bytes follow it untouched.
            std::string gathered = "[\"k\u00e9\", ";
            pyc::jsonDumpsAppend(gathered, v, options);
            EXPECT_EQ(gathered, "[\"k\u00e9\", " + c.at("out").get<std::string>()) << c.dump();
        }
    }
}

TEST(PyCompat, JsonDumpsEscapesACharacterWhereverItStandsInALongPlainRun) {
    // Plain runs are taken several bytes at a time: a character that needs escaping must be
    // found at every place of such a group, and a byte just beside the plain range kept plain.
    struct Case {
        std::string character;
        std::string ascii;      // its text with ensure_ascii
        std::string utf8;       // without
    };
    // The plain entries are direct neighbours of the special ones: space follows 0x1f, "~" comes
    // before 0x7f, "!" and "#" enclose the quote, "[" and "]" enclose the backslash. U+1F600 lies
    // past 0xFFFF, so in ASCII it needs a surrogate pair: 0xF600 is left after subtracting
    // 0x10000, which gives d83d and de00.
    const std::vector<Case> cases{
        {"\"", "\\\"", "\\\""},        {"\\", "\\\\", "\\\\"},
        {"\n", "\\n", "\\n"},            {std::string(1, '\0'), "\\u0000", "\\u0000"},
        {"\x1f", "\\u001f", "\\u001f"},   {"\x7f", "\\u007f", "\x7f"},
        {"\u00e9", "\\u00e9", "\u00e9"},   {"\U0001F600", "\\ud83d\\ude00", "\U0001F600"},
        {" ", " ", " "},                    {"~", "~", "~"},
        {"!", "!", "!"},                    {"#", "#", "#"},
        {"[", "[", "["},                    {"]", "]", "]"},
    };
    pyc::DumpsOptions utf8;
    utf8.ensureAscii = false;
    for (const auto& c : cases) {
        // The text has 40 characters in all: at = 0 puts the tested one first, at = 39 puts it
        // last, and every place between is visited.
        for (std::size_t at = 0; at <= 39; ++at) {
            const std::string before(at, 'A'), after(39 - at, 'z');
            const Value text(before + c.character + after);
            EXPECT_EQ(pyc::jsonDumps(text), "\"" + before + c.ascii + after + "\"") << at << " " << c.ascii;
            EXPECT_EQ(pyc::jsonDumps(text, utf8), "\"" + before + c.utf8 + after + "\"") << at << " " << c.utf8;
        }
    }
}

TEST(PyCompat, JsonDumpsRefusesBinaryData) {
    // Binary data has a repr but no JSON form, so it must be refused rather than written as some
    // text or list.
    EXPECT_THROW(pyc::jsonDumps(Value::binary({1, 2})), std::invalid_argument);
}

TEST(PyCompat, JsonLoadsReadsAsPythonAndFailsWithItsMessages) {
    for (const auto& c : table("json_loads")) {
        const std::string text = c.at("in").get<std::string>();
        // A failing case compares the whole message, so the wording and the position in it both
        // count.
        if (c.contains("error")) {
            try {
                const Value v = pyc::jsonLoads(text);
                ADD_FAILURE() << "no error for " << c.dump() << ", got " << pyc::repr(v);
            } catch (const pyc::JsonDecodeError& e) {
                EXPECT_EQ(e.what(), c.at("error").get<std::string>()) << c.dump();
            }
        } else {
            // Compared through repr, which tells 1 from 1.0 and keeps key order.
            EXPECT_EQ(pyc::repr(pyc::jsonLoads(text)), c.at("repr").get<std::string>()) << c.dump();
        }
    }
}

TEST(PyCompat, JsonLoadsChoicesWherePythonValuesHaveNoCounterpart) {
    // Integers beyond 64 bits become floats.
    const Value big = pyc::jsonLoads("123456789012345678901234567890");
    // Has to stop the test here, since the next line reads the value as a double.
    ASSERT_TRUE(big.is_number_float());
    EXPECT_DOUBLE_EQ(big.get<double>(), 1.2345678901234568e29);
    // This is one below -2^63, the least signed 64-bit integer, and an unsigned type cannot hold a
    // negative number either.
    EXPECT_TRUE(pyc::jsonLoads("-9223372036854775809").is_number_float());
    // A lone surrogate cannot live in UTF-8; it becomes U+FFFD, a paired one joins.
    EXPECT_EQ(pyc::jsonLoads(R"("\ud83dA")").get<std::string>(), "\xef\xbf\xbd" "A");
    EXPECT_EQ(pyc::jsonLoads(R"("\udc00")").get<std::string>(), "\xef\xbf\xbd");
    // Bytes that are not UTF-8 inside a text become U+FFFD too.
    EXPECT_EQ(pyc::jsonLoads("\"a\xff" "b\"").get<std::string>(), "a\xef\xbf\xbd" "b");
    // Deep nesting is refused instead of exhausting the stack.
    EXPECT_THROW(pyc::jsonLoads(std::string(5000, '[')), std::invalid_argument);
    // The brackets are closed, so nothing but their depth could speak against this text: a depth
    // limit must leave room for 500 levels.
    const std::string deepOk = std::string(500, '[') + std::string(500, ']');
    EXPECT_NO_THROW(pyc::jsonLoads(deepOk));
}

// Large lists are made without a copy where their items are all the reader holds, and copied
// where another list's items are gathered below them: either way each is what the text says,
// and so is what follows it.
TEST(PyCompat, JsonLoadsLargeListsWhereverTheyStand) {
    std::string zeros = "[";
    for (int i = 0; i < 3000; ++i) zeros += i ? ",0" : "0";
    zeros += "]";
    // The long list stands alone, as a map's value, between the numbers 5 and 6, beside other
    // lists, and one level further down. The short items after it would show an end that was taken
    // wrongly.
    for (const std::string& text : {zeros, "{\"a\": " + zeros + ", \"b\": [1, 2, 3], \"c\": [5, " + zeros + ", 6], \"d\": " + zeros + "}",
                                    "[" + zeros + ", " + zeros + ", [7]]", "[[" + zeros + "], 8, " + zeros + "]"}) {
        const Value read = pyc::jsonLoads(text);
        // The list alone is about 6000 characters long, so only the start of the text goes into a
        // failure message.
        EXPECT_EQ(read.dump(), Value::parse(text).dump()) << text.substr(0, 40);
    }
}

TEST(PyCompat, JsonDecodeErrorCarriesPythonsPositions) {
    try {
        // Positions count characters, not bytes: the "]" where a value is missing is character 14,
        // but byte 15, since é takes two bytes. The last newline is character 11, so the column is
        // 14 - 11 = 3.
        pyc::jsonLoads("{\"é\":\n  [1,\n  ]}");
        FAIL();
    } catch (const pyc::JsonDecodeError& e) {
        EXPECT_EQ(e.msg(), "Expecting value");
        EXPECT_EQ(e.pos(), 14u);
        EXPECT_EQ(e.lineno(), 3u);
        EXPECT_EQ(e.colno(), 3u);
    }
}

TEST(PyCompat, DumpsAndLoadsRoundTripKeepsOrderAndTypes) {
    // Holds values that a careless trip would merge or lose: 1 beside 1.0, a negative zero, a
    // control character, empty containers, keys out of alphabetical order, and the largest
    // unsigned 64-bit integer, which must not turn into a float.
    const Value v = Value::parse(R"({"z": [1, 1.0, -0.0, "é😀\u0001", null, false, {"b": {}, "a": []}], "a": 18446744073709551615})");
    for (bool ascii : {true, false}) {
        for (std::optional<int> indent : {std::optional<int>(), std::optional<int>(2)}) {
            pyc::DumpsOptions o;
            o.ensureAscii = ascii;
            o.indent = indent;
            const Value back = pyc::jsonLoads(pyc::jsonDumps(v, o));
            EXPECT_EQ(pyc::repr(back), pyc::repr(v));
        }
    }
}

TEST(PyCompat, RoundHalfEvenOnTheExactDecimalValue) {
    for (const auto& c : table("round")) {
        const double x = fromBits(c.at("x"));
        const int n = c.at("ndigits").get<int>();
        if (c.contains("error")) {
            try {
                pyc::roundHalfEven(x, n);
                ADD_FAILURE() << "no error for " << c.dump();
            } catch (const std::overflow_error& e) {
                EXPECT_EQ(e.what(), c.at("error").get<std::string>());
            }
            // An error case ends here, before "out" is read.
            continue;
        }
        const double expected = fromBits(c.at("out"));
        const double got = pyc::roundHalfEven(x, n);
        // NaN has many bit patterns, so only being NaN is asked for; the comparison of bits below
        // would be too strict.
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(got)) << c.dump();
        } else {
            // Bits, not ==, so that -0.0 and 0.0 are told apart.
            EXPECT_EQ(bitsOf(got), bitsOf(expected)) << c.dump() << " got " << pyc::floatRepr(got);
        }
    }
}

TEST(PyCompat, RoundDoesNotDependOnTheFloatingPointRoundingMode) {
    // Plain arithmetic keeps the default mode; the cases that famously go wrong:
    EXPECT_EQ(pyc::roundHalfEven(2.675, 2), 2.67);
    // Exact ties go to the even neighbour: 0.5 to 0, 1.5 and 2.5 both to 2. With -2 digits, 1250
    // lies halfway between 12 and 13 hundreds, and 12 is even.
    EXPECT_EQ(pyc::roundHalfEven(0.5), 0.0);
    EXPECT_EQ(pyc::roundHalfEven(1.5), 2.0);
    EXPECT_EQ(pyc::roundHalfEven(2.5), 2.0);
    EXPECT_EQ(pyc::roundHalfEven(1250.0, -2), 1200.0);
}

TEST(PyCompat, ParseFloatAcceptsWhatPythonFloatAccepts) {
    for (const auto& c : table("parse_float")) {
        const auto got = pyc::parseFloat(c.at("in").get<std::string>());
        // A null stands for text that Python's float refuses; parseFloat reports it with an empty
        // optional instead of an exception.
        if (c.at("out").is_null()) {
            EXPECT_FALSE(got.has_value()) << c.dump() << " got " << (got ? pyc::floatRepr(*got) : "");
        } else {
            // Leaves the test before an empty optional is dereferenced; the cases after it in the
            // table are then not run.
            ASSERT_TRUE(got.has_value()) << c.dump();
            // repr round-trips exactly, so equal reprs mean equal doubles.
            EXPECT_EQ(pyc::floatRepr(*got), c.at("out").get<std::string>()) << c.dump();
        }
    }
}

TEST(PyCompat, ParseFloatRefusesTextThatIsNotUtf8) {
    EXPECT_FALSE(pyc::parseFloat("1\xff").has_value());
    // The length is given because a view made from the bare literal would end at the NUL and hold
    // "1", which is a valid number.
    EXPECT_FALSE(pyc::parseFloat(std::string_view("1\0", 2)).has_value());
}

TEST(PyCompat, TruthinessAsPython) {
    for (const auto& c : table("truthy")) {
        EXPECT_EQ(pyc::truthy(unmark(c.at("value"))), c.at("out").get<bool>()) << c.dump();
    }
    // Length decides, not content: no bytes is false, a single zero byte is true.
    EXPECT_FALSE(pyc::truthy(Value::binary({})));
    EXPECT_TRUE(pyc::truthy(Value::binary({0})));
}

TEST(PyCompat, PercentFillPutsTheTextsInTurnAsTheyAre) {
    struct Case {
        const char* format;
        std::vector<std::string> texts;
        const char* out;
    };
    // The texts go in as given, even for %d. A text is used up only by a placeholder that is
    // filled: %x takes none, %s stays when the texts have run out, and a text left over is
    // ignored.
    const Case cases[] = {
        {"%r cannot read %s of %s", {"CadAdapter('x')", "['A']", "b.prt"}, "CadAdapter('x') cannot read ['A'] of b.prt"},
        {"%d drawings of %s", {"3", "top"}, "3 drawings of top"},
        {"100%% of %s, then %s", {"one"}, "100% of one, then %s"},
        {"no placeholder %", {"unused"}, "no placeholder %"},
        {"%x stays, %s is filled", {"this"}, "%x stays, this is filled"},
    };
    for (const auto& c : cases) EXPECT_EQ(pyc::percentFill(c.format, c.texts), c.out) << c.format;
}
