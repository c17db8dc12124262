/*
 * Maps Windows character sets to code pages and converts text between 8-bit code pages and UTF-16.
 * Code page 1252 has a table-driven path to UTF-16 that needs no platform call; the other
 * conversions go through the platform layer. The two allocating converters follow one pattern:
 * reset the outputs, ask for the size, allocate, convert, and hand the buffer over only on
 * success. The representability test reads the platform's default-character flag, or on systems
 * before Windows XP converts there and back with those two converters and compares.
 */
#include "base/codepage.h"

#include <cstdint>
#include <cstring>

#include "base/os_check.h"
#include "base/text_util.h"
#include "base/wtext.h"
#include "platform/platform.h"

namespace {

// Windows-1252 between 0x80 and 0x9F; the unassigned bytes keep their own value.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

struct CharsetCodePage {
    int32_t charset;
    uint32_t codePage;
};

// Each charset appears once, so the order of the rows does not affect the scan in
// nCharsetToCodePage.
constexpr CharsetCodePage kCharsetCodePages[] = {
    {0, 1252},   {255, 1252}, {128, 932},  {129, 949},  {130, 1361},   {134, 936},
    {136, 950},  {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255},   {178, 1256},
    {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}, {65001, 65001},
};

}  // namespace

uint32_t nCharsetToCodePage(int32_t charsetId) {
    for (const CharsetCodePage& entry : kCharsetCodePages) {
        if (entry.charset == charsetId) return entry.codePage;
    }
    return 0;
}

char16_t wCp1252ToUnicode(unsigned char byte) {
    // Only 0x80 to 0x9F need the table: 0x80 reads slot 0 and gives 0x20AC, while 0xE9 is returned
    // unchanged.
    if (byte >= 0x80 && byte < 0xA0) return kCp1252High[byte - 0x80];
    return byte;
}

int nAnsi1252ToWide(const char* text, int length, char16_t* output, int outputSize) {
    if (text == nullptr || length < -1) return 0;
    // A length of -1 wraps to a huge value here, but the branch below replaces it before use.
    size_t units = static_cast<size_t>(length);
    if (length == -1) {
        const size_t textLength = std::strlen(text);
        // The count including the terminator is returned as an int, so a length of INT32_MAX or
        // more is refused.
        if (textLength >= static_cast<size_t>(INT32_MAX)) return 0;
        units = textLength + 1;
    }
    if (output == nullptr || outputSize <= 0) return static_cast<int>(units);
    // Ten units into an output of four write four and answer 4, leaving no terminator.
    const size_t count = units < static_cast<size_t>(outputSize) ? units : static_cast<size_t>(outputSize);
    for (size_t i = 0; i < count; ++i) output[i] = wCp1252ToUnicode(static_cast<unsigned char>(text[i]));
    return static_cast<int>(count);
}

char16_t AnsiCharToWideChar(char byte, uint32_t codePage) {
    char16_t converted[2] = {0, 0};
    if (plat::MultiByteToWide(codePage, 0, &byte, 1, converted, 2) != 1) return u'?';
    return converted[0];
}

char WideCharToAnsiChar(char16_t character, uint32_t codePage, bool* unrepresentable) {
    // Room for the longest form of one unit in any code page, so a multi-byte answer is seen as such.
    char converted[8] = {};
    int usedDefault = 0;
    const int written = plat::WideToMultiByte(codePage, 0, &character, 1, converted, sizeof converted,
                                              nullptr, &usedDefault);
    // Two or more bytes, or 0 from a failed call, cannot be handed back as one char, so both count
    // as unrepresentable even when no default character was used.
    const bool single = written == 1;
    if (unrepresentable != nullptr) *unrepresentable = !single || usedDefault != 0;
    return single ? converted[0] : '?';
}

