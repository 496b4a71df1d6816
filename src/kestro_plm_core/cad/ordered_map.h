#pragma once
// A map that keeps its keys in insertion order, as the mapping dictionaries do: replacing
// the value of a key keeps its place, a new key goes to the end.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kestro_plm_core::cad {

// Each key is held once, in the list of entries; the index beside it holds positions only (the
// nodes of a structure hold thousands of these maps, one entry per CAD property, and a second
// copy of every key in the index was a good part of their memory). A small map is searched in
// order.
template <class Key, class Value, class Hash = std::hash<Key>>
class OrderedMap {
public:
    using value_type = std::pair<Key, Value>;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<value_type> items) {
        for (const auto& item : items) set(item.first, item.second);
    }

    // Sets the value of key: in place when the key is present, appended otherwise. One walk of
    // the index finds the key or the free slot a new key takes (a map is mostly filled with new
    // keys, and hashing a key is most of a look-up).
    void set(const Key& key, Value value) {
        if (slots_.empty()) {
            for (auto& item : items_) {
                if (item.first == key) {
                    item.second = std::move(value);
                    return;
                }
            }
            append(key, std::move(value));
            return;
        }
        const std::size_t mask = slots_.size() - 1;
        std::size_t slot = Hash{}(key) & mask;
        for (;; slot = (slot + 1) & mask) {
            const std::size_t held = slots_[slot];
            if (held == 0) break;
            if (items_[held - 1].first == key) {
                items_[held - 1].second = std::move(value);
                return;
            }
        }
        items_.emplace_back(key, std::move(value));
        if (items_.size() * 2 > slots_.size()) {
            reindex();
        } else {
            slots_[slot] = static_cast<std::uint32_t>(items_.size());
        }
    }

    bool contains(const Key& key) const { return position(key) != NONE; }

    const Value* find(const Key& key) const {
        const std::size_t at = position(key);
        return at == NONE ? nullptr : &items_[at].second;
    }

    Value* find(const Key& key) {
        const std::size_t at = position(key);
        return at == NONE ? nullptr : &items_[at].second;
    }

    // The value of key, a default one appended first when absent.
    Value& operator[](const Key& key) {
        if (Value* held = find(key)) return *held;
        return append(key, Value());
    }

    // The value of key; throws std::out_of_range naming nothing when absent.
    const Value& at(const Key& key) const {
        auto* value = find(key);
        if (!value) throw std::out_of_range("key not in map");
        return *value;
    }

    // Removes key when present, keeping the order of the others.
    bool erase(const Key& key) {
        const std::size_t at = position(key);
        if (at == NONE) return false;
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
        reindex();
        return true;
    }

    void clear() {
        items_.clear();
        slots_.clear();
    }

    // Room for `count` entries in all, so that filling a map of a known size moves nothing: the
    // index is made at once as large as it would have grown entry by entry up to that size.
    void reserve(std::size_t count) {
        items_.reserve(count);
        std::size_t capacity = slots_.size();
        for (;;) {
            // The size at which the index would next be made again, and the size it then takes.
            const std::size_t next = capacity == 0 ? SEARCHED_IN_ORDER + 1 : capacity / 2 + 1;
            if (next > count) break;
            capacity = indexCapacity(next);
        }
        if (capacity > slots_.size()) indexWith(capacity);
    }

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    using iterator = typename std::vector<value_type>::iterator;
    // Mutable iteration: change the values, never the keys.
    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }

    std::vector<Key> keys() const {
        std::vector<Key> out;
        out.reserve(items_.size());
        for (const auto& item : items_) out.push_back(item.first);
        return out;
    }

private:
    static constexpr std::size_t NONE = static_cast<std::size_t>(-1);
    // Up to this many entries a look-up goes through them in order, with no index.
    static constexpr std::size_t SEARCHED_IN_ORDER = 8;

    std::size_t position(const Key& key) const {
        if (slots_.empty()) {
            for (std::size_t i = 0; i < items_.size(); ++i)
                if (items_[i].first == key) return i;
            return NONE;
        }
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = Hash{}(key) & mask;; slot = (slot + 1) & mask) {
            const std::size_t held = slots_[slot];
            if (held == 0) return NONE;
            if (items_[held - 1].first == key) return held - 1;
        }
    }

    Value& append(const Key& key, Value value) {
        items_.emplace_back(key, std::move(value));
        if (items_.size() > SEARCHED_IN_ORDER || !slots_.empty()) {
            if (items_.size() * 2 > slots_.size()) {
                reindex();
            } else {
                place(items_.size() - 1);
            }
        }
        return items_.back().second;
    }

    // Puts the entry at `at` into the index.
    void place(std::size_t at) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t slot = Hash{}(items_[at].first) & mask;
        while (slots_[slot] != 0) slot = (slot + 1) & mask;
        slots_[slot] = static_cast<std::uint32_t>(at + 1);
    }

    // The index made again for every entry (none for a small map), at most half full.
    void reindex() {
        if (items_.size() <= SEARCHED_IN_ORDER) {
            slots_.clear();
            slots_.shrink_to_fit();
            return;
        }
        indexWith(indexCapacity(items_.size()));
    }

    // The slots of an index made for `count` entries: room to grow to twice as many.
    static std::size_t indexCapacity(std::size_t count) {
        std::size_t capacity = 16;
        while (capacity < count * 4) capacity *= 2;
        return capacity;
    }

    void indexWith(std::size_t capacity) {
        slots_.clear();
        slots_.assign(capacity, 0);
        for (std::size_t i = 0; i < items_.size(); ++i) place(i);
    }

    std::vector<value_type> items_;
    // Open addressing: the position of an entry plus one, 0 for an empty slot.
    std::vector<std::uint32_t> slots_;
};

}  // namespace kestro_plm_core::cad
