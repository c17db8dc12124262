// The dual-encoding SQL text buffer: the lazily rebuilt cache side, conversions on the way in, and
// positions that mean the same character on both sides whatever the encoding.
#include "base/sql_text_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string Wide(const CSQLTextBuffer& b) { return std::u16string(b.GetWide(), static_cast<size_t>(b.GetWideLength())); }
std::string Ansi(const CSQLTextBuffer& b) { return std::string(b.GetAnsi(), static_cast<size_t>(b.GetAnsiLength())); }
int64_t Len(const char16_t* s) { return static_cast<int64_t>(std::char_traits<char16_t>::length(s)); }

// Every position test runs in the three encodings a statement can have.
const int32_t kModes[] = {1252, 65001, kCodePageUtf16};

TEST(SqlTextBuffer, Utf16ModeRebuildsTheAnsiCacheAfterEachChange) {
    CSQLTextBuffer b(kCodePageUtf16, 1252);
    ASSERT_TRUE(b.Append(u"caf\u00E9", 4));
    EXPECT_EQ(Ansi(b), "caf\xE9");
    ASSERT_TRUE(b.Append(u" \u20AC", 2));
    EXPECT_EQ(Ansi(b), "caf\xE9 \x80");
    EXPECT_EQ(Wide(b), u"caf\u00E9 \u20AC");
    ASSERT_TRUE(b.AppendInt(7, 3));
    EXPECT_EQ(Ansi(b), "caf\xE9 \x80" "007");
}

