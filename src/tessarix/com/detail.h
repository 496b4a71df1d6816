#pragma once
// Small text helpers of the automation layer's own files.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

namespace tessarix::com::detail {

inline char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lowerAscii);
    return out;
}

// Names compare as automation compares member names: without regard to letter case. Letters
// that are the same as they stand (nearly all of them) are not lowered first.
inline bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

// A text in quotes as the automation client prints it: single quotes (double quotes when it
// holds a single quote and no double quote), backslashes doubled, control characters escaped.
inline std::string quote(std::string_view text) {
    const bool useDouble = text.find('\'') != std::string_view::npos && text.find('"') == std::string_view::npos;
    const char q = useDouble ? '"' : '\'';
    std::string out(1, q);
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\' || c == q) {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20 || u == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    out += q;
    return out;
}

}  // namespace tessarix::com::detail
