// Bounded copies never write past their destination, heap copies never read past their source.
#include "base/text_util.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/alloc.h"
#include <string>

namespace {

TEST(TextUtil, BoundedLengths) {
    EXPECT_EQ(StrLenBoundedW(u"hello", 3), 3u);
    EXPECT_EQ(StrLenBoundedW(u"hello", 9), 5u);
    EXPECT_EQ(StrLenBoundedW(u"", 9), 0u);
    EXPECT_EQ(StrLenBoundedW(nullptr, 9), 0u);
    EXPECT_EQ(StrLenBoundedA("hello", 0), 0u);
    EXPECT_EQ(StrLenBoundedA("hello", kWholeText), 5u);
    // The array has no terminator, so the bound alone must stop the reading before index 3.
    const char unterminated[3] = {'a', 'b', 'c'};
    EXPECT_EQ(StrLenBoundedA(unterminated, 3), 3u);
}

// The size counts the terminator, so the number copied is the smallest of the requested count, the
// size less one and the text's own length. A size of 3 with a count of 7 copies 2 units; a size of
// 1 leaves room for the terminator only.
TEST(TextUtil, CopyCutsToTheBufferAndTerminates) {
    struct Case {
        size_t bufferSize;
        size_t n;
        size_t copied;
        const char16_t* result;
    };
    const Case cases[] = {
        {5, kWholeText, 4, u"0123"}, {11, kWholeText, 10, u"0123456789"}, {20, 3, 3, u"012"},
        {3, 7, 2, u"01"},            {1, kWholeText, 0, u""},              {20, 0, 0, u""},
    };
    for (const Case& c : cases) {
        // The array is larger than the biggest size in the table, 20, so the unit just past the
        // stated size exists and can be checked for its filler.
        char16_t buffer[24];
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(StrCopyW(buffer, c.bufferSize, u"0123456789", c.n), c.copied);
        EXPECT_EQ(std::u16string(buffer), c.result);
        EXPECT_EQ(buffer[c.bufferSize], u'#') << "wrote past the buffer of " << c.bufferSize;
    }
    char16_t untouched = u'#';
    // With size 0 there is no room even for a terminator, so nothing may be written. A null source
    // with real room, as below, does leave an empty text.
    EXPECT_EQ(StrCopyW(&untouched, 0, u"abc"), 0u);
    EXPECT_EQ(untouched, u'#');
    char16_t buffer[4] = {u'#'};
    EXPECT_EQ(StrCopyW(buffer, 4, nullptr), 0u);
    EXPECT_EQ(buffer[0], 0);
}

// The size passed is that of the whole buffer, not the room left. With "abcde" in 8 units two more
// fit before the terminator, so only f and g of "fghij" are added. The ninth unit stands guard.
TEST(TextUtil, CatAppendsWithinTheSameSize) {
    char16_t buffer[9];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    StrCopyW(buffer, 8, u"abc");
    EXPECT_EQ(StrCatW(buffer, 8, u"de"), 2u);
    EXPECT_EQ(std::u16string(buffer), u"abcde");
    EXPECT_EQ(StrCatW(buffer, 8, u"fghij"), 2u);
    EXPECT_EQ(std::u16string(buffer), u"abcdefg");
    EXPECT_EQ(StrCatW(buffer, 8, u"x"), 0u);  // full: only the terminator fits
    EXPECT_EQ(buffer[8], u'#');

    // No terminator lies within the three units, so there is no end to append at. The call adds
    // nothing and does not force a terminator over the last letter.
    char16_t unterminated[3] = {u'a', u'b', u'c'};
    EXPECT_EQ(StrCatW(unterminated, 3, u"x"), 0u);
    EXPECT_EQ(std::u16string(unterminated, 3), u"abc");
    EXPECT_EQ(StrCatW(unterminated, 0, u"x"), 0u);
}

TEST(TextUtil, CopyA10HoldsNineCharacters) {
    char buffer[12];
    std::memset(buffer, '#', sizeof buffer);
    // Nine characters and a zero fill ten bytes, so the byte at index 10 has to keep its filler.
    EXPECT_EQ(StrCopyA10(buffer, "ABCDEFGHIJKLM"), 9u);
    EXPECT_STREQ(buffer, "ABCDEFGHI");
    EXPECT_EQ(buffer[10], '#');
    EXPECT_EQ(StrCopyA10(buffer, "ABCDEF", 2), 2u);
    EXPECT_STREQ(buffer, "AB");
}

TEST(TextUtil, HeapCopies) {
    char16_t* wide = StrDupW(u"value");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::u16string(wide), u"value");
    FreeIfSet(wide);
    // An empty text is copied into a block of its own that has to be freed, whereas a null text,
    // further down, gives null.
    char* narrow = StrDupA("");
    ASSERT_NE(narrow, nullptr);
    EXPECT_STREQ(narrow, "");
    FreeIfSet(narrow);

