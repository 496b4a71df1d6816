/*
 * Writes code points as UTF-8 and finds where a text stops being well formed, with no state kept
 * between calls. The encoder does not check its input: a surrogate passed to it gives three bytes
 * that the checker refuses.
 */
#include "common/utf8.h"

namespace common {

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        // U+20AC gives E2 82 AC: the top four bits go in the lead, then six bits in each following
        // byte.
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

std::optional<std::size_t> firstNonUtf8(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = byte(i);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xbf;  // the range the second byte must fall in
        // C0 and C1 could only start overlong forms of ASCII, so they fall through to the refusal
        // below, as do stray continuation bytes and F5 and above.
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            if (lead == 0xe0) low = 0xa0;   // overlong below U+0800
            if (lead == 0xed) high = 0x9f;  // surrogates
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            if (lead == 0xf0) low = 0x90;   // overlong below U+10000
            if (lead == 0xf4) high = 0x8f;  // past U+10FFFF
        } else {
            return i;
        }
        for (std::size_t k = 1; k < length; ++k) {
            // A sequence cut off by the end of the text is reported at its lead byte: 61 E2 82
            // gives 1.
            if (i + k >= text.size()) return i;
            const unsigned char next = byte(i + k);
            if (k == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xbf)) return i;
        }
        i += length;
    }
    return std::nullopt;
}

}  // namespace common
