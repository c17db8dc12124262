// Character sets to code pages, 8-bit conversions, the representability test and the OS check.
#include "base/codepage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/alloc.h"
#include "base/os_check.h"
#include "base/text_util.h"
#include "platform/platform.h"

namespace {

// Charset numbers and code page numbers are separate ranges: 1252 given as a charset yields 0, the
// answer for an id that has no code page, as it does for 200, 1 and -1. Only 65001 in this table
// passes through as itself.
TEST(CodePage, CharsetIds) {
    struct Case {
        int32_t charset;
        uint32_t codePage;
    };
    const Case cases[] = {{0, 1252},    {255, 1252}, {128, 932},  {129, 949},   {130, 1361}, {134, 936},
                          {136, 950},   {161, 1253}, {162, 1254}, {163, 1258},  {177, 1255}, {178, 1256},
                          {186, 1257},  {204, 1251}, {222, 874},  {238, 1250},  {65001, 65001},
                          {200, 0},     {1, 0},      {-1, 0},     {1252, 0}};
    for (const Case& c : cases) EXPECT_EQ(nCharsetToCodePage(c.charset), c.codePage) << c.charset;
}

// Three bytes are pinned by hand, then the whole table is compared with the platform conversion
// one byte at a time. Byte 0x81 has no printable character in this code page, and both sides must
// map it to the control code of the same number.
TEST(CodePage, Cp1252TableMatchesTheConversionService) {
    EXPECT_EQ(wCp1252ToUnicode(0x80), 0x20AC);
    EXPECT_EQ(wCp1252ToUnicode(0x9F), 0x0178);
    EXPECT_EQ(wCp1252ToUnicode(0x81), 0x0081);
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int byte = 0; byte < 256; ++byte) {
        const char in = static_cast<char>(byte);
        char16_t expected = 0;
        ASSERT_EQ(plat::MultiByteToWide(1252, 0, &in, 1, &expected, 1), 1);
        EXPECT_EQ(wCp1252ToUnicode(static_cast<unsigned char>(byte)), expected) << byte;
    }
}

TEST(CodePage, Ansi1252ToWideMeasuresAndStopsAtTheOutputEnd) {
    const char* text = "a\x80z";
    // With -1 the terminator is counted too, so the three bytes of the text give 4. An explicit
    // count such as 2 adds nothing for a terminator.
    EXPECT_EQ(nAnsi1252ToWide(text, -1, nullptr, 0), 4);
    EXPECT_EQ(nAnsi1252ToWide(text, 2, nullptr, 0), 2);
    char16_t out[8];
    // Each unit starts as 0x5555, so a unit the conversion did not write can be told from one it
    // did.
    std::memset(out, 0x55, sizeof out);
    EXPECT_EQ(nAnsi1252ToWide(text, 4, out, 0), 4);  // size 0 only measures
    EXPECT_EQ(out[0], 0x5555);
    EXPECT_EQ(nAnsi1252ToWide(text, -1, out, 8), 4);
    EXPECT_EQ(std::u16string(out), u"a\u20acz");
    std::memset(out, 0x55, sizeof out);
    // Room for two units returns 2, not the 4 the text needs. The output is then unterminated and
    // the third unit keeps its fill, so a caller with a small buffer must add the terminator
    // itself.
    EXPECT_EQ(nAnsi1252ToWide(text, -1, out, 2), 2);
    EXPECT_EQ(out[1], 0x20AC);
    EXPECT_EQ(out[2], 0x5555);
    EXPECT_EQ(nAnsi1252ToWide(nullptr, -1, out, 8), 0);
    // Only -1 stands for "up to the terminator"; another negative count is refused with 0, the
    // same answer as for null text.
    EXPECT_EQ(nAnsi1252ToWide(text, -2, out, 8), 0);
}

