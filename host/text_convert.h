// Conversions of text between code pages, UTF-8, UTF-16, host strings and numbers.
//
// The run conversions convert only the runs of bytes of 0x80 and above and copy every other byte as it
// is, so ASCII text is copied byte for byte whatever the code page; this suits code pages that keep
// ASCII bytes as they are (1252 and the other single-byte code pages of the driver). A character the
// target lacks becomes '?' (never a look-alike).
#pragma once

#include <cstddef>
#include <cstdint>

// Converts count bytes of the source in the code page into UTF-8 in a destination of size bytes and
// answers the bytes written; 0 on failure: a null text or buffer, a count or size of 0 or less (nothing
// is written then), or a run that does not fit or does not convert.
// - Code page 65001: the source is copied with the bounds of strncpy (it stops at a zero byte, reads at
//   most count bytes), the rest of the destination is zero-filled and its last byte is always zero.
// - Others: when the destination fills up in the middle of the source, the conversion stops there
//   without a terminator and answers size; otherwise the rest of the destination is zero-filled.
int nCodePageToUtf8(int32_t codePage, const char* source, int count, char* destination, int size);

// The reverse: count bytes of UTF-8 into the code page, the same rules, with one difference for code
// page 65001: the count bytes are copied as they are (zero bytes included) and zero-filled when count is
// below size, else size - 1 bytes are copied and a zero follows.
int nUtf8ToCodePage(int32_t codePage, const char* source, int count, char* destination, int size);

// ---- Host strings (host/host_string.h) ------------------------------------------------------------
// Each first releases what the handle held and leaves it null when there is nothing to convert (a null
// text, a count of 0, or a count below -1; -1 means up to the terminator). Results: 0; 105 when the
// conversion gives nothing (or no allocator is bound); 108 when the result would pass the largest
// host string; or the allocator's code. On a failure the handle is null.

// count UTF-16 characters into a new 8-bit string in the code page; a character the code page lacks
// becomes '?'.
int32_t nHostStringFromWide(void** handle, const char16_t* text, int32_t count, int32_t codePage);
// count bytes in the code page into a new UTF-16 string; 1252 goes through the fixed 1252 table, one
// character per byte.
int32_t nHostStringToWide(void** handle, const char* text, int32_t count, int32_t codePage);
// A new UTF-16 string holding a copy of count characters.
int32_t nHostStringCopyWide(void** handle, const char16_t* text, int32_t count);
// The UTF-8 form of count bytes in the code page (65001: copied as they are).
int32_t nHostStringAnsiToUtf8(void** handle, const char* text, int32_t count, int32_t codePage);
// count bytes of UTF-8 in the code page (65001: copied as they are).
int32_t nHostStringUtf8ToAnsi(void** handle, const char* text, int32_t count, int32_t codePage);

// ---- Owned UTF-16 text and bounded UTF-16 helpers ----------------------------------------------------

// A new zero-terminated UTF-16 text (base/text_util.h allocation: the caller frees it with FreeIfSet)
// of count bytes in the code page (-1: up to the terminator). A null or empty text, or bytes that do
// not convert, give an empty text; null only when memory runs out.
char16_t* pWideFromAnsi(const char* text, int32_t count, int32_t codePage);
// Characters before the terminator, at most maximum (0 for a null text or a negative maximum).
int32_t nWideLengthBounded(const char16_t* text, int32_t maximum);
// With count -1 the text's length plus its terminator is used. When a destination is given, copies at
// most room characters (nothing when room is 0 or less) and answers the characters copied; without one
// answers the count. A null text or a count below -1 answers 0.
int32_t nWideCopyBounded(const char16_t* text, int32_t count, char16_t* destination, int32_t room);

// ---- Numbers ----------------------------------------------------------------------------------------
// Both read the first 100 bytes of the text's code page 1252 form: leading blanks (space, tab, line
// feed, vertical tab, form feed, carriage return), an optional sign, then digits up to the first other
// character; 0 when there are none or the text is null.

// A decimal int32; a value beyond the range gives INT32_MAX or INT32_MIN (no wrap).
int32_t nWideTextToInteger(const char16_t* text);
// A decimal double: digits with an optional '.' and fraction, then an optional exponent (e or E, sign,
// digits). A magnitude beyond the range gives an infinity of the sign, one below it zero. Hexadecimal
// forms and the words for infinity and not-a-number are not numbers here (0).
double dWideTextToDouble(const char16_t* text);

// Room a buffer of Int64ToTextW / Int64ToTextA needs: a sign, nineteen digits and the terminator.
constexpr int32_t kInt64TextSize = 21;
// The decimal text of the value ("-" first for a negative one, "0" for zero) into a buffer of
// kInt64TextSize units; answers the buffer.
char16_t* Int64ToTextW(int64_t value, char16_t* buffer);
char* Int64ToTextA(int64_t value, char* buffer);
