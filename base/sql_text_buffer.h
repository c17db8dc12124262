// One SQL statement held in two forms: the form the server is sent (8-bit text in the connection's
// code page, or UTF-16) and a UTF-16 form for the driver's own scanning.
//
// The authoritative side is `wide` in UTF-16 mode (code page -2) and `ansi` otherwise; the other side is
// a cache, rebuilt only when it is read after a change (an empty cache counts as out of date). In UTF-16
// mode the 8-bit cache is in `sourceCodePage`, which is also the code page of 8-bit text handed in
// without one.
//
// Positions. Every position a caller gives or receives (GetCharAt, IsBlankAt, FindQuote, FindEscape,
// ReplaceAll's start, Truncate, Delete) is a UTF-16 index into the text of GetWide(), whatever the
// mode. Outside UTF-16 mode a position is mapped to the byte offset of the same character on the 8-bit
// side; an edit there never cuts a multi-byte character (a position inside a surrogate pair counts as
// the start of the pair for cuts and as its end for the end of a deleted range). The mapping is exact
// for text the code page represents; 8-bit text that does not convert (malformed UTF-8 appended as it
// stands) is read through its converted form and may be cut at the nearest byte offset of that form.
//
// Writes either happen whole or not at all and answer false only when memory or size fails; reads never
// answer null. Not thread-safe: a buffer belongs to one statement being built.
#pragma once

#include <cstdint>

#include "base/text_buffer.h"

constexpr int32_t kCodePageUnset = -1;
constexpr int32_t kCodePageUtf16 = -2;

class CSQLTextBuffer {
public:
    CSQLTextBuffer(int32_t codePage, int32_t sourceCodePage);

    int32_t GetCodePage() const { return codePage; }
    int32_t GetSourceCodePage() const { return sourceCodePage; }
    bool IsUtf16() const { return codePage == kCodePageUtf16; }
    // Changes the code pages; text already there is kept (re-encoded into the new code page, where a
    // character it lacks becomes '?').
    bool SetCodePages(int32_t newCodePage, int32_t newSourceCodePage);

    // The UTF-16 text (rebuilt from the 8-bit side when out of date) and its length in units.
    const char16_t* GetWide() const;
    int64_t GetWideLength() const;
    // The 8-bit text (in UTF-16 mode rebuilt in sourceCodePage when out of date) and its length in bytes.
    const char* GetAnsi() const;
    int64_t GetAnsiLength() const;
    bool IsEmpty() const;
    void Reset();

    // UTF-16 text; outside UTF-16 mode converted to the code page ('?' for a character it lacks).
    bool Append(const char16_t* text, int64_t n);
    // 8-bit text in the code page given (kCodePageUnset: sourceCodePage).
    bool AppendAnsi(const char* bytes, int64_t n, int32_t bytesCodePage = kCodePageUnset);
    bool AppendInt(int32_t value, int32_t width = -1);
    bool AppendInt64(int64_t value);
    bool Prepend(const char16_t* text, int64_t n);
    // The other buffer's text (this buffer itself included).
    bool AppendBuffer(const CSQLTextBuffer& other);

    // The character at i; 0 when i lies outside the text.
    char16_t GetCharAt(int64_t i) const;
    // Whether the character at i is U+0020; false outside the text.
    bool IsBlankAt(int64_t i) const;
    // Position of the next "'" (of the next upper-case "ESCAPE") at or after start; -1 when none.
    int64_t FindQuote(int64_t start) const;
    int64_t FindEscape(int64_t start) const;
    // Replaces every occurrence of the pattern at or after start. Outside UTF-16 mode pattern and
    // replacement are converted to the code page; a pattern the code page cannot hold is not in the
    // text, so nothing changes.
    bool ReplaceAll(const char16_t* pattern, int64_t patternLength, const char16_t* replacement,
                    int64_t replacementLength, int64_t start = 0);
    // Nothing when i exceeds the length; i <= 0 empties the text; otherwise the text ends at i.
    void Truncate(int64_t i);
    // Nothing when i exceeds the length or n <= 0. A range within the text is removed; a range that
    // runs past the end empties the text when i <= 0 and ends it at i otherwise. A negative i with a
    // range ending within the text changes nothing.
    void Delete(int64_t i, int64_t n);

private:
    // The byte offset on the 8-bit side of the UTF-16 position (0 <= pos <= wide length, wide up to date).
    int64_t ByteOffset(int64_t pos, bool roundUp) const;
    // After a change of the authoritative side.
    void Changed() const;

    int32_t codePage;
    int32_t sourceCodePage;
    mutable CAnsiTextBuffer ansi;
    mutable CWideTextBuffer wide;
};
