/*
 * Drops the one reference held per element while emptying the arrays from the back, and gives each
 * class its own DeletingDestructor, since DestroySelfAs runs the destructor of the type it is
 * instantiated with.
 */
#include "base/obj_array.h"

void* CXObjArray::DeletingDestructor(uint32_t flags) { return DestroySelfAs(this, flags); }

void CXObjArray::ReleaseAll() {
    // The count is read again each time: a release may reach back into the array.
    while (GetCount() > 0) {
        const int index = GetCount() - 1;
        CNativeObject* object = GetObjectAt(index);
        RemoveAt(index);
        ReleaseElement(this, object);
    }
}

void* CXSharedObjArray::DeletingDestructor(uint32_t flags) { return DestroySelfAs(this, flags); }

void* CXRefArray::DeletingDestructor(uint32_t flags) { return DestroySelfAs(this, flags); }

void CXRefArray::ReleaseAll() {
    while (GetCount() > 0) {
        const int index = GetCount() - 1;
        IXRefCounted* object = GetRefAt(index);
        RemoveAt(index);
        // Null slots are skipped here; ReleaseElement makes that test itself.
        if (object != nullptr) object->Release();
    }
}

void* CXSharedRefArray::DeletingDestructor(uint32_t flags) { return DestroySelfAs(this, flags); }
