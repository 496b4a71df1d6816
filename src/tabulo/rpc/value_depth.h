#pragma once
// How deeply an answer of the server, or a value made from one, may nest its lists and maps.
// Real answers nest a few levels; a hostile one nests thousands to exhaust the stack of every
// recursive reader after it. The answer decoders refuse deeper answers, and the readers of
// values (the view-expression evaluator among them) refuse deeper values, with a clear error.

namespace tabulo::rpc {

inline constexpr int kMaxValueDepth = 1000;

}  // namespace tabulo::rpc
