// The formatter follows the wide-format rules that the driver's own format strings were written for.
#include "base/wtext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Gathers the variadic arguments for WFormatV, so each argument must already have the exact type
// its conversion reads. A negative result turns into a fixed marker text, which no expected string
// in these tests equals.
std::u16string Fmt(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    char16_t buffer[256];
    int n = WFormatV(buffer, 256, format, args);
    va_end(args);
    return n < 0 ? u"<error>" : std::u16string(buffer);
}

TEST(WFormat, TextConversionsFollowTheWideRules) {
    EXPECT_EQ(Fmt(u"<%s>", u"wide"), u"<wide>");
    EXPECT_EQ(Fmt(u"<%S>", "narrow"), u"<narrow>");
    EXPECT_EQ(Fmt(u"<%hs>", "narrow"), u"<narrow>");
    EXPECT_EQ(Fmt(u"<%ls>", u"wide"), u"<wide>");
    EXPECT_EQ(Fmt(u"<%s>", static_cast<const char16_t*>(nullptr)), u"<(null)>");
    EXPECT_EQ(Fmt(u"<%S>", static_cast<const char*>(nullptr)), u"<(null)>");
    // The minus pads on the right, a plain width pads on the left, and a precision cuts the text:
    // xyz with .2 gives xy.
    EXPECT_EQ(Fmt(u"<%-6s|%6s|%.2s>", u"ab", u"cd", u"xyz"), u"<ab    |    cd|xy>");
    EXPECT_EQ(Fmt(u"<%c%C%hc>", u'\u00e9', 'A', 'b'), u"<\u00e9Ab>");
    EXPECT_EQ(Fmt(u"100%%"), u"100%");
}

TEST(WFormat, IntegerConversions) {
    EXPECT_EQ(Fmt(u"%d|%i|%u", -42, 7, 4000000000u), u"-42|7|4000000000");
    // INT64_MIN has no positive counterpart in 64 bits, so simply negating the value before
    // writing its digits would overflow.
    EXPECT_EQ(Fmt(u"%I64d|%I64u", static_cast<long long>(INT64_MIN), UINT64_MAX),
              u"-9223372036854775808|18446744073709551615");
    EXPECT_EQ(Fmt(u"%lld", 1234567890123LL), u"1234567890123");
    EXPECT_EQ(Fmt(u"%02X%02X|%x|%#x|%o", 0xA, 0xFF, 255u, 255u, 8u), u"0AFF|ff|0xff|10");
    // The width counts the sign, so -42 in width 5 with zero padding becomes -0042. A precision
    // sets the minimum number of digits instead: 7 gives 007.
    EXPECT_EQ(Fmt(u"%5d|%-5d|%05d|%+d|%.3d", 42, 42, -42, 42, 7), u"   42|42   |-0042|+42|007");
    EXPECT_EQ(Fmt(u"%*d|%.*d", 4, 1, 3, 2), u"   1|002");
    // The h size keeps the low 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(Fmt(u"%hd", 70000), u"4464");
}

TEST(WFormat, PointerIsPointerWidthUpperCaseHex) {
    void* p = reinterpret_cast<void*>(static_cast<uintptr_t>(0xABCDEF));
    std::u16string expected = sizeof(void*) == 8 ? u"0000000000ABCDEF" : u"00ABCDEF";
    EXPECT_EQ(Fmt(u"%p", p), expected);
}

TEST(WFormat, RealConversions) {
    // The double nearest to 2.345 lies slightly above it, so two decimals round up to 2.35.
    EXPECT_EQ(Fmt(u"%f|%.2f|%e|%g", 1.5, 2.345, 1000.0, 0.0001), u"1.500000|2.35|1.000000e+03|0.0001");
    EXPECT_EQ(Fmt(u"%8.3f|%-8.1f|", 3.14159, 2.0), u"   3.142|2.0     |");
}

TEST(WFormat, PercentNWritesNothing) {
    int target = 12345;
    EXPECT_EQ(Fmt(u"ab%ncd", &target), u"abcd");
    EXPECT_EQ(target, 12345);
}

TEST(WFormat, BoundedOutputAnswersTheFullLength) {
    char16_t small[5];
    // The full text abcdef-12 has 9 units. Five units of room hold abcd and the terminator, while
    // the answer still tells the caller how much was needed.
    EXPECT_EQ(WFormat(small, 5, u"%s-%d", u"abcdef", 12), 9);
    EXPECT_EQ(std::u16string(small), u"abcd");
    char16_t untouched[2] = {u'x', u'y'};
    // With a size of 0 not even a terminator is written, so the buffer may also be null, as in the
    // measuring call below.
    EXPECT_EQ(WFormat(untouched, 0, u"abc"), 3);
    EXPECT_EQ(untouched[0], u'x');
    EXPECT_EQ(WFormat(nullptr, 0, u"%d", 123456), 6);
    EXPECT_EQ(WFormat(small, 5, u"%q"), -1);
}

TEST(WText, PrimitivesTreatNullAsEmpty) {
    EXPECT_EQ(WLen(nullptr), 0u);
    EXPECT_EQ(WLen(u"abc"), 3u);
    EXPECT_EQ(WCmp(nullptr, u""), 0);
    EXPECT_LT(WCmp(u"A", u"a"), 0);
    EXPECT_GT(WCmp(u"\u00e9", u"z"), 0);
    EXPECT_EQ(WICmpAscii(u"ABC", u"abc"), 0);
    EXPECT_LT(WICmpAscii(u"_x", u"Ax"), 0);  // '_' sorts before letters once A-Z compare as a-z
    EXPECT_EQ(WNCmp(u"abcd", u"abce", 3), 0);
    const char16_t* text = u"find the needle";
    EXPECT_EQ(WStr(text, u"needle"), text + 9);
    EXPECT_EQ(WStr(text, u"pin"), nullptr);
    EXPECT_EQ(WChr(text, u't'), text + 5);
    EXPECT_EQ(WChr(text, u'q'), nullptr);
}

}  // namespace