TEST(CodePage, SingleCharacters) {
    EXPECT_EQ(AnsiCharToWideChar('A', 1252), u'A');
    EXPECT_EQ(AnsiCharToWideChar('\x80', 1252), 0x20AC);
    EXPECT_EQ(AnsiCharToWideChar('\xC3', 65001), 0xFFFD);  // a lone lead byte is no character

    struct Case {
        char16_t character;
        uint32_t codePage;
        char expected;
        bool unrepresentable;
    };
    // U+FF07, the fullwidth apostrophe, must become '?' and be reported, not turn into its plain
    // look-alike. U+00E9 fails in 65001 because UTF-8 needs two bytes for it and the result holds
    // a single char.
    const Case cases[] = {
        {u'A', 1252, 'A', false},     {0x20AC, 1252, '\x80', false}, {0x4E2D, 1252, '?', true},
        {0xFF07, 1252, '?', true},    {0x00E9, 65001, '?', true},    {u'z', 65001, 'z', false},
    };
    for (const Case& c : cases) {
        // The flag starts as the opposite of the expected answer, so a call that leaves it
        // unwritten fails the check.
        bool unrepresentable = !c.unrepresentable;
        EXPECT_EQ(WideCharToAnsiChar(c.character, c.codePage, &unrepresentable), c.expected);
        EXPECT_EQ(unrepresentable, c.unrepresentable) << int(c.character);
    }
}

// The function hands over an allocated buffer that the caller must free. The buffer is terminated
// in each successful case, but the reported length counts the terminator only when the input
// included it.
TEST(CodePage, AnsiToWideAlloc) {
    char16_t* out = nullptr;
    int length = -1;
    ASSERT_TRUE(bAnsiToWideAlloc("caf\xe9", -1, 1252, &out, &length));
    EXPECT_EQ(length, 5);  // the terminator was part of the input
    EXPECT_EQ(std::u16string(out), u"caf\u00e9");
    FreeIfSet(out);

    // Five bytes stop just before the '!'. C3 A9 is one character in UTF-8, so the result is four
    // units long.
    ASSERT_TRUE(bAnsiToWideAlloc("caf\xc3\xa9!", 5, 65001, &out, &length));
    EXPECT_EQ(length, 4);
    EXPECT_EQ(std::u16string(out), u"caf\u00e9");  // terminated although the input was not
    FreeIfSet(out);

    // An empty input is a success and still yields a buffer holding just the terminator, so null
    // output is left to mean failure.
    ASSERT_TRUE(bAnsiToWideAlloc("", 0, 1252, &out, &length));
    EXPECT_EQ(length, 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out[0], 0);
    FreeIfSet(out);

    struct Failure {
        const char* text;
        int byteCount;
        uint32_t codePage;
    };
    // The byte 0xFF cannot occur in valid UTF-8, so the first row fails on its content; the other
    // two fail on their arguments.
    const Failure failures[] = {{"a\xff", 2, 65001}, {nullptr, -1, 1252}, {"a", -2, 1252}};
    for (const Failure& f : failures) {
        // Both outputs are preset to values that are neither null nor zero, which proves that the
        // failure path itself clears them. The pointer is only a marker and must not be freed.
        out = reinterpret_cast<char16_t*>(&length);
        length = 7;
        EXPECT_FALSE(bAnsiToWideAlloc(f.text, f.byteCount, f.codePage, &out, &length));
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(length, 0);
    }
}

TEST(CodePage, WideToAnsiAllocReportsReplacedCharacters) {
    struct Case {
        const char16_t* text;
        uint32_t codePage;
        std::string bytes;
        bool unrepresentable;
    };
    // The explicit sizes include the terminator: "caf\xe9" is four bytes and is given as 5,
    // because the reported length counts it too.
    const Case cases[] = {
        {u"caf\u00e9", 1252, std::string("caf\xe9", 5), false},
        {u"caf\u00e9", 65001, std::string("caf\xc3\xa9", 6), false},
        {u"\u20ac \u4e2d", 1252, std::string("\x80 ?", 4), true},
        {u"it\uff07s", 1252, std::string("it?s", 5), true},
        {u"", 1252, std::string(1, '\0'), false},
    };
    for (const Case& c : cases) {
        char* out = nullptr;
        int length = 0;
        bool unrepresentable = !c.unrepresentable;
        ASSERT_TRUE(bWideToAnsiAlloc(c.text, &out, &length, c.codePage, &unrepresentable));
        EXPECT_EQ(std::string(out, static_cast<size_t>(length)), c.bytes);
        // This reads one byte past the counted terminator, so the allocation must be at least one
        // byte larger than the reported length and end in a further zero.
        EXPECT_EQ(out[length], 0);
        EXPECT_EQ(unrepresentable, c.unrepresentable);
        FreeIfSet(out);
    }
    char sentinel = 0;
    char* out = &sentinel;
    EXPECT_FALSE(bWideToAnsiAlloc(nullptr, &out, nullptr, 1252));
    EXPECT_EQ(out, nullptr);
}

