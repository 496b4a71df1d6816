/*
 * Translates field names through three tables built once and held behind a shared pointer to
 * const: the ordered declarations and a hash index for each direction. Input comes as typed pairs
 * or as JSON, which is checked and turned into pairs first; both then pass through build, which
 * collapses duplicates before indexing. Single look-ups and whole-object translation read the
 * indexes, while printing, export and merging walk the ordered list. Tables are not changed once a
 * map holds them, so a merge edits a copy of the list and builds a new map.
 */
#include "vuvidevur/core/fields.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <unordered_map>

#include "vuvidevur/core/errors.h"
#include "vuvidevur/core/ordered_map.h"
#include "vuvidevur/core/repr.h"

namespace vuvidevur::core {

namespace Field {
bool is_logical(std::string_view name) { return std::find(ALL.begin(), ALL.end(), name) != ALL.end(); }
}  // namespace Field

struct FieldMap::Tables {
    FieldsByKind forward;
    // kind -> logical -> native, and kind -> native -> first logical
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> to_native;
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> to_logical;
};

namespace {

// Copies the declarations, a kind or logical name given twice keeping its first place and its
// last native name, as a dictionary literal would.
FieldsByKind normalised(const FieldsByKind& by_kind) {
    OrderedMap<OrderedMap<std::string>> kinds;
    for (const auto& [kind, names] : by_kind) {
        OrderedMap<std::string>* inner = kinds.find(kind);
        // The pointer leads into the storage of kinds and holds only until another kind is added,
        // so it is fetched anew for each entry. A kind seen again adds to its earlier names: "bom"
        // with a, then "bom" with b, ends as one "bom" holding both.
        if (!inner) inner = &kinds.insert_or_assign(kind, {});
        for (const auto& [logical, native] : names) inner->insert_or_assign(logical, native);
    }
    FieldsByKind out;
    for (const auto& [kind, names] : kinds) {
        FieldNames inner(names.begin(), names.end());
        out.emplace_back(kind, std::move(inner));
    }
    return out;
}

std::shared_ptr<const FieldMap::Tables> build(const FieldsByKind& by_kind) {
    auto tables = std::make_shared<FieldMap::Tables>();
    tables->forward = normalised(by_kind);
    for (const auto& [kind, names] : tables->forward) {
        // Indexing creates the inner table even for a kind declared without names; operator==
        // relies on this, as it looks up every kind in to_native.
        auto& forward = tables->to_native[kind];
        auto& reverse = tables->to_logical[kind];
        for (const auto& [logical, native] : names) {
            forward[logical] = native;
            // With a -> n and b -> n declared in that order, both names translate to n, but n
            // translates back to a. Assignment here instead of emplace would answer b.
            reverse.emplace(native, logical);  // the first declared logical name wins
        }
    }
    return tables;
}

// Serves both directions. An unknown kind and an unknown name within a known kind end alike, with
// the name handed back as it came.
std::string lookup(const std::unordered_map<std::string, std::unordered_map<std::string, std::string>>& table,
                   const std::string& kind, const std::string& name) {
    auto k = table.find(kind);
    if (k == table.end()) return name;
    auto n = k->second.find(name);
    return n == k->second.end() ? name : n->second;
}

// Checks the shape level by level before any table is built, so a TypeError leaves no half-made
// map. An empty object is valid and gives an empty list.
FieldsByKind from_json(const common::Value& by_kind) {
    if (!by_kind.is_object()) throw TypeError("a field map is a mapping of kinds");
    FieldsByKind out;
    for (const auto& [kind, names] : by_kind.items()) {
        if (!names.is_object()) throw TypeError("the field names of " + repr_detail::text(kind) + " are not a mapping");
        FieldNames inner;
        for (const auto& [logical, native] : names.items()) {
            if (!native.is_string()) throw TypeError("the native name of " + repr_detail::text(logical) + " is not a text");
            inner.emplace_back(logical, native.get<std::string>());
        }
        out.emplace_back(kind, std::move(inner));
    }
    return out;
}
}  // namespace

// The empty map gets real tables too, so the other methods need no null check. Two default maps
// are therefore equal but not identical().
FieldMap::FieldMap() : tables_(build({})) {}

FieldMap::FieldMap(const FieldsByKind& by_kind) : tables_(build(by_kind)) {}

FieldMap FieldMap::from_value(const common::Value& by_kind) { return FieldMap(from_json(by_kind)); }

std::string FieldMap::native(const std::string& kind, const std::string& logical) const {
    return lookup(tables_->to_native, kind, logical);
}

std::string FieldMap::logical(const std::string& kind, const std::string& native) const {
    return lookup(tables_->to_logical, kind, native);
}

namespace {
// The caller passes a name function already bound to its kind and direction. Only the top-level
// keys are translated; a nested object is copied with its keys as they are. Null is refused like
// any other non-object.
common::Value translate(const common::Value& values, const std::function<std::string(const std::string&)>& name) {
    common::Value out = common::Value::object();
    if (!values.is_object()) throw TypeError("values keyed by field are a mapping");
    for (const auto& [key, value] : values.items()) {
        const std::string target = name(key);
        // A later key translating to the same name gives the value (it keeps the first place).
        out[target] = value;
    }
    return out;
}
}  // namespace

common::Value FieldMap::to_native(const std::string& kind, const common::Value& values) const {
    return translate(values, [&](const std::string& key) { return native(kind, key); });
}

common::Value FieldMap::to_logical(const std::string& kind, const common::Value& values) const {
    return translate(values, [&](const std::string& key) { return logical(kind, key); });
}

// The result is a copy, which merged relies on to edit the list without touching this map.
FieldsByKind FieldMap::as_dict() const { return tables_->forward; }

common::Value FieldMap::as_value() const {
    common::Value out = common::Value::object();
    for (const auto& [kind, names] : tables_->forward) {
        common::Value inner = common::Value::object();
        for (const auto& [logical, native] : names) inner[logical] = native;
        out[kind] = std::move(inner);
    }
    return out;
}

FieldMap FieldMap::merged(const std::optional<FieldsByKind>& overrides) const {
    // A list that holds one kind without names is not empty, so it goes on to build new tables
    // even if nothing changes.
    if (!overrides || overrides->empty()) return *this;
    FieldsByKind result = as_dict();
    for (const auto& [kind, names] : *overrides) {
        auto it = std::find_if(result.begin(), result.end(), [&](const auto& e) { return e.first == kind; });
        if (it == result.end()) {
            result.emplace_back(kind, FieldNames{});
            // The insertion invalidates the old end iterator, so the position is taken again from
            // the list.
            it = std::prev(result.end());
        }
        // A known logical name keeps its place and takes the new native name; a new one goes last.
        // For example {product_qty: q} overlaid with {product_name: n, product_qty: r} gives
        // {product_qty: r, product_name: n}.
        for (const auto& [logical, native] : names) {
            auto n = std::find_if(it->second.begin(), it->second.end(),
                                  [&](const auto& e) { return e.first == logical; });
            if (n == it->second.end())
                it->second.emplace_back(logical, native);
            else
                n->second = native;
        }
    }
    // Building from the full list renews both indexes together, so a replaced native name no
    // longer translates back through the entry that was overridden.
    return FieldMap(result);
}

FieldMap FieldMap::merged_value(const common::Value& overrides) const {
    // Null means no overrides, while any other non-object raises TypeError in from_json.
    if (overrides.is_null()) return *this;
    return merged(std::optional<FieldsByKind>(from_json(overrides)));
}

std::string FieldMap::repr() const {
    std::string out = "FieldMap({";
    bool first_kind = true;
    // Follows declaration order, so two maps that compare equal can print differently.
    for (const auto& [kind, names] : tables_->forward) {
        if (!first_kind) out += ", ";
        first_kind = false;
        out += repr_detail::text(kind) + ": {";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i) out += ", ";
            out += repr_detail::text(names[i].first) + ": " + repr_detail::text(names[i].second);
        }
        out += "}";
    }
    return out + "})";
}

bool operator==(const FieldMap& a, const FieldMap& b) {
    if (a.tables_ == b.tables_) return true;
    const auto& fa = a.tables_->forward;
    const auto& fb = b.tables_->forward;
    if (fa.size() != fb.size()) return false;
    for (const auto& [kind, names] : fa) {
        auto other = b.tables_->to_native.find(kind);
        if (other == b.tables_->to_native.end()) return false;
        // Each kind and each logical name occurs once after normalised, so equal counts plus a
        // match for every entry of a prove equality without a second pass from b's side.
        if (other->second.size() != names.size()) return false;
        for (const auto& [logical, native] : names) {
            auto n = other->second.find(logical);
            if (n == other->second.end() || n->second != native) return false;
        }
    }
    return true;
}

}  // namespace vuvidevur::core
