// The insertion-ordered map of the mapping and the document nodes, against a plain list of
// pairs searched in order: random sets, look-ups, appends and erasures across the size where
// the map starts to keep an index, with an ordinary hash and with one that sends every key to
// the same slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kestro_plm_core/cad/ordered_map.h"

namespace {

using kestro_plm_core::cad::OrderedMap;

// Every key in one slot: each look-up walks the whole run of taken slots.
struct OneSlot {
    std::size_t operator()(const std::string&) const { return 7; }
};

template <class Map>
void expectSame(const Map& map, const std::vector<std::pair<std::string, int>>& reference, int step) {
    ASSERT_EQ(map.size(), reference.size()) << "step " << step;
    std::size_t i = 0;
    for (const auto& [key, value] : map) {
        EXPECT_EQ(key, reference[i].first) << "step " << step << ", entry " << i;
        EXPECT_EQ(value, reference[i].second) << "step " << step << ", entry " << i;
        ++i;
    }
    for (const auto& [key, value] : reference) {
        const int* found = map.find(key);
        ASSERT_NE(found, nullptr) << "step " << step << ": " << key << " not found";
        EXPECT_EQ(*found, value) << "step " << step << ": " << key;
    }
}

// `reserving`: room is made ahead now and then, for up to 40 entries more, so that the index is
// made before the map needs it, at sizes below, at and past the index threshold.
template <class Hash>
void randomOperations(unsigned seed, bool reserving = false) {
    OrderedMap<std::string, int, Hash> map;
    std::vector<std::pair<std::string, int>> reference;
    std::mt19937 random(seed);
    const auto inReference = [&reference](const std::string& key) {
        return std::find_if(reference.begin(), reference.end(), [&key](const auto& entry) { return entry.first == key; });
    };
    for (int step = 0; step < 3000; ++step) {
        // Keys from a pool of 60, so that sets meet present keys and the size crosses the index
        // threshold both ways.
        const std::string key = "PropertiesForDesignTrackingPropertiesEnum.k" + std::to_string(random() % 60);
        const int value = step;
        if (reserving && random() % 8 == 0) map.reserve(map.size() + random() % 41);
        switch (random() % 4) {
            case 0:
            case 1: {
                map.set(key, value);
                if (auto at = inReference(key); at != reference.end())
                    at->second = value;
                else
                    reference.emplace_back(key, value);
                break;
            }
            case 2: {
                map[key] += 1;
                if (auto at = inReference(key); at != reference.end())
                    at->second += 1;
                else
                    reference.emplace_back(key, 1);
                break;
            }
            default: {
                const bool present = inReference(key) != reference.end();
                EXPECT_EQ(map.erase(key), present) << "step " << step;
                if (present) reference.erase(inReference(key));
                EXPECT_FALSE(map.contains(key)) << "step " << step;
                EXPECT_EQ(map.find(key), nullptr) << "step " << step;
                break;
            }
        }
        expectSame(map, reference, step);
        if (::testing::Test::HasFailure()) return;
    }
    map.clear();
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.find("PropertiesForDesignTrackingPropertiesEnum.k1"), nullptr);
}

TEST(OrderedMap, AgreesWithAListOfPairsThroughSetsAppendsAndErasures) {
    for (unsigned seed : {1u, 2u, 3u}) {
        randomOperations<std::hash<std::string>>(seed);
        randomOperations<OneSlot>(seed);
    }
}

TEST(OrderedMap, AgreesWithAListOfPairsWhenRoomIsMadeAhead) {
    for (unsigned seed : {4u, 5u, 6u}) {
        randomOperations<std::hash<std::string>>(seed, true);
        randomOperations<OneSlot>(seed, true);
    }
}

// A map filled to a size it was given room for, from empty and from a size it already had,
// finds every key, keeps the order of the sets and still takes keys past that size.
TEST(OrderedMap, FindsEveryKeyOfAMapFilledToTheRoomMadeForIt) {
    for (const std::size_t before : {0u, 3u, 8u, 9u, 40u}) {
        for (const std::size_t room : {1u, 8u, 9u, 33u, 68u, 200u}) {
            OrderedMap<std::string, int> map;
            std::vector<std::pair<std::string, int>> reference;
            auto add = [&](int i) {
                const std::string key = "Property " + std::to_string(i);
                map.set(key, i);
                reference.emplace_back(key, i);
            };
            int next = 0;
            while (static_cast<std::size_t>(next) < before) add(next++);
            map.reserve(before + room);
            while (static_cast<std::size_t>(next) < before + room) add(next++);
            expectSame(map, reference, static_cast<int>(before * 1000 + room));
            for (int i = 0; i < 20; ++i) add(next++);
            map.set("Property 0", -1);
            reference.front().second = -1;
            expectSame(map, reference, static_cast<int>(before * 1000 + room) + 1);
            EXPECT_EQ(map.find("Property " + std::to_string(next)), nullptr);
        }
    }
}

TEST(OrderedMap, KeepsThePlaceOfAReplacedKeyAndClosesTheGapOfAnErasedOne) {
    OrderedMap<std::string, int> map;
    for (int i = 0; i < 20; ++i) map.set("k" + std::to_string(i), i);
    map.set("k3", 33);
    ASSERT_TRUE(map.erase("k0"));
    ASSERT_TRUE(map.erase("k10"));
    EXPECT_FALSE(map.erase("k10"));
    map.set("k0", 100);
    std::vector<std::string> expected;
    for (int i = 1; i < 20; ++i)
        if (i != 10) expected.push_back("k" + std::to_string(i));
    expected.push_back("k0");
    EXPECT_EQ(map.keys(), expected);
    EXPECT_EQ(map.at("k3"), 33);
    EXPECT_EQ(map.at("k0"), 100);
    EXPECT_EQ(map.at("k19"), 19);
    EXPECT_THROW(map.at("k10"), std::out_of_range);
}

}  // namespace
