/*
 * Checks who owns the references in the three object maps, keyed by integer, by address and by
 * name. A successful add hands the caller's reference to the map, and a removal, ReleaseAll or the
 * map's destruction gives it back; a failed add or a refused removal leaves the counts as they
 * were. Probes log their id when destroyed, so the size of the log counts the objects that died.
 * The name map also has a cached key and value, which must not outlive the entry they point to.
 */
#include "base/obj_maps.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/alloc.h"
#include "base/wtext.h"
#include "refcount_probes.h"

namespace {

TEST(ObjMapsTest, DestructionReleasesEveryValueOnce) {
    std::vector<int> log;
    auto* shared = NewNativeProbe(1, &log, 2);  // also held by the test
    {
        CXObjHashTable map;
        // Ids 2 to 20 are 19 probes with one reference each; together with the shared one the map
        // holds 20 values.
        for (int id = 2; id <= 20; ++id) ASSERT_EQ(map.AddObject(IntegerKey(id), NewNativeProbe(id, &log)), 1);
        ASSERT_EQ(map.AddObject(IntegerKey(1), shared), 1);
    }
    EXPECT_EQ(log.size(), 19u);
    EXPECT_EQ(shared->refCount, 1);
    ReleaseElement(nullptr, shared);
    EXPECT_EQ(log.size(), 20u);
}

TEST(ObjMapsTest, RemoveObjectReleasesOnlyTheVeryObject) {
    std::vector<int> log;
    CXObjHandleMap map;
    auto* stored = NewNativeProbe(1, &log);
    // Lives on the stack with a count of 1, so a mistaken release would show in refCount.
    NativeProbe stranger(2, nullptr);
    stranger.refCount = 1;
    // The key is the address of the local variable, not the probe's own address.
    map.AddObject(&stored, stored);
    EXPECT_EQ(map.FindObject(&stored), stored);
    // Right key but another object: refused. Two lines below it is the right object under a key
    // that was not added.
    EXPECT_EQ(map.RemoveObject(&stored, &stranger), 0);
    EXPECT_EQ(stranger.refCount, 1);
    EXPECT_EQ(map.RemoveObject(&stranger, stored), 0);
    EXPECT_EQ(map.GetCount(), 1);
    EXPECT_EQ(map.RemoveObject(&stored, stored), 1);
    EXPECT_EQ(log, std::vector<int>{1});
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_EQ(map.FindObject(&stored), nullptr);
}

// A value that leaves its map when it is destroyed, as a registered object that unregisters itself.
struct SelfRemovingProbe : NativeProbe {
    SelfRemovingProbe(int id, std::vector<int>* log, CXObjHashTable* map) : NativeProbe(id, log), map(map) {}
    // Calls back into the map while the map is releasing this very value. Finding the entry again
    // would release the object a second time.
    ~SelfRemovingProbe() { removedItself = map->RemoveObject(IntegerKey(id), this); }
    void* DeletingDestructor(uint32_t flags) override { return DestroySelfAs(this, flags); }

