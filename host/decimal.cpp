#include "host/decimal.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace {

constexpr int kWords = 5;
constexpr uint32_t kUnit = 1000000;  // millionths in one whole unit
constexpr int kFractionDigits = 6;

bool IsNegative(const CDecimal10& v) { return (v.words[kWords - 1] & 0x8000u) != 0; }

// -2^79: representable in 80 bits, but its magnitude is outside the range this module keeps.
bool IsOutsideMinimum(const CDecimal10& v) {
    return v.words[4] == 0x8000u && v.words[3] == 0 && v.words[2] == 0 && v.words[1] == 0 &&
           v.words[0] == 0;
}

bool IsZero(const CDecimal10& v) {
    for (uint16_t w : v.words) {
        if (w != 0) return false;
    }
    return true;
}

// N = N * factor + addend over the 80 bits; answers what is carried out of the top word.
uint32_t MulAdd(CDecimal10& v, uint32_t factor, uint32_t addend) {
    uint64_t carry = addend;
    for (uint16_t& w : v.words) {
        const uint64_t t = static_cast<uint64_t>(w) * factor + carry;
        w = static_cast<uint16_t>(t & 0xFFFFu);
        carry = t >> 16;
    }
    return static_cast<uint32_t>(carry);
}

// N -= amount modulo 2^80.
void Subtract(CDecimal10& v, uint32_t amount) {
    uint32_t borrow = amount;
    for (uint16_t& w : v.words) {
        const uint32_t low = borrow & 0xFFFFu;
        const uint32_t next = (borrow >> 16) + (w < low ? 1u : 0u);
        w = static_cast<uint16_t>((static_cast<uint32_t>(w) - low) & 0xFFFFu);
        borrow = next;
    }
}

// N = N / divisor for N taken as unsigned; answers the remainder.
uint32_t DivideUnsigned(CDecimal10& v, uint32_t divisor) {
    uint32_t remainder = 0;
    for (int i = kWords - 1; i >= 0; --i) {
        const uint32_t t = (remainder << 16) | v.words[i];
        v.words[i] = static_cast<uint16_t>(t / divisor);
        remainder = t % divisor;
    }
    return remainder;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

void DecimalNegate(CDecimal10* value) {
    uint32_t carry = 1;
    for (uint16_t& w : value->words) {
        const uint32_t t = static_cast<uint32_t>(static_cast<uint16_t>(~w)) + carry;
        w = static_cast<uint16_t>(t & 0xFFFFu);
        carry = t >> 16;
    }
}

bool bDecimalMulAdd10(CDecimal10* value, char16_t digit) {
    if (!IsDigit(digit)) return false;
    CDecimal10 result = *value;
    if (MulAdd(result, 10, static_cast<uint32_t>(digit - u'0')) != 0 || IsNegative(result)) return false;
    *value = result;
    return true;
}

CDecimal10* pDecimalFromText(CDecimal10* value, const char16_t* text) {
    std::memset(value, 0, sizeof(*value));
    static const char16_t empty[1] = {0};
    const char16_t* p = text != nullptr ? text : empty;
    while (*p == u' ') ++p;
    bool negative = false;
    if (*p == u'+' || *p == u'\uFF0B') {
        ++p;
    } else if (*p == u'-' || *p == u'\uFF0D') {
        negative = true;
        ++p;
    }
    for (; IsDigit(*p); ++p) {
        if (!bDecimalMulAdd10(value, *p)) return nullptr;
    }
    int decimals = 0;
    if (*p == u'.') {
        // Digits past the sixth are dropped, not rounded: the host's own parser does the same.
        for (++p; IsDigit(*p); ++p) {
            if (decimals < kFractionDigits) {
                if (!bDecimalMulAdd10(value, *p)) return nullptr;
                ++decimals;
            }
        }
    }
    for (; decimals < kFractionDigits; ++decimals) {
        if (!bDecimalMulAdd10(value, u'0')) return nullptr;
    }
    if (negative) DecimalNegate(value);
    return value;
}

CDecimal10* pDecimalFromDouble(CDecimal10* value, double number) {
    if (!std::isfinite(number)) return nullptr;
    // Fixed notation with six decimals, correctly rounded; the largest double needs 309 integer digits.
    char digits[400];
    const std::to_chars_result r =
        std::to_chars(digits, digits + sizeof(digits) - 1, number, std::chars_format::fixed, kFractionDigits);
    if (r.ec != std::errc()) return nullptr;
    // The text is ASCII only, so widening each byte is its code page conversion.
    char16_t text[sizeof(digits)];
    const size_t length = static_cast<size_t>(r.ptr - digits);
    for (size_t i = 0; i < length; ++i) text[i] = static_cast<char16_t>(static_cast<unsigned char>(digits[i]));
    text[length] = 0;
    return pDecimalFromText(value, text);
}

bool DecimalToText(char16_t* buffer, size_t size, const CDecimal10* value) {
    if (size == 0) return false;
    if (size < kDecimalTextSize) {
        buffer[0] = 0;
        return false;
    }
    // Magnitude as an unsigned 80-bit number: even -2^79 has one (2^79), so any word pattern prints.
    CDecimal10 magnitude = *value;
    const bool negative = IsNegative(magnitude);
    if (negative) DecimalNegate(&magnitude);

    char16_t reversed[kDecimalTextSize];
    size_t n = 0;
    while (n < kFractionDigits + 1 || !IsZero(magnitude)) {
        if (n == kFractionDigits) reversed[n++] = u'.';
        reversed[n++] = static_cast<char16_t>(u'0' + DivideUnsigned(magnitude, 10));
    }
    // Trailing zeros of the fraction, then a full stop left at the end, go.
    size_t fractionStart = 0;
    while (fractionStart < kFractionDigits && reversed[fractionStart] == u'0') ++fractionStart;
    if (fractionStart == kFractionDigits) ++fractionStart;

    size_t out = 0;
    if (negative) buffer[out++] = u'-';
    for (size_t i = n; i > fractionStart; --i) buffer[out++] = reversed[i - 1];
    buffer[out] = 0;
    return true;
}

double dDecimalToDouble(const CDecimal10* value) {
    char16_t text[kDecimalTextSize];
    DecimalToText(text, kDecimalTextSize, value);
    char narrow[kDecimalTextSize];
    size_t length = 0;
    for (; text[length] != 0; ++length) narrow[length] = static_cast<char>(text[length]);
    double result = 0.0;
    std::from_chars(narrow, narrow + length, result);
    return result;
}

bool bDecimalIncrement(CDecimal10* value) {
    CDecimal10 result = *value;
    MulAdd(result, 1, kUnit);
    if (!IsNegative(*value) && IsNegative(result)) return false;
    *value = result;
    return true;
}

bool bDecimalDecrement(CDecimal10* value) {
    CDecimal10 result = *value;
    Subtract(result, kUnit);
    if ((IsNegative(*value) && !IsNegative(result)) || IsOutsideMinimum(result)) return false;
    *value = result;
    return true;
}
