#include "kestrova/filesystem/paths.h"

#include <QString>

#include <algorithm>
#include <array>
#include <vector>

namespace kestrova::filesystem::paths {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::string foldCase(const std::string& text) {
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        std::string out = text;
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    return QString::fromStdString(text).toCaseFolded().toStdString();
}

size_t lastSeparator(std::string_view path) { return path.find_last_of("\\/"); }

// Windows drops the dots and blanks that end the last level of a path ("R.fake." and
// "R.fake " open "R.fake"); "." and ".." keep their meaning.
void dropTrailingDotsAndBlanks(std::string& key, size_t keep) {
    const size_t separator = key.find_last_of('\\');
    const size_t levelStart = separator == std::string::npos ? 0 : separator + 1;
    const std::string_view level = std::string_view(key).substr(levelStart);
    if (level == "." || level == "..") return;
    size_t end = key.size();
    while (end > std::max(levelStart, keep) && (key[end - 1] == '.' || key[end - 1] == ' ')) --end;
    key.resize(end);
}

}  // namespace

std::string foldLevels(std::string_view path, char separator) {
    std::string prefix;
    size_t start = 0;
    if (path.size() > 1 && isSeparator(path[0]) && isSeparator(path[1])) {
        prefix = std::string(2, separator);
        start = 2;
    } else if (!path.empty() && isSeparator(path[0])) {
        prefix = std::string(1, separator);
        start = 1;
    }
    // The levels a ".." cannot climb above, as on Windows: the drive of C:\, the server and the
    // share of \\server\share; a path that starts with one separator has nothing above it.
    const bool driveRooted = prefix.empty() && path.size() >= 3 && path[1] == ':' && isSeparator(path[2]);
    const size_t rootLevels = driveRooted ? 1 : prefix.size() == 2 ? 2 : 0;
    const bool rooted = driveRooted || !prefix.empty();
    std::vector<std::string_view> levels;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !isSeparator(path[end])) ++end;
        const std::string_view level = path.substr(start, end - start);
        if (level == "..") {
            if (rooted && levels.size() <= rootLevels) {
                // ".." at the root stays at the root.
            } else if (!levels.empty() && levels.back() != "..") {
                levels.pop_back();
            } else {
                levels.push_back(level);
            }
        } else if (!level.empty() && level != ".") {
            levels.push_back(level);
        }
        start = end + 1;
    }
    std::string out = prefix;
    for (size_t i = 0; i < levels.size(); ++i) {
        if (i) out += separator;
        out += levels[i];
    }
    if (driveRooted && levels.size() == 1) out += separator;  // the drive's root keeps its separator
    return out;
}

std::string comparisonKey(std::string_view path) {
    // A leading "\\" (a network share) keeps its two separators; other runs fold to one.
    std::string out;
    out.reserve(path.size());
    size_t i = 0;
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        out = "\\\\";
        i = 2;
    }
    const size_t prefix = out.size();
    for (; i < path.size(); ++i) {
        if (!isSeparator(path[i])) {
            out += path[i];
        } else if (out.empty() || out.back() != '\\') {
            out += '\\';
        }
    }
    // Trailing separators go, except the one of a root ("\\", "C:\\").
    const bool driveRoot = out.size() == 3 && out[1] == ':';
    while (out.size() > std::max<size_t>(prefix, 1) && out.back() == '\\' && !driveRoot) out.pop_back();
    if (!out.empty() && out.back() != '\\') dropTrailingDotsAndBlanks(out, prefix);
    return foldCase(out);
}

bool samePath(std::string_view a, std::string_view b) { return comparisonKey(a) == comparisonKey(b); }

bool isInside(std::string_view path, std::string_view folder) {
    const std::string p = comparisonKey(path);
    std::string f = comparisonKey(folder);
    if (p == f) return true;
    if (f.empty()) return false;
    if (f.back() != '\\') f += '\\';
    return p.size() > f.size() && p.compare(0, f.size(), f) == 0;
}

std::string joinWindows(std::string_view a, std::string_view b) {
    if (a.empty()) return std::string(b);
    if (b.empty()) return std::string(a);
    std::string out(a);
    while (!b.empty() && isSeparator(b.front())) b.remove_prefix(1);
    if (!isSeparator(out.back())) out += '\\';
    out += b;
    return out;
}

std::string baseName(std::string_view path) {
    const size_t pos = lastSeparator(path);
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

std::string dirName(std::string_view path) {
    const size_t pos = lastSeparator(path);
    return pos == std::string_view::npos ? std::string() : std::string(path.substr(0, pos));
}

bool isPlainFileName(std::string_view name) {
    if (name.empty()) return false;
    // Windows would drop a trailing dot or blank, so the file written would bear another name;
    // a name made of dots only is a folder reference or nothing once they are dropped.
    if (name.back() == '.' || name.back() == ' ') return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) return false;
    }
    // Device names Windows keeps for itself, with or without an extension.
    std::string stem = foldCase(std::string(name.substr(0, name.find('.'))));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    static const std::array<std::string_view, 6> devices = {"con", "prn", "aux", "nul", "conin$", "conout$"};
    if (std::find(devices.begin(), devices.end(), stem) != devices.end()) return false;
    if (stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '1' &&
        stem[3] <= '9') {
        return false;
    }
    return true;
}

bool isReadOnly(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    const fs::file_status status = fs::status(path);
    if (!fs::exists(status)) {
        throw fs::filesystem_error("cannot read the permissions", path,
                                   std::make_error_code(std::errc::no_such_file_or_directory));
    }
    return isReadOnly(status);
}

bool isReadOnly(const std::filesystem::file_status& status) {
    return (status.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none;
}

void setWritable(const std::filesystem::path& path, bool writable) {
    namespace fs = std::filesystem;
    // std::filesystem maps the owner's write bit to the read-only attribute on Windows.
    const fs::perms mode = writable ? (fs::perms::owner_read | fs::perms::owner_write) : fs::perms::owner_read;
    fs::permissions(path, mode, fs::perm_options::replace);
}

}  // namespace kestrova::filesystem::paths
