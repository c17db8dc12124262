// The owning arrays: arrays of pointers that hold one reference to each element.
//
// An owning array takes over the reference that its user obtained before adding (AddRefElement for a
// CNativeObject, AddRef for an IXRefCounted) and gives the references back, from the last element to
// the first, when it is emptied (ReleaseAll) or destroyed. Each element leaves the array before its
// reference is dropped, so an element's release never sees itself or a later element in the array.
// Removing a single element through the CXArray operations releases nothing: the reference then
// passes to the caller.
//
// The shared forms are reference-counted themselves (IXRefCounted): their last Release destroys the
// whole array, its elements' references included. Their count changes atomically; their contents
// belong to the driver's process-wide lock like every array's.
//
// All keep CXArray's order of virtual operations; the shared forms' one DeletingDestructor serves both
// their CXArray and their IXRefCounted table.
#pragma once

#include "base/refcount.h"
#include "base/xarray.h"

// Elements are CNativeObjects, released with ReleaseElement.
class CXObjArray : public CXPtrArray {
public:
    explicit CXObjArray(int growthStep) : CXPtrArray(growthStep) {}
    ~CXObjArray() { ReleaseAll(); }

    void* DeletingDestructor(uint32_t flags) override;

    // The element at index, or null when the index lies outside.
    CNativeObject* GetObjectAt(int index) const { return static_cast<CNativeObject*>(GetAt(index)); }
    // Releases and removes every element, the last first; the storage is kept for reuse.
    void ReleaseAll();
};

class CXSharedObjArray : public CXObjArray, public IXRefCounted {
public:
    explicit CXSharedObjArray(int growthStep) : CXObjArray(growthStep) {}

    void* DeletingDestructor(uint32_t flags) override;
};

// Elements are IXRefCounted objects, released with their own Release.
class CXRefArray : public CXPtrArray {
public:
    explicit CXRefArray(int growthStep) : CXPtrArray(growthStep) {}
    ~CXRefArray() { ReleaseAll(); }

    void* DeletingDestructor(uint32_t flags) override;

    IXRefCounted* GetRefAt(int index) const { return static_cast<IXRefCounted*>(GetAt(index)); }
    // Releases and removes every element, the last first; the storage is kept for reuse.
    void ReleaseAll();
};

class CXSharedRefArray : public CXRefArray, public IXRefCounted {
public:
    explicit CXSharedRefArray(int growthStep) : CXRefArray(growthStep) {}

    void* DeletingDestructor(uint32_t flags) override;
};
