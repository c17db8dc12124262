/*
 * Drops references and holds and destroys the object through its virtual DeletingDestructor when
 * the last one goes; the plain counts rely on the caller's lock, while Release uses a
 * compare-and-exchange loop.
 */
#include "base/refcount.h"

int32_t CNativeObject::Reserved1() { return 0; }

void IncrementRefCount(CNativeObject* object) {
    if (object != nullptr) ++object->refCount;
}

void AddRefElement(void* /*container*/, CNativeObject* object) { IncrementRefCount(object); }

void ReleaseElement(void* /*container*/, CNativeObject* object) {
    if (object == nullptr || object->refCount <= 0) return;
    // With refCount 1 and holdCount 1 the object survives this call, and the later ReleaseHold
    // destroys it.
    if (--object->refCount == 0 && object->holdCount == 0) object->DeletingDestructor(CNativeObject::kDeleteMemory);
}

void ReleaseHold(CNativeObject* object) {
    if (object == nullptr || object->holdCount <= 0) return;
    if (--object->holdCount == 0 && object->refCount == 0) object->DeletingDestructor(CNativeObject::kDeleteMemory);
}

int32_t IXRefCounted::Release() {
    int32_t current = refCount.load(std::memory_order_relaxed);
    // A plain decrement could take 0 to -1; the loop tests the count again before each attempt.
    do {
        if (current <= 0) return 0;
    } while (!refCount.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel,
                                             std::memory_order_relaxed));
    if (current - 1 == 0) {
        DeletingDestructor(kDeleteMemory);
        return 0;
    }
    return current - 1;
}
