/*
 * Keeps a recursive mutex on the heap; while none exists, locking and unlocking do nothing.
 */
#include "platform/lock.h"

namespace plat {

void RecursiveLock::Initialise() {
    // A repeated call keeps the existing mutex, which a thread may be holding.
    if (!mutex_) mutex_ = std::make_unique<std::recursive_mutex>();
}

void RecursiveLock::Delete() { mutex_.reset(); }

void RecursiveLock::Lock() {
    if (mutex_) mutex_->lock();
}

void RecursiveLock::Unlock() {
    if (mutex_) mutex_->unlock();
}

}  // namespace plat
