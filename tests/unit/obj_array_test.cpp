/*
 * Checks that arrays of reference-counted objects give back one reference per element, and at the
 * right moment. Probes write their id to a log when they are destroyed, so the log shows both the
 * order of the releases and which elements survived. Native probes with a plain refCount go into
 * CXObjArray and CXSharedObjArray; SharedProbe objects, counted through AddRef and Release, go
 * into CXRefArray and CXSharedRefArray. Each test declares its log before the array, because
 * destroying the array still writes to it.
 */
#include "base/obj_array.h"

#include <gtest/gtest.h>

#include <vector>

#include "refcount_probes.h"

namespace {

// Records, at its destruction, how many elements its array still held.
struct ArrayWatchingProbe : NativeProbe {
    ArrayWatchingProbe(int id, std::vector<int>* log, CXArray* array, std::vector<int>* counts)
        : NativeProbe(id, log), array(array), counts(counts) {}
    // Runs in the middle of the array's release, so the count it reads tells whether the element
    // was taken out before or after it was released.
    ~ArrayWatchingProbe() { counts->push_back(array->GetCount()); }
    void* DeletingDestructor(uint32_t flags) override { return DestroySelfAs(this, flags); }

    CXArray* array;
    std::vector<int>* counts;
};

TEST(ObjArrayTest, DestructionReleasesFromTheLastElementAndOnlyLowersSharedCounts) {
    std::vector<int> log;
    std::vector<int> counts;
    // Two references: one for the array to give back, one that the test keeps until its last line.
    auto* heldElsewhere = NewNativeProbe(2, &log, 2);
    {
        CXObjArray array(1);
        for (int id = 0; id < 5; ++id) {
            NativeProbe* probe = id == 2 ? heldElsewhere : new ArrayWatchingProbe(id, &log, &array, &counts);
            // AddPtr takes over the caller's reference and adds none, so a new probe must hold
            // exactly one; id 2 already has its two.
            if (id != 2) probe->refCount = 1;
            ASSERT_TRUE(array.AddPtr(probe));
        }
        ASSERT_TRUE(array.AddPtr(nullptr));  // a null element is skipped
    }
    // Id 2 is absent because its count only fell from 2 to 1.
    EXPECT_EQ(log, (std::vector<int>{4, 3, 1, 0}));
    // Each element had left the array before its release: element i saw i elements.
    EXPECT_EQ(counts, (std::vector<int>{4, 3, 1, 0}));
    EXPECT_EQ(heldElsewhere->refCount, 1);
    ReleaseElement(nullptr, heldElsewhere);
}

TEST(ObjArrayTest, ReleaseAllEmptiesTheArrayForReuse) {
    std::vector<int> log;
    CXObjArray array(10);
    for (int id = 0; id < 3; ++id) array.AddPtr(NewNativeProbe(id, &log));
    array.ReleaseAll();
    EXPECT_EQ(array.GetCount(), 0);
    EXPECT_EQ(log, (std::vector<int>{2, 1, 0}));
    array.AddPtr(NewNativeProbe(7, &log));
    EXPECT_EQ(array.GetObjectAt(0)->refCount, 1);
    // Index 1 equals the count, so it lies just past the end and gives null.
    EXPECT_EQ(array.GetObjectAt(1), nullptr);
}

TEST(ObjArrayTest, SharedObjArrayIsDestroyedByItsLastRelease) {
    std::vector<int> log;
    auto* array = new CXSharedObjArray(1);
    array->AddPtr(NewNativeProbe(1, &log));
    array->AddPtr(NewNativeProbe(2, &log));
    IXRefCounted* counted = array;  // the counted part sits apart from the array's start
    // A new shared array starts at zero references, so the first AddRef returns 1.
    EXPECT_EQ(counted->AddRef(), 1);
    EXPECT_EQ(counted->AddRef(), 2);
    EXPECT_EQ(counted->Release(), 1);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(counted->Release(), 0);
    EXPECT_EQ(log, (std::vector<int>{2, 1}));
}

TEST(ObjArrayTest, SharedArraysAreDestroyedWholeThroughEitherTable) {
    std::vector<int> log;
    auto* objects = new CXSharedObjArray(1);
    objects->AddPtr(NewNativeProbe(1, &log));
    // Destroys the array directly through its first base, without any count; the second half does
    // the same through the counted base. Both must reach the elements.
    static_cast<CXArray*>(objects)->DeletingDestructor(CXArray::kDeleteMemory);
    EXPECT_EQ(log, std::vector<int>{1});

    auto* refs = new CXSharedRefArray(1);
    auto* element = new SharedProbe(2, &log);
    element->AddRef();
    refs->AddPtr(element);
    static_cast<IXRefCounted*>(refs)->DeletingDestructor(IXRefCounted::kDeleteMemory);
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
}

TEST(ObjArrayTest, RefArrayReleasesEachElementThroughItsOwnRelease) {
    std::vector<int> log;
    auto* kept = new SharedProbe(9, &log);
    kept->AddRef();
    kept->AddRef();
    {
        CXRefArray array(1);
        for (int id = 0; id < 3; ++id) {
            auto* probe = new SharedProbe(id, &log);
            probe->AddRef();
            array.AddPtr(probe);
        }
        array.AddPtr(kept);
        array.AddPtr(nullptr);
        // Ids 0 to 2 fill indexes 0 to 2, which puts kept at 3.
        EXPECT_EQ(array.GetRefAt(3), kept);
    }
    EXPECT_EQ(log, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(kept->Release(), 0);
    EXPECT_EQ(log.back(), 9);

    auto* shared = new CXSharedRefArray(1);
    auto* element = new SharedProbe(5, &log);
    element->AddRef();
    shared->AddPtr(element);
    shared->AddRef();
    EXPECT_EQ(shared->Release(), 0);
    EXPECT_EQ(log.back(), 5);
}

}  // namespace
