// CXHashTable: the driver's associative container, a chained hash table over caller-given hash and
// compare functions.
//
// Layout. Entries live in one array linked by 1-based 32-bit indices (0 = none), so growth moves the
// array without relinking anything by hand; a used entry sits in the chain of bucket
// hash(key) % bucketCount, a free one (previous = -1) on the free list. Bucket counts come from a table
// of 29 primes; a size class holds prime / 2 entries, so the load stays at or below one half.
//
// What a caller may rely on:
// - Keys and values are opaque words; the table owns neither (the maps of base/obj_maps.h do).
//   Integer keys are stored as pointer-sized words (IntegerKey).
// - Add does not look for an equal key: a key added twice gives two entries, and Lookup, Find and
//   Remove meet the one added last first. Callers that want one entry per key look up first.
// - An entry keeps its index while the table grows, so an iteration stays valid across an Add. The table
//   shrinks only on removal outside iterations, and only when the count falls below a quarter of the
//   previous class's prime, so it does not swing between two classes.
// - Every failure leaves the table as it was: Add answers 0 when the table cannot grow (a size that
//   cannot be allocated or would overflow counts as such); Remove still answers 1 when it removed the
//   entry and only the shrink that follows failed. A table whose first allocation failed holds nothing
//   and tries again at the next Add.
// - The cursor of Iterate is, after each answer of 1, the 1-based index of the entry just given, which
//   SetValueAt and SetKeyAt accept.
// - Not thread-safe: used under the driver's process-wide lock.
//
// The virtual operations are a binary order that the derived maps keep:
//   0 DeletingDestructor, 1 SetCompareFunction, 2 SetHashFunction, 3 GetCount, 4 Add, 5 Remove,
//   6 Lookup, 7 Iterate, 8 EndIterate, 9 Find, 10 Grow, 11 Shrink, 12 Rehash, 13 CompactEntries,
//   14 GetCompareFunction, 15 GetHashFunction, 16 RemoveAll, 17 SetValueAt, 18 SetKeyAt.
// There is no C++ virtual destructor; a table on the heap is destroyed through slot 0, which a derived
// map overrides with DestroySelfAs (base/refcount.h).
#pragma once

#include <cstddef>
#include <cstdint>

// 0 when the two keys are equal.
using XHashCompareFunction = int (*)(const void* first, const void* second);
// Any 32-bit hash; equal keys must hash alike.
using XHashFunction = uint32_t (*)(const void* key);

// An integer key as the table stores it.
inline const void* IntegerKey(uintptr_t value) { return reinterpret_cast<const void*>(value); }

// Compare function of integer and pointer keys: non-zero when the two keys differ.
int KeysDiffer(const void* first, const void* second);
// Hash function of integer and pointer keys: the key's low 32 bits.
uint32_t HashInteger(const void* key);
// Hash function of text keys (zero-terminated UTF-16): the sum of the code units of the text folded for
// hashing (base/host_locale.h), so that keys equal under CompareKeysNoCase share a bucket. A text the
// locale cannot fold hashes to 0.
uint32_t HashFoldedString(const void* key);

class CXHashTable {
public:
    static constexpr uint32_t kDeleteMemory = 1;
    static constexpr int kSizeClassCount = 29;
    static constexpr int32_t kDefaultWanted = 7;

    // The bucket count of each size class.
    static uint32_t PrimeOfClass(int sizeClass);

    // No functions set (callers set both before adding: until then every key shares one chain and
    // nothing is ever found); size class 0, room for 8 entries.
    CXHashTable();
    ~CXHashTable();
    CXHashTable(const CXHashTable&) = delete;
    CXHashTable& operator=(const CXHashTable&) = delete;

