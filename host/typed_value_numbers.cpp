// Converters of numbers: integers of every width, the flag, the decimal and the two reals.
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "host/decimal.h"
#include "host/host_value.h"
#include "host/typed_value.h"

namespace {

// Reads the number by copying sizeof(T) bytes out of the area, which need not be aligned for T. T
// must be the type the value was stored with; nothing here checks it.
template <typename T>
T Load(const CHostValue& value) {
    T number;
    std::memcpy(&number, value.Area(), sizeof number);
    return number;
}

// Writes sizeof(T) bytes and leaves the rest of the area as it was, so a one-byte store does not
// clear the bytes after it.
template <typename T>
void Store(CHostValue& value, T number) {
    std::memcpy(value.Area(), &number, sizeof number);
}

// One step on the integer's unsigned form, so that the wrap at the limit is defined; answers 1 when the
// value was at the limit the step passes.
template <typename T>
int32_t Step(CHostValue& value, bool up) {
    using U = std::make_unsigned_t<T>;
    // The old number is kept because the answer depends on it, not on the result. The wrapped
    // result is stored in either case: uint8_t 255 stepped up stores 0 and answers 1, and int8_t
    // -128 stepped down stores 127 and answers 1.
    const T before = Load<T>(value);
    const T limit = up ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
    const U bits = static_cast<U>(before);
    Store(value, static_cast<T>(static_cast<U>(up ? bits + 1u : bits - 1u)));
    return before == limit ? 1 : 0;
}

// A float step answers 1 when the result leaves the float range.
int32_t StepFloat(CHostValue& value, float delta) {
    const float result = Load<float>(value) + delta;
    Store(value, result);
    // Infinity is what compares greater than the largest float. NaN compares false and answers 0.
    // A step can also vanish in rounding: 16777216 + 1 stays 16777216 as a float and answers 0.
    return std::fabs(result) > std::numeric_limits<float>::max() ? 1 : 0;
}

}  // namespace

template <typename T, bool kSigned>
int32_t CTypedValueInteger<T, kSigned>::IsNonNegative(const CHostValue& value) const {
    // The kSigned argument decides, not T: an instance over a signed T with kSigned false answers
    // 1 without reading the value.
    if constexpr (kSigned) return Load<T>(value) >= 0 ? 1 : 0;
    else return 1;
}

template <typename T, bool kSigned>
int32_t CTypedValueInteger<T, kSigned>::Increment(CHostValue& value) const {
    return Step<T>(value, true);
}

template <typename T, bool kSigned>
int32_t CTypedValueInteger<T, kSigned>::Decrement(CHostValue& value) const {
    return Step<T>(value, false);
}

// The member bodies live in this file, so a combination of T and kSigned used elsewhere must be
// instantiated here to link.
template class CTypedValueInteger<uint8_t, false>;
template class CTypedValueInteger<uint16_t, false>;
template class CTypedValueInteger<uint32_t, false>;
template class CTypedValueInteger<uint64_t, false>;
template class CTypedValueInteger<int8_t, true>;
template class CTypedValueInteger<int16_t, true>;
template class CTypedValueInteger<int32_t, true>;
template class CTypedValueInteger<int64_t, true>;
// Signed storage with kSigned false: IsNonNegative answers 1 for every bit pattern, while the
// steps still wrap at the int64_t limits.
template class CTypedValueInteger<int64_t, false>;

int32_t CTypedValueBool::SetData(CHostValue& value, const void* data, uint32_t size) const {
    if (data == nullptr) return kValueNotSupported;
    // The four bytes are cleared first so that a shorter input leaves no old bytes behind: one
    // byte 01 gives 01 00 00 00. Input beyond four bytes is cut off. `data` must not point into
    // this area, as it is cleared before the copy.
    std::memset(value.Area(), 0, 4);
    std::memcpy(value.Area(), data, size < 4 ? size : 4);
    return kValueOk;
}

int32_t CTypedValueBool::IsNonNegative(const CHostValue&) const { return 1; }

int32_t CTypedValueDecimal::IsNonNegative(const CHostValue& value) const {
    // The sign is the top bit of the fifth word: 0x3FFF there answers 1, 0xBFFF answers 0. The
    // magnitude is not looked at, so a zero with the sign bit set counts as negative.
    return (Load<CDecimal10>(value).words[4] & 0x8000) == 0 ? 1 : 0;
}

int32_t CTypedValueDecimal::Increment(CHostValue& value) const {
    CDecimal10 number = Load<CDecimal10>(value);
    // The step works on a local copy. On failure 1 is answered and nothing is stored, so the value
    // keeps its old number instead of wrapping as the integers do.
    if (!bDecimalIncrement(&number)) return 1;
    Store(value, number);
    return 0;
}

int32_t CTypedValueDecimal::Decrement(CHostValue& value) const {
    CDecimal10 number = Load<CDecimal10>(value);
    if (!bDecimalDecrement(&number)) return 1;
    Store(value, number);
    return 0;
}

// Written as "less than zero gives 0", so negative zero and NaN both answer 1.
int32_t CTypedValueFloat::IsNonNegative(const CHostValue& value) const { return Load<float>(value) < 0 ? 0 : 1; }
int32_t CTypedValueFloat::Increment(CHostValue& value) const { return StepFloat(value, 1.0f); }
int32_t CTypedValueFloat::Decrement(CHostValue& value) const { return StepFloat(value, -1.0f); }

int32_t CTypedValueDouble::IsNonNegative(const CHostValue& value) const { return Load<double>(value) < 0 ? 0 : 1; }

// Unlike the float steps, these answer 0 whatever the result is, infinity included.
int32_t CTypedValueDouble::Increment(CHostValue& value) const {
    Store(value, Load<double>(value) + 1.0);
    return 0;
}

int32_t CTypedValueDouble::Decrement(CHostValue& value) const {
    Store(value, Load<double>(value) - 1.0);
    return 0;
}

NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValueBool)
NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValueUInt8)
NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValueUInt16)
NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValueUInt32)
NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValueUInt64)
NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValueInt8)
NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValueInt16)
NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValueInt32)
NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValueInt64)
NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValueInt64B)
NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValueDecimal)
NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValueFloat)
NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValueDouble)
