/*
 * Checks when two kinds of counted object are destroyed: one with plain reference and hold counts,
 * and one counted through its own AddRef and Release. Each probe writes its id to a log on
 * destruction, so an empty log means it still exists and one entry means it went exactly once. The
 * log must outlive the probe, and a probe that is expected to survive the calls is destroyed by
 * hand.
 */
#include "base/refcount.h"

#include <gtest/gtest.h>

#include <new>
#include <thread>
#include <vector>

#include "refcount_probes.h"

namespace {

TEST(RefCountTest, ReleaseElementDestroysOnlyWhenBothCountsReachZero) {
    struct Case {
        int refCount, holdCount;
        bool destroyed;
        int refCountAfter;
    };
    // Traced for {1, 1}: the release takes refCount to 0, holdCount stays 1 and the log stays
    // empty. With {0, 0} both counts are already 0, so that row shows that only a real decrement
    // destroys.
    const Case cases[] = {
        {1, 0, true, 0},   // the last reference
        {1, 1, false, 0},  // a hold keeps it alive
        {2, 0, false, 1},
        {0, 0, false, 0},  // an unbalanced release is left alone
        {0, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ref " << c.refCount << " hold " << c.holdCount);
        std::vector<int> log;
        auto* probe = new NativeProbe(1, &log);
        probe->refCount = c.refCount;
        probe->holdCount = c.holdCount;
        ReleaseElement(nullptr, probe);
        EXPECT_EQ(log.size(), c.destroyed ? 1u : 0u);
        // The counts may be read only on a survivor, as a destroyed probe is freed memory.
        if (!c.destroyed) {
            EXPECT_EQ(probe->refCount, c.refCountAfter);
            EXPECT_EQ(probe->holdCount, c.holdCount);
            probe->DeletingDestructor(CNativeObject::kDeleteMemory);
        }
    }
    ReleaseElement(nullptr, nullptr);
}

TEST(RefCountTest, ReleaseHoldMirrorsReleaseElement) {
    std::vector<int> log;
    auto* probe = new NativeProbe(1, &log);
    probe->refCount = 1;
    probe->holdCount = 1;
    ReleaseHold(probe);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(probe->holdCount, 0);
    ReleaseHold(probe);  // already 0: nothing happens
    EXPECT_TRUE(log.empty());
    ReleaseElement(nullptr, probe);
    EXPECT_EQ(log, std::vector<int>{1});
    ReleaseHold(nullptr);
}

TEST(RefCountTest, AddRefRoutinesIgnoreNull) {
    NativeProbe probe(1, nullptr);
    AddRefElement(nullptr, &probe);
    IncrementRefCount(&probe);
    EXPECT_EQ(probe.refCount, 2);
    AddRefElement(nullptr, nullptr);
    IncrementRefCount(nullptr);
    EXPECT_EQ(probe.Reserved1(), 0);
}

TEST(RefCountTest, DeletingDestructorWithoutMemoryFlagOnlyDestroys) {
    std::vector<int> log;
    // Flag 0 runs the destructor without freeing, so the probe is built in stack storage that no
    // delete may touch.
    alignas(NativeProbe) unsigned char storage[sizeof(NativeProbe)];
    auto* probe = new (storage) NativeProbe(7, &log);
    EXPECT_EQ(probe->DeletingDestructor(0), static_cast<void*>(storage));
    EXPECT_EQ(log, std::vector<int>{7});
}

TEST(RefCountTest, SharedReleaseAnswersNewCountAndDestroysAtZero) {
    std::vector<int> log;
    auto* probe = new SharedProbe(1, &log);
    EXPECT_EQ(probe->AddRef(), 1);
    EXPECT_EQ(probe->AddRef(), 2);
    EXPECT_EQ(probe->Release(), 1);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(probe->Release(), 0);
    EXPECT_EQ(log, std::vector<int>{1});
}

TEST(RefCountTest, SharedReleaseOfZeroCountChangesNothing) {
    std::vector<int> log;
    auto* probe = new SharedProbe(1, &log);
    EXPECT_EQ(probe->Release(), 0);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(probe->refCount.load(), 0);
    probe->DeletingDestructor(IXRefCounted::kDeleteMemory);
}

TEST(RefCountTest, SharedCountSurvivesConcurrentReleases) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 10000;
    std::vector<int> log;
    auto* probe = new SharedProbe(1, &log);
    // Keeps the count at 1 or more, so no thread's Release can destroy the probe while others use
    // it. The 4 x 10000 pairs cancel out, which leaves just this reference for the last Release.
    probe->AddRef();  // the test's own reference
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([probe] {
            for (int i = 0; i < kRounds; ++i) {
                probe->AddRef();
                probe->Release();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(probe->Release(), 0);
    EXPECT_EQ(log, std::vector<int>{1});
}

TEST(RefCountTest, ReleaseIfSetCallsReleaseAndKeepsThePointer) {
    std::vector<int> log;
    SharedProbe* probe = new SharedProbe(1, &log);
    probe->AddRef();
    probe->AddRef();
    ReleaseIfSet(&probe);
    EXPECT_NE(probe, nullptr);
    EXPECT_EQ(probe->refCount.load(), 1);
    SharedProbe* none = nullptr;
    ReleaseIfSet(&none);
    ReleaseIfSet<SharedProbe>(nullptr);
    // Takes the count from 1 to 0; probe still holds the old address, which is no longer valid.
    ReleaseIfSet(&probe);
    EXPECT_EQ(log, std::vector<int>{1});
}

}  // namespace
