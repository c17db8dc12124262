// Whether the operating system is Windows XP (NT 5.1) or later: the first system whose conversion calls
// can report a replaced character without a best-fit mapping.
#pragma once

#include <cstdint>

// The decision on a version record: NT family and version 5.1 or later.
bool IsXPOrLaterVersion(uint32_t platformId, uint32_t major, uint32_t minor);

// The answer for the running system, asked once and kept for the life of the process. False when the
// version cannot be read.
bool bIsWindowsXPOrLater();
