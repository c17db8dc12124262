// The file names of the driver's own module, of the host's module and of the client library loaded by
// default, the one place that knows them.
// Texts that name one of these files (error texts, descriptions) take them from here, so a build for
// another platform or width names its real files.
#pragma once

#if defined(NMDRV_WIN32)
#if defined(_WIN64)
inline constexpr char16_t kDriverModuleFileName[] = u"nmdrv64.dll";
inline constexpr char16_t kHostModuleFileName[] = u"dbhost64.dll";
#else
inline constexpr char16_t kDriverModuleFileName[] = u"nmdrv.dll";
inline constexpr char16_t kHostModuleFileName[] = u"dbhost.dll";
#endif
#else
inline constexpr char16_t kDriverModuleFileName[] = u"nmdrv64.so";
inline constexpr char16_t kHostModuleFileName[] = u"dbhost64.so";
#endif

// The MariaDB client library tried when the connection names none.
#if defined(NMDRV_WIN32)
inline constexpr char16_t kDefaultClientLibraryFileName[] = u"libmariadb.dll";
#else
inline constexpr char16_t kDefaultClientLibraryFileName[] = u"libmariadb.so.3";
#endif
