/*
 * Keeps entries in one array, chained per bucket by 1-based indices, with the unused ones on a
 * free list threaded through the same `next` field. Add takes the head of that list, growing the
 * table when it is empty; lookups and removals by key walk one chain in FindIndex. The `previous`
 * field doubles as the state: -1 is free, 0 is first in a chain, anything else is the preceding
 * index. Grow and Shrink replace the buckets and therefore end in Rehash. Chains depend on the
 * hash function in force when entries were linked, so it must be set before the first Add.
 */
#include "base/hash_table.h"

#include <cstring>

#include "base/alloc.h"
#include "base/host_locale.h"
#include "base/refcount.h"
#include "base/wtext.h"

namespace {

constexpr uint32_t kPrimes[CXHashTable::kSizeClassCount] = {
    17u,        53u,        97u,        193u,       389u,        769u,        1543u,       3079u,
    6151u,      12289u,     24593u,     49157u,     98317u,     196613u,     393241u,     786433u,
    1572869u,   3145739u,   6291469u,   12582917u,  25165843u,   50331653u,   100663319u,  201326611u,
    402653189u, 805306457u, 1610612741u, 3221225473u, 4294967291u};

constexpr int kLastClass = CXHashTable::kSizeClassCount - 1;

// Halving keeps even the last class within int32_t: 4294967291 / 2 = 2147483645. Class 0 gives 17
// / 2 = 8.
int32_t CapacityOfClass(int sizeClass) { return static_cast<int32_t>(kPrimes[sizeClass] / 2); }

// Texts whose folded form fits in this many bytes are folded on the stack.
constexpr size_t kStackFoldBytes = 1024;

}  // namespace

int KeysDiffer(const void* first, const void* second) { return first != second ? 1 : 0; }

uint32_t HashInteger(const void* key) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key)); }

uint32_t HashFoldedString(const void* key) {
    const char16_t* text = key != nullptr ? static_cast<const char16_t*>(key) : u"";
    const size_t units = WLen(text) + 1;
    char16_t stackBuffer[kStackFoldBytes / sizeof(char16_t)];
    char16_t* buffer = stackBuffer;
    // Counting the terminator, up to 511 units are folded on the stack; 512 units make 1024 bytes
    // and go to the heap.
    if (units * sizeof(char16_t) >= kStackFoldBytes) {
        buffer = static_cast<char16_t*>(XAllocArray(units, sizeof(char16_t)));
        if (buffer == nullptr) return 0;
    }
    uint32_t sum = 0;
    const int folded = NormalizeTextForHash(buffer, units, text);
    // A sum ignores order, so folded texts with the same units in another order collide, and the
    // compare function has to tell them apart. Unsigned overflow simply wraps.
    for (int i = 0; i < folded; ++i) sum += buffer[i];
    if (buffer != stackBuffer) XFree(buffer);
    return sum;
}

uint32_t CXHashTable::PrimeOfClass(int sizeClass) {
    if (sizeClass < 0 || sizeClass > kLastClass) return 0;
    return kPrimes[sizeClass];
}

// A failure is not reported here: freeHead stays 0, which sends the first Add into Grow, where the
// allocation is tried again.
CXHashTable::CXHashTable() { SizeFor(0, kDefaultWanted); }

CXHashTable::~CXHashTable() {
    XFree(entries);
    XFree(buckets);
}

void* CXHashTable::DeletingDestructor(uint32_t flags) { return DestroySelfAs(this, flags); }

void CXHashTable::SetCompareFunction(XHashCompareFunction function) { compare = function; }

void CXHashTable::SetHashFunction(XHashFunction function) { hash = function; }

int32_t CXHashTable::GetCount() { return count; }

XHashCompareFunction CXHashTable::GetCompareFunction() { return compare; }

XHashFunction CXHashTable::GetHashFunction() { return hash; }