    wide = StrNDupW(u"value", 3);
    EXPECT_EQ(std::u16string(wide), u"val");
    FreeIfSet(wide);
    // A count beyond the text stops at its terminator instead of reading on.
    const char shortText[3] = {'a', 'b', 0};
    narrow = StrNDupA(shortText, 100);
    EXPECT_STREQ(narrow, "ab");
    FreeIfSet(narrow);
    narrow = StrNDupA("abc", 0);
    EXPECT_STREQ(narrow, "");
    FreeIfSet(narrow);

    EXPECT_EQ(StrDupW(nullptr), nullptr);
    EXPECT_EQ(StrNDupA(nullptr, 3), nullptr);
    // Counts whose size in bytes does not fit size_t have to answer null. A size that wrapped
    // around would give a block smaller than the caller asked for.
    EXPECT_EQ(AllocWideChars(SIZE_MAX), nullptr);
    EXPECT_EQ(AllocWideChars(SIZE_MAX / 2), nullptr);
    EXPECT_EQ(AllocAnsiChars(SIZE_MAX), nullptr);
    XFailNextAllocations(1);
    EXPECT_EQ(StrDupW(u"x"), nullptr);
    // Clears the failure setting, so that it cannot reach an allocation made later, in this test
    // or another.
    XFailNextAllocations(0);
    FreeIfSet(nullptr);
}

TEST(TextUtil, TrimRightSpace) {
    struct Case {
        const char16_t* text;
        const char16_t* trimmed;
    };
    const Case cases[] = {
        {u"ab \t\n", u"ab"},   {u"   ", u""},        {u"", u""},         {u"a b", u"a b"},
        {u" a", u" a"},        {u"x\r\v\f", u"x"},   {u"x\u00a0\u3000", u"x"}, {u"x\u2003", u"x"},
        {u"x\u200b", u"x\u200b"},  // zero-width space is not white space
    };
    for (const Case& c : cases) {
        // Trimming writes into the text it is given, so each literal is first copied into a string
        // that may be changed.
        std::u16string text = c.text;
        TrimRightSpaceW(text.data());
        // The string object still has its old size after the terminator moved, so the text is read
        // again from c_str().
        EXPECT_EQ(std::u16string(text.c_str()), c.trimmed);
    }
    TrimRightSpaceW(nullptr);
}

TEST(TextUtil, Digits) {
    for (char16_t c = u'0'; c <= u'9'; ++c) {
        EXPECT_TRUE(IsDigitW(c));
        EXPECT_EQ(DigitValueW(c), c - u'0');
    }
    // The slash and the colon are the direct neighbours of 0 and 9, so a range check that is off
    // by one shows here. The last two are the Arabic-Indic and full-width zeros, which are digits
    // in Unicode but not here.
    for (char16_t c : {u'/', u':', u'a', char16_t(0x0660), char16_t(0xFF10)}) EXPECT_FALSE(IsDigitW(c));
}

TEST(TextUtil, PrintfRespectsTheBufferSize) {
    char16_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // Two digits and the terminator fill the size of 3 exactly, so this is the largest text that
    // still succeeds.
    EXPECT_EQ(SPrintfW(buffer, 3, u"%02X", 0xAB), 2);
    EXPECT_EQ(std::u16string(buffer), u"AB");
    EXPECT_EQ(SPrintfW(buffer, 8, u"%02X%02X", 0x0A, 0xFF), 4);
    EXPECT_EQ(std::u16string(buffer), u"0AFF");

    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // Four digits need five units. The answer is -1, yet the buffer still ends in a terminator at
    // its last unit, and the unit after it is untouched.
    EXPECT_EQ(SPrintfW(buffer, 4, u"%02X%02X", 1, 2), -1);
    EXPECT_EQ(buffer[3], 0);
    EXPECT_EQ(buffer[4], u'#');
    buffer[0] = u'#';
    EXPECT_EQ(SPrintfW(buffer, 0, u"%02X", 1), -1);
    EXPECT_EQ(buffer[0], u'#');
}

}  // namespace
