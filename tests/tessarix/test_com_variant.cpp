// Automation values: readings, conversions, dates, arrays, by-reference holders and the JSON
// value they cross the CAD layer as.
#include <gtest/gtest.h>

#include "test_com_support.h"

#include <cmath>

#include "tessarix/com/errors.h"
#include "tessarix/com/variant.h"
#include "tessarix/com/variant_value.h"

using namespace tessarix::com;

namespace {

using com_test::hresultOf;

}  // namespace

TEST(ComVariant, ConstructorsPickTheAutomationType) {
    struct Case {
        Variant value;
        VarType vt;
    };
    // For integers the value decides, not the C++ type: 7LL fits 32 signed bits and becomes VT_I4,
    // 4294967295u is above 2147483647 and becomes VT_I8, and 18446744073709551615 is above the
    // signed 64-bit range and becomes VT_UI8.
    const Case cases[] = {
        {Variant(), VT_EMPTY},
        {Variant::null(), VT_NULL},
        {Variant(true), VT_BOOL},
        {Variant(7), VT_I4},
        {Variant(7LL), VT_I4},
        {Variant(5000000000LL), VT_I8},
        {Variant(4294967295u), VT_I8},
        {Variant(18446744073709551615ull), VT_UI8},
        {Variant(2.5), VT_R8},
        {Variant(2.5f), VT_R4},
        {Variant::currency(12.75), VT_CY},
        {Variant::decimal(12.75), VT_DECIMAL},
        {Variant("abc"), VT_BSTR},
        {Variant(std::string("abc")), VT_BSTR},
        {Variant::nothing(), VT_DISPATCH},
        {Variant::missing(), VT_ERROR},
        {Variant::date(45000.5), VT_DATE},
        {Variant::array({1, "x"}), static_cast<VarType>(VT_ARRAY | VT_VARIANT)},
        {Variant::byRef(VT_I4, 0), static_cast<VarType>(VT_BYREF | VT_I4)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.vt(), c.vt) << c.value.repr();
}

TEST(ComVariant, ReadingsFollowWhatTheValueHolds) {
    // value, toInt, toDouble, toBool, toString
    struct Case {
        Variant value;
        std::int64_t asInt;
        double asDouble;
        bool asBool;
        std::string asText;
    };
    // toInt drops the fraction toward zero: 2.7 gives 2 and -2.7 gives -2. Texts may have blanks
    // around the number, which toString still returns unchanged, and "2.0" reads as an integer
    // because nothing is lost. A whole floating number keeps its ".0" in text.
    const Case cases[] = {
        {Variant(), 0, 0.0, false, ""},
        {Variant(true), 1, 1.0, true, "True"},
        {Variant(false), 0, 0.0, false, "False"},
        {Variant(-3), -3, -3.0, true, "-3"},
        {Variant(2.7), 2, 2.7, true, "2.7"},
        {Variant(-2.7), -2, -2.7, true, "-2.7"},
        {Variant(3.0), 3, 3.0, true, "3.0"},
        {Variant("12"), 12, 12.0, true, "12"},
        {Variant(" -3 "), -3, -3.0, true, " -3 "},
        {Variant("2.0"), 2, 2.0, true, "2.0"},
        {Variant("0"), 0, 0.0, false, "0"},
        // Currency and decimal values read as the floating numbers they hold.
        {Variant::currency(-3.5), -3, -3.5, true, "-3.5"},
        {Variant::decimal(12.75), 12, 12.75, true, "12.75"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.repr());
        // Currency and decimal count as both decimal and float, a VT_R8 as float only. The table
        // holds no VT_R4 value, so the next check says nothing about that type.
        EXPECT_EQ(c.value.isDecimal(), c.value.vt() == VT_CY || c.value.vt() == VT_DECIMAL);
        EXPECT_EQ(c.value.isFloat(), c.value.isDecimal() || c.value.vt() == VT_R8);
        EXPECT_EQ(c.value.toInt(), c.asInt);
        EXPECT_DOUBLE_EQ(c.value.toDouble(), c.asDouble);
        EXPECT_EQ(c.value.toBool(), c.asBool);
        EXPECT_EQ(c.value.toString(), c.asText);
    }
}

TEST(ComVariant, FloatsPrintInTheirShortestForm) {
    // Fixed notation holds down to 0.0001 and gives way to an exponent at 0.00001 and at 1e16.
    // Exponents have a sign and at least two digits, fixed numbers keep a decimal point, and
    // negative zero keeps its sign.
    const std::pair<double, const char*> cases[] = {
        {0.1, "0.1"},     {1e16, "1e+16"},       {123456789012345.0, "123456789012345.0"},
        {0.0001, "0.0001"}, {0.00001, "1e-05"},  {-0.0, "-0.0"},
        {1.5e300, "1.5e+300"}, {100.0, "100.0"}, {2.5e-7, "2.5e-07"},
    };
    for (const auto& [d, text] : cases) EXPECT_EQ(Variant(d).toString(), text);
}

TEST(ComVariant, ReadingsThatDoNotFitFailWithTheirHresult) {
    EXPECT_EQ(hresultOf([] { Variant("abc").toInt(); }), DISP_E_TYPEMISMATCH);
    // A number held as a double is truncated, but a text with a fraction is refused: Variant(2.7)
    // reads as 2, while "2.5" fails as a type mismatch.
    EXPECT_EQ(hresultOf([] { Variant("2.5").toInt(); }), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(hresultOf([] { Variant("0x1F").toDouble(); }), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(hresultOf([] { Variant("1,5").toDouble(); }), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(hresultOf([] { Variant("yes").toBool(); }), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(hresultOf([] { Variant::null().toInt(); }), DISP_E_TYPEMISMATCH);
    // Overflow is the answer for a value that is numeric but has no place in a signed 64-bit
    // integer, NaN included; a type mismatch means that there was no suitable number to read.
    EXPECT_EQ(hresultOf([] { Variant(1e300).toInt(); }), DISP_E_OVERFLOW);
    EXPECT_EQ(hresultOf([] { Variant(std::nan("")).toInt(); }), DISP_E_OVERFLOW);
    EXPECT_EQ(hresultOf([] { Variant(18446744073709551615ull).toInt(); }), DISP_E_OVERFLOW);
    // The value that toInt has just refused is still readable through the unsigned reading, which
    // in turn refuses negative numbers.
    EXPECT_EQ(Variant(18446744073709551615ull).toUInt64(), 18446744073709551615ull);
    EXPECT_EQ(hresultOf([] { Variant(-1).toUInt64(); }), DISP_E_OVERFLOW);
    EXPECT_EQ(hresultOf([] { Variant::array({1}).toString(); }), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(hresultOf([] { Variant(3).toDispatch(); }), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(hresultOf([] { Variant("x").toError(); }), DISP_E_TYPEMISMATCH);
    // Texts read as numbers whatever the C locale says about decimal points.
    EXPECT_DOUBLE_EQ(Variant(" 1e3 ").toDouble(), 1000.0);
    EXPECT_TRUE(Variant("TRUE").toBool());
    EXPECT_FALSE(Variant("False").toBool());
}

TEST(ComVariant, ChangeTypeConvertsOrFails) {
    EXPECT_EQ(Variant("3").changeType(VT_I2).vt(), VT_I2);
    EXPECT_EQ(Variant("3").changeType(VT_I2).toInt(), 3);
    // Conversion rounds where toInt truncates, so the two disagree on the same value: 3.5
    // converted to VT_I4 is 4, but its direct integer reading drops the fraction.
    EXPECT_EQ(Variant(2.5).changeType(VT_I4).toInt(), 2);  // halves to even
    EXPECT_EQ(Variant(3.5).changeType(VT_I4).toInt(), 4);
    // Reading a true value with toInt gives 1; converting it to an integer type first gives -1.
    // Callers that swap one for the other change the number.
    EXPECT_EQ(Variant(true).changeType(VT_I4).toInt(), -1);  // VARIANT_TRUE
    EXPECT_EQ(Variant(12).changeType(VT_BSTR).toString(), "12");
    EXPECT_EQ(Variant("1").changeType(VT_BOOL).toBool(), true);
    // The value passes through single precision, so it comes back as the double nearest to 0.1f
    // and no longer equals 0.1.
    EXPECT_EQ(Variant(0.1).changeType(VT_R4).toDouble(), static_cast<double>(0.1f));
    // The range of the target type is checked: 40000 exceeds 32767, the largest VT_I2, and -1 has
    // no unsigned form. Neither wraps around.
    EXPECT_EQ(hresultOf([] { Variant(40000).changeType(VT_I2); }), DISP_E_OVERFLOW);
    EXPECT_EQ(hresultOf([] { Variant(-1).changeType(VT_UI4); }), DISP_E_OVERFLOW);
    EXPECT_EQ(hresultOf([] { Variant("x").changeType(VT_R8); }), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(hresultOf([] { Variant::null().changeType(VT_BSTR); }), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(hresultOf([] { Variant(1).changeType(VT_BYREF | VT_I4); }), DISP_E_BADVARTYPE);
    // An array converts element by element, so the integer 1 and the text "2.5" both end up as
    // VT_R8.
    const Variant doubles = Variant::array({1, "2.5"}).changeType(VT_ARRAY | VT_R8);
    EXPECT_EQ(doubles.vt(), VT_ARRAY | VT_R8);
    EXPECT_EQ(doubles.toVector()[1].toDouble(), 2.5);
}

TEST(ComVariant, DatesRoundTripThroughAutomationDates) {
    struct Case {
        DateTimeParts parts;
        double ole;
    };
    // Day 0 is 30 December 1899, which makes 1 January 1900 day 2. The fraction is the share of
    // the day gone by: 13:45:30.25 is 49530.25 of 86400 seconds, or about 0.573266782405.
    const Case cases[] = {
        {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
        {{1900, 1, 1, 0, 0, 0, 0}, 2.0},
        {{1899, 12, 29, 6, 0, 0, 0}, -1.25},  // before the epoch the fraction still counts forward
        {{2024, 2, 29, 12, 0, 0, 0}, 45351.5},
        {{2023, 3, 15, 13, 45, 30, 250000}, 45000.573266782405},
    };
    for (const auto& c : cases) {
        // The tolerance of 1e-9 days is about 86 microseconds. The way back is compared exactly,
        // so it has to absorb the rounding error of the double.
        EXPECT_NEAR(oleDateFromParts(c.parts), c.ole, 1e-9);
        EXPECT_EQ(partsFromOleDate(c.ole), c.parts);
    }
    // A time just short of midnight rounds to the next day, not to 24:00.
    const DateTimeParts next = partsFromOleDate(45000.99999999999);
    EXPECT_EQ(next, (DateTimeParts{2023, 3, 16, 0, 0, 0, 0}));
    EXPECT_EQ(Variant::date(DateTimeParts{2024, 5, 17, 8, 5, 3, 0}).toString(), "2024-05-17 08:05:03");
    EXPECT_EQ(Variant("2024-05-17T08:05:03").changeType(VT_DATE).toDateTime(),
              (DateTimeParts{2024, 5, 17, 8, 5, 3, 0}));
    EXPECT_EQ(hresultOf([] { Variant("17.05.2024").changeType(VT_DATE); }), DISP_E_TYPEMISMATCH);
}

TEST(ComVariant, ArraysHaveBoundsAndFirstIndexFastest) {
    // A bound is the lowest index and the number of elements: the first index runs over 1 and 2,
    // the second over 0 to 2, which makes 2 * 3 = 6 elements.
    SafeArray grid(VT_I4, {ArrayBound{1, 2}, ArrayBound{0, 3}});
    EXPECT_EQ(grid.size(), 6u);
    EXPECT_EQ(grid.at({2, 2}).toInt(), 0);  // elements start at the type's zero
    grid.set({1, 0}, 10);
    grid.set({2, 0}, 20);
    grid.set({1, 1}, "11");  // converted to the element type
    // The position in elements() is (i - 1) + 2 * j for this grid: {2, 0} lands at 1 and {1, 1} at
    // 2. Code that walks elements() directly depends on this order.
    EXPECT_EQ(grid.elements()[0].toInt(), 10);
    EXPECT_EQ(grid.elements()[1].toInt(), 20);
    EXPECT_EQ(grid.elements()[2].vt(), VT_I4);
    EXPECT_EQ(grid.elements()[2].toInt(), 11);
    // The three refusals are an index below the lower bound of 1, one past the last index 2, and
    // too few indexes for two dimensions.
    EXPECT_EQ(hresultOf([&] { grid.at({0, 0}); }), DISP_E_BADINDEX);
    EXPECT_EQ(hresultOf([&] { grid.at({1, 3}); }), DISP_E_BADINDEX);
    EXPECT_EQ(hresultOf([&] { grid.at({1}); }), DISP_E_BADINDEX);
    EXPECT_EQ(hresultOf([&] { grid.set({1, 2}, "x"); }), DISP_E_TYPEMISMATCH);
    SafeArray texts(VT_BSTR, {ArrayBound{0, 2}});
    // An element never set already has the element type, not VT_EMPTY.
    EXPECT_EQ(texts.at({1}).vt(), VT_BSTR);
}

TEST(ComVariant, CopiesOfArraysAreIndependent) {
    Variant a = Variant::array({1, 2});
    Variant b = a;
    SafeArray changed = b.toArray();
    // The change goes into the array taken from b and is then put back into b. The copy made
    // earlier must not feel it: a still reads 1 at the same index where b reads 9.
    changed.set({0}, 9);
    b = Variant(changed);
    EXPECT_EQ(a.toVector()[0].toInt(), 1);
    EXPECT_EQ(b.toVector()[0].toInt(), 9);
    EXPECT_NE(a, b);
}

TEST(ComVariant, HoldersShareTheirCellAndConvertWhatIsWritten) {
    // Both holders can be const because assign changes the cell they refer to, not the holder. The
    // text written through the copy is converted to the cell's VT_I4 and is then visible through
    // the original.
    const Variant status = Variant::byRef(VT_I4, 0);
    const Variant copy = status;  // what a call receives
    copy.assign(Variant("42"));
    EXPECT_EQ(status.deref().vt(), VT_I4);
    EXPECT_EQ(status.toInt(), 42);
    // type() looks through the reference and names what the cell holds, whereas vt() of a holder
    // includes VT_BYREF.
    EXPECT_EQ(status.type(), VT_I4);

    // A VT_VARIANT cell has no fixed type to convert to, so the assigned value keeps its own.
    const Variant any = Variant::byRef(VT_VARIANT);
    any.assign(Variant("text"));
    EXPECT_EQ(any.type(), VT_BSTR);

    // A holder for an array counts as an array before anything is assigned, and reads as one with
    // no elements.
    const Variant list = Variant::byRef(VT_ARRAY | VT_VARIANT);
    EXPECT_TRUE(list.isArray());
    EXPECT_EQ(list.toArray().size(), 0u);
    list.assign(Variant::array({"a", "b"}));
    EXPECT_EQ(list.toVector()[1].toString(), "b");

    // A failed conversion leaves the cell untouched: the repr at the end of the test still shows
    // 42. A plain value has no cell to write to, so assign fails on it as well.
    EXPECT_EQ(hresultOf([&] { status.assign(Variant("x")); }), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(hresultOf([] { Variant(1).assign(2); }), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(status.repr(), "VT_BYREF|VT_I4 -> VT_I4 42");
}

TEST(ComVariant, EqualityComparesTypeAndValue) {
    EXPECT_EQ(Variant(1), Variant(1));
    EXPECT_NE(Variant(1), Variant(1.0));
    EXPECT_NE(Variant(1), Variant("1"));
    EXPECT_EQ(Variant::array({1, "a"}), Variant::array({1, "a"}));
    // The element type is part of an array's identity: the same 1 in a VT_VARIANT array and in a
    // VT_I4 array is not equal. A holder, however, is compared by what its cell holds.
    EXPECT_NE(Variant::array({1}), Variant::array({1}, VT_I4));
    EXPECT_EQ(Variant::byRef(VT_BSTR, "a"), Variant("a"));
    EXPECT_TRUE(Variant::missing().isMissing());
    EXPECT_FALSE(Variant::error(E_FAIL).isMissing());
}

TEST(ComVariant, ConvertsToAndFromTheJsonValue) {
    using common::Value;
    // In the JSON form the first index is the outer list, so {1, 2} with the value 12 ends the
    // second row. Storage runs the first index fastest, so copying elements() straight through
    // would mix up the rows.
    SafeArray grid(VT_VARIANT, {ArrayBound{0, 2}, ArrayBound{0, 3}});
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) grid.set({i, j}, i * 10 + j);
    const Variant nested = Variant::array({Variant("a"), Variant::array({1, 2.5})});
    // The mapping loses types: empty and null both become JSON null, an error becomes its plain
    // number, and a holder is replaced by its content. A date stays recognizable through its
    // "_isoformat" key.
    const struct {
        Variant in;
        Value out;
    } cases[] = {
        {Variant(), nullptr},
        {Variant::null(), nullptr},
        {Variant(true), true},
        {Variant(5000000000LL), 5000000000LL},
        {Variant(18446744073709551615ULL), 18446744073709551615ULL},  // beyond the signed range
        {Variant(9223372036854775809ULL), 9223372036854775809ULL},
        {Variant(2.5), 2.5},
        {Variant("ä"), "ä"},
        {Variant::error(DISP_E_PARAMNOTFOUND), static_cast<std::int64_t>(DISP_E_PARAMNOTFOUND)},
        {Variant::date(DateTimeParts{2024, 5, 17, 8, 5, 3, 0}), Value{{"_isoformat", "2024-05-17T08:05:03"}}},
        {Variant(grid), Value::parse("[[0, 1, 2], [10, 11, 12]]")},
        {nested, Value::parse(R"(["a", [1, 2.5]])")},
        {Variant::byRef(VT_BSTR, "held"), "held"},
    };
    for (const auto& c : cases) EXPECT_EQ(toValue(c.in), c.out) << c.in.repr();
    // A temporary answer is taken over and reads the same; a holder whose cell the temporary
    // shared keeps what it holds.
    for (const auto& c : cases) {
        // The copy is a temporary whose content may be moved out. Converting the original again
        // afterwards shows that it was not emptied along with the copy.
        EXPECT_EQ(toValue(Variant(c.in)), c.out) << c.in.repr();
        EXPECT_EQ(toValue(c.in), c.out) << c.in.repr();
    }
    // A text this long is kept outside the string object, so moving it out of a shared cell would
    // leave the other holders visibly empty.
    const std::string longText = "a text longer than fits inside the string object itself";
    for (const Variant& original : {Variant(longText), Variant::byRef(VT_BSTR, longText), Variant::byRef(VT_VARIANT, longText)}) {
        const Variant copy = original;
        // The temporary has to be read first, since only then can the next two readings reveal
        // damage. For the by-reference values all three share one cell, so the text must be copied
        // from there.
        EXPECT_EQ(Variant(copy).toString(), longText) << original.repr();
        EXPECT_EQ(copy.toString(), longText) << original.repr();
        EXPECT_EQ(original.toString(), longText) << original.repr();
    }
    EXPECT_EQ(Variant(42).toString(), "42");

    // JSON null always comes back as VT_NULL, so a VT_EMPTY does not survive the way there and
    // back.
    EXPECT_EQ(fromValue(Value()).vt(), VT_NULL);
    EXPECT_EQ(fromValue(Value(3)).vt(), VT_I4);
    EXPECT_EQ(fromValue(Value(5000000000LL)).vt(), VT_I8);
    EXPECT_EQ(fromValue(Value(1.5)).vt(), VT_R8);
    EXPECT_EQ(fromValue(Value::parse(R"({"_isoformat": "2024-05-17T08:05:03"})")).toDateTime(),
              (DateTimeParts{2024, 5, 17, 8, 5, 3, 0}));
    const Variant list = fromValue(Value::parse(R"([1, "a", [true]])"));
    // A list becomes an array of VT_VARIANT, which lets numbers, texts and nested lists stand side
    // by side with their own types.
    EXPECT_EQ(list.vt(), VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(toValue(list), Value::parse(R"([1, "a", [true]])"));
    EXPECT_EQ(hresultOf([] { fromValue(Value::parse(R"({"a": 1})")); }), DISP_E_TYPEMISMATCH);
    // An object reference has no JSON form, not even when it refers to nothing; it is refused
    // rather than turned into null.
    EXPECT_EQ(hresultOf([] { toValue(Variant::nothing()); }), DISP_E_TYPEMISMATCH);
}