bool bAnsiToWideAlloc(const char* text, int byteCount, uint32_t codePage, char16_t** output,
                      int* outputLength) {
    if (output == nullptr) return false;
    *output = nullptr;
    if (outputLength != nullptr) *outputLength = 0;
    if (text == nullptr || byteCount < -1) return false;
    // Both calls below must pass the same flags, otherwise the measured size need not match the
    // conversion.
    const uint32_t flags = plat::kMbPrecomposed | plat::kMbErrInvalidChars;
    int needed = 0;
    // The Windows conversion treats a length of 0 as an error, so an empty input skips both calls
    // and gets only the terminator.
    if (byteCount != 0) {
        needed = plat::MultiByteToWide(codePage, flags, text, byteCount, nullptr, 0);
        if (needed <= 0) return false;
    }
    char16_t* buffer = AllocWideChars(static_cast<size_t>(needed));
    if (buffer == nullptr) return false;
    int written = 0;
    if (needed != 0) {
        written = plat::MultiByteToWide(codePage, flags, text, byteCount, buffer, needed);
        if (written <= 0) {
            FreeIfSet(buffer);
            return false;
        }
    }
    // For "abc" with a count of 3 this is the only terminator, at index 3; with -1 the input's own
    // one is already at index 3 and this adds another at 4.
    buffer[written] = 0;
    *output = buffer;
    if (outputLength != nullptr) *outputLength = written;
    return true;
}

bool bWideToAnsiAlloc(const char16_t* text, char** output, int* outputLength, uint32_t codePage,
                      bool* unrepresentable) {
    if (output == nullptr) return false;
    *output = nullptr;
    if (outputLength != nullptr) *outputLength = 0;
    if (unrepresentable != nullptr) *unrepresentable = false;
    if (text == nullptr) return false;
    // The length -1 includes the terminator, so even an empty text needs one byte and 0 can only
    // mean failure.
    const int needed = plat::WideToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return false;
    char* buffer = AllocAnsiChars(static_cast<size_t>(needed));
    if (buffer == nullptr) return false;
    int usedDefault = 0;
    const int written =
        plat::WideToMultiByte(codePage, 0, text, -1, buffer, needed, nullptr, &usedDefault);
    if (written <= 0) {
        FreeIfSet(buffer);
        return false;
    }
    buffer[written] = 0;
    *output = buffer;
    if (outputLength != nullptr) *outputLength = written;
    if (unrepresentable != nullptr) *unrepresentable = usedDefault != 0;
    return true;
}

bool IsRepresentableByRoundTrip(const char16_t* text, uint32_t codePage) {
    if (text == nullptr || text[0] == 0) return true;
    char* narrow = nullptr;
    int narrowLength = 0;
    if (!bWideToAnsiAlloc(text, &narrow, &narrowLength, codePage)) return false;
    char16_t* back = nullptr;
    int backLength = 0;
    const bool converted = bAnsiToWideAlloc(narrow, narrowLength, codePage, &back, &backLength);
    // A replaced character comes back as '?' and differs from the original, while a real '?'
    // survives. The narrow length includes the terminator, so `back` is terminated as WCmp needs.
    const bool same = converted && WCmp(back, text) == 0;
    FreeIfSet(back);
    FreeIfSet(narrow);
    return same;
}

bool bIsRepresentableInCodePage(const char16_t* text, uint32_t codePage) {
    if (text == nullptr || text[0] == 0) return true;
    if (!bIsWindowsXPOrLater()) return IsRepresentableByRoundTrip(text, codePage);
    int usedDefault = 0;
    // This call only measures, yet still fills in usedDefault. A failed call answers 0 and so
    // counts as not representable.
    const int needed = plat::WideToMultiByte(codePage, plat::kWcNoBestFitChars, text, -1, nullptr, 0,
                                             nullptr, &usedDefault);
    return needed > 0 && usedDefault == 0;
}

bool bIsAnsi1252(const char16_t* text) { return bIsRepresentableInCodePage(text, plat::kCodePage1252); }
