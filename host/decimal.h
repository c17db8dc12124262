// The host's exact fixed-point decimal (host type 10).
//
// A value is an 80-bit two's-complement integer N counted in millionths, held as five 16-bit words,
// least significant first, exactly as the host stores it in a value record; the number is N / 1,000,000.
// Every value this module makes has a magnitude of at most 2^79 - 1 millionths
// (604462909807314587.353087), so its negation is always representable and its text fits
// kDecimalTextSize characters. The routines work on the words alone and never wrap silently: a result
// that would leave that range is refused.
#pragma once

#include <cstddef>
#include <cstdint>

struct CDecimal10 {
    uint16_t words[5];  // least significant word first
};
static_assert(sizeof(CDecimal10) == 10, "the host stores the decimal in ten bytes");

// Room for the longest text of DecimalToText, its terminator included.
constexpr size_t kDecimalTextSize = 28;

// Two's complement in place.
void DecimalNegate(CDecimal10* value);

// N = N * 10 + digit. Answers false, leaving the value unchanged, when the character is not an ASCII
// digit or when the result would exceed 2^79 - 1 (the value is taken as a magnitude).
bool bDecimalMulAdd10(CDecimal10* value, char16_t digit);

// Parses text: leading U+0020 spaces, an optional sign (+ or -, also their full-width forms), integer
// digits, and optionally a full stop with fraction digits of which the first six count (no rounding).
// Whatever follows the number is ignored; a null or empty text gives 0. Answers the value, or null when
// the number does not fit; the value is then partial and must not be used.
CDecimal10* pDecimalFromText(CDecimal10* value, const char16_t* text);

// The double rounded to six decimals. Answers null for NaN, infinities and values out of range.
CDecimal10* pDecimalFromDouble(CDecimal10* value, double number);

// Writes the shortest exact text of the value: an optional minus sign, at least one integer digit and
// the fraction without trailing zeros (no full stop for a whole number). 1234.5, 0.5, 0, -0.25.
// The buffer must hold kDecimalTextSize characters; a smaller one gets an empty text (nothing at all
// when size is 0) and the answer false.
bool DecimalToText(char16_t* buffer, size_t size, const CDecimal10* value);

// The value as the nearest double (the value's text read as a number).
double dDecimalToDouble(const CDecimal10* value);

// Add or subtract one whole unit (1,000,000 millionths) exactly. Answer false, leaving the value
// unchanged, when the result would have a magnitude above 2^79 - 1.
bool bDecimalIncrement(CDecimal10* value);
bool bDecimalDecrement(CDecimal10* value);
