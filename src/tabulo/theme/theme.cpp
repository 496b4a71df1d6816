#include "tabulo/theme/theme.h"

#include <algorithm>
#include <mutex>

#include "common/logging.h"
#include "common/pycompat.h"

namespace tabulo::theme {

namespace {

std::mutex& paletteMutex() {
    static std::mutex m;
    return m;
}

// The palette in force: the default at start; load lays values over it, reset puts it back.
std::vector<std::pair<std::string, std::string>>& _palette() {
    static std::vector<std::pair<std::string, std::string>> p = defaultPalette();
    return p;
}

bool isNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

const std::string* lookup(const std::vector<std::pair<std::string, std::string>>& p,
                          std::string_view name) {
    for (const auto& [k, v] : p)
        if (k == name) return &v;
    return nullptr;
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& defaultPalette() {
    static const std::vector<std::pair<std::string, std::string>> d = [] {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& [name, value] : DEFAULT) out.emplace_back(name, value);
        return out;
    }();
    return d;
}

common::Value palette() {
    std::lock_guard lock(paletteMutex());
    common::Value out = common::Value::object();
    for (const auto& [k, v] : _palette()) out[k] = v;
    return out;
}

std::string colour(std::string_view name, std::string_view fallback) {
    std::lock_guard lock(paletteMutex());
    const std::string* v = lookup(_palette(), name);
    if (!v || v->empty()) return std::string(fallback);
    return *v;
}

common::Value load(const common::Value& source) {
    if (source.is_null()) return loadFromEnvironment();
    if (source.is_string()) return loadFile(source.get<std::string>());
    if (!source.is_object()) {
        LK_LOG_TO(common::logging::getLogger("tabulo.theme"), common::logging::WARNING,
                  "the theme " + common::pycompat::repr(source) + " is not a set of names and colours");
        return palette();
    }
    const common::Value& colours = source;
    {
        std::vector<std::string> unknown;
        for (const auto& [name, value] : colours.items()) {
            bool known = false;
            for (const auto& [k, v] : defaultPalette()) known = known || k == name;
            if (!known) unknown.push_back(name);
        }
        if (!unknown.empty()) {
            std::sort(unknown.begin(), unknown.end());
            std::string joined;
            for (const auto& name : unknown) joined += (joined.empty() ? "" : ", ") + name;
            LK_LOG_TO(common::logging::getLogger("tabulo.theme"), common::logging::INFO,
                      "the theme names colours this library does not use: " + joined);
        }
        std::lock_guard lock(paletteMutex());
        auto& p = _palette();
        for (const auto& [name, value] : colours.items()) {
            const bool empty = value.is_null() || (value.is_boolean() && !value.get<bool>()) ||
                               (value.is_number() && value.get<double>() == 0.0) ||
                               (value.is_string() && value.get_ref<const std::string&>().empty()) ||
                               ((value.is_array() || value.is_object()) && value.empty());
            if (empty) continue;
            std::string text = value.is_string() ? value.get<std::string>() : value.dump();
            bool found = false;
            for (auto& [k, v] : p)
                if (k == name) {
                    v = text;
                    found = true;
                }
            if (!found) p.emplace_back(name, text);
        }
    }
    return palette();
}

void reset() {
    {
        std::lock_guard lock(paletteMutex());
        _palette() = defaultPalette();
    }
    setApplied(false);
}

std::string style(std::string_view tmpl) {
    std::lock_guard lock(paletteMutex());
    const auto& p = _palette();
    std::string out;
    out.reserve(tmpl.size());
    size_t i = 0;
    while (i < tmpl.size()) {
        const char c = tmpl[i];
        if (c != '$' || i + 1 >= tmpl.size()) {
            out += c;
            ++i;
            continue;
        }
        const char n = tmpl[i + 1];
        if (n == '$') {
            out += '$';
            i += 2;
            continue;
        }
        size_t start = i + 1;
        bool braced = false;
        if (n == '{') {
            braced = true;
            ++start;
        }
        size_t end = start;
        if (end < tmpl.size() && isNameStart(tmpl[end])) {
            while (end < tmpl.size() && isNameChar(tmpl[end])) ++end;
        }
        const bool wellFormed = end > start && (!braced || (end < tmpl.size() && tmpl[end] == '}'));
        if (wellFormed) {
            if (const std::string* v = lookup(p, tmpl.substr(start, end - start))) {
                out += *v;
                i = braced ? end + 1 : end;
                continue;
            }
        }
        out += '$';
        ++i;
    }
    return out;
}

}  // namespace tabulo::theme
