#pragma once
// The CSRF token an ERP web page carries: the value of the form field named "csrf_token"
// (name="csrf_token" ... value="...", within one tag) or, failing that, the one its script sets
// (csrf_token: "..."). Quotes may be single or double. Read in one pass over the page, with no
// recursion and no work beyond a constant per character, whatever the page holds.
#include <optional>
#include <string>
#include <string_view>

namespace kestrova::web {

std::optional<std::string> pageToken(std::string_view page);

}  // namespace kestrova::web