bool CXHashTable::SizeFor(int fromClass, int32_t wanted) {
    int newClass = fromClass < 0 ? 0 : fromClass;
    while (newClass < kLastClass && CapacityOfClass(newClass) < wanted) ++newClass;
    const int32_t newCapacity = CapacityOfClass(newClass);
    auto* newEntries = static_cast<Entry*>(XAllocArray(static_cast<size_t>(newCapacity), sizeof(Entry)));
    auto* newBuckets = static_cast<int32_t*>(XAllocArray(kPrimes[newClass], sizeof(int32_t)));
    // Both new arrays must exist before the old ones are freed, so a failure leaves the table
    // unchanged. XFree accepts null, so whichever block was obtained is released.
    if (newEntries == nullptr || newBuckets == nullptr) {
        XFree(newEntries);
        XFree(newBuckets);
        return false;
    }
    for (int32_t i = 1; i <= newCapacity; ++i) {
        // All entries start free, linked 1, 2, 3 and so on up to the last, which ends the list
        // with 0.
        newEntries[i - 1] = Entry{nullptr, nullptr, -1, i < newCapacity ? i + 1 : 0};
    }
    std::memset(newBuckets, 0, static_cast<size_t>(kPrimes[newClass]) * sizeof(int32_t));
    // Old entries are dropped, not carried over, so this suits only a table without entries or one
    // being emptied.
    XFree(entries);
    XFree(buckets);
    entries = newEntries;
    buckets = newBuckets;
    capacity = newCapacity;
    bucketCount = kPrimes[newClass];
    freeHead = 1;
    count = 0;
    sizeClass = newClass;
    return true;
}

bool CXHashTable::IsUsed(int32_t index) const { return entries[index - 1].previous != -1; }

uint32_t CXHashTable::BucketOf(const void* key) const {
    // Without a hash function every key shares one chain: slow, but the table stays consistent.
    return hash != nullptr ? hash(key) % bucketCount : 0;
}

// The entry's key must already be stored, because the bucket is computed from it. Going in at the
// head, a new entry is met before older ones in its chain. The count is left to the caller.
void CXHashTable::LinkFirst(int32_t index) {
    Entry& entry = entries[index - 1];
    int32_t& head = buckets[BucketOf(entry.key)];
    entry.previous = 0;
    entry.next = head;
    if (head != 0) entries[head - 1].previous = index;
    head = index;
}

// An entry at the head of its chain is located by hashing its stored key again, so that key must
// still be readable and hash as it did when linked. Callers that own keys may release them only
// after removal.
void CXHashTable::Unlink(int32_t index) {
    const Entry& entry = entries[index - 1];
    if (entry.previous != 0) {
        entries[entry.previous - 1].next = entry.next;
    } else {
        buckets[BucketOf(entry.key)] = entry.next;
    }
    if (entry.next != 0) entries[entry.next - 1].previous = entry.previous;
}

// Must follow Unlink, since it overwrites the links Unlink reads.
void CXHashTable::FreeEntry(int32_t index) {
    Entry& entry = entries[index - 1];
    entry.previous = -1;
    entry.next = freeHead;
    freeHead = index;
    --count;
}

void CXHashTable::RemoveAt(int32_t index) {
    Unlink(index);
    FreeEntry(index);
    // In class 1 the limit is 17 / 4 = 4, so the removal that leaves 3 entries triggers a shrink.
    // During an iteration this is held back, because compaction moves entries and the cursor would
    // lose its place.
    if (iterationDepth == 0 && sizeClass > 0 && static_cast<uint32_t>(count) < kPrimes[sizeClass - 1] / 4) {
        // A failed shrink leaves a larger table that is still whole; the entry is gone either way.
        Shrink();
    }
}

int32_t CXHashTable::FindIndex(const void* key, bool matchValue, const void* value) const {
    // A table whose first allocation failed has a bucketCount of 0; leaving here on a zero count
    // also avoids the modulo by zero in BucketOf.
    if (count == 0 || buckets == nullptr || compare == nullptr) return 0;
    for (int32_t index = buckets[BucketOf(key)]; index != 0; index = entries[index - 1].next) {
        const Entry& entry = entries[index - 1];
        if (compare(key, entry.key) == 0 && (!matchValue || entry.value == value)) return index;
    }
    return 0;
}

int32_t CXHashTable::Add(const void* key, void* value) {
    if (freeHead == 0 && Grow() == 0) return 0;
    // Grow is virtual, so an override could answer non-zero without leaving a free entry.
    if (freeHead == 0) return 0;
    const int32_t index = freeHead;
    Entry& entry = entries[index - 1];
    // The free list must move on before LinkFirst reuses `next` for the chain.
    freeHead = entry.next;
    entry.key = key;
    entry.value = value;
    LinkFirst(index);
    ++count;
    return 1;
}

