#include "base/alloc.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {

std::atomic<int> successesBefore{0};
std::atomic<int> failuresLeft{0};

// Takes one unit from a positive counter; false when it was already 0.
bool TakeOne(std::atomic<int>& counter) {
    int left = counter.load();
    while (left > 0) {
        if (counter.compare_exchange_weak(left, left - 1)) return true;
    }
    return false;
}

// Consumes one injected failure when tests asked for some.
bool InjectedFailure() {
    if (failuresLeft.load() == 0) return false;
    if (TakeOne(successesBefore)) return false;
    return TakeOne(failuresLeft);
}

bool ProductFits(size_t count, size_t unit, size_t* bytes) {
    if (unit != 0 && count > SIZE_MAX / unit) return false;
    *bytes = count * unit;
    return true;
}

}  // namespace

void* XAlloc(size_t bytes) {
    if (InjectedFailure()) return nullptr;
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void* XRealloc(void* block, size_t bytes) {
    if (InjectedFailure()) return nullptr;
    // realloc(p, 0) may free the block; keeping one unit keeps "null means refused" true.
    return std::realloc(block, bytes == 0 ? 1 : bytes);
}

void* XAllocArray(size_t count, size_t unit) {
    size_t bytes;
    return ProductFits(count, unit, &bytes) ? XAlloc(bytes) : nullptr;
}

void* XReallocArray(void* block, size_t count, size_t unit) {
    size_t bytes;
    return ProductFits(count, unit, &bytes) ? XRealloc(block, bytes) : nullptr;
}

void XFree(void* block) { std::free(block); }

void XFailNextAllocations(int count, int after) {
    failuresLeft.store(0);
    successesBefore.store(after > 0 ? after : 0);
    failuresLeft.store(count > 0 ? count : 0);
}
