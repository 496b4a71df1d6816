// The automation layer's dispatch, variant and collection behaviour, against the tests' own
// probe object. This source is built both here (the probe is simulated) and into the Windows
// test program run under Wine (the probe is a COM object, every value crosses a real VARIANT),
// so both implementations keep one behaviour. On Windows each test also checks that every
// reference the layer took on the probe was given back exactly once.
#include <gtest/gtest.h>

#include <limits>

#include "com_probe.h"
#include "test_com_support.h"

#include "tessarix/com/dispatch.h"
#include "tessarix/com/runtime.h"

namespace {

using namespace tessarix::com;
using com_test::errorOf;

struct ComShared : ::testing::Test {
    DispatchPtr probe;

    void SetUp() override {
        CoInitialize();
        probe = com_probe::makeProbe();
    }
    void TearDown() override {
        probe.reset();
        EXPECT_EQ(com_probe::referenceFaults(), "");
    }
};

}  // namespace

TEST_F(ComShared, ArgumentsReachTheMemberFirstFirst) {
    EXPECT_EQ(probe->call("Join", {"first", 2, "third"}).toString(), "first|2|third");
    EXPECT_EQ(probe->call("join", {"a", "b"}).toString(), "a|b");
    EXPECT_EQ(probe->idOfName("JOIN"), probe->idOfName("Join"));
}

TEST_F(ComShared, ValuesComeBackWithTheirTypeAndValue) {
    DateTimeParts noon;
    noon.year = 2024;
    noon.month = 2;
    noon.day = 29;
    noon.hour = 12;
    noon.minute = 30;
    noon.second = 15;
    SafeArray grid(VT_I4, {ArrayBound{0, 2}, ArrayBound{1, 3}});
    for (std::int32_t i = 0; i < 2; ++i) {
        for (std::int32_t j = 1; j <= 3; ++j) grid.set({i, j}, i * 10 + j);
    }
    const Variant cases[] = {
        Variant(),
        Variant::null(),
        Variant(7),
        Variant(-2147483647 - 1),
        Variant(1LL << 40),
        Variant::ofType(VT_I2, -12),
        Variant::ofType(VT_UI1, 200),
        Variant::ofType(VT_UI4, 4000000000LL),
        Variant::ofType(VT_I1, -5),
        Variant::ofType(VT_UI2, 65535),
        Variant::ofType(VT_INT, -7),
        Variant::ofType(VT_UINT, 7),
        Variant(std::numeric_limits<unsigned long long>::max()),
        Variant(9223372036854775809ULL),  // 2^63 + 1, beyond the signed range
        Variant::ofType(VT_UI8, 5),
        Variant(2.5),
        Variant(0.1f),
        Variant(true),
        Variant(false),
        Variant(""),
        Variant("Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x94\xa9"),  // umlauts, euro sign, a character beyond 16 bits
        Variant(std::string("nul\0inside", 10)),
        Variant::date(noon),
        Variant::error(DISP_E_PARAMNOTFOUND),
        Variant::array({1, "two", 3.0, Variant::array({true, Variant()})}),
        Variant::array({"x", "y"}, VT_BSTR),
        Variant::array({}, VT_R8),
        Variant(grid),
    };
    for (const Variant& value : cases) {
        const Variant back = probe->call("Echo", {value});
        EXPECT_EQ(back, value) << value.repr() << " came back as " << back.repr();
    }
    EXPECT_EQ(probe->call("Echo", {Variant::array({}, VT_R8)}).toArray().bounds(),
              (std::vector<ArrayBound>{ArrayBound{0, 0}}));
    const Variant back = probe->call("Echo", {grid});
    EXPECT_EQ(back.toArray().at({1, 3}).toInt(), 13);
    EXPECT_EQ(back.toArray().bounds(), grid.bounds());
}

TEST_F(ComShared, PropertiesWithArgumentsAreReadAndWritten) {
    EXPECT_TRUE(probe->get("Cell", {1, 2}).isEmpty());
    probe->put("Cell", "one-two", {1, 2});
    probe->put("Cell", 21, {2, 1});
    EXPECT_EQ(probe->get("Cell", {1, 2}).toString(), "one-two");
    EXPECT_EQ(probe->get("Cell", {2, 1}), Variant(21));
    probe->put("Cell", Variant::array({1, 2}), {1, 2});
    EXPECT_EQ(probe->get("Cell", {1, 2}), Variant::array({1, 2}));
}

