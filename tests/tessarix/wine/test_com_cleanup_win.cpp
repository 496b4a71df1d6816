// What the layer allocates and receives is given back: texts (BSTR) and arrays (SAFEARRAY)
// through the task allocator, watched by an allocation spy; references through the probe's
// counts; arrays laid out as the platform's own array functions read them.
#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "../com_probe.h"
#include "../test_com_support.h"

#include "tessarix/com/runtime.h"
#include "tessarix/com/simulated.h"
#include "tessarix/com/variant_win.h"

namespace {

// The platform's VT_ names serve: the layer's have the same values.
using com_test::errorOf;
using tessarix::com::ArrayBound;
using tessarix::com::DispatchPtr;
using tessarix::com::SafeArray;
using tessarix::com::SimObject;
using tessarix::com::Variant;
namespace win = tessarix::com::win;

// Watches the task allocator, which BSTRs and SAFEARRAYs come from: the blocks allocated
// while it is registered and not freed yet.
class AllocationSpy final : public IMallocSpy {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMallocSpy)) {
            *out = static_cast<IMallocSpy*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Lives for the whole program: the allocator may call it until its last block is freed.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override { return size; }
    void* STDMETHODCALLTYPE PostAlloc(void* block) override {
        if (block) {
            std::lock_guard lock(mutex_);
            live_.insert(block);
            ++allocations_;
        }
        return block;
    }
    void* STDMETHODCALLTYPE PreFree(void* block, BOOL spied) override {
        if (block && spied) {
            std::lock_guard lock(mutex_);
            live_.erase(block);
            ++frees_;
        }
        return block;
    }
    void STDMETHODCALLTYPE PostFree(BOOL) override {}
    SIZE_T STDMETHODCALLTYPE PreRealloc(void* block, SIZE_T size, void** newBlock, BOOL spied) override {
        if (block && spied) {
            std::lock_guard lock(mutex_);
            live_.erase(block);
        }
        *newBlock = block;
        return size;
    }
    void* STDMETHODCALLTYPE PostRealloc(void* block, BOOL spied) override {
        if (block && spied) {
            std::lock_guard lock(mutex_);
            live_.insert(block);
        }
        return block;
    }
    void* STDMETHODCALLTYPE PreGetSize(void* block, BOOL) override { return block; }
    SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T size, BOOL) override { return size; }
    void* STDMETHODCALLTYPE PreDidAlloc(void* block, BOOL) override { return block; }
    int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
    void STDMETHODCALLTYPE PreHeapMinimize() override {}
    void STDMETHODCALLTYPE PostHeapMinimize() override {}

    std::size_t live() const {
        std::lock_guard lock(mutex_);
        return live_.size();
    }
    long frees() const {
        std::lock_guard lock(mutex_);
        return frees_;
    }

private:
    mutable std::mutex mutex_;
    std::set<void*> live_;
    long allocations_ = 0;
    long frees_ = 0;
};

AllocationSpy& allocationSpy() {
    static AllocationSpy spy;
    return spy;
}

struct ComCleanup : ::testing::Test {
    void SetUp() override { tessarix::com::CoInitialize(); }
    void TearDown() override { EXPECT_EQ(com_probe::referenceFaults(), ""); }
};

}  // namespace

