/*
 * Entries sit in a vector that gives the order, and a hash index maps each key to its position
 * there. Look-ups go through the index and iteration through the vector, so every insertion or
 * removal has to update both. The mutable iterators expose the key as well as the value; only the
 * value may be changed through them, since the index is not told of a new key.
 */
#pragma once
// A text-keyed map that keeps the order in which its entries were first inserted, with a
// hash index for look-ups. Equality counts the order.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vuvidevur::core {

template <class V>
class OrderedMap {
public:
    using value_type = std::pair<std::string, V>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    OrderedMap() = default;
    // A key repeated in the list keeps its first place and takes its last value.
    OrderedMap(std::initializer_list<value_type> items) {
        for (const auto& item : items) insert_or_assign(item.first, item.second);
    }

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

    bool contains(const std::string& key) const { return index_.count(key) != 0; }
    // Never inserts. The pointer leads into the vector and is good only until a new key is added
    // or an entry is erased.
    V* find(const std::string& key) {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &items_[it->second].second;
    }
    const V* find(const std::string& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &items_[it->second].second;
    }
    const V& at(const std::string& key) const {
        const V* found = find(key);
        if (!found) throw std::out_of_range(key);
        return *found;
    }
    V& at(const std::string& key) {
        V* found = find(key);
        if (!found) throw std::out_of_range(key);
        return *found;
    }
    // A key already present keeps its place and takes the new value; a new key goes last.
    V& insert_or_assign(const std::string& key, V value) {
        auto it = index_.find(key);
        if (it != index_.end()) {
            items_[it->second].second = std::move(value);
            return items_[it->second].second;
        }
        // The size is read before the entry is appended, which makes it the position the entry is
        // about to take; swapping these two lines would index it one too far.
        index_.emplace(key, items_.size());
        items_.emplace_back(key, std::move(value));
        return items_.back().second;
    }
    bool erase(const std::string& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return false;
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(it->second));
        // Entries behind the erased one have moved down, so the positions are rebuilt: erasing b
        // from a, b, c takes c from 2 to 1. This makes each removal linear in the size of the map.
        index_.clear();
        for (std::size_t i = 0; i < items_.size(); ++i) index_.emplace(items_[i].first, i);
        return true;
    }
    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        out.reserve(items_.size());
        for (const auto& item : items_) out.push_back(item.first);
        return out;
    }

    // Equal when both hold the same entries in the same order.
    friend bool operator==(const OrderedMap& a, const OrderedMap& b) { return a.items_ == b.items_; }

private:
    std::vector<value_type> items_;
    std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace vuvidevur::core