    // Slot 0: runs the destructor of the table's own class; with kDeleteMemory also frees it.
    virtual void* DeletingDestructor(uint32_t flags);
    virtual void SetCompareFunction(XHashCompareFunction function);           // 1
    virtual void SetHashFunction(XHashFunction function);                     // 2
    virtual int32_t GetCount();                                               // 3
    // 4: 1, or 0 when the table was full and could not grow.
    virtual int32_t Add(const void* key, void* value);
    // 5: 1 when an entry with an equal key was removed, its value and key given back through the
    // optional outs; 0 when there is none.
    virtual int32_t Remove(const void* key, void** valueOut, const void** keyOut);
    // 6: 1 and the stored value and key through the optional outs, or 0 when absent.
    virtual int32_t Lookup(const void* key, void** valueOut, const void** keyOut);
    // 7: a cursor of 0 starts an iteration. Answers 1 with the next used entry in entry-array order
    // (removing it when `remove` is non-zero, without shrinking), or 0 at the end, which also ends the
    // iteration. An iteration left before its end must be closed with EndIterate.
    virtual int32_t Iterate(int32_t* cursor, int32_t remove, void** valueOut, const void** keyOut);
    virtual void EndIterate();                                                // 8
    // 9: the stored value, or null when absent.
    virtual void* Find(const void* key);
    // 10: one size class up, entries keeping their indices; 0 (nothing changed) when it cannot.
    virtual int32_t Grow();
    // 11: down to the smallest class whose capacity still exceeds the count; 0 (nothing changed) when
    // the smaller arrays cannot be made.
    virtual int32_t Shrink();
    // 12: rebuilds every chain from the used entries, in index order.
    virtual void Rehash();
    // 13: moves the used entries into the first newCapacity entries and rebuilds the free list below
    // it; the chains are then stale until Rehash. 0 (nothing moved) when the entries do not fit.
    virtual int32_t CompactEntries(int32_t newCapacity);
    virtual XHashCompareFunction GetCompareFunction();                        // 14
    virtual XHashFunction GetHashFunction();                                  // 15
    // 16: on a non-empty table, forgets every entry and returns to the smallest class that holds
    // `wanted` entries (0 meaning 7). An empty table is left as it is. Nothing is released.
    virtual void RemoveAll(int32_t wanted);
    // 17, 18: replace the value or the key of the used entry at a 1-based index; 0 when the index is 0,
    // beyond the capacity or names a free entry. A new key moves the entry to its bucket's chain.
    virtual int32_t SetValueAt(int32_t index, void* value, void** oldValueOut);
    virtual int32_t SetKeyAt(int32_t index, const void* key, const void** oldKeyOut);

    // Removes the entry whose key is equal and whose value is exactly `value` (with duplicates, not
    // just the first equal key); its key given back. 1 when removed, 0 when no such entry.
    int32_t RemoveEntry(const void* key, const void* value, const void** keyOut);

    int32_t GetCapacity() const { return capacity; }
    uint32_t GetBucketCount() const { return bucketCount; }
    int32_t GetSizeClass() const { return sizeClass; }
    int32_t GetIterationDepth() const { return iterationDepth; }

private:
    struct Entry {
        const void* key;
        void* value;
        int32_t previous;
        int32_t next;
    };

    // Allocates fresh arrays for the smallest class from `fromClass` up holding `wanted` entries.
    bool SizeFor(int fromClass, int32_t wanted);
    // 1-based index of the first entry of the key's chain meeting the key (and the value when
    // matchValue), or 0.
    int32_t FindIndex(const void* key, bool matchValue, const void* value) const;
    uint32_t BucketOf(const void* key) const;
    void LinkFirst(int32_t index);
    void Unlink(int32_t index);
    void FreeEntry(int32_t index);
    // Removes a found entry and applies the shrink rule.
    void RemoveAt(int32_t index);
    bool IsUsed(int32_t index) const;

    Entry* entries = nullptr;
    int32_t capacity = 0;
    int32_t freeHead = 0;
    int32_t* buckets = nullptr;
    uint32_t bucketCount = 0;
    int32_t count = 0;
    int32_t iterationDepth = 0;
    XHashCompareFunction compare = nullptr;
    XHashFunction hash = nullptr;
    int32_t sizeClass = 0;
};
