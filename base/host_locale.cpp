#include "base/host_locale.h"

#include <atomic>
#include <cstdint>

#include "base/wtext.h"

namespace {

// The host may swap its locale from its own thread while a driver call reads it.
std::atomic<IHostLocale*> gpHostLocale{nullptr};

constexpr int32_t kBuiltInCodePage = 1252;

// Upper case of ASCII and Latin-1 letters, one unit for one unit. The built-in comparison and fold
// both go through this, which keeps them in agreement.
char16_t UpperLatin1(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
    if (c >= 0x00E0 && c <= 0x00FE && c != 0x00F7) return static_cast<char16_t>(c - 0x20);
    if (c == 0x00FF) return 0x0178;
    return c;
}

// Units of a text given with a length, or up to and including its terminator for -1.
int64_t UnitsOf(const char16_t* text, int32_t length) {
    return length < 0 ? static_cast<int64_t>(WLen(text)) + 1 : length;
}

// Writes the upper case of each input unit; 0 when the output cannot hold them all.
int32_t MapUpper(const char16_t* input, int32_t inputLength, char16_t* output, int32_t outputSize) {
    if (input == nullptr || output == nullptr || outputSize <= 0) return 0;
    const int64_t units = UnitsOf(input, inputLength);
    if (units == 0 || units > outputSize) return 0;
    for (int64_t i = 0; i < units; ++i) output[i] = UpperLatin1(input[i]);
    return static_cast<int32_t>(units);
}

class BuiltInLocale final : public IHostLocale {
public:
    void Unused0() override {}
    void Unused1() override {}
    int32_t GetCodePage() override { return kBuiltInCodePage; }
    int32_t GetAnsiCodePage() override { return kBuiltInCodePage; }
    void Unused4() override {}
    void Unused5() override {}
    void Unused6() override {}
    int32_t CompareText(int32_t, int32_t, const char16_t* first, int32_t firstLength,
                        const char16_t* second, int32_t secondLength) override {
        // Lengths of -1 include the terminator, so both texts end on the same footing.
        const int64_t firstUnits = first == nullptr ? 0 : UnitsOf(first, firstLength);
        const int64_t secondUnits = second == nullptr ? 0 : UnitsOf(second, secondLength);
        for (int64_t i = 0;; ++i) {
            const bool firstEnds = i >= firstUnits || first[i] == 0;
            const bool secondEnds = i >= secondUnits || second[i] == 0;
            if (firstEnds || secondEnds) return firstEnds == secondEnds ? 0 : (firstEnds ? -1 : 1);
            const int difference = static_cast<int>(UpperLatin1(first[i])) - UpperLatin1(second[i]);
            if (difference != 0) return difference;
        }
    }
    void Unused8() override {}
    void Unused9() override {}
    void Unused10() override {}
    int32_t MapChars(int32_t mode, char16_t* output, int32_t outputSize, const char16_t* input,
                     int32_t inputLength) override {
        if (mode != kLocaleMapUpperCase) return 0;
        return MapUpper(input, inputLength, output, outputSize);
    }
    void Unused12() override {}
    int32_t MapText(int32_t, int32_t mode, const char16_t* input, int32_t inputLength, char16_t* output,
                    int32_t outputSize) override {
        if (mode != kLocaleFoldMode) return 0;
        return MapUpper(input, inputLength, output, outputSize);
    }
};

BuiltInLocale gBuiltInLocale;

IHostLocale* ServingLocale() {
    IHostLocale* locale = gpHostLocale.load(std::memory_order_acquire);
    return locale != nullptr ? locale : &gBuiltInLocale;
}

uint32_t CodePageAnswer(int32_t codePage) {
    return codePage == kLocaleNoCodePage ? 0 : static_cast<uint32_t>(codePage);
}

const char16_t* OrEmpty(const char16_t* text) { return text != nullptr ? text : u""; }

}  // namespace

void SetHostLocale(IHostLocale* locale) { gpHostLocale.store(locale, std::memory_order_release); }

IHostLocale* CurrentHostLocale() { return gpHostLocale.load(std::memory_order_acquire); }

uint32_t GetHostCodePage() { return CodePageAnswer(ServingLocale()->GetCodePage()); }

uint32_t GetHostAnsiCodePage() { return CodePageAnswer(ServingLocale()->GetAnsiCodePage()); }

int nCompareNoCase(const char16_t* first, const char16_t* second) {
    return ServingLocale()->CompareText(kLocaleCompareId, kLocaleCompareIgnoreCase, OrEmpty(first), -1,
                                        OrEmpty(second), -1);
}

int CompareKeysNoCase(const void* first, const void* second) {
    return nCompareNoCase(static_cast<const char16_t*>(first), static_cast<const char16_t*>(second));
}

void StrUpperW(char16_t* text) {
    if (text == nullptr) return;
    IHostLocale* locale = ServingLocale();
    for (char16_t* p = text; *p != 0; ++p) {
        char16_t mapped[2] = {0, 0};
        const char16_t original = *p;
        if (locale->MapChars(kLocaleMapUpperCase, mapped, 2, &original, 1) >= 1 && mapped[0] != 0) {
            *p = mapped[0];
        }
    }
}

int NormalizeTextForHash(char16_t* output, size_t outputSize, const char16_t* text) {
    if (output == nullptr || outputSize == 0) return -1;
    // A smaller size than the buffer holds is always safe to announce.
    const int32_t size = outputSize > INT32_MAX ? INT32_MAX : static_cast<int32_t>(outputSize);
    const int32_t written =
        ServingLocale()->MapText(kLocaleFoldId, kLocaleFoldMode, OrEmpty(text), -1, output, size);
    if (written > 0 && written <= size) {
        // The answer counts the terminator; a host that left none has not produced a usable text.
        for (int32_t i = 0; i < written; ++i) {
            if (output[i] == 0) return i;
        }
    }
    output[0] = 0;
    return -1;
}
