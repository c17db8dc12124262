/*
 * Doubles or escapes special characters while copying a text, and undoes quote escaping in place.
 * One template does the copying for both character widths: the buffer routine passes its options
 * straight to it, while the allocating routines reserve the worst case and run it with no options.
 * Unescaping is a separate backward scan that only ever shortens the text.
 */
#include "base/like_pattern.h"

#include <cstring>

#include "base/text_util.h"

namespace {

template <typename Unit>
size_t Length(const Unit* text) {
    size_t n = 0;
    if (text != nullptr)
        while (text[n] != 0) ++n;
    return n;
}

template <typename Unit>
int64_t CopyLike(const Unit* text, Unit* output, size_t outputSize, uint32_t options, Unit escape) {
    if (output == nullptr || outputSize == 0) return -1;
    const bool escaping = escape != static_cast<Unit>('\'');
    const size_t n = Length(text);
    size_t out = 0;
    // Each step writes one or two units; the terminator must still fit.
    auto put = [&](Unit a, Unit b, bool two) {
        // A pair needs three free units and a single needs two, so a pair is written whole or not
        // at all. Since out stays below outputSize, the subtraction cannot wrap.
        if (outputSize - out < (two ? 3u : 2u)) return false;
        output[out++] = a;
        if (two) output[out++] = b;
        return true;
    };
    for (size_t i = 0; i < n; ++i) {
        const Unit c = text[i];
        bool ok;
        if (escaping && c == escape) {
            if (options & kLikeEscapeWildcards) {
                ok = put(c, c, true);
            } else {
                // An escape character standing last sees 0 here and is therefore doubled.
                const Unit next = i + 1 < n ? text[i + 1] : static_cast<Unit>(0);
                if (next == static_cast<Unit>('%') || next == static_cast<Unit>('_') || next == escape) {
                    ok = put(c, next, true);
                    ++i;
                } else {
                    ok = put(c, c, true);
                }
            }
        } else if (c == static_cast<Unit>('\'') && (options & kLikeDoubleQuotes)) {
            ok = put(c, c, true);
        } else if (c == static_cast<Unit>('\\') && (options & kLikeDoubleBackslashes)) {
            // A backslash that is the escape character was handled by the first branch, so it is
            // not doubled a second time here.
            ok = put(c, c, true);
        } else if (escaping && (c == static_cast<Unit>('%') || c == static_cast<Unit>('_')) &&
                   (options & kLikeEscapeWildcards)) {
            ok = put(escape, c, true);
        } else {
            ok = put(c, c, false);
        }
        if (!ok) {
            // A short buffer ends up with an empty text rather than a pattern cut off midway.
            output[0] = 0;
            return -1;
        }
    }
    output[out] = 0;
    return static_cast<int64_t>(out);
}

template <typename Unit>
Unit* EscapeLike(const Unit* text, Unit escape, Unit* (*alloc)(size_t)) {
    const size_t n = Length(text);
    // Keeps 2 * n + 1 from wrapping for huge lengths.
    if (n > (SIZE_MAX - 1) / 2 - 1) return nullptr;
    Unit* output = alloc(2 * n);  // room for 2 x n + 1 units
    // The result needs no check: each unit yields at most two, so 3 units need at most 6 plus the
    // terminator.
    if (output != nullptr) CopyLike(text, output, 2 * n + 1, 0, escape);
    return output;
}

template <typename Unit>
void Unescape(Unit* text) {
    const Unit quote = static_cast<Unit>('\'');
    size_t n = Length(text);
    if (n == 2 && text[0] == quote && text[1] == quote) return;
    // Stopping at k = 2 keeps at - 1 inside the text and lets k drop by 2 without wrapping.
    for (size_t k = n; k >= 2;) {
        const size_t at = k - 1;  // the character looked at; its predecessor is at - 1
        if (text[at] == quote && (text[at - 1] == quote || text[at - 1] == static_cast<Unit>('\\'))) {
            // The count includes the terminator: in it''s the move takes 3 units and leaves it's.
            std::memmove(text + at - 1, text + at, (n - at + 1) * sizeof(Unit));
            --n;
            // Skipping the surviving quote stops it from pairing again with the one before it, so
            // four quotes become two, not one.
            k -= 2;
        } else {
            --k;
        }
    }
}

}  // namespace

int64_t CopyLikePatternW(const char16_t* text, char16_t* output, size_t outputSize, uint32_t options,
                         char16_t escape) {
    return CopyLike(text, output, outputSize, options, escape);
}

char16_t* EscapeLikePattern(const char16_t* text, char16_t escape) {
    return EscapeLike<char16_t>(text, escape, AllocWideChars);
}

char* EscapeLikePatternA(const char* text, char escape) { return EscapeLike<char>(text, escape, AllocAnsiChars); }

void UnescapeQuotes(char16_t* text) { Unescape(text); }

void UnescapeQuotesA(char* text) { Unescape(text); }
