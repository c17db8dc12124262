// The two reference-counted bases of the driver and the routines that add and drop their references.
//
// CNativeObject is the base of the driver's internal objects. Its two counts are plain integers and
// belong to the driver's process-wide lock: whoever changes them holds it.
// - refCount counts the references held by objects and containers (AddRefElement / ReleaseElement).
// - holdCount is a second, independent count for owners that keep an object alive apart from its
//   references; such owners change it directly and use ReleaseHold to drop it.
// The object is destroyed when one count falls to 0 while the other is already 0. Both start at 0, so
// a new object is owned by nobody until its maker adds the first reference.
//
// IXRefCounted is the base of objects handed between threads (file streams, error objects, shared
// arrays): its count changes atomically, and the Release that takes it to 0 destroys the object.
//
// Both bases are binary orders of virtual operations:
//   CNativeObject: 0 DeletingDestructor, 1 Reserved1 (answers 0)
//   IXRefCounted:  0 DeletingDestructor, 1 Release
// There is no C++ virtual destructor: slot 0 is an ordinary operation that every concrete class answers
// with DestroySelfAs(this, flags), which runs the destructor of that class (and frees the memory when
// kDeleteMemory is set). It is pure in both bases so that no class can be destroyed by half. A class
// that derives from both an array and IXRefCounted overrides the one DeletingDestructor of both bases,
// so a Release through the IXRefCounted part destroys the whole object.
#pragma once

#include <atomic>
#include <cstdint>

class CNativeObject {
public:
    // Bit of DeletingDestructor's flags: also give the object's memory back (it was made by new).
    static constexpr uint32_t kDeleteMemory = 1;

    CNativeObject() = default;
    CNativeObject(const CNativeObject&) = delete;
    CNativeObject& operator=(const CNativeObject&) = delete;

    // Slot 0: runs the destructor of the object's own class; with kDeleteMemory also frees it.
    // Answers the object's address.
    virtual void* DeletingDestructor(uint32_t flags) = 0;
    // Slot 1: reserved.
    virtual int32_t Reserved1();

    int32_t refCount = 0;
    int32_t holdCount = 0;

protected:
    ~CNativeObject() = default;
};

// The body of every DeletingDestructor: T must be the object's own (most derived) class.
template <typename T>
void* DestroySelfAs(T* self, uint32_t flags) {
    self->~T();
    if ((flags & CNativeObject::kDeleteMemory) != 0) ::operator delete(static_cast<void*>(self));
    return self;
}

// The add and release hooks of the owning containers. The container argument is not used; it lets the
// same routines serve as hooks of every container. A null object is ignored by all of them.
void AddRefElement(void* container, CNativeObject* object);
// Drops one reference; the object is destroyed when that was the last one and no hold is left. A count
// already at 0 is left alone (nothing is destroyed twice).
void ReleaseElement(void* container, CNativeObject* object);
// refCount + 1 (AddRefElement without a container).
void IncrementRefCount(CNativeObject* object);
// Drops one hold; the object is destroyed when that was the last hold and no reference is left. A hold
// count already at 0 is left alone.
void ReleaseHold(CNativeObject* object);

class IXRefCounted {
public:
    static constexpr uint32_t kDeleteMemory = CNativeObject::kDeleteMemory;

    IXRefCounted() = default;
    IXRefCounted(const IXRefCounted&) = delete;
    IXRefCounted& operator=(const IXRefCounted&) = delete;

    // Slot 0: as CNativeObject's.
    virtual void* DeletingDestructor(uint32_t flags) = 0;
    // Slot 1: atomic decrement. The Release that reaches 0 destroys the object and answers 0; any other
    // answers the new count. A Release of an object whose count is already 0 changes nothing and
    // answers 0 (an unbalanced release must not destroy it twice).
    virtual int32_t Release();

    // Atomic increment; answers the new count.
    int32_t AddRef() { return refCount.fetch_add(1, std::memory_order_relaxed) + 1; }

    std::atomic<int32_t> refCount{0};

protected:
    ~IXRefCounted() = default;
};

// Calls the object's Release when the pointer holds one; the pointer itself is left as it is.
template <typename T>
void ReleaseIfSet(T* const* object) {
    if (object != nullptr && *object != nullptr) (*object)->Release();
}