TEST_F(ComCleanup, EveryTextAndArrayGoesBackToTheAllocator) {
    AllocationSpy& spy = allocationSpy();
    ASSERT_EQ(CoRegisterMallocSpy(&spy), S_OK);
    {
        // One block through the spy first: Wine's allocator cannot tell spied blocks from others
        // before it has seen one.
        CoTaskMemFree(CoTaskMemAlloc(16));
        // Freed texts must reach the allocator, not a cache of the automation library.
        BSTR text = SysAllocString(L"cached?");
        const long freesBefore = spy.frees();
        SysFreeString(text);
        ASSERT_GT(spy.frees(), freesBefore) << "freed BSTRs are cached: run with OANOCACHE=1 in the environment";

        const DispatchPtr dict = tessarix::com::createObject("Scripting.Dictionary");
        const DispatchPtr probe = com_probe::makeProbe();
        const auto simulated = std::make_shared<SimObject>("Elsewhere");
        const auto everyPath = [&] {
            // Texts and arrays in and out, by value and by reference.
            probe->call("Join", {"a", "b", "c"});
            probe->call("Echo", {Variant::array({"x", Variant::array({"y", 2}), 3.5})});
            probe->call("Echo", {Variant::array({"p", "q"}, VT_BSTR)});
            const Variant number = Variant::byRef(VT_I4);
            const Variant text = Variant::byRef(VT_BSTR, "overwritten");
            probe->call("Fill", {number, text});
            const Variant anything = Variant::byRef(VT_VARIANT, Variant::array({"kept?"}));
            probe->call("Fill", {Variant::byRef(VT_VARIANT, "old"), anything});
            probe->put("Cell", "text", {1, 1});
            probe->get("Cell", {1, 1});
            tessarix::com::items(*probe);
            tessarix::com::enumerate(*probe);
            // The object's own error: its exception texts.
            errorOf([&] { probe->call("Fail", {"a description"}); });
            // The callee refuses an argument after writing into an earlier one.
            errorOf([&] { probe->call("Fill", {Variant::byRef(VT_BSTR, "first"), "plain"}); });
            // An argument that cannot become a VARIANT after others already did.
            errorOf([&] { probe->call("Join", {"made", Variant::array({"made too", Variant(simulated)})}); });
            // A value written back that has no reading.
            errorOf([&] { probe->call("Odd", {Variant::byRef(VT_VARIANT, "before")}); });
            errorOf([&] { probe->call("Weight"); });
            // The platform's own object: keys, items, errors with exception information.
            dict->call("Add", {"key", "value"});
            dict->call("Keys");
            dict->call("Items");
            tessarix::com::enumerate(*dict);
            errorOf([&] { dict->call("Remove", {"missing"}); });
            dict->call("RemoveAll");
        };
        everyPath();  // the first run may fill caches that stay
        const std::size_t before = spy.live();
        for (int i = 0; i < 5; ++i) everyPath();
        EXPECT_EQ(spy.live(), before) << "blocks of the task allocator not freed";
    }
    CoRevokeMallocSpy();
}

TEST_F(ComCleanup, AValueWrittenBackWithoutReadingLeavesNoReferenceBehind) {
    // The member succeeded and answered an object; reading what it wrote back fails.
    const DispatchPtr probe = com_probe::makeProbe();
    const Variant holder = Variant::byRef(VT_VARIANT, "before");
    EXPECT_EQ(errorOf([&] { probe->call("Odd", {holder}); }).hresult(), DISP_E_BADVARTYPE);
    // The call's answer (the probe) was released: TearDown finds no reference left.
}

TEST_F(ComCleanup, ArraysAreLaidOutAsThePlatformReadsThem) {
    SafeArray grid(VT_I4, {ArrayBound{0, 2}, ArrayBound{1, 3}});
    for (std::int32_t i = 0; i < 2; ++i) {
        for (std::int32_t j = 1; j <= 3; ++j) grid.set({i, j}, i * 10 + j);
    }
    VARIANT v;
    win::toVariant(Variant(grid), v);
    ASSERT_EQ(V_VT(&v), VT_ARRAY | VT_I4);
    SAFEARRAY* psa = V_ARRAY(&v);
    ASSERT_EQ(SafeArrayGetDim(psa), 2u);
    LONG lower = -1, upper = -1;
    SafeArrayGetLBound(psa, 2, &lower);
    SafeArrayGetUBound(psa, 2, &upper);
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 3);
    for (LONG i = 0; i < 2; ++i) {
        for (LONG j = 1; j <= 3; ++j) {
            LONG indices[2] = {i, j};
            LONG element = -1;
            ASSERT_EQ(SafeArrayGetElement(psa, indices, &element), S_OK);
            EXPECT_EQ(element, i * 10 + j) << i << "," << j;
        }
    }
    EXPECT_EQ(win::fromVariant(v), Variant(grid));
    VariantClear(&v);
}