TEST(SqlTextBuffer, CodePageModeRebuildsTheWideCacheAfterEachChange) {
    CSQLTextBuffer b(1252, 1252);
    ASSERT_TRUE(b.Append(u"\u00E9t\u00E9", 3));
    EXPECT_EQ(Ansi(b), "\xE9t\xE9");
    EXPECT_EQ(Wide(b), u"\u00E9t\u00E9");
    // A character outside the code page is stored as the converter's replacement byte.
    ASSERT_TRUE(b.Append(u"\u4E00", 1));
    EXPECT_EQ(Ansi(b), "\xE9t\xE9?");
    EXPECT_EQ(Wide(b), u"\u00E9t\u00E9?");
    ASSERT_TRUE(b.AppendInt64(-12));
    EXPECT_EQ(Wide(b), u"\u00E9t\u00E9?-12");

    CSQLTextBuffer u(65001, 1252);
    ASSERT_TRUE(u.Append(u"\u00E9\U0001F600", 3));
    EXPECT_EQ(Ansi(u), "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(Wide(u), u"\u00E9\U0001F600");
}

TEST(SqlTextBuffer, AppendAnsiChoosesItsConversionByTheTwoCodePages) {
    struct Case { int32_t codePage; int32_t sourceCodePage; const char* bytes; int32_t bytesCodePage; const char* ansi; const char16_t* wide; };
    const Case cases[] = {
        {1252, 1252, "\xC3\xA9", 65001, "\xE9", u"\u00E9"},                // UTF-8 into 1252: through UTF-16
        {65001, 1252, "caf\xE9", 1252, "caf\xC3\xA9", u"caf\u00E9"},       // 1252 into UTF-8: straight
        {65001, 1252, "caf\xE9", kCodePageUnset, "caf\xC3\xA9", u"caf\u00E9"},  // unset: the source code page
        {1252, 65001, "\xE9", 1252, "\xE9", u"\u00E9"},                    // same code page: as it is
        {kCodePageUtf16, 1252, "\xC3\xA9", 65001, "\xE9", u"\u00E9"},      // UTF-16 mode: converted in
        {1252, 1252, "\xE4\xB8\x80", 65001, "?", u"?"},                    // no best fit on the way
    };
    for (const Case& c : cases) {
        CSQLTextBuffer b(c.codePage, c.sourceCodePage);
        ASSERT_TRUE(b.AppendAnsi(c.bytes, static_cast<int64_t>(std::char_traits<char>::length(c.bytes)), c.bytesCodePage));
        EXPECT_EQ(Ansi(b), c.ansi) << c.codePage << " <- " << c.bytesCodePage;
        EXPECT_EQ(Wide(b), c.wide);
    }
}

TEST(SqlTextBuffer, PrependAndAppendBuffer) {
    for (int32_t mode : kModes) {
        CSQLTextBuffer b(mode, 1252);
        ASSERT_TRUE(b.Append(u"FROM t", 6));
        ASSERT_TRUE(b.Prepend(u"SELECT \u00E9 ", 9));
        EXPECT_TRUE(b.Prepend(u"x", 0));
        EXPECT_TRUE(b.Prepend(u"x", -1));
        EXPECT_EQ(Wide(b), u"SELECT \u00E9 FROM t") << mode;

        CSQLTextBuffer other(mode == 1252 ? 65001 : 1252, 1252);
        ASSERT_TRUE(other.Append(u" \u00E9", 2));
        ASSERT_TRUE(b.AppendBuffer(other));
        ASSERT_TRUE(b.AppendBuffer(b));  // itself
        EXPECT_EQ(Wide(b), u"SELECT \u00E9 FROM t \u00E9SELECT \u00E9 FROM t \u00E9") << mode;
    }
}

TEST(SqlTextBuffer, SearchesAnswerUtf16PositionsInEveryEncoding) {
    const char16_t* text = u"\u00E9\u00E9 = '\u20AC' ESCAPE 'x' escape";
    for (int32_t mode : kModes) {
        CSQLTextBuffer b(mode, 1252);
        ASSERT_TRUE(b.Append(text, Len(text)));
        EXPECT_EQ(b.FindQuote(0), 5) << mode;
        EXPECT_EQ(b.FindQuote(6), 7);
        EXPECT_EQ(b.FindQuote(8), 16);
        EXPECT_EQ(b.FindQuote(19), -1);
        EXPECT_EQ(b.FindEscape(0), 9);
        EXPECT_EQ(b.FindEscape(10), -1);  // lower case does not count
        EXPECT_EQ(b.GetCharAt(6), u'\u20AC');
        EXPECT_EQ(b.GetCharAt(0), u'\u00E9');
        EXPECT_EQ(b.GetCharAt(-1), 0);
        EXPECT_EQ(b.GetCharAt(99), 0);
        EXPECT_TRUE(b.IsBlankAt(2));
        EXPECT_FALSE(b.IsBlankAt(1));
        EXPECT_FALSE(b.IsBlankAt(99));
    }
    CSQLTextBuffer empty(1252, 1252);
    EXPECT_EQ(empty.FindQuote(0), -1);
    EXPECT_EQ(empty.GetCharAt(0), 0);
    EXPECT_STREQ(empty.GetAnsi(), "");
    EXPECT_EQ(empty.GetWide()[0], 0);
}

TEST(SqlTextBuffer, TruncateAndDeleteCutWholeCharactersOnBothSides) {
    struct Case { int op; int64_t i; int64_t n; const char16_t* result; };  // op 0 Truncate, 1 Delete
    const char16_t* text = u"\u00E9t\u00E9 \u20AC!";  // 6 characters
    const Case cases[] = {
        {1, 2, 100, u"\u00E9t"},              // runs past the end: ends at i
        {1, 1, 2, u"\u00E9 \u20AC!"},          // removes the characters at i
        {1, 0, 100, u""},                     // from the start past the end: empties
        {1, -2, 100, u""},
        {1, -2, 3, u"\u00E9t\u00E9 \u20AC!"},  // negative start within the text: nothing
        {1, 7, 1, u"\u00E9t\u00E9 \u20AC!"},   // beyond the length: nothing
        {1, 3, 0, u"\u00E9t\u00E9 \u20AC!"},
        {1, 5, 1, u"\u00E9t\u00E9 \u20AC"},
        {0, 3, 0, u"\u00E9t\u00E9"},
        {0, 1, 0, u"\u00E9"},
        {0, 0, 0, u""},
        {0, -4, 0, u""},
        {0, 6, 0, u"\u00E9t\u00E9 \u20AC!"},
        {0, 7, 0, u"\u00E9t\u00E9 \u20AC!"},
    };
    for (int32_t mode : kModes) {
        for (const Case& c : cases) {
            CSQLTextBuffer b(mode, 1252);
            ASSERT_TRUE(b.Append(text, Len(text)));
            if (c.op == 0)
                b.Truncate(c.i);
            else
                b.Delete(c.i, c.n);
            EXPECT_EQ(Wide(b), c.result) << "mode " << mode << " op " << c.op << " at " << c.i;
            // The 8-bit side holds exactly the same characters.
            CSQLTextBuffer expected(mode == kCodePageUtf16 ? 1252 : mode, 1252);
            ASSERT_TRUE(expected.Append(c.result, Len(c.result)));
            EXPECT_EQ(Ansi(b), Ansi(expected)) << "mode " << mode << " op " << c.op << " at " << c.i;
        }
    }
}

TEST(SqlTextBuffer, Utf8SideIsNeverCutInsideASurrogatePair) {
    const char16_t* text = u"a\U0001F600b";  // a, pair, b
    CSQLTextBuffer t(65001, 1252);
    ASSERT_TRUE(t.Append(text, 4));
    t.Truncate(2);  // inside the pair: cut before it
    EXPECT_EQ(Ansi(t), "a");
    EXPECT_EQ(Wide(t), u"a");

    CSQLTextBuffer d(65001, 1252);
    ASSERT_TRUE(d.Append(text, 4));
    d.Delete(1, 1);  // ends inside the pair: the whole pair goes
    EXPECT_EQ(Ansi(d), "ab");
    EXPECT_EQ(Wide(d), u"ab");
}

TEST(SqlTextBuffer, ReplaceAllStartsAtTheSameCharacterInEveryEncoding) {
    const char16_t* text = u"\u00E9'a'\u20AC'";
    for (int32_t mode : kModes) {
        CSQLTextBuffer b(mode, 1252);
        ASSERT_TRUE(b.Append(text, Len(text)));
        ASSERT_TRUE(b.ReplaceAll(u"'", 1, u"''", 2, 2));
        EXPECT_EQ(Wide(b), u"\u00E9'a''\u20AC''") << mode;
        ASSERT_TRUE(b.ReplaceAll(u"\u00E9", 1, u"\u00E8\u00E8", 2, 0));
        EXPECT_EQ(Wide(b), u"\u00E8\u00E8'a''\u20AC''") << mode;
    }
    // A pattern the code page cannot hold is not in the text: the '?' already there stays.
    CSQLTextBuffer q(1252, 1252);
    ASSERT_TRUE(q.Append(u"a?b", 3));
    ASSERT_TRUE(q.ReplaceAll(u"\u4E00", 1, u"x", 1, 0));
    EXPECT_EQ(Ansi(q), "a?b");
    CSQLTextBuffer empty(1252, 1252);
    ASSERT_TRUE(empty.ReplaceAll(u"a", 1, u"b", 1, 0));
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(SqlTextBuffer, ChangingTheCodePageKeepsTheText) {
    CSQLTextBuffer b(1252, 1252);
    ASSERT_TRUE(b.Append(u"caf\u00E9", 4));
    ASSERT_TRUE(b.SetCodePages(65001, 1252));
    EXPECT_EQ(Ansi(b), "caf\xC3\xA9");
    ASSERT_TRUE(b.SetCodePages(kCodePageUtf16, 65001));
    EXPECT_EQ(Wide(b), u"caf\u00E9");
    EXPECT_EQ(Ansi(b), "caf\xC3\xA9");  // the cache follows the new source code page
    ASSERT_TRUE(b.SetCodePages(kCodePageUtf16, 1252));
    EXPECT_EQ(Ansi(b), "caf\xE9");
    ASSERT_TRUE(b.SetCodePages(1252, 1252));
    EXPECT_EQ(Ansi(b), "caf\xE9");
    EXPECT_EQ(Wide(b), u"caf\u00E9");
}

}  // namespace
