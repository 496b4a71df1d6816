/*
 * Turns the JSON form of a document into a Document and back, and answers look-ups by name on its
 * contents. Reading goes through documentFromJson, which checks the shape of each part, makes
 * paths full with fullPath and throws std::invalid_argument at the first part that does not fit.
 * Names and paths are compared through sameName, so the look-ups, the list of dependencies and
 * samePath agree on what counts as equal. The look-ups return pointers or references into the
 * document's own vectors, which hold only until that vector grows or shrinks.
 */
#include "sim/cad/document.h"

#include <algorithm>
#include <filesystem>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

namespace sim::cad {

namespace {

// Only A to Z are folded, whatever the locale; bytes of accented letters in UTF-8 pass unchanged,
// so names that differ in the case of such a letter stay different.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Letters that are the same as they stand (nearly all of them: paths and names are mostly
// compared with themselves as written) are not lowered first.
bool sameName(std::string_view a, std::string_view b) {
    // Folding never changes the length, so unequal lengths settle it, and the loop can index both
    // texts by the same position.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

std::vector<PropertySet> setsFromJson(const Value& json, const std::string& where) {
    std::vector<PropertySet> sets;
    // Null stands for an absent key, as member returns it, and gives no sets; any other value that
    // is not an object is an error.
    if (json.is_null()) return sets;
    if (!json.is_object()) throw std::invalid_argument(where + ": \"propertySets\" must be an object");
    for (const auto& [setName, props] : json.items()) {
        if (!props.is_object()) throw std::invalid_argument(where + ": property set \"" + setName + "\" must be an object");
        PropertySet set{setName, {}};
        // Appended without a look-up: names that differ only in letter case are both kept, and
        // find then returns the first.
        for (const auto& [name, value] : props.items()) set.properties.push_back({name, value});
        sets.push_back(std::move(set));
    }
    return sets;
}

Value setsToJson(const std::vector<PropertySet>& sets) {
    Value json = Value::object();
    for (const auto& set : sets) {
        Value props = Value::object();
        for (const auto& p : set.properties) props[p.name] = p.value;
        json[set.name] = std::move(props);
    }
    return json;
}

// The member `key` of an object where it stands, null when it has none: not copied.
const Value& member(const Value& json, const char* key) {
    // Static because a reference to it is returned and must outlive the call. A member that is
    // found lives in `json`, so the result must not be kept longer than that.
    static const Value none;
    const auto found = json.find(key);
    return found == json.end() ? none : *found;
}

std::string text(const Value& json, const char* key, const std::string& where) {
    // An absent key and a null both read as an empty text, so callers that require a value test
    // for empty.
    if (!json.contains(key) || json[key].is_null()) return {};
    if (!json[key].is_string()) throw std::invalid_argument(where + ": \"" + key + "\" must be a text");
    return json[key].get<std::string>();
}

}  // namespace

Property* PropertySet::find(std::string_view propertyName) {
    for (auto& p : properties) {
        if (sameName(p.name, propertyName)) return &p;
    }
    return nullptr;
}

const Property* PropertySet::find(std::string_view propertyName) const {
    // The cast is sound because the other overload only reads; the result is const again on
    // return.
    return const_cast<PropertySet*>(this)->find(propertyName);
}

void PropertySet::set(std::string_view propertyName, Value value) {
    if (auto* p = find(propertyName)) {
        // Only the value changes: setting "title" where "Title" stands keeps the spelling "Title"
        // and its place in the order.
        p->value = std::move(value);
    } else {
        properties.push_back({std::string(propertyName), std::move(value)});
    }
}

bool PropertySet::remove(std::string_view propertyName) {
    const auto before = properties.size();
    // Removes all the matches, not just the first, since a second one differing in case would
    // otherwise be found next.
    std::erase_if(properties, [&](const Property& p) { return sameName(p.name, propertyName); });
    return properties.size() != before;
}

bool Occurrence::flag(std::string_view key) const {
    const auto it = attributes.find(std::string(key));
    // An attribute that is not a JSON boolean, such as 1 or "true", counts as false.
    return it != attributes.end() && it->is_boolean() && it->get<bool>();
}

PropertySet* Document::propertySet(std::string_view name) {
    for (auto& s : propertySets) {
        if (sameName(s.name, name)) return &s;
    }
    return nullptr;
}

PropertySet& Document::addPropertySet(std::string name) {
    // An existing set is returned with its properties and its own spelling, so adding twice does
    // no harm.
    if (auto* existing = propertySet(name)) return *existing;
    propertySets.push_back(PropertySet{std::move(name), {}});
    return propertySets.back();
}

Configuration* Document::configuration(std::string_view name) {
    for (auto& c : configurations) {
        if (sameName(c.name, name)) return &c;
    }
    return nullptr;
}

std::vector<std::string> Document::dependencies() const {
    // Paths already listed are looked up by a hash of their lowered letters (as samePath compares
    // them), so that an assembly of thousands of occurrences is not compared pair by pair.
    struct LoweredHash {
        std::size_t operator()(std::string_view text) const {
            std::uint64_t h = 14695981039346656037ull;
            // Letters are lowered here exactly as SameName does, because keys that compare equal
            // must hash equal; otherwise the set would let repeats through.
            for (char c : text) h = (h ^ static_cast<unsigned char>(lowerAscii(c))) * 1099511628211ull;
            return static_cast<std::size_t>(h);
        }
    };
    struct SameName {
        bool operator()(std::string_view a, std::string_view b) const { return sameName(a, b); }
    };
    std::vector<std::string> out;
    // Views of this document's own paths, which outlive the look-up.
    std::unordered_set<std::string_view, LoweredHash, SameName> seen;
    const auto add = [&](const std::string& p) {
        if (p.empty()) return;
        // The first spelling met is the one listed: "/p/Bolt.fprt" followed by "/p/bolt.fprt"
        // gives only the former.
        if (seen.insert(p).second) out.push_back(p);
    };
    for (const auto& o : occurrences) add(o.document);
    for (const auto& r : references) add(r);
    return out;
}

std::string Document::fileName() const {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// Whether an absolute path is already in its normal form: no empty, "." or ".." component and
// no trailing separator. The paths of open documents are, and they are resolved on every call.
bool alreadyNormal(std::string_view path) {
    // The length test comes first, so that front and back are never asked of an empty text.
    if (path.size() < 2 || path.front() != '/' || path.back() == '/') return false;
    std::size_t start = 1;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        // Steps past the separator. For "/p/a" the parts are "p" (1 to 2) and "a" (3 to 4); start
        // then becomes 5, beyond the length of 4, and the loop ends.
        start = end + 1;
    }
    return true;
}

}  // namespace

std::string fullPath(std::string_view path, const std::string& base) {
    if (alreadyNormal(path)) return std::string(path);
    std::filesystem::path p{std::string(path)};
    if (p.is_relative()) p = std::filesystem::path(base) / p;
    // Works on the text alone: the file need not exist and links are not followed. With base
    // "/p/asm", "../parts/bolt.fprt" becomes "/p/parts/bolt.fprt".
    return p.lexically_normal().generic_string();
}

// Only letter case is ignored; "." and ".." are not resolved, so both paths should have come
// through fullPath.
bool samePath(std::string_view a, std::string_view b) { return sameName(a, b); }

const Occurrence* Document::occurrence(std::string_view name) {
    auto lowered = [](std::string_view text) {
        std::string out(text);
        std::transform(out.begin(), out.end(), out.begin(), lowerAscii);
        return out;
    };
    // The list only grows when a document is read; rebuild when its length has changed.
    if (indexedCount_ != occurrences.size() || occurrenceIndex_.size() > occurrences.size()) {
        occurrenceIndex_.clear();
        // A later occurrence overwrites an earlier one of the same name, which makes the last one
        // win. The index may then be smaller than the list, hence the separate count kept below.
        for (std::size_t i = 0; i < occurrences.size(); ++i) occurrenceIndex_[lowered(occurrences[i].name)] = i;
        indexedCount_ = occurrences.size();
    }
    const auto it = occurrenceIndex_.find(lowered(name));
    // A renamed occurrence leaves a stale entry: confirm the name, else look through the list.
    if (it != occurrenceIndex_.end() && it->second < occurrences.size() &&
        sameName(occurrences[it->second].name, name))
        return &occurrences[it->second];
    // Searched from the back so that the last of repeated names wins here too. A name that is
    // absent costs a pass over the whole list.
    for (auto o = occurrences.rbegin(); o != occurrences.rend(); ++o) {
        if (sameName(o->name, name)) return &*o;
    }
    return nullptr;
}

Document documentFromJson(const Value& json, const std::string& path, const std::string& base) {
    if (!json.is_object()) throw std::invalid_argument(path + ": a document must be a JSON object");
    Document doc;
    doc.path = path;
    doc.kind = text(json, "kind", path);
    doc.propertySets = setsFromJson(member(json, "propertySets"), path);
    if (json.contains("configurations")) {
        if (!json["configurations"].is_array())
            throw std::invalid_argument(path + ": \"configurations\" must be a list");
        for (const auto& c : json["configurations"]) {
            if (!c.is_object()) throw std::invalid_argument(path + ": a configuration must be an object");
            Configuration conf{text(c, "name", path), setsFromJson(member(c, "propertySets"), path)};
            if (conf.name.empty()) throw std::invalid_argument(path + ": a configuration needs a \"name\"");
            doc.configurations.push_back(std::move(conf));
        }
    }
    doc.activeConfiguration = text(json, "activeConfiguration", path);
    // Without a named active configuration the first in the list is taken; a document with no
    // configurations keeps an empty name.
    if (doc.activeConfiguration.empty() && !doc.configurations.empty()) {
        doc.activeConfiguration = doc.configurations.front().name;
    }
    if (json.contains("occurrences")) {
        if (!json["occurrences"].is_array()) throw std::invalid_argument(path + ": \"occurrences\" must be a list");
        for (const auto& o : json["occurrences"]) {
            if (!o.is_object()) throw std::invalid_argument(path + ": an occurrence must be an object");
            Occurrence occ;
            occ.name = text(o, "name", path);
            const std::string target = text(o, "document", path);
            // Tested before fullPath, which would turn an empty target into the base folder
            // itself.
            if (occ.name.empty() || target.empty())
                throw std::invalid_argument(path + ": an occurrence needs a \"name\" and a \"document\"");
            occ.document = fullPath(target, base);
            occ.configuration = text(o, "configuration", path);
            for (const auto& [key, value] : o.items()) {
                // Whatever is not one of the three known keys is kept with its type, so flag can
                // read it and documentToJson writes it back.
                if (key != "name" && key != "document" && key != "configuration") occ.attributes[key] = value;
            }
            doc.occurrences.push_back(std::move(occ));
        }
    }
    if (json.contains("references")) {
        if (!json["references"].is_array()) throw std::invalid_argument(path + ": \"references\" must be a list");
        for (const auto& r : json["references"]) {
            if (!r.is_string()) throw std::invalid_argument(path + ": a reference must be a path");
            doc.references.push_back(fullPath(r.get<std::string>(), base));
        }
    }
    if (json.contains("data")) doc.data = json["data"];
    return doc;
}

// The path and the open state (dirty, visible) are not written; the reader is given the path as an
// argument.
Value documentToJson(const Document& doc) {
    Value json = Value::object();
    json["kind"] = doc.kind;
    json["propertySets"] = setsToJson(doc.propertySets);
    Value confs = Value::array();
    for (const auto& c : doc.configurations) {
        confs.push_back(Value{{"name", c.name}, {"propertySets", setsToJson(c.propertySets)}});
    }
    json["configurations"] = std::move(confs);
    json["activeConfiguration"] = doc.activeConfiguration;
    Value occs = Value::array();
    for (const auto& o : doc.occurrences) {
        Value item{{"name", o.name}, {"document", o.document}, {"configuration", o.configuration}};
        // Attributes are written last and beside the known keys, so one named "name", "document"
        // or "configuration" would replace the occurrence's own; documentFromJson never stores
        // such a key.
        for (const auto& [key, value] : o.attributes.items()) item[key] = value;
        occs.push_back(std::move(item));
    }
    json["occurrences"] = std::move(occs);
    json["references"] = doc.references;
    json["data"] = doc.data;
    return json;
}

}  // namespace sim::cad
