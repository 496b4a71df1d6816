/*
 * Reads CAD collections into vectors of objects, gathers the open and modified state of a list of
 * paths, and reduces file paths to comparison keys. pathKey holds the comparing rule: samePath
 * sets two keys side by side, and DescentPath keeps the keys of the files being walked. A walk
 * calls has() and then enter() for one path, and the key found by the first is handed to the
 * second through lastAsked_ and lastKey_.
 */
#include "tessarix/access.h"

#include <algorithm>
#include <filesystem>

#include "common/logging.h"
#include "kestrova/filesystem/paths.h"

namespace tessarix::access {

common::Value openStatesByPaths(const common::Value& paths, const std::function<CadObject(const std::string&)>& find,
                                const std::function<bool(const CadObject&)>& modified) {
    common::Value out = common::Value::object();
    for (const auto& p : paths) {
        const std::string path = p.is_string() ? p.get<std::string>() : p.dump();
        common::Value entry{{"open", false}, {"modified", false}};
        try {
            // open is set before modified is asked, so a document whose state cannot be read ends
            // as open and modified, while a failed look-up ends as not open but modified.
            if (const CadObject doc = find(path)) {
                entry["open"] = true;
                entry["modified"] = modified(doc);
            }
        } catch (const std::exception& e) {
            LK_WARNING("GetOpenStatesByPaths " + q(path) + ": " + errorText(e));
            entry["modified"] = true;
        }
        // The entry is stored under the path as the caller spelt it, not under its key, and a path
        // listed twice keeps the later answer.
        out[path] = entry;
    }
    return out;
}

std::vector<CadObject> items(const CadObject& collection) {
    std::vector<CadObject> out;
    if (!collection) return out;
    std::vector<Variant> all = tessarix::com::items(*collection);
    out.reserve(all.size());
    for (Variant& v : all) out.push_back(std::move(v).toDispatch());
    return out;
}

std::vector<CadObject> enumerate(const CadObject& collection) {
    std::vector<CadObject> out;
    if (!collection) return out;
    std::vector<Variant> all = tessarix::com::enumerate(*collection);
    out.reserve(all.size());
    for (Variant& v : all) out.push_back(std::move(v).toDispatch());
    return out;
}

std::string errorText(const std::exception& error) { return tessarix::errorRepr(error); }

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// An absolute path with no "." or ".." level and no leading pair of separators: resolving its
// steps would change nothing its comparison key keeps, so the key is taken from it as it is
// (the CAD's own full file names are all of this kind).
bool alreadyResolved(const std::string& path) {
    const bool windowsAbsolute = path.size() > 1 && path[1] == ':';
    if (!windowsAbsolute && (!isSeparator(path[0]) || (path.size() > 1 && isSeparator(path[1])))) return false;
    size_t levelStart = 0;
    // The loop runs one past the end so that the last level is checked too. In "C:/a/../b" the
    // level from 5 to 7 has length 2 and starts and ends with a dot, so the path is refused; a
    // name like ".a" passes.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !isSeparator(path[i])) continue;
        const size_t length = i - levelStart;
        if ((length == 1 || length == 2) && path[levelStart] == '.' && path[i - 1] == '.') return false;
        levelStart = i + 1;
    }
    return true;
}

}  // namespace

std::string pathKey(const std::string& path) {
    if (path.empty()) return {};
    if (alreadyResolved(path)) return kestrova::filesystem::paths::comparisonKey(path);
    std::string forward = path;
    std::replace(forward.begin(), forward.end(), '\\', '/');
    std::filesystem::path p(forward);
    const bool windowsAbsolute = forward.size() > 1 && forward[1] == ':';
    // Where the platform does not know drive letters, "C:/x" counts as relative, and without the
    // second test the current folder would be put before it.
    if (p.is_relative() && !windowsAbsolute) p = std::filesystem::current_path() / p;
    // The steps are resolved on the text alone, so the file need not exist and links are not
    // followed.
    return kestrova::filesystem::paths::comparisonKey(p.lexically_normal().generic_string());
}

bool samePath(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return a == b;
    return pathKey(a) == pathKey(b);
}

bool DescentPath::has(const std::string& path) const {
    // Nothing is remembered on an empty descent, so the enter() that follows works out its own
    // key.
    if (keys_.empty()) return false;
    lastAsked_ = path;
    lastKey_ = pathKey(path);
    return std::find(keys_.begin(), keys_.end(), lastKey_) != keys_.end();
}

std::string DescentPath::keyOf(const std::string& path) {
    if (!lastAsked_ || *lastAsked_ != path) return pathKey(path);
    // The question is forgotten because the key is moved out on the next line; a second use would
    // get an emptied text.
    lastAsked_.reset();
    return std::move(lastKey_);
}

bool fileExists(const std::string& path) {
    // With an error code, a path that cannot be examined gives false instead of an exception.
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace tessarix::access
