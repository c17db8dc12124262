/*
 * Reads connection options out of the host's text and masks passwords in such texts.
 * CConnectionOptions::Read fetches its values through TakeOption, mostly by way of ReadInt32 and
 * ReadText, and the text shrinks as pairs are taken out. Numeric values then pass through
 * bParseDecimalOption, which refuses what does not fit. MaskPasswordPairs stands apart: it walks a
 * text it does not change and builds a masked copy.
 */
#include "driver/connection_options.h"

#include <string>

#include "base/options.h"
#include "base/wtext.h"

namespace {

// The cache size is read like the host reads numbers from its own texts: only this many units count.
constexpr int kCacheSizeUnits = 100;

// Besides the blank, this takes units 9 to 13, from tab to carriage return.
bool IsLeadingSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// The value of the option, taken out of the text; false when absent or empty.
bool TakeOption(CTString& options, const char16_t* key, CTString& value) {
    bool found = false;
    bExtractOption(value, found, options, key, true);
    return found && !value.IsEmpty();
}

// The fallback is stored first and replaced only by a number that parses within the int32_t range.
// A value without digits, such as "abc", parses as 0 and so replaces the fallback.
void ReadInt32(CTString& options, const char16_t* key, int32_t fallback, int32_t& field) {
    field = fallback;
    CTString value;
    int64_t number = 0;
    if (TakeOption(options, key, value) &&
        bParseDecimalOption(value.GetString(), INT32_MIN, INT32_MAX, &number))
        field = static_cast<int32_t>(number);
}

// An absent or empty option leaves the field as it was, so it keeps what it held before the call.
void ReadText(CTString& options, const char16_t* key, CTString& field) {
    CTString value;
    if (TakeOption(options, key, value)) field = value;
}

// Whether a pair's key names a password: blanks and letter case do not count.
bool IsPasswordKey(const char16_t* key, size_t length) {
    std::u16string folded;
    for (size_t i = 0; i < length; ++i) {
        const char16_t c = key[i];
        if (c == u' ') continue;
        folded += (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
    }
    // "Db Password" folds to DBPASSWORD and matches because it contains the word, while PWD must
    // be the whole folded key.
    return folded == u"PWD" || folded.find(u"PASSWORD") != std::u16string::npos;
}

// The unit that closes a value opening with c, or 0 when c opens no quoted value.
char16_t ClosingQuote(char16_t c) {
    if (c == u'{') return u'}';
    if (c == u'"' || c == u'\'') return c;
    return 0;
}

}  // namespace

// Copies keys and separators and decides for each value whether to copy or mask it.
// "Server=a;Pwd={x;y};Port=1" becomes "Server=a;Pwd=*****;Port=1".
CTString MaskPasswordPairs(const char16_t* text) {
    if (text == nullptr) return CTString();
    const size_t n = WLen(text);
    std::u16string out;
    size_t i = 0;
    while (i < n) {
        const size_t keyStart = i;
        while (i < n && text[i] != u'=' && text[i] != u';') ++i;
        out.append(text + keyStart, i - keyStart);
        if (i == n) break;
        // This branch also copies the separator after each value: the walk resumes on that ';',
        // where the key read is empty.
        if (text[i] == u';') {
            out += u';';
            ++i;
            continue;
        }
        const bool secret = IsPasswordKey(text + keyStart, i - keyStart);
        out += u'=';
        const size_t valueStart = ++i;
        size_t end = valueStart;
        while (end < n && text[end] == u' ') ++end;
        // Blanks before the value are skipped only to find an opening quote. valueStart stays in
        // front of them, so a copied value keeps them.
        if (end < n) {
            if (const char16_t close = ClosingQuote(text[end]); close != 0) {
                ++end;
                while (end < n && text[end] != close) ++end;
                // Without a closing unit, end has reached n and the value takes the rest of the
                // text.
                if (end < n) ++end;
            }
        }
        while (end < n && text[end] != u';') ++end;
        if (secret) {
            out += u"*****";
        } else {
            out.append(text + valueStart, end - valueStart);
        }
        i = end;
    }
    return CTString(out.c_str());
}

// Null reads as an empty text, which gives 0. The text " -12x" gives -12. Leading white space and
// the sign count towards maxUnits too.
bool bParseDecimalOption(const char16_t* text, int64_t minimum, int64_t maximum, int64_t* value, int maxUnits) {
    if (text == nullptr) text = u"";
    // Unsigned accumulation with an early stop: the magnitude never exceeds 2^63, so nothing wraps.
    constexpr uint64_t kLimit = static_cast<uint64_t>(INT64_MAX) + 1;
    int i = 0;
    // The limit is tested before the unit is read, so nothing at or past maxUnits is touched.
    auto inReach = [&](int at) { return (maxUnits < 0 || at < maxUnits) && text[at] != 0; };
    while (inReach(i) && IsLeadingSpace(text[i])) ++i;
    bool negative = false;
    if (inReach(i) && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    uint64_t magnitude = 0;
    for (; inReach(i) && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const uint64_t digit = static_cast<uint64_t>(text[i] - u'0');
        // This is magnitude * 10 + digit > kLimit, rearranged so that it cannot overflow. After
        // 922337203685477580 a digit 8 still fits and reaches 2^63 exactly, while a 9 is refused.
        if (magnitude > (kLimit - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    int64_t result = 0;
    if (negative) {
        // 2^63 has no positive int64_t form to negate, so it is mapped to INT64_MIN directly.
        result = magnitude == kLimit ? INT64_MIN : -static_cast<int64_t>(magnitude);
    } else {
        // 2^63 passes the loop for the sake of negative numbers; without a minus sign it is
        // refused here.
        if (magnitude > static_cast<uint64_t>(INT64_MAX)) return false;
        result = static_cast<int64_t>(magnitude);
    }
    if (result < minimum || result > maximum) return false;
    *value = result;
    return true;
}

int32_t nCursorLocationFromText(const char16_t* text) {
    if (WICmpAscii(text, u"SERVER") == 0) return kCursorServer;
    if (WICmpAscii(text, u"CLIENT") == 0) return kCursorClient;
    return kCursorDefault;
}

int32_t nCursorLocationFromFlags(uint32_t flags) {
    if ((flags & 0x1u) != 0) return kCursorServer;
    if ((flags & 0x2u) != 0) return kCursorClient;
    return kCursorDefault;
}

void CConnectionOptions::Read(CTString& options, const CConnectionOptionFallbacks& fallbacks) {
    ReadInt32(options, u"TV Connection Timeout", fallbacks.connectionTimeout, connectionTimeout);
    ReadInt32(options, u"TV Command Timeout", fallbacks.commandTimeout, commandTimeout);
    ReadInt32(options, u"TV Lock Timeout", -1, lockTimeout);

    // Read apart from ReadInt32 because the field is 64 bits wide and only the first
    // kCacheSizeUnits units count. The accepted range is still that of int32_t.
    cacheSize = fallbacks.cacheSize;
    CTString value;
    int64_t number = 0;
    if (TakeOption(options, u"TV Cache Size", value) &&
        bParseDecimalOption(value.GetString(), INT32_MIN, INT32_MAX, &number, kCacheSizeUnits))
        cacheSize = number;

    cursorLocation = nCursorLocationFromFlags(fallbacks.cursorFlags);
    // A given text overrides the flags even when it is unknown: it then sets kCursorDefault. The
    // flags decide only when the option is absent or empty.
    if (TakeOption(options, u"TV Cursor Location", value)) cursorLocation = nCursorLocationFromText(value.GetString());

    ReadInt32(options, u"TV Unicode Support", 1, unicodeSupport);
    ReadText(options, u"TV RECORD LOCK", recordLock);
    ReadText(options, u"TV CLIENT VERSION", clientVersion);
    ReadText(options, u"TV CLIENT LIBRARY", clientLibrary);
    ReadText(options, u"Application Name", applicationName);
    ReadText(options, u"SSL Mode", sslMode);
    ReadText(options, u"SSL Key", sslKey);
    ReadText(options, u"SSL Cert", sslCert);
    ReadText(options, u"SSL CA", sslCA);
    ReadText(options, u"SSL CAPath", sslCAPath);
    ReadText(options, u"SSL Cipher", sslCipher);
}
