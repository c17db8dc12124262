#include "base/options.h"

#include <cstddef>

#include "base/wtext.h"

namespace {

constexpr char16_t kBlank = u' ';

// The position of the first occurrence of key followed by blanks and '=', or SIZE_MAX.
size_t FindKey(const char16_t* text, const char16_t* key, size_t keyLength, size_t* equalsAt) {
    for (const char16_t* from = text;;) {
        const char16_t* occurrence = WStr(from, key);
        if (occurrence == nullptr) return SIZE_MAX;
        const char16_t* after = occurrence + keyLength;
        while (*after == kBlank) ++after;
        if (*after == u'=') {
            *equalsAt = static_cast<size_t>(after - text);
            return static_cast<size_t>(occurrence - text);
        }
        from = occurrence + 1;
    }
}

bool IsSeparatorOrBlank(char16_t c) { return c == kBlank || c == u';'; }

}  // namespace

bool bExtractOption(CTString& value, bool& found, CTString& options, const char16_t* key, bool remove) {
    value.Empty();
    found = false;
    const size_t keyLength = WLen(key);
    if (options.GetLength() == 0 || keyLength == 0) return true;

    // MakeUpper maps one unit to one unit, so a position in the upper-cased copy is the same position
    // in the options text.
    CTString upperText(options);
    upperText.MakeUpper();
    CTString upperKey(key);
    upperKey.MakeUpper();
    // Short memory leaves the key unfound rather than guessed at.
    if (upperText.GetLength() != options.GetLength() || upperKey.GetLength() != static_cast<int>(keyLength))
        return true;
    size_t equalsAt = 0;
    const size_t keyAt = FindKey(upperText.GetString(), upperKey.GetString(), keyLength, &equalsAt);
    if (keyAt == SIZE_MAX) return true;

    const char16_t* text = options.GetString();
    const size_t length = WLen(text);
    size_t valueStart = equalsAt + 1;
    while (valueStart < length && text[valueStart] == kBlank) ++valueStart;
    size_t valueEnd = valueStart;
    while (valueEnd < length && text[valueEnd] != u';') ++valueEnd;
    value.SetN(text + valueStart, static_cast<int>(valueEnd - valueStart));
    value.TrimRight();
    found = true;

    if (remove) {
        size_t spanStart = keyAt;
        while (spanStart > 0 && text[spanStart - 1] == kBlank) --spanStart;
        size_t spanEnd = valueEnd;
        while (spanEnd < length && IsSeparatorOrBlank(text[spanEnd])) ++spanEnd;
        options.Delete(static_cast<int>(spanStart), static_cast<int>(spanEnd - spanStart));
        const char16_t* rest = options.GetString();
        size_t lead = 0;
        while (IsSeparatorOrBlank(rest[lead])) ++lead;
        if (lead != 0) options.Delete(0, static_cast<int>(lead));
    }
    return true;
}
