#pragma once
// UTF-8 text written a code point at a time.
#include <string>

namespace common {

// Appends the UTF-8 bytes of the code point `c` (up to U+10FFFF).
void appendUtf8(std::string& out, char32_t c);

}  // namespace common
