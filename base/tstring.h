// CTString: the driver's owning UTF-16 string, and FormatWideString.
//
// One pointer to a zero-terminated heap text, or null; no length or capacity is kept beside it, so the
// object is one pointer wide and cheap to copy, move and throw by value (an unbound client-library entry
// point is thrown as a CTString holding its name). What a caller may rely on:
// - Null and an allocated empty text both mean the empty string; GetString() is never null.
//   Set/Assign/operator= of a null or empty text free the buffer and leave null; SetN with a count of 0
//   and an empty Mid leave an allocated empty text.
// - The buffer holds exactly length + 1 units after a change of length (Truncate only cuts).
// - Every change either happens whole or not at all: when the heap cannot supply a buffer, or the
//   length would not fit in an int, the string stays as it was and the operation answers false.
// - Source texts may lie inside the string's own text (s.Append(s.GetString() + 1), s.Set of a part of
//   itself, s.Format with s.GetString() as an argument).
// - Positions and counts are checked: an index outside the text does nothing, or answers 0 / -1 / an
//   empty string as each operation says.
// - A CTString belongs to one owner and one thread at a time: nothing is shared or counted.
#pragma once

#include <cstdarg>
#include <cstdint>

class CXStringArray;

class CTString {
public:
    CTString() noexcept = default;
    CTString(const char16_t* text);  // NOLINT: a text converts to a string wherever one is expected
    CTString(const char16_t* text, int n);
    CTString(const CTString& other);
    CTString(CTString&& other) noexcept;
    ~CTString();

    CTString& operator=(const CTString& other);
    CTString& operator=(CTString&& other) noexcept;
    CTString& operator=(const char16_t* text);

    // Frees the buffer; the string is null.
    void Empty();

    // A null or empty text empties the string; the very pointer the string holds changes nothing; a
    // text of the same length reuses the buffer.
    bool Set(const char16_t* text);
    bool Assign(const char16_t* text);
    bool SetFrom(const CTString& other);
    // The first min(n, length of text) units; null empties the string, n <= 0 leaves an allocated
    // empty text. Reads no further than the terminator or n units, whichever comes first.
    bool SetN(const char16_t* text, int n);
    bool SetChar(char16_t ch);
    // Converts a zero-terminated 8-bit text from the code page; null empties the string, and so does a
    // text that does not convert.
    bool SetAnsi(const char* text, uint32_t codePage);

    // Null changes nothing.
    bool Append(const char16_t* text);
    // At most n units of the text, stopping at its terminator; null or n <= 0 change nothing.
    bool AppendN(const char16_t* text, int n);
    bool AppendSpace();

    const char16_t* GetString() const { return text_ != nullptr ? text_ : u""; }
    int GetLength() const;
    bool IsEmpty() const { return text_ == nullptr || text_[0] == 0; }
    // Whether no buffer is held (an allocated empty text is empty but not null).
    bool IsNull() const { return text_ == nullptr; }
    // The unit at i (the terminator at i = length); 0 when i lies outside or the string is null.
    char16_t GetAt(int i) const;

    // Index of the first occurrence at or after start; -1 when absent, when the string is empty or
    // when start lies outside 0..length. An empty or null text is found at start.
    int Find(char16_t ch, int start = 0) const;
    int FindString(const char16_t* text, int start = 0) const;

    // The units from start to the end (an allocated empty text when start = length); a null string
    // when start lies outside.
    CTString MidFrom(int start) const;
    // At most n units from start; a null string when the string is empty or start lies outside.
    CTString Mid(int start, int n) const;

    bool Equals(const char16_t* text) const;
    // Equality through the host locale's case-insensitive comparison.
    bool EqualsNoCase(const char16_t* text) const;

    // 1 and part n (from 0) into out, parts being cut at every occurrence of the separator (left to
    // right, not overlapping; the text after the last one is the last part). 0 when the string is
    // empty, the separator null or empty, n < 0, there are fewer than n + 1 parts, or out cannot be
    // set. out may be this string.
    int GetToken(int n, const char16_t* separator, CTString& out) const;
    int GetDotPart(int n, CTString& out) const;

    // Removes trailing U+0020 only.
    void TrimRight();
    // Upper case by the host locale's mapping.
    void MakeUpper();
    // Ends the text at i without shrinking the buffer; i outside 0..length changes nothing.
    void Truncate(int i);
    // Removes n units at i (fewer when the text ends first); i outside 0..length or n <= 0 change
    // nothing.
    void Delete(int i, int n);

    // Formats by the driver's wide-format rules (base/wtext.h) into the string and answers the length
    // written; -1, with the string unchanged, for a malformed format or when the heap refuses.
    int Format(const char16_t* format, ...);
    int FormatV(const char16_t* format, va_list args);

private:
    friend class CXStringArray;  // Join sizes its result once and hands the buffer over.

    // Makes the text the n units at src (n may be 0); src may lie inside the current text.
    bool Replace(const char16_t* src, int n);
    // Ends the text at length and gives back the unused part of the buffer when the heap allows.
    void ShrinkTo(int length);
    // Takes over a heap text from the driver's allocator (base/alloc.h); frees the current one.
    void Adopt(char16_t* text);

    char16_t* text_ = nullptr;
};

// A new string formatted with CTString::FormatV.
CTString FormatWideString(const char16_t* format, ...);

// The buffer size, in units, that CTString::FormatV first gives a format (it grows the buffer when the
// output turns out longer). Walks the arguments exactly as the formatter consumes them.
int nFormatLengthEstimate(const char16_t* format, va_list args);
