#include "common/value.h"

namespace common {

namespace {

// Empties every list and map `value` holds, innermost first, and then `value` itself.
void emptyOut(Value& value, int depth) noexcept {
    if (value.is_array()) {
        auto& items = value.get_ref<Value::array_t&>();
        if (depth < kReleaseDepth)
            for (auto& item : items)
                if (item.is_structured()) emptyOut(item, depth + 1);
        items.clear();
    } else if (value.is_object()) {
        auto& members = value.get_ref<Value::object_t&>();
        if (depth < kReleaseDepth)
            for (auto& member : members)
                if (member.second.is_structured()) emptyOut(member.second, depth + 1);
        members.clear();
    }
}

}  // namespace

void releaseValue(Value& value) noexcept {
    emptyOut(value, 0);
    value = nullptr;
}

}  // namespace common
