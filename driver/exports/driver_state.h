// The driver's process-wide state, one instance per loaded library.
//
// The library entry points set it up (bInitLibrary) and tear it down (TermLibrary); everything else
// reads it. DriverLock is the driver's only lock: re-entrant, taken through DriverLockGuard so that it
// is left on every path, exceptions included. It is never destroyed with the other statics, so a late
// release after TermLibrary (or after the library's own statics went) still finds a harmless lock.
#pragma once

#include <cstdint>

#include "platform/lock.h"
#include "platform/platform.h"

class CNativeDriver;

// The driver's own interface level, answered to the host by bDLLCompatible.
constexpr uint32_t kDriverLevel = 32;

// Calls of bInitLibrary so far; only the first one initialises. Never decreased.
extern int32_t gnInitCount;
// The driver's own module, stored by the first bInitLibrary; the client library is looked for in its
// folder first.
extern plat::ModuleHandle ghDriverModule;
// The levels the host gave to bDLLCompatible with kinds 7 and 28; 0 from initialisation on. The table
// interface's level check writes gnHostLevelKind28 again.
extern uint32_t gnHostLevelKind7;
extern uint32_t gnHostLevelKind28;
// The root made by the latest piQueryInterface; not owning. A root clears it when it goes, but only
// while it still points to that root. Null while no root exists: its users must then do without it.
extern CNativeDriver* gpNativeDriver;

// The driver's only lock; initialised by the first bInitLibrary, deleted by TermLibrary (twice is
// harmless; Lock/Unlock after the delete do nothing).
extern plat::RecursiveLock& DriverLock;

// Holds DriverLock for a scope.
class DriverLockGuard {
public:
    DriverLockGuard() : guard_(DriverLock) {}
    DriverLockGuard(const DriverLockGuard&) = delete;
    DriverLockGuard& operator=(const DriverLockGuard&) = delete;

private:
    plat::LockGuard guard_;
};

// How TermLibrary unloads the client library. The client-library loader installs its unload function
// here each time it loads the library; TermLibrary takes it out before calling it, so while it is null
// nothing is loaded and a second TermLibrary has nothing to unload.
using ClientLibraryUnloader = void (*)();
extern ClientLibraryUnloader gpfnClientLibraryUnloader;
