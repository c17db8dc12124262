// The groups of host types that the parameter's conversions and buffer forms tell apart.
#pragma once

#include <cstdint>

namespace param_types {

constexpr int32_t kBoolean = 1;
constexpr int32_t kInt64 = 9;
constexpr int32_t kDecimal = 10;
constexpr int32_t kObject = 13;
constexpr int32_t kWideString = 16;
constexpr int32_t kAnsiChar = 17;
constexpr int32_t kAnsiZ = 18;
constexpr int32_t kAnsiString = 19;
constexpr int32_t kWideTime = 25;
constexpr int32_t kDateTime = 26;
constexpr int32_t kPointer = 27;
constexpr int32_t kBinary = 28;
constexpr int32_t kWideChar = 81;
constexpr int32_t kWideZ = 110;
constexpr int32_t kAnsiTime = 129;

inline bool IsAnsiText(int32_t t) {
    return (t >= 17 && t <= 19) || (t >= 21 && t <= 23) || t == 128 || t == 129 || t == 134;
}
inline bool IsWideText(int32_t t) { return t == 16 || t == 20 || t == 24 || t == 25 || t == 81 || t == 110; }
inline bool IsText(int32_t t) { return (t >= 16 && t <= 25) || t == 81 || t == 110 || t == 128 || t == 129 || t == 134; }
// Numbers that the host converts text into.
inline bool IsNumber(int32_t t) { return (t >= 3 && t <= 12) || t == 14; }
inline bool IsDateTimeText(int32_t t) { return (t >= 24 && t <= 26) || t == 128 || t == 129; }
// Types whose value lives in the record's own area, so that its bytes can be written in place.
inline bool HasStorageInArea(int32_t t) {
    return (t >= 1 && t <= 14) || t == 17 || (t >= 24 && t <= 27) || t == 81 || t == 128 || t == 129;
}
// Types whose value form is a fixed number of bytes in the record's area.
inline bool IsFixedForm(int32_t t) {
    return (t >= 1 && t <= 12 && t != 13) || t == 14 || t == 17 || (t >= 24 && t <= 27) || t == 81 || t == 128 ||
           t == 129;
}

}  // namespace param_types
