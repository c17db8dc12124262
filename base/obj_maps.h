// The owning maps built on CXHashTable: the driver's registries of internal objects.
//
// Every value of these maps is a CNativeObject holding one reference for the map. The map takes over
// that reference when an entry is added (callers add it first with AddRefElement, or hand over one they
// own) and gives it up when the entry is removed through the map's own operations or when the map is
// emptied or destroyed. The plain CXHashTable operations (Add, Remove, Iterate with removal ...) stay
// available for owners that manage the references themselves; they neither add nor release.
//
// A registry must drop its reference only for the object it holds: RemoveObject and RemoveName remove
// an entry only when its value is the very object given, so nothing is released twice. Lookup and Find
// give back the stored value, which is what such a check compares.
//
// Each map keeps the 19 operations of CXHashTable and replaces only the destructor; none is thread-safe.
#pragma once

#include "base/hash_table.h"
#include "base/refcount.h"

// Integer or pointer keys, not owned; compared with KeysDiffer and hashed with HashInteger.
class CXObjHashTable : public CXHashTable {
public:
    CXObjHashTable();
    // Releases every value (ReleaseAll).
    ~CXObjHashTable();

    void* DeletingDestructor(uint32_t flags) override;

    // Adds the entry and takes over the caller's reference; 0 (the reference staying with the caller)
    // when the table cannot grow.
    int32_t AddObject(const void* key, CNativeObject* object);
    // The object stored under the key (the one added last), or null. No reference is added.
    CNativeObject* FindObject(const void* key);
    // Removes the entry of the key whose value is `object` and drops the map's reference to it.
    // 1 when removed; 0 when the key is absent or holds other objects only.
    int32_t RemoveObject(const void* key, CNativeObject* object);
    // Removes every entry, each entry before its value is released, so a value whose destruction
    // reaches back into the map finds itself gone; the table returns to its smallest size.
    void ReleaseAll();

protected:
    // The body of ReleaseAll; with freeKeys every key is given back to the heap as well.
    void ReleaseEntries(bool freeKeys);
};

// Host handles or pointers to objects as keys; otherwise as CXObjHashTable.
class CXObjHandleMap : public CXObjHashTable {
public:
    CXObjHandleMap() = default;
    ~CXObjHandleMap() = default;

    void* DeletingDestructor(uint32_t flags) override;
};

// Text keys (zero-terminated UTF-16) owned by the map: a copy of the caller's text made by AddName and
// freed when its entry goes. Compared with CompareKeysNoCase and hashed with HashFoldedString, so
// letter case does not matter (an owner may set exact functions instead; both must then agree).
//
// cachedKey and cachedValue belong to the map's owner, who keeps the key and value of its last
// successful lookup there. They point into the map: the map clears them when it removes their entry
// through RemoveName, when it is emptied and when it is destroyed.
class CXObjNameMap : public CXObjHashTable {
public:
    CXObjNameMap();
    // Releases every value and frees every key (ReleaseAll).
    ~CXObjNameMap();

    void* DeletingDestructor(uint32_t flags) override;

    // Adds an entry under a copy of the name and takes over the caller's reference; 0 (nothing added,
    // the reference staying with the caller) when the copy or the growth fails.
    int32_t AddName(const char16_t* name, CNativeObject* object);
    // The object stored under the name, or null; the stored key through keyOut when given.
    CNativeObject* FindName(const char16_t* name, const char16_t** keyOut = nullptr);
    // Removes the entry of the name whose value is `object`, frees its key, clears the cache when it
    // held that entry and drops the map's reference. 1 when removed, else 0.
    int32_t RemoveName(const char16_t* name, CNativeObject* object);
    // Removes every entry, releasing its value and freeing its key, and clears the cache.
    void ReleaseAll();

    const char16_t* cachedKey = nullptr;
    CNativeObject* cachedValue = nullptr;
};
