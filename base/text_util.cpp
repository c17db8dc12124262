/*
 * Measures, copies, duplicates, trims and formats zero-terminated text in bounded buffers. The
 * public functions mostly wrap the templates at the top, which serve UTF-16 and 8-bit text alike:
 * BoundedLength measures, BoundedCopy cuts and terminates, and DuplicatePrefix measures before it
 * allocates. Nothing is kept between calls, and heap copies belong to the caller.
 */
#include "base/text_util.h"

#include <cstdarg>
#include <cstring>

#include "base/alloc.h"
#include "base/wtext.h"

namespace {

template <typename Char>
size_t BoundedLength(const Char* text, size_t n) {
    if (text == nullptr) return 0;
    size_t length = 0;
    while (length < n && text[length] != 0) ++length;
    return length;
}

template <typename Char>
size_t BoundedCopy(Char* buffer, size_t bufferSize, const Char* text, size_t n) {
    if (buffer == nullptr || bufferSize == 0) return 0;
    const size_t limit = n < bufferSize - 1 ? n : bufferSize - 1;
    // Measuring is limited to what fits, so a long text is not scanned to its end. With bufferSize
    // 4 and "abcdef", limit is 3 and the buffer receives "abc" and its terminator.
    const size_t count = BoundedLength(text, limit);
    // memmove: callers may copy a text onto a later part of itself.
    if (count != 0) std::memmove(buffer, text, count * sizeof(Char));
    buffer[count] = 0;
    return count;
}

template <typename Char>
Char* AllocChars(size_t n) {
    // Here n + 1 would wrap to 0 and ask for far too small a block.
    if (n == SIZE_MAX) return nullptr;  // no room for the terminator
    return static_cast<Char*>(XAllocArray(n + 1, sizeof(Char)));
}

template <typename Char>
Char* DuplicatePrefix(const Char* text, size_t n) {
    // A null source also answers null, while an empty one gets a block holding just the
    // terminator.
    if (text == nullptr) return nullptr;
    const size_t length = BoundedLength(text, n);
    Char* copy = AllocChars<Char>(length);
    if (copy == nullptr) return nullptr;
    if (length != 0) std::memcpy(copy, text, length * sizeof(Char));
    copy[length] = 0;
    return copy;
}

}  // namespace

size_t StrLenBoundedW(const char16_t* text, size_t n) { return BoundedLength(text, n); }

// memchr: every host value read from a result is measured here, and it scans far faster than a loop.
size_t StrLenBoundedA(const char* text, size_t n) {
    if (text == nullptr) return 0;
    if (n == kWholeText) return std::strlen(text);  // no bound to hand memchr
    const void* end = std::memchr(text, 0, n);
    return end == nullptr ? n : static_cast<size_t>(static_cast<const char*>(end) - text);
}

size_t StrCopyW(char16_t* buffer, size_t bufferSize, const char16_t* text, size_t n) {
    return BoundedCopy(buffer, bufferSize, text, n);
}

size_t StrCatW(char16_t* buffer, size_t bufferSize, const char16_t* text) {
    const size_t used = BoundedLength(buffer, bufferSize);
    // Reached when no terminator lies within the size, and also for a size of 0, so the
    // subtraction below leaves at least 1.
    if (used >= bufferSize) return 0;
    return BoundedCopy(buffer + used, bufferSize - used, text, kWholeText);
}

size_t StrCopyA10(char* buffer, const char* text, size_t n) {
    return BoundedCopy(buffer, kStrCopyA10Size, text, n);
}

char16_t* AllocWideChars(size_t n) { return AllocChars<char16_t>(n); }

char* AllocAnsiChars(size_t n) { return AllocChars<char>(n); }

char* StrDupA(const char* text) { return DuplicatePrefix(text, kWholeText); }

char16_t* StrDupW(const char16_t* text) { return DuplicatePrefix(text, kWholeText); }

char* StrNDupA(const char* text, size_t n) { return DuplicatePrefix(text, n); }

char16_t* StrNDupW(const char16_t* text, size_t n) { return DuplicatePrefix(text, n); }

void FreeIfSet(void* block) {
    if (block != nullptr) XFree(block);
}

bool IsSpaceW(char16_t c) {
    if ((c >= 0x0009 && c <= 0x000D) || c == 0x0020) return true;
    switch (c) {
        case 0x0085: case 0x00A0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

void TrimRightSpaceW(char16_t* text) {
    if (text == nullptr) return;
    // The length test comes before the read of text[length - 1], so an empty text is not read in
    // front of its start.
    size_t length = WLen(text);
    while (length > 0 && IsSpaceW(text[length - 1])) --length;
    text[length] = 0;
}

bool IsDigitW(char16_t c) { return c >= u'0' && c <= u'9'; }

int DigitValueW(char16_t c) { return static_cast<int>(c) - u'0'; }

int SPrintfW(char16_t* buffer, size_t bufferSize, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int length = WFormatV(buffer, bufferSize, format, args);
    va_end(args);
    // The sign is tested first because a negative length cast to size_t would be huge. A length
    // equal to bufferSize fails too, since the terminator needs a unit: 8 units hold 7.
    if (length < 0 || static_cast<size_t>(length) >= bufferSize) return -1;
    return length;
}
