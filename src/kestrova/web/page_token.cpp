#include "kestrova/web/page_token.h"

namespace kestrova::web {

namespace {

bool isQuote(char c) { return c == '"' || c == '\''; }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// At `at`: a quote, at least one character that is not a quote, and a quote. The characters
// between the two quotes, or none.
std::optional<std::string_view> quotedAt(std::string_view page, size_t at) {
    if (at >= page.size() || !isQuote(page[at])) return std::nullopt;
    size_t end = at + 1;
    while (end < page.size() && !isQuote(page[end])) ++end;
    if (end == at + 1 || end == page.size()) return std::nullopt;
    return page.substr(at + 1, end - at - 1);
}

// The field: name=<q>csrf_token<q>, then within the same tag (no ">" before it) the first
// value=<q>token<q>.
std::optional<std::string_view> fieldToken(std::string_view page) {
    constexpr std::string_view name = "name=", field = "csrf_token", value = "value=";
    constexpr size_t head = name.size() + 1 + field.size() + 1;
    // A search for the value that failed tried every place up to the ">" that ended it (or the
    // page's end): a later field whose search starts before that place would try the same ones.
    size_t triedThrough = 0;
    bool tried = false;
    for (size_t at = page.find(name); at != std::string_view::npos; at = page.find(name, at + 1)) {
        if (at + head > page.size() || !isQuote(page[at + name.size()]) ||
            page.substr(at + name.size() + 1, field.size()) != field || !isQuote(page[at + head - 1]))
            continue;
        size_t from = at + head;
        if (tried && from <= triedThrough) continue;
        for (;; ++from) {
            if (page.substr(from, value.size()) == value)
                if (const auto token = quotedAt(page, from + value.size())) return token;
            if (from >= page.size() || page[from] == '>') break;
        }
        triedThrough = from;
        tried = true;
    }
    return std::nullopt;
}

// The script's setting: csrf_token, blanks, ":", blanks, <q>token<q>.
std::optional<std::string_view> scriptToken(std::string_view page) {
    constexpr std::string_view field = "csrf_token";
    for (size_t at = page.find(field); at != std::string_view::npos; at = page.find(field, at + field.size())) {
        size_t i = at + field.size();
        while (i < page.size() && isSpace(page[i])) ++i;
        if (i >= page.size() || page[i] != ':') continue;
        ++i;
        while (i < page.size() && isSpace(page[i])) ++i;
        if (const auto token = quotedAt(page, i)) return token;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> pageToken(std::string_view page) {
    auto token = fieldToken(page);
    if (!token) token = scriptToken(page);
    if (!token) return std::nullopt;
    return std::string(*token);
}

}  // namespace kestrova::web
