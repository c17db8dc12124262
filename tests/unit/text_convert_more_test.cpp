// Conversions into host strings (against the host stand-in's counting allocator), owned UTF-16 copies,
// bounded UTF-16 helpers and the number conversions.
#include "host/text_convert.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "base/text_util.h"
#include "host/host_string.h"
#include "tests/unit/host_string_fixture.h"

namespace {

using hoststringtest::Bytes;
using hoststringtest::Terminated;
using hoststringtest::Wide;

// The handle a test converts into is given back before the block count is checked.
class TextConvertHostStringTest : public hoststringtest::HostAllocatorTest {
protected:
    void TearDown() override {
        HostStringRelease(&handle_);
        HostAllocatorTest::TearDown();
    }
    // Tests convert into this same handle again and again without releasing it in between, so a
    // conversion that overwrote it without giving back the old text would leave a block for the
    // count to find.
    void* handle_ = nullptr;
};

// A count of -1 reads up to the terminator, and a positive count is a number of source bytes, not
// of characters. With 65001 and a count of 4, the bytes c, a, f and C3 are taken; C3 opens a
// two-byte character whose second byte lies outside the count, so U+FFFD stands for it.
TEST_F(TextConvertHostStringTest, ToWideHonoursTheCountInEveryCodePage) {
    struct Case {
        const char* text;
        int32_t count;
        int32_t codePage;
        std::u16string expected;
    } const cases[] = {
        {"caf\xE9\x80\x81", -1, 1252, u"caf\u00E9\u20AC\u0081"},  // the fixed table, one character a byte
        {"abcdef", 3, 1252, u"abc"},
        {"a\0b", 3, 1252, std::u16string(u"a\0b", 3)},  // an exact count passes zero bytes
        {"caf\xC3\xA9!", -1, 65001, u"caf\u00E9!"},
        {"caf\xC3\xA9!", 4, 65001, u"caf\uFFFD"},  // the cut character is invalid, not read beyond
        {"\xC0\xC1", -1, 1251, u"\u0410\u0411"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(nHostStringToWide(&handle_, c.text, c.count, c.codePage), 0);
        EXPECT_EQ(Wide(handle_), c.expected);
        EXPECT_TRUE(Terminated(handle_));
    }
}

TEST_F(TextConvertHostStringTest, FromWideAndCopyWide) {
    // In 1252 the e acute becomes E9, the euro sign 80, and the Cyrillic U+0416, which that page
    // lacks, a question mark.
    ASSERT_EQ(nHostStringFromWide(&handle_, u"caf\u00E9\u20AC\u0416", -1, 1252), 0);
    EXPECT_EQ(Bytes(handle_), "caf\xE9\x80?");  // no look-alike for what 1252 lacks
    EXPECT_TRUE(Terminated(handle_));
    // The count is in UTF-16 units of the source, not bytes of the result: two units, e acute and
    // t, become the three bytes C3 A9 74.
    ASSERT_EQ(nHostStringFromWide(&handle_, u"\u00E9tait", 2, 65001), 0);
    EXPECT_EQ(Bytes(handle_), "\xC3\xA9t");
    // The handle still holds 8-bit text from the line before; the copy has to replace it, whatever
    // width the old text had.
    ASSERT_EQ(nHostStringCopyWide(&handle_, u"copy me", 4), 0);
    EXPECT_EQ(Wide(handle_), u"copy");
    ASSERT_EQ(nHostStringCopyWide(&handle_, u"all of it", -1), 0);
    EXPECT_EQ(Wide(handle_), u"all of it");
}

TEST_F(TextConvertHostStringTest, NothingToConvertLeavesANullHandle) {
    using Narrow = int32_t (*)(void**, const char*, int32_t, int32_t);
    // The three conversions share one signature, so the same empty inputs can be run through each
    // of them.
    const Narrow narrow[] = {nHostStringToWide, nHostStringAnsiToUtf8, nHostStringUtf8ToAnsi};
    for (Narrow convert : narrow) {
        // A count of -2 converts nothing, just like 0. It is not taken as another way to ask for
        // the whole text, as -1 is.
        for (int32_t count : {0, -2}) {
            // The handle is filled first, so that a null handle afterwards proves the call cleared
            // it and did not merely leave it as it was.
            ASSERT_EQ(nHostStringAssignAnsi(&handle_, "held", -1), 0);
            EXPECT_EQ(convert(&handle_, "text", count, 1252), 0);
            EXPECT_EQ(handle_, nullptr);  // what the handle held was released
        }
        // Here the handle is already null. A null source converts nothing even with a positive
        // count, and an empty text nothing even with -1; neither counts as a failure.
        EXPECT_EQ(convert(&handle_, nullptr, 4, 1252), 0);
        EXPECT_EQ(convert(&handle_, "", -1, 1252), 0);
        EXPECT_EQ(handle_, nullptr);
    }
    EXPECT_EQ(nHostStringFromWide(&handle_, u"", -1, 1252), 0);
    EXPECT_EQ(nHostStringCopyWide(&handle_, nullptr, 5), 0);
    EXPECT_EQ(handle_, nullptr);
}

TEST_F(TextConvertHostStringTest, FailuresAnswerACodeAndLeaveNoBlock) {
    // A code page the system does not know converts nothing.
    EXPECT_EQ(nHostStringToWide(&handle_, "abc", -1, 12345), 105);
    EXPECT_EQ(nHostStringFromWide(&handle_, u"abc", -1, 12345), 105);
    // The byte E9 has no UTF-8 form until the code page is known, so this text cannot be answered
    // by copying ASCII.
    EXPECT_EQ(nHostStringAnsiToUtf8(&handle_, "a\xE9", -1, 12345), 105);
    EXPECT_EQ(handle_, nullptr);
    // The code handed to the failing allocator comes back as the conversion's own answer, so a
    // caller sees the host's code unchanged.
    host_.failNextAllocation(91);
    EXPECT_EQ(nHostStringToWide(&handle_, "abc", -1, 1252), 91);
    EXPECT_EQ(handle_, nullptr);
    // This comes last because no conversion after it can allocate. The handle is null by now, so
    // tear-down has no text left to release.
    gpHostStringAllocator = nullptr;
    EXPECT_EQ(nHostStringCopyWide(&handle_, u"abc", 3), kHostStringNoAllocator);
    EXPECT_EQ(nHostStringUtf8ToAnsi(&handle_, "abc", 3, 1252), kHostStringNoAllocator);
    EXPECT_EQ(handle_, nullptr);
}

// Both directions share one check by keeping the function in the row. The count is again in source
// bytes: of "caf\xC3\xA9 ok" five bytes cover the whole accented letter, giving the four bytes caf
// and E9. With 65001 the source is already UTF-8 and comes out unchanged.
TEST_F(TextConvertHostStringTest, Utf8RunsIntoHostStrings) {
    struct Case {
        int32_t (*convert)(void**, const char*, int32_t, int32_t);
        const char* text;
        int32_t count;
        int32_t codePage;
        const char* expected;
    } const cases[] = {
        {nHostStringAnsiToUtf8, "caf\xE9 \x80", -1, 1252, "caf\xC3\xA9 \xE2\x82\xAC"},
        {nHostStringAnsiToUtf8, "caf\xE9 \x80", 4, 1252, "caf\xC3\xA9"},
        {nHostStringAnsiToUtf8, "as is \xC3\xA9", -1, 65001, "as is \xC3\xA9"},
        {nHostStringUtf8ToAnsi, "caf\xC3\xA9 \xE2\x82\xAC", -1, 1252, "caf\xE9 \x80"},
        {nHostStringUtf8ToAnsi, "caf\xC3\xA9 ok", 5, 1252, "caf\xE9"},
        {nHostStringUtf8ToAnsi, "\xD0\x90\xD0\x91", -1, 1251, "\xC0\xC1"},
        {nHostStringUtf8ToAnsi, "plain", -1, 65001, "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(c.convert(&handle_, c.text, c.count, c.codePage), 0);
        EXPECT_EQ(Bytes(handle_), c.expected);
        EXPECT_TRUE(Terminated(handle_));
    }
}

// Unlike the host string conversions, which leave a null handle when there is nothing to convert,
// this one gives an allocated empty text for a null source, a count of 0 and even an unknown code
// page. Its caller needs no null check for those cases but has to free the result each time.
TEST(TextConvertMore, WideFromAnsiAlwaysGivesAnOwnedTerminatedText) {
    struct Case {
        const char* text;
        int32_t count;
        int32_t codePage;
        std::u16string expected;
    } const cases[] = {
        {nullptr, 5, 1252, u""},
        {"", -1, 1252, u""},
        {"abc", 0, 1252, u""},
        {"\x80uro", -1, 1252, u"\u20ACuro"},
        {"abcdef", 2, 1252, u"ab"},
        {"\xC3\xA9t\xC3\xA9", -1, 65001, u"\u00E9t\u00E9"},
        {"abc", -1, 12345, u""},  // nothing converts: still an empty text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        char16_t* text = pWideFromAnsi(c.text, c.count, c.codePage);
        // An assertion that stops the test is needed here, since the next line would build a
        // string from a null pointer.
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::u16string(text), c.expected);
        FreeIfSet(text);
    }
}

// The length is the smaller of the bound and the text, and both a negative bound and a null text
// give 0.
TEST(TextConvertMore, BoundedLengthAndCopy) {
    EXPECT_EQ(nWideLengthBounded(u"abcdef", 4), 4);
    EXPECT_EQ(nWideLengthBounded(u"ab", 4), 2);
    EXPECT_EQ(nWideLengthBounded(u"ab", -1), 0);
    EXPECT_EQ(nWideLengthBounded(nullptr, 4), 0);

    EXPECT_EQ(nWideCopyBounded(u"abc", -1, nullptr, 0), 4);  // the terminator counts
    // With an explicit count only the counted units are copied and no terminator is added, so 2 is
    // the full size. With -1 the same text needs 4.
    EXPECT_EQ(nWideCopyBounded(u"abc", 2, nullptr, 0), 2);
    char16_t out[8];
    // The filler shows which units a call wrote, so a write beyond the room given would be
    // noticed.
    std::fill(std::begin(out), std::end(out), u'#');
    EXPECT_EQ(nWideCopyBounded(u"abc", -1, out, 8), 4);
    EXPECT_EQ(std::u16string(out), u"abc");
    std::fill(std::begin(out), std::end(out), u'#');
    // A room of 3 takes a, b and c and leaves none for a terminator. The answer equals the room,
    // and the fourth unit keeps its filler, which is why the text is then read with an explicit
    // length.
    EXPECT_EQ(nWideCopyBounded(u"abcdef", -1, out, 3), 3);
    EXPECT_EQ(std::u16string(out, 4), u"abc#");
    EXPECT_EQ(nWideCopyBounded(u"abc", -1, out, 0), 0);  // a room of 0 gets nothing written
    // This letter is left from the copy before. A real buffer with room 0 answers 0, while a null
    // buffer with room 0 answers the size needed.
    EXPECT_EQ(out[0], u'a');
    EXPECT_EQ(nWideCopyBounded(nullptr, -1, out, 8), 0);
}

// Puts digits across the length limit of the number readers. After 98 blanks two places remain, so
// of "123" only 12 is read; after 100 blanks no digit is reached and the answer is 0.
std::u16string Padded(size_t blanks, const std::u16string& tail) { return std::u16string(blanks, u' ') + tail; }

// Reading skips leading blanks, takes one optional sign and then digits up to the first other
// character. A sign has to be followed directly by a digit, so "- 5" and "+-5" give 0. Values out
// of range stop at the nearest limit: 2147483648 is one too many and becomes INT32_MAX. Leading
// zeros do not count as overflow, however many digits they add.
TEST(TextConvertMore, TextToIntegerReadsLikeTheCRulesWithoutWrapping) {
    struct Case {
        std::u16string text;
        int32_t expected;
    } const cases[] = {
        {u"12abc", 12},
        {u" \t\n\v\f\r-42", -42},
        {u"+7", 7},
        {u"", 0},
        {u"abc", 0},
        {u"- 5", 0},
        {u"+-5", 0},
        {u"\u00A05", 0},  // a no-break space is no blank
        {u"\uFF15", 0},   // nor is a full-width digit a digit
        {u"2147483647", INT32_MAX},
        {u"2147483648", INT32_MAX},
        {u"-2147483648", INT32_MIN},
        {u"-99999999999999999999", INT32_MIN},
        {u"000000000000000000000000012", 12},
        {Padded(98, u"123"), 12},  // only the first 100 bytes count
        {Padded(100, u"9"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(nWideTextToInteger(c.text.c_str()), c.expected);
    }
    // Null is checked outside the table because a row holds a std::u16string, which cannot be
    // null.
    EXPECT_EQ(nWideTextToInteger(nullptr), 0);
}

// An exponent counts only when digits follow it, so "1e" and "1e+" read as 1. A text without a
// digit in its mantissa, such as "+.e1" or "inf", gives 0, and "0x10" stops at the x after reading
// 0. Too large a value becomes an infinity with its sign, too small a one 0: 0.000001e-320 is
// 1e-326, below the smallest double.
TEST(TextConvertMore, TextToDoubleReadsDecimalFormsOnly) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::u16string text;
        double expected;
    } const cases[] = {
        {u"3.5", 3.5},
        {u"  -2.5e3x", -2500.0},
        {u".5", 0.5},
        {u"5.", 5.0},
        {u"1e", 1.0},
        {u"1e+", 1.0},
        {u"1,5", 1.0},  // the decimal point is '.', whatever the locale
        {u"+.e1", 0.0},
        {u"inf", 0.0},
        {u"nan", 0.0},
        {u"0x10", 0.0},
        {u"1e400", inf},
        {u"-1e400", -inf},
        {u"1e-400", 0.0},
        {u"0.000001e-320", 0.0},
        {u"0.1", 0.1},
        {Padded(98, u"1.5"), 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        // The comparison is exact, with no tolerance. For 0.1 the reader has to arrive at the very
        // double the compiler makes of the literal.
        EXPECT_EQ(dWideTextToDouble(c.text.c_str()), c.expected);
    }
    EXPECT_EQ(dWideTextToDouble(nullptr), 0.0);
}

// INT64_MIN is the edge case here: its positive counterpart does not fit an int64_t, so the digits
// cannot come from simply negating the value.
TEST(TextConvertMore, Int64ToTextBothWidths) {
    struct Case {
        int64_t value;
        const char* expected;
    } const cases[] = {
        {0, "0"},
        {-5, "-5"},
        {10, "10"},
        {INT64_MAX, "9223372036854775807"},
        {INT64_MIN, "-9223372036854775808"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The longest text is that of INT64_MIN: a sign, 19 digits and a terminator, so the size
        // has to be at least 21.
        char narrow[kInt64TextSize];
        // The answer is the start of the caller's buffer, so the text has to begin there and not
        // somewhere inside, even if digits are produced from the last one backwards.
        EXPECT_EQ(Int64ToTextA(c.value, narrow), narrow);
        EXPECT_STREQ(narrow, c.expected);
        char16_t wide[kInt64TextSize];
        EXPECT_EQ(Int64ToTextW(c.value, wide), wide);
        // The expected digits are ASCII, so widening them one char at a time gives the right
        // UTF-16 text.
        EXPECT_EQ(std::u16string(wide), std::u16string(c.expected, c.expected + std::strlen(c.expected)));
    }
}

}  // namespace
