#include "tessarix/access.h"

#include <algorithm>
#include <filesystem>

#include "kestrova/filesystem/paths.h"

namespace tessarix::access {

std::vector<CadObject> items(const CadObject& collection) {
    std::vector<CadObject> out;
    if (!collection) return out;
    const std::vector<Variant> all = tessarix::com::items(*collection);
    out.reserve(all.size());
    for (const Variant& v : all) out.push_back(v.toDispatch());
    return out;
}

std::vector<CadObject> enumerate(const CadObject& collection) {
    std::vector<CadObject> out;
    if (!collection) return out;
    const std::vector<Variant> all = tessarix::com::enumerate(*collection);
    out.reserve(all.size());
    for (const Variant& v : all) out.push_back(v.toDispatch());
    return out;
}

std::string errorText(const std::exception& error) { return tessarix::errorRepr(error); }

std::string pathKey(const std::string& path) {
    if (path.empty()) return {};
    std::string forward = path;
    std::replace(forward.begin(), forward.end(), '\\', '/');
    std::filesystem::path p(forward);
    const bool windowsAbsolute = forward.size() > 1 && forward[1] == ':';
    if (p.is_relative() && !windowsAbsolute) p = std::filesystem::current_path() / p;
    return kestrova::filesystem::paths::comparisonKey(p.lexically_normal().generic_string());
}

bool samePath(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return a == b;
    return pathKey(a) == pathKey(b);
}

bool DescentPath::has(const std::string& path) const {
    if (keys_.empty()) return false;
    return std::find(keys_.begin(), keys_.end(), pathKey(path)) != keys_.end();
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace tessarix::access
