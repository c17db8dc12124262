// Converters of characters, of the digit texts of dates and times, and of the date-time pair.
#include <cstring>

#include "base/codepage.h"
#include "host/host_value.h"
#include "host/typed_value.h"

namespace {

// Code page for the setters here that take no code page argument. The CP variants use the caller's
// page instead, so a change here shifts the plain setters and the digit converters but not those.
constexpr uint32_t kCp1252 = 1252;

// Writes the character and a zero after it, so that the area can be handed out directly as a
// terminated text by GetAnsiText. Storing character 0 therefore makes an empty text.
void StoreAnsiChar(CHostValue& value, char c) {
    value.Area()[0] = static_cast<unsigned char>(c);
    value.Area()[1] = 0;
}

// Stores the unit and a terminator as four bytes in one copy; memcpy is used because the area need
// not be aligned for char16_t.
void StoreWideChar(CHostValue& value, char16_t c) {
    const char16_t pair[2] = {c, 0};
    std::memcpy(value.Area(), pair, sizeof pair);
}

// The first character of a UTF-16 text of `units` units (0 when there is none).
char16_t FirstWide(const char16_t* text, size_t units) {
    // The pointer and the count are both tested before the read, so a null text and an empty one
    // give the same result and callers need no test of their own.
    return text != nullptr && units > 0 ? text[0] : char16_t{0};
}

char FirstAnsi(const char* text, size_t bytes) { return text != nullptr && bytes > 0 ? text[0] : '\0'; }

// The null test comes first because strlen has no defined result for a null pointer.
size_t AnsiLength(const char* text) { return text == nullptr ? 0 : std::strlen(text); }

// Counts UTF-16 units, not characters: a surrogate pair adds 2. Null gives 0.
size_t WideLength(const char16_t* text) {
    size_t n = 0;
    if (text != nullptr)
        while (text[n] != 0) ++n;
    return n;
}

// Writes at most `digits` characters (stopping at a terminator) and zero-fills the rest of the text and
// its terminator.
template <typename Source, typename Convert>
void StoreDigitsW(CHostValue& value, uint32_t digits, const Source* text, size_t count, Convert convert) {
    // Clears digits + 1 units before copying, so a short text ends in zeros and a full one still
    // has its terminator. With digits = 8 that is 18 bytes. Because the clearing comes first,
    // `text` must not lie in this value's own area.
    std::memset(value.Area(), 0, (digits + 1) * 2);
    // The limits are tested before text[i] is read, so nothing past `count` or `digits` is
    // touched. For "2024" with digits = 8 and count = 8, four units are copied, the loop stops at
    // the terminator, and units 4 to 8 stay zero.
    for (size_t i = 0; text != nullptr && i < count && i < digits && text[i] != 0; ++i) {
        const char16_t c = convert(text[i]);
        std::memcpy(value.Area() + 2 * i, &c, 2);
    }
}

// One-byte twin of StoreDigitsW: it clears digits + 1 bytes, 9 for digits = 8, and then copies
// under the same limits. Here too the source must lie outside the area.
template <typename Source, typename Convert>
void StoreDigitsA(CHostValue& value, uint32_t digits, const Source* text, size_t count, Convert convert) {
    std::memset(value.Area(), 0, digits + 1);
    for (size_t i = 0; text != nullptr && i < count && i < digits && text[i] != 0; ++i)
        value.Area()[i] = static_cast<unsigned char>(convert(text[i]));
}

// Converters passed to the two templates above. The identity pair lets texts that already have the
// stored width go through the same clearing and limiting code as texts that need conversion.
char16_t SameWide(char16_t c) { return c; }
char SameAnsi(char c) { return c; }
char16_t From1252(char c) { return AnsiCharToWideChar(c, kCp1252); }
char To1252(char16_t c) { return WideCharToAnsiChar(c, kCp1252); }

}  // namespace

// ---- Type 17 ---------------------------------------------------------------------------------------

int32_t CTypedValueAnsiChar::SetValue(CHostValue& value, const void* source) const {
    // `source` is the address of one character and needs no terminator after it, since a single
    // byte is read.
    if (source == nullptr) return kValueNotSupported;
    StoreAnsiChar(value, *static_cast<const char*>(source));
    return kValueOk;
}

// Hands out the address of the area itself, not a copy: the text belongs to the value and changes
// with the next store into it.
int32_t CTypedValueAnsiChar::GetAnsiText(const CHostValue& value, const char** text) const {
    if (text == nullptr) return kValueNotSupported;
    *text = reinterpret_cast<const char*>(value.Area());
    return kValueOk;
}

