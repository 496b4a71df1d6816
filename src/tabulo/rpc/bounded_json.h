#pragma once
// JSON text that came from the server inside a value or an arch attribute (a view's modifiers,
// a structure answered as text): the connection's depth limit never looked inside it, so it is
// read here under the same limit.
#include <string>
#include <string_view>

#include "common/value.h"

namespace tabulo::rpc {

// The value of `text`. Throws std::invalid_argument ("<what>: lists and maps nested deeper
// than 1000 levels") for deeper text, nlohmann::json::exception for text that is not JSON.
common::Value parseBoundedJson(std::string_view text, const std::string& what);

// Whether `value` nests lists and maps deeper than `limit` levels; counted without recursion.
bool nestsDeeperThan(const common::Value& value, int limit);

}  // namespace tabulo::rpc
