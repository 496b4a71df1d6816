// Feeds arbitrary bytes to the reader of the CSRF token an ERP web page carries, as the login
// page's body. What it answers must be a token the page holds (words between two quotes, none
// of them a quote); on a page short enough for the standard library's recursive pattern
// search, it must be what the two patterns the token is defined by find.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>

#include "kestrova/web/page_token.h"

namespace {

[[noreturn]] void wrong(const char* what, const std::string& page) {
    std::fprintf(stderr, "%s on a page of %zu bytes\n", what, page.size());
    std::abort();
}

// The patterns' answer; only for short pages (the search recurses for each character).
std::optional<std::string> patternsToken(const std::string& page) {
    static const std::regex field(R"re(name=["']csrf_token["'][^>]*?value=["']([^"']+)["'])re");
    static const std::regex script(R"re(csrf_token\s*:\s*["']([^"']+)["'])re");
    std::smatch found;
    if (std::regex_search(page, found, field) || std::regex_search(page, found, script)) return found[1].str();
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string page(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> token = kestrova::web::pageToken(page);
    if (token) {
        if (token->empty() || token->find_first_of("\"'") != std::string::npos) wrong("a token that is not one", page);
        if (page.find(*token) == std::string::npos) wrong("a token the page does not hold", page);
    }
    if (size <= 1024 && patternsToken(page) != token) wrong("a token the patterns do not find", page);
    return 0;
}