// The length is fixed at 1 and does not look at the value, so a stored character 0 also counts as
// one character, although its text reads as empty.
int32_t CTypedValueAnsiChar::GetLength(const CHostValue&, uint32_t* count) const {
    if (count == nullptr) return kValueNotSupported;
    *count = 1;
    return kValueOk;
}

// A null or zero-byte text is accepted and stores character 0; characters after the first are
// ignored.
int32_t CTypedValueAnsiChar::SetFromAnsi(CHostValue& value, const char* text, uint32_t bytes) const {
    StoreAnsiChar(value, FirstAnsi(text, bytes));
    return kValueOk;
}

// The length serves just to tell an empty text from one with a first character. Null counts as
// empty and stores character 0.
int32_t CTypedValueAnsiChar::SetFromAnsiZ(CHostValue& value, const char* text) const {
    StoreAnsiChar(value, FirstAnsi(text, AnsiLength(text)));
    return kValueOk;
}

int32_t CTypedValueAnsiChar::SetFromWide(CHostValue& value, const char16_t* text, uint32_t bytes) const {
    return SetFromWideCP(value, kCp1252, text, bytes);
}

int32_t CTypedValueAnsiChar::SetFromWideZ(CHostValue& value, const char16_t* text) const {
    return SetFromWideZCP(value, kCp1252, text);
}

int32_t CTypedValueAnsiChar::SetFromWideCP(CHostValue& value, uint32_t codePage, const char16_t* text,
                                           uint32_t bytes) const {
    // `bytes` is halved into units and an odd last byte is dropped: 5 bytes give 2 units, and 1
    // byte gives none, so character 0 goes into the conversion.
    StoreAnsiChar(value, WideCharToAnsiChar(FirstWide(text, bytes / 2), codePage));
    return kValueOk;
}

int32_t CTypedValueAnsiChar::SetFromWideZCP(CHostValue& value, uint32_t codePage, const char16_t* text) const {
    StoreAnsiChar(value, WideCharToAnsiChar(FirstWide(text, WideLength(text)), codePage));
    return kValueOk;
}

// ---- Type 81 ---------------------------------------------------------------------------------------

int32_t CTypedValueWideChar::SetValue(CHostValue& value, const void* source) const {
    if (source == nullptr) return kValueNotSupported;
    char16_t c;
    // Copied byte by byte, so `source` may have any alignment.
    std::memcpy(&c, source, sizeof c);
    StoreWideChar(value, c);
    return kValueOk;
}

int32_t CTypedValueWideChar::GetWideText(const CHostValue& value, const char16_t** text) const {
    if (text == nullptr) return kValueNotSupported;
    *text = reinterpret_cast<const char16_t*>(value.Area());
    return kValueOk;
}

// One UTF-16 unit is held, so the count is 1 whatever the unit is, zero included.
int32_t CTypedValueWideChar::GetLength(const CHostValue&, uint32_t* count) const {
    if (count == nullptr) return kValueNotSupported;
    *count = 1;
    return kValueOk;
}

int32_t CTypedValueWideChar::SetFromAnsi(CHostValue& value, const char* text, uint32_t bytes) const {
    return SetFromAnsiCP(value, kCp1252, text, bytes);
}

int32_t CTypedValueWideChar::SetFromAnsiZ(CHostValue& value, const char* text) const {
    return SetFromAnsiZCP(value, kCp1252, text);
}

int32_t CTypedValueWideChar::SetFromAnsiCP(CHostValue& value, uint32_t codePage, const char* text,
                                           uint32_t bytes) const {
    const char c = FirstAnsi(text, bytes);
    // A zero character is stored directly, without asking the code page. This is how null and
    // empty texts end up as an empty value.
    StoreWideChar(value, c == '\0' ? char16_t{0} : AnsiCharToWideChar(c, codePage));
    return kValueOk;
}

int32_t CTypedValueWideChar::SetFromAnsiZCP(CHostValue& value, uint32_t codePage, const char* text) const {
    // Passes 1 or 0 instead of the real length: one byte is all SetFromAnsiCP looks at, and this
    // way the narrowing to uint32_t cannot turn a very long text into an empty one.
    return SetFromAnsiCP(value, codePage, text, static_cast<uint32_t>(AnsiLength(text) > 0 ? 1 : 0));
}

int32_t CTypedValueWideChar::SetFromWide(CHostValue& value, const char16_t* text, uint32_t bytes) const {
    // Halving gives whole units, so a text of one byte is taken as empty and stores 0.
    StoreWideChar(value, FirstWide(text, bytes / 2));
    return kValueOk;
}