// Each call to XFailNextAllocations(1) makes the next allocation fail. The pointers start as their
// own addresses, merely to be non-null, so the null afterwards must come from the function.
TEST(CodePage, ShortMemoryLeavesNoText) {
    char16_t* wide = reinterpret_cast<char16_t*>(&wide);
    int length = 7;
    XFailNextAllocations(1);
    EXPECT_FALSE(bAnsiToWideAlloc("abc", -1, 1252, &wide, &length));
    EXPECT_EQ(wide, nullptr);
    EXPECT_EQ(length, 0);
    char* narrow = reinterpret_cast<char*>(&narrow);
    XFailNextAllocations(1);
    EXPECT_FALSE(bWideToAnsiAlloc(u"abc", &narrow, &length, 1252));
    EXPECT_EQ(narrow, nullptr);
    XFailNextAllocations(1);
    EXPECT_FALSE(IsRepresentableByRoundTrip(u"abc", 1252));  // unknown is not "representable"
    // Takes back a failure that is still armed, which would otherwise hit an allocation in a later
    // test.
    XFailNextAllocations(0);
}

// Two ways of answering the same question must agree on every row. A literal '?' has to count as
// representable, which rules out detecting a replacement by merely looking for '?' in the
// converted bytes.
TEST(CodePage, RepresentabilityBothWays) {
    struct Case {
        const char16_t* text;
        uint32_t codePage;
        bool representable;
    };
    const Case cases[] = {
        {nullptr, 1252, true},       {u"", 1252, true},         {u"plain", 1252, true},
        {u"\u00e9\u20ac", 1252, true}, {u"\u0081", 1252, true}, {u"a\u4e2d", 1252, false},
        {u"\uff07", 1252, false},    {u"?", 1252, true},        {u"\u0151", 1250, true},
        {u"\u0151", 1252, false},    {u"\u041f", 1251, true},   {u"\u00e9", 1251, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bIsRepresentableInCodePage(c.text, c.codePage), c.representable) << c.codePage;
        EXPECT_EQ(IsRepresentableByRoundTrip(c.text, c.codePage), c.representable) << c.codePage;
        // bIsAnsi1252 takes no code page, so its answer can only be compared on the 1252 rows.
        if (c.codePage == 1252) {
            EXPECT_EQ(bIsAnsi1252(c.text), c.representable);
        }
    }
}

TEST(OsCheck, VersionDecision) {
    struct Case {
        uint32_t platformId, major, minor;
        bool xpOrLater;
    };
    // Platform 2 from version 5.1 up is accepted. 10.0 passes although its minor number is below
    // 1, 4.90 fails although its minor number is high, and platform 1 fails with any of the
    // versions tried.
    const Case cases[] = {{2, 5, 0, false}, {2, 5, 1, true},  {2, 5, 2, true},  {2, 6, 0, true},
                          {2, 10, 0, true}, {2, 4, 90, false}, {1, 5, 1, false}, {1, 6, 0, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(IsXPOrLaterVersion(c.platformId, c.major, c.minor), c.xpOrLater)
            << c.platformId << " " << c.major << "." << c.minor;
    }
    plat::OsVersion version{};
    ASSERT_TRUE(plat::GetOsVersion(&version));
    // The expected value comes from the running system's own version, so the check holds on
    // whatever system the tests run.
    EXPECT_EQ(bIsWindowsXPOrLater(), IsXPOrLaterVersion(version.platformId, version.major, version.minor));
}

}  // namespace
