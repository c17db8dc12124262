// The one re-entrant lock type of the driver.
//
// Initialise/Delete mirror a critical section's life: Lock and Unlock are valid between them. Delete
// may run twice, and Lock/Unlock after Delete do nothing, so late releases after the library was torn
// down stay harmless.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace plat {

class RecursiveLock {
public:
    void Initialise();
    void Delete();
    void Lock();
    void Unlock();
    bool IsInitialised() const { return mutex_ != nullptr; }

private:
    std::unique_ptr<std::recursive_mutex> mutex_;
};

// Holds a lock for a scope and leaves it on every path, exceptions included.
class LockGuard {
public:
    explicit LockGuard(RecursiveLock& lock) : lock_(lock) { lock_.Lock(); }
    ~LockGuard() { lock_.Unlock(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    RecursiveLock& lock_;
};

}  // namespace plat
