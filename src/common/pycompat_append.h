// json.dumps written into a text a writer is already gathering (a request around its
// arguments), and a size to make that text's buffer once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/pycompat.h"

namespace common::pycompat {

// The text jsonDumps gives, written at the end of `out`. On an error `out` holds a part of it.
void jsonDumpsAppend(std::string& out, const Value& value, const DumpsOptions& options = {});
// About the length of json.dumps(value) on one line, from the lengths of its texts and keys
// (numbers guessed, escapes not counted): to size a buffer once rather than let it grow.
std::size_t jsonDumpsSizeHint(const Value& value);
// Where the run of bytes from `from` that a JSON string holds as they are ends: printable ASCII
// other than the quote and the backslash (a Base64 file is megabytes of nothing else).
std::size_t jsonPlainRunEnd(std::string_view text, std::size_t from = 0);

}  // namespace common::pycompat
