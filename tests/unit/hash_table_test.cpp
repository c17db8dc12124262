/*
 * Drives the hash table through adds, removals, iteration and resizing, and checks its count, size
 * class and lookups along the way. Many tests fill an IntTable through AddKeys, change it, and
 * then let ExpectKeys confirm that a run of keys still leads to the right entries. Two pieces of
 * state shape the results: an open iteration holds back shrinking, and an armed allocation failure
 * makes a resize fail until it is used up or cleared. Further tests compare the table with a
 * standard multimap, check the case-folding hash and call methods through the raw virtual table.
 */
#include "base/hash_table.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "base/alloc.h"
#include "base/host_locale.h"

namespace {

// A table of integer keys; values are the key plus an offset so that a wrong entry shows.
class IntTable : public CXHashTable {
public:
    // Both functions have to be in place before the first key is added, since each lookup depends
    // on the same hash and comparison that placed the entry.
    IntTable() {
        SetCompareFunction(KeysDiffer);
        SetHashFunction(HashInteger);
    }
};

// The result is a number in pointer form, here only compared and never dereferenced.
void* ValueOf(uintptr_t key) { return reinterpret_cast<void*>(key + 1000); }

// Both ends of the range are included. A failed ASSERT leaves only this helper, so the calling
// test carries on with a partly filled table.
void AddKeys(CXHashTable& table, uintptr_t first, uintptr_t last) {
    for (uintptr_t key = first; key <= last; ++key) ASSERT_EQ(table.Add(IntegerKey(key), ValueOf(key)), 1);
}

void ExpectKeys(CXHashTable& table, uintptr_t first, uintptr_t last) {
    for (uintptr_t key = first; key <= last; ++key) {
        void* value = nullptr;
        const void* stored = nullptr;
        // Asking for the stored key as well as the value shows an entry whose two halves no longer
        // belong together.
        ASSERT_EQ(table.Lookup(IntegerKey(key), &value, &stored), 1) << key;
        EXPECT_EQ(value, ValueOf(key));
        EXPECT_EQ(stored, IntegerKey(key));
    }
}

// Lets the given number of allocations succeed and then makes the next ones fail. The destructor
// clears whatever was not used up, so a failure cannot leak into later code or another test.
struct ScopedAllocationFailure {
    ScopedAllocationFailure(int count, int after) { XFailNextAllocations(count, after); }
    ~ScopedAllocationFailure() { XFailNextAllocations(0); }
};

TEST(HashTableTest, PrimeTableFitsTheUnsignedBucketCount) {
    EXPECT_EQ(CXHashTable::PrimeOfClass(0), 17u);
    EXPECT_EQ(CXHashTable::PrimeOfClass(2), 97u);
    EXPECT_EQ(CXHashTable::PrimeOfClass(27), 3221225473u);
    EXPECT_EQ(CXHashTable::PrimeOfClass(28), 4294967291u);
    // A class past the end of the table answers 0 instead of reading beyond it.
    EXPECT_EQ(CXHashTable::PrimeOfClass(29), 0u);
    // Choosing the smallest fitting class only works while the primes rise strictly.
    for (int c = 1; c < CXHashTable::kSizeClassCount; ++c) {
        EXPECT_GT(CXHashTable::PrimeOfClass(c), CXHashTable::PrimeOfClass(c - 1));
    }
}

// The capacity is half the bucket count, rounded down: 17 buckets hold 8 entries and 53 hold 26.
// Eight keys therefore fill class 0 and the ninth forces the growth.
TEST(HashTableTest, NinthAddGrowsToTheNextClass) {
    IntTable table;
    EXPECT_EQ(table.GetBucketCount(), 17u);
    EXPECT_EQ(table.GetCapacity(), 8);
    AddKeys(table, 1, 8);
    EXPECT_EQ(table.GetSizeClass(), 0);
    AddKeys(table, 9, 9);
    EXPECT_EQ(table.GetSizeClass(), 1);
    EXPECT_EQ(table.GetBucketCount(), 53u);
    EXPECT_EQ(table.GetCapacity(), 26);
    EXPECT_EQ(table.GetCount(), 9);
    ExpectKeys(table, 1, 9);
}

TEST(HashTableTest, ShrinksBackWhenTheCountFallsBelowAQuarterOfThePreviousPrime) {
    IntTable table;
    // Twenty-six keys fill class 1 exactly, without growing further.
    AddKeys(table, 1, 26);
    ASSERT_EQ(table.GetSizeClass(), 1);
    for (uintptr_t key = 26; key > 4; --key) ASSERT_EQ(table.Remove(IntegerKey(key), nullptr, nullptr), 1);
    EXPECT_EQ(table.GetCount(), 4);
    EXPECT_EQ(table.GetSizeClass(), 1);  // 4 is not below 17 / 4
    // Three entries are left, which is below 17 / 4 = 4 in integer division, so this removal
    // triggers the shrink.
    ASSERT_EQ(table.Remove(IntegerKey(4), nullptr, nullptr), 1);
    EXPECT_EQ(table.GetSizeClass(), 0);
    EXPECT_EQ(table.GetBucketCount(), 17u);
    EXPECT_EQ(table.GetCapacity(), 8);
    ExpectKeys(table, 1, 3);
    // The rebuilt free list serves further additions up to the class's capacity.
    AddKeys(table, 100, 104);
    // Three old keys and five new ones make eight, exactly the capacity, so a free entry lost in
    // the rebuild would show as growth.
    EXPECT_EQ(table.GetSizeClass(), 0);
    ExpectKeys(table, 100, 104);
    ExpectKeys(table, 1, 3);
}

TEST(HashTableTest, NoShrinkDuringAnIteration) {
    IntTable table;
    AddKeys(table, 1, 26);
    int32_t cursor = 0;
    // One step is enough to open an iteration, and it stays open because the loop is never run to
    // its end.
    ASSERT_EQ(table.Iterate(&cursor, 0, nullptr, nullptr), 1);
    // Three keys remain, few enough to shrink outside an iteration, yet the class must hold: a
    // rebuild here could move entries under the cursor.
    for (uintptr_t key = 26; key > 3; --key) ASSERT_EQ(table.Remove(IntegerKey(key), nullptr, nullptr), 1);
    EXPECT_EQ(table.GetSizeClass(), 1);
    // An iteration abandoned early has to be closed by hand, or the depth would stay above zero
    // and go on blocking shrinks.
    table.EndIterate();
    EXPECT_EQ(table.GetIterationDepth(), 0);
    ExpectKeys(table, 1, 3);
    // The next removal outside the iteration shrinks.
    ASSERT_EQ(table.Remove(IntegerKey(3), nullptr, nullptr), 1);
    EXPECT_EQ(table.GetSizeClass(), 0);
    ExpectKeys(table, 1, 2);
}

TEST(HashTableTest, ShrinkLandsInTheSmallestClassThatHoldsTheCount) {
    IntTable table;
    // Class 2 has 97 buckets and holds 48 entries, so 60 keys need class 3.
    AddKeys(table, 1, 60);
    ASSERT_EQ(table.GetSizeClass(), 3);
    int32_t cursor = 0;
    void* value = nullptr;
    const void* key = nullptr;
    // Remove all but the two highest keys during an iteration: no shrinking yet.
    while (table.Iterate(&cursor, 0, &value, &key) == 1) {
        // Removing the entry just handed out is allowed and must not disturb the cursor.
        if (reinterpret_cast<uintptr_t>(key) <= 58) table.Remove(key, nullptr, nullptr);
    }
    ASSERT_EQ(table.GetCount(), 2);
    EXPECT_EQ(table.GetSizeClass(), 3);
    // One entry is left, and the table drops from class 3 straight to class 0 instead of one class
    // per removal.
    ASSERT_EQ(table.Remove(IntegerKey(59), nullptr, nullptr), 1);
    EXPECT_EQ(table.GetSizeClass(), 0);
    ExpectKeys(table, 60, 60);
}

TEST(HashTableTest, DuplicateKeysAreKeptAndMetLastAddedFirst) {
    IntTable table;
    int first = 0, second = 0;
    ASSERT_EQ(table.Add(IntegerKey(5), &first), 1);
    ASSERT_EQ(table.Add(IntegerKey(5), &second), 1);
    EXPECT_EQ(table.GetCount(), 2);
    // Equal keys behave like a stack: lookup and removal both meet the newest entry first, and
    // each removal uncovers the one before.
    EXPECT_EQ(table.Find(IntegerKey(5)), &second);
    void* value = nullptr;
    ASSERT_EQ(table.Remove(IntegerKey(5), &value, nullptr), 1);
    EXPECT_EQ(value, &second);
    ASSERT_EQ(table.Remove(IntegerKey(5), &value, nullptr), 1);
    EXPECT_EQ(value, &first);
    EXPECT_EQ(table.Remove(IntegerKey(5), &value, nullptr), 0);
    EXPECT_EQ(table.Find(IntegerKey(5)), nullptr);
}

TEST(HashTableTest, RemoveEntryRemovesTheVeryValueAmongDuplicates) {
    IntTable table;
    int first = 0, second = 0, other = 0;
    table.Add(IntegerKey(5), &first);
    table.Add(IntegerKey(5), &second);
    // All three integers hold 0, so only their addresses tell them apart. The key exists but this
    // address was never stored, so nothing is removed.
    EXPECT_EQ(table.RemoveEntry(IntegerKey(5), &other, nullptr), 0);
    const void* key = nullptr;
    // The older entry lies behind the newer one, so the search has to go past an entry with an
    // equal key and a different value.
    EXPECT_EQ(table.RemoveEntry(IntegerKey(5), &first, &key), 1);
    EXPECT_EQ(key, IntegerKey(5));
    EXPECT_EQ(table.Find(IntegerKey(5)), &second);
    EXPECT_EQ(table.GetCount(), 1);
}

TEST(HashTableTest, IterationWithRemovalEmptiesTheTableAndKeepsItsClass) {
    IntTable table;
    AddKeys(table, 1, 30);
    ASSERT_EQ(table.GetSizeClass(), 2);
    std::map<uintptr_t, int> seen;
    int32_t cursor = 0;
    void* value = nullptr;
    const void* key = nullptr;
    // With 1 as the second argument, each entry is removed as it is handed out.
    while (table.Iterate(&cursor, 1, &value, &key) == 1) {
        EXPECT_EQ(value, ValueOf(reinterpret_cast<uintptr_t>(key)));
        ++seen[reinterpret_cast<uintptr_t>(key)];
    }
    EXPECT_EQ(seen.size(), 30u);
    for (const auto& [k, times] : seen) EXPECT_EQ(times, 1) << k;
    EXPECT_EQ(table.GetCount(), 0);
    EXPECT_EQ(table.GetSizeClass(), 2);
    // Running the iteration to its end closes it, so no EndIterate is needed here.
    EXPECT_EQ(table.GetIterationDepth(), 0);
    EXPECT_EQ(table.Find(IntegerKey(1)), nullptr);
    // The emptied table is whole: it can be filled again.
    AddKeys(table, 1, 40);
    // Class 2 holds 48 entries, so these 40 fit without growing.
    ExpectKeys(table, 1, 40);
}

// Eight keys fill class 0, and adding ten more in the first step makes 18, which needs class 1.
// Only the original keys are promised exactly one visit; whether the new ones are met is left
// open.
TEST(HashTableTest, AddDuringAnIterationKeepsItValid) {
    IntTable table;
    AddKeys(table, 1, 8);
    std::map<uintptr_t, int> seen;
    int32_t cursor = 0;
    const void* key = nullptr;
    bool added = false;
    while (table.Iterate(&cursor, 0, nullptr, &key) == 1) {
        ++seen[reinterpret_cast<uintptr_t>(key)];
        if (!added) {
            AddKeys(table, 101, 110);  // grows to class 1 mid-iteration
            added = true;
        }
    }
    EXPECT_EQ(table.GetSizeClass(), 1);
    // Indexing the map creates a zero for a key that was never visited, so a skipped key fails
    // here as well as a repeated one.
    for (uintptr_t k = 1; k <= 8; ++k) EXPECT_EQ(seen[k], 1) << k;
    EXPECT_EQ(table.GetIterationDepth(), 0);
}

TEST(HashTableTest, RemoveAllResizesOnlyANonEmptyTable) {
    IntTable table;
    AddKeys(table, 1, 30);
    int32_t cursor = 0;
    // The loop condition does the work: it removes every entry but keeps the class, which gives an
    // empty table that is still in class 2.
    while (table.Iterate(&cursor, 1, nullptr, nullptr) == 1) {
    }
    ASSERT_EQ(table.GetSizeClass(), 2);
    table.RemoveAll(0);  // empty: nothing changes, not even the class
    EXPECT_EQ(table.GetSizeClass(), 2);

    struct Case {
        int32_t wanted;
        int sizeClass;
    };
    // The class is the smallest whose capacity holds the wanted count: 8 still fits class 0, 9
    // needs class 1. A negative count is treated like none.
    const Case cases[] = {{0, 0}, {7, 0}, {8, 0}, {9, 1}, {100, 4}, {-5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        // Each round starts from the class the previous one left, so the last row falls from class
        // 4 to 0; the result must depend on the wanted count alone.
        AddKeys(table, 1, 30);
        table.RemoveAll(c.wanted);
        EXPECT_EQ(table.GetCount(), 0);
        EXPECT_EQ(table.GetSizeClass(), c.sizeClass);
        EXPECT_EQ(table.Find(IntegerKey(1)), nullptr);
    }
    AddKeys(table, 1, 3);
    ExpectKeys(table, 1, 3);
}

TEST(HashTableTest, SetValueAtAndSetKeyAtAddressUsedEntriesOnly) {
    IntTable table;
    int original = 0, replacement = 0;
    table.Add(IntegerKey(10), &original);
    void* old = nullptr;
    const void* oldKey = nullptr;
    // Valid indexes run from 1 to the capacity, so 0, a negative number and one past the end must
    // all be refused.
    for (int32_t index : {0, -1, table.GetCapacity() + 1}) {
        EXPECT_EQ(table.SetValueAt(index, &replacement, &old), 0) << index;
        EXPECT_EQ(table.SetKeyAt(index, IntegerKey(11), &oldKey), 0) << index;
    }
    int32_t cursor = 0;
    ASSERT_EQ(table.Iterate(&cursor, 0, nullptr, nullptr), 1);
    // The cursor names the entry just given.
    EXPECT_EQ(table.SetValueAt(cursor, &replacement, &old), 1);
    EXPECT_EQ(old, &original);
    EXPECT_EQ(table.Find(IntegerKey(10)), &replacement);
    // An index past the last used entry names a free one.
    EXPECT_EQ(table.SetValueAt(cursor + 1, &original, &old), 0);
    table.EndIterate();

    // A new key is found under its own bucket, the old one no longer.
    for (uintptr_t newKey : {uintptr_t{10 + 17}, uintptr_t{11}}) {
        SCOPED_TRACE(newKey);
        const void* previous = nullptr;
        ASSERT_EQ(table.SetKeyAt(cursor, IntegerKey(newKey), &previous), 1);
        EXPECT_EQ(table.Find(IntegerKey(newKey)), &replacement);
        // Looking up the key that SetKeyAt handed back checks both that the right one was returned
        // and that it can no longer be found.
        EXPECT_EQ(table.Find(previous), nullptr);
    }
    ASSERT_EQ(table.Remove(IntegerKey(11), nullptr, nullptr), 1);
    EXPECT_EQ(table.GetCount(), 0);
}

TEST(HashTableTest, FailedGrowthLeavesTheTableIntact) {
    // First the bucket array, then the entry array fails.
    for (int after : {0, 1}) {
        SCOPED_TRACE(after);
        IntTable table;
        AddKeys(table, 1, 8);
        {
            // The inner scope ends the failure before the checks, because adding key 9 again
            // further down needs working allocations.
            ScopedAllocationFailure failure(1, after);
            EXPECT_EQ(table.Add(IntegerKey(9), ValueOf(9)), 0);
        }
        EXPECT_EQ(table.GetSizeClass(), 0);
        EXPECT_EQ(table.GetCount(), 8);
        EXPECT_EQ(table.GetCapacity(), 8);
        ExpectKeys(table, 1, 8);
        EXPECT_EQ(table.Find(IntegerKey(9)), nullptr);
        AddKeys(table, 9, 9);
        EXPECT_EQ(table.GetSizeClass(), 1);
        ExpectKeys(table, 1, 9);
    }
}

TEST(HashTableTest, FailedShrinkStillReportsTheRemoval) {
    IntTable table;
    AddKeys(table, 1, 9);
    for (uintptr_t key = 9; key > 4; --key) table.Remove(IntegerKey(key), nullptr, nullptr);
    {
        ScopedAllocationFailure failure(1, 0);
        // Removing key 4 leaves three entries and so starts a shrink, whose first allocation
        // fails. The answer is still 1, since the entry itself is gone.
        EXPECT_EQ(table.Remove(IntegerKey(4), nullptr, nullptr), 1);
    }
    EXPECT_EQ(table.GetSizeClass(), 1);
    EXPECT_EQ(table.GetCount(), 3);
    ExpectKeys(table, 1, 3);
    EXPECT_EQ(table.Find(IntegerKey(4)), nullptr);
    // Two entries are still below the limit of four, so the next removal tries the shrink again
    // and now succeeds.
    EXPECT_EQ(table.Remove(IntegerKey(3), nullptr, nullptr), 1);
    EXPECT_EQ(table.GetSizeClass(), 0);
    ExpectKeys(table, 1, 2);
}

TEST(HashTableTest, TableWithoutArraysFindsNothingAndAllocatesOnAdd) {
    // The failure must be armed before the table is declared, because the constructor makes the
    // allocation that has to fail.
    ScopedAllocationFailure failure(1, 0);
    IntTable table;
    XFailNextAllocations(0);
    EXPECT_EQ(table.GetCapacity(), 0);
    EXPECT_EQ(table.Find(IntegerKey(1)), nullptr);
    EXPECT_EQ(table.Remove(IntegerKey(1), nullptr, nullptr), 0);
    int32_t cursor = 0;
    EXPECT_EQ(table.Iterate(&cursor, 0, nullptr, nullptr), 0);
    EXPECT_EQ(table.GetIterationDepth(), 0);
    // Rebuilding or shrinking without arrays must do nothing; the adds that follow then create the
    // arrays and grow them once.
    table.Rehash();
    EXPECT_EQ(table.Shrink(), 0);
    AddKeys(table, 1, 9);
    ExpectKeys(table, 1, 9);
}

TEST(HashTableTest, RandomOperationsAgreeWithAModel) {
    IntTable table;
    std::multimap<uintptr_t, uintptr_t> model;
    // The fixed seed and plain remainders give the same sequence of steps on every run, so a
    // failure can be repeated.
    std::mt19937 random(12345);
    uintptr_t serial = 0;
    for (int step = 0; step < 20000; ++step) {
        const uintptr_t key = random() % 64;
        const unsigned action = random() % 10;
        // Half the actions add. With only 64 keys and up to 300 entries, duplicates are common;
        // once the model is full, these actions remove instead.
        if (action < 5 && model.size() < 300) {
            // Serial numbers start at 1 and never repeat, so each stored value is non-null and
            // identifies one entry among equal keys.
            ++serial;
            ASSERT_EQ(table.Add(IntegerKey(key), reinterpret_cast<void*>(serial)), 1);
            model.emplace(key, serial);
        } else if (action < 9) {
            void* value = nullptr;
            const int32_t removed = table.Remove(IntegerKey(key), &value, nullptr);
            ASSERT_EQ(removed, model.count(key) > 0 ? 1 : 0);
            if (removed == 1) {
                // The model looks for the very value the table gave back, so this test does not
                // depend on which duplicate goes first.
                auto range = model.equal_range(key);
                auto it = range.first;
                while (it != range.second && it->second != reinterpret_cast<uintptr_t>(value)) ++it;
                ASSERT_NE(it, range.second);
                model.erase(it);
            }
        } else {
            // Remove every entry of one key during an iteration.
            int32_t cursor = 0;
            const void* stored = nullptr;
            void* value = nullptr;
            while (table.Iterate(&cursor, 0, &value, &stored) == 1) {
                if (stored == IntegerKey(key)) {
                    ASSERT_EQ(table.RemoveEntry(stored, value, nullptr), 1);
                }
            }
            model.erase(key);
        }
        ASSERT_EQ(table.GetCount(), static_cast<int32_t>(model.size()));
        ASSERT_EQ(table.GetIterationDepth(), 0);
    }
    for (uintptr_t key = 0; key < 64; ++key) {
        ASSERT_EQ(table.Lookup(IntegerKey(key), nullptr, nullptr), model.count(key) > 0 ? 1 : 0);
    }
}

TEST(HashTableTest, FoldedHashIgnoresLetterCase) {
    std::u16string longText(600, u'a');
    std::u16string longUpper(600, u'A');
    const std::pair<std::u16string, std::u16string> pairs[] = {
        {u"Connection", u"CONNECTION"},
        {u"caf\u00e9", u"CAF\u00c9"},
        {u"", u""},
        {longText, longUpper},  // folded on the heap
    };
    for (const auto& [lower, upper] : pairs) {
        EXPECT_EQ(HashFoldedString(lower.c_str()), HashFoldedString(upper.c_str()));
        EXPECT_EQ(CompareKeysNoCase(lower.c_str(), upper.c_str()), 0);
    }
    // Hashes of different texts may collide in general; these two are simply known to differ.
    EXPECT_NE(HashFoldedString(u"ab"), HashFoldedString(u"abc"));
    // A null key hashes like an empty text, matching the comparison, which treats the two as
    // equal.
    EXPECT_EQ(HashFoldedString(nullptr), HashFoldedString(u""));
}

TEST(HashTableTest, SlotsAnswerThroughTheRawTable) {
    IntTable table;
    int value = 0;
    // Reads the virtual table pointer from the start of the object. The indexes below follow the
    // order in which the virtual methods are declared, so inserting or moving one breaks callers
    // that go by position.
    void** slots = *reinterpret_cast<void***>(&table);
    using AddFn = int32_t (*)(CXHashTable*, const void*, void*);
    using CountFn = int32_t (*)(CXHashTable*);
    using FindFn = void* (*)(CXHashTable*, const void*);
    using SetValueFn = int32_t (*)(CXHashTable*, int32_t, void*, void**);
    EXPECT_EQ(reinterpret_cast<AddFn>(slots[4])(&table, IntegerKey(3), &value), 1);
    EXPECT_EQ(reinterpret_cast<CountFn>(slots[3])(&table), 1);
    EXPECT_EQ(reinterpret_cast<FindFn>(slots[9])(&table, IntegerKey(3)), &value);
    EXPECT_EQ(reinterpret_cast<SetValueFn>(slots[17])(&table, 0, nullptr, nullptr), 0);
    using GetHashFn = XHashFunction (*)(CXHashTable*);
    EXPECT_EQ(reinterpret_cast<GetHashFn>(slots[15])(&table), &HashInteger);
}

}  // namespace
