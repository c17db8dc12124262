// The maps between the host's item types (driver column types) and host value types.
//
// Every code that a map does not list answers 0 (no type). The element size is accepted because the
// callers know it, but no mapping depends on it.
#pragma once

#include <cstdint>

int32_t DriverTypeToHostType(int32_t driverType, int32_t elementSize);
int32_t HostTypeToDriverType(int32_t hostType);
// The UTF-16 text item types (29 and 30).
bool IsWideTextType(int32_t driverType);
