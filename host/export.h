// How the driver's entry points are declared: C linkage (at the use), undecorated, the platform's C
// calling convention, and visible outside the library. On Windows the .def file makes them visible,
// on Linux the default visibility of these names does (everything else is hidden).
#pragma once

#if defined(_WIN32)
#define NMDRV_EXPORT
#define NMDRV_CDECL __cdecl
#else
#define NMDRV_EXPORT __attribute__((visibility("default")))
#define NMDRV_CDECL
#endif