TEST_F(ComShared, ByReferenceArgumentsReceiveWhatTheMemberWrites) {
    const Variant number = Variant::byRef(VT_I4, 0);
    const Variant text = Variant::byRef(VT_BSTR, "old text");
    EXPECT_TRUE(probe->call("Fill", {number, text}).toBool());
    EXPECT_EQ(number.deref(), Variant(42));
    EXPECT_EQ(text.deref(), Variant("filled"));

    // Holders of other types get what was written converted to their type.
    const Variant asDouble = Variant::byRef(VT_R8, 1.5);
    const Variant asAny = Variant::byRef(VT_VARIANT, Variant::array({1}));
    probe->call("Fill", {asDouble, asAny});
    EXPECT_EQ(asDouble.deref(), Variant(42.0));
    EXPECT_EQ(asAny.deref(), Variant("filled"));

    // In and out through one argument, again and again.
    const Variant twice = Variant::byRef(VT_VARIANT, 21);
    probe->call("Twice", {twice});
    probe->call("Twice", {twice});
    EXPECT_EQ(twice.toInt(), 84);

    // A plain value where the member writes cannot receive it; the argument is named.
    const ComError error = errorOf([&] { probe->call("Fill", {Variant::byRef(VT_I4), "plain"}); });
    EXPECT_EQ(error.hresult(), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(error.argError(), 1u);
}

TEST_F(ComShared, FailuresCarryTheirCodeAndTheObjectsOwnText) {
    const ComError own = errorOf([&] { probe->call("Fail", {"Sheet \xc2\xbb" "A\xc2\xab is locked"}); });
    EXPECT_EQ(own.hresult(), DISP_E_EXCEPTION);
    ASSERT_TRUE(own.excepInfo().has_value());
    EXPECT_EQ(own.excepInfo()->source, "Probe");
    EXPECT_EQ(own.description(), "Sheet \xc2\xbb" "A\xc2\xab is locked");
    EXPECT_EQ(own.excepInfo()->scode, E_FAIL);

    struct Case {
        const char* what;
        std::function<void()> call;
        HResult hr;
    };
    const Case cases[] = {
        {"unknown name", [&] { probe->call("Weight"); }, DISP_E_UNKNOWNNAME},
        {"too few arguments", [&] { probe->call("Join", {"a"}); }, DISP_E_BADPARAMCOUNT},
        {"too many arguments", [&] { probe->call("Join", {1, 2, 3, 4}); }, DISP_E_BADPARAMCOUNT},
        {"read-only property written", [&] { probe->put("Count", 4); }, DISP_E_MEMBERNOTFOUND},
        {"position outside the collection", [&] { item(*probe, 4); }, DISP_E_BADINDEX},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf(c.call).hresult(), c.hr) << c.what;
    // A failed call leaves the object as it was.
    EXPECT_EQ(probe->call("Join", {"still", "here"}).toString(), "still|here");
}

TEST_F(ComShared, CollectionsCountFromOneAndEnumerateInOrder) {
    const std::vector<Variant> names{"alpha", "beta", "gamma"};
    EXPECT_EQ(count(*probe), 3);
    EXPECT_EQ(item(*probe, 2), Variant("beta"));
    EXPECT_EQ(items(*probe), names);
    EXPECT_EQ(enumerate(*probe), names);
    auto walker = probe->newEnum();
    Variant first;
    ASSERT_TRUE(walker->next(first));
    EXPECT_EQ(first, Variant("alpha"));
    walker->reset();
    Variant again;
    ASSERT_TRUE(walker->next(again));
    EXPECT_EQ(again, Variant("alpha"));
}

TEST_F(ComShared, ObjectsAnsweredKeepTheirIdentity) {
    const DispatchPtr self = probe->object("Self");
    EXPECT_TRUE(sameObject(self, probe));
    const DispatchPtr child = probe->object("Child");
    ASSERT_TRUE(child);
    EXPECT_FALSE(sameObject(child, probe));
    EXPECT_EQ(child->call("Join", {"child", 1}).toString(), "child|1");
    // Objects travel as arguments and come back as the same object.
    EXPECT_TRUE(sameObject(probe->call("Echo", {child}).toDispatch(), child));
    const Variant inArray = probe->call("Echo", {Variant::array({Variant(child), Variant(self)})});
    EXPECT_TRUE(sameObject(inArray.toVector()[0].toDispatch(), child));
    EXPECT_TRUE(sameObject(inArray.toVector()[1].toDispatch(), probe));
    EXPECT_TRUE(probe->call("Echo", {Variant::nothing()}).isNothing());
}
