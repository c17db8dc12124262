// The growable array: growth steps, moves on insert and remove, checked indexes, elements taken from
// the array itself, failed growth, and the table of virtual operations.
#include "base/xarray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/alloc.h"

namespace {

// The failure setting outlives a single call, and an ASSERT can leave a test early. The destructor
// switches it off on that path too, so later tests allocate normally.
struct AllocFailureReset {
    ~AllocFailureReset() { XFailNextAllocations(0); }
};

// Copies eight bytes out of each slot, so it may only be used on arrays whose element size is 8.
std::vector<int64_t> Values(const CXArray& a) {
    std::vector<int64_t> out;
    for (int i = 0; i < a.GetCount(); ++i) {
        int64_t v;
        std::memcpy(&v, a.ElementAt(i), sizeof v);
        out.push_back(v);
    }
    return out;
}

// ASSERT_TRUE needs a function that returns void, and a failure leaves only this helper, not the
// calling test. The array must hold 8-byte elements.
void AddAll(CXArray& a, std::initializer_list<int64_t> values) {
    for (int64_t v : values) ASSERT_TRUE(a.Add(&v));
}

TEST(XArray, StepOfOneBecomesTwentyAboveHundredForSmallElements) {
    struct Case { int elementSize; int additions; int capacity; };
    // With 8-byte elements the 101st addition still grows by one, to 101. The 102nd grows by
    // twenty, to 121, and the 122nd to 141. Elements of 256 bytes behave the same, while those of
    // 300 bytes keep growing by one.
    const Case cases[] = {{8, 101, 101}, {8, 102, 121}, {8, 121, 121}, {8, 122, 141}, {256, 102, 121},
                          {300, 102, 102}, {300, 150, 150}};
    for (const Case& c : cases) {
        CXArray a(c.elementSize, 1);
        // Add reads a whole element from the address it is given, so the source must be as large
        // as the element size of the case.
        std::vector<unsigned char> element(static_cast<size_t>(c.elementSize), 7);
        for (int i = 0; i < c.additions; ++i) ASSERT_TRUE(a.Add(element.data()));
        EXPECT_EQ(a.GetCount(), c.additions);
        EXPECT_EQ(a.GetCapacity(), c.capacity) << c.elementSize << " x " << c.additions;
    }
    CXArray stepped(4, 50);
    int32_t v = 1;
    stepped.Add(&v);
    EXPECT_EQ(stepped.GetCapacity(), 50);
}

TEST(XArray, InsertAndRemoveMoveTheOtherElements) {
    CXArray a(8, 10);
    AddAll(a, {1, 2, 3});
    ASSERT_TRUE(a.RemoveAt(0));
    EXPECT_EQ(Values(a), (std::vector<int64_t>{2, 3}));
    ASSERT_TRUE(a.RemoveAt(1));
    EXPECT_EQ(Values(a), (std::vector<int64_t>{2}));
    EXPECT_EQ(a.GetCapacity(), 10);
    int64_t v = 9;
    ASSERT_TRUE(a.InsertAt(&v, 0));
    v = 8;
    // An index equal to the count is valid for inserting and appends: the array holds 9 and 2, so
    // index 2 is its end.
    ASSERT_TRUE(a.InsertAt(&v, 2));
    v = 7;
    ASSERT_TRUE(a.SetAt(&v, 1));
    EXPECT_EQ(Values(a), (std::vector<int64_t>{9, 7, 8}));
}

TEST(XArray, IndexesOutsideTheArrayChangeNothing) {
    CXArray a(8, 1);
    AddAll(a, {1, 2});
    int64_t v = 5;
    // With two elements, insertion accepts 0 to 2, so 3 is the first index refused. SetAt,
    // RemoveAt and ElementAt already stop at 2.
    EXPECT_FALSE(a.InsertAt(&v, 3));
    EXPECT_FALSE(a.InsertAt(&v, -1));
    EXPECT_FALSE(a.SetAt(&v, 2));
    EXPECT_FALSE(a.SetAt(&v, -1));
    EXPECT_FALSE(a.RemoveAt(2));
    EXPECT_FALSE(a.RemoveAt(-1));
    EXPECT_EQ(a.ElementAt(2), nullptr);
    EXPECT_EQ(a.ElementAt(-1), nullptr);
    EXPECT_FALSE(a.Add(nullptr));
    EXPECT_EQ(Values(a), (std::vector<int64_t>{1, 2}));
}

TEST(XArray, ElementFromTheArrayItselfSurvivesGrowthAndShift) {
    // Step 1 makes every addition reallocate, so a stale source pointer would read freed memory.
    CXArray a(8, 1);
    AddAll(a, {1, 2, 3});
    ASSERT_TRUE(a.Add(a.ElementAt(0)));
    // The source at index 2 lies behind the insertion point, so it moves during the shift. Its
    // value 3 must still arrive, turning 1, 2, 3, 1 into 1, 3, 2, 3, 1.
    ASSERT_TRUE(a.InsertAt(a.ElementAt(2), 1));
    ASSERT_TRUE(a.InsertAt(a.ElementAt(0), 1));
    EXPECT_EQ(Values(a), (std::vector<int64_t>{1, 1, 3, 2, 3, 1}));
}

TEST(XArray, FillFreeExtraAndFree) {
    CXArray a(8, 10);
    int64_t v = 4;
    // Fill allocates just the three elements asked for and ignores the step of 10. The step counts
    // again at the next addition, which takes the capacity from 3 to 13.
    ASSERT_TRUE(a.Fill(&v, 3));
    EXPECT_EQ(Values(a), (std::vector<int64_t>{4, 4, 4}));
    EXPECT_EQ(a.GetCapacity(), 3);
    EXPECT_FALSE(a.Fill(&v, 2)) << "only an empty array is filled";
    AddAll(a, {5});
    EXPECT_EQ(a.GetCapacity(), 13);
    a.FreeExtra();
    EXPECT_EQ(a.GetCapacity(), 4);
    EXPECT_EQ(Values(a), (std::vector<int64_t>{4, 4, 4, 5}));
    while (a.GetCount() > 0) a.RemoveAt(0);
    // With no elements left, nothing is kept: the storage goes and the data pointer becomes null.
    a.FreeExtra();
    EXPECT_EQ(a.GetCapacity(), 0);
    EXPECT_EQ(a.GetData(), nullptr);
    AddAll(a, {1});
    a.Free();
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_FALSE(a.Fill(&v, 0));
}

TEST(XArray, FailedGrowthLeavesTheArrayAsItWas) {
    AllocFailureReset reset;
    CXArray a(8, 1);
    AddAll(a, {1, 2});
    const void* data = a.GetData();
    int64_t v = 3;
    // Two additions with a step of 1 leave the array full, so the next Add has to allocate and
    // meets the failure.
    XFailNextAllocations(1);
    EXPECT_FALSE(a.Add(&v));
    XFailNextAllocations(1);
    EXPECT_FALSE(a.InsertAt(&v, 0));
    XFailNextAllocations(0);
    // The same address shows that the old block stays in place when a larger one cannot be had.
    EXPECT_EQ(a.GetData(), data);
    EXPECT_EQ(a.GetCapacity(), 2);
    EXPECT_EQ(Values(a), (std::vector<int64_t>{1, 2}));

    CXArray filled(8, 1);
    XFailNextAllocations(1);
    EXPECT_FALSE(filled.Fill(&v, 4));
    EXPECT_EQ(filled.GetCount(), 0);

    CXArray unsized(0, 1);
    EXPECT_FALSE(unsized.Add(&v)) << "an element size below 1 cannot be stored";
}

TEST(XArray, ArraySizesThatDoNotFitAreRefused) {
    // The product would wrap around to 2 bytes, and a tiny block would pass for a huge array.
    EXPECT_EQ(XAllocArray(SIZE_MAX / 2 + 2, 2), nullptr);
    void* block = XAlloc(8);
    ASSERT_NE(block, nullptr);
    // This product would wrap to 0. The refusal leaves the old block with the caller, who still
    // has to free it.
    EXPECT_EQ(XReallocArray(block, SIZE_MAX / 4 + 1, 8), nullptr);
    XFree(block);
}

TEST(XArray, AllocationHookFailsOnlyTheChosenCalls) {
    AllocFailureReset reset;
    // The second argument is the number of calls let through first: two succeed, the third fails,
    // and the fourth succeeds again.
    XFailNextAllocations(1, 2);
    void* first = XAlloc(4);
    void* second = XAlloc(4);
    void* third = XAlloc(4);
    void* fourth = XAlloc(4);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(third, nullptr);
    EXPECT_NE(fourth, nullptr);
    XFree(first);
    XFree(second);
    XFree(fourth);
}

TEST(XArray, PointerArrayHoldsPointerValues) {
    CXPtrArray a(10);
    int x = 0, y = 0, z = 0;
    ASSERT_TRUE(a.AddPtr(&x));
    ASSERT_TRUE(a.AddPtr(&z));
    ASSERT_TRUE(a.InsertPtrAt(&y, 1));
    EXPECT_EQ(a.GetAt(0), &x);
    EXPECT_EQ(a.GetAt(1), &y);
    EXPECT_EQ(a.GetAt(2), &z);
    EXPECT_EQ(a.GetAt(3), nullptr);
    EXPECT_EQ(a.FindPtr(&z), 2);
    EXPECT_EQ(a.FindPtr(nullptr), -1);
    ASSERT_TRUE(a.SetPtrAt(&x, 2));
    EXPECT_EQ(a.FindPtr(&z), -1);
    EXPECT_EQ(a.GetElementSize(), static_cast<int>(sizeof(void*)));
}

// The host-visible order of the virtual operations, called through the raw table.
TEST(XArray, VirtualOperationsAreInTheirBinarySlots) {
    using GrowFn = bool (*)(CXArray*);
    using DestroyFn = void* (*)(CXArray*, uint32_t);
    using FillFn = bool (*)(CXArray*, const void*, int);
    using FreeExtraFn = void (*)(CXArray*);
    auto* a = new CXPtrArray(5);
    // The first word of the object is taken as the address of its table. The calls below also rely
    // on a member function receiving its object like an ordinary first argument.
    void** table = *reinterpret_cast<void***>(a);
    ASSERT_TRUE(reinterpret_cast<GrowFn>(table[0])(a));
    EXPECT_EQ(a->GetCapacity(), 5);
    reinterpret_cast<FreeExtraFn>(table[3])(a);
    EXPECT_EQ(a->GetCapacity(), 0);
    void* p = a;
    ASSERT_TRUE(reinterpret_cast<FillFn>(table[2])(a, &p, 2));
    EXPECT_EQ(a->GetCount(), 2);
    a->Free();
    // Slot 4 fills as slot 2 does, and the array has to be emptied first because Fill refuses one
    // that holds elements.
    ASSERT_TRUE(reinterpret_cast<FillFn>(table[4])(a, &p, 3));
    EXPECT_EQ(a->GetAt(2), p);
    // This call destroys the object and frees its memory, so it must come last. The answer is
    // compared with the address saved in p, without touching the object.
    EXPECT_EQ(reinterpret_cast<DestroyFn>(table[1])(a, CXArray::kDeleteMemory), p);
}

TEST(XArray, DeletingDestructorWithoutMemoryFlagOnlyDestroys) {
    // The object lives in a local buffer, so its memory must not go back to the heap. Flag 0 asks
    // for destruction alone.
    alignas(CXArray) unsigned char place[sizeof(CXArray)];
    auto* a = new (place) CXArray(8, 1);
    int64_t v = 1;
    a->Add(&v);
    // The storage is freed (a leak checker sees it), the object's own memory is not touched.
    EXPECT_EQ(a->DeletingDestructor(0), static_cast<void*>(place));
}

}  // namespace