    CXObjHashTable* map;
    // Starts at -1, so a 0 proves that the destructor ran and that the map no longer had the
    // entry.
    static inline int removedItself = -1;
};

TEST(ObjMapsTest, ValueThatReachesBackIntoItsMapIsNotReleasedTwice) {
    std::vector<int> log;
    CXObjHashTable map;
    auto* probe = new SelfRemovingProbe(5, &log, &map);
    probe->refCount = 1;
    map.AddObject(IntegerKey(5), probe);
    // Thirty more entries make the table grow, so ReleaseAll must also bring the size class back
    // to 0.
    for (int id = 100; id < 130; ++id) map.AddObject(IntegerKey(id), NewNativeProbe(id, &log));
    ASSERT_GT(map.GetSizeClass(), 0);
    map.ReleaseAll();
    EXPECT_EQ(SelfRemovingProbe::removedItself, 0);
    EXPECT_EQ(log.size(), 31u);
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_EQ(map.GetSizeClass(), 0);
}

TEST(ObjMapsTest, NameMapFindsKeysRegardlessOfLetterCase) {
    std::vector<int> log;
    CXObjNameMap map;
    char16_t name[] = u"Server=Local;User=Ann";
    auto* probe = NewNativeProbe(1, &log);
    ASSERT_EQ(map.AddName(name, probe), 1);
    name[0] = u'X';  // the map keeps its own copy
    const char16_t* stored = nullptr;
    for (const char16_t* variant : {u"Server=Local;User=Ann", u"SERVER=LOCAL;USER=ANN", u"server=local;user=ann"}) {
        EXPECT_EQ(map.FindName(variant, &stored), probe);
        // The key handed back has the spelling it was added with, not that of the lookup.
        EXPECT_EQ(WCmp(stored, u"Server=Local;User=Ann"), 0);
    }
    EXPECT_EQ(map.FindName(u"Server=Local;User=Bob"), nullptr);
    EXPECT_EQ(map.RemoveName(u"SERVER=local;user=ANN", probe), 1);
    EXPECT_EQ(log, std::vector<int>{1});
}

TEST(ObjMapsTest, NameMapClearsTheCacheOnlyForItsOwnEntry) {
    std::vector<int> log;
    CXObjNameMap map;
    auto* first = NewNativeProbe(1, &log);
    auto* second = NewNativeProbe(2, &log);
    map.AddName(u"first", first);
    map.AddName(u"second", second);
    const char16_t* key = nullptr;
    // The test fills the cache by hand, with the key pointer owned by the map; that pointer dies
    // with the entry.
    map.cachedValue = map.FindName(u"first", &key);
    map.cachedKey = key;

    EXPECT_EQ(map.RemoveName(u"second", first), 0);  // not the object stored there
    EXPECT_EQ(map.RemoveName(u"second", second), 1);
    EXPECT_EQ(map.cachedValue, first);
    EXPECT_EQ(map.RemoveName(u"first", first), 1);
    EXPECT_EQ(map.cachedKey, nullptr);
    EXPECT_EQ(map.cachedValue, nullptr);
    EXPECT_EQ(log, (std::vector<int>{2, 1}));
}

TEST(ObjMapsTest, NameMapDestructionFreesKeysReleasesValuesAndClearsTheCache) {
    std::vector<int> log;
    auto* map = new CXObjNameMap;
    char16_t name[] = u"name-00";
    for (int id = 0; id < 12; ++id) {
        // Writes the two digits over the zeros, so id 11 gives "name-11". One buffer serves all
        // twelve names because the map copies each key.
        name[5] = static_cast<char16_t>(u'0' + id / 10);
        name[6] = static_cast<char16_t>(u'0' + id % 10);
        ASSERT_EQ(map->AddName(name, NewNativeProbe(id, &log)), 1);
    }
    map->cachedValue = map->FindName(u"NAME-03", &map->cachedKey);
    map->ReleaseAll();
    EXPECT_EQ(map->cachedKey, nullptr);
    EXPECT_EQ(map->cachedValue, nullptr);
    EXPECT_EQ(log.size(), 12u);
    // Gives the destructor something to release, since ReleaseAll has already emptied the map.
    map->AddName(u"again", NewNativeProbe(99, &log));
    // Destroyed through the table's slot 0, as a registry held by pointer is.
    static_cast<CXHashTable*>(map)->DeletingDestructor(CXHashTable::kDeleteMemory);
    EXPECT_EQ(log.back(), 99);
}

TEST(ObjMapsTest, NameMapAddFailureLeavesTheReferenceWithTheCaller) {
    CXObjNameMap map;
    NativeProbe probe(1, nullptr);
    probe.refCount = 1;
    // Makes the next allocation fail, so the add stops partway. The probe is on the stack and must
    // keep its one reference.
    XFailNextAllocations(1);
    EXPECT_EQ(map.AddName(u"key", &probe), 0);
    XFailNextAllocations(0);
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_EQ(probe.refCount, 1);
}

}  // namespace
