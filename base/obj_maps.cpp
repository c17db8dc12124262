/*
 * Wraps the hash table so that a stored object carries one reference and, for text names, a heap
 * copy of the key. A failed add leaves the reference with the caller; a removal takes the entry
 * out first and only then frees the key and releases the object. Both ReleaseAll forms run through
 * ReleaseEntries and differ there only in whether keys are freed.
 */
#include "base/obj_maps.h"

#include <cstring>

#include "base/alloc.h"
#include "base/host_locale.h"
#include "base/wtext.h"

namespace {

char16_t* CopyName(const char16_t* name) {
    // The count includes the terminator, so "ab" copies 3 units, 6 bytes.
    const size_t units = WLen(name) + 1;
    auto* copy = static_cast<char16_t*>(XAllocArray(units, sizeof(char16_t)));
    if (copy != nullptr) std::memcpy(copy, name, units * sizeof(char16_t));
    return copy;
}

void FreeName(const void* key) { XFree(const_cast<void*>(key)); }

}  // namespace

CXObjHashTable::CXObjHashTable() {
    SetCompareFunction(KeysDiffer);
    SetHashFunction(HashInteger);
}

CXObjHashTable::~CXObjHashTable() { ReleaseAll(); }

void* CXObjHashTable::DeletingDestructor(uint32_t flags) { return DestroySelfAs(this, flags); }

int32_t CXObjHashTable::AddObject(const void* key, CNativeObject* object) { return Add(key, object); }

CNativeObject* CXObjHashTable::FindObject(const void* key) { return static_cast<CNativeObject*>(Find(key)); }

int32_t CXObjHashTable::RemoveObject(const void* key, CNativeObject* object) {
    if (RemoveEntry(key, object, nullptr) == 0) return 0;
    ReleaseElement(this, object);
    return 1;
}

void CXObjHashTable::ReleaseAll() { ReleaseEntries(false); }

void CXObjHashTable::ReleaseEntries(bool freeKeys) {
    int32_t cursor = 0;
    void* value = nullptr;
    const void* key = nullptr;
    // With 1 as its second argument Iterate removes the entry it hands out, so the key can be
    // freed before the value is released.
    while (Iterate(&cursor, 1, &value, &key) != 0) {
        if (freeKeys) FreeName(key);
        ReleaseElement(this, static_cast<CNativeObject*>(value));
    }
    // Removal during an iteration never shrinks; the empty table goes back to the smallest class now.
    if (GetSizeClass() > 0) Shrink();
}

void* CXObjHandleMap::DeletingDestructor(uint32_t flags) { return DestroySelfAs(this, flags); }

CXObjNameMap::CXObjNameMap() {
    SetCompareFunction(CompareKeysNoCase);
    SetHashFunction(HashFoldedString);
}

// The base destructor would release the values but not free the key copies, so the map is emptied
// here first; the base then finds nothing left.
CXObjNameMap::~CXObjNameMap() { ReleaseAll(); }

void* CXObjNameMap::DeletingDestructor(uint32_t flags) { return DestroySelfAs(this, flags); }

int32_t CXObjNameMap::AddName(const char16_t* name, CNativeObject* object) {
    char16_t* key = CopyName(name != nullptr ? name : u"");
    if (key == nullptr) return 0;
    if (Add(key, object) == 0) {
        // The table did not take the key, so the copy is still owned here.
        XFree(key);
        return 0;
    }
    return 1;
}

CNativeObject* CXObjNameMap::FindName(const char16_t* name, const char16_t** keyOut) {
    void* value = nullptr;
    const void* key = nullptr;
    if (Lookup(name != nullptr ? name : u"", &value, &key) == 0) return nullptr;
    if (keyOut != nullptr) *keyOut = static_cast<const char16_t*>(key);
    return static_cast<CNativeObject*>(value);
}

int32_t CXObjNameMap::RemoveName(const char16_t* name, CNativeObject* object) {
    const void* key = nullptr;
    if (RemoveEntry(name != nullptr ? name : u"", object, &key) == 0) return 0;
    // Compares addresses, not text: a cache on another entry of the same name stays. It is cleared
    // before the key and object it points to can go.
    if (cachedKey == key) {
        cachedKey = nullptr;
        cachedValue = nullptr;
    }
    FreeName(key);
    ReleaseElement(this, object);
    return 1;
}

void CXObjNameMap::ReleaseAll() {
    // The cache points into the entries about to go.
    cachedKey = nullptr;
    cachedValue = nullptr;
    ReleaseEntries(true);
}
