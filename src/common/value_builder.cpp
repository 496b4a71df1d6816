#include "common/value_builder.h"

#include <functional>
#include <string_view>

namespace common {

namespace {
// Maps with more members than this find a repeated name through a hash index, not by a scan.
constexpr size_t kScannedMapSize = 16;
}  // namespace

Value ValueBuilder::takeObject(size_t mark) {
    Value out = Value::object();
    // The ordered map's own insertion looks for the name first; the vector below it does not.
    auto& slots = static_cast<std::vector<Value::object_t::value_type>&>(out.get_ref<Value::object_t&>());
    const size_t count = members_.size() - mark;
    slots.reserve(count);
    if (count <= kScannedMapSize) {
        for (size_t i = mark; i < members_.size(); ++i) {
            auto& [name, value] = members_[i];
            Value* same = nullptr;
            for (auto& existing : slots)
                if (existing.first == name) same = &existing.second;
            if (same) *same = std::move(value);
            else slots.emplace_back(std::move(name), std::move(value));
        }
    } else {
        size_t width = 1;
        while (width < count * 2) width <<= 1;
        slots_.assign(width, 0);  // each holds a place in `slots` plus one; 0 is free
        const std::hash<std::string_view> hash;
        for (size_t i = mark; i < members_.size(); ++i) {
            auto& [name, value] = members_[i];
            size_t at = hash(name) & (width - 1);
            while (slots_[at] && slots[slots_[at] - 1].first != name) at = (at + 1) & (width - 1);
            if (slots_[at]) {
                slots[slots_[at] - 1].second = std::move(value);
            } else {
                slots.emplace_back(std::move(name), std::move(value));
                slots_[at] = static_cast<uint32_t>(slots.size());
            }
        }
    }
    members_.resize(mark);
    return out;
}

void ValueBuilder::growWithin(size_t bytesLeft) {
    const size_t size = items_.size();
    const size_t most = size + bytesLeft / 2 + 1;
    if (most <= 4 * size) items_.reserve(most);
}

Value ValueBuilder::takeArray(size_t mark) {
    const size_t count = items_.size() - mark;
    Value out = Value::array();
    auto& list = out.get_ref<Value::array_t&>();
    // The vector holds this list's items alone, and not far fewer than it has room for (room left
    // by a larger list before would stay with the value): it becomes the list. A copy would hold
    // every item twice at its end, the vector's and the list's.
    if (mark == 0 && count >= kHandedOverItems && items_.capacity() <= 2 * count) {
        list.swap(items_);
        return out;
    }
    list.reserve(count);
    for (size_t i = mark; i < items_.size(); ++i) list.push_back(std::move(items_[i]));
    items_.resize(mark);
    // After a large list nested in another, the room it took is not kept for the rest of the text.
    if (count >= kHandedOverItems && items_.capacity() > 4 * (mark + kHandedOverItems)) items_.shrink_to_fit();
    return out;
}

}  // namespace common
