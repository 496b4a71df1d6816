#pragma once
// UTF-8 text written a code point at a time, and checked.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// Appends the UTF-8 bytes of the code point `c` (up to U+10FFFF).
void appendUtf8(std::string& out, char32_t c);

// The offset of the first byte that does not start or continue a well-formed UTF-8 sequence
// (overlong forms, surrogates and code points past U+10FFFF included), or nothing for valid text.
std::optional<std::size_t> firstNonUtf8(std::string_view text);

}  // namespace common