int32_t CXHashTable::Remove(const void* key, void** valueOut, const void** keyOut) {
    const int32_t index = FindIndex(key, false, nullptr);
    if (index == 0) return 0;
    // The outputs are read before the removal, since a shrink in RemoveAt can move another entry
    // into this slot or reallocate the array.
    if (valueOut != nullptr) *valueOut = entries[index - 1].value;
    if (keyOut != nullptr) *keyOut = entries[index - 1].key;
    RemoveAt(index);
    return 1;
}

int32_t CXHashTable::RemoveEntry(const void* key, const void* value, const void** keyOut) {
    const int32_t index = FindIndex(key, true, value);
    if (index == 0) return 0;
    if (keyOut != nullptr) *keyOut = entries[index - 1].key;
    RemoveAt(index);
    return 1;
}

int32_t CXHashTable::Lookup(const void* key, void** valueOut, const void** keyOut) {
    const int32_t index = FindIndex(key, false, nullptr);
    if (index == 0) return 0;
    if (valueOut != nullptr) *valueOut = entries[index - 1].value;
    if (keyOut != nullptr) *keyOut = entries[index - 1].key;
    return 1;
}

void* CXHashTable::Find(const void* key) {
    const int32_t index = FindIndex(key, false, nullptr);
    // A stored null value looks the same as an absent key here; Lookup tells the two apart.
    return index != 0 ? entries[index - 1].value : nullptr;
}

int32_t CXHashTable::Iterate(int32_t* cursor, int32_t remove, void** valueOut, const void** keyOut) {
    if (cursor == nullptr) return 0;
    // The 1-based index of the last entry given is also the 0-based position of the next one to
    // examine: after entry 3, the scan resumes at entries[3], the fourth.
    int32_t position = *cursor;
    if (position == 0) ++iterationDepth;
    if (position < 0) position = capacity;
    while (position < capacity && !IsUsed(position + 1)) ++position;
    if (position >= capacity) {
        *cursor = capacity;
        // Callers must stop after an answer of 0. Another call with this cursor would lower the
        // depth again and could allow shrinking while an outer iteration is still running.
        EndIterate();
        return 0;
    }
    const int32_t index = position + 1;
    if (valueOut != nullptr) *valueOut = entries[index - 1].value;
    if (keyOut != nullptr) *keyOut = entries[index - 1].key;
    if (remove != 0) {
        Unlink(index);
        FreeEntry(index);
    }
    *cursor = index;
    return 1;
}

void CXHashTable::EndIterate() {
    if (iterationDepth > 0) --iterationDepth;
}

int32_t CXHashTable::Grow() {
    // Without arrays there is nothing to extend, so the first allocation is retried at the current
    // class.
    if (entries == nullptr) return SizeFor(sizeClass, 0) ? 1 : 0;
    if (sizeClass >= kLastClass) return 0;
    const int newClass = sizeClass + 1;
    const int32_t newCapacity = CapacityOfClass(newClass);
    // The buckets are rebuilt anyway, so they are made fresh; the entries keep their indices.
    auto* newBuckets = static_cast<int32_t*>(XAllocArray(kPrimes[newClass], sizeof(int32_t)));
    if (newBuckets == nullptr) return 0;
    // This comes after the bucket allocation because a successful realloc gives up the old block;
    // from here on no step may fail.
    auto* newEntries =
        static_cast<Entry*>(XReallocArray(entries, static_cast<size_t>(newCapacity), sizeof(Entry)));
    if (newEntries == nullptr) {
        XFree(newBuckets);
        return 0;
    }
    entries = newEntries;
    for (int32_t i = capacity + 1; i <= newCapacity; ++i) {
        // Going from 8 to 26 entries, 9 to 26 are linked in order, 26 points to the old free head
        // and 9 becomes the new one.
        entries[i - 1] = Entry{nullptr, nullptr, -1, i < newCapacity ? i + 1 : freeHead};
    }
    freeHead = capacity + 1;
    capacity = newCapacity;
    XFree(buckets);
    buckets = newBuckets;
    bucketCount = kPrimes[newClass];
    sizeClass = newClass;
    Rehash();
    return 1;
}

