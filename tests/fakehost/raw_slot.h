// Calls an object's operation by its position in the table of virtual operations, as the host does.
//
// Valid for the member calling convention of the tested platforms (the object is the first argument).
#pragma once

#include <cstddef>

template <typename R, typename T, typename... Args>
R CallSlot(T* object, size_t slot, Args... args) {
    void** table = *reinterpret_cast<void***>(object);
    using Fn = R (*)(T*, Args...);
    return reinterpret_cast<Fn>(table[slot])(object, args...);
}
