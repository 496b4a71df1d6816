#pragma once
// The rows a structure walk builds before they become structure nodes ([props tuple, children]).
// A row is read once: its props tuple and its children are held by pointer, so that every
// place the same document's subtree appears again (a file met again under another parent, a
// phantom's children lifted into its parent, the walk's own memory of what it read) shares
// them instead of copying them level by level. A tuple is copied only where one place changes
// it (a quantity summed, an instance name added), so that every other place keeps it as read;
// children are never changed once their level is finished.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/value.h"

namespace tessarix::structure {

using common::Value;

struct Row;
using Rows = std::vector<Row>;
// A finished level: shared, never changed again (null for none).
using Level = std::shared_ptr<Rows>;

struct Row {
    std::shared_ptr<Value> tuple;
    Level children;

    Row() = default;
    Row(Value props, Level kids = nullptr);
    // The props tuple as read.
    const Value& props() const { return *tuple; }
    // The props tuple to change for this place alone: copied first when another place shares it.
    Value& ownProps();
};

// Whether a [name, value] pair of a props tuple is named `name`. Compared as text: comparing
// the pair's name with a literal would make a value of the literal for every pair looked at.
inline bool pairNamed(const Value& pair, std::string_view name) {
    const Value& first = pair[0];
    return first.is_string() && first.get_ref<const std::string&>() == name;
}

// The entry `key` of a props object, null when it has none, as the object's find answers it:
// lengths are compared first (its find, given a literal, measures the literal again at every
// key it compares, and a props object has some seventy keys). `props` must be an object.
inline const Value* entryOf(const Value& props, std::string_view key) {
    for (const auto& [name, value] : *props.get_ptr<const Value::object_t*>()) {
        if (name.size() == key.size() && std::string_view(name) == key) return &value;
    }
    return nullptr;
}
inline Value* entryOf(Value& props, std::string_view key) {
    return const_cast<Value*>(entryOf(static_cast<const Value&>(props), key));
}

// props[key] = value, the key found through entryOf (added at the end when new); a props that
// is no object takes it as operator[] does.
inline void setEntry(Value& props, std::string_view key, Value value) {
    if (!props.is_object()) {
        props[std::string(key)] = std::move(value);
    } else if (Value* found = entryOf(props, key)) {
        *found = std::move(value);
    } else {
        props.get_ptr<Value::object_t*>()->emplace_back(std::string(key), std::move(value));
    }
}

// What props.value(key, fallback) answers, found through entryOf; a props that is no object
// answers as value() does (it refuses).
template <class T>
T valueOf(const Value& props, std::string_view key, T fallback) {
    if (!props.is_object()) return props.value(std::string(key), std::move(fallback));
    const Value* found = entryOf(props, key);
    return found ? found->template get<T>() : std::move(fallback);
}

// A finished level made of `rows` (null when there are none).
Level finished(Rows rows);

// The structure nodes of a level, [[props tuple, children], ...]: a row or level nothing else
// holds any more is moved into the answer, a shared one copied, so each appears in the answer
// as often as the walk placed it. Let go of the walk's other references first.
Value nodes(Level level);

// A document's props tuple as the three CADs' getSuitableFileProps answer it: its pairs twice,
// the relation's pairs (the document's with "RELQTY" 1, "EXCLUDE" and "link_kind" set in place
// or added at the end), its configuration and configurations, its path, "IDocument", its path
// again, its object type, its local component, its package files and whether it can be read.
// The props are given up: their values move into the first list, and the other two lists are
// copied from it whole at their final size (this runs once per document of a structure).
Value propsTuple(Value props, bool excludeBom, const std::string& linkKind, const std::string& path,
                 Value packageFiles, bool readable);

}  // namespace tessarix::structure
