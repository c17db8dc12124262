// The host's locale service and the case-insensitive text operations built on it.
//
// The host hands the driver a locale object (its service 12) and may replace it at any time; the
// driver owns nothing of it and calls it by slot position. Every function below reads the current
// object at the moment of the call. Until the host installs one (or after it installs null), a built-in
// locale answers instead: code page 1252, and upper-casing of ASCII and Latin-1 letters.
//
// What the driver relies on, whichever locale answers: two texts that nCompareNoCase calls equal fold to
// the same text under NormalizeTextForHash. Name maps hash the folded text and compare with
// nCompareNoCase, so this is what keeps equal keys in one bucket. The built-in locale derives its
// comparison from its fold, so it holds there by construction; a host locale is trusted to keep it.
#pragma once

#include <cstddef>
#include <cstdint>

// Slot layout of the host's locale object. Slots the driver never calls are placeholders.
class IHostLocale {
public:
    virtual void Unused0() = 0;                                                        // 0
    virtual void Unused1() = 0;                                                        // 1
    // The host's current code page; 127 stands for "none".
    virtual int32_t GetCodePage() = 0;                                                 // 2
    // The code page the host uses for its 8-bit text.
    virtual int32_t GetAnsiCodePage() = 0;                                             // 3
    virtual void Unused4() = 0;                                                        // 4
    virtual void Unused5() = 0;                                                        // 5
    virtual void Unused6() = 0;                                                        // 6
    // 0 when the texts are equal under the flags; a length of -1 means zero-terminated.
    virtual int32_t CompareText(int32_t locale, int32_t flags, const char16_t* first, int32_t firstLength,
                                const char16_t* second, int32_t secondLength) = 0;     // 7
    virtual void Unused8() = 0;                                                        // 8
    virtual void Unused9() = 0;                                                        // 9
    virtual void Unused10() = 0;                                                       // 10
    // Maps characters by mode (1: upper case) into output; answers the units written, 0 on failure.
    virtual int32_t MapChars(int32_t mode, char16_t* output, int32_t outputSize, const char16_t* input,
                             int32_t inputLength) = 0;                                 // 11
    virtual void Unused12() = 0;                                                       // 12
    // Maps a text by locale and mode into output (outputSize in units); with inputLength -1 the
    // terminator is mapped too. Answers the units written, terminator included, 0 on failure.
    virtual int32_t MapText(int32_t locale, int32_t mode, const char16_t* input, int32_t inputLength,
                            char16_t* output, int32_t outputSize) = 0;                 // 13

protected:
    ~IHostLocale() = default;
};

// Arguments the driver passes to the locale, fixed by the host's conventions.
constexpr int32_t kLocaleCompareId = 1024;
constexpr int32_t kLocaleCompareIgnoreCase = 3;
constexpr int32_t kLocaleMapUpperCase = 1;
constexpr int32_t kLocaleFoldId = 1036;
constexpr int32_t kLocaleFoldMode = 3;
constexpr int32_t kLocaleNoCodePage = 127;

// Installs the host's locale (null returns to the built-in one). Not owned.
void SetHostLocale(IHostLocale* locale);
// The locale the host installed, or null.
IHostLocale* CurrentHostLocale();

// The host's current code page (127 answered as 0); 1252 with the built-in locale.
uint32_t GetHostCodePage();
// The host's code page for 8-bit text (127 answered as 0); 1252 with the built-in locale.
uint32_t GetHostAnsiCodePage();

// 0 when the two texts are equal ignoring case, non-zero otherwise. Null counts as the empty text.
int nCompareNoCase(const char16_t* first, const char16_t* second);
// nCompareNoCase for hash-table keys that hold pointers to texts.
int CompareKeysNoCase(const void* first, const void* second);

// Replaces each unit of a zero-terminated text by its upper-case form, one unit per call to the
// locale; a unit the locale cannot map stays as it is. Null does nothing.
void StrUpperW(char16_t* text);

// Writes the text folded for hashing into output (outputSize units, terminator included) and answers
// the folded length without terminator. Answers -1 when the locale cannot fold the text or the result
// does not fit; output then holds the empty text (when outputSize > 0). Null counts as the empty text.
int NormalizeTextForHash(char16_t* output, size_t outputSize, const char16_t* text);
