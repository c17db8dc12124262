// Bounded copies, lengths, heap copies and small character tests on driver text.
//
// Every writer takes its destination's size and never writes beyond it; a size of 0 gets nothing
// written. Heap texts come from the driver's heap (base/alloc.h, the C runtime's heap) through
// AllocWideChars, AllocAnsiChars and the duplicates, and are freed with FreeIfSet (or XFree); a null
// answer means memory was short. The case-insensitive
// operations live with the host locale (base/host_locale.h) and are included here for convenience.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/host_locale.h"

// "The whole text" for the counts below.
constexpr size_t kWholeText = SIZE_MAX;

// Units before the terminator, at most n; 0 for null.
size_t StrLenBoundedW(const char16_t* text, size_t n);
size_t StrLenBoundedA(const char* text, size_t n);

// Copies the text (n = kWholeText) or at most its first n units into a buffer of bufferSize units,
// cutting to bufferSize - 1 units, and terminates it. Answers the units copied; a size of 0 copies
// nothing and answers 0. A null text copies as the empty text.
size_t StrCopyW(char16_t* buffer, size_t bufferSize, const char16_t* text, size_t n = kWholeText);
// StrCopyW of the whole text behind the text already in the buffer, within the same size. Answers the
// units appended; a buffer holding no terminator within its size is left untouched.
size_t StrCatW(char16_t* buffer, size_t bufferSize, const char16_t* text);
// The 8-bit StrCopyW into a buffer of exactly 10 bytes (at most 9 characters).
constexpr size_t kStrCopyA10Size = 10;
size_t StrCopyA10(char* buffer, const char* text, size_t n = kWholeText);

// Heap room for n + 1 units or bytes (the +1 for the terminator); null when short or when the size
// cannot be represented. The room is not initialised.
char16_t* AllocWideChars(size_t n);
char* AllocAnsiChars(size_t n);
// Heap copies; null for a null text or short memory.
char* StrDupA(const char* text);
char16_t* StrDupW(const char16_t* text);
// Heap copies of the first n units, terminated; a text shorter than n is copied up to its terminator.
char* StrNDupA(const char* text, size_t n);
char16_t* StrNDupW(const char16_t* text, size_t n);
// Frees a block from the functions above (or from the conversions of base/codepage.h); null is fine.
void FreeIfSet(void* block);

// Whether a unit is white space (the runtime library's wide class: tab to carriage return, blank and the
// Unicode spaces).
bool IsSpaceW(char16_t character);
// Removes the trailing run of white space in place; a text of white space only becomes empty.
void TrimRightSpaceW(char16_t* text);
bool IsDigitW(char16_t character);
// character - '0'; meaningful for IsDigitW characters.
int DigitValueW(char16_t character);

// Formats with the driver's wide-format rules (WFormatV, base/wtext.h) into a buffer of bufferSize
// units. Answers the length written without terminator, or -1 when the result did not fit (the buffer
// then holds the cut, terminated text) or the format is malformed. The format is always the driver's
// own text.
int SPrintfW(char16_t* buffer, size_t bufferSize, const char16_t* format, ...);
