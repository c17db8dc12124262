// The entry points the host's SQL layer calls, and the module entry that runs two of them.
//
// The host loads the library (the module entry then runs bInitLibrary with the library's own module),
// checks the interface levels with bDLLCompatible for kinds 7 and 28, takes root objects from
// piQueryInterface and finally stops the library with TermLibrary (which the module entry runs again
// when the library is unloaded). None of them takes DriverLock: the operating system serialises the
// module entry, and the host calls the others during its own start and stop.
#pragma once

#include <cstdint>

#include "host/export.h"
#include "platform/platform.h"

class CNativeDriver;

// The kinds of level check bDLLCompatible answers.
constexpr int32_t kCompatibleKindDriver = 7;
constexpr int32_t kCompatibleKindTables = 28;

// The reasons the operating system gives the module entry.
constexpr uint32_t kModuleProcessDetach = 0;
constexpr uint32_t kModuleProcessAttach = 1;
constexpr uint32_t kModuleThreadAttach = 2;
constexpr uint32_t kModuleThreadDetach = 3;

extern "C" {
// Kinds 7 and 28: stores the host's level (in gnHostLevelKind7 / gnHostLevelKind28), writes the driver's
// level 32 to *out when `out` is not null, and answers 1 when the host's level is 32 or more, else 0.
// Any other kind answers 0 and writes nothing.
NMDRV_EXPORT int32_t NMDRV_CDECL bDLLCompatible(int32_t kind, uint32_t level, uint32_t* out);
// Counts the call; the first one initialises the library with `instance` as the driver's module.
// Answers 1.
NMDRV_EXPORT int32_t NMDRV_CDECL bInitLibrary(void* instance);
// Deletes DriverLock, unloads the client library when it was loaded and stops the host glue; answers
// what the glue's stop answered. May run again (and late releases may follow): each step is harmless
// the second time. The init count is left as it is, so a later bInitLibrary does not start again.
NMDRV_EXPORT int32_t NMDRV_CDECL TermLibrary();
// A new root object with one reference for the caller and a fresh error context; it becomes the
// process-wide root (gpNativeDriver). Earlier roots stay with whoever holds them. Null when the root or
// its error context cannot be made.
NMDRV_EXPORT CNativeDriver* NMDRV_CDECL piQueryInterface();
}

// What the module entry does for the operating system's `reason`: attach runs bInitLibrary(instance)
// and answers its result; detach runs TermLibrary and answers 1 whatever it answered; thread attach
// and detach answer 1.
int32_t DriverModuleEntry(plat::ModuleHandle instance, uint32_t reason);
