#pragma once
// The library's palette: fifteen named colours from which every window takes its colours, and
// the filling of stylesheet templates whose `$name` placeholders name palette entries. A
// template is filled from the palette in force at the moment it is read, so a palette loaded
// later reaches every sheet read after it. No Qt here.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/value.h"

namespace tabulo::theme {

// The fifteen names with their default colours, in order. Never changes.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 15> DEFAULT = {{
    {"primary", "#ff0505"},    {"primary_dark", "#7f1718"}, {"on_primary", "#ffffff"},
    {"background", "#f4f4f5"}, {"surface", "#ffffff"},      {"text", "#111827"},
    {"muted", "#6b7280"},      {"disabled", "#9ca3af"},     {"border", "#d1d5db"},
    {"field_border", "#cfcfcf"}, {"required", "#d2d2ff"},   {"danger", "#94313d"},
    {"ok", "#2e7d32"},         {"accent", "#00a09d"},       {"selection", "#ddedf0"},
}};
// DEFAULT as texts, in the same order.
const std::vector<std::pair<std::string, std::string>>& defaultPalette();

// A copy of the palette in force (an object of name to colour, in order).
common::Value palette();
// The colour of `name` in force; `fallback` when the palette lacks it or holds it empty.
std::string colour(std::string_view name, std::string_view fallback = {});
// The same as colour, under its other spelling.
inline std::string color(std::string_view name, std::string_view fallback = {}) { return colour(name, fallback); }
// Lays colours over the palette in force and answers the palette now in force. `source` is a
// mapping of names to colours (its non-empty entries are laid over; a value that is not text is
// kept in its JSON form), the path of a palette file (loadFile), or none: the palette file the
// environment variable TABULO_THEME names (loadFromEnvironment). An empty mapping or path reads
// nothing; a source of any other kind is logged at WARNING and changes nothing.
common::Value load(const common::Value& source = nullptr);
// Lays a palette file (a JSON object of names to colours) over the palette in force. A file
// that cannot be read, or that holds no object, is logged at WARNING and changes nothing.
common::Value loadFile(const std::string& path);
// The palette file named by the environment variable TABULO_THEME; nothing when it is unset
// or empty.
common::Value loadFromEnvironment();
// The environment variable that names a palette file.
inline constexpr const char* ENVIRONMENT = "TABULO_THEME";
// Restores the default palette and clears the applied flag.
void reset();
// The template with every `$name` or `${name}` that names a palette colour (case counts)
// replaced by it, "$$" as one "$", everything else unchanged. Never fails.
std::string style(std::string_view tmpl);

// The application-wide stylesheet template and its filling with the colours in force.
extern const char* const STYLESHEET;
std::string stylesheet();

// Whether apply() has styled something since the start or the last reset().
bool applied();
void setApplied(bool value);

}  // namespace tabulo::theme
