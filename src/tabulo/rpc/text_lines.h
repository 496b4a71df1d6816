#pragma once
// Line and blank handling of UTF-8 texts as the server's fault texts need it: every Unicode
// line boundary and every Unicode blank counts.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tabulo::rpc::text_lines {

// The text split at LF, CR, CR LF, VT, FF, U+001C..U+001E, U+0085, U+2028 and U+2029; a
// boundary at the very end makes no further line.
std::vector<std::string> splitLines(std::string_view text);
// The text without Unicode white space at either end.
std::string strip(std::string_view text);
// The last line that holds something besides blanks, stripped; none when there is none.
std::optional<std::string> lastMeaningfulLine(std::string_view text);

}  // namespace tabulo::rpc::text_lines
