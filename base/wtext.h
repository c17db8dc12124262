// UTF-16 text primitives on char16_t.
//
// Driver text never goes through wchar_t, wcs*, swprintf or the C library's number parsers; these are
// the project's own equivalents. A null text counts as the empty text wherever a length or a
// comparison is asked for.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Length in code units before the terminator; 0 for null.
size_t WLen(const char16_t* s);
// Code-unit comparison (unsigned 16-bit), <0, 0 or >0; null counts as empty.
int WCmp(const char16_t* a, const char16_t* b);
int WNCmp(const char16_t* a, const char16_t* b, size_t n);
// Comparison where A-Z compare as a-z and every other unit by its value (the _wcsicmp rule).
int WICmpAscii(const char16_t* a, const char16_t* b);
// First occurrence, or null.
const char16_t* WChr(const char16_t* s, char16_t c);
const char16_t* WStr(const char16_t* s, const char16_t* sub);
// Copies n units and nothing else (no terminator); the ranges may overlap.
void WMove(char16_t* dst, const char16_t* src, size_t n);

// Formats UTF-16 text by the Windows wide-format rules that the driver's format strings assume:
// %s and %ls wide text, %S and %hs 8-bit text, %c wide and %hc/%C 8-bit characters, d i o u x X with
// the h, l, ll, I32, I64 and z size prefixes, e f g E G a A, %p as pointer-width upper-case hex, "(null)"
// for a null text, %% and %n (which writes nothing). Flags, width and precision (also '*') as in C.
// Writes at most `size` units including the terminator (nothing when size is 0) and answers the length
// of the whole output without its terminator, so a caller can size a buffer and format again. Answers
// -1 for a malformed conversion. The format is always the driver's own text, never outside input.
int WFormatV(char16_t* buf, size_t size, const char16_t* format, va_list args);
int WFormat(char16_t* buf, size_t size, const char16_t* format, ...);
