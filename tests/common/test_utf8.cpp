// The check of text files that must be UTF-8: where the first byte that breaks the encoding is.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/utf8.h"

namespace {

TEST(Utf8Check, FindsTheFirstByteThatIsNoPartOfAWellFormedSequence) {
    struct Case {
        const char* what;
        std::string text;
        std::optional<std::size_t> bad;
    };
    // The expected offset is that of the sequence's first byte, not of the byte where reading
    // stopped: "ok" plus two bytes of a three-byte form gives 2, and a wrong third byte still
    // gives 0.
    const Case cases[] = {
        {"empty", "", std::nullopt},
        {"plain ASCII", "MimeType=image/png;", std::nullopt},
        {"two, three and four byte forms", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", std::nullopt},
        {"highest code point", "\xf4\x8f\xbf\xbf", std::nullopt},
        {"Latin-1 byte", "caf\xe9!", 3},
        {"lone continuation byte", "ab\x80", 2},
        {"sequence cut at the end", "ok\xe2\x82", 2},
        {"overlong two-byte form", "\xc0\xaf", 0},
        {"overlong three-byte form", "x\xe0\x80\xaf", 1},
        {"surrogate", "\xed\xa0\x80", 0},
        {"past U+10FFFF", "\xf4\x90\x80\x80", 0},
        {"lead byte with no place in UTF-8", "\xff", 0},
        {"bad second continuation", "\xe2\x82z", 0},
    };
    // Comparing optionals also tells a fault at offset 0 from no fault.
    for (const Case& c : cases) EXPECT_EQ(common::firstNonUtf8(c.text), c.bad) << c.what;
}

}  // namespace
