// Growable text buffers: UTF-16 (CWideTextBuffer) and 8-bit (CAnsiTextBuffer).
//
// The driver assembles statements, dumps and error texts in these rather than in strings, so that
// appending is cheap: the block grows by whole growth steps and is reallocated only when a step is used
// up. What a caller may rely on:
// - The buffer owns its block; it is freed with the buffer. Buffers move but do not copy.
// - GetText() is never null and always terminated at GetLength(); an empty buffer answers "".
//   The pointer stays valid until the next write.
// - Reset() only forgets the text (length 0) and keeps the block, so a statement builder can reuse it.
// - Every write either happens whole or not at all: when the heap cannot supply the block, or the
//   size the write would need cannot be represented, the buffer stays exactly as it was and the write
//   answers false. Writes that have nothing to do (a null text, a count of 0 or less) answer true.
// - A source text may lie inside the buffer's own text (append a buffer to itself, re-set it from a
//   stretch of its text after Reset()).
// - Growth: when the text needs `need` units and the capacity is short, the capacity becomes
//   (need / step + 1) * step, one step beyond the need (10 units with step 1024 give 1024, exactly
//   1024 give 2048). Conversions between code pages reserve 4 units per source unit first.
// Positions and counts are in units of the buffer (UTF-16 code units or bytes). Not thread-safe: a
// buffer belongs to the one statement being built.
#pragma once

#include <cstddef>
#include <cstdint>

// The growth step of every buffer the driver makes for statements and texts.
constexpr int64_t kTextGrowthStep = 1024;

template <typename Unit>
class CTextBufferT {
public:
    // A step below 1 counts as 1.
    explicit CTextBufferT(int64_t step = kTextGrowthStep);
    ~CTextBufferT();
    CTextBufferT(CTextBufferT&& other) noexcept;
    CTextBufferT& operator=(CTextBufferT&& other) noexcept;
    CTextBufferT(const CTextBufferT&) = delete;
    CTextBufferT& operator=(const CTextBufferT&) = delete;

    const Unit* GetText() const;
    int64_t GetLength() const { return length; }
    int64_t GetCapacity() const { return capacity; }
    int64_t GetGrowthStep() const { return growthStep; }
    bool IsEmpty() const { return length == 0; }

    // Forgets the text; the block and its old units stay.
    void Reset() { length = 0; }
    // Ends the text at n when 0 <= n < length; a negative n empties it.
    void Truncate(int64_t n);
    // Removes the n units at pos when the whole range lies within the text; otherwise nothing.
    void Remove(int64_t pos, int64_t n);
    void Swap(CTextBufferT& other) noexcept;

    // n units of text; nothing for a null text or n <= 0.
    bool Append(const Unit* text, int64_t n);
    // The int32 in decimal, '-' first when negative. With a width other than -1 a positive value gets
    // leading '0's up to the width; a number as wide as the width or wider is written whole.
    bool AppendInt(int32_t value, int32_t width = -1);
    bool AppendInt64(int64_t value);
    // n units inserted before the text; nothing for a null text or n <= 0.
    bool Prepend(const Unit* text, int64_t n);

    // Position of the first occurrence of the terminated text at or after start (a negative start
    // counts as 0); -1 when absent, when the text to find is null or empty, or the buffer is empty.
    int64_t Find(const Unit* text, int64_t start = 0) const;
    int64_t FindChar(Unit ch, int64_t start = 0) const;
    // Replaces every occurrence of the pattern found left to right from start, without searching the
    // replacements again. Nothing for a null or empty pattern, an empty buffer or no occurrence. The
    // pattern and the replacement may lie inside the buffer. Answers false only when the new text
    // cannot be had; the buffer is then unchanged.
    bool ReplaceAll(const Unit* pattern, int64_t patternLength, const Unit* replacement,
                    int64_t replacementLength, int64_t start = 0);

    // For writers that fill the buffer directly (conversions): room for n more units behind the text,
    // or null when it cannot be had (the buffer is then unchanged). Commit then takes the units
    // written (at most the n reserved) into the text and terminates it.
    Unit* ReserveTail(int64_t n);
    void CommitTail(int64_t written);

private:
    bool Grow(int64_t extra);
    bool Inside(const Unit* p) const;

    Unit* data = nullptr;
    int64_t length = 0;
    int64_t capacity = 0;
    int64_t growthStep;
};

extern template class CTextBufferT<char16_t>;
extern template class CTextBufferT<char>;

class CWideTextBuffer : public CTextBufferT<char16_t> {
public:
    using CTextBufferT<char16_t>::CTextBufferT;

    // n bytes of 8-bit text in the code page, converted and appended. Nothing is added when the
    // conversion gives nothing (an unknown code page, an unconvertible text).
    bool AppendAnsi(const char* text, int64_t n, int32_t codePage);
    // The eight bits of the byte as '0' and '1', most significant first.
    bool AppendBits(uint8_t byte);
};

class CAnsiTextBuffer : public CTextBufferT<char> {
public:
    using CTextBufferT<char>::CTextBufferT;

    // n UTF-16 units converted to the code page and appended; a character the code page lacks becomes
    // '?' (never a look-alike). *unrepresentable, when given, tells whether that happened.
    bool AppendWide(const char16_t* text, int64_t n, int32_t codePage, bool* unrepresentable = nullptr);
    // n bytes of 8-bit text in the code page appended as UTF-8.
    bool AppendAsUtf8(const char* text, int64_t n, int32_t codePage);
};
