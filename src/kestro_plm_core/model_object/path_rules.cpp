/*
 * Works on file paths and names as text, without asking whether a file exists. Both separators are
 * recognized by the code here on each platform, because std::filesystem alone takes a backslash
 * for an ordinary character outside Windows.
 */
#include "kestro_plm_core/model_object/path_rules.h"

#include <filesystem>

#include "common/pycompat.h"
#include "kestrova/filesystem/paths.h"

namespace kestro_plm_core::model_object::path_rules {

// "a.tar.gz" gives ("a.tar", ".gz"), ".prt" gives (".prt", "") and "part." gives ("part", ".").
std::pair<std::string, std::string> splitExtension(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/");
    const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    std::size_t firstNonDot = nameStart;
    while (firstNonDot < path.size() && path[firstNonDot] == '.') ++firstNonDot;
    // Searched in the whole path, so the dot may belong to a folder: in "a.b/part" it is at 1,
    // before the name's start at 4, and the test below rejects it.
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < firstNonDot) return {path, ""};
    return {path.substr(0, dot), path.substr(dot)};
}

std::string stem(const std::string& path) {
    return splitExtension(kestrova::filesystem::paths::baseName(path)).first;
}

// A relative path is taken from the process's current directory; links are not followed.
std::string absolutePath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
    return ec ? path : absolute.lexically_normal().string();
}

namespace {

// The path with its "." and ".." segments resolved as Windows resolves them, by the text
// alone: both separators split it, whatever the platform.
std::string resolvedSegments(std::string path) {
    // Must come before the normalization, which would otherwise miss ".." between backslashes:
    // "C:\a\..\b" becomes "C:/b".
    for (char& c : path)
        if (c == '\\') c = '/';
    return std::filesystem::path(path).lexically_normal().generic_string();
}

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
    return kestrova::filesystem::paths::samePath(resolvedSegments(a), resolvedSegments(b));
}

std::string strip(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    // For " a b " first is 1 and last is 3, which keeps three characters, the inner blank
    // included.
    return text.substr(first, last - first + 1);
}

std::string textOf(const common::Value& value) {
    // Tested first, since str() would turn null into "None".
    if (value.is_null()) return "";
    return value.is_string() ? value.get<std::string>() : common::pycompat::str(value);
}

// Different names can end up equal: "a/b" and "a:b" both give "a_b".
std::string safeFileName(const std::string& name) {
    std::string out = name;
    for (char& c : out) {
        switch (c) {
            case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
                c = '_';
                break;
            default:
                break;
        }
    }
    // Holds for an empty name too, and keeps "." and ".." from being used as file names.
    if (out.find_first_not_of('.') == std::string::npos) return "";
    return out;
}

}  // namespace kestro_plm_core::model_object::path_rules
