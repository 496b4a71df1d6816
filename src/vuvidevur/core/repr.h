#pragma once
// Debug forms of the contract's records: "Name(field=value, ...)" with Python's value forms.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/value.h"

namespace vuvidevur::core::repr_detail {

// A text between quotes, as Python's repr writes it.
std::string text(std::string_view value);
// A JSON value as Python writes it (None, True, 1.5, 'x', [..], {..}).
std::string value(const common::Value& v);
// b'...' of a byte string.
std::string bytes(std::string_view value);
std::string boolean(bool value);
std::string number(double value);
std::string number(long long value);

template <class T>
std::string optional(const std::optional<T>& v) {
    return v ? v->repr() : std::string("None");
}
template <class T>
std::string list(const std::vector<T>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += items[i].repr();
    }
    return out + "]";
}
std::string texts(const std::vector<std::string>& items);

// A message template filled in order: "%s" takes an argument unchanged, "%r" its quoted form.
std::string fill(std::string_view tmpl, const std::vector<std::string>& args);

// "Name(a=1, b=2)".
std::string record(std::string_view name, const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace vuvidevur::core::repr_detail
