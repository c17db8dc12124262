// Run conversions between a code page and UTF-8 into a caller's buffer.
#include "host/text_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using Convert = int (*)(int32_t, const char*, int, char*, int);

TEST(TextConvert, ConvertsOnlyTheHighRunsAndZeroFills) {
    char out[8];
    std::memset(out, '#', sizeof out);
    ASSERT_EQ(nUtf8ToCodePage(1252, "caf\xC3\xA9", 5, out, 8), 4);
    EXPECT_EQ(std::string(out, 4), "caf\xE9");
    // The four bytes after the result have to be zero, not filler. A result shorter than its
    // buffer can therefore be read as a terminated string.
    for (int i = 4; i < 8; ++i) EXPECT_EQ(out[i], 0) << i;

    std::memset(out, '#', sizeof out);
    ASSERT_EQ(nCodePageToUtf8(1252, "caf\xE9", 4, out, 8), 5);
    EXPECT_EQ(std::string(out, 5), "caf\xC3\xA9");
    for (int i = 5; i < 8; ++i) EXPECT_EQ(out[i], 0) << i;

    char mixed[32];
    // Eight bytes become twelve: three for the euro sign, two for each of the two accented
    // letters, and five for the ASCII between them.
    ASSERT_EQ(nCodePageToUtf8(1252, "\x80 a \xE9\xE8 b", 8, mixed, 32), 12);
    EXPECT_EQ(std::string(mixed), "\xE2\x82\xAC a \xC3\xA9\xC3\xA8 b");
    // The way back fills all eight bytes of the buffer, which leaves no zero at the end, so the
    // result is compared by length.
    ASSERT_EQ(nUtf8ToCodePage(1252, mixed, 12, out, 8), 8);
    EXPECT_EQ(std::string(out, 8), "\x80 a \xE9\xE8 b");
    // A character the code page lacks becomes '?', never a look-alike.
    ASSERT_EQ(nUtf8ToCodePage(1252, "a\xEF\xBC\x87" "b", 5, out, 8), 3);
    // The three source bytes EF BC 87 are U+FF07, a full-width apostrophe. Turning it into a plain
    // quote would change the meaning of SQL text, so the single '?' matters.
    EXPECT_STREQ(out, "a?b");
}

// The quote, backtick and comparison signs have to survive in both directions with the length
// unchanged, since statement text depends on them.
TEST(TextConvert, AsciiIsCopiedByteForByteInEveryCodePage) {
    const std::string ascii = "SELECT 'x', `y` FROM t WHERE a<>1;";
    const Convert conversions[] = {nCodePageToUtf8, nUtf8ToCodePage};
    for (Convert convert : conversions) {
        for (int32_t codePage : {1252, 65001, 1251}) {
            char out[64];
            ASSERT_EQ(convert(codePage, ascii.data(), static_cast<int>(ascii.size()), out, 64),
                      static_cast<int>(ascii.size()))
                << codePage;
            EXPECT_STREQ(out, ascii.c_str()) << codePage;
        }
    }
}

TEST(TextConvert, BufferFullInTheMiddleStopsThereWithoutATerminator) {
    const Convert conversions[] = {nCodePageToUtf8, nUtf8ToCodePage};
    for (Convert convert : conversions) {
        char out[6];
        std::memset(out, '#', sizeof out);
        // An answer equal to the room means the buffer is full and holds no terminator, so a
        // caller has to go by the count.
        EXPECT_EQ(convert(1252, "abcdef", 6, out, 3), 3);
        EXPECT_EQ(std::string(out, 6), "abc###");
    }
    // A high run that does not fit the room left fails the whole conversion.
    char out[4];
    // The letters a and b leave one byte, but E9 needs two in UTF-8. The answer is 0, not the 2
    // bytes that would have fitted.
    EXPECT_EQ(nCodePageToUtf8(1252, "ab\xE9", 3, out, 3), 0);
}

// When both sides are UTF-8 the last byte of the buffer is kept for a zero, so room 4 holds three
// characters. With 1252 the same room would be filled to its last byte.
TEST(TextConvert, Utf8ToUtf8CopiesWithinBounds) {
    char out[4];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(nCodePageToUtf8(65001, "abcdef", 6, out, 4), 3);  // the last byte is always a zero
    EXPECT_EQ(std::string(out, 4), std::string("abc\0", 4));
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(nCodePageToUtf8(65001, "abXYZ", 2, out, 4), 2);  // reads no more than the count
    EXPECT_EQ(std::string(out, 4), std::string("ab\0\0", 4));

    std::memset(out, '#', sizeof out);
    EXPECT_EQ(nUtf8ToCodePage(65001, "a\0b", 3, out, 4), 3);  // the count, zero bytes included
    EXPECT_EQ(std::string(out, 4), std::string("a\0b\0", 4));
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(nUtf8ToCodePage(65001, "abcdef", 6, out, 4), 3);
    EXPECT_EQ(std::string(out, 4), std::string("abc\0", 4));
}

TEST(TextConvert, NothingIsWrittenForAnEmptyBufferOrNoSource) {
    const Convert conversions[] = {nCodePageToUtf8, nUtf8ToCodePage};
    for (Convert convert : conversions) {
        for (int32_t codePage : {1252, 65001}) {
            // A single byte is enough to catch a stray write. With room 1 and no source even a
            // lone terminator would be wrong, so the filler has to survive in these cases too.
            char out = '#';
            EXPECT_EQ(convert(codePage, "abc", 3, &out, 0), 0);
            EXPECT_EQ(convert(codePage, nullptr, 3, &out, 1), 0);
            EXPECT_EQ(convert(codePage, "abc", 0, &out, 1), 0);
            EXPECT_EQ(convert(codePage, "abc", 3, nullptr, 1), 0);
            EXPECT_EQ(out, '#');
        }
    }
}

}  // namespace
