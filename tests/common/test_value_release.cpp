// Letting a value go without allocating: what releaseValue promises, against the value type's own
// destruction, which first moves a list's items onto a stack of their own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "common/value.h"

namespace {

// Counts the allocations made through operator new while counting is on (on any thread).
std::atomic<bool> releaseTestCounting{false};
std::atomic<long> releaseTestAllocations{0};

}  // namespace

void* operator new(std::size_t size) {
    if (releaseTestCounting.load(std::memory_order_relaxed)) releaseTestAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

using common::Value;

// The allocations `letGo` makes.
template <class F>
long allocationsOf(F&& letGo) {
    releaseTestAllocations = 0;
    releaseTestCounting = true;
    letGo();
    releaseTestCounting = false;
    return releaseTestAllocations;
}

// A list of numbers, a list of records with lists and texts in them, a map of lists.
Value releaseTestNumbers(int count) {
    Value out = Value::array();
    for (int i = 0; i < count; ++i) out.push_back(i);
    return out;
}
Value releaseTestRecords(int count) {
    Value out = Value::array();
    for (int i = 0; i < count; ++i)
        out.push_back(Value{{"id", i}, {"name", "a name longer than a short text " + std::to_string(i)},
                            {"tags", Value::array({1, 2, Value::array({3, Value::object({{"x", "y"}})})})}});
    return out;
}

TEST(ValueRelease, LetsAnyValueGoWithoutAllocatingWhereItsOwnDestructionAllocatesItsSize) {
    struct Case {
        const char* what;
        Value value;
    };
    Case cases[] = {
        {"a list of numbers", releaseTestNumbers(100000)},
        {"records", releaseTestRecords(2000)},
        {"a map of lists", Value{{"result", releaseTestNumbers(5000)}, {"more", releaseTestRecords(10)}, {"none", Value::array()}}},
        {"a text", Value(std::string(1000, 'x'))},
        {"a number", Value(3)},
        {"an empty map", Value::object()},
    };
    for (auto& c : cases) {
        Value copy = c.value;
        EXPECT_EQ(allocationsOf([&] { common::releaseValue(c.value); }), 0) << c.what;
        EXPECT_TRUE(c.value.is_null()) << c.what;
        // The value type's own way, for the lists: its stack is made before anything goes.
        const bool list = copy.is_structured() && !copy.empty();
        const long own = allocationsOf([&] { copy = nullptr; });
        if (list) {
            EXPECT_GT(own, 0) << c.what;
        }
    }
}

TEST(ValueRelease, ALevelDeeperThanItGoesIsLetGoAllTheSame) {
    Value deep = Value::array();
    Value* at = &deep;
    for (int level = 0; level < common::kReleaseDepth + 10; ++level) {
        at->push_back(Value::array());
        at = &(*at)[0];
    }
    at->push_back("bottom");
    common::releaseValue(deep);
    EXPECT_TRUE(deep.is_null());
}

}  // namespace
