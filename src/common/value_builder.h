#pragma once
// Gathers the members of maps and the items of lists while a text (a server's answer, JSON text)
// is read, and moves each into a value made at its final size once it is complete: no value
// grows member by member, and nothing read before is copied. One builder serves one text; maps
// and lists nest as a stack (a nested one is taken before its parent goes on).
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"

namespace common {

class ValueBuilder {
public:
    // Where the members (items) of a map (list) begun now start.
    size_t memberMark() const { return members_.size(); }
    size_t itemMark() const { return items_.size(); }

    void addMember(std::string&& name, Value&& value) { members_.emplace_back(std::move(name), std::move(value)); }
    void addItem(Value&& value) { items_.push_back(std::move(value)); }

    // The map of the members added since `mark`, in their order; a name given twice keeps its
    // first place and its last value, as the value type's reader (and Python) do.
    Value takeObject(size_t mark);
    // The list of the items added since `mark`.
    Value takeArray(size_t mark);

private:
    std::vector<std::pair<std::string, Value>> members_;
    std::vector<Value> items_;
    std::vector<uint32_t> slots_;  // open-addressing index of a large map's names, reused
};

}  // namespace common
