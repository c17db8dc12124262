// Conversions of 8-bit text between a code page and UTF-8.
//
// The run conversions convert only the runs of bytes of 0x80 and above and copy every other byte as it
// is, so ASCII text is copied byte for byte whatever the code page; this suits code pages that keep
// ASCII bytes as they are (1252 and the other single-byte code pages of the driver). A character the
// target lacks becomes '?' (never a look-alike).
#pragma once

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
