/*
 * Keeps fixed-size elements as raw bytes in one heap block and moves them with memcpy and memmove,
 * so no element constructor or destructor runs. Add goes through InsertAt, which asks MakeRoom for
 * space and, when the block is full, reaches the virtual Grow. Indexes and memory are checked
 * before count or contents change. CXPtrArray stores plain pointer values on top of the same
 * operations.
 */
#include "base/xarray.h"

#include <climits>
#include <cstring>

#include "base/alloc.h"

namespace {

// Above this capacity, arrays of small elements made to grow one at a time grow by kLongListStep, so
// that long lists are not reallocated at every addition.
constexpr int kLongListCapacity = 100;
constexpr int kLongListStep = 20;
constexpr int kLongListMaxElementSize = 256;

}  // namespace

void CXArray::Init(int size, int step) {
    Free();
    elementSize = size;
    growthStep = step < 1 ? 1 : step;
}

void CXArray::Free() {
    // elementSize and growthStep stay, so the array can be filled again without Init.
    XFree(storage);
    storage = nullptr;
    count = 0;
    capacity = 0;
}

bool CXArray::Grow() {
    if (elementSize < 1) return false;
    int step = growthStep;
    // With step 1 the capacity goes 100, 101, 121, 141, since the larger step starts above 100.
    if (step == 1 && capacity > kLongListCapacity && elementSize <= kLongListMaxElementSize) step = kLongListStep;
    // Tested before the addition, because the sum itself could overflow int.
    if (capacity > INT_MAX - step) return false;
    int newCapacity = capacity + step;
    void* grown = XReallocArray(storage, static_cast<size_t>(newCapacity), static_cast<size_t>(elementSize));
    if (grown == nullptr) return false;
    storage = static_cast<unsigned char*>(grown);
    capacity = newCapacity;
    return true;
}

void* CXArray::DeletingDestructor(uint32_t flags) { return DestroySelf(this, flags); }

bool CXArray::Fill(const void* element, int n) {
    if (count != 0 || element == nullptr || n < 1 || elementSize < 1) return false;
    void* block = XReallocArray(storage, static_cast<size_t>(n), static_cast<size_t>(elementSize));
    if (block == nullptr) return false;
    storage = static_cast<unsigned char*>(block);
    for (int i = 0; i < n; ++i) std::memcpy(storage + OffsetOf(i), element, static_cast<size_t>(elementSize));
    count = n;
    capacity = n;
    return true;
}

void CXArray::FreeExtra() {
    if (count == capacity) return;
    // Handled apart so that the allocator is not asked for a block of zero bytes.
    if (count == 0) {
        Free();
        return;
    }
    // Shrinking cannot need more memory; if the heap still refuses, the larger block stays in use.
    void* block = XReallocArray(storage, static_cast<size_t>(count), static_cast<size_t>(elementSize));
    if (block == nullptr) return;
    storage = static_cast<unsigned char*>(block);
    capacity = count;
}

bool CXArray::FillSecondEntry(const void* element, int n) { return Fill(element, n); }

bool CXArray::MakeRoom() { return count < capacity || Grow(); }

size_t CXArray::OffsetOf(int index) const { return static_cast<size_t>(index) * static_cast<size_t>(elementSize); }

ptrdiff_t CXArray::OffsetInside(const void* element) const {
    if (storage == nullptr || count == 0) return -1;
    // Compared as integers, because C++ guarantees no order between pointers into different
    // blocks.
    auto address = reinterpret_cast<uintptr_t>(element);
    auto begin = reinterpret_cast<uintptr_t>(storage);
    if (address < begin || address >= begin + OffsetOf(count)) return -1;
    return static_cast<ptrdiff_t>(address - begin);
}

bool CXArray::Add(const void* element) { return InsertAt(element, count); }

bool CXArray::InsertAt(const void* element, int index) {
    if (element == nullptr || index < 0 || index > count) return false;
    // The element may live in the storage that growing moves and inserting shifts.
    ptrdiff_t inside = OffsetInside(element);
    if (!MakeRoom()) return false;
    size_t at = OffsetOf(index);
    std::memmove(storage + at + elementSize, storage + at, OffsetOf(count) - at);
    const unsigned char* source = static_cast<const unsigned char*>(element);
    if (inside >= 0) {
        source = storage + inside;
        // Elements from index on have just moved up by one. Inserting element 2 at index 1 with
        // 8-byte elements: inside is 16, at is 8, so the source now starts at 24.
        if (static_cast<size_t>(inside) >= at) source += elementSize;
    }
    std::memcpy(storage + at, source, static_cast<size_t>(elementSize));
    ++count;
    return true;
}

bool CXArray::SetAt(const void* element, int index) {
    if (element == nullptr || index < 0 || index >= count) return false;
    // memmove, since element may be the very slot being written.
    std::memmove(storage + OffsetOf(index), element, static_cast<size_t>(elementSize));
    return true;
}

bool CXArray::RemoveAt(int index) {
    if (index < 0 || index >= count) return false;
    size_t at = OffsetOf(index);
    // Removing the last element moves 0 bytes. The capacity stays for later additions.
    std::memmove(storage + at, storage + at + elementSize, OffsetOf(count) - at - elementSize);
    --count;
    return true;
}

void* CXArray::ElementAt(int index) {
    return index >= 0 && index < count ? storage + OffsetOf(index) : nullptr;
}

const void* CXArray::ElementAt(int index) const {
    return index >= 0 && index < count ? storage + OffsetOf(index) : nullptr;
}

// A null answer can mean a stored null as well as an index outside the array.
void* CXPtrArray::GetAt(int index) const {
    const void* element = ElementAt(index);
    if (element == nullptr) return nullptr;
    void* pointer;
    std::memcpy(&pointer, element, sizeof pointer);
    return pointer;
}

// A linear search over valid indexes, so looking for null finds a stored null.
int CXPtrArray::FindPtr(const void* pointer) const {
    for (int i = 0; i < GetCount(); ++i) {
        if (GetAt(i) == pointer) return i;
    }
    return -1;
}
