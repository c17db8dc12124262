#include "driver/exports/driver_state.h"

namespace {

// Storage that is constant-initialised and never destroyed: the lock must outlive every static whose
// destruction might still release a driver object.
union NeverDestroyedLock {
    constexpr NeverDestroyedLock() : lock() {}
    ~NeverDestroyedLock() {}
    plat::RecursiveLock lock;
};

constinit NeverDestroyedLock gDriverLockStorage;

}  // namespace

int32_t gnInitCount = 0;
plat::ModuleHandle ghDriverModule = nullptr;
uint32_t gnHostLevelKind7 = 0;
uint32_t gnHostLevelKind28 = 0;
CNativeDriver* gpNativeDriver = nullptr;
constinit plat::RecursiveLock& DriverLock = gDriverLockStorage.lock;
ClientLibraryUnloader gpfnClientLibraryUnloader = nullptr;