int32_t CXHashTable::Shrink() {
    if (entries == nullptr || sizeClass == 0) return 0;
    int newClass = sizeClass - 1;
    // The smaller class must keep at least one entry free. With 5 entries in class 3, the search
    // starts at class 2 (48) and goes down through 26 to 8, ending in class 0.
    if (count >= CapacityOfClass(newClass)) return 0;
    while (newClass > 0 && count < CapacityOfClass(newClass - 1)) --newClass;
    const int32_t newCapacity = CapacityOfClass(newClass);
    auto* newBuckets = static_cast<int32_t*>(XAllocArray(kPrimes[newClass], sizeof(int32_t)));
    if (newBuckets == nullptr) return 0;
    // Compaction must precede the realloc, which would cut off entries beyond newCapacity. Once it
    // succeeds the chains are stale, so nothing below may return before Rehash.
    if (CompactEntries(newCapacity) == 0) {
        XFree(newBuckets);
        return 0;
    }
    // A block that cannot be made smaller still holds the compacted entries.
    auto* newEntries =
        static_cast<Entry*>(XReallocArray(entries, static_cast<size_t>(newCapacity), sizeof(Entry)));
    if (newEntries != nullptr) entries = newEntries;
    capacity = newCapacity;
    XFree(buckets);
    buckets = newBuckets;
    bucketCount = kPrimes[newClass];
    sizeClass = newClass;
    Rehash();
    return 1;
}

int32_t CXHashTable::CompactEntries(int32_t newCapacity) {
    if (entries == nullptr || newCapacity < count || newCapacity > capacity) return 0;
    int32_t lowestFree = 1;
    // Each used entry above the new limit moves to the lowest free slot, and its copied `previous`
    // marks that slot as used. Since newCapacity is at least the count, a free slot within the
    // limit exists for every move. With 2 and 20 in use and a limit of 8, entry 20 moves to 1.
    for (int32_t index = capacity; index > newCapacity; --index) {
        if (!IsUsed(index)) continue;
        while (IsUsed(lowestFree)) ++lowestFree;
        entries[lowestFree - 1] = entries[index - 1];
        entries[index - 1].previous = -1;
    }
    freeHead = 0;
    // Pushing in ascending order leaves the highest free index at the head of the list.
    for (int32_t index = 1; index <= newCapacity; ++index) {
        if (IsUsed(index)) continue;
        entries[index - 1].next = freeHead;
        freeHead = index;
    }
    return 1;
}

void CXHashTable::Rehash() {
    if (buckets == nullptr) return;
    std::memset(buckets, 0, static_cast<size_t>(bucketCount) * sizeof(int32_t));
    for (int32_t index = 1; index <= capacity; ++index) {
        // Old links do no harm: the buckets were cleared, and LinkFirst overwrites both links of
        // the entry. Only the -1 mark of free entries has to be right.
        if (IsUsed(index)) LinkFirst(index);
    }
}

void CXHashTable::RemoveAll(int32_t wanted) {
    if (count <= 0) return;
    if (SizeFor(0, wanted > 0 ? wanted : kDefaultWanted)) return;
    // No smaller arrays to be had: the present ones are emptied in place.
    for (int32_t i = 1; i <= capacity; ++i) entries[i - 1] = Entry{nullptr, nullptr, -1, i < capacity ? i + 1 : 0};
    std::memset(buckets, 0, static_cast<size_t>(bucketCount) * sizeof(int32_t));
    freeHead = capacity > 0 ? 1 : 0;
    count = 0;
}

int32_t CXHashTable::SetValueAt(int32_t index, void* value, void** oldValueOut) {
    // The range is tested before IsUsed, which would otherwise read outside the array.
    if (index <= 0 || index > capacity || !IsUsed(index)) return 0;
    if (oldValueOut != nullptr) *oldValueOut = entries[index - 1].value;
    entries[index - 1].value = value;
    return 1;
}

int32_t CXHashTable::SetKeyAt(int32_t index, const void* key, const void** oldKeyOut) {
    if (index <= 0 || index > capacity || !IsUsed(index)) return 0;
    Entry& entry = entries[index - 1];
    if (oldKeyOut != nullptr) *oldKeyOut = entry.key;
    // With integer keys and 17 buckets, 3 and 20 share bucket 3, so the key is replaced without
    // touching the chain.
    if (BucketOf(key) == BucketOf(entry.key)) {
        entry.key = key;
    } else {
        // Unlink needs the old key to find the old bucket and LinkFirst the new key, so the
        // assignment has to stand between them.
        Unlink(index);
        entry.key = key;
        LinkFirst(index);
    }
    return 1;
}
