/*
 * Splits and trims UTF-8 texts by decoded code points rather than bytes. splitLines cuts a text at
 * its line boundaries, strip trims one piece, and lastMeaningfulLine combines them to find the
 * last line with content. Decoding matters because a byte such as 0x85 is a line boundary as a
 * code point but also occurs inside other characters, as in "Å" (C3 85).
 */
#include "tabulo/rpc/text_lines.h"

#include <cstdint>

namespace tabulo::rpc::text_lines {
namespace {

// Decodes the code point at `pos`; `len` gets its length in bytes. Broken sequences count as
// one byte standing for itself.
char32_t decodeAt(std::string_view s, size_t pos, size_t& len) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    // Gives the six payload bits of a continuation byte, or -1 past the end or for any other byte,
    // so a sequence cut off at the end of the text is never read beyond it.
    auto cont = [&](size_t i) -> int {
        if (pos + i >= s.size()) return -1;
        const auto b = static_cast<unsigned char>(s[pos + i]);
        return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
    };
    if (b0 < 0x80) {
        len = 1;
        return b0;
    }
    if ((b0 & 0xE0) == 0xC0) {
        const int c1 = cont(1);
        if (c1 >= 0) {
            len = 2;
            return (char32_t(b0 & 0x1F) << 6) | char32_t(c1);
        }
    } else if ((b0 & 0xF0) == 0xE0) {
        const int c1 = cont(1), c2 = c1 >= 0 ? cont(2) : -1;
        // The bytes E2 80 A8 give 0x2000, 0 and 0x28, together U+2028, a line separator.
        if (c2 >= 0) {
            len = 3;
            return (char32_t(b0 & 0x0F) << 12) | (char32_t(c1) << 6) | char32_t(c2);
        }
    } else if ((b0 & 0xF8) == 0xF0) {
        const int c1 = cont(1), c2 = c1 >= 0 ? cont(2) : -1, c3 = c2 >= 0 ? cont(3) : -1;
        if (c3 >= 0) {
            len = 4;
            return (char32_t(b0 & 0x07) << 18) | (char32_t(c1) << 12) | (char32_t(c2) << 6) |
                   char32_t(c3);
        }
    }
    // A length of 1 keeps the callers' loops moving. U+FFFD is neither a boundary nor a blank, so
    // the broken byte stays in the text.
    len = 1;
    return 0xFFFD;
}

bool isLineBoundary(char32_t c) {
    return c == U'\n' || c == U'\r' || c == 0x0B || c == 0x0C || c == 0x1C || c == 0x1D ||
           c == 0x1E || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isBlank(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0, pos = 0;
    while (pos < text.size()) {
        size_t len = 0;
        const char32_t c = decodeAt(text, pos, len);
        if (isLineBoundary(c)) {
            lines.emplace_back(text.substr(start, pos - start));
            pos += len;
            // CR LF is one boundary; without this step the LF would add an empty line.
            if (c == U'\r' && pos < text.size() && text[pos] == '\n') ++pos;
            start = pos;
        } else {
            pos += len;
        }
    }
    // "a\n\nb" gives "a", "" and "b", while "a\n" gives only "a".
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::string strip(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        size_t len = 0;
        if (!isBlank(decodeAt(text, begin, len))) break;
        begin += len;
    }
    // The end is found by reading forward, as decodeAt cannot read backwards. Inner blanks are
    // kept because a later non-blank moves `end` past them: " a b " gives begin 1, end 4 and "a
    // b". A text of blanks alone leaves both at its end and gives an empty text.
    size_t end = begin;  // end of the last non-blank code point seen
    size_t pos = begin;
    while (pos < text.size()) {
        size_t len = 0;
        const bool blank = isBlank(decodeAt(text, pos, len));
        pos += len;
        if (!blank) end = pos;
    }
    return std::string(text.substr(begin, end - begin));
}

std::optional<std::string> lastMeaningfulLine(std::string_view text) {
    const auto lines = splitLines(text);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        std::string s = strip(*it);
        if (!s.empty()) return s;
    }
    return std::nullopt;
}

}  // namespace tabulo::rpc::text_lines
