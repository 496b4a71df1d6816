#pragma once
// A map that keeps its keys in insertion order, as the mapping dictionaries do: replacing
// the value of a key keeps its place, a new key goes to the end.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestro_plm_core::cad {

template <class Key, class Value, class Hash = std::hash<Key>>
class OrderedMap {
public:
    using value_type = std::pair<Key, Value>;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<value_type> items) {
        for (const auto& item : items) set(item.first, item.second);
    }

    // Sets the value of key: in place when the key is present, appended otherwise.
    void set(const Key& key, Value value) {
        auto found = index_.find(key);
        if (found != index_.end()) {
            items_[found->second].second = std::move(value);
            return;
        }
        index_.emplace(key, items_.size());
        items_.emplace_back(key, std::move(value));
    }

    bool contains(const Key& key) const { return index_.count(key) != 0; }

    const Value* find(const Key& key) const {
        auto found = index_.find(key);
        return found == index_.end() ? nullptr : &items_[found->second].second;
    }

    Value* find(const Key& key) {
        auto found = index_.find(key);
        return found == index_.end() ? nullptr : &items_[found->second].second;
    }

    // The value of key, a default one appended first when absent.
    Value& operator[](const Key& key) {
        auto found = index_.find(key);
        if (found != index_.end()) return items_[found->second].second;
        index_.emplace(key, items_.size());
        items_.emplace_back(key, Value());
        return items_.back().second;
    }

    // The value of key; throws std::out_of_range naming nothing when absent.
    const Value& at(const Key& key) const {
        auto* value = find(key);
        if (!value) throw std::out_of_range("key not in map");
        return *value;
    }

    // Removes key when present, keeping the order of the others.
    bool erase(const Key& key) {
        auto found = index_.find(key);
        if (found == index_.end()) return false;
        std::size_t position = found->second;
        index_.erase(found);
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(position));
        for (auto& entry : index_) {
            if (entry.second > position) --entry.second;
        }
        return true;
    }

    void clear() {
        items_.clear();
        index_.clear();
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
    std::vector<value_type> items_;
    std::unordered_map<Key, std::size_t, Hash> index_;
};

}  // namespace kestro_plm_core::cad
