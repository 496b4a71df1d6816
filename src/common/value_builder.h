#pragma once
// Gathers the members of maps and the items of lists while a text (a server's answer, JSON text)
// is read, and moves each into a value made at its final size once it is complete: no value
// grows member by member, and nothing read before is copied. One builder serves one text; maps
// and lists nest as a stack (a nested one is taken before its parent goes on). A large list whose
// items are all the builder holds (the answer's list of records, a list of numbers) is not
// copied at all: the vector its items were gathered in becomes the list, so that its items are
// never held twice.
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
    // `bytesLeft`: how much of the text is still to come, when the reader knows (0 when not).
    // No item is shorter than two bytes with its comma, so no more than half as many items can
    // still come: a large list grows straight to that room when it is near, rather than to
    // twice its size and on (each growth holds the items twice while they move).
    void addItem(Value&& value, size_t bytesLeft = 0) {
        if (bytesLeft && items_.size() == items_.capacity() && items_.size() >= kHandedOverItems) growWithin(bytesLeft);
        items_.push_back(std::move(value));
    }

    // The map of the members added since `mark`, in their order; a name given twice keeps its
    // first place and its last value, as the value type's reader (and Python) do.
    Value takeObject(size_t mark);
    // The list of the items added since `mark`.
    Value takeArray(size_t mark);

    // Lists of at least this many items are handed over rather than copied, when they can be.
    static constexpr size_t kHandedOverItems = 1024;

private:
    void growWithin(size_t bytesLeft);

    std::vector<std::pair<std::string, Value>> members_;
    std::vector<Value> items_;
    std::vector<uint32_t> slots_;  // open-addressing index of a large map's names, reused
};

}  // namespace common