int32_t CTypedValueWideChar::SetFromWideZ(CHostValue& value, const char16_t* text) const {
    StoreWideChar(value, FirstWide(text, WideLength(text)));
    return kValueOk;
}

// ---- Types 24 and 25 -------------------------------------------------------------------------------

int32_t CTypedValueDigitsW::SetValue(CHostValue& value, const void* source) const {
    // The source has no length of its own, so digits_ serves as the limit: reading stops at a
    // terminator or after digits_ units, and a source that fills the field needs no terminator. A
    // null source is accepted and leaves an empty text, unlike in the character types above.
    StoreDigitsW(value, digits_, static_cast<const char16_t*>(source), digits_, SameWide);
    return kValueOk;
}

int32_t CTypedValueDigitsW::GetWideText(const CHostValue& value, const char16_t** text) const {
    if (text == nullptr) return kValueNotSupported;
    *text = reinterpret_cast<const char16_t*>(value.Area());
    return kValueOk;
}

// Measures the stored text up to its first zero, at most digits_ units, and answers bytes. With
// digits_ = 8, "2024" gives 4 units and 8 bytes; a full text gives 16, its terminator not counted.
int32_t CTypedValueDigitsW::GetDataSizeNoTerm(const CHostValue& value, uint32_t* size) const {
    if (size == nullptr) return kValueNotSupported;
    uint32_t n = 0;
    for (char16_t c = 0; n < digits_; ++n) {
        std::memcpy(&c, value.Area() + 2 * n, 2);
        if (c == 0) break;
    }
    *size = n * 2;
    return kValueOk;
}

// Widens through code page 1252. Bytes beyond digits_ are dropped without an error, and a null
// text leaves the value empty.
int32_t CTypedValueDigitsW::SetFromAnsi(CHostValue& value, const char* text, uint32_t bytes) const {
    StoreDigitsW(value, digits_, text, bytes, From1252);
    return kValueOk;
}

int32_t CTypedValueDigitsW::SetFromAnsiZ(CHostValue& value, const char* text) const {
    StoreDigitsW(value, digits_, text, AnsiLength(text), From1252);
    return kValueOk;
}

int32_t CTypedValueDigitsW::SetFromWide(CHostValue& value, const char16_t* text, uint32_t bytes) const {
    // `bytes` becomes a count of units here; an odd last byte is ignored.
    StoreDigitsW(value, digits_, text, bytes / 2, SameWide);
    return kValueOk;
}

// ---- Types 128 and 129 -----------------------------------------------------------------------------

int32_t CTypedValueDigitsA::SetValue(CHostValue& value, const void* source) const {
    // Same rule as for the wide digits: digits_ bounds the read, so the source may go without a
    // terminator when it fills the field, and null empties the value.
    StoreDigitsA(value, digits_, static_cast<const char*>(source), digits_, SameAnsi);
    return kValueOk;
}

int32_t CTypedValueDigitsA::GetAnsiText(const CHostValue& value, const char** text) const {
    if (text == nullptr) return kValueNotSupported;
    *text = reinterpret_cast<const char*>(value.Area());
    return kValueOk;
}

// Units are single bytes here, so the count needs no doubling: "2024" answers 4. The bound on
// digits_ is tested before the byte is read.
int32_t CTypedValueDigitsA::GetDataSizeNoTerm(const CHostValue& value, uint32_t* size) const {
    if (size == nullptr) return kValueNotSupported;
    uint32_t n = 0;
    while (n < digits_ && value.Area()[n] != 0) ++n;
    *size = n;
    return kValueOk;
}

// Narrows through code page 1252. The count passed on is in UTF-16 units, half of `bytes`, and
// units beyond digits_ are dropped.
int32_t CTypedValueDigitsA::SetFromWide(CHostValue& value, const char16_t* text, uint32_t bytes) const {
    StoreDigitsA(value, digits_, text, bytes / 2, To1252);
    return kValueOk;
}

// WideLength answers 0 for null, so a null text clears the value and still reports success.
int32_t CTypedValueDigitsA::SetFromWideZ(CHostValue& value, const char16_t* text) const {
    StoreDigitsA(value, digits_, text, WideLength(text), To1252);
    return kValueOk;
}

NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValueAnsiChar)
NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValueWideChar)
NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValueDateW)
NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValueTimeW)
NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValueDateA)
NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValueTimeA)
NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValueDateTime)
