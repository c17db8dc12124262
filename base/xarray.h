// CXArray: the driver's growable array of fixed-size elements; CXPtrArray: an array of pointers.
//
// Elements are copied in and out by bytes and kept contiguous in one heap block (base/alloc.h) that
// grows by a step. What a caller may rely on:
// - 0 <= count <= capacity; elements 0 .. count - 1 are contiguous at GetData().
// - Growth adds growthStep elements, except that a step of 1 becomes 20 once capacity is above 100
//   and elements are at most 256 bytes.
// - Every change either happens whole or not at all: when the block cannot be grown or its size would
//   overflow, or an index lies outside the array, the array stays exactly as it was and the operation
//   answers false. Pointers into the storage are valid until the next growth or FreeExtra.
// - The element passed to Add, InsertAt and SetAt may lie inside the array itself.
// - Not thread-safe; the array copies no element on its own and owns none (derived arrays may).
//
// The virtual operations are a binary order that every derived array keeps:
//   0 Grow, 1 DeletingDestructor, 2 Fill, 3 FreeExtra, 4 FillSecondEntry.
// There is no C++ virtual destructor: an array on the heap is destroyed through slot 1
// (DeletingDestructor(kDeleteMemory)), which runs the destructor of the array's own class; arrays held
// by value are destroyed normally. A derived class that adds state overrides slot 1 with DestroySelf.
#pragma once

#include <cstddef>
#include <cstdint>

class CXArray {
public:
    // Bit of DeletingDestructor's flags: also give the object's memory back (it was made by new).
    static constexpr uint32_t kDeleteMemory = 1;

    CXArray() = default;
    CXArray(int elementSize, int growthStep) { Init(elementSize, growthStep); }
    ~CXArray() { Free(); }
    CXArray(const CXArray&) = delete;
    CXArray& operator=(const CXArray&) = delete;

    // Slot 0: enlarges the storage by one step.
    virtual bool Grow();
    // Slot 1: runs the destructor; with kDeleteMemory also deletes the object. Answers this.
    virtual void* DeletingDestructor(uint32_t flags);
    // Slot 2: on an empty array, makes the storage hold exactly n copies of the element (n >= 1);
    // count = capacity = n. False on an array that holds elements.
    virtual bool Fill(const void* element, int n);
    // Slot 3: shrinks the storage to count elements (none, and no block, when count is 0).
    virtual void FreeExtra();
    // Slot 4: the second entry of Fill; calls Fill through the table.
    virtual bool FillSecondEntry(const void* element, int n);

    // An empty array without storage (any storage is freed; elements are not released). An element
    // size below 1 makes every addition fail; a step below 1 counts as 1.
    void Init(int elementSize, int growthStep);
    // Frees the storage; count = capacity = 0.
    void Free();

    bool Add(const void* element);
    // index 0 .. count; later elements move up by one.
    bool InsertAt(const void* element, int index);
    // index 0 .. count - 1.
    bool SetAt(const void* element, int index);
    // index 0 .. count - 1; later elements move down by one.
    bool RemoveAt(int index);

    int GetCount() const { return count; }
    int GetCapacity() const { return capacity; }
    int GetElementSize() const { return elementSize; }
    int GetGrowthStep() const { return growthStep; }
    void* GetData() { return storage; }
    const void* GetData() const { return storage; }
    // The element at index, or null when the index lies outside 0 .. count - 1.
    void* ElementAt(int index);
    const void* ElementAt(int index) const;

protected:
    template <typename T>
    static void* DestroySelf(T* self, uint32_t flags) {
        self->~T();
        if ((flags & kDeleteMemory) != 0) ::operator delete(static_cast<void*>(self));
        return self;
    }

private:
    // Grows through the table when full, so that a derived array's growth is used.
    bool MakeRoom();
    size_t OffsetOf(int index) const;
    // Byte offset of element inside the used storage, or -1 when it lies elsewhere.
    ptrdiff_t OffsetInside(const void* element) const;

    int32_t elementSize = 0;
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t growthStep = 1;
    unsigned char* storage = nullptr;
};

// An array of pointers that owns none of them: the base of the owning arrays.
class CXPtrArray : public CXArray {
public:
    explicit CXPtrArray(int growthStep) : CXArray(static_cast<int>(sizeof(void*)), growthStep) {}

    void* DeletingDestructor(uint32_t flags) override { return DestroySelf(this, flags); }

    bool AddPtr(void* pointer) { return Add(&pointer); }
    bool InsertPtrAt(void* pointer, int index) { return InsertAt(&pointer, index); }
    bool SetPtrAt(void* pointer, int index) { return SetAt(&pointer, index); }
    // The pointer at index; null when the index lies outside.
    void* GetAt(int index) const;
    // Index of the first element equal to the pointer, or -1.
    int FindPtr(const void* pointer) const;
};
