// The stand-in's value conversions and comparisons. The rules are written down in README.md; keep the
// two in step, since tests of literals and parameters rely on them.
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <variant>

#include "tests/fakehost/fake_export.h"
#include "tests/fakehost/fake_host.h"
#include "tests/fakehost/fake_memory.h"

namespace {

using fakehost::FreeCounted;

struct Text {
    std::u16string units;
};
// A value on its way between two type codes: an integer (int64, or uint64 above the int64 range), a
// real or a text.
using Scalar = std::variant<int64_t, uint64_t, double, Text>;

// Copying the bytes lets the area have any alignment, which a cast pointer would not. The area
// must hold at least sizeof(T) bytes.
template <typename T>
T Load(const void* area) {
    T value;
    std::memcpy(&value, area, sizeof(T));
    return value;
}

template <typename T>
void Store(void* area, T value) {
    std::memcpy(area, &value, sizeof(T));
}

std::u16string WideFromZ(const char16_t* text) {
    std::u16string out;
    if (text != nullptr)
        while (*text != 0) out.push_back(*text++);
    return out;
}

// Each byte becomes the unit of the same value, which is Latin-1 to UTF-16: 0xE9 becomes U+00E9.
// The bytes must be unsigned, since a signed 0xE9 would widen to 0xFFE9.
std::u16string WideFromBytes(const unsigned char* bytes, size_t count) {
    std::u16string out;
    for (size_t i = 0; i < count && bytes != nullptr; ++i) out.push_back(bytes[i]);
    return out;
}

std::u16string WideFromHostString(void* handle, bool wide) {
    if (handle == nullptr) return {};
    // The length comes from the string's header and counts bytes, so zeros inside the text are
    // kept. A wide string has half as many units; an odd last byte is dropped, so 5 bytes give 2
    // units.
    const uint32_t length = fakehost::HeaderOf(handle)->length;
    if (!wide) return WideFromBytes(static_cast<const unsigned char*>(handle), length);
    std::u16string out(length / 2, u'\0');
    std::memcpy(out.data(), handle, out.size() * 2);
    return out;
}

// Reads the value form of `type` at `area`; answers a result code.
int32_t Read(const void* area, int32_t type, Scalar* out) {
    // Several codes share one form here, since only the stored width and sign matter. For the
    // string and pointer codes the area holds a handle or a pointer, not the text itself. Whatever
    // is read is copied, so the Scalar does not depend on the source afterwards.
    switch (type) {
        case 1: *out = int64_t{Load<int32_t>(area) != 0 ? 1 : 0}; return 0;
        case 2: *out = int64_t{Load<uint8_t>(area)}; return 0;
        case 3: *out = int64_t{Load<uint16_t>(area)}; return 0;
        case 4: *out = int64_t{Load<uint32_t>(area)}; return 0;
        case 5: {
            const auto value = Load<uint64_t>(area);
            // Keeps one form for each number: 2^63 - 1 is held as int64 and 2^63 as uint64.
            // CompareValues relies on this when it ranks a uint64 above any int64.
            if (value > uint64_t{std::numeric_limits<int64_t>::max()}) *out = value;
            else *out = static_cast<int64_t>(value);
            return 0;
        }
        case 6: *out = int64_t{Load<int8_t>(area)}; return 0;
        case 7: *out = int64_t{Load<int16_t>(area)}; return 0;
        case 8: *out = int64_t{Load<int32_t>(area)}; return 0;
        case 9: case 14: case 15: *out = Load<int64_t>(area); return 0;
        case 11: *out = double{Load<float>(area)}; return 0;
        case 12: *out = Load<double>(area); return 0;
        case 16: *out = Text{WideFromHostString(Load<void*>(area), true)}; return 0;
        case 19: *out = Text{WideFromHostString(Load<void*>(area), false)}; return 0;
        // A zero character is read as the empty text, not as a text of one zero unit. Write does
        // the reverse and stores a zero for an empty text.
        case 17: {
            const auto c = Load<unsigned char>(area);
            *out = Text{c == 0 ? u"" : std::u16string(1, c)};
            return 0;
        }
        case 81: {
            const auto c = Load<char16_t>(area);
            *out = Text{c == 0 ? u"" : std::u16string(1, c)};
            return 0;
        }
        case 18: {
            const auto* text = Load<const unsigned char*>(area);
            *out = Text{WideFromBytes(text, text == nullptr ? 0 : std::strlen(reinterpret_cast<const char*>(text)))};
            return 0;
        }
        case 110: *out = Text{WideFromZ(Load<const char16_t*>(area))}; return 0;
        case 24: case 25: {
            // The field is 8 or 9 units wide and may fill up without a terminator. The string's
            // own terminator ends the scan, and a zero inside the field ends it sooner.
            std::u16string digits(type == 24 ? 8 : 9, u'\0');
            std::memcpy(digits.data(), area, digits.size() * 2);
            *out = Text{WideFromZ(digits.c_str())};
            return 0;
        }
        case 128: case 129: {
            // At most 9 of the 10 zeroed bytes are overwritten, so strlen always finds an end.
            unsigned char digits[10] = {};
            std::memcpy(digits, area, type == 128 ? 8 : 9);
            *out = Text{WideFromBytes(digits, std::strlen(reinterpret_cast<const char*>(digits)))};
            return 0;
        }
        case 0: return 102;
        default: return kFakeHostNotSupported;
    }
}

// Expects a number: a Text would make the last std::get throw, so ToText deals with texts first.
// Reals come out in the shortest form that reads back to the same value, 0.1 as 0.1 and 2.0 as 2.
// to_chars writes no terminator, so the length is taken from done.ptr.
std::u16string FormatNumber(const Scalar& value) {
    char digits[64];
    std::to_chars_result done{};
    if (auto* i = std::get_if<int64_t>(&value)) done = std::to_chars(digits, digits + sizeof digits, *i);
    else if (auto* u = std::get_if<uint64_t>(&value)) done = std::to_chars(digits, digits + sizeof digits, *u);
    else done = std::to_chars(digits, digits + sizeof digits, std::get<double>(value));
    return WideFromBytes(reinterpret_cast<const unsigned char*>(digits), static_cast<size_t>(done.ptr - digits));
}

// Text to a number: surrounding spaces ignored, the empty text is 0, an integer text stays an integer,
// anything else must be a finite real in C notation.
int32_t ParseNumber(const std::u16string& text, Scalar* out) {
    size_t begin = 0, end = text.size();
    while (begin < end && text[begin] == u' ') ++begin;
    while (end > begin && text[end - 1] == u' ') --end;
    std::string narrow;
    for (size_t i = begin; i < end; ++i) {
        // No number contains a unit above 0x7F, and narrowing one could turn it into some other
        // character that looks valid.
        if (text[i] > 0x7F) return kFakeHostInvalidText;
        narrow.push_back(static_cast<char>(text[i]));
    }
    if (narrow.empty()) {
        *out = int64_t{0};
        return 0;
    }
    const char* first = narrow.data();
    const char* last = first + narrow.size();
    // from_chars does not accept a leading plus sign, so it is skipped here; a plus sign alone is
    // then refused.
    if (*first == '+') ++first;
    if (first == last) return kFakeHostInvalidText;
    int64_t integer = 0;
    // Success is not enough, the whole text must have been used: 12.5 reads as 12 and stops at the
    // point, so it falls through to the real.
    if (auto r = std::from_chars(first, last, integer); r.ec == std::errc() && r.ptr == last) {
        *out = integer;
        return 0;
    }
    uint64_t large = 0;
    // Reached by integers above the int64 range, such as 9223372036854775808. One too large for 64
    // bits, such as 18446744073709551616, fails here as well and is read as a real.
    if (auto r = std::from_chars(first, last, large); r.ec == std::errc() && r.ptr == last) {
        *out = large;
        return 0;
    }
    double real = 0;
    auto r = std::from_chars(first, last, real);
    // A text such as 1e999 has the form of a number but no double can hold it, so it is told apart
    // from invalid text.
    if (r.ec == std::errc::result_out_of_range) return kFakeHostOverflow;
    // from_chars also accepts inf and nan, which the isfinite test turns away.
    if (r.ec != std::errc() || r.ptr != last || !std::isfinite(real)) return kFakeHostInvalidText;
    *out = real;
    return 0;
}

// The one place where a text becomes a number. A value that is already a number passes unchanged
// and cannot fail.
int32_t ToNumber(const Scalar& value, Scalar* out) {
    if (auto* text = std::get_if<Text>(&value)) return ParseNumber(text->units, out);
    *out = value;
    return 0;
}

// An integer in [minimum, maximum]; reals are cut toward zero.
int32_t ToInteger(const Scalar& value, int64_t minimum, uint64_t maximum, bool* negative, uint64_t* magnitude) {
    Scalar number;
    if (int32_t code = ToNumber(value, &number); code != 0) return code;
    if (auto* real = std::get_if<double>(&number)) {
        // The range is tested before the casts, because casting a double that does not fit is
        // undefined. Both bounds are exact doubles, -2^63 allowed and 2^64 not. Cutting comes
        // first, so -0.7 becomes 0 and suits an unsigned target.
        const double cut = std::trunc(*real);
        if (std::isnan(cut) || cut < -9.223372036854775808e18 || cut >= 1.8446744073709551616e19)
            return kFakeHostOverflow;
        if (cut < 0) number = static_cast<int64_t>(cut);
        else number = static_cast<uint64_t>(cut);
    }
    // Sign and magnitude are kept apart so that one pair covers everything from -2^63 to 2^64 - 1.
    // Subtracting from 0 in unsigned arithmetic gives 2^63 for the smallest int64, where a plain
    // negation would overflow.
    if (auto* i = std::get_if<int64_t>(&number)) {
        *negative = *i < 0;
        *magnitude = *negative ? 0 - static_cast<uint64_t>(*i) : static_cast<uint64_t>(*i);
    } else {
        *negative = false;
        *magnitude = std::get<uint64_t>(number);
    }
    // The minimum is turned into a magnitude in the same way. For int8 it is 128, so -128 passes
    // and -129 overflows; for an unsigned type it is 0, so any negative value overflows.
    if (*negative ? *magnitude > 0 - static_cast<uint64_t>(minimum) : *magnitude > maximum) return kFakeHostOverflow;
    return 0;
}

template <typename T>
int32_t WriteInteger(const Scalar& value, void* destination) {
    bool negative = false;
    uint64_t magnitude = 0;
    // An unsigned T gets the minimum 0, which is what makes ToInteger refuse negative values for
    // it.
    const int64_t minimum = std::numeric_limits<T>::is_signed ? int64_t{std::numeric_limits<T>::min()} : 0;
    if (int32_t code = ToInteger(value, minimum, std::numeric_limits<T>::max(), &negative, &magnitude); code != 0)
        return code;
    // The subtraction wraps in 64 bits and the cast keeps the low ones: magnitude 5 becomes
    // 0xFFFFFFFFFFFFFFFB, and as int8 that is 0xFB, or -5.
    const T result = negative ? static_cast<T>(0 - magnitude) : static_cast<T>(magnitude);
    Store(destination, result);
    return 0;
}

// Integers beyond 2^53 may be rounded here, since a double has no more than 53 significant bits.
int32_t ToReal(const Scalar& value, double* out) {
    Scalar number;
    if (int32_t code = ToNumber(value, &number); code != 0) return code;
    if (auto* i = std::get_if<int64_t>(&number)) *out = static_cast<double>(*i);
    else if (auto* u = std::get_if<uint64_t>(&number)) *out = static_cast<double>(*u);
    else *out = std::get<double>(number);
    return 0;
}

// A text passes as it is and is not read as a number first, so 007 keeps its zeros.
std::u16string ToText(const Scalar& value) {
    if (auto* text = std::get_if<Text>(&value)) return text->units;
    return FormatNumber(value);
}

std::string ToLatin1(const std::u16string& text) {
    std::string out;
    // One byte is written for each unit, so the length stays the same. A character outside the
    // 16-bit range is two units and gives two question marks.
    for (char16_t c : text) out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    return out;
}

bool IsDigits(const std::u16string& text, size_t count) {
    if (text.size() != count) return false;
    for (char16_t c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// Each case converts and checks before it stores, so the destination is untouched when a code
// other than 0 is answered. The string codes 16, 18, 19 and 110 store a newly allocated value
// without releasing what the destination held; FinConversion gives it back later.
int32_t Write(const Scalar& value, int32_t type, void* destination) {
    switch (type) {
        case 1: {
            // Goes through a real so that fractions count: 0.5 is true here, while cutting it to
            // an integer would make it false. A blank text reads as 0 and is false.
            double real = 0;
            if (int32_t code = ToReal(value, &real); code != 0) return code;
            Store(destination, int32_t{real != 0 ? 1 : 0});
            return 0;
        }
        case 2: return WriteInteger<uint8_t>(value, destination);
        case 3: return WriteInteger<uint16_t>(value, destination);
        case 4: return WriteInteger<uint32_t>(value, destination);
        case 5: return WriteInteger<uint64_t>(value, destination);
        case 6: return WriteInteger<int8_t>(value, destination);
        case 7: return WriteInteger<int16_t>(value, destination);
        case 8: return WriteInteger<int32_t>(value, destination);
        case 9: case 14: case 15: return WriteInteger<int64_t>(value, destination);
        case 11: {
            double real = 0;
            if (int32_t code = ToReal(value, &real); code != 0) return code;
            // Tested while still a double, because casting a value outside the float range is
            // undefined. An infinity is refused here too.
            if (std::fabs(real) > std::numeric_limits<float>::max()) return kFakeHostOverflow;
            Store(destination, static_cast<float>(real));
            return 0;
        }
        case 12: {
            double real = 0;
            if (int32_t code = ToReal(value, &real); code != 0) return code;
            Store(destination, real);
            return 0;
        }
        case 16: {
            const std::u16string text = ToText(value);
            // The capacity is in bytes, hence the half for 16-bit units. The test must stand
            // before the size is narrowed to 32 bits.
            if (text.size() > fakehost::kLargestCapacity / 2) return kFakeHostOverflow;
            void* handle = fakehost::NewHostString(text.data(), static_cast<uint32_t>(text.size() * 2));
            if (handle == nullptr) return kFakeHostOutOfMemory;
            Store(destination, handle);
            return 0;
        }
        case 19: {
            const std::string text = ToLatin1(ToText(value));
            if (text.size() > fakehost::kLargestCapacity) return kFakeHostOverflow;
            void* handle = fakehost::NewHostString(text.data(), static_cast<uint32_t>(text.size()));
            if (handle == nullptr) return kFakeHostOutOfMemory;
            Store(destination, handle);
            return 0;
        }
        case 18: {
            const std::string text = ToLatin1(ToText(value));
            // The extra byte is for the terminator, which c_str() supplies. The copy comes from
            // the counted allocator because FinConversion hands it to FreeCounted.
            auto* copy = static_cast<char*>(fakehost::AllocateCounted(text.size() + 1));
            if (copy == nullptr) return kFakeHostOutOfMemory;
            std::memcpy(copy, text.c_str(), text.size() + 1);
            Store(destination, copy);
            return 0;
        }
        case 110: {
            const std::u16string text = ToText(value);
            // The size is in bytes with the terminator unit included: a text of 3 units takes 8
            // bytes.
            auto* copy = static_cast<char16_t*>(fakehost::AllocateCounted((text.size() + 1) * 2));
            if (copy == nullptr) return kFakeHostOutOfMemory;
            std::memcpy(copy, text.c_str(), (text.size() + 1) * 2);
            Store(destination, copy);
            return 0;
        }
        case 17: {
            const std::string text = ToLatin1(ToText(value));
            // Only the first character is kept. A terminator is written after it, so the
            // destination needs two bytes although Read looks at just one.
            const char pair[2] = {text.empty() ? '\0' : text[0], '\0'};
            std::memcpy(destination, pair, sizeof pair);
            return 0;
        }
        case 81: {
            const std::u16string text = ToText(value);
            // As for code 17 but in 16-bit units, so four bytes are written.
            const char16_t pair[2] = {text.empty() ? u'\0' : text[0], u'\0'};
            std::memcpy(destination, pair, sizeof pair);
            return 0;
        }
        case 24: case 25: case 128: case 129: {
            const std::u16string text = ToText(value);
            const size_t count = type == 24 || type == 128 ? 8 : 9;
            // Accepts the empty text or exactly 8 or 9 digits, with no padding. The number
            // 20240131 formats to 8 digits and fits an 8-digit field, while 5 is refused.
            if (!text.empty() && !IsDigits(text, count)) return kFakeHostInvalidText;
            if (type == 24 || type == 25) {
                // Clearing count + 1 units first supplies the terminator and makes an empty text
                // an all-zero field. The destination needs 18 bytes for code 24 and 20 for code
                // 25.
                std::memset(destination, 0, (count + 1) * 2);
                std::memcpy(destination, text.data(), text.size() * 2);
            } else {
                std::memset(destination, 0, count + 1);
                // The temporary string lives until the end of this statement, so its data is valid
                // during the copy. The text is digits by now, so its length in bytes equals its
                // length in units.
                std::memcpy(destination, ToLatin1(text).data(), text.size());
            }
            return 0;
        }
        default: return kFakeHostNotSupported;
    }
}

// Orders two values as the README says: texts by code unit, numbers by value, a text against a number
// as the number it reads as.
int32_t CompareValues(const void* value, int32_t typeWord, const void* other, int32_t otherTypeWord, int* order) {
    Scalar left, right;
    // Only the low byte of a type word selects the type; higher bits are ignored, so 0x110 is read
    // as type 16.
    if (int32_t code = Read(value, typeWord & 0xFF, &left); code != 0) return code;
    if (int32_t code = Read(other, otherTypeWord & 0xFF, &right); code != 0) return code;
    const auto* leftText = std::get_if<Text>(&left);
    const auto* rightText = std::get_if<Text>(&right);
    if (leftText != nullptr && rightText != nullptr) {
        // compare promises only the sign of its answer, so it is brought to -1, 0 or 1.
        const int c = leftText->units.compare(rightText->units);
        *order = c < 0 ? -1 : c > 0 ? 1 : 0;
        return 0;
    }
    Scalar a, b;
    // A text that is no number, such as abc against 5, makes the pair one that cannot be compared.
    // ParseNumber's own code is replaced, so callers see a single answer for this.
    if (ToNumber(left, &a) != 0 || ToNumber(right, &b) != 0) return kFakeHostNotSupported;
    if (std::holds_alternative<double>(a) || std::holds_alternative<double>(b)) {
        double x = 0, y = 0;
        // The results can be ignored: a and b already hold numbers, and ToReal fails only on a
        // text.
        ToReal(a, &x);
        ToReal(b, &y);
        *order = x < y ? -1 : x > y ? 1 : 0;
        return 0;
    }
    // Both integers: a uint64 here is above every int64.
    auto key = [](const Scalar& s, bool* large) {
        *large = std::holds_alternative<uint64_t>(s);
        return *large ? std::get<uint64_t>(s) : static_cast<uint64_t>(std::get<int64_t>(s));
    };
    bool largeA = false, largeB = false;
    const uint64_t ka = key(a, &largeA), kb = key(b, &largeB);
    // The keys can be compared only within one form. As unsigned keys, -1 would be 2^64 - 1 and
    // rank above 2^63, so mixed pairs are settled by form alone and two int64 values are compared
    // signed.
    if (largeA != largeB) *order = largeA ? 1 : -1;
    else if (largeA) *order = ka < kb ? -1 : ka > kb ? 1 : 0;
    else {
        const int64_t x = std::get<int64_t>(a), y = std::get<int64_t>(b);
        *order = x < y ? -1 : x > y ? 1 : 0;
    }
    return 0;
}

}  // namespace

FAKEHOST_EXPORT int32_t nConversionDepassementExt(const void* source, int32_t sourceType, void* destination,
                                                  int32_t destinationType, int32_t, int32_t) {
    if (source == nullptr || destination == nullptr) return kFakeHostNotSupported;
    // The source is read completely before anything is written, so both pointers may name the same
    // area. A string handle that it held is then overwritten without being released.
    Scalar value;
    if (int32_t code = Read(source, sourceType & 0xFF, &value); code != 0) return code;
    return Write(value, destinationType & 0xFF, destination);
}

#ifndef FAKEHOST_WITHOUT_FINCONVERSION
// The type must be the one the value was written with, since it alone decides how the memory is
// released. The stored pointer is not cleared, so call this once for each converted value. Other
// types own no memory and need nothing.
FAKEHOST_EXPORT int32_t FinConversion(void* destination, int32_t type) {
    if (destination == nullptr) return 0;
    switch (type & 0xFF) {
        case 16: case 19: fakehost::ReleaseHostString(Load<void*>(destination)); break;
        case 18: case 110: FreeCounted(Load<void*>(destination)); break;
        default: break;
    }
    return 0;
}
#endif

// The order goes to *result as -1, 0 or 1, while the return value only says whether the comparison
// worked. result may be null and is left alone on failure; value and other must point to readable
// values.
FAKEHOST_EXPORT int32_t nComparaisonEx(const void* value, int32_t typeWord, const void* other, int32_t otherTypeWord,
                                       int32_t* result, int32_t, int32_t) {
    int order = 0;
    if (int32_t code = CompareValues(value, typeWord, other, otherTypeWord, &order); code != 0) return code;
    if (result != nullptr) *result = order;
    return 0;
}

// Shares CompareValues with nComparaisonEx, so both agree on what is equal: the text 5.0 equals
// the integer 5 but not the text 5. *result is 1 for equal and 0 otherwise.
FAKEHOST_EXPORT int32_t nEgaliteEx(const void* value, int32_t typeWord, const void* other, int32_t otherTypeWord,
                                   int32_t* result, int32_t, int32_t) {
    int order = 0;
    if (int32_t code = CompareValues(value, typeWord, other, otherTypeWord, &order); code != 0) return code;
    if (result != nullptr) *result = order == 0 ? 1 : 0;
    return 0;
}

// The other calculation functions exist so that the driver can bind them; the driver never calls
// them, and here they do nothing but say so.
#define FAKEHOST_UNUSED_CALC(name) \
    FAKEHOST_EXPORT int32_t name() { return kFakeHostNotSupported; }
// Each line defines one exported function under exactly the name given. Leaving a line out removes
// that name from the exports, which is how the variant without nTermineParEx is made.
FAKEHOST_UNUSED_CALC(bCanCompareEx)
FAKEHOST_UNUSED_CALC(wAjouteEx)
FAKEHOST_UNUSED_CALC(wSoustraitEx)
FAKEHOST_UNUSED_CALC(wMultiplieEx)
FAKEHOST_UNUSED_CALC(wDiviseEx)
FAKEHOST_UNUSED_CALC(wModuloEx)
FAKEHOST_UNUSED_CALC(nSuperieurEx)
FAKEHOST_UNUSED_CALC(nInferieurEx)
FAKEHOST_UNUSED_CALC(nPresqueEgalEx)
FAKEHOST_UNUSED_CALC(nSoupleEgalEx)
FAKEHOST_UNUSED_CALC(nCommenceParEx)
FAKEHOST_UNUSED_CALC(nCommenceParSoupleEx)
FAKEHOST_UNUSED_CALC(nCommenceParTresSoupleEx)
FAKEHOST_UNUSED_CALC(nContientEx)
FAKEHOST_UNUSED_CALC(nContientSoupleEx)
FAKEHOST_UNUSED_CALC(nContientTresSoupleEx)
#ifndef FAKEHOST_WITHOUT_TERMINEPAR
FAKEHOST_UNUSED_CALC(nTermineParEx)
#endif
FAKEHOST_UNUSED_CALC(nTermineParSoupleEx)
FAKEHOST_UNUSED_CALC(nTermineParTresSoupleEx)
FAKEHOST_UNUSED_CALC(nETLogiqueEx)
FAKEHOST_UNUSED_CALC(nOULogiqueEx)
FAKEHOST_UNUSED_CALC(nNONLogiqueEx)
FAKEHOST_UNUSED_CALC(nNegationEx)
FAKEHOST_UNUSED_CALC(nAdditionEx)
FAKEHOST_UNUSED_CALC(nSoustractionEx)
FAKEHOST_UNUSED_CALC(nMultiplicationEx)
FAKEHOST_UNUSED_CALC(nDivisionEx)
FAKEHOST_UNUSED_CALC(nModuloEx)
